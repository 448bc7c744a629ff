// The stand-in player paints into a window it is given, directly and when it
// is started as the media player through the preloaded library. Checked on a
// screenshot of the X server (run under Xvfb).
// gtest before Xlib, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Colour parts from 0 to 255; screenPixel uses 999 for a failed read, which equals no real colour.
struct Rgb {
    unsigned r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Lets gtest print colours in hex when a comparison fails. std::dec is needed because std::hex
// would stay set on the stream.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "#" << std::hex << (c.r << 16 | c.g << 8 | c.b) << std::dec;
}

std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Holds one X connection, a temporary directory with the log, and the list of running children.
// start adds a child to the list and stop takes it out, so TearDown finds just those that a failed
// assertion left behind.
class PlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dpy_ = XOpenDisplay(nullptr);
        ASSERT_NE(dpy_, nullptr) << "no X display (run under xvfb-run)";
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/boardsim-gui-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        log_ = dir_ + "/log";
    }
    void TearDown() override {
        for (pid_t pid : pids_) {
            // SIGKILL cannot be caught, so the wait that follows cannot hang on a player that
            // ignores SIGTERM.
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // TearDown also runs after SetUp has failed, when there may be no display to close.
        if (dpy_) XCloseDisplay(dpy_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    Window makeWindow(int x, int y, int w, int h) {
        const int screen = DefaultScreen(dpy_);
        XSetWindowAttributes attrs{};
        attrs.background_pixel = BlackPixel(dpy_, screen);
        // Keeps a window manager from moving or framing the window, so the screen coordinates used
        // in the tests hold.
        attrs.override_redirect = True;
        const Window win =
            XCreateWindow(dpy_, RootWindow(dpy_, screen), x, y, w, h, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attrs);
        XMapWindow(dpy_, win);
        // Xlib buffers requests. The server must know the window before its id is handed to
        // another process.
        XSync(dpy_, False);
        return win;
    }

    // Starts a program with the test's log and returns its pid, or -1 when it cannot be started.
    pid_t start(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        // These hold bare pointers into the strings of all and envStrings. Both vectors must be
        // complete before pointers are taken, since a growing vector may move its strings.
        std::vector<char*> argv, envp;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // This process's environment (display and its authority) plus the given variables.
        std::vector<std::string> envStrings = env;
        envStrings.push_back("BOARDSIM_LOG=" + log_);
        for (char** e = environ; *e; ++e) envStrings.push_back(*e);
        for (std::string& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
        pids_.push_back(pid);
        return pid;
    }

    // The log line that starts with `prefix` once it appears (at most 10 s).
    std::string waitForLog(const std::string& prefix) {
        for (int i = 0; i < 500; ++i) {
            // Opened anew in each round, as the child may not have created the log yet.
            std::ifstream in(log_);
            for (std::string line; std::getline(in, line);)
                if (line.rfind(prefix, 0) == 0) return line;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }

    int stop(pid_t pid) {
        kill(pid, SIGTERM);
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        // A reaped pid may be given to another process, so TearDown must not signal it any more.
        std::erase(pids_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // A pixel of the whole screen, as a screenshot shows it.
    Rgb screenPixel(int x, int y) {
        // An image of the root window includes the windows shown on it. The shifts below expect
        // eight bits each for red, green and blue: 0x3050c0 becomes 0x30, 0x50, 0xc0.
        XImage* image = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return {999, 999, 999};
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {static_cast<unsigned>((p >> 16) & 0xff), static_cast<unsigned>((p >> 8) & 0xff),
                static_cast<unsigned>(p & 0xff)};
    }

    // Fetches the rectangle in one request instead of one per pixel. The -1 of a failed read also
    // fails the tests' "more than 20" checks.
    int countPixels(int x0, int y0, int w, int h, const Rgb& colour) {
        XImage* image = XGetImage(dpy_, DefaultRootWindow(dpy_), x0, y0, w, h, AllPlanes, ZPixmap);
        if (!image) return -1;
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                if (Rgb{static_cast<unsigned>((p >> 16) & 0xff),
                        static_cast<unsigned>((p >> 8) & 0xff),
                        static_cast<unsigned>(p & 0xff)} == colour)
                    ++n;
            }
        XDestroyImage(image);
        return n;
    }

    Display* dpy_ = nullptr;
    std::string dir_, log_;
    std::vector<pid_t> pids_;
};

// The window id goes out in decimal, while the player's log shows it in hex; that is why the tests
// format it again.
std::vector<std::string> playerArgs(Window win, int node, int input) {
    return {"-wid",
            std::to_string(win),
            "-vf",
            "tile=1:1",
            "-vo",
            "x11",
            "-zoom",
            "-keepaspect",
            "-tv",
            "driver=v4l2:device=/dev/video" + std::to_string(node) +
                ":norm=PAL:width=720:height=576:outfmt=yuy2:",
            "tv:///" + std::to_string(input)};
}

// The windows cover x 0 to 299 and 320 to 619, which leaves a strip of 20 pixels between them. One
// player is started directly and the other through the preloaded library, and both must paint
// alike.
TEST_F(PlayerWindowTest, PaintsLabelledPictureIntoTheGivenWindow) {
    const Window left = makeWindow(0, 0, 300, 200);
    const Window right = makeWindow(320, 0, 300, 200);
    const pid_t a = start(envOrEmpty("BOARDSIM_TEST_PLAYER"), playerArgs(left, 2, 0), {});
    ASSERT_GT(a, 0);
    EXPECT_NE(waitForLog("player painted window=0x" +
                         [&] {
                             char buf[32];
                             snprintf(buf, sizeof buf, "%lx", left);
                             return std::string(buf);
                         }()),
              "");

    // Started as the media player by a program (here a shell) with the simulator preloaded.
    std::vector<std::string> shellArgs{"-c", "exec /usr/bin/mplayer \"$@\"", "sh"};
    // The "sh" before these becomes $0 of the shell, so the player's arguments start at $1 and
    // "$@" passes them on unchanged. exec keeps the pid, so stopping b later reaches the player
    // and not a shell around it.
    for (const std::string& arg : playerArgs(right, 13, 1)) shellArgs.push_back(arg);
    const pid_t b =
        start("/bin/sh", shellArgs, {"LD_PRELOAD=" + envOrEmpty("BOARDSIM_TEST_LIBRARY")});
    ASSERT_GT(b, 0);
    EXPECT_NE(waitForLog("player painted window=0x" +
                         [&] {
                             char buf[32];
                             snprintf(buf, sizeof buf, "%lx", right);
                             return std::string(buf);
                         }()),
              "");

    // Node 2 and node 13 (13 % 8 = 5) each fill their own window; the label is white.
    EXPECT_EQ(screenPixel(150, 150), (Rgb{0x30, 0x50, 0xc0}));
    // x = 470 is 320 + 150, the same spot as in the left window, well below the 30 rows searched
    // for the white label.
    EXPECT_EQ(screenPixel(470, 150), (Rgb{0x20, 0xa0, 0xa0}));
    EXPECT_GT(countPixels(0, 0, 300, 30, Rgb{0xff, 0xff, 0xff}), 20);
    EXPECT_GT(countPixels(320, 0, 300, 30, Rgb{0xff, 0xff, 0xff}), 20);
    EXPECT_EQ(screenPixel(310, 100),
              (Rgb{0, 0, 0}));  // the root between the windows stays untouched

    // The picture comes back after someone else draws over it.
    GC gc = XCreateGC(dpy_, left, 0, nullptr);
    XSetForeground(dpy_, gc, 0x00ff00);
    // Drawing by another client raises no Expose event, so the player has to repaint on its own.
    // The loop below gives it 100 rounds of 20 ms, about two seconds.
    XFillRectangle(dpy_, left, gc, 0, 0, 300, 200);
    XFreeGC(dpy_, gc);
    XSync(dpy_, False);
    bool repainted = false;
    for (int i = 0; i < 100 && !repainted; ++i) {
        repainted = screenPixel(150, 150) == Rgb{0x30, 0x50, 0xc0};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(repainted);

    // Loops over a copy, because stop removes entries from pids_ and would invalidate the
    // iteration.
    for (pid_t pid : std::vector<pid_t>(pids_)) EXPECT_EQ(stop(pid), 0);
}

TEST_F(PlayerWindowTest, WindowThatGoesAwayLeavesThePlayerWaitingForItsEnd) {
    const Window win = makeWindow(0, 0, 100, 100);
    const pid_t pid = start(envOrEmpty("BOARDSIM_TEST_PLAYER"), playerArgs(win, 0, 0), {});
    ASSERT_GT(pid, 0);
    // The window may go only after the first painting, so that its loss hits a player already at
    // work.
    ASSERT_NE(waitForLog("player painted"), "");
    XDestroyWindow(dpy_, win);
    XSync(dpy_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // With WNOHANG, 0 means that the child is still running; its pid would be returned if it had
    // ended within the 400 ms.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the player ended on its own";
    EXPECT_EQ(stop(pid), 0);
}

}  // namespace
