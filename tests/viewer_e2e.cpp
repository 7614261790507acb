// End-to-end tests of quelmo and zorvi on private X servers: the mode switch and Esc, the picture,
// the GL calls of a real run, start-up failures, stop signals and a server lost mid-run.
#include "tests/e2e.h"  // first: GoogleTest must come before Xlib's macros

#include <signal.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "model/mesh_group.h"
#include "tests/programs.h"
#include "tests/measured.h"

namespace {

using namespace e2e;
using namespace xharness;

// ---- Esc, the mode, and silence ----

class EscEnds : public OnDummyXorg, public ::testing::WithParamInterface<std::string> {};

TEST_P(EscEnds, AfterAFrameWithStatusZeroAndTheDesktopBack) { expect_run_ends_with_escape(program_path(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Programs, EscEnds, ::testing::Values("quelmo", "zorvi"));

// ---- the picture ----

TEST_F(OnDummyXorg, PictureIsTheLitModelOnTheClearColour) {
    process p = start(program_path("zorvi"));
    ASSERT_TRUE(wait_for_model(*view, p)) << describe(p);
    const std::vector<uint32_t> first = view->grab();
    // Each frame turns the model. The first frames can come slowly (Mesa compiles its shaders
    // then, on a machine busy with other tests), so the next one is waited for, not a fixed time.
    const bool turned = wait_for_frames(*view, p, 1);
    const std::vector<uint32_t> later = view->grab();
    view->press_escape();
    wait_for_exit(p, 10);

    ASSERT_EQ(first.size(), size_t(scene::width) * scene::height);
    int model = 0, off_colour = 0;
    uint32_t example = 0;
    for (uint32_t px : first) {
        if (px == kBackground) continue;
        ++model;
        const int r = px >> 16, g = (px >> 8) & 0xFF, b = px & 0xFF;
        // Magenta material, red light: red from ambient 0.2 up to 1, no green, blue 0.2.
        if (!(g == 0 && b >= 50 && b <= 52 && r >= 51)) ++off_colour, example = px;
    }
    EXPECT_EQ(off_colour, 0) << "e.g. pixel 0x" << std::hex << example;
    // Early frames see the ray end-on from behind its tail, a thin M about 150 pixels wide: a
    // thousand pixels or two; seen from above or below it fills more.
    EXPECT_GT(model, 1000);
    EXPECT_LT(model, scene::width * scene::height / 3);
    EXPECT_TRUE(turned && first != later) << "the model did not turn";
}

// ---- the GL calls of a real run ----

struct call {
    std::string name;
    std::vector<std::string> args;
};

// Parses apitrace's dump lines "glName(a, b, c)" (call numbers and argument names off).
std::vector<call> parse_dump(const std::string &text) {
    std::vector<call> calls;
    for (const std::string &l : lines(text)) {
        const size_t open = l.find('(');
        if (l.rfind("gl", 0) != 0 || open == std::string::npos) continue;
        call c{l.substr(0, open), {}};
        const size_t close = l.rfind(')');
        std::string inner = l.substr(open + 1, close - open - 1);
        // Array arguments {1, 0, 0, 1} stay one argument.
        int depth = 0;
        std::string cur;
        for (char ch : inner) {
            if (ch == '{') ++depth;
            if (ch == '}') --depth;
            if (ch == ',' && depth == 0) {
                c.args.push_back(cur);
                cur.clear();
                continue;
            }
            if (!(ch == ' ' && cur.empty())) cur += ch;
        }
        if (!cur.empty()) c.args.push_back(cur);
        calls.push_back(c);
    }
    return calls;
}

// Numbers as apitrace prints them: up to 7 significant digits, joined by `sep`.
template <typename T, size_t N>
std::string printed(const T (&v)[N], const char *sep = ",") {
    std::string out;
    for (size_t k = 0; k < N; ++k) {
        char b[32];
        std::snprintf(b, sizeof b, "%.7g", double(v[k]));
        out += (k ? sep : "") + std::string(b);
    }
    return out;
}

// apitrace prints floats to 7 significant digits.
bool same_float(const std::string &printed, float want) {
    const double got = std::strtod(printed.c_str(), nullptr);
    return std::fabs(got - want) <= 5e-7 * std::max(1.0, std::fabs(double(want)));
}

TEST_F(OnDummyXorg, GlCallsOfARealRun) {
    const std::string trace = scratch() + "/zorvi.trace";
    process p = start(program_path("zorvi"), {"apitrace", "trace", "--output", trace});
    ASSERT_TRUE(wait_for_model(*view, p, 40)) << describe(p);
    // Esc ends the run after the frame in progress, and the calls of frames 1 to 3 are checked, so
    // the run must have presented three frames first. (Three changes after the first frame seen,
    // in case a grab catches a frame half copied.)
    ASSERT_TRUE(wait_for_frames(*view, p, 3)) << "the traced run did not present three frames; " << describe(p);
    ASSERT_TRUE(view->hold_escape_until_exit(p, 60)) << "Esc did not end the traced run";
    ASSERT_TRUE(exited_with(p, 0)) << describe(p);
    const process dump = run({"apitrace", "dump", "--color=never", "--call-nos=no", "--arg-names=no", trace}, 120);
    ASSERT_TRUE(exited_with(dump, 0)) << describe(dump);
    const std::vector<call> calls = parse_dump(dump.output());
    ASSERT_FALSE(calls.empty());

    // The fixed state, in order, before the first frame.
    const std::vector<std::string> state = {
        "glColorMaterial(GL_FRONT_AND_BACK,GL_AMBIENT_AND_DIFFUSE)",
        "glEnable(GL_COLOR_MATERIAL)",
        "glClearColor(" + printed(scene::clear_colour) + ")",
        "glShadeModel(GL_SMOOTH)",
        "glEnable(GL_DEPTH_TEST)",
        "glHint(GL_PERSPECTIVE_CORRECTION_HINT,GL_NICEST)",
        "glLightfv(GL_LIGHT0,GL_DIFFUSE,{" + printed(scene::light_diffuse, ", ") + "})",
        "glLightfv(GL_LIGHT0,GL_POSITION,{" + printed(scene::light_position, ", ") + "})",
        "glEnable(GL_LIGHT0)",
        "glEnable(GL_LIGHTING)",
        "glEnable(GL_LIGHT1)",
    };
    auto flat = [](const call &c) {
        std::string s = c.name + "(";
        for (size_t k = 0; k < c.args.size(); ++k) s += (k ? "," : "") + c.args[k];
        return s + ")";
    };
    size_t at = 0;
    while (at < calls.size() && flat(calls[at]) != state[0]) ++at;
    ASSERT_LT(at, calls.size()) << "no glColorMaterial call";
    for (size_t k = 0; k < state.size(); ++k, ++at) ASSERT_EQ(flat(calls[at]), state[k]) << "state call " << k;

    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const float angle = float(frame);
        const std::vector<std::string> head = {
            "glMatrixMode(GL_PROJECTION)",
            "glLoadIdentity()",
            "glFrustum(" + printed(scene::frustum) + ")",
            "glMatrixMode(GL_MODELVIEW)",
            "glLoadIdentity()",
            "glColor3f(" + printed(scene::material) + ")",
            "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
            "glLoadIdentity()",
            "glTranslatef(0,0," + printed({-scene::distance}) + ")",
        };
        for (const std::string &h : head) {
            ASSERT_LT(at, calls.size());
            ASSERT_EQ(flat(calls[at++]), h);
        }
        ASSERT_EQ(calls[at].name, "glRotatef");
        EXPECT_TRUE(same_float(calls[at].args[0], angle)) << calls[at].args[0];
        EXPECT_EQ(calls[at].args[2], "1");
        ++at;
        ASSERT_EQ(calls[at].name, "glRotatef");
        EXPECT_TRUE(same_float(calls[at].args[0], float(angle / scene::x_turn_divisor))) << calls[at].args[0];
        EXPECT_EQ(calls[at].args[1], "1");
        ++at;
        ASSERT_EQ(flat(calls[at++]), "glBegin(GL_TRIANGLES)");
        int pairs = 0, wrong = 0;
        while (at + 1 < calls.size() && calls[at].name == "glNormal3f" && calls[at + 1].name == "glVertex3f") {
            if (pairs < Group01_corners) {
                const double *n = Group01_normal[Group01_nidx[pairs]], *v = Group01_vertex[Group01_vidx[pairs]];
                for (int e = 0; e < 3; ++e)
                    if (!same_float(calls[at].args[e], float(n[e])) || !same_float(calls[at + 1].args[e], float(v[e])))
                        ++wrong;
            }
            ++pairs;
            at += 2;
        }
        EXPECT_EQ(pairs, Group01_corners);
        EXPECT_EQ(wrong, 0);
        ASSERT_EQ(flat(calls[at++]), "glEnd()");
        ASSERT_EQ(flat(calls[at++]), "glFlush()");
        ASSERT_EQ(calls[at++].name, "glXSwapBuffers");
    }
}

// ---- stop signals ----

class StopSignal : public OnDummyXorg, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, EndsTheRunLikeEscAndRestoresTheDesktop) {
    process p = start(program_path("zorvi"));
    ASSERT_TRUE(wait_for_model(*view, p)) << describe(p);
    kill(p.pid, GetParam());
    ASSERT_TRUE(wait_for_exit(p, 10));
    EXPECT_TRUE(exited_with(p, 128 + GetParam())) << describe(p);
    EXPECT_EQ(view->mode(), desktop_mode());
    EXPECT_EQ(p.errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int> &i) { return std::string(sigabbrev_np(i.param)); });

// ---- start-up failures ----

// Runs a program that must fail at start: status 1, no core, one line on stderr that names it.
void expect_clean_failure(const std::string &program, const std::string &display, const std::string &what) {
    const process p = run({program_path(program)}, 20, viewer_env(display), program);
    ASSERT_FALSE(p.timed_out) << program << " hung";
    EXPECT_TRUE(exited_with(p, 1)) << describe(p);
    EXPECT_EQ(p.output(), "");
    const std::vector<std::string> err = lines(p.errors());
    ASSERT_EQ(err.size(), 1u) << p.errors();
    EXPECT_EQ(err[0].rfind(program + ": cannot " + what, 0), 0u) << err[0];
}

class StartFailure : public ::testing::TestWithParam<std::string> {};

TEST_P(StartFailure, WithoutADisplay) { expect_clean_failure(GetParam(), "", "initialise Allegro"); }

TEST_P(StartFailure, OnADisplayNobodyServes) {
    const unserved_display nobody;
    ASSERT_NE(nobody.name, "") << nobody.failure;
    expect_clean_failure(GetParam(), nobody.name, "initialise Allegro");
}

// DISPLAY's value is repeated in the message, escaped and cut so that it stays one line.
TEST_P(StartFailure, OnADisplayWhoseNameIsNotOneShortLine) {
    const unserved_display held;
    ASSERT_NE(held.name, "") << held.failure;
    const std::string nobody = held.name;
    const struct {
        std::string display, shown;
    } cases[] = {
        {nobody + "\nzorvi: fake second line\033[31mRED", nobody + "\\nzorvi: fake second line\\033[31mRED"},
        {nobody + std::string(5000, '9'), nobody + std::string(200 - nobody.size() - 3, '9') + "\u2026"},
    };
    for (const auto &c : cases) {
        const process p = run({program_path(GetParam())}, 20, viewer_env(c.display), GetParam());
        ASSERT_FALSE(p.timed_out) << GetParam() << " hung";
        EXPECT_TRUE(exited_with(p, 1)) << describe(p);
        EXPECT_EQ(p.errors(),
                  GetParam() + ": cannot initialise Allegro: Allegro gave no reason (DISPLAY is " + c.shown + ")\n");
    }
}

TEST_P(StartFailure, OnXvfbWhichCannotSwitchModes) {
    xserver x;
    if (!start_or_skip(x, xserver::xvfb)) return;
    x_client s(x.name);
    const int w = DisplayWidth(s.d, 0), h = DisplayHeight(s.d, 0);
    expect_clean_failure(GetParam(), x.name, "set a 640x480 full-screen OpenGL mode");
    EXPECT_EQ(DisplayWidth(s.d, 0), w);
    EXPECT_EQ(DisplayHeight(s.d, 0), h);
}

TEST_P(StartFailure, OnAServerWithoutGlx) {
    xserver x;
    if (!start_or_skip(x, xserver::dummy_without_glx)) return;
    x_client s(x.name);
    expect_clean_failure(GetParam(), x.name, "set a 640x480 full-screen OpenGL mode");
    EXPECT_EQ(s.mode(), desktop_mode());
}

TEST_P(StartFailure, OnAServerWithoutA640x480Mode) {
    // The dummy server's configuration with the 640x480 mode taken out, and a horizontal sync
    // range that none of the driver's built-in 640x480 timings fits.
    const std::string path = write_dummy_variant({{"640x480"}, "45.0 - 50.0"});
    xserver x;
    if (!start_or_skip(x, xserver::dummy, path)) return;
    x_client s(x.name);
    expect_clean_failure(GetParam(), x.name, "set a 640x480 full-screen OpenGL mode");
    EXPECT_EQ(s.mode(), desktop_mode(path));
}

INSTANTIATE_TEST_SUITE_P(Programs, StartFailure, ::testing::Values("quelmo", "zorvi"));

// ---- the server lost mid-run ----

TEST(LostServer, EndsTheProgramWithinThreeSeconds) {
    xserver x;
    if (!start_or_skip(x, xserver::dummy)) return;
    process p;
    {
        x_client s(x.name);
        p = spawn({program_path("zorvi")}, viewer_env(x.name), "zorvi");
        ASSERT_TRUE(wait_for_model(s, p)) << describe(p);
    }
    kill(x.proc.pid, SIGKILL);
    const auto t0 = clock_type::now();
    const bool ended = wait_for_exit(p, 3);
    const double took = std::chrono::duration<double>(clock_type::now() - t0).count();
    wait_for_exit(x.proc, 5);
    ASSERT_TRUE(ended) << "still running 3 s after the server died";
    EXPECT_TRUE(exited_with(p, 1)) << describe(p);
    EXPECT_EQ(lines(p.errors()).size(), 1u) << p.errors();
    record_measured(text_of("zorvi ended %.2f s after its server was killed", took), {{"seconds_to_exit", took}});
}

}  // namespace
