/*
 * Gives a simulated board its starting values and answers lookups that fall back to defaults. The
 * State constructor takes the Quelbar+ record from defaultQuelbarConfig and then fills the lists
 * that do not start at zero. effectiveAsoundCard and colourOf return what was set explicitly, or
 * else a default, and store nothing. Board names are converted both ways through one table.
 */
#include "state.h"

namespace boardsim {
namespace {

// The order must follow the Board enum, because both conversions cast between index and enum
// value: "torvic" at 3 is Board::Torvic. A new board also needs the loop bound in parseBoard
// raised.
constexpr const char* kBoardNames[] = {"drissa", "wumbel",      "torvicplus",
                                       "torvic", "quelbarplus", "none"};

}  // namespace

const char* boardName(Board board) {
    return kBoardNames[static_cast<int>(board)];
}

bool parseBoard(const std::string& name, Board& board) {
    for (int i = 0; i < 6; ++i)
        if (name == kBoardNames[i]) {
            board = static_cast<Board>(i);
            return true;
        }
    return false;
}

quelbar_all_config_arg defaultQuelbarConfig() {
    // Value-initialised, so fields not set below are zero.
    quelbar_all_config_arg c{};
    c.cbSize = QUELBAR_ALL_CONFIG_SIZE;
    c.quelbar_video_standard = VIDEO_STANDARDS_NTSC;
    c._quelbar_interleaved_arg.chip_rev = 1;
    c._quelbar_interleaved_arg.interleaved_pll_freq = 108;
    for (int port = 0; port < 4; ++port)
        c._quelbar_interleaved_arg.interleaved_output_rate[port] = 1;
    for (int cam = 0; cam < 16; ++cam) {
        quelbar_color_arg& colour = c._quelbar_color_arg[cam];
        colour.current_video_encoder_channel = cam;
        colour.my_quelbar_video_color = {5000, 5000, 50, 5000, 5000};
    }
    return c;
}

State::State() : config(defaultQuelbarConfig()) {
    for (int i = 0; i < 16; ++i) {
        frameChannels[i] = i;
        videoLost[i] = 1;
        videoStandard[i] = VIDEO_STANDARDS_NTSC;
    }
    for (PluginCard& card : plugin) card.standardSet.fill(kStdNtscM);
}

int State::effectiveAsoundCard() const {
    if (!asoundDefault) return asoundCard;
    switch (board) {
        case Board::Drissa:
        case Board::Wumbel:
        case Board::TorvicPlus:
        case Board::Torvic:
            return 0;
        default:
            return kAsoundNoCard;
    }
}

std::array<int32_t, kColourControls> State::colourOf(int node) const {
    // Uses find and not operator[], which would add an entry and is not possible in a const
    // method.
    const auto it = colour.find(node);
    if (it != colour.end()) return it->second;
    return {kDefaultColour, kDefaultColour, kDefaultColour, kDefaultColour};
}

}  // namespace boardsim
