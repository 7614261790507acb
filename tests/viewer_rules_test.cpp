// The viewer's version check and angle step, without a display.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <gtest/gtest.h>

#include "viewer/rules.h"

namespace {

const int kHeaders = MAKE_VERSION(ALLEGRO_VERSION, ALLEGRO_SUB_VERSION, ALLEGRO_WIP_VERSION);

TEST(VersionCheck, ReadsTheVersionFromAllegrosIdText) {
    struct row {
        const char *id;
        int version;
    };
    const row rows[] = {
        {"Allegro 4.4.3, Unix", 0x040403},
        {"Allegro 4.2.0, Unix", 0x040200},
        {"Allegro 4.4.2, Unix", 0x040402},
        {"Allegro 4.4.3", 0x040403},
        {"Allegro 10.20.30, Unix", 0x0a141e},
        {"Allegro 4.4, Unix", -1},
        {"Allegro x.y.z", -1},
        {"allegro 4.4.3, Unix", -1},
        {"", -1},
        {"Allegro 4.4.300, Unix", -1},
    };
    for (const row &r : rows) EXPECT_EQ(allegro_id_version(r.id), r.version) << '"' << r.id << '"';
}

TEST(VersionCheck, OnlyTheVersionOfTheHeadersPasses) {
    EXPECT_EQ(kHeaders, MAKE_VERSION(4, 4, 3));
    EXPECT_EQ(allegro_id_version("Allegro 4.4.3, Unix"), kHeaders);
    EXPECT_NE(allegro_id_version("Allegro 4.2.0, Unix"), kHeaders);
    EXPECT_NE(allegro_id_version("Allegro 4.4.2, Unix"), kHeaders);
    // The library this program is linked with names the headers' version, so quelmo starts here.
    EXPECT_EQ(allegro_id_version(allegro_id), kHeaders) << allegro_id;
}

TEST(AngleStep, StartsAtOneAndWrapsAfterThreeTurns) {
    float a = 0;
    a = next_angle(a);
    EXPECT_EQ(a, 1.0f);
    for (int frame = 2; frame <= 1079; ++frame) a = next_angle(a);
    EXPECT_EQ(a, 1079.0f);
    EXPECT_EQ(next_angle(a), 0.0f);        // frame 1080 shows what 1080 degrees shows
    EXPECT_EQ(next_angle(1079.5f), 0.5f);  // never reaches 1080
}

TEST(AngleStep, KeepsTurningPastTwoToTheTwentyFourFrames) {
    // An angle that only grows stops changing at 2^24; the stepped one stays exact.
    float grown = 16777216.0f;
    EXPECT_EQ(grown + 1.0f, grown);
    float a = 0;
    const long frames = (1L << 24) + 2000;
    for (long f = 1; f <= frames; ++f) {
        const float next = next_angle(a);
        ASSERT_NE(next, a) << "frame " << f;
        a = next;
    }
    EXPECT_EQ(a, static_cast<float>(frames % 1080));
}

}  // namespace
