// The viewer's version check, angle step and one-line messages, without a display.
#define ALLEGRO_NO_MAGIC_MAIN
#include <allegro.h>

#include <gtest/gtest.h>

#include "viewer/rules.h"

namespace {

// MAKE_VERSION packs the three numbers a byte apiece, so 4.4.3 becomes 0x040403, the same form
// allegro_id_version returns and the rows below spell out in hex.
const int kHeaders = MAKE_VERSION(ALLEGRO_VERSION, ALLEGRO_SUB_VERSION, ALLEGRO_WIP_VERSION);

TEST(VersionCheck, ReadsTheVersionFromAllegrosIdText) {
    struct row {
        const char *id;
        int version;
    };
    // A version needs the exact word "Allegro" and three numbers that each fit a byte: 10.20.30
    // gives 0x0a141e, while 300 would spill into the next byte and gives -1. Text after the third
    // number may be absent.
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
    // Whole numbers this small are exact in a float, so the steps add no rounding and plain
    // equality is enough.
    for (int frame = 2; frame <= 1079; ++frame) a = next_angle(a);
    EXPECT_EQ(a, 1079.0f);
    EXPECT_EQ(next_angle(a), 0.0f);        // frame 1080 shows what 1080 degrees shows
    // The wrap subtracts 1080 and keeps the fraction: 1079.5 + 1 - 1080 = 0.5.
    EXPECT_EQ(next_angle(1079.5f), 0.5f);  // never reaches 1080
}

TEST(AngleStep, KeepsTurningPastTwoToTheTwentyFourFrames) {
    // An angle that only grows stops changing at 2^24; the stepped one stays exact.
    float grown = 16777216.0f;
    // From 2^24 on, neighbouring floats are 2 apart, so adding 1 rounds back to the same value.
    EXPECT_EQ(grown + 1.0f, grown);
    float a = 0;
    const long frames = (1L << 24) + 2000;
    for (long f = 1; f <= frames; ++f) {
        const float next = next_angle(a);
        // An assertion, so that a stuck angle stops the loop at once instead of failing millions
        // of times.
        ASSERT_NE(next, a) << "frame " << f;
        a = next;
    }
    // 16779216 frames are 15536 full cycles of 1080 and 336 more, so the angle ends at 336.
    EXPECT_EQ(a, static_cast<float>(frames % 1080));
}

// ---- outside text in a one-line message ----

TEST(OneLine, EscapesControlCharactersAndCutsLongText) {
    const std::string long_display = ":" + std::string(5000, '9');
    const std::string ellipsis = "\u2026";
    const struct {
        const char *name;
        std::string text;
        // Counted in bytes of the escaped line, the three-byte ellipsis included: a limit of 200
        // leaves 197 for text, the colon and 196 nines.
        size_t limit;
        std::string line;
    } cases[] = {
        {"plain", ":0", 200, ":0"},
        {"newline and escape sequence", ":0\nzorvi: fake second line\033[31mRED", 200,
         ":0\\nzorvi: fake second line\\033[31mRED"},
        {"carriage return, tab, bell, delete", "a\rb\tc\ad\x7f", 200, "a\\rb\\tc\\007d\\177"},
        {"a backslash of the text's own", "C:\\n", 200, "C:\\\\n"},
        {"UTF-8 kept", "Gr\u00fc\u00dfe \u2192 \U0001F600", 200, "Gr\u00fc\u00dfe \u2192 \U0001F600"},
        {"a C1 control (CSI) in UTF-8", "a\u009b31mb", 200, "a\\302\\23331mb"},
        {"bytes that are not UTF-8", "a\x9b\xff\xc3(\xed\xa0\x80", 200, "a\\233\\377\\303(\\355\\240\\200"},
        {"a very long value", long_display, 200, ":" + std::string(196, '9') + ellipsis},
        {"exactly at the limit, not cut", std::string(10, 'x'), 10, std::string(10, 'x')},
        {"one past the limit", std::string(11, 'x'), 10, std::string(7, 'x') + ellipsis},
        // A cut at byte 3 would split the escape or the character.
        {"an escape is not cut in two", "ab\ncdef", 6, "ab" + ellipsis},
        {"a character is not cut in two", "ab\u00e9cdef", 6, "ab" + ellipsis},
        {"empty", "", 200, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = one_line(c.text, c.limit);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), c.limit);
        // Read as unsigned because UTF-8 bytes from 0x80 up would be negative in a signed char and
        // fail the lower bound.
        for (unsigned char b : line) EXPECT_TRUE(b >= 0x20 && b != 0x7f) << "control byte " << int(b);
    }
}

}  // namespace
