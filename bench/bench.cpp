// Measures the viewer against a raw Xlib/GLX reference on a private X server, or soaks one program.
//
//   bench [--seconds S] [--rounds R]                 interleaved runs of reference, zorvi, quelmo
//   bench --soak PROGRAM [--minutes M] [--every S]    one program; memory and fps sampled
//   bench --instructions [--frames A,B]              instructions per frame under callgrind over
//                                                    frames A+1 to B (60,420), reference against
//                                                    zorvi (repeatable)
//   --lp-threads N                                   Mesa's llvmpipe renders with N threads (all
//                                                    programs alike); unset, it uses every core
//
// Frames are counted exactly by a preloaded library that watches the buffer swaps. A report, not a
// test: it prints figures and ratios to the reference and passes no judgement; of its figures the
// instruction count is the one that repeats, and so the one that decides.
#include <fcntl.h>
#include <getopt.h>
#include <glob.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/x_client.h"
#include "harness/xserver.h"

using namespace xharness;

namespace {

struct program {
    std::string name, path;
};
const program kPrograms[] = {{"reference", REFERENCE_PATH}, {"zorvi", ZORVI_PATH}, {"quelmo", QUELMO_PATH}};

std::string lp_threads;  // LP_NUM_THREADS for every program, or "" to leave Mesa's default

double now_s() { return std::chrono::duration<double>(clock_type::now().time_since_epoch()).count(); }

std::map<std::string, double> read_report(const std::string &path) {
    std::map<std::string, double> r;
    std::istringstream in(slurp(path));
    std::string key;
    double value;
    while (in >> key >> value) r[key] = value;
    return r;
}

struct sample {
    double fps, start_s, cpu_ms_per_frame, peak_mib;
};

// Starts a program on the benchmark's server with the frame tap preloaded; `tap` adds the tap's
// own settings.
process start_tapped(const xserver &x, const program &prog, std::map<std::string, std::string> tap,
                     const std::vector<std::string> &wrap = {}) {
    for (const auto &[name, value] : viewer_env(x.name, FRAMETAP_PATH)) tap[name] = value;
    if (!tap.count("LP_NUM_THREADS")) tap["LP_NUM_THREADS"] = lp_threads;
    std::vector<std::string> argv = wrap;
    argv.push_back(prog.path);
    return spawn(argv, tap, prog.name);
}

bool run_once(const xserver &x, const x_client &s, const program &prog, double seconds, sample &out) {
    const std::string report = scratch() + "/" + prog.name + ".report";
    std::remove(report.c_str());
    const double t0 = now_s();
    process p = start_tapped(x, prog, {{"FRAMETAP_REPORT", report}});
    pause_ms(static_cast<int>(seconds * 1000));
    kill(p.pid, SIGTERM);
    rusage use{};
    if (!wait_for_exit(p, 20, &use)) {
        kill_and_reap(p);
        std::fprintf(stderr, "bench: %s did not end after SIGTERM\n", prog.name.c_str());
        return false;
    }
    if (!exited_with(p, 128 + SIGTERM)) {
        std::fprintf(stderr, "bench: %s: %s\n", prog.name.c_str(), describe(p).c_str());
        return false;
    }
    wait_until(2, 10, [&] { return s.mode() == desktop_mode(); });
    const auto r = read_report(report);
    const double frames = r.count("frames") ? r.at("frames") : 0;
    if (frames < 2) {
        std::fprintf(stderr, "bench: %s presented %g frames\n", prog.name.c_str(), frames);
        return false;
    }
    const double cpu =
        use.ru_utime.tv_sec + use.ru_utime.tv_usec * 1e-6 + use.ru_stime.tv_sec + use.ru_stime.tv_usec * 1e-6;
    out.fps = (frames - 1) / r.at("frames_span_s");
    out.start_s = r.at("first_frame_at") - t0;
    out.cpu_ms_per_frame = 1000 * cpu / frames;
    out.peak_mib = use.ru_maxrss / 1024.0;
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int benchmark(const xserver &x, double seconds, int rounds) {
    x_client s(x.name);
    std::map<std::string, std::vector<sample>> all;
    for (int round = 0; round < rounds; ++round) {
        // Interleaved, each round starting one program later, so drift in the machine's load
        // spreads over all three.
        for (int k = 0; k < 3; ++k) {
            const program &prog = kPrograms[(round + k) % 3];
            sample one{};
            if (!run_once(x, s, prog, seconds, one)) return 1;
            std::printf("round %d  %-9s  %8.1f fps  start %6.3f s  cpu %6.3f ms/frame  peak %6.1f MiB\n", round + 1,
                        prog.name.c_str(), one.fps, one.start_s, one.cpu_ms_per_frame, one.peak_mib);
            std::fflush(stdout);
            all[prog.name].push_back(one);
        }
    }
    auto med = [&](const std::string &name, double sample::*field) {
        std::vector<double> v;
        for (const sample &one : all[name]) v.push_back(one.*field);
        return median(v);
    };
    std::printf("\nmedians of %d rounds of %.0f s on %u cores, llvmpipe threads: %s\n", rounds, seconds,
                std::thread::hardware_concurrency(), lp_threads.empty() ? "Mesa's default" : lp_threads.c_str());
    std::printf("%-9s  %10s  %15s  %12s  %14s  %10s\n", "program", "fps", "fps (min-max)", "start (s)",
                "cpu (ms/frame)", "peak (MiB)");
    for (const program &prog : kPrograms) {
        double lo = INFINITY, hi = 0;
        for (const sample &one : all[prog.name]) lo = std::min(lo, one.fps), hi = std::max(hi, one.fps);
        std::printf("%-9s  %10.1f  %7.0f-%-7.0f  %12.3f  %14.3f  %10.1f\n", prog.name.c_str(),
                    med(prog.name, &sample::fps), lo, hi, med(prog.name, &sample::start_s),
                    med(prog.name, &sample::cpu_ms_per_frame), med(prog.name, &sample::peak_mib));
    }
    // Ratios only: a frame rate here moves by some 12 % from one run to the next, more than the gaps
    // between the programs, so no threshold on it would mean anything. The instruction count repeats
    // to four places and is the figure that decides.
    std::printf("\nratios to the reference (frame rates vary from run to run; bench --instructions decides)\n");
    for (const program &prog : kPrograms) {
        if (prog.name == "reference") continue;
        std::printf("%-9s  fps %.3f  start %.3f  cpu/frame %.3f  peak %.3f\n", prog.name.c_str(),
                    med(prog.name, &sample::fps) / med("reference", &sample::fps),
                    med(prog.name, &sample::start_s) / med("reference", &sample::start_s),
                    med(prog.name, &sample::cpu_ms_per_frame) / med("reference", &sample::cpu_ms_per_frame),
                    med(prog.name, &sample::peak_mib) / med("reference", &sample::peak_mib));
    }
    return 0;
}

long rss_kib(pid_t pid) {
    std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

int soak(const xserver &x, const program &prog, double minutes, double every) {
    const std::string counter_path = scratch() + "/" + prog.name + ".counter";
    process p = start_tapped(x, prog, {{"FRAMETAP_COUNTER", counter_path}});
    pause_ms(1000);
    const int fd = open(counter_path.c_str(), O_RDONLY);
    void *m = fd >= 0 ? mmap(nullptr, 8, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (fd >= 0) close(fd);  // the mapping stays
    if (m == MAP_FAILED) {
        std::fprintf(stderr, "bench: no frame counter from %s\n", prog.name.c_str());
        kill_and_reap(p);
        return 1;
    }
    const volatile uint64_t *frames = static_cast<const volatile uint64_t *>(m);
    std::printf("soak: %s for %.0f minutes, sampled every %.0f s\n", prog.name.c_str(), minutes, every);
    std::printf("%8s  %10s  %10s  %10s\n", "time (s)", "frames", "fps", "RSS (KiB)");
    const double t0 = now_s();
    uint64_t last_frames = *frames;
    double last_t = t0;
    std::vector<double> fps;
    std::vector<long> rss;
    while (now_s() - t0 < minutes * 60) {
        pause_ms(static_cast<int>(every * 1000));
        if (wait_for_exit(p, 0)) {
            std::fprintf(stderr, "bench: %s ended during the soak: %s\n", prog.name.c_str(), describe(p).c_str());
            return 1;
        }
        const double t = now_s();
        const uint64_t f = *frames;
        fps.push_back((f - last_frames) / (t - last_t));
        rss.push_back(rss_kib(p.pid));
        std::printf("%8.0f  %10llu  %10.1f  %10ld\n", t - t0, static_cast<unsigned long long>(f), fps.back(),
                    rss.back());
        std::fflush(stdout);
        last_frames = f, last_t = t;
    }
    kill(p.pid, SIGTERM);
    const bool ended = wait_for_exit(p, 20);
    kill_and_reap(p);
    if (fps.size() < 2) return 1;
    const double mid = median(fps);
    double worst = 0;
    for (double v : fps) worst = std::max(worst, std::fabs(v / mid - 1));
    const long growth = rss.back() - rss.front();
    std::printf("\nRSS growth from the first sample to the last: %ld KiB (target under 1024)\n", growth);
    std::printf("fps: median %.1f, largest departure %.2f %%\n", mid, 100 * worst);
    std::printf("ended with %s\n", ended ? describe(p).c_str() : "a kill");
    return 0;
}

// Instructions executed by one run under callgrind: in all its threads, and in its main thread
// alone, where the frames are drawn (Allegro's background threads wake by the clock, not by
// frame).
struct instruction_count {
    double all = 0, main = 0;
};

// The total of one callgrind output file ("summary:" or "totals:"), 0 when there is none.
double callgrind_total(const std::string &path) {
    std::istringstream in(slurp(path));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
            return std::atof(line.c_str() + line.find(':') + 1);
    return 0;
}

// Runs a program under callgrind until it has presented frame `last` (the frame tap then ends it
// with SIGTERM) and counts what it executed, thread by thread.
bool count_instructions(const xserver &x, const program &prog, unsigned long last, instruction_count &count) {
    const std::string out = scratch() + "/" + prog.name + "-" + std::to_string(last) + ".callgrind";
    const std::string report = scratch() + "/" + prog.name + ".cg-report";
    std::remove(report.c_str());
    // llvmpipe renders in the calling thread, so all of a frame's work is in one place; and every
    // run compiles its shaders, where Mesa's disk cache would spare the runs after the first.
    process p = start_tapped(x, prog,
                             {{"FRAMETAP_REPORT", report},
                              {"FRAMETAP_STOP_AT", std::to_string(last)},
                              {"LP_NUM_THREADS", "0"},
                              {"MESA_SHADER_CACHE_DISABLE", "true"}},
                             {"valgrind", "--tool=callgrind", "--separate-threads=yes", "--callgrind-out-file=" + out});
    // Under callgrind a frame takes some 50 ms and start-up some 20 s.
    const bool ended = wait_for_exit(p, 120 + last * 0.5);
    kill_and_reap(p);
    const auto r = read_report(report);
    const double frames = r.count("frames") ? r.at("frames") : 0;
    // One file a thread, OUT-01 the main thread's.
    count = {};
    glob_t files{};
    if (glob((out + "-*").c_str(), 0, nullptr, &files) == 0)
        for (size_t k = 0; k < files.gl_pathc; ++k) {
            const std::string path = files.gl_pathv[k];
            const double n = callgrind_total(path);
            count.all += n;
            if (path == out + "-01") count.main = n;
        }
    globfree(&files);
    if (!ended || !exited_with(p, 128 + SIGTERM) || frames != double(last) || count.main <= 0) {
        std::fprintf(stderr, "bench: no callgrind count of %lu frames from %s (%g frames; %s)\n", last,
                     prog.name.c_str(), frames, describe(p).c_str());
        return false;
    }
    return true;
}

// The marginal cost of a frame: the difference between a run to frame `first` and a run to frame
// `last`, the same frames for every program, so that start-up, the first frame's shader
// compilation and the ending drop out, and both programs draw the model at the same angles.
int instructions_per_frame(const xserver &x, unsigned long first, unsigned long last) {
    std::printf(
        "instructions per frame under callgrind (llvmpipe in the calling thread), frames %lu to %lu:\n"
        "the difference between a run ended at frame %lu and one ended at frame %lu\n",
        first + 1, last, first, last);
    std::printf("%-9s  %22s  %22s\n", "program", "all threads (M/frame)", "main thread (M/frame)");
    instruction_count reference;
    for (const program &prog : kPrograms) {
        if (prog.name == "quelmo") continue;  // its frames are zorvi's code
        instruction_count shorter, longer;
        if (!count_instructions(x, prog, first, shorter) || !count_instructions(x, prog, last, longer)) return 1;
        const double frames = double(last - first);
        const instruction_count per_frame = {(longer.all - shorter.all) / frames,
                                             (longer.main - shorter.main) / frames};
        if (prog.name == "reference") reference = per_frame;
        std::printf("%-9s  %22.4f  %22.4f\n", prog.name.c_str(), per_frame.all / 1e6, per_frame.main / 1e6);
        if (prog.name != "reference")
            std::printf("%-9s  %22.4f  %22.4f\n", "ratio", per_frame.all / reference.all,
                        per_frame.main / reference.main);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

// The benchmark, the soak or the instruction count on a private server of its own.
int run(double seconds, int rounds, const std::string &soak_program, bool instructions, unsigned long first_frame,
        unsigned long last_frame, double minutes, double every);

int main(int argc, char **argv) {
    double seconds = 5, minutes = 10, every = 10;
    int rounds = 5;
    std::string soak_program;
    bool instructions = false;
    unsigned long first_frame = 60, last_frame = 420;  // frames 61 to 420: one whole turn about y
    static const option options[] = {{"seconds", required_argument, nullptr, 's'},
                                     {"rounds", required_argument, nullptr, 'r'},
                                     {"soak", required_argument, nullptr, 'k'},
                                     {"minutes", required_argument, nullptr, 'm'},
                                     {"every", required_argument, nullptr, 'e'},
                                     {"lp-threads", required_argument, nullptr, 't'},
                                     {"instructions", no_argument, nullptr, 'i'},
                                     {"frames", required_argument, nullptr, 'f'},
                                     {nullptr, 0, nullptr, 0}};
    bool usage = false;
    for (int c; !usage && (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        switch (c) {
            case 's':
                seconds = std::atof(optarg);
                break;
            case 'r':
                rounds = std::atoi(optarg);
                break;
            case 'k':
                soak_program = optarg;
                break;
            case 'm':
                minutes = std::atof(optarg);
                break;
            case 'e':
                every = std::atof(optarg);
                break;
            case 't':
                lp_threads = optarg;
                break;
            case 'i':
                instructions = true;
                break;
            case 'f': {
                char end = 0;
                if (std::sscanf(optarg, "%lu,%lu%c", &first_frame, &last_frame, &end) != 2) usage = true;
                break;
            }
            default:
                usage = true;
        }
    }
    if (usage || optind != argc || seconds <= 0 || rounds < 1 || minutes <= 0 || every <= 0 || first_frame < 1 ||
        last_frame <= first_frame) {
        std::fprintf(stderr,
                     "usage: bench [--seconds S] [--rounds R] [--lp-threads N]\n"
                     "       bench --soak reference|zorvi|quelmo [--minutes M] [--every S] [--lp-threads N]\n"
                     "       bench --instructions [--frames A,B]\n");
        return 2;
    }
    const int status = run(seconds, rounds, soak_program, instructions, first_frame, last_frame, minutes, every);
    remove_scratch();
    return status;
}

int run(double seconds, int rounds, const std::string &soak_program, bool instructions, unsigned long first_frame,
        unsigned long last_frame, double minutes, double every) {
    xserver x;
    if (!x.start(xserver::dummy)) {
        std::fprintf(stderr, "bench: %s\n", x.failure.c_str());
        return 1;
    }
    if (instructions) {
        if (std::system("command -v valgrind >/dev/null") != 0) {
            std::fprintf(stderr, "bench: --instructions needs valgrind (Debian package valgrind)\n");
            return 1;
        }
        return instructions_per_frame(x, first_frame, last_frame);
    }
    if (soak_program.empty()) return benchmark(x, seconds, rounds);
    for (const program &prog : kPrograms)
        if (prog.name == soak_program) return soak(x, prog, minutes, every);
    std::fprintf(stderr, "bench: no program %s\n", soak_program.c_str());
    return 2;
}
