#include "harness/wayland_session.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <regex>
#include <vector>

#include "harness/display.h"

namespace xharness {

namespace {

// Xwayland built with libei (Debian's 24.1.14 and later) first offers a client's XTest events to
// the compositor through libei. Weston has no libei server, and when the connection fails Xwayland
// goes back to handling XTest itself, but drops the event in hand: the first XTest event a server
// gets is lost, every later one arrives. A person's keys come through the compositor's keyboard and
// never meet this. So the session spends that first event on the release of a key that is not
// down, which an X server that does take it ignores; the round trip makes sure it was handled.
void wake_xtest(Display *d) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
    XSync(d, False);
}

// Gives Weston's window on the outer server the keyboard focus, once it is mapped: "" when done,
// or why not. Done before Xwayland starts, which is before any program's window exists: Weston 10
// turns a focus change on the outer server into a wl_keyboard leave of the window it had
// activated, and now and then gives no enter after the focus comes back, so a focus moved while a
// program runs can leave it without a single key for the rest of the run. Weston handles these
// events before Xwayland answers (it dispatches every ready source in each turn of its loop, and
// starting Xwayland takes many), so they are behind it when a program starts.
std::string focus_compositor_window(const std::string &outer, unsigned long &window, double seconds) {
    Display *d = XOpenDisplay(outer.c_str());
    if (!d) return "cannot open the outer display " + outer;
    std::string why = "Weston's window was not mapped on " + outer + " within " + std::to_string(int(seconds)) + " s";
    wait_until(seconds, 20, [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        const Window only = count == 1 ? children[0] : 0;
        if (children) XFree(children);
        XWindowAttributes a{};
        if (only && XGetWindowAttributes(d, only, &a) && a.map_state == IsViewable) {
            XSetInputFocus(d, only, RevertToParent, CurrentTime);
            XSync(d, False);
            window = only;
            why.clear();
            return true;
        }
        if (count > 1) {
            why = "the outer display " + outer + " holds " + std::to_string(count) + " windows, not Weston's alone";
            return true;
        }
        return false;
    });
    XCloseDisplay(d);
    return why;
}

}  // namespace

wayland_session::~wayland_session() { stop(); }

// The backend is named by its module's file: Weston 10 (Debian 12) knows no other name ("unknown
// backend \"headless\""), and Weston 14 (Debian 13) takes it beside the short one; both take
// --xwayland and log the display Xwayland listens on in the same words.
//
// Weston takes the first display number that has no lock file and whose abstract socket it can
// bind; but Weston 10 (Debian 12), when the bind fails and its log line has changed errno (as it
// does in a root without time zone data), takes the number all the same and its clients reach the
// other server. A server in another root (a chroot shares the abstract sockets, not /tmp) leaves no
// lock file here, and so neither does one that picked its number itself. So every number held that
// way gets a lock file naming this process while Weston picks, and the session checks that the
// display it picked is its own, trying again if not.
bool wayland_session::start(int width, int height) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::vector<std::string> held;
        for (int n : abstract_displays())
            if (lock_display(std::to_string(n), getpid())) held.push_back(std::to_string(n));
        const bool started = start_once(width, height);
        for (const std::string &n : held) unlock_display(n, getpid());
        if (started || display.empty()) return started;
        stop();  // another server answers on the display it picked, or its window missed the focus
        display.clear();
    }
    return false;
}

bool wayland_session::start_once(int width, int height) {
    outer_window = 0;
    std::string runtime = scratch() + "/wayland-XXXXXX";
    if (!mkdtemp(runtime.data())) {
        failure = "cannot make a runtime folder in " + scratch();
        return false;
    }
    const std::string log = runtime + "/weston.log";
    const std::string socket = "wayland-viewer-" + std::to_string(getpid());
    std::vector<std::string> argv = {"weston",
                                     "--xwayland",
                                     "--socket=" + socket,
                                     "--width=" + std::to_string(width),
                                     "--height=" + std::to_string(height),
                                     "--idle-time=0",
                                     "--log=" + log};
    if (outer.empty())
        argv.insert(argv.begin() + 1, "--backend=headless-backend.so");
    else
        argv.insert(argv.begin() + 1, {"--backend=x11-backend.so", "--use-pixman"});
    proc = spawn(argv, {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", outer}}, "weston");
    const std::regex listening("xserver listening on display (:[0-9]+)");
    // Done when Xwayland answers, or at the first sign that it will not, which `failure` says.
    bool answered = false;
    const bool done = wait_until(20, 50, [&] {
        if (wait_for_exit(proc, 0)) {
            failure = "weston ended at start: " + describe(proc) + slurp(log);
            return true;
        }
        std::smatch m;
        const std::string text = slurp(log);
        if (display.empty() && std::regex_search(text, m, listening)) {
            display = m[1];
            // Weston listens on the display's sockets itself until Xwayland starts, so they must
            // name it: a display that another server answers on is not this session's.
            const pid_t owner = server_pid(display);
            if (owner != proc.pid) {
                failure = "weston said it listens on " + display + ", but process " + std::to_string(owner) +
                          " answers there: " + slurp(log);
                return true;
            }
        }
        if (!display.empty() && !outer.empty() && !outer_window) {
            failure = focus_compositor_window(outer, outer_window, 10);
            if (!failure.empty()) return true;
        }
        if (!display.empty())
            if (Display *d = XOpenDisplay(display.c_str())) {
                if (wakes_xtest) wake_xtest(d);
                XCloseDisplay(d);
                answered = true;
                return true;
            }
        return false;
    });
    if (done) return answered;
    failure = "weston's Xwayland did not answer within 20 s: " + slurp(log);
    return false;
}

void wayland_session::stop() { terminate(proc); }

}  // namespace xharness
