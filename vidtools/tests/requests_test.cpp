// The control-node requests and the status read, over the scripted driver.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

using Strings = std::vector<std::string>;

// One exported function with its other arguments already filled in with acceptable values, so that
// only the card number can make the call fail.
struct Call {
    const char* name;
    std::function<int32_t(int32_t card)> run;
    const char* function;  // the name its messages begin with
};

const std::vector<Call>& everyFunction() {
    // Static, so that the captureless lambdas can name the buffers and they outlive this call.
    static int32_t sync[8], fmt[8];
    static const std::vector<Call> calls = {
        {"standard", [](int32_t c) { return VidTools_SetVideoStandard(c, 1); },
         "VidTools_SetVideoStandard"},
        {"status", [](int32_t c) { return VidTools_GetVideoStatus(c, sync, fmt); },
         "VidTools_GetVideoStatus"},
        {"linelock", [](int32_t c) { return VidTools_SetLinelockCamera(c, 1, 2); },
         "VidTools_SetLinelockCamera"},
        {"bypass", [](int32_t c) { return VidTools_ConfigBypassChannel(c, 1, 2); },
         "VidTools_ConfigBypassChannel"},
        {"start", [](int32_t c) { return VidTools_StartVidDetect(c, 1); },
         "VidTools_StartVidDetect"},
        {"stop", [](int32_t c) { return VidTools_StopVidDetect(c); }, "VidTools_StopVidDetect"},
        {"callback",
         [](int32_t c) { return VidTools_RegisterVidDetectCallback(c, DefaultVidDetectCallback); },
         "VidTools_RegisterVidDetectCallback"},
    };
    return calls;
}

TEST_F(VidToolsTest, CardOutsideZeroToThreeIsRefusedWithoutTraffic) {
    // -1 and 4 sit directly outside the valid range 0 to 3; 1000 is far beyond it.
    for (int32_t card : {-1, 4, 1000}) {
        for (const Call& call : everyFunction()) {
            SCOPED_TRACE(std::string(call.name) + " card " + std::to_string(card));
            testing::internal::CaptureStdout();
            EXPECT_EQ(call.run(card), 1);
            EXPECT_EQ(testing::internal::GetCapturedStdout(),
                      std::string(call.function) + " Error: Card number " + std::to_string(card) +
                          " not supported\n");
            // No event at all means the card number is checked before any node is opened. Taking
            // the events also empties the record for the next call.
            EXPECT_EQ(drv.takeEvents(), Strings{});
        }
    }
}

// The node is the card's first one, 8 * card, and the command is the number expected both as the
// request and inside the record. Fields that a request does not use are expected to be zero or an
// empty name.
struct RequestCase {
    const char* name;
    std::function<int32_t()> run;
    int node;
    int command;
    const char* standardName;
    int32_t bypassMode, channel, enable;
    const char* output;
};

