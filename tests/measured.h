// Figures a test measured, kept rather than only printed: a line of their own on the output
// ("[ measured ] " and the text), each figure a property of the test (GoogleTest's XML report) and
// a measurement of CTest's (<DartMeasurement>, which CTest keeps in its XML report).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

struct figure {
    std::string name;  // unique in the test program, as CTest keeps one value a name; any character
                       // but a letter or a digit is written as "_"
    double value;
};

// printf's formatting into a string, for the line.
__attribute__((format(printf, 1, 2))) inline std::string text_of(const char *format, ...) {
    va_list args;
    va_start(args, format);
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

inline void record_measured(const std::string &text, const std::vector<figure> &figures) {
    std::printf("[ measured ] %s\n", text.c_str());
    for (const figure &f : figures) {
        std::string name = f.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        char value[32];
        std::snprintf(value, sizeof value, "%.6g", f.value);
        ::testing::Test::RecordProperty(name, value);
        std::printf("<DartMeasurement name=\"%s\" type=\"numeric/double\">%s</DartMeasurement>\n", name.c_str(), value);
    }
    std::fflush(stdout);
}
