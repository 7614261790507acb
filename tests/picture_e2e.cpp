// The picture, proven: frames of real runs of quelmo and zorvi, read back from the back buffer
// just before their buffer swap, against the software rendering of the same frames. And the frame
// tap's run of exactly N frames (the benchmark's instruction count), and private-xorg, which runs
// zorvi for the run command's pictures.
#include "tests/e2e.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "raster/image.h"
#include "raster/pipeline.h"
#include "tests/enclosed.h"
#include "tests/programs.h"
#include "viewer/rules.h"

namespace {

using namespace e2e;

constexpr int W = scene::width, H = scene::height;

// Frame 1 sees the ray end-on from behind its tail (its nose points along -z, away from the
// viewer); frame 150 (150 degrees about y, 50 about x) from below, its nose raised towards the
// viewer; frame 361 (1 about y, 120.3 about x) from above, where openings that went through the
// disc once showed the background; frame 420 (60 about y, 140 about x) from above and upside
// down, its nose to the upper right.
const std::vector<int> kFrames = {1, 150, 361, 420};

struct agreement {
    int background = 0, background_wrong = 0;  // away from silhouettes
    int model = 0, model_within = 0, worst = 0;
    int band = 0;                             // pixels on a silhouette, not compared
    std::array<int, 4> ref_box{}, got_box{};  // x0, y0, x1, y1 of the model's pixels
    double share() const { return model ? double(model_within) / model : 0; }
};

bool is_background(const std::vector<uint8_t> &px, size_t at) {
    const uint8_t *bg = scene::background_rgb;
    return px[3 * at] == bg[0] && px[3 * at + 1] == bg[1] && px[3 * at + 2] == bg[2];
}

std::array<int, 4> box_of(const std::vector<bool> &on) {
    std::array<int, 4> b = {W, H, -1, -1};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (on[size_t(y) * W + x]) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    return b;
}

// A pixel is on a silhouette when the reference covers some of its 3x3 neighbourhood but not all.
std::vector<bool> silhouette(const raster::picture &ref) {
    std::vector<bool> band(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int covered = 0, seen = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u < 0 || v < 0 || u >= W || v >= H) continue;
                    covered += ref.covered[size_t(v) * W + u], ++seen;
                }
            band[size_t(y) * W + x] = covered != 0 && covered != seen;
        }
    return band;
}

agreement compare(const raster::picture &ref, const std::vector<uint8_t> &got, std::vector<uint8_t> *difference) {
    agreement a;
    const std::vector<bool> band = silhouette(ref);
    std::vector<bool> ref_on(size_t(W) * H), got_on(size_t(W) * H);
    if (difference) difference->assign(size_t(W) * H * 3, 0);
    for (size_t at = 0; at < size_t(W) * H; ++at) {
        ref_on[at] = ref.covered[at];
        got_on[at] = !is_background(got, at);
        int d = 0;
        for (int ch = 0; ch < 3; ++ch) d = std::max(d, std::abs(int(ref.rgb[3 * at + ch]) - int(got[3 * at + ch])));
        if (band[at]) {
            ++a.band;
        } else if (!ref.covered[at]) {
            ++a.background;
            a.background_wrong += d != 0;
        } else {
            ++a.model;
            a.model_within += d <= 2;
            a.worst = std::max(a.worst, d);
        }
        // The difference: red grows with the largest channel difference (saturating at 16 levels),
        // yellow beyond the 2-level tolerance, the silhouette band dim blue.
        if (difference) {
            uint8_t *o = &(*difference)[3 * at];
            o[0] = uint8_t(std::min(255, d * 16));
            o[1] = d > 2 ? o[0] : 0;
            o[2] = band[at] ? 96 : 0;
        }
    }
    a.ref_box = box_of(ref_on);
    a.got_box = box_of(got_on);
    return a;
}

std::string failures_dir() {
    mkdir(PICTURE_FAILURES_DIR, 0755);
    return PICTURE_FAILURES_DIR;
}

class Picture : public DummyServerTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(Picture, FramesMatchTheReferenceRendering) {
    const std::string program = GetParam();
    const std::string dir = scratch() + "/" + program + "-frames";
    mkdir(dir.c_str(), 0755);
    std::string only;
    for (int f : kFrames) only += (only.empty() ? "" : ",") + std::to_string(f);
    std::map<std::string, std::string> env = tapped_env(server->name);
    env["FRAMETAP_SAVE_DIR"] = dir;
    env["FRAMETAP_SAVE_ONLY"] = only;
    process p = spawn({program_path(program)}, env, program);

