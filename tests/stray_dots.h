// Stray dots in a picture of the model: small groups of pixels much darker than the surface around
// them, wholly inside it, as a detail narrower than a pixel draws (an opening seen at a slant).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

// How much darker than a neighbour a pixel must be, in levels of 255, and how large a group may be
// to count as a stray dot rather than a shape.
constexpr int kDotContrast = 40, kDotMostPixels = 4;

struct stray_dot {
    int x, y, pixels;  // the group's first pixel, in reading order, and its size
};

// The stray dots of a w x h picture, given which pixels the model covers and how bright each is: the
// 8-connected groups of at most kDotMostPixels covered pixels, each at least kDotContrast darker
// than a covered 4-neighbour, whose 8-neighbours outside the group are all covered and brighter
// than its brightest pixel.
inline std::vector<stray_dot> find_stray_dots(const std::vector<uint8_t> &covered, const std::vector<int> &brightness,
                                              int w, int h) {
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
    auto at = [&](int x, int y) { return size_t(y) * w + x; };
    std::vector<char> dark(covered.size(), 0), seen(covered.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!covered[at(x, y)]) continue;
            const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto &o : d) {
                const int nx = x + o[0], ny = y + o[1];
                if (inside(nx, ny) && covered[at(nx, ny)] &&
                    brightness[at(nx, ny)] >= brightness[at(x, y)] + kDotContrast)
                    dark[at(x, y)] = 1;
            }
        }
    std::vector<stray_dot> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!dark[at(x, y)] || seen[at(x, y)]) continue;
            // The group, grown through 8-neighbours; a group that outgrows a stray dot stops counting.
            std::vector<std::pair<int, int>> group{{x, y}};
            seen[at(x, y)] = 1;
            for (size_t k = 0; k < group.size(); ++k)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = group[k].first + dx, ny = group[k].second + dy;
                        if (inside(nx, ny) && dark[at(nx, ny)] && !seen[at(nx, ny)]) {
                            seen[at(nx, ny)] = 1;
                            group.push_back({nx, ny});
                        }
                    }
            if (static_cast<int>(group.size()) > kDotMostPixels) continue;
            int brightest = 0;
            for (const auto &g : group) brightest = std::max(brightest, brightness[at(g.first, g.second)]);
            bool surrounded = true;
            for (const auto &g : group)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = g.first + dx, ny = g.second + dy;
                        if (std::find(group.begin(), group.end(), std::make_pair(nx, ny)) != group.end()) continue;
                        surrounded &= inside(nx, ny) && covered[at(nx, ny)] && brightness[at(nx, ny)] > brightest;
                    }
            if (surrounded) out.push_back({x, y, static_cast<int>(group.size())});
        }
    return out;
}