// Each row runs one call on a fresh script and compares the printed text, the open, request, close
// sequence and the whole record. The unused fields are compared as well, so a value that leaks
// from one request's arguments into another field makes the row fail.
TEST_F(VidToolsTest, RequestSendsOnlyItsFieldsOnTheCardsControlNode) {
    const RequestCase cases[] = {
        {"NTSC on card 0", [] { return VidTools_SetVideoStandard(0, 0); }, 0, 800, "NTSC", 0, 0, 0,
         ""},
        {"PAL on card 1", [] { return VidTools_SetVideoStandard(1, 1); }, 8, 800, "PAL", 0, 0, 0,
         ""},
        {"any nonzero is PAL", [] { return VidTools_SetVideoStandard(3, 2); }, 24, 800, "PAL", 0, 0,
         0, ""},
        {"line lock on", [] { return VidTools_SetLinelockCamera(2, 1, 7); }, 16, 930, "", 0, 7, 1,
         ""},
        {"line lock off ignores the channel", [] { return VidTools_SetLinelockCamera(0, 0, 12); },
         0, 930, "", 0, 0, 0, ""},
        {"D1 bypass", [] { return VidTools_ConfigBypassChannel(1, 1, 5); }, 8, 900, "", 1, 5, 0,
         ""},
        {"D1 bypass of channel 9 falls back to 0",
         [] { return VidTools_ConfigBypassChannel(0, 1, 9); }, 0, 900, "", 1, 0, 0,
         "VidTools_ConfigBypassChannel Warning: Invalid channel number 9, set channel to 0\n"},
        {"8-CIF bypass takes no channel", [] { return VidTools_ConfigBypassChannel(0, 0, 5); }, 0,
         900, "", 0, 0, 0, ""},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's requests; without this the count of one and requests[0] below
        // would refer to older calls.
        drv.reset();
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.run(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        std::string node = std::to_string(c.node);
        EXPECT_EQ(drv.takeEvents(),
                  (Strings{"open " + node, "request " + node + " " + std::to_string(c.command),
                           "close " + node}));
        ASSERT_EQ(drv.requests.size(), 1u);
        // This is the copy the fake took on arrival, before it wrote any answer into the caller's
        // record.
        const VidToolsIoctlArg& r = drv.requests[0].record;
        EXPECT_EQ(drv.requests[0].standardName, c.standardName);
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(r.bypassMode, c.bypassMode);
        EXPECT_EQ(r.channel, c.channel);
        EXPECT_EQ(r.enable, c.enable);
        EXPECT_EQ(r.reserved0, 0);
        // The OR is zero only if both reserved words are zero.
        EXPECT_EQ(r.reserved1[0] | r.reserved1[1], 0);
        for (uint64_t s : r.inputStandard) EXPECT_EQ(s, 0u);
    }
}

TEST_F(VidToolsTest, LinelockOfAChannelAbove7IsRefusedBeforeOpening) {
    // 8 is the first channel past the end. The largest unsigned value checks that the comparison
    // is not made on a signed number, where it would be -1 and pass a test for "above 7".
    for (uint32_t channel : {8u, 12u, 0xffffffffu}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(VidTools_SetLinelockCamera(0, 1, channel), 1);
        // The message shows the channel as a signed number, so 0xffffffff is expected as "-1" and
        // not as 4294967295.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "VidTools_SetLinelockCamera Error: Invalid channel number " +
                      std::to_string(static_cast<int>(channel)) + "\n");
        EXPECT_EQ(drv.takeEvents(), Strings{});
    }
}

// An empty output means that nothing is printed at all, not even the function's name.
struct FailureCase {
    const char* name;
    bool nodeMissing;
    int driverResult;
    const char* output;  // after the function's name
};

// Runs every kind of failure against each function that sends a control request. A result of 1
// counts as a failure just like -1, but without a message. Once the node is open, it has to be
// closed again whatever the request returned.
TEST_F(VidToolsTest, DriverFailuresFailTheCallAndCloseTheNode) {
    const FailureCase cases[] = {
        {"node missing", true, 0, " Error: Cannot open /dev/video8 for card 1\n"},
        {"request fails", false, -1, " Error: ioctl failed!\n"},
        {"request returns 1", false, 1, ""},
    };
    const struct {
        const char* function;
        int command;
        std::function<int32_t()> run;
    } calls[] = {
        {"VidTools_SetVideoStandard", 800, [] { return VidTools_SetVideoStandard(1, 0); }},
        {"VidTools_SetLinelockCamera", 930, [] { return VidTools_SetLinelockCamera(1, 1, 3); }},
        {"VidTools_ConfigBypassChannel", 900, [] { return VidTools_ConfigBypassChannel(1, 1, 3); }},
    };
    for (const FailureCase& c : cases) {
        for (const auto& call : calls) {
            SCOPED_TRACE(std::string(c.name) + " " + call.function);
            drv.reset();
            // Node 8 is the control node of card 1, the card all three calls use.
            if (c.nodeMissing) drv.missingNodes.insert(8);
            // Also set when the node is missing, where it has no effect because no request is
            // sent.
            drv.result[static_cast<unsigned long>(call.command)] = c.driverResult;
            testing::internal::CaptureStdout();
            EXPECT_EQ(call.run(), 1);
            EXPECT_EQ(testing::internal::GetCapturedStdout(),
                      c.output[0] ? std::string(call.function) + c.output : std::string());
            // A failed open gives no descriptor, so neither a request nor a close may follow it.
            Strings expected =
                c.nodeMissing
                    ? Strings{"open 8 failed"}
                    : Strings{"open 8", "request 8 " + std::to_string(call.command), "close 8"};
            EXPECT_EQ(drv.takeEvents(), expected);
        }
    }
}

