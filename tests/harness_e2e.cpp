// The harness's own tests: its children, which end with their owner; the desktop's mode as the
// dummy server's configuration gives it; the display number it holds so that nobody serves it; the
// XTest presses of its Wayland session; the frame tap's run of exactly N frames; and private-xorg,
// the run command's server.
#include "tests/e2e.h"  // first: GoogleTest must come before Xlib's macros

#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/programs.h"
#include "tests/measured.h"

namespace {

using namespace e2e;
using namespace xharness;

// ---- children ----

// Whether process `pid` is gone, reaped too: a zombie still takes a signal.
bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// However its owner leaves (the end of a scope, an exception, a move onto it), a child still
// running is killed and reaped; a moved-from one owns nothing.
TEST(Process, EndsAndIsReapedWhenItsOwnerGoes) {
    pid_t first = -1, second = -1, third = -1;
    {
        process p = spawn({"sleep", "60"}, {}, "sleep");
        first = p.pid;
    }
    try {
        process p = spawn({"sleep", "60"}, {}, "sleep");
        second = p.pid;
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error &) {
    }
    process moved = spawn({"sleep", "60"}, {}, "sleep");
    third = moved.pid;
    process owner = std::move(moved);
    EXPECT_EQ(moved.pid, -1);
    EXPECT_FALSE(gone(third)) << "the child went with the process it was moved from";
    owner = spawn({"sleep", "60"}, {}, "sleep");  // the one it held goes
    for (const pid_t pid : {first, second, third}) {
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(gone(pid)) << "process " << pid << " outlived its owner";
    }
}

// run() gives the status and both outputs of a child it ran to its end, in the environment asked
// for; one that outruns its time is killed and says so; one that cannot start ends with 127.
TEST(Process, RunGivesStatusAndOutputOrKillsWhenTimeRunsOut) {
    const process done = run({"sh", "-c", "echo \"$GREETING\"; echo err >&2; exit 3"}, 10, {{"GREETING", "out"}});
    EXPECT_FALSE(done.timed_out);
    EXPECT_TRUE(exited_with(done, 3)) << describe(done);
    EXPECT_EQ(done.output(), "out\n");
    EXPECT_EQ(done.errors(), "err\n");

    const process slow = run({"sleep", "60"}, 0.2);
    EXPECT_TRUE(slow.timed_out);
    ASSERT_TRUE(slow.status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*slow.status) && WTERMSIG(*slow.status) == SIGKILL) << describe(slow);
    EXPECT_EQ(describe(slow).rfind("killed when its time ran out", 0), 0u) << describe(slow);

    const process missing = run({"/nonexistent/program"}, 10);
    EXPECT_TRUE(exited_with(missing, 127)) << describe(missing);
}

// ---- the desktop's mode, read from the dummy server's configuration ----

// Every check of "the desktop is back" compares with this; the fixture's SetUp checks it against
// the running server's mode.
TEST(DesktopMode, IsTheFirstModeOfTheModesLine) {
    const struct {
        const char *text;
        std::pair<int, int> mode;
    } cases[] = {
        {"  Modes \"1024x768\" \"800x600\" \"640x480\"\n  Virtual 1024 768\n", {1024, 768}},
        {"\tmodes\t\"800x600\" \"1024x768\"\n", {800, 600}},  // any case, tabs
        {"# Modes \"320x200\"\n  Modeline \"640x480\" 23.75 640 664\n  MODES \"640x480\"\n", {640, 480}},
        {"  Modes \"1280x1024\" # the big one\n  Modes \"800x600\"\n", {1280, 1024}},  // the first line
    };
    for (const auto &c : cases) EXPECT_EQ(desktop_mode_in(c.text), c.mode) << c.text;
    for (const char *bad : {"", "  Virtual 1024 768\n", "  Modes\n", "  Modes \"big\"\n", "  Modes \"1024x768_60\"\n"})
        EXPECT_THROW(desktop_mode_in(bad), std::runtime_error) << bad;
}

// A variant of the configuration loses the modes it is told to, from the Modes line and their
// Modelines alike, and keeps the rest and the desktop's mode; one that names a mode the
// configuration does not have is refused rather than written as the configuration itself.
TEST(DummyVariant, TakesOutTheModesNamedAndChangesTheSyncRange) {
    const std::string path = write_dummy_variant({{"640x480"}, "45.0 - 50.0"});
    const std::string text = slurp(path), original = slurp(dummy_config());
    EXPECT_EQ(text.find("\"640x480\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"800x600\""), std::string::npos) << text;
    EXPECT_NE(text.find("HorizSync 45.0 - 50.0\n"), std::string::npos) << text;
    EXPECT_EQ(lines(text).size() + 1, lines(original).size()) << "one Modeline fewer, no other line";
    EXPECT_EQ(desktop_mode(path), desktop_mode());
    EXPECT_THROW(write_dummy_variant({{"720x576"}, ""}), std::runtime_error);
}

