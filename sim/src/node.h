// The board's device paths: which paths the simulator answers for, and which
// of them exist for the current state.
#pragma once

#include <optional>
#include <string>

#include "state.h"

namespace boardsim {

enum class NodeKind { Vq3310, Vq3350, Quelbar, Video, AsoundCards };

struct Node {
    NodeKind kind;
    int number;  // the N of /dev/...N; 0 for /proc/asound/cards
    bool operator==(const Node&) const = default;
};

inline constexpr int kMaxNodeNumber = 255;

// The node a path names, or nothing when the path is not the board's.
std::optional<Node> parseBoardPath(const char* path);
std::string nodePath(const Node& node);

// Whether the node is there on the board (faults aside).
bool nodeExists(const State& state, const Node& node);

// The plug-in card whose node this is (/dev/video 8c..8c+7 of a present card), or -1.
int pluginCardOf(const State& state, int videoNumber);

// Per-camera colour nodes of the board (card 1 and, with two cards, card 2).
bool isBoardCameraNode(const State& state, int videoNumber);

// /proc/asound/cards in the kernel's format, or nothing when the file is missing.
std::optional<std::string> asoundCardsText(const State& state);

}  // namespace boardsim
