// The control tool: each command's effect on the state file and its exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "preload_fixture.h"

// Passed on to the spawned tool, so a change a test makes to its own environment, such as
// unsetting BOARDSIM_STATE, reaches the next run.
extern char** environ;

namespace boardsim::testing {
namespace {

// Runs the tool; its exit status and standard output.
std::pair<int, std::string> tool(const std::vector<std::string>& args) {
    std::vector<std::string> all{toolPath()};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of `all`, which must not be changed or resized until
    // the spawn is done. posix_spawn needs the null pointer at the end.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {-1, ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Error messages are discarded, so the returned text is standard output alone and failing
    // steps can expect "".
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end before reading; otherwise read would never
    // report the end of the data and the loop below would hang.
    close(out[1]);
    std::string text;
    char buf[4096];
    // Reads to the end before waiting for the child. The other way round, a child with more output
    // than the pipe holds would block on its write while the parent waited for it to exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    // Tested after both pipe ends are closed, so a failed spawn leaks no descriptor. It must come
    // before waitpid, because pid is not set in that case.
    if (rc != 0) return {-1, ""};
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool ended by a signal gives -1, which matches none of the expected statuses.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// The steps are one sequence on one state file, so their order matters: "get signal 2 7" reads
// what the unplug or plug before it wrote. The failed commands are followed by "get board_cards",
// which still has to give 2 and so shows that the refused value 5 was not stored.
TEST_F(PreloadTest, ToolCommands) {
    struct Step {
        std::vector<std::string> args;
        int status;
        std::string output;  // expected standard output; "*" when not checked
    } steps[] = {
        {{"init", "torvic"}, 0, ""},
        {{"get", "board"}, 0, "board torvic\n"},
        {{"board", "drissa"}, 0, ""},
        {{"get", "board", "drissa"}, 0, "board drissa\n"},
        {{"set", "board_cards", "2"}, 0, ""},
        {{"unplug", "2", "7"}, 0, ""},
        {{"get", "signal", "2", "7"}, 0, "signal 2 7 0\n"},
        {{"plug", "2", "7"}, 0, ""},
        {{"get", "signal", "2", "7"}, 0, "signal 2 7 1\n"},
        {{"config", "interleaved_mode[0][0]", "5"}, 0, ""},
        {{"config", "interleaved_mode[0][0]"}, 0, "5\n"},
        {{"config", "audio_volume_db[0]", "-3"}, 0, ""},
        {{"config", "audio_volume_db[0]"}, 0, "-3\n"},
        {{"set", "fault", "VIDIOC_S_CTRL", "fail"}, 0, ""},
        {{"get", "fault"}, 0, "fault VIDIOC_S_CTRL fail\n"},
        {{"clear-faults"}, 0, ""},
        {{"get", "fault"}, 1, ""},
        // Errors: a clear status, and the state as it was.
        {{"config", "no_such_field"}, 1, ""},
        {{"config", "chip_rev", "seven"}, 1, ""},
        {{"set", "board_cards", "5"}, 1, ""},
        {{"board", "voodoo"}, 1, ""},
        {{"plug", "4", "0"}, 1, ""},
        {{"frobnicate"}, 1, ""},
        {{}, 1, "*"},
        {{"help"}, 0, "*"},
        {{"get", "board_cards"}, 0, "board_cards 2\n"},
        {{"init"}, 0, ""},
        {{"get", "board", "none"}, 0, "board none\n"},
    };
    for (const Step& step : steps) {
        std::string line;
        for (const std::string& a : step.args) line += a + " ";
        SCOPED_TRACE(line);
        const auto [status, output] = tool(step.args);
        EXPECT_EQ(status, step.status);
        if (step.output != "*") {
            EXPECT_EQ(output, step.output);
        }
    }

    // The full listing of the record names every field with its value.
    const auto [status, listing] = tool({"config"});
    EXPECT_EQ(status, 0);
    // rfind with position 0 can match at the very start alone, so this checks the first two lines
    // of the listing.
    EXPECT_EQ(listing.rfind("cbSize=1648\nusb_trans_mode=0\n", 0), 0u);
    EXPECT_NE(listing.find("\n_quelbar_color_arg[15].my_quelbar_video_color.hue=5000\n"),
              std::string::npos);

    // With no state file named, a command that needs one has to fail.
    unsetenv("BOARDSIM_STATE");
    EXPECT_EQ(tool({"show"}).first, 1);
}

// Card 9 is out of range, so the whole file fails to parse. Commands that read the state first
// must then fail without rewriting it, while init replaces the file and so is the way to recover.
TEST_F(PreloadTest, ToolRejectsABrokenStateFileAndLeavesIt) {
    writeState({"board torvic", "signal 9 9 9"});
    const std::string before = readState();
    EXPECT_EQ(tool({"show"}).first, 1);
    EXPECT_EQ(tool({"plug", "0", "1"}).first, 1);
    EXPECT_EQ(readState(), before);
    EXPECT_EQ(tool({"init", "quelbarplus"}).first, 0);
    EXPECT_EQ(tool({"get", "board"}).second, "board quelbarplus\n");
}

}  // namespace
}  // namespace boardsim::testing
