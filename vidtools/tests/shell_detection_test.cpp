// Detection through the interactive shell on the simulated cards: cameras
// unplugged and plugged back while the thread runs, partial cards, stop and
// shutdown, and the detection lines kept off the prompt's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "sim_shell.h"

namespace {

using simshell::InteractiveShell;
using simshell::Lines;
using simshell::SimCards;

// Looks anywhere in the line, so that a detection line printed behind a prompt is still found and
// the tests can object to it.
bool isDetectLine(const std::string& line) {
    return line.find("Video Detect:") != std::string::npos;
}

Lines detectLines(const Lines& lines) {
    Lines found;
    for (const std::string& line : lines)
        if (isDetectLine(line)) found.push_back(line);
    return found;
}

// Builds the exact text expected from the shell, where the port is the input number 0 to 7 within
// the card, not a node number.
std::string detectLine(int card, int port, const char* what) {
    return "Video Detect: Card " + std::to_string(card) + " Port " + std::to_string(port) + " : " +
           what;
}

auto equals(const std::string& wanted) {
    // The wanted text is captured by copy because callers pass a temporary string that is gone by
    // the time the predicate runs.
    return [wanted](const std::string& line) { return line == wanted; };
}

// Lines of the log that name a node from..to (inclusive) and contain text.
Lines logOf(const SimCards& cards, int from, int to, const std::string& text) {
    Lines found;
    for (const std::string& line : cards.log()) {
        for (int n = from; n <= to; ++n) {
            // The space at the end keeps /dev/video1 from also matching the lines of /dev/video11.
            std::string prefix = "/dev/video" + std::to_string(n) + " ";
            // rfind with position 0 can only match at the start, so this is a "begins with" test.
            if (line.rfind(prefix, 0) == 0 && line.find(text) != std::string::npos)
                found.push_back(line);
        }
    }
    return found;
}

// Waits (bounded) until the nodes from..to have answered count more input
// reads than before.
bool waitForReads(const SimCards& cards, int from, int to, size_t count) {
    // The count starts from what is logged at the time of the call, so earlier reads do not
    // satisfy the wait. It is a total over the nodes: one full cycle of a card is 4 nodes with 2
    // inputs, 8 reads.
    size_t before = logOf(cards, from, to, "VIDIOC_ENUMINPUT").size();
    // 300 rounds of 100 ms give up after about 30 seconds, plus the time spent reading the log.
    for (int i = 0; i < 300; ++i) {
        if (logOf(cards, from, to, "VIDIOC_ENUMINPUT").size() >= before + count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Follows one card from its first report through an unplug and a plug to the stop. The complete
// list of detection lines is compared at the end, so a repeated report in a quiet cycle fails the
// test just as a missing one does.
TEST(ShellDetection, ReportsEveryInputOnceThenOnlyChanges) {
    SimCards cards;
    // Input 5 has no signal before the thread starts, to show that the first cycle reports absent
    // inputs too.
    cards.set("signal 0 5 0");
    InteractiveShell shell(cards);
    shell.send("Global.startVidDetect{card=0, freq=1}");
    // Inputs are reported in order, so the line of port 7 marks the end of the first round of
    // reports.
    ASSERT_TRUE(shell.waitFor(equals(detectLine(0, 7, "PLUGGED IN"))));

    // Two more cycles go by without a change before the camera is unplugged.
    ASSERT_TRUE(waitForReads(cards, 3, 6, 16));
    // Changes the simulated card while the shell is running; the thread has to notice it by
    // polling.
    cards.tool("unplug 0 3");
    ASSERT_TRUE(shell.waitFor(equals(detectLine(0, 3, "UNPLUGGED"))));
    cards.tool("plug 0 3");
    ASSERT_TRUE(shell.waitFor(equals(detectLine(0, 3, "PLUGGED IN"))));
    shell.send("Global.stopVidDetect{card=0}");
    // The marker is printed only after the stop call has returned, so the read count taken next
    // belongs to a stopped thread.
    shell.send("print('stopped')");
    ASSERT_TRUE(shell.waitFor(equals("stopped")));
    size_t readsAtStop = logOf(cards, 3, 6, "VIDIOC_ENUMINPUT").size();
    EXPECT_EQ(shell.finish(), 0);

    // Eight first reports in port order, then the two changes of port 3 and nothing else.
    Lines expected;
    for (int port = 0; port < 8; ++port)
        expected.push_back(detectLine(0, port, port == 5 ? "UNPLUGGED" : "PLUGGED IN"));
    expected.push_back(detectLine(0, 3, "UNPLUGGED"));
    expected.push_back(detectLine(0, 3, "PLUGGED IN"));
    EXPECT_EQ(detectLines(shell.output()), expected);
    // The thread ended with the stop: no reads after it.
    EXPECT_EQ(logOf(cards, 3, 6, "VIDIOC_ENUMINPUT").size(), readsAtStop);
    // Each detection line stands on a line of its own, never after a prompt.
    for (const std::string& line : shell.output()) {
        if (isDetectLine(line)) {
            // The filter accepts the text anywhere in a line; here it must be at position 0.
            EXPECT_EQ(line.rfind("Video Detect:", 0), 0u) << line;
        }
    }
}

// On a terminal the prompt is already on the screen when the thread wants to print. The test works
// on the raw bytes, since the carriage return and the erase sequence would not be visible in a
// list of plain lines.
TEST(ShellDetection, OnATerminalDetectionLinesTakeThePromptOffItsLine) {
    SimCards cards;
    InteractiveShell shell(cards, InteractiveShell::Input::terminal);
    ASSERT_TRUE(shell.waitForText("> "));
    shell.send("Global.startVidDetect{card=0, freq=1}");
    ASSERT_TRUE(shell.waitForText(detectLine(0, 7, "PLUGGED IN")))
        << testing::PrintToString(shell.raw());
    // Eight reads are one cycle's worth. They leave time for the prompt to come back, so that the
    // unplug message meets a waiting prompt.
    ASSERT_TRUE(waitForReads(cards, 3, 6, 8));  // the prompt waits again
    cards.tool("unplug 0 3");
    ASSERT_TRUE(shell.waitForText(detectLine(0, 3, "UNPLUGGED")))
        << testing::PrintToString(shell.raw());
    shell.send("Global.stopVidDetect{card=0}");
    EXPECT_EQ(shell.finish(), 0);

    // The waiting prompt is cleared, the line printed, the prompt shown again.
    EXPECT_NE(shell.raw().find("> \r\x1b[K" + detectLine(0, 3, "UNPLUGGED") + "\r\n> "),
              std::string::npos)
        << testing::PrintToString(shell.raw());
    // No detection line ever starts inside a line that holds a prompt.
    const std::string& raw = shell.raw();
    // Visits each occurrence in turn, moving on by one character so that the same one is not found
    // again.
    for (size_t at = raw.find("Video Detect:"); at != std::string::npos;
         at = raw.find("Video Detect:", at + 1)) {
        // A detection line may start in two places: after a newline, or directly after the four
        // bytes that return to the first column and erase the line. The checks on the position
        // keep the look back from running before the start of the text.
        bool ownLine = at >= 1 && raw[at - 1] == '\n';
        bool promptCleared = at >= 4 && raw.compare(at - 4, 4, "\r\x1b[K") == 0;
        EXPECT_TRUE(ownLine || promptCleared)
            << testing::PrintToString(raw.substr(at > 20 ? at - 20 : 0, 60));
    }
}

// Of card 1's port nodes 11 to 14 only 12 opens, and it carries inputs 2 and 3. Detection must
// still start, warn once for each node that failed and watch just these two inputs.
TEST(ShellDetection, OnlyTheSecondPortNodeOpensAndIsWatched) {
    SimCards cards;
    for (int n : {11, 13, 14}) cards.set("fault open@/dev/video" + std::to_string(n) + " fail");
    InteractiveShell shell(cards);
    shell.send("Global.startVidDetect{card=1, freq=1}");
    ASSERT_TRUE(shell.waitFor(equals(detectLine(1, 3, "PLUGGED IN"))));
    // A second cycle, which reports nothing new.
    ASSERT_TRUE(waitForReads(cards, 12, 12, 2));
    shell.send("Global.stopVidDetect{card=1}");
    EXPECT_EQ(shell.finish(), 0);

    Lines messages;
    // Picks out the library's own messages, which begin with a function name, from the prompts and
    // detection lines.
    for (const std::string& line : shell.output())
        if (line.rfind("VidTools", 0) == 0) messages.push_back(line);
    EXPECT_EQ(messages, (Lines{"VidTools_StartVidDetect Warning: /dev/video11 cannot be opened",
                               "VidTools_StartVidDetect Warning: /dev/video13 cannot be opened",
                               "VidTools_StartVidDetect Warning: /dev/video14 cannot be opened"}));
    EXPECT_EQ(detectLines(shell.output()),
              (Lines{detectLine(1, 2, "PLUGGED IN"), detectLine(1, 3, "PLUGGED IN")}));
    // Equal lists mean that each signal read on the four nodes went to node 12.
    EXPECT_EQ(logOf(cards, 11, 14, "VIDIOC_ENUMINPUT"), logOf(cards, 12, 12, "VIDIOC_ENUMINPUT"));
}

TEST(ShellDetection, NoPortNodeMeansNoDetection) {
    // The argument lists the cards to simulate, so here only card 0 has nodes.
    SimCards cards("0");  // card 1 is absent
    InteractiveShell shell(cards);
    shell.send("Global.startVidDetect{card=1, freq=1}");
    ASSERT_TRUE(shell.waitFor(
        equals("VidTools_StartVidDetect Error: None of the video ports can be opened for card 1")));
    EXPECT_EQ(shell.finish(), 0);
    EXPECT_EQ(detectLines(shell.output()), Lines{});
}

// A second start is answered with a warning and leaves the first thread at work. Status reads then
// share the port nodes with that thread, and both have to get correct answers.
TEST(ShellDetection, StartingAgainKeepsTheRunningThreadWhileStatusIsRead) {
    SimCards cards;
    InteractiveShell shell(cards);
    shell.send("Global.startVidDetect{card=2, freq=1}");
    ASSERT_TRUE(shell.waitFor(equals(detectLine(2, 7, "PLUGGED IN"))));
    shell.send("Global.startVidDetect{card=2, freq=1}");
    ASSERT_TRUE(shell.waitFor(
        equals("VidTools_StartVidDetect Warning: Video detect already running for card 2")));
    // Status reads on the same port nodes while the thread polls them.
    shell.send(
        "for i = 1, 20 do assert(Global.getVideoStatus{card=2}.vin7sync == 1) end print('read')");
    // The marker comes after the loop in the same line of Lua, so a single failed assertion raises
    // an error and the marker is not printed.
    ASSERT_TRUE(shell.waitFor(equals("read")));
    shell.send("Global.stopVidDetect{card=2}");
    EXPECT_EQ(shell.finish(), 0);
    // One line for each of the eight inputs: the second start did not make the card report its
    // inputs again.
    EXPECT_EQ(detectLines(shell.output()).size(), 8u);
}

// Leaves with two detection threads running, once by ending the input and once from inside Lua
// with a chosen exit status. In both cases each port node has to be closed, and no read may follow
// its close.
TEST(ShellDetection, LeavingTheShellStopsThreadsAndClosesPortNodes) {
    const struct {
        const char* name;
        const char* lastLine;  // empty: end of input
        int status;
    } ways[] = {{"end of input", "", 0}, {"os.exit", "print('bye') os.exit(3)", 3}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        SimCards cards;
        InteractiveShell shell(cards);
        shell.send("Global.startVidDetect{card=0, freq=1}");
        shell.send("Global.startVidDetect{card=1, freq=1}");
        ASSERT_TRUE(shell.waitFor(equals(detectLine(1, 7, "PLUGGED IN"))));
        // An empty last line is not sent; finish then ends the session by itself.
        if (*way.lastLine) shell.send(way.lastLine);
        EXPECT_EQ(shell.finish(), way.status);  // no stop was asked for
        if (*way.lastLine) {
            EXPECT_NE(std::find(shell.output().begin(), shell.output().end(), "bye"),
                      shell.output().end());
        }

        Lines log = cards.log();
        // The port nodes of card 0 are 3 to 6 and those of card 1 are 11 to 14.
        for (int n : {3, 4, 5, 6, 11, 12, 13, 14}) {
            std::string closed = "/dev/video" + std::to_string(n) + " close -> 0";
            // A read logged behind this position would mean that a thread outlived its descriptor.
            auto at = std::find(log.begin(), log.end(), closed);
            ASSERT_NE(at, log.end()) << closed;
            // Nothing reads the node after it was closed.
            for (auto later = at; later != log.end(); ++later)
                EXPECT_EQ(later->find("/dev/video" + std::to_string(n) + " VIDIOC_ENUMINPUT"),
                          std::string::npos)
                    << *later;
        }
    }
}

// Mixes two failing calls with a statement split over two lines and an expression to print. The
// later lines must still run, and the unfinished "for" must be continued instead of being reported
// as a third error.
TEST(ShellSession, ErrorsInALineAreShownAndTheShellGoesOn) {
    SimCards cards;
    InteractiveShell shell(cards);
    shell.send("Global.noSuchFunction{card=0}");
    shell.send("Global.getVideoStatus(0)");
    shell.send("for i = 1,");
    shell.send("2 do print('line ' .. i) end");
    shell.send("=1 + 2");
    EXPECT_TRUE(shell.waitFor(equals("line 2")));
    EXPECT_TRUE(shell.waitFor(equals("3")));
    EXPECT_EQ(shell.finish(), 0);
    // Each message is cut out from "vidshell: " onwards, because a prompt may stand before it on
    // the same line.
    Lines errors;
    for (const std::string& line : shell.output())
        if (line.find("vidshell: ") != std::string::npos)
            errors.push_back(line.substr(line.find("vidshell: ")));
    ASSERT_EQ(errors.size(), 2u) << testing::PrintToString(shell.output());
    EXPECT_EQ(errors[0], "vidshell: stdin:1: attempt to call field 'noSuchFunction' (a nil value)");
    EXPECT_EQ(errors[1],
              "vidshell: stdin:1: Global.getVideoStatus expects a table argument, e.g. "
              "Global.getVideoStatus{card=0}");
}

// The counter n goes up with each run of the first line, so the printed number tells a recalled
// line that really ran from output that was there before.
TEST(ShellSession, OnATerminalLinesCanBeEditedAndRecalled) {
    SimCards cards;
    InteractiveShell shell(cards, InteractiveShell::Input::terminal);
    ASSERT_TRUE(shell.waitForText("> "));
    shell.send("n = (n or 0) + 1 print('run ' .. n)");
    ASSERT_TRUE(shell.waitForText("\r\nrun 1\r\n")) << testing::PrintToString(shell.raw());
    // Up recalls the last line; Enter runs it again.
    shell.send("\x1b[A");
    ASSERT_TRUE(shell.waitForText("\r\nrun 2\r\n")) << testing::PrintToString(shell.raw());
    // Two steps left, then a digit typed inside the line: 2 * 13.
    shell.send("print(2 * 3)\x1b[D\x1b[D1");
    ASSERT_TRUE(shell.waitForText("\r\n26\r\n")) << testing::PrintToString(shell.raw());
    // Further back in the history: Up twice is the first line again.
    shell.send("\x1b[A\x1b[A");
    ASSERT_TRUE(shell.waitForText("\r\nrun 3\r\n")) << testing::PrintToString(shell.raw());
    EXPECT_EQ(shell.finish(), 0);
    // The arrow keys never reach Lua as text.
    EXPECT_EQ(shell.raw().find("vidshell: "), std::string::npos)
        << testing::PrintToString(shell.raw());
}

TEST(ShellSession, HelpListsTheFunctionsWithTheirSummaries) {
    SimCards cards;
    // Both forms of help run in one process without a prompt, so the whole output can be compared,
    // including the order and the alignment of the list.
    simshell::Run run =
        simshell::runShell(cards, {"-e", "help()", "-e", "help('Global.setLinelockCamera')"});
    EXPECT_EQ(run.out,
              "Functions:\n"
              "  Global.startVidDetect            Start video detect\n"
              "  Global.stopVidDetect             Stop video detect\n"
              "  Global.configBypassD1Channel     Config D1 bypass\n"
              "  Global.configBypass8CIFChannel   Config 8CIF bypass\n"
              "  Global.setLinelockCamera         Set linelock\n"
              "  Global.getVideoStatus            Get video status\n"
              "  Global.setVideoStandard          Set video standard\n"
              "help(\"name\") shows one function; call them as Global.x{card=0, ...}\n"
              "Global.setLinelockCamera: Set linelock\n");
}

}  // namespace
