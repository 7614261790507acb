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

// Starts `program` on `display` with the frame tap counting its frames in `counter`, and waits up
// to 30 s for its 30th frame, or its end; the caller reads how many came with tapped_frames().
inline xharness::process start_counted(const std::string &program, const std::string &display,
                                       const std::string &counter) {
    std::map<std::string, std::string> env = tapped_env(display);
    env["FRAMETAP_COUNTER"] = counter;
    xharness::process p = xharness::spawn({program_path(program)}, env, program);
    xharness::wait_until(30, 20, [&] { return tapped_frames(counter) >= 30 || xharness::wait_for_exit(p, 0); });
    return p;
}

}  // namespace e2e
