// The dummy server's configuration: the harness's own (harness/xorg-dummy.conf), the desktop's
// mode as a configuration gives it, and variants of it made for a test.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace xharness {

// The dummy server's configuration that the harness ships (harness/xorg-dummy.conf).
std::string dummy_config();

// The desktop's mode in the text of an Xorg configuration: the first mode its Modes line names,
// the one the server starts in ("1024x768" gives {1024, 768}). Keywords are read as Xorg reads
// them, in any case, and comments are skipped. Throws when there is no such line.
std::pair<int, int> desktop_mode_in(const std::string &config_text);
// The desktop's mode of the server that `config` configures, read from the file once per path.
std::pair<int, int> desktop_mode(const std::string &config = dummy_config());

// A variant of the harness's configuration: without the modes named in `without_modes`, each
// taken out of the Modes line with its Modeline, and with the monitor's HorizSync range
// `horiz_sync` ("45.0 - 50.0") when one is given, so that none of the driver's built-in timings
// outside it fit. Lines are read as Xorg reads them (keywords in any case, comments skipped).
struct dummy_variant {
    std::vector<std::string> without_modes;
    std::string horiz_sync;
};
// Writes the variant into the scratch folder and gives its path. Throws when the configuration has
// no such mode or no HorizSync line to change, so that a variant is never the configuration itself.
std::string write_dummy_variant(const dummy_variant &v);

}  // namespace xharness
