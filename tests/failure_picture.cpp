/*
 * Saves a picture as PNG and records a non-fatal failure either way, so the calling test runs on;
 * pixels must be marked before the write to show in the file.
 */
#include "tests/failure_picture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "raster/image.h"

void write_failure_picture(const std::string &name, int w, int h, const std::vector<uint8_t> &rgb,
                           const std::string &what) {
    // An already existing folder is fine, so the result is not looked at; a missing one shows up
    // as a failed write below.
    mkdir(FAILURE_PICTURES_DIR, 0755);
    const std::string path = std::string(FAILURE_PICTURES_DIR) + "/" + name + ".png";
    if (raster::write_png(w, h, rgb, path))
        ADD_FAILURE() << "failure picture written, " << what << ": " << path;
    else
        ADD_FAILURE() << "could not write the failure picture " << path << " (" << what << ")";
}

void write_failure_picture(const std::string &name, const raster::picture &p, const std::string &what) {
    write_failure_picture(name, p.w, p.h, p.rgb, what);
}

void mark_in_yellow(raster::picture &p, const std::vector<bool> &where) {
    // Pixel 5 is bytes 15 to 17; `where` must have no more entries than the picture has pixels.
    for (size_t at = 0; at < where.size(); ++at)
        if (where[at]) p.rgb[3 * at] = p.rgb[3 * at + 1] = 255, p.rgb[3 * at + 2] = 0;
}
