/*
 * Turns path strings into Node values and back, and decides from the State which nodes exist.
 * Parsing looks at the text alone, so a path can name a node that the current board does not have;
 * nodeExists settles that afterwards from the board type, the card count and the plug-in cards.
 * The text of the sound card list is built from the same State.
 */
#include "node.h"

#include <cstdio>
#include <cstring>

namespace boardsim {
namespace {

// Parses the decimal number that ends a path; false for anything else.
bool parseNumberSuffix(const char* text, int& number) {
    // At most three digits keep v within 999, so it cannot overflow before the range check; 255
    // passes and 256 is refused.
    if (*text == '\0' || std::strlen(text) > 3) return false;
    int v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    if (v > kMaxNodeNumber) return false;
    number = v;
    return true;
}

struct Prefix {
    const char* text;
    NodeKind kind;
};
constexpr Prefix kPrefixes[] = {
    {"/dev/vq3310-ioctl", NodeKind::Vq3310},
    {"/dev/vq3350-ioctl", NodeKind::Vq3350},
    {"/dev/quelbar-ioctl", NodeKind::Quelbar},
    {"/dev/video", NodeKind::Video},
};

bool isVq3310Board(Board b) {
    return b == Board::Drissa || b == Board::Wumbel;
}
bool isVq3350Board(Board b) {
    return b == Board::TorvicPlus || b == Board::Torvic;
}

}  // namespace

std::optional<Node> parseBoardPath(const char* path) {
    if (path == nullptr) return std::nullopt;
    if (std::strcmp(path, "/proc/asound/cards") == 0) return Node{NodeKind::AsoundCards, 0};
    // The text after the prefix must be all digits: /dev/video10 gives number 10, while /dev/video
    // and /dev/video1x match nothing.
    for (const Prefix& prefix : kPrefixes) {
        const size_t len = std::strlen(prefix.text);
        int number;
        if (std::strncmp(path, prefix.text, len) == 0 && parseNumberSuffix(path + len, number))
            return Node{prefix.kind, number};
    }
    return std::nullopt;
}

std::string nodePath(const Node& node) {
    switch (node.kind) {
        case NodeKind::Vq3310:
            return "/dev/vq3310-ioctl" + std::to_string(node.number);
        case NodeKind::Vq3350:
            return "/dev/vq3350-ioctl" + std::to_string(node.number);
        case NodeKind::Quelbar:
            return "/dev/quelbar-ioctl" + std::to_string(node.number);
        case NodeKind::Video:
            return "/dev/video" + std::to_string(node.number);
        case NodeKind::AsoundCards:
            return "/proc/asound/cards";
    }
    return "?";
}

int pluginCardOf(const State& state, int videoNumber) {
    // Each card owns eight consecutive numbers: video 19 gives 19 / 8 = card 2, whose nodes are 16
    // to 23.
    const int card = videoNumber / 8;
    if (card < kPluginCards && state.pluginCardPresent[card]) return card;
    return -1;
}

bool isBoardCameraNode(const State& state, int n) {
    if (state.board == Board::None) return false;
    if (n >= 0 && n <= 7) return true;
    // The second card's block starts at 16 on one board family and at 10 on the other; a board of
    // neither family has just 0 to 7.
    if (state.boardCards < 2) return false;
    if (isVq3310Board(state.board)) return n >= 16 && n <= 23;
    if (isVq3350Board(state.board)) return n >= 10 && n <= 17;
    return false;
}

bool nodeExists(const State& state, const Node& node) {
    switch (node.kind) {
        case NodeKind::Vq3310:  // card index + 1
            return isVq3310Board(state.board) && node.number >= 1 &&
                   node.number <= state.boardCards;
        case NodeKind::Vq3350:  // card index
            return isVq3350Board(state.board) && node.number < state.boardCards;
        case NodeKind::Quelbar:
            return state.board == Board::QuelbarPlus && node.number == 0;
        case NodeKind::Video:
            // Either owner is enough, since the second board card's range can overlap that of a
            // plug-in card.
            return isBoardCameraNode(state, node.number) || pluginCardOf(state, node.number) >= 0;
        case NodeKind::AsoundCards:
            return state.effectiveAsoundCard() != kAsoundMissing;
    }
    return false;
}

std::optional<std::string> asoundCardsText(const State& state) {
    const int boardCard = state.effectiveAsoundCard();
    if (boardCard == kAsoundMissing) return std::nullopt;
    const bool vq3310 = isVq3310Board(state.board);
    const bool listed = boardCard >= 0 && (vq3310 || isVq3350Board(state.board));

    // Cards other than the board's are the PC's own sound hardware.
    std::string text;
    char line[192];
    // Lower indexes are filled with PC cards so that the board's card keeps its own: boardCard 2
    // lists PCH, Generic_1, then the board. Any other negative value lists PCH alone.
    const int last = boardCard < 0 ? 0 : boardCard;
    for (int card = 0; card <= last; ++card) {
        if (listed && card == boardCard) {
            const char* name = vq3310 ? "vq3310" : "vq3350";
            std::snprintf(line, sizeof line, "%2d [%-15s]: %s - %s\n%22s%s capture card audio\n",
                          card, name, name, name, "", name);
        } else {
            char name[16];
            std::snprintf(name, sizeof name, card == 0 ? "PCH" : "Generic_%d", card);
            std::snprintf(
                line, sizeof line,
                "%2d [%-15s]: HDA-Intel - HDA Intel %s\n%22sHDA Intel %s at 0xf7f1%04x irq %d\n",
                card, name, name, "", name, card, 30 + card);
        }
        text += line;
    }
    return text;
}

}  // namespace boardsim
