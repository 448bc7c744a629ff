// boardsim-player: stands in for the media player. Records its argument list
// in the request log and paints a labelled test picture into the X11 window
// given after -wid, until it is told to stop.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log.h"
#include "player_args.h"

namespace {

volatile sig_atomic_t gStop = 0;
bool gWindowGone = false;

void onSignal(int) {
    gStop = 1;
}

// The window may belong to a process that goes away first.
int onXError(Display*, XErrorEvent* e) {
    if (e->error_code == BadWindow || e->error_code == BadDrawable) gWindowGone = true;
    return 0;
}

void waitForStop() {
    while (!gStop) usleep(100 * 1000);
}

void paint(Display* dpy, Window win, GC gc, const boardsim::PlayerArgs& args,
           const std::string& label) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, win, &attrs)) return;
    XSetForeground(dpy, gc, boardsim::playerColour(args.node));
    XFillRectangle(dpy, win, gc, 0, 0, attrs.width, attrs.height);
    XSetForeground(dpy, gc, 0xffffff);
    XDrawString(dpy, win, gc, 10, 20, label.c_str(), static_cast<int>(label.size()));
    XFlush(dpy);
}

// Repaints on Expose and a few times a second, as a playing video would.
void run(Display* dpy, Window win, const boardsim::PlayerArgs& args) {
    const std::string label = boardsim::playerLabel(args);
    XSelectInput(dpy, win, ExposureMask | StructureNotifyMask);
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    paint(dpy, win, gc, args, label);
    XSync(dpy, False);
    if (gWindowGone) {
        boardsim::appendLog("player window-gone");
        XFreeGC(dpy, gc);
        return;
    }
    char line[512];
    std::snprintf(line, sizeof line, "player painted window=0x%lx colour=#%06x label=%s", win,
                  boardsim::playerColour(args.node), label.c_str());
    boardsim::appendLog(line);

    const int xfd = ConnectionNumber(dpy);
    while (!gStop && !gWindowGone) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == DestroyNotify) gWindowGone = true;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(xfd, &fds);
        timeval tv{0, 200 * 1000};
        select(xfd + 1, &fds, nullptr, nullptr, &tv);
        if (!gStop && !gWindowGone) paint(dpy, win, gc, args, label);
    }
    XFreeGC(dpy, gc);
}

}  // namespace

int main(int argc, char** argv) {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    const std::vector<std::string> all(argv, argv + argc);
    boardsim::appendLog(boardsim::playerLogLine(all));
    const boardsim::PlayerArgs args =
        boardsim::parsePlayerArgs({all.begin() + (argc > 0 ? 1 : 0), all.end()});

    Display* dpy = args.window ? XOpenDisplay(nullptr) : nullptr;
    if (!dpy) {
        waitForStop();
        return 0;
    }
    XSetErrorHandler(onXError);
    run(dpy, static_cast<Window>(args.window), args);
    XCloseDisplay(dpy);
    if (gWindowGone) waitForStop();  // like the real player, it stays until closed
    return 0;
}
