// The stand-in player's reading of the media player's command line.
#include <gtest/gtest.h>

#include "player_args.h"

namespace boardsim {
namespace {

// The label is made of node, input, norm and size. Decimal 4194311 and 0x400007 are the same
// window, so both notations are covered. The last three cases show the fallbacks: window 0, node
// -1, input 0, an empty norm, which leaves two blanks in a row, and size 0x0. A -wid without a
// value, a negative width and a height too large for 32 bits all end there.
TEST(PlayerArgs, LabelFromCaptureOptions) {
    struct Case {
        std::vector<std::string> args;
        unsigned long window;
        std::string label;
    } cases[] = {
        {{"-wid", "4194311", "-vf", "tile=1:1", "-vo", "x11", "-zoom", "-keepaspect", "-tv",
          "driver=v4l2:device=/dev/video3:input=1:norm=NTSC-M:width=720:height=480:outfmt=yuy2:",
          "tv:///1"},
         4194311,
         "video3 in1 NTSC-M 720x480"},
        {{"-wid", "0x400007", "-tv",
          "driver=v4l2:device=/dev/"
          "video11:norm=PAL:width=1440:height=1152:outfmt=yuy2:buffersize=96:alsa=1:"
          "adevice=hw.1,0:audiorate=48000:immediatemode=0:amode=1",
          "tv:///0"},
         0x400007,
         "video11 in0 PAL 1440x1152"},
        {{"-wid", "junk", "tv:///0"}, 0, "video-1 in0  0x0"},
        {{"-wid"}, 0, "video-1 in0  0x0"},
        {{"-tv", "device=/dev/videoX:width=-3:height=99999999999"}, 0, "video-1 in0  0x0"},
    };
    for (const Case& c : cases) {
        const PlayerArgs a = parsePlayerArgs(c.args);
        EXPECT_EQ(a.window, c.window);
        EXPECT_EQ(playerLabel(a), c.label);
    }
}

// Quotes keep an argument with a blank, or an empty one, recognisable as a single argument.
TEST(PlayerArgs, LogLineQuotesArgumentsWithBlanks) {
    EXPECT_EQ(playerLogLine({"/usr/bin/mplayer", "-wid", "7", "a b", ""}),
              "player /usr/bin/mplayer -wid 7 'a b' ''");
}

// The colours repeat after eight nodes: 10 % 8 = 2, so node 10 looks like node 2.
TEST(PlayerArgs, ColourPerNode) {
    EXPECT_EQ(playerColour(0), 0xc03030u);
    EXPECT_EQ(playerColour(10), 0x3050c0u);
    EXPECT_NE(playerColour(1), playerColour(2));
}

}  // namespace
}  // namespace boardsim