    struct stat st;
    const auto until = clock_type::now() + std::chrono::seconds(60);
    // The frame tap says on stderr when it cannot write a frame: that ends the wait at once.
    while (stat((dir + "/done").c_str(), &st) != 0 && clock_type::now() < until && !wait_for_exit(p, 0) &&
           slurp(p.err).empty())
        pause_ms(20);
    const std::string said = slurp(p.err);
    if (!said.empty()) {
        kill(p.pid, SIGTERM);  // ends it like Esc, so the desktop's mode comes back for the next test
        wait_for_exit(p, 10);
        end(p);
    }
    ASSERT_EQ(said, "") << program << " wrote to stderr while its frames were being saved";
    ASSERT_TRUE(view->hold_escape_until_exit(p, 30)) << "Esc did not end " << program;
    ASSERT_TRUE(exited_with(p, 0)) << describe(p);
    ASSERT_EQ(stat((dir + "/done").c_str(), &st), 0) << program << " did not reach frame " << kFrames.back();

    for (int frame : kFrames) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%04d.ppm", frame);
        int w = 0, h = 0;
        const std::vector<uint8_t> got = raster::read_ppm(dir + name, w, h);
        ASSERT_EQ(got.size(), size_t(W) * H * 3) << dir + name;

        const raster::picture ref = raster::viewer_frame(Group01_binding(), angle_of_frame(frame));
        std::vector<uint8_t> difference;
        const agreement a = compare(ref, got, &difference);
        bool box_ok = true;
        for (int k = 0; k < 4; ++k) box_ok = box_ok && std::abs(a.ref_box[k] - a.got_box[k]) <= 2;
        const bool ok = a.background_wrong == 0 && a.share() >= 0.995 && box_ok;

        EXPECT_EQ(a.background_wrong, 0) << "of " << a.background << " background pixels";
        EXPECT_GE(a.share(), 0.995) << a.model_within << " of " << a.model << " model pixels within 2 levels";
        // The box also shows the 4:3 stretch, which the reference draws as the square frustum
        // over the 640x480 viewport gives it.
        EXPECT_TRUE(box_ok) << "model's box: reference x " << a.ref_box[0] << ".." << a.ref_box[2] << " y "
                            << a.ref_box[1] << ".." << a.ref_box[3] << ", frame x " << a.got_box[0] << ".."
                            << a.got_box[2] << " y " << a.got_box[1] << ".." << a.got_box[3];
        if (!ok) {
            const std::string base = failures_dir() + "/" + program + "-frame-" + std::to_string(frame);
            raster::write_png(ref, base + "-reference.png");
            raster::write_png(W, H, got, base + "-capture.png");
            raster::write_png(W, H, difference, base + "-difference.png");
            ADD_FAILURE() << "pictures written: " << base << "-{reference,capture,difference}.png";
        }

        // Whatever background the frame shows is reached from the border, not seen through the body.
        std::vector<bool> background(size_t(W) * H);
        for (size_t at = 0; at < background.size(); ++at) background[at] = is_background(got, at);
        int seen_through = 0;
        for (bool b : enclosed(background, W, H)) seen_through += b;
        EXPECT_EQ(seen_through, 0) << "background pixels seen through the body";

        // The capture is of frame N exactly: the frames on either side do not match it.
        std::string neighbours;
        for (int other : {frame - 1, frame + 1}) {
            if (other < 1) continue;
            const agreement n = compare(raster::viewer_frame(Group01_binding(), angle_of_frame(other)), got, nullptr);
            EXPECT_LT(n.share(), 0.995) << "frame " << frame << " matches the reference of frame " << other;
            char line[64];
            std::snprintf(line, sizeof line, "; against frame %d: %.1f %%", other, 100 * n.share());
            neighbours += line;
        }

