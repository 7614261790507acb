// Picture files: PNG through libpng, and the binary PPM frames that the frame tap writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/pipeline.h"

namespace raster {

// 8-bit RGB, rows from the top; false on any error.
bool write_png(int w, int h, const std::vector<uint8_t> &rgb, const std::string &path);
bool write_png(const picture &p, const std::string &path);
// 8-bit RGBA, rows from the top; false on any error.
bool write_png_rgba(int w, int h, const std::vector<uint8_t> &rgba, const std::string &path);

// A PNG's pixels as 8-bit RGBA, whatever its colour type; empty on any error.
std::vector<uint8_t> read_png(const std::string &path, int &w, int &h);

// A binary PPM (P6, maxval 255); empty on any error.
std::vector<uint8_t> read_ppm(const std::string &path, int &w, int &h);

}  // namespace raster
