// The picture, proven: frames of real runs of quelmo and zorvi, read back from the back buffer
// just before their buffer swap, against the software rendering of the same frames.
#include "tests/e2e.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "raster/image.h"
#include "raster/pipeline.h"
#include "tests/enclosed.h"
#include "tests/failure_picture.h"
#include "tests/programs.h"
#include "tests/measured.h"
#include "viewer/rules.h"

namespace {

using namespace e2e;
using namespace xharness;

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

class Picture : public OnDummyXorg, public ::testing::WithParamInterface<std::string> {};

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
    // The frame tap says on stderr when it cannot write a frame: that ends the wait at once.
    wait_until(60, 20,
               [&] { return stat((dir + "/done").c_str(), &st) == 0 || wait_for_exit(p, 0) || !p.errors().empty(); });
    const std::string said = p.errors();
    if (!said.empty()) {
        terminate(p);  // ends it like Esc, so the desktop's mode comes back for the next test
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
            const std::string base = "picture-" + program + "-frame-" + std::to_string(frame);
            write_failure_picture(base + "-reference", ref, "the software rendering of the frame");
            write_failure_picture(base + "-capture", W, H, got, "the frame " + program + " presented");
            write_failure_picture(base + "-difference", W, H, difference,
                                  "their difference, red by level, yellow past the tolerance, silhouettes blue");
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
        const std::string key = program + "_frame_" + std::to_string(frame);
        record_measured(
            text_of("%s: %d of %d model pixels within 2 levels (%.3f %%), worst %d; %d background "
                    "pixels, %d wrong; %d on silhouettes not compared; box x %d..%d y %d..%d; %d seen "
                    "through the body%s",
                    tag.c_str(), a.model_within, a.model, 100 * a.share(), a.worst, a.background, a.background_wrong,
                    a.band, a.got_box[0], a.got_box[2], a.got_box[1], a.got_box[3], seen_through, neighbours.c_str()),
            {{key + "_model_share_within_2_levels", a.share()},
             {key + "_worst_level_difference", double(a.worst)},
             {key + "_background_wrong", double(a.background_wrong)},
             {key + "_seen_through", double(seen_through)}});
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Picture, ::testing::Values("quelmo", "zorvi"));

}  // namespace
