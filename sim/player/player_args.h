// What the stand-in player takes from the media player's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

struct PlayerArgs {
    unsigned long window = 0;  // -wid; 0 when absent or unreadable
    int node = -1;             // N of device=/dev/videoN in the -tv options
    int input = 0;             // N of the tv:///N input URL
    std::string norm;          // norm= of the -tv options
    int width = 0, height = 0;
};

PlayerArgs parsePlayerArgs(const std::vector<std::string>& args);  // args without argv[0]

// "video<node> in<input> <norm> <width>x<height>"
std::string playerLabel(const PlayerArgs& args);

// Fill colour 0xRRGGBB of a node's picture.
uint32_t playerColour(int node);

// The argument list as one log line: "player arg0 arg1 ...", with arguments
// that are empty or hold blanks in single quotes.
std::string playerLogLine(const std::vector<std::string>& argv);

}  // namespace boardsim
