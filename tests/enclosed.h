// Background seen through the model: the background pixels of a picture that a flood from its
// border does not reach. Shared by the tests of the software renderer's cycle and of real frames.
#pragma once

#include <cstddef>
#include <vector>

// `background` marks the background pixels of a w x h picture, rows from the top. The flood also
// steps diagonally: where a silhouette is a staircase one pixel thin, the background on either
// side of it is seen past the model, not through it.
inline std::vector<bool> enclosed(const std::vector<bool> &background, int w, int h) {
    std::vector<bool> reached(background.size(), false);
    std::vector<size_t> todo;
    auto visit = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const size_t at = size_t(y) * w + x;
        if (reached[at] || !background[at]) return;
        reached[at] = true;
        todo.push_back(at);
    };
    for (int x = 0; x < w; ++x) visit(x, 0), visit(x, h - 1);
    for (int y = 0; y < h; ++y) visit(0, y), visit(w - 1, y);
    while (!todo.empty()) {
        const size_t at = todo.back();
        todo.pop_back();
        const int x = int(at % w), y = int(at / w);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) visit(x + dx, y + dy);
    }
    std::vector<bool> out(background.size());
    for (size_t at = 0; at < out.size(); ++at) out[at] = background[at] && !reached[at];
    return out;
}
