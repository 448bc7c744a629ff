// Everything the simulated board remembers, and its text form (the state file).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "quelbar-ioctl-config.h"

namespace boardsim {

enum class Board { Drissa, Wumbel, TorvicPlus, Torvic, QuelbarPlus, None };

const char* boardName(Board board);
bool parseBoard(const std::string& name, Board& board);

inline constexpr int kPluginCards = 4;
inline constexpr int kPluginInputs = 8;
inline constexpr int kColourControls = 4;
inline constexpr int kDefaultColour = 5000;

// V4L2 standard sets as the driver reports them per input.
inline constexpr uint64_t kStdNtscM = 0x00001000;
inline constexpr uint64_t kStdPal = 0x000000ff;

// Where the board's ALSA card appears in /proc/asound/cards.
inline constexpr int kAsoundNoCard = -1;   // list present, no board card in it
inline constexpr int kAsoundMissing = -2;  // file missing

struct Fault {
    std::string target;  // "REQUEST_NAME", "REQUEST_NAME@/dev/..." or "open@/dev/..."
    std::string kind;    // "fail", "one" or "cbsize=<n>"
    bool operator==(const Fault&) const = default;
};

struct PassThru {
    std::string mode = "off";  // off, d1 or cif
    int channel = 0;
    bool operator==(const PassThru&) const = default;
};

struct PluginCard {
    std::string standard = "-";  // last request 800: NTSC, PAL or - (never)
    int bypassMode = -1, bypassChannel = -1;
    int linelockEnable = -1, linelockChannel = -1;
    std::array<int, kPluginInputs> signal{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<uint64_t, kPluginInputs> standardSet{};  // v4l2_std_id per input
    bool operator==(const PluginCard&) const = default;
};

struct State {
    State();

    Board board = Board::None;
    int boardCards = 1;
    int64_t vq3310Id = -1;  // -1: the family's own value
    int64_t vq3350Id = -1;
    bool querycapOverride = false;
    std::string querycapCard;
    int asoundCard = 0;
    bool asoundDefault = true;  // follow the board: 0 for vq33x0 boards, nocard otherwise

    quelbar_all_config_arg config{};
    std::array<int32_t, 16> frameChannels{};
    std::array<int32_t, 2> previewChannels{0, -1};
    std::string frameMode = "none";
    int initEvkCount = 0, initAudioCount = 0;
    std::array<int32_t, 16> videoLost{};
    std::array<int32_t, 16> videoStandard{};

    std::array<PassThru, 2> passThru{};
    std::array<int, 2> torvicStandard{};
    std::array<int, 2> torvic8d1{};
    std::map<int, std::array<int32_t, kColourControls>> colour;  // by /dev/video number

    std::array<bool, kPluginCards> pluginCardPresent{};
    std::array<PluginCard, kPluginCards> plugin{};

    std::vector<Fault> faults;

    int effectiveAsoundCard() const;
    std::array<int32_t, kColourControls> colourOf(int node) const;
};

// The record a fresh Quelbar+ board holds.
quelbar_all_config_arg defaultQuelbarConfig();

// The state file (state_file.cpp). Applies one line of it; false with a message in `error` when the
// line is malformed (the state is then unchanged).
bool applyStateLine(State& state, const std::string& line, std::string& error);

// Parses a whole state file. Empty lines and '#' comments are skipped.
bool parseState(const std::string& text, State& state, std::string& error);

// The full text form; parseState(serializeState(s)) gives back s.
std::string serializeState(const State& state);

}  // namespace boardsim
