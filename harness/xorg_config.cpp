/*
 * Reads Xorg configurations line by line and writes changed copies of the harness's own. The mode
 * lookup and the variant writer both split lines with words_of(), so they agree on keywords and
 * comments. Words keep their quotes, which the lookup demands and the writer strips before it
 * compares names.
 */
#include "harness/xorg_config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "harness/process.h"

namespace xharness {

std::string dummy_config() { return XORG_CONFIG; }

namespace {

// The line's keyword, in lower case, and the words after it, comments left out.
std::vector<std::string> words_of(const std::string &line, std::string &keyword) {
    // Without a '#', find() gives npos and the whole line is kept. Modes "1024x768" "800x600"
    // gives the keyword modes and two words; a blank or comment line gives an empty keyword.
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    keyword = words.empty() ? "" : words.front();
    for (char &c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!words.empty()) words.erase(words.begin());
    return words;
}

std::string read_config(const std::string &path) {
    const std::string text = slurp(path);
    // An empty file and one that cannot be opened look the same here.
    if (text.empty()) throw std::runtime_error("cannot read the X server's configuration " + path);
    return text;
}

}  // namespace

std::pair<int, int> desktop_mode_in(const std::string &config_text) {
    for (const std::string &line : lines(config_text)) {
        std::string keyword;
        const std::vector<std::string> words = words_of(line, keyword);
        if (keyword != "modes") continue;
        const std::string first = words.empty() ? "" : words.front();
        int w = 0, h = 0;
        char end = 0;
        // The third conversion takes the character after the height, which must be the closing
        // quote: "1024x768" passes, while "1024x768_60" stops at the underscore and throws.
        if (std::sscanf(first.c_str(), "\"%dx%d%c", &w, &h, &end) == 3 && end == '"' && w > 0 && h > 0) return {w, h};
        throw std::runtime_error("the first mode of \"" + line + "\" is not \"WIDTHxHEIGHT\"");
    }
    throw std::runtime_error("no Modes line in the X server's configuration");
}

std::pair<int, int> desktop_mode(const std::string &config) {
    static std::map<std::string, std::pair<int, int>> known;
    const auto at = known.find(config);
    if (at != known.end()) return at->second;
    return known[config] = desktop_mode_in(read_config(config));
}

std::string write_dummy_variant(const dummy_variant &v) {
    const std::string text = read_config(dummy_config());
    auto dropped = [&v](const std::string &quoted) {
        return std::find(v.without_modes.begin(), v.without_modes.end(), quoted.substr(1, quoted.size() - 2)) !=
               v.without_modes.end();
    };
    std::map<std::string, int> taken;  // the modes taken out, by where: "modeline" and "modes"
    bool synced = v.horiz_sync.empty();
    std::string out;
    for (const std::string &line : lines(text)) {
        std::string keyword;
        const std::vector<std::string> words = words_of(line, keyword);
        const std::string indent = line.substr(0, line.find_first_not_of(" \t"));
        if (keyword == "modeline" && !words.empty() && dropped(words[0])) {
            ++taken["modeline"];
            continue;
        }
        if (keyword == "modes") {
            // The line is rebuilt even when no mode is dropped, so a trailing comment is lost. The
            // modes left keep their order, and the first of them becomes the desktop's mode.
            std::string kept = indent + "Modes";
            for (const std::string &w : words)
                if (dropped(w))
                    ++taken["modes"];
                else
                    kept += " " + w;
            out += kept + "\n";
            continue;
        }
        if (keyword == "horizsync" && !v.horiz_sync.empty()) {
            out += indent + "HorizSync " + v.horiz_sync + "\n";
            synced = true;
            continue;
        }
        out += line + "\n";
    }
    // Both counts are totals over the file: to take out two modes, two Modeline lines and two
    // entries in Modes must have gone, or no variant is written.
    const int wanted = int(v.without_modes.size());
    if (taken["modeline"] != wanted || taken["modes"] != wanted)
        throw std::runtime_error(
            "the X server's configuration does not name every mode to take out, in both its "
            "Modes line and a Modeline of its own");
    if (!synced) throw std::runtime_error("the X server's configuration has no HorizSync line to change");
    static int serial = 0;
    const std::string path = scratch() + "/xorg-variant-" + std::to_string(++serial) + ".conf";
    // The temporary stream closes at the end of this statement, before the path is returned.
    std::ofstream(path) << out;
    return path;
}

}  // namespace xharness
