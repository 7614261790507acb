// The failure pictures: the one function records a failure that names the file it wrote, in the
// build tree's folder for them, and the file holds the picture.
#include "tests/failure_picture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raster/image.h"

namespace {

TEST(FailurePicture, IsWrittenWhereTheFailureSays) {
    raster::picture p(4, 3, {0, 128, 0});
    std::vector<bool> where(12, false);
    where[5] = true;
    mark_in_yellow(p, where);
    const std::string path = std::string(FAILURE_PICTURES_DIR) + "/failure-picture-test.png";
    EXPECT_NONFATAL_FAILURE(write_failure_picture("failure-picture-test", p, "a fixture"),
                            "failure picture written, a fixture: " + path);
    int w = 0, h = 0;
    const std::vector<uint8_t> rgba = raster::read_png(path, w, h);
    ASSERT_EQ(rgba.size(), 4u * 4 * 3) << path;
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    const uint8_t *marked = &rgba[4 * 5], *plain = &rgba[0];
    EXPECT_EQ(std::vector<int>(marked, marked + 3), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(std::vector<int>(plain, plain + 3), (std::vector<int>{0, 128, 0}));
}

}  // namespace