// The number held for the tests of a display that nobody serves: a client is refused there, a server picking its own
// number passes it by (held from 0, it is the number the next server would try first, unless another takes that first),
// two held side by side differ, and nothing of it is left once it is let go.
TEST(UnservedDisplay, RefusesClientsAndServersWhileHeldAndLeavesNothingBehind) {
    std::string lock, socket_file;
    {
        const unserved_display first(0), second(0);
        ASSERT_NE(first.name, "") << first.failure;
        ASSERT_NE(second.name, "") << second.failure;
        EXPECT_NE(first.name, second.name);
        lock = "/tmp/.X" + first.name.substr(1) + "-lock";
        socket_file = socket_path(first.name.substr(1));
        pid_t named = -1;
        std::istringstream(slurp(lock)) >> named;
        EXPECT_EQ(named, getpid()) << lock << " does not name this process";
        EXPECT_FALSE(answers(first.name)) << "a client reached " << first.name;
        EXPECT_EQ(server_pid(first.name), -1);
        xserver x;
        if (!start_or_skip(x, xserver::xvfb)) return;
        EXPECT_NE(x.name, first.name);
        EXPECT_NE(x.name, second.name);
    }
    struct stat st;
    EXPECT_NE(stat(lock.c_str(), &st), 0) << lock << " is left behind";
    EXPECT_NE(stat(socket_file.c_str(), &st), 0) << socket_file << " is left behind";
}

// ---- the Wayland session's XTest presses ----

// A client that takes the keyboard as the programs' full-screen mode does: an override-redirect
// window of 640x480, mapped, with the keyboard grabbed; it counts the Esc presses it is given.
struct grabbing_client {
    Display *d;
    Window w = 0;
    bool grabbed = false;
    explicit grabbing_client(const std::string &display) : d(XOpenDisplay(display.c_str())) {
        if (!d) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 640, 480, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect, &a);
        XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
        XMapRaised(d, w);
        XSync(d, False);
        // The grab needs the window viewable, which the map makes it once the server has done it.
        grabbed = wait_until(5, 20, [&] {
            return XGrabKeyboard(d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
        });
    }
    ~grabbing_client() {
        if (d) XCloseDisplay(d);
    }
    // Esc presses that arrive within `seconds`.
    int escapes(double seconds) {
        const KeyCode esc = XKeysymToKeycode(d, XK_Escape);
        int n = 0;
        const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
        while (clock_type::now() < until) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                n += e.type == KeyPress && e.xkey.keycode == esc;
            }
            pause_ms(20);
        }
        return n;
    }
};

// Every XTest press the tests make in a Wayland session reaches the client holding the keyboard,
// the first one included; and, with the session's first event not spent (wakes_xtest off), what
// this Xwayland does with it: it is lost where Xwayland tries libei first, and every press after
// it arrives.
TEST(WaylandSessionKeys, EveryXTestPressReachesTheKeyboardGrab) {
    for (const bool wakes : {true, false}) {
        SCOPED_TRACE(wakes ? "session spending the first XTest event" : "session leaving it to the first press");
        wayland_session session;
        session.wakes_xtest = wakes;
        if (!start_or_skip(session, 1024, 768)) return;
        grabbing_client client(session.display);
        ASSERT_TRUE(client.grabbed) << "cannot grab the keyboard in Xwayland";
        x_client s(session.display);
        s.press_escape();
        const int first = client.escapes(1);
        s.press_escape();
        const int second = client.escapes(1);
        if (wakes) {
            EXPECT_EQ(first, 1) << "the first Esc press did not arrive";
        } else {
            record_measured(
                text_of("Xwayland's first XTest event when nothing spent it: %s", first ? "arrived" : "lost"),
                {{"unspent_first_xtest_event_arrived", double(first)}});
        }
        EXPECT_EQ(second, 1) << "the second Esc press did not arrive";
    }
}

// ---- a run of exactly N frames ----

struct stop_case {
    std::string program;
    int frame;
};

void PrintTo(const stop_case &c, std::ostream *out) { *out << c.program << " at frame " << c.frame; }

class FrameTapStop : public OnDummyXorg, public ::testing::WithParamInterface<stop_case> {};

