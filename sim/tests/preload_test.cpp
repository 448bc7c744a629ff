// The preloaded library in a running process: real open/ioctl/close calls on
// the board's paths, faults from the state file, other paths untouched, and
// state shared between threads and processes.
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "preload_fixture.h"
#include "quelbar-ioctl-config.h"
#include "vq3310-ioctl.h"
#include "vq3350-ioctl.h"

extern "C" {
// These double-underscore names are glibc's fortified entry points, which an open call can compile
// to when _FORTIFY_SOURCE is on. Ordinary code does not call them by name, so they are declared
// here by hand. They have no mode parameter, so O_CREAT must not be among the flags passed to
// them.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int dirfd, const char* path, int flags);
int __openat64_2(int dirfd, const char* path, int flags);
}

namespace boardsim::testing {
namespace {

using Lines = std::vector<std::string>;

// Each case makes one open, one request and one close through the plain C calls, then compares the
// whole log, so an extra or reordered line fails as well. Drissa and Wumbel use the same node and
// register and differ just in the value returned, 0x92014f1 against 0x92114f1.
TEST_F(PreloadTest, ProbeTrafficPerBoard) {
    struct Case {
        const char* board;
        const char* path;
        unsigned long request;
        Lines log;
    } cases[] = {
        {"drissa",
         "/dev/vq3310-ioctl1",
         VQ3310_IOC_READ_REGISTER,
         {"/dev/vq3310-ioctl1 open -> 0",
          "/dev/vq3310-ioctl1 VQ3310_IOC_READ_REGISTER 0x4004680c is_ntsc=0 pixel_format=0 "
          "channel_select=0 "
          "register_address=0x5002c register_value=0x0 filename=null ret=0x92014f1 -> 0",
          "/dev/vq3310-ioctl1 close -> 0"}},
        {"wumbel",
         "/dev/vq3310-ioctl1",
         VQ3310_IOC_READ_REGISTER,
         {"/dev/vq3310-ioctl1 open -> 0",
          "/dev/vq3310-ioctl1 VQ3310_IOC_READ_REGISTER 0x4004680c is_ntsc=0 pixel_format=0 "
          "channel_select=0 "
          "register_address=0x5002c register_value=0x0 filename=null ret=0x92114f1 -> 0",
          "/dev/vq3310-ioctl1 close -> 0"}},
        {"torvicplus",
         "/dev/vq3350-ioctl0",
         VIDIOC_DBG_G_REGISTER,
         {"/dev/vq3350-ioctl0 open -> 0",
          "/dev/vq3350-ioctl0 VIDIOC_DBG_G_REGISTER 0xc0385650 match.type=0 match.addr=0 size=0 "
          "reg=0x120200 "
          "val=0x858 -> 0",
          "/dev/vq3350-ioctl0 close -> 0"}},
        {"quelbarplus",
         "/dev/video0",
         VIDIOC_QUERYCAP,
         {"/dev/video0 open -> 0",
          "/dev/video0 VIDIOC_QUERYCAP 0x80685600 card=\"quelbar/quelbar+\" -> 0",
          "/dev/video0 close -> 0"}},
        {"none",
         "/dev/vq3310-ioctl1",
         VQ3310_IOC_READ_REGISTER,
         {"/dev/vq3310-ioctl1 open -> -1 ENOENT"}},
        {"quelbarplus",
         "/dev/vq3350-ioctl0",
         VIDIOC_DBG_G_REGISTER,
         {"/dev/vq3350-ioctl0 open -> -1 ENOENT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.board) + " " + c.path);
        writeState({std::string("board ") + c.board});
        clearLog();
        union {
            vq3310_user_struct user;
            v4l2_dbg_register reg;
            v4l2_capability cap;
        } arg;
        // Zeroes the whole union, whichever record the request uses, because the expected log
        // lines print the fields left unset as 0.
        std::memset(&arg, 0, sizeof arg);
        if (c.request == VQ3310_IOC_READ_REGISTER) arg.user.register_address = VQ3310_ID_REGISTER;
        if (c.request == VIDIOC_DBG_G_REGISTER) arg.reg.reg = VQ3350_ID_REGISTER;
        const int fd = open(c.path, O_RDWR);
        // Either outcome of the open is accepted here. The log comparison below decides which one
        // the case wanted, so a board that wrongly fails to open is still caught there.
        if (fd >= 0) {
            EXPECT_EQ(ioctl(fd, c.request, &arg), 0);
            EXPECT_EQ(close(fd), 0);
        } else {
            EXPECT_EQ(errno, ENOENT);
        }
        EXPECT_EQ(logLines(), c.log);
    }
}

TEST_F(PreloadTest, EveryOpenVariantReachesTheBoard) {
    struct Variant {
        const char* name;
        std::function<int(const char*)> open;
    } variants[] = {
        {"open", [](const char* p) { return open(p, O_RDWR); }},
        {"open64", [](const char* p) { return open64(p, O_RDWR); }},
        {"openat", [](const char* p) { return openat(AT_FDCWD, p, O_RDWR | O_CLOEXEC); }},
        {"openat64", [](const char* p) { return openat64(AT_FDCWD, p, O_RDWR); }},
        {"__open_2", [](const char* p) { return __open_2(p, O_RDWR); }},
        {"__open64_2", [](const char* p) { return __open64_2(p, O_RDWR); }},
        {"__openat_2", [](const char* p) { return __openat_2(AT_FDCWD, p, O_RDWR); }},
        {"__openat64_2", [](const char* p) { return __openat64_2(AT_FDCWD, p, O_RDWR); }},
        {"fopen",
         [](const char* p) {
             // The helper must return a descriptor like the other variants do, so it duplicates
             // the stream's. When fopen fails, -1 is returned and errno keeps fopen's value for
             // the ENOENT check below.
             FILE* f = fopen(p, "r+");
             return f ? dup(fileno(f)) : -1;
         }},
        {"fopen64",
         [](const char* p) {
             FILE* f = fopen64(p, "r+");
             return f ? dup(fileno(f)) : -1;
         }},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        writeState({"board quelbarplus"});
        clearLog();
        const int fd = v.open("/dev/quelbar-ioctl0");
        ASSERT_GE(fd, 0);
        // rfind with position 0 is a "starts with" test, so it picks out both fopen and fopen64.
        if (std::string(v.name).rfind("fopen", 0) == 0) {
            // The stream's own descriptor is the board node; a dup is not.
            EXPECT_EQ(logLines(), Lines{"/dev/quelbar-ioctl0 open -> 0"});
            close(fd);
            continue;
        }
        EXPECT_EQ(ioctl(fd, QUELBAR_IOC_INIT_EVK, 0), 0);
        close(fd);
        EXPECT_EQ(logLines(),
                  (Lines{"/dev/quelbar-ioctl0 open -> 0",
                         "/dev/quelbar-ioctl0 QUELBAR_IOC_INIT_EVK 0x80047005 arg=0 -> 0",
                         "/dev/quelbar-ioctl0 close -> 0"}));

        // The same variant is run again with no board. This shows that the variant consults the
        // state file at the time of the call, since only that file has changed since the
        // successful open.
        writeState({"board none"});
        errno = 0;
        EXPECT_EQ(v.open("/dev/quelbar-ioctl0"), -1);
        EXPECT_EQ(errno, ENOENT);
    }
}

TEST_F(PreloadTest, OtherPathsAndDescriptorsAreLeftToTheSystem) {
    writeState({"board quelbarplus"});
    const std::string file = dir_ + "/plain";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "abc", 3), 3);
    EXPECT_EQ(close(fd), 0);

    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    ASSERT_EQ(write(pipefd[1], "xy", 2), 2);
    int pending = 0;
    // The kernel writes the unread byte count through the pointer. Getting 2 back for the two
    // bytes written shows that the request and its argument both passed through the library
    // intact.
    EXPECT_EQ(ioctl(pipefd[0], FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 2);
    // A board request number on a non-board descriptor is the kernel's business.
    EXPECT_EQ(ioctl(pipefd[0], QUELBAR_IOC_INIT_EVK, 0), -1);
    close(pipefd[0]);
    close(pipefd[1]);
    EXPECT_EQ(close(-1), -1);
    EXPECT_EQ(errno, EBADF);
    // None of the calls above may be logged, not even the board request number sent to the pipe or
    // the close that failed.
    EXPECT_TRUE(logLines().empty());
}

// fclose closes the node's descriptor without a close() call that the library
// sees; a pipe that then gets the same number must still reach the kernel.
TEST_F(PreloadTest, DescriptorNumberReusedAfterFcloseIsNotANode) {
    writeState({"board quelbarplus"});
    FILE* f = fopen("/dev/quelbar-ioctl0", "r+");
    ASSERT_NE(f, nullptr);
    // Taken before fclose, after which the stream may not be used.
    const int number = fileno(f);
    fclose(f);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    // A new pipe gets the lowest free numbers, so its read end usually lands on the one just
    // released. If not, dup2 puts it there, so the test does not depend on which descriptors were
    // open beforehand.
    const int reader = pipefd[0] == number ? pipefd[0] : dup2(pipefd[0], number);
    ASSERT_EQ(reader, number);
    ASSERT_EQ(write(pipefd[1], "abc", 3), 3);
    int pending = 0;
    EXPECT_EQ(ioctl(reader, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 3);
    EXPECT_EQ(close(reader), 0);
    // If the read end already had the wanted number, the close above has released it, and a second
    // close would fail.
    if (pipefd[0] != reader) close(pipefd[0]);
    close(pipefd[1]);
    EXPECT_EQ(logLines(), Lines{"/dev/quelbar-ioctl0 open -> 0"});
}

// The kinds of fault differ in what reaches the caller: "fail" gives -1 with EIO and leaves the
// zeroed record alone, "one" returns 1 but still fills it in (cbSize 1648), and "cbsize=0" reports
// success with a wrong size.
TEST_F(PreloadTest, FaultsFromTheStateFile) {
    struct Case {
        Lines state;
        unsigned long request;
        int result;
        int err;
        int cbSize;
    } cases[] = {
        {{"board quelbarplus", "fault QUELBAR_IOC_GET_ALL_CONFIG fail"},
         QUELBAR_IOC_GET_ALL_CONFIG,
         -1,
         EIO,
         0},
        {{"board quelbarplus", "fault QUELBAR_IOC_GET_ALL_CONFIG one"},
         QUELBAR_IOC_GET_ALL_CONFIG,
         1,
         0,
         1648},
        {{"board quelbarplus", "fault QUELBAR_IOC_GET_ALL_CONFIG cbsize=0"},
         QUELBAR_IOC_GET_ALL_CONFIG,
         0,
         0,
         0},
        {{"board quelbarplus", "fault QUELBAR_IOC_SET_ALL_CONFIG fail"},
         QUELBAR_IOC_SET_ALL_CONFIG,
         -1,
         EIO,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state[1]);
        writeState(c.state);
        const int fd = open("/dev/quelbar-ioctl0", O_RDWR);
        ASSERT_GE(fd, 0);
        quelbar_all_config_arg config{};
        errno = 0;
        EXPECT_EQ(ioctl(fd, c.request, &config), c.result);
        // errno means something only after a failure, so it is compared just for -1.
        if (c.result == -1) {
            EXPECT_EQ(errno, c.err);
        }
        EXPECT_EQ(config.cbSize, c.cbSize);
        close(fd);
    }

    // A failed open looks the same as a missing node: ENOENT, not the EIO that a failed request
    // gives.
    writeState({"board quelbarplus", "fault open@/dev/quelbar-ioctl0 fail"});
    errno = 0;
    EXPECT_EQ(open("/dev/quelbar-ioctl0", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PreloadTest, BrokenStateFileFailsRequestsWithoutCrashing) {
    writeState({"board quelbarplus", "board_cards seven"});
    errno = 0;
    EXPECT_EQ(open("/dev/quelbar-ioctl0", O_RDWR), -1);
    // EIO sets an unreadable state apart from an absent board, which gives ENOENT. The log entry
    // also names the offending line, here the second.
    EXPECT_EQ(errno, EIO);
    const Lines log = logLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("/dev/quelbar-ioctl0 open state-error"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("line 2"), std::string::npos) << log[0];
}

// Threads of this process and forked children update one counter in the
// state file; the file lock must not lose an update.
TEST_F(PreloadTest, UpdatesFromThreadsAndProcessesAreNotLost) {
    writeState({"board quelbarplus"});
    // This comes before the first fork and thread, so that all workers inherit the change and no
    // thread reads the environment while it is being altered.
    unsetenv("BOARDSIM_LOG");
    constexpr int kThreads = 3, kChildren = 2, kEach = 20;
    // Reports through its return value instead of test assertions, because it also runs in forked
    // children, whose recorded failures would not reach the parent.
    auto initMany = [] {
        for (int i = 0; i < kEach; ++i) {
            const int fd = open("/dev/quelbar-ioctl0", O_RDWR);
            if (fd < 0 || ioctl(fd, QUELBAR_IOC_INIT_EVK, 0) != 0) return false;
            close(fd);
        }
        return true;
    };
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        // The children are forked before any thread is started. A child keeps only the thread that
        // called fork, so a lock held by another thread at that moment would stay locked in it.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // _exit skips the exit handlers and buffered output inherited from the test runner; the
        // exit status is the child's whole report.
        if (pid == 0) _exit(initMany() ? 0 : 1);
        children.push_back(pid);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] { failures += initMany() ? 0 : 1; });
    for (auto& t : threads) t.join();
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(failures.load(), 0);
    // Three threads and two children with 20 rounds each make (3 + 2) * 20 = 100. The newline in
    // the search text keeps a longer number such as 1000 from matching.
    EXPECT_NE(readState().find("quelbar_init_evk " +
                               std::to_string((kThreads + kChildren) * kEach) + "\n"),
              std::string::npos);
}

// A plug-in port node kept open while the control tool unplugs and plugs a camera.
TEST_F(PreloadTest, RunningProcessSeesCameraUnpluggedAndPluggedIn) {
    writeState({"vidtools_cards 0"});
    const int fd = open("/dev/video4", O_RDWR);  // card 0, port 1: inputs 2 and 3
    ASSERT_GE(fd, 0);
    // Index 1 on port 1 is input 2 * 1 + 1 = 3, the one unplugged below. A failed request gives
    // -1, which is neither of the statuses waited for.
    auto status = [fd] {
        v4l2_input input{};
        input.index = 1;
        return ioctl(fd, VIDIOC_ENUMINPUT, &input) == 0 ? static_cast<int>(input.status) : -1;
    };
    // Watches from another thread, as the plug-in's detection thread does.
    auto waitFor = [&](int wanted) {
        std::atomic<bool> seen{false};
        std::thread watcher([&] {
            // At most 250 tries with 20 ms between them, so about five seconds before the wait
            // gives up.
            for (int i = 0; i < 250 && !seen; ++i) {
                if (status() == wanted)
                    seen = true;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        // Joining at once makes the helper block until the status is seen or the tries run out, so
        // the steps below stay in order.
        watcher.join();
        return seen.load();
    };
    EXPECT_EQ(status(), 0);
    ASSERT_EQ(runTool({"unplug", "0", "3"}), 0);
    EXPECT_TRUE(waitFor(V4L2_IN_ST_NO_SIGNAL));
    ASSERT_EQ(runTool({"plug", "0", "3"}), 0);
    EXPECT_TRUE(waitFor(0));
    close(fd);
}

TEST_F(PreloadTest, ForkedChildUsesTheInheritedNode) {
    writeState({"board torvicplus"});
    const int fd = open("/dev/vq3350-ioctl0", O_RDWR);
    ASSERT_GE(fd, 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        torvic_ioctl_cmd cmd{525, 0, 0};
        // The child closes its own copy of the descriptor, which leaves the parent's open. That is
        // why the expected log has two close lines after a single open.
        _exit(ioctl(fd, VQ3350_IOC_SET_VIDEO_STANDARD, &cmd) == 0 && close(fd) == 0 ? 0 : 1);
    }
    int status = 0;
    // Waiting here fixes the log order: the child's request and close come before the parent's
    // close.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fd);
    EXPECT_NE(readState().find("torvic_standard 0 525\n"), std::string::npos);
    EXPECT_EQ(logLines(),
              (Lines{"/dev/vq3350-ioctl0 open -> 0",
                     "/dev/vq3350-ioctl0 VQ3350_IOC_SET_VIDEO_STANDARD 0x40046102 arg1=525 arg2=0 "
                     "ret=0 -> 0",
                     "/dev/vq3350-ioctl0 close -> 0", "/dev/vq3350-ioctl0 close -> 0"}));
}

}  // namespace
}  // namespace boardsim::testing
