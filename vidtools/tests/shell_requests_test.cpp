// Each Lua function through vidshell on the simulated cards: what it prints
// and what reaches the driver (the simulator's request log).
#include <gtest/gtest.h>

#include <string>

#include "sim_shell.h"

namespace {

using simshell::Lines;
using simshell::runShell;
using simshell::SimCards;
using simshell::splitLines;

std::string node(int n) {
    return "/dev/video" + std::to_string(n);
}

// The log lines of one private request on a control node.
Lines controlRequest(int n, const std::string& request) {
    // The node is opened for this one request and closed right after it, so the simulator logs
    // three lines per call.
    return {node(n) + " open -> 0", node(n) + " " + request, node(n) + " close -> 0"};
}

// The output and the log are compared in full; an empty log says that the call was refused, or had
// nothing to do, before it touched a node.
struct TrafficCase {
    const char* name;
    const char* lua;
    const char* output;
    Lines log;
};

// Covers the step from Lua fields to driver requests. The simulator logs each request number in
// hex and the record's command in decimal, and the two agree: 0x320 is 800, 0x384 is 900 and 0x3a2
// is 930. The last row passes 2 to the power of 32, which would turn into card 0 if it were cut to
// 32 bits; it is expected to be held at the largest int32 and refused.
TEST(ShellRequests, EachFunctionSendsItsRequestAndPrintsItsMessages) {
    const TrafficCase cases[] = {
        {"NTSC on card 0", "Global.setVideoStandard{card=0, isNTSC=1}", "",
         controlRequest(0,
                        "VT_IOC_SET_STANDARD 0x00000320 standardName=\"NTSC\" command=800 -> 0")},
        {"isNTSC 0 is PAL", "Global.setVideoStandard{card=0, isNTSC=0}", "",
         controlRequest(0, "VT_IOC_SET_STANDARD 0x00000320 standardName=\"PAL\" command=800 -> 0")},
        {"isNTSC 2 is PAL, card 1 on node 8", "Global.setVideoStandard{card=1, isNTSC=2}", "",
         controlRequest(8, "VT_IOC_SET_STANDARD 0x00000320 standardName=\"PAL\" command=800 -> 0")},
        {"missing fields read as 0", "Global.setVideoStandard{}", "",
         controlRequest(0, "VT_IOC_SET_STANDARD 0x00000320 standardName=\"PAL\" command=800 -> 0")},
        {"D1 bypass", "Global.configBypassD1Channel{card=3, ch=6}", "",
         controlRequest(24,
                        "VT_IOC_SET_BYPASS 0x00000384 bypassMode=1 channel=6 command=900 -> 0")},
        {"D1 bypass of channel 9", "Global.configBypassD1Channel{card=0, ch=9}",
         "VidTools_ConfigBypassChannel Warning: Invalid channel number 9, set channel to 0\n",
         controlRequest(0, "VT_IOC_SET_BYPASS 0x00000384 bypassMode=1 channel=0 command=900 -> 0")},
        {"8-CIF bypass", "Global.configBypass8CIFChannel{card=1, ch=5}", "",
         controlRequest(8, "VT_IOC_SET_BYPASS 0x00000384 bypassMode=0 channel=0 command=900 -> 0")},
        {"line lock off, channel 12", "Global.setLinelockCamera{card=0, enable=0, ch=12}", "",
         controlRequest(0, "VT_IOC_SET_LINELOCK 0x000003a2 channel=0 enable=0 command=930 -> 0")},
        {"line lock on, channel 3", "Global.setLinelockCamera{card=2, enable=1, ch=3}", "",
         controlRequest(16, "VT_IOC_SET_LINELOCK 0x000003a2 channel=3 enable=1 command=930 -> 0")},
        {"line lock on, channel 12",
         "Global.setLinelockCamera{card=0, enable=1, ch=12}",
         "VidTools_SetLinelockCamera Error: Invalid channel number 12\n",
         {}},
        {"stop on a card never started", "Global.stopVidDetect{card=2}", "", {}},
        {"card beyond int32 is no card 0",
         "Global.setVideoStandard{card=4294967296}",
         "VidTools_SetVideoStandard Error: Card number 2147483647 not supported\n",
         {}},
    };
    for (const TrafficCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New cards for each row, so that the log holds this row's traffic only.
        SimCards cards;
        simshell::Run run = runShell(cards, {"-e", c.lua});
        // A refused call prints its message but is not a Lua error, so the shell still exits with
        // 0.
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.output);
        EXPECT_EQ(cards.log(), c.log);
    }
}

