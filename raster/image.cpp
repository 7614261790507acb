// Picture files (see image.h): PNG through libpng's simplified interface, PPM by hand, since a
// P6 file is a short text header followed by the raw pixels.
#include "raster/image.h"

#include <png.h>

#include <cstdio>

namespace raster {

namespace {
// Packs and unpacks whole pictures, 8 bits a channel with no padding between rows. The public
// writers share one helper and differ only in the pixel format they hand it. The readers signal
// failure solely by an empty vector, so a caller tests that before relying on w and h.
bool write(int w, int h, const std::vector<uint8_t> &pixels, png_uint_32 format, const std::string &path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = format;
    // libpng gets a bare pointer, so the length is matched here first: 2 x 2 pixels need 12 bytes
    // as RGB, 16 as RGBA.
    if (pixels.size() != size_t(PNG_IMAGE_SIZE(image))) return false;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}
}  // namespace

bool write_png(int w, int h, const std::vector<uint8_t> &rgb, const std::string &path) {
    return write(w, h, rgb, PNG_FORMAT_RGB, path);
}

bool write_png(const picture &p, const std::string &path) { return write_png(p.w, p.h, p.rgb, path); }

bool write_png_rgba(int w, int h, const std::vector<uint8_t> &rgba, const std::string &path) {
    return write(w, h, rgba, PNG_FORMAT_RGBA, path);
}

std::vector<uint8_t> read_png(const std::string &path, int &w, int &h) {
    std::vector<uint8_t> px;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return px;
    // Must precede the sizing below: PNG_IMAGE_SIZE depends on the format, and the finishing call
    // converts to it.
    image.format = PNG_FORMAT_RGBA;
    px.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) {
        px.clear();
    } else {
        w = int(image.width);
        h = int(image.height);
    }
    png_image_free(&image);
    return px;
}

std::vector<uint8_t> read_ppm(const std::string &path, int &w, int &h) {
    std::vector<uint8_t> px;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return px;
    int maxval = 0;
    // fgetc swallows the single whitespace byte after maxval; left unread, it would shift the
    // pixels by a byte. The 16384 limits cap the allocation at 805,306,368 bytes.
    if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0 && w <= 16384 &&
        h <= 16384 && std::fgetc(f) != EOF) {
        px.resize(size_t(w) * h * 3);
        if (std::fread(px.data(), 1, px.size(), f) != px.size()) px.clear();
    }
    std::fclose(f);
    return px;
}

}  // namespace raster