TEST_F(VidToolsTest, StatusReadsFormatsFromControlNodeAndSignalsFromPortNodes) {
    // Bit 0x1000 (NTSC-M) makes an input NTSC (0); anything else counts as PAL (1).
    const uint64_t standards[8] = {0x1000, 0xff, 0xb000, 0, 0x1000 | 0xff, 0x2000, 0x1000, 0x4000};
    // Only the one bit matters: 0xb000 is 0x8000 + 0x2000 + 0x1000 and so NTSC, while 0x2000 alone
    // is PAL, and so is an input with no standard at all.
    const int32_t expectedFmt[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    // Fills only card 1's row; card 0 keeps the NTSC default from the reset, so reading the wrong
    // card would give the wrong formats.
    std::memcpy(drv.standard[1], standards, sizeof standards);
    drv.setSignal(1, 2, false);
    drv.setSignal(1, 7, false);

    int32_t sync[8], fmt[8];
    testing::internal::CaptureStdout();
    EXPECT_EQ(VidTools_GetVideoStatus(1, sync, fmt), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fmt[i], expectedFmt[i]) << "input " << i;
        EXPECT_EQ(sync[i], (i == 2 || i == 7) ? 0 : 1) << "input " << i;
    }
    // The port nodes of card 1 are 8 + 3 to 8 + 6. Signal reads are counted but leave no event,
    // which is why none appear here.
    EXPECT_EQ(drv.takeEvents(), (Strings{"open 8", "request 8 1001", "close 8", "open 11",
                                         "open 12", "open 13", "open 14"}));
    // Taking the events does not clear the requests, so index 0 is still the first read's request.
    EXPECT_EQ(drv.requests[0].record.channel, 0);
    EXPECT_EQ(drv.requests[0].record.command, 1001);

    // The port nodes stay open: a second read opens only the control node.
    EXPECT_EQ(VidTools_GetVideoStatus(1, sync, fmt), 0);
    // The control node is opened and closed around each request, whereas the port nodes are kept.
    EXPECT_EQ(drv.takeEvents(), (Strings{"open 8", "request 8 1001", "close 8"}));
}

// Three independent failures in one call: the request for the formats, one port node that does not
// open and one whose reads fail. Each costs only its own values; the call goes on to the remaining
// nodes and returns 1 at the end.
TEST_F(VidToolsTest, StatusLeavesWhatItCannotReadAndFails) {
    drv.missingNodes.insert(12);      // inputs 2 and 3
    drv.failingEnumNodes.insert(14);  // inputs 6 and 7
    drv.result[VT_IOC_GET_INPUT_STANDARDS] = -1;
    int32_t sync[8], fmt[8];
    // 77 is neither a format nor a signal value, so an element that still holds it was not
    // written.
    for (int i = 0; i < 8; ++i) sync[i] = fmt[i] = 77;
    testing::internal::CaptureStdout();
    EXPECT_EQ(VidTools_GetVideoStatus(1, sync, fmt), 1);
    std::string out = testing::internal::GetCapturedStdout();
    // Descriptor numbers keep rising from test to test, so the one for node 14 has to be looked
    // up. The node did open, only its reads fail, and the message appears twice because it has two
    // inputs.
    int fd14 = 0;
    for (auto& [fd, node] : drv.openFds)
        if (node == 14) fd14 = fd;
    EXPECT_EQ(out,
              "VidTools_GetVideoStatus Error: ioctl failed!\n"
              "VidTools_StartVidDetect Warning: /dev/video12 cannot be opened\n"
              "VidTools_GetVideoStatus Error: ioctl failed for fd " +
                  std::to_string(fd14) +
                  "\n"
                  "VidTools_GetVideoStatus Error: ioctl failed for fd " +
                  std::to_string(fd14) + "\n");
    // Node 12 holds inputs 2 and 3, node 14 inputs 6 and 7; these four stay at 77 while the others
    // are read as present.
    const int32_t expectedSync[8] = {1, 1, 77, 77, 1, 1, 77, 77};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fmt[i], 77) << "input " << i;
        EXPECT_EQ(sync[i], expectedSync[i]) << "input " << i;
    }

    // A port node that could not be opened is tried again on the next call.
    drv.missingNodes.clear();
    // With the results cleared the request succeeds again. The failing reads of node 14 stay
    // scripted, so the return value is not checked here, only which nodes are opened.
    drv.result.clear();
    drv.takeEvents();
    VidTools_GetVideoStatus(1, sync, fmt);
    // Nodes 11, 13 and 14 are still open from the first call, so 12 is the only port node in the
    // list. A failed read did not cause node 14 to be reopened.
    EXPECT_EQ(drv.takeEvents(), (Strings{"open 8", "request 8 1001", "close 8", "open 12"}));
}

}  // namespace