TEST(ShellRequests, HandlersReturnTheirArgumentTable) {
    SimCards cards;
    // Lua compares plain tables by identity, so "true" means the very table passed in came back,
    // not a copy with the same fields.
    simshell::Run run = runShell(
        cards, {"-e", "local a = {card=0, isNTSC=1} print(Global.setVideoStandard(a) == a)"});
    EXPECT_EQ(run.out, "true\n");
}

// One script calls all seven functions with the first card number past the end. Each prints its
// own error and the script carries on, so the messages appear in the order of the calls.
TEST(ShellRequests, Card4IsRefusedByEveryFunctionWithoutTraffic) {
    SimCards cards;
    simshell::Run run = runShell(cards, {"-e",
                                         "Global.startVidDetect{card=4, freq=1}\n"
                                         "Global.stopVidDetect{card=4}\n"
                                         "Global.configBypassD1Channel{card=4, ch=1}\n"
                                         "Global.configBypass8CIFChannel{card=4}\n"
                                         "Global.setLinelockCamera{card=4, enable=1, ch=1}\n"
                                         "local t = Global.getVideoStatus{card=4}\n"
                                         "Global.setVideoStandard{card=4, isNTSC=1}\n"
                                         "print(t.vin0fmt, t.vin7fmt, t.vin0sync, t.vin7sync)"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Both bypass functions report under the same name because they share one library function.
    // The last line shows that a refused status call still returns a table, with -1 in the fields.
    EXPECT_EQ(run.out,
              "VidTools_StartVidDetect Error: Card number 4 not supported\n"
              "VidTools_StopVidDetect Error: Card number 4 not supported\n"
              "VidTools_ConfigBypassChannel Error: Card number 4 not supported\n"
              "VidTools_ConfigBypassChannel Error: Card number 4 not supported\n"
              "VidTools_SetLinelockCamera Error: Card number 4 not supported\n"
              "VidTools_GetVideoStatus Error: Card number 4 not supported\n"
              "VidTools_SetVideoStandard Error: Card number 4 not supported\n"
              "-1\t-1\t-1\t-1\n");
    // Checked once for the whole script: none of the seven calls opened a node.
    EXPECT_EQ(cards.log(), Lines{});
}

// The fault is written in the simulator's own syntax, either for the opening of one node or for a
// request by name.
struct DriverFaultCase {
    const char* name;
    const char* fault;
    const char* output;
    const char* request;  // the request's log line without its node; empty when not sent
};

// The same call, NTSC on card 1, meets a node that does not open, a request that fails and a
// request that returns 1. The shell's output and the simulator's log are both compared, since the
// last case prints nothing and shows only in the log.
TEST(ShellRequests, DriverFaultsArePrinted) {
    const DriverFaultCase cases[] = {
        {"control node missing", "open@/dev/video8 fail",
         "VidTools_SetVideoStandard Error: Cannot open /dev/video8 for card 1\n", ""},
        {"request fails", "VT_IOC_SET_STANDARD fail",
         "VidTools_SetVideoStandard Error: ioctl failed!\n",
         "VT_IOC_SET_STANDARD 0x00000320 -> -1 EIO"},
        {"request returns 1: no message", "VT_IOC_SET_STANDARD one", "",
         "VT_IOC_SET_STANDARD 0x00000320 standardName=\"NTSC\" command=800 -> 1"},
    };
    for (const DriverFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimCards cards;
        // The fault has to be set before the shell starts, because the shell runs the call and
        // exits in one go.
        cards.set(std::string("fault ") + c.fault);
        simshell::Run run = runShell(cards, {"-e", "Global.setVideoStandard{card=1, isNTSC=1}"});
        EXPECT_EQ(run.out, c.output);
        // With no request expected, the log holds just the failed open and no close. Otherwise the
        // node is closed even though the request failed.
        Lines expected =
            *c.request ? controlRequest(8, c.request) : Lines{node(8) + " open -> -1 ENOENT"};
        EXPECT_EQ(cards.log(), expected);
    }
}

// Sent as one chunk, since the local table would not be visible to a second one. It prints the
// eight formats first and then the eight signals, the order that statusLines builds.
const char kPrintStatus[] =
    "local t = Global.getVideoStatus{card=1}\n"
    "for _, kind in ipairs{'fmt', 'sync'} do\n"
    "  for i = 0, 7 do print('vin' .. i .. kind .. '=' .. t['vin' .. i .. kind]) end\n"
    "end";

// The array references accept exactly eight values, so a list that is too long does not compile.
Lines statusLines(const int (&fmt)[8], const int (&sync)[8]) {
    Lines lines;
    for (int i = 0; i < 8; ++i)
        lines.push_back("vin" + std::to_string(i) + "fmt=" + std::to_string(fmt[i]));
    for (int i = 0; i < 8; ++i)
        lines.push_back("vin" + std::to_string(i) + "sync=" + std::to_string(sync[i]));
    return lines;
}

// Gives a few inputs of card 1 different standards and signals, then checks both the values Lua
// sees and the exact order of the driver traffic behind them.
TEST(ShellRequests, VideoStatusOfCard1) {
    SimCards cards;
    cards.set("standard 1 2 pal");
    cards.set("standard 1 5 0xb000");  // NTSC-M among others: NTSC
    cards.set("standard 1 6 none");
    cards.set("signal 1 3 0");
    cards.set("signal 1 6 0");
    simshell::Run run = runShell(cards, {"-e", kPrintStatus});
    EXPECT_EQ(run.status, 0) << run.err;
    // Input 2 is PAL and input 6 has no standard, so both give format 1; input 5 contains the
    // NTSC-M bit and stays 0. Inputs 3 and 6 have no signal.
    EXPECT_EQ(splitLines(run.out), statusLines({0, 0, 1, 0, 0, 0, 1, 0}, {1, 1, 1, 0, 1, 1, 0, 1}));

    // The 19 entries are 3 for the control request, 4 opens, 4 nodes with 2 reads each and 4
    // closes. The size is asserted first because the checks below index into the log directly.
    Lines log = cards.log();
    // ... and leaving the shell closes the port nodes.
    ASSERT_EQ(log.size(), 19u) << testing::PrintToString(log);
    EXPECT_EQ(log[0], node(8) + " open -> 0");
    // Only the start of the line is compared; what the simulator logs after the command is left
    // open.
    EXPECT_EQ(
        log[1].rfind(node(8) + " VT_IOC_GET_INPUT_STANDARDS 0x000003e9 channel=0 command=1001 ", 0),
        0u)
        << log[1];
    EXPECT_EQ(log[2], node(8) + " close -> 0");
    // Entries 3 to 6: all four port nodes are opened before the first signal is read.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(log[3 + p], node(11 + p) + " open -> 0");
    for (int p = 0; p < 4; ++p) {
        for (int j = 0; j < 2; ++j) {
            // Entries 7 to 14 go node by node with index 0 before 1: p = 2 and j = 1 give 7 + 4 +
            // 1 = 12, the second input of node 13.
            const std::string& line = log[7 + 2 * p + j];
            EXPECT_EQ(line.rfind(node(11 + p) + " VIDIOC_ENUMINPUT ", 0), 0u) << line;
            EXPECT_NE(line.find(" index=" + std::to_string(j) + " "), std::string::npos) << line;
        }
    }
    // Entries 15 to 18, in the same order as the opens.
    for (int p = 0; p < 4; ++p) EXPECT_EQ(log[15 + p], node(11 + p) + " close -> 0");
}

// The formats come from a single request, so its failure costs all eight. The signals are read
// node by node, so only the two inputs of the node that does not open are lost.
TEST(ShellRequests, VideoStatusReportsMinusOneForWhatItCannotRead) {
    SimCards cards;
    cards.set("fault open@/dev/video13 fail");  // inputs 4 and 5
    cards.set("fault VT_IOC_GET_INPUT_STANDARDS fail");
    // A real 0 on input 0 shows that "no signal" and "could not be read" stay different values.
    cards.set("signal 1 0 0");
    simshell::Run run = runShell(cards, {"-e", kPrintStatus});
    // The messages come before the values, since the script prints only after the status call has
    // returned.
    Lines expected{"VidTools_GetVideoStatus Error: ioctl failed!",
                   "VidTools_StartVidDetect Warning: /dev/video13 cannot be opened"};
    // Node 13 is the third port node of card 1, which makes its inputs 2 * (13 - 8 - 3) = 4 and
    // the one after it, 5.
    Lines status = statusLines({-1, -1, -1, -1, -1, -1, -1, -1}, {0, 1, 1, 1, -1, -1, 1, 1});
    expected.insert(expected.end(), status.begin(), status.end());
    EXPECT_EQ(splitLines(run.out), expected);
}

}  // namespace