        const std::string tag = program + " frame " + std::to_string(frame);
        std::printf(
            "[ measured ] %s: %d of %d model pixels within 2 levels (%.3f %%), worst %d; %d background "
            "pixels, %d wrong; %d on silhouettes not compared; box x %d..%d y %d..%d; %d seen through the "
            "body%s\n",
            tag.c_str(), a.model_within, a.model, 100 * a.share(), a.worst, a.background, a.background_wrong, a.band,
            a.got_box[0], a.got_box[2], a.got_box[1], a.got_box[3], seen_through, neighbours.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Picture, ::testing::Values("quelmo", "zorvi"));

// ---- a run of exactly N frames ----

struct stop_case {
    std::string program;
    int frame;
};

void PrintTo(const stop_case &c, std::ostream *out) { *out << c.program << " at frame " << c.frame; }

class FrameTapStop : public DummyServerTest, public ::testing::WithParamInterface<stop_case> {};

// FRAMETAP_STOP_AT=N sends SIGTERM once frame N is presented; the program ends after that frame,
// as after any stop signal, and the tap's count at exit is N.
TEST_P(FrameTapStop, EndsTheRunAfterThatFrame) {
    const stop_case &c = GetParam();
    const std::string report = scratch() + "/" + c.program + "-stop-" + std::to_string(c.frame) + ".report";
    std::map<std::string, std::string> env = tapped_env(server->name);
    env["FRAMETAP_STOP_AT"] = std::to_string(c.frame);
    env["FRAMETAP_REPORT"] = report;
    process p = spawn({program_path(c.program)}, env, c.program);
    const bool ended = wait_for_exit(p, 30);
    end(p);
    ASSERT_TRUE(ended) << c.program << " still running";
    EXPECT_TRUE(exited_with(p, 128 + SIGTERM)) << describe(p);
    EXPECT_EQ(slurp(p.err), "");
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
    std::vector<std::string> options;  // before "--"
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
    for (const std::string &o : c.options) argv.push_back(o == "DONE" ? dir + "/done" : o);
    // zorvi with the tap preloaded, in the display that private-xorg gives it.
    const std::string zorvi = "env LD_PRELOAD=" + tapped_env("").at("LD_PRELOAD") + " FRAMETAP_SAVE_DIR=" + dir +
                              " FRAMETAP_SAVE_FRAMES=" + std::to_string(c.frames) + " " + program_path("zorvi");
    std::string command = c.command;
    if (const size_t at = command.find("ZORVI"); at != std::string::npos) command.replace(at, 5, zorvi);
    const std::string asked = dir + "/asked";
    argv.insert(argv.end(), {"--", "sh", "-c",
                             "echo \"$DISPLAY\" > " + dir + "/display.new && mv " + dir + "/display.new " + dir +
                                 "/display && while [ ! -e " + asked + " ]; do sleep 0.05; done && " + command});
    process p = spawn(argv, {}, "private-xorg");
    const auto until = clock_type::now() + std::chrono::seconds(30);
    std::vector<std::string> display;
    while (display.empty() && clock_type::now() < until && !wait_for_exit(p, 0.05))
        display = lines(slurp(dir + "/display"));
    const pid_t server = display.size() == 1 && display[0].rfind(':', 0) == 0 ? server_pid(display[0]) : -1;
    std::ofstream{asked};
    const bool ended = wait_for_exit(p, 60);
    end(p);
    ASSERT_TRUE(ended) << "private-xorg still running";
    EXPECT_TRUE(exited_with(p, c.status)) << describe(p);

    ASSERT_EQ(display.size(), 1u) << "the command did not run with a display";
    EXPECT_EQ(display[0].rfind(':', 0), 0u) << display[0];
    ASSERT_GT(server, 0) << "nobody served " << display[0] << " while the command ran";
    EXPECT_TRUE(kill(server, 0) != 0 && errno == ESRCH)
        << "the server on " << display[0] << " (process " << server << ") is still running";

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
    ::testing::Values(
        private_run{"status", {}, "exit 3", 3, 0},
        private_run{"escape_when_done", {"--escape-when", "DONE"}, "exec ZORVI", 0, 30},
        // Esc 3 s after the start: time enough for a sanitized zorvi on a busy machine to show 5 frames.
        private_run{"escape_after", {"--escape-when", "/nonexistent", "--escape-after", "3"}, "exec ZORVI", 0, 5}),
    [](const ::testing::TestParamInfo<private_run> &i) { return std::string(i.param.name); });

}  // namespace
