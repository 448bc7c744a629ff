// Detection threads over the scripted driver: what the callback sees, and
// starting, stopping and shutting down.
#include <mutex>
#include <string>
#include <vector>

#include "fixture.h"

namespace {

// One callback report. The states are -1 for unknown, 0 for no signal and 1 for a signal, as the
// expected values below show.
struct Change {
    int32_t card, port, oldState, newState;
    bool operator==(const Change& o) const {
        return card == o.card && port == o.port && oldState == o.oldState && newState == o.newState;
    }
};

// Lets a failed comparison print the reports in readable form.
std::ostream& operator<<(std::ostream& out, const Change& c) {
    return out << "{card " << c.card << " port " << c.port << ": " << c.oldState << "->"
               << c.newState << "}";
}

// Guards gChanges, which the detection threads fill while the test thread empties it.
std::mutex gChangesLock;
std::vector<Change> gChanges;

int32_t recordChange(int32_t card, int32_t port, int32_t oldState, int32_t newState) {
    std::lock_guard<std::mutex> guard(gChangesLock);
    gChanges.push_back({card, port, oldState, newState});
    return 0;
}

// Swapping empties the list, so each call returns just the reports since the one before, in the
// order they came.
std::vector<Change> takeChanges() {
    std::lock_guard<std::mutex> guard(gChangesLock);
    std::vector<Change> taken;
    taken.swap(gChanges);
    return taken;
}

class DetectionTest : public VidToolsTest {
protected:
    void SetUp() override {
        VidToolsTest::SetUp();
        // The list is global and outlives a test, so reports left by an earlier one are dropped
        // before recordChange is registered.
        takeChanges();
        for (int card = 0; card < VIDTOOLS_MAX_CARDS; ++card)
            VidTools_RegisterVidDetectCallback(card, recordChange);
    }
    // Inputs read per cycle when every port node is open.
    static constexpr int kCycle = 8;
};

TEST_F(DetectionTest, FirstCycleReportsEveryInputThenOnlyChanges) {
    drv.setSignal(0, 5, false);
    ASSERT_EQ(VidTools_StartVidDetect(0, 1), 0);
    // An input is read before its callback runs, so waiting for 8 reads could miss the last
    // report. Read 16 shows that the first cycle's reports are in.
    ASSERT_TRUE(drv.waitForEnumCalls(2 * kCycle));  // first cycle done, second begun
    std::vector<Change> first;
    for (int32_t port = 0; port < 8; ++port) first.push_back({0, port, -1, port == 5 ? 0 : 1});
    EXPECT_EQ(takeChanges(), first);

    // Read 25 opens the fourth cycle, so the second and third are complete by then.
    ASSERT_TRUE(drv.waitForEnumCalls(3 * kCycle + 1));  // a whole cycle without change
    EXPECT_EQ(takeChanges(), std::vector<Change>{});

    drv.setSignal(0, 3, false);  // camera unplugged
    drv.setSignal(0, 5, true);   // and another one plugged in
    int seen = drv.enumCount();
    // The signals may change in the middle of a cycle. Two cycles' worth of further reads covers
    // each input after the change and leaves time for its report.
    ASSERT_TRUE(drv.waitForEnumCalls(seen + 2 * kCycle));
    EXPECT_EQ(takeChanges(), (std::vector<Change>{{0, 3, 1, 0}, {0, 5, 0, 1}}));

    drv.setSignal(0, 3, true);
    seen = drv.enumCount();
    ASSERT_TRUE(drv.waitForEnumCalls(seen + 2 * kCycle));
    EXPECT_EQ(takeChanges(), (std::vector<Change>{{0, 3, 0, 1}}));
    EXPECT_EQ(VidTools_StopVidDetect(0), 0);
}

TEST_F(DetectionTest, WatchesOnlyThePortsThatOpen) {
    // Only the second port node of card 2 (node 8*2+4) exists.
    drv.missingNodes = {19, 21, 22};
    testing::internal::CaptureStdout();
    ASSERT_EQ(VidTools_StartVidDetect(2, 1), 0);
    ASSERT_TRUE(drv.waitForEnumCalls(4));  // two cycles of inputs 2 and 3
    EXPECT_EQ(VidTools_StopVidDetect(2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "VidTools_StartVidDetect Warning: /dev/video19 cannot be opened\n"
              "VidTools_StartVidDetect Warning: /dev/video21 cannot be opened\n"
              "VidTools_StartVidDetect Warning: /dev/video22 cannot be opened\n");
    // Input numbers do not shift when ports are absent: port index 1 gives 2 * 1 + 0 = 2 and 2 * 1
    // + 1 = 3.
    EXPECT_EQ(takeChanges(), (std::vector<Change>{{2, 2, -1, 1}, {2, 3, -1, 1}}));
}

TEST_F(DetectionTest, NoPortNodeMeansNoThread) {
    // These are all four port nodes of card 0, so openMissingPorts returns 4 and the start fails.
    drv.missingNodes = {3, 4, 5, 6};
    testing::internal::CaptureStdout();
    EXPECT_EQ(VidTools_StartVidDetect(0, 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "VidTools_StartVidDetect Warning: /dev/video3 cannot be opened\n"
              "VidTools_StartVidDetect Warning: /dev/video4 cannot be opened\n"
              "VidTools_StartVidDetect Warning: /dev/video5 cannot be opened\n"
              "VidTools_StartVidDetect Warning: /dev/video6 cannot be opened\n"
              "VidTools_StartVidDetect Error: None of the video ports can be opened for card 0\n");
    EXPECT_EQ(drv.enumCount(), 0);
}

TEST_F(DetectionTest, PortOpenedLaterByAStatusReadIsWatchedToo) {
    drv.missingNodes = {6};  // inputs 6 and 7
    testing::internal::CaptureStdout();
    ASSERT_EQ(VidTools_StartVidDetect(0, 1), 0);
    // Three open ports with two inputs each make one cycle of 6 reads.
    ASSERT_TRUE(drv.waitForEnumCalls(6));
    drv.missingNodes.clear();
    int32_t sync[8], fmt[8];
    EXPECT_EQ(VidTools_GetVideoStatus(0, sync, fmt), 0);  // opens node 6, reads 8 inputs
    int seen = drv.enumCount();
    ASSERT_TRUE(drv.waitForEnumCalls(seen + 2 * kCycle));
    EXPECT_EQ(VidTools_StopVidDetect(0), 0);
    testing::internal::GetCapturedStdout();
    std::vector<Change> changes = takeChanges();
    // Six reports from the first cycle and two for the new port; the status read itself calls no
    // callback.
    ASSERT_EQ(changes.size(), 8u);
    // The thread skipped this port until it opened, so its inputs still start from -1.
    EXPECT_EQ(changes[6], (Change{0, 6, -1, 1}));
    EXPECT_EQ(changes[7], (Change{0, 7, -1, 1}));
}

TEST_F(DetectionTest, FailedReadKeepsTheInputsLastState) {
    drv.missingNodes = {4, 5, 6};  // only node 3: inputs 0 and 1
    testing::internal::CaptureStdout();
    ASSERT_EQ(VidTools_StartVidDetect(0, 1), 0);
    // The third read begins the second cycle, so both inputs have been reported as present.
    ASSERT_TRUE(drv.waitForEnumCalls(3));
    {
        // Both settings change under one lock, so no read can see the unplug before reads start to
        // fail.
        std::lock_guard<std::mutex> guard(drv.lock);
        drv.failingEnumNodes.insert(3);
        drv.inputSignal[0][0] = false;
    }
    int seen = drv.enumCount();
    // Four more reads cover both inputs twice, so the failure is met.
    ASSERT_TRUE(drv.waitForEnumCalls(seen + 4));
    {
        std::lock_guard<std::mutex> guard(drv.lock);
        drv.failingEnumNodes.clear();
    }
    seen = drv.enumCount();
    ASSERT_TRUE(drv.waitForEnumCalls(seen + 4));
    EXPECT_EQ(VidTools_StopVidDetect(0), 0);
    std::string out = testing::internal::GetCapturedStdout();
    int fd3 = 0;
    // The message names the descriptor, not the node, so it is looked up here. A stop leaves port
    // nodes open, so the entry is still there.
    for (auto& [fd, node] : drv.openFds)
        if (node == 3) fd3 = fd;
    EXPECT_NE(out.find("VidTools DetectThread: ioctl failed for fd " + std::to_string(fd3) + "\n"),
              std::string::npos)
        << out;
    // The failure itself is no change; the unplug is seen once reads work again.
    EXPECT_EQ(takeChanges(), (std::vector<Change>{{0, 0, -1, 1}, {0, 1, -1, 1}, {0, 0, 1, 0}}));
}

TEST_F(DetectionTest, StartingTwiceKeepsTheRunningThread) {
    ASSERT_EQ(VidTools_StartVidDetect(1, 1), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(VidTools_StartVidDetect(1, 1), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "VidTools_StartVidDetect Warning: Video detect already running for card 1\n");
    // Gives a second thread, had one been started, time to report its inputs as well, which would
    // make more than 8 reports.
    ASSERT_TRUE(drv.waitForEnumCalls(2 * kCycle + 1));
    EXPECT_EQ(VidTools_StopVidDetect(1), 0);
    EXPECT_EQ(takeChanges().size(), 8u);  // one thread: each input reported once
}

TEST_F(DetectionTest, StopEndsTheThreadAndDetectionCanStartAgain) {
    // Stopping a card that never started touches nothing.
    EXPECT_EQ(VidTools_StopVidDetect(3), 0);
    EXPECT_EQ(drv.takeEvents(), std::vector<std::string>{});

    // Stop at once after start (the thread may not have run yet), many times:
    // a stop must never be lost, or this would hang.
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(VidTools_StartVidDetect(3, 1), 0);
        ASSERT_EQ(VidTools_StopVidDetect(3), 0);
    }
    int afterStop = drv.enumCount();
    takeChanges();

    ASSERT_EQ(VidTools_StartVidDetect(3, 1), 0);
    // The eighth report may still be on its way here, but the stop lets the cycle finish and joins
    // the thread before the reports are counted.
    ASSERT_TRUE(drv.waitForEnumCalls(afterStop + kCycle));
    EXPECT_EQ(VidTools_StopVidDetect(3), 0);
    int stopped = drv.enumCount();
    EXPECT_EQ(takeChanges().size(), 8u);  // a new thread starts from "unknown"
    // A thread still watching card 3 would report this change, and the check at the end would find
    // a report from card 3.
    drv.setSignal(3, 0, false);
    // Nothing runs after stop returned: another card's thread is used as a clock.
    ASSERT_EQ(VidTools_StartVidDetect(0, 1), 0);
    ASSERT_TRUE(drv.waitForEnumCalls(stopped + 2 * kCycle + 1));
    VidTools_StopVidDetect(0);
    for (const Change& c : takeChanges()) EXPECT_EQ(c.card, 0);
}

TEST_F(DetectionTest, NullCallbackMeansNoReports) {
    // Replaces the recordChange set in SetUp, which would otherwise have recorded the first cycle.
    ASSERT_EQ(VidTools_RegisterVidDetectCallback(1, nullptr), 0);
    ASSERT_EQ(VidTools_StartVidDetect(1, 1), 0);
    ASSERT_TRUE(drv.waitForEnumCalls(2 * kCycle));
    EXPECT_EQ(VidTools_StopVidDetect(1), 0);
    EXPECT_EQ(takeChanges(), std::vector<Change>{});
}

TEST_F(DetectionTest, PeriodBelowOneSecondBecomesOne) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(VidTools_StartVidDetect(0, 0), 0);
    ASSERT_TRUE(drv.waitForEnumCalls(kCycle));
    // The stop cuts the sleep short, so the test need not wait out the period.
    VidTools_StopVidDetect(0);
    ASSERT_EQ(VidTools_StartVidDetect(0, -5), 0);
    VidTools_StopVidDetect(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "VidTools_StartVidDetect Warning: Invalid period 0, set period to 1\n"
              "VidTools_StartVidDetect Warning: Invalid period -5, set period to 1\n");
}

TEST_F(DetectionTest, ShutdownStopsEveryThreadAndClosesThePortNodes) {
    ASSERT_EQ(VidTools_StartVidDetect(0, 1), 0);
    ASSERT_EQ(VidTools_StartVidDetect(1, 1), 0);
    ASSERT_TRUE(drv.waitForEnumCalls(2 * kCycle));
    // Drops the events of the starts, so that just the closes remain to compare.
    drv.takeEvents();
    vidtools::stopAllAndCloseNodes();  // what __plugin_shutdown does
    int afterShutdown = drv.enumCount();
    // Port nodes run from 8 * card + 3 to 8 * card + 6 and are closed card by card: 3 to 6, then
    // 11 to 14. The other cards opened none.
    EXPECT_EQ(drv.takeEvents(),
              (std::vector<std::string>{"close 3", "close 4", "close 5", "close 6", "close 11",
                                        "close 12", "close 13", "close 14"}));
    EXPECT_TRUE(drv.openFds.empty());
    // Inputs of cards 0 and 1 change; another card's thread, used as a clock,
    // shows that nobody watches them any more.
    takeChanges();
    drv.setSignal(0, 0, false);
    drv.setSignal(1, 4, false);
    ASSERT_EQ(VidTools_StartVidDetect(2, 1), 0);
    ASSERT_TRUE(drv.waitForEnumCalls(afterShutdown + 2 * kCycle + 1));
    VidTools_StopVidDetect(2);
    for (const Change& c : takeChanges()) EXPECT_EQ(c.card, 2) << c;
}

struct CallbackCase {
    int32_t oldState, newState;
    const char* output;
};

// Uses plain TEST without the fixture, since the callback touches no card state or driver.
// Entering unknown, as in the case 1 to -1, prints nothing.
TEST(DefaultCallback, PrintsPluggedInAndUnplugged) {
    const CallbackCase cases[] = {
        {-1, 1, "Video Detect: Card 2 Port 6 : PLUGGED IN\n"},
        {0, 1, "Video Detect: Card 2 Port 6 : PLUGGED IN\n"},
        {-1, 0, "Video Detect: Card 2 Port 6 : UNPLUGGED\n"},
        {1, 0, "Video Detect: Card 2 Port 6 : UNPLUGGED\n"},
        {1, 1, ""},
        {0, 0, ""},
        {1, -1, ""},
    };
    for (const CallbackCase& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(DefaultVidDetectCallback(2, 6, c.oldState, c.newState), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output)
            << c.oldState << "->" << c.newState;
    }
}

}  // namespace
