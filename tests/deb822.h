// Debian's control-file form (deb822), as debian/control, debian/copyright and a .changes are
// written, read into its paragraphs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "harness/process.h"

// A Debian control file's paragraphs (deb822): field -> value, a value's continuation lines kept
// as they stand after a newline. As Debian's policy reads the form, spaces and tabs round a
// value's first line are no part of it, and a line of nothing else ends a paragraph.
inline std::vector<std::map<std::string, std::string>> paragraphs(const std::string &text) {
    std::vector<std::map<std::string, std::string>> out(1);
    std::string field;
    for (std::string l : xharness::lines(text)) {
        if (l.find_first_not_of(" \t") == std::string::npos) {
            if (!out.back().empty()) out.emplace_back();
        } else if (l[0] == '#') {
        } else if (l[0] == ' ' || l[0] == '\t') {
            out.back()[field] += "\n" + l;
        } else {
            const size_t colon = l.find(':');
            field = l.substr(0, colon);
            l.erase(l.find_last_not_of(" \t") + 1);
            const size_t value = colon == std::string::npos ? colon : l.find_first_not_of(" \t", colon + 1);
            out.back()[field] = value == std::string::npos ? "" : l.substr(value);
        }
    }
    if (out.back().empty()) out.pop_back();
    return out;
}