// FRAMETAP_STOP_AT=N sends SIGTERM once frame N is presented; the program ends after that frame,
// as after any stop signal, and the tap's count at exit is N.
TEST_P(FrameTapStop, EndsTheRunAfterThatFrame) {
    const stop_case &c = GetParam();
    const std::string report = scratch() + "/" + c.program + "-stop-" + std::to_string(c.frame) + ".report";
    std::map<std::string, std::string> env = tapped_env(server->name);
    env["FRAMETAP_STOP_AT"] = std::to_string(c.frame);
    env["FRAMETAP_REPORT"] = report;
    const process p = run({program_path(c.program)}, 30, env, c.program);
    ASSERT_FALSE(p.timed_out) << c.program << " still running";
    EXPECT_TRUE(exited_with(p, 128 + SIGTERM)) << describe(p);
    EXPECT_EQ(p.errors(), "");
    EXPECT_NE(slurp(report).find("frames " + std::to_string(c.frame) + "\n"), std::string::npos) << slurp(report);
    EXPECT_EQ(view->mode(), desktop_mode());
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameTapStop,
                         ::testing::Values(stop_case{"zorvi", 1}, stop_case{"zorvi", 37}, stop_case{"quelmo", 37}),
                         [](const ::testing::TestParamInfo<stop_case> &i) {
                             return i.param.program + "_" + std::to_string(i.param.frame);
                         });

// ---- the run command's private server ----

// private-xorg is built beside the frame tap (harness/ in the build tree).
std::string private_xorg() {
    const std::string tap = FRAMETAP_PATH;
    return tap.substr(0, tap.rfind('/')) + "/private-xorg";
}

struct private_run {
    const char *name;
    std::vector<std::string> options;  // before "--"; DIR is the test's folder for the frames
    std::string command;               // run by sh -c, after the display is written down
    int status;                        // private-xorg's exit status
    int frames;                        // frames the command saved through the tap, if it ran zorvi
};

void PrintTo(const private_run &c, std::ostream *out) { *out << c.name; }

class PrivateXorg : public ::testing::TestWithParam<private_run> {};

// The command runs on a server of its own, private-xorg ends with its status, Esc ends zorvi
// (once the tap's done file is there, or when the wait for it runs out) and the server is gone
// afterwards. The command waits until the test has asked the server who it is: once it is gone,
// its display number may well serve another test's server.
TEST_P(PrivateXorg, RunsTheCommandOnItsOwnServerAndStopsIt) {
    if (geteuid() != 0) GTEST_SKIP() << "private-xorg starts Xorg through sudo for a plain user";
    const private_run &c = GetParam();
    const std::string dir = scratch() + "/private-" + c.name;
    mkdir(dir.c_str(), 0755);
    std::vector<std::string> argv = {private_xorg()};
    for (const std::string &o : c.options) argv.push_back(o == "DIR" ? dir : o);
    std::string command = c.command;
    if (const size_t at = command.find("ZORVI"); at != std::string::npos) command.replace(at, 5, program_path("zorvi"));
    const std::string asked = dir + "/asked";
    argv.insert(argv.end(), {"--", "sh", "-c",
                             "echo \"$DISPLAY\" > " + dir + "/display.new && mv " + dir + "/display.new " + dir +
                                 "/display && while [ ! -e " + asked + " ]; do sleep 0.05; done && " + command});
    process p = spawn(argv, {}, "private-xorg");
    std::vector<std::string> display;
    wait_until(30, 50, [&] { return !(display = lines(slurp(dir + "/display"))).empty() || wait_for_exit(p, 0); });
    const pid_t server = display.size() == 1 && display[0].rfind(':', 0) == 0 ? server_pid(display[0]) : -1;
    std::ofstream{asked};
    ASSERT_TRUE(wait_for_exit(p, 60)) << "private-xorg still running";
    EXPECT_TRUE(exited_with(p, c.status)) << describe(p);

    ASSERT_EQ(display.size(), 1u) << "the command did not run with a display";
    EXPECT_EQ(display[0].rfind(':', 0), 0u) << display[0];
    ASSERT_GT(server, 0) << "nobody served " << display[0] << " while the command ran";
    EXPECT_TRUE(gone(server)) << "the server on " << display[0] << " (process " << server << ") is still running";

    if (c.frames > 0) {
        struct stat st;
        char last[32];
        std::snprintf(last, sizeof last, "/frame-%04d.ppm", c.frames);
        EXPECT_EQ(stat((dir + "/done").c_str(), &st), 0) << "zorvi did not reach frame " << c.frames;
        EXPECT_EQ(stat((dir + last).c_str(), &st), 0) << last;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PrivateXorg,
    ::testing::Values(private_run{"status", {}, "exit 3", 3, 0},
                      // Its frames saved through the tap, and Esc once the last is.
                      private_run{"save_frames", {"--save-frames", "30", "--save-dir", "DIR"}, "exec ZORVI", 0, 30},
                      // Esc 3 s after the start: time enough for a sanitized zorvi on a busy machine to show 5 frames.
                      private_run{"escape_after",
                                  {"--save-frames", "5", "--save-dir", "DIR", "--escape-when", "/nonexistent",
                                   "--escape-after", "3"},
                                  "exec ZORVI",
                                  0,
                                  5}),
    [](const ::testing::TestParamInfo<private_run> &i) { return std::string(i.param.name); });

}  // namespace
