// The cycle of the turns for the tests that draw it with the software renderer: its length, and
// its frames drawn on as many threads as the process has cores.
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// One whole cycle: three turns about y, one about x.
constexpr int kCycleFrames = 1080;

// The cores this process may run on (taskset limits them), at least one.
inline int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// `work(frame)` for frames first, first + step, ... up to the cycle's last, spread over the cores:
// the results by frame (1 to kCycleFrames; a frame not drawn keeps T's default). Each frame's
// result lands in its own slot, so they are the same however the frames were shared out; `work`
// must be safe to call from several threads at once.
template <typename T, typename F>
std::vector<T> over_the_cycle(F work, int first = 1, int step = 1) {
    std::vector<T> by_frame(kCycleFrames + 1);
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int frame = first + step * next++; frame <= kCycleFrames; frame = first + step * next++)
            by_frame[frame] = work(frame);
    };
    std::vector<std::thread> workers;
    for (int k = 0; k < cores(); ++k) workers.emplace_back(worker);
    for (std::thread &w : workers) w.join();
    return by_frame;
}
