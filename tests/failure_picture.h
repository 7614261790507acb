// Pictures of a failure, for a look at it: every test writes them the one way, into the one folder
// of the build tree for them (tests/failure-pictures/), and the failure it records names the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/pipeline.h"

// Writes `rgb` (8-bit RGB, w x h, rows from the top) as `name`.png in the failure pictures'
// folder and records a test failure that says what it shows (`what`) and where it is. A picture
// that cannot be written is a failure that says so.
void write_failure_picture(const std::string &name, int w, int h, const std::vector<uint8_t> &rgb,
                           const std::string &what);
void write_failure_picture(const std::string &name, const raster::picture &p, const std::string &what);

// Paints the pixels `where` says in yellow, the colour the failure pictures mark faults in.
void mark_in_yellow(raster::picture &p, const std::vector<bool> &where);
