// Rules of the viewer that are worth testing without a display: the library version that
// Allegro's id text names, the step of the turning angle (with the angle it reaches by a given
// frame, which the software renderer and the picture test draw with), and how outside text is
// made fit for a one-line message.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The version named by Allegro's id text, "Allegro 4.4.3, Unix", packed as Allegro's
// MAKE_VERSION packs it; -1 when the text names no version.
inline int allegro_id_version(const char *id) {
    int major = -1, minor = -1, patch = -1, used = 0;
    if (std::sscanf(id, "Allegro %d.%d.%d%n", &major, &minor, &patch, &used) != 3 || used == 0) return -1;
    if (major < 0 || major > 255 || minor < 0 || minor > 255 || patch < 0 || patch > 255) return -1;
    return (major << 16) | (minor << 8) | patch;
}

// One frame's step of the angle, in degrees. 1080 degrees is three whole turns about y and one
// about x (which turns at a third of the rate), so taking 1080 away shows the same picture and
// keeps the float exact, where an angle that only grew would stop changing at 2^24.
inline float next_angle(float angle) {
    angle += 1.0f;
    if (angle >= 1080.0f) angle -= 1080.0f;
    return angle;
}

// The angle that frame `frame` (counting from 1) is drawn with: the step taken that many times.
inline float angle_of_frame(long frame) {
    float angle = 0;
    for (long n = 0; n < frame; ++n) angle = next_angle(angle);
    return angle;
}

// Outside text (an environment variable, a library's reason) as a one-line message may repeat it:
// control characters written as C escapes (\n, \t, \033), so that a line end in the text
// cannot start a line of its own and an escape sequence never reaches the terminal; the backslash
// doubled, so that the escapes cannot be mistaken for the text's own; bytes that are not UTF-8, and
// UTF-8's C1 controls, as octal escapes of their bytes. The result has at most `limit` bytes: longer
// text is cut between two characters or escapes and ends in an ellipsis.
inline std::string one_line(std::string_view text, size_t limit = 200) {
    static const std::string_view ellipsis = "\u2026";
    auto octal = [](unsigned char c) {
        char e[5];
        std::snprintf(e, sizeof e, "\\%03o", c);
        return std::string(e);
    };
    // The length of the well-formed UTF-8 character at `at` that may be printed as it is; 0 if
    // there is none.
    auto printable = [&text](size_t at) -> size_t {
        const auto byte = [&](size_t k) {
            return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0u;
        };
        const unsigned c = byte(0);
        if (c >= 0x20 && c < 0x7f) return 1;
        const size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        if (n == 0) return 0;
        for (size_t k = 1; k < n; ++k)
            if ((byte(k) & 0xc0) != 0x80) return 0;
        const unsigned second = byte(1);
        if ((c == 0xe0 && second < 0xa0) || (c == 0xed && second >= 0xa0) || (c == 0xf0 && second < 0x90) ||
            (c == 0xf4 && second >= 0x90))
            return 0;                              // an overlong form, a surrogate or past U+10FFFF
        if (c == 0xc2 && second < 0xa0) return 0;  // U+0080 to U+009F, the C1 controls
        return n;
    };
    std::string out;
    size_t cut = 0;  // where the text is cut if it is too long: the end of the last piece that
                     // leaves room for the ellipsis
    for (size_t at = 0; at < text.size() && out.size() <= limit;) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        size_t used = printable(at);
        if (c == '\\')
            out += "\\\\", used = 1;
        else if (c == '\n')
            out += "\\n", used = 1;
        else if (c == '\r')
            out += "\\r", used = 1;
        else if (c == '\t')
            out += "\\t", used = 1;
        else if (used > 0)
            out += text.substr(at, used);
        else
            out += octal(c), used = 1;
        at += used;
        if (out.size() + ellipsis.size() <= limit) cut = out.size();
    }
    if (out.size() <= limit) return out;
    out.resize(cut);
    return out.append(ellipsis);
}
