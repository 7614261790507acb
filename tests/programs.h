// The programs under test, for the end-to-end tests (whose build gives their paths and the frame
// tap's): each by its name, and the environment that runs one with the frame tap preloaded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "harness/process.h"

namespace e2e {

// The path of the built program `name` ("quelmo" or "zorvi").
inline std::string program_path(const std::string &name) {
    static const std::map<std::string, std::string> programs = {{"quelmo", QUELMO_PATH}, {"zorvi", ZORVI_PATH}};
    const auto at = programs.find(name);
    if (at == programs.end()) throw std::invalid_argument("no program called " + name);
    return at->second;
}

// A viewer's environment on `display` with the frame tap preloaded, first.
inline std::map<std::string, std::string> tapped_env(const std::string &display) {
    return xharness::viewer_env(display, FRAMETAP_PATH);
}

// The frames a program run with FRAMETAP_COUNTER=`path` has presented so far (0 before its first).
inline uint64_t tapped_frames(const std::string &path) {
    uint64_t n = 0;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        if (std::fread(&n, sizeof n, 1, f) != 1) n = 0;
        std::fclose(f);
    }
    return n;
}

}  // namespace e2e
