/* A preloaded library that watches a GL program's presented frames (its glXSwapBuffers calls).
 *
 *   FRAMETAP_SAVE_DIR=D FRAMETAP_SAVE_FRAMES=N   save frames 1..N as D/frame-NNNN.ppm (640x480),
 *                                                then create D/done
 *   FRAMETAP_SAVE_DIR=D FRAMETAP_SAVE_ONLY=a,b   save only frames a, b, ... (up to 64 of them),
 *                                                then create D/done
 *   FRAMETAP_REPORT=F                            at exit, write to F: frames, the monotonic clock
 *                                                at the first frame, seconds from the first frame
 *                                                to the last
 *   FRAMETAP_COUNTER=F                           keep the running frame count in F, an 8-byte
 *                                                file another process can read while it runs
 *   FRAMETAP_STOP_AT=N                           once frame N is presented, send the program
 *                                                SIGTERM, which the viewer and the benchmark's
 *                                                reference take to end after that frame: a run of
 *                                                exactly N frames
 *
 * Use: LD_PRELOAD=/path/libframetap.so program
 */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void (*real_swap)(Display *, GLXDrawable);
static unsigned long frames;
static double t_first, t_last;
static volatile uint64_t *counter;
static const char *save_dir;
static unsigned long save_frames;   /* the last frame to save; saving it makes done */
static unsigned long save_only[64]; /* with save_count > 0, the only frames saved */
static int save_count;
static unsigned long stop_at; /* with stop_at > 0, the frame after which SIGTERM is sent */

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static void report(void) {
    const char *path = getenv("FRAMETAP_REPORT");
    if (!path) return;
    FILE *f = fopen(path, "w");
    if (!f) return;
    fprintf(f, "frames %lu\nfirst_frame_at %.6f\nframes_span_s %.6f\n", frames, t_first,
            frames ? t_last - t_first : 0.0);
    fclose(f);
}

__attribute__((constructor)) static void start(void) {
    const char *c = getenv("FRAMETAP_COUNTER");
    if (c) {
        const int fd = open(c, O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0 && ftruncate(fd, sizeof *counter) == 0) {
            void *m = mmap(NULL, sizeof *counter, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (m != MAP_FAILED) counter = m;
        }
        if (fd >= 0) close(fd);
    }
    save_dir = getenv("FRAMETAP_SAVE_DIR");
    const char *n = getenv("FRAMETAP_SAVE_FRAMES");
    save_frames = n ? strtoul(n, NULL, 10) : 0;
    const char *stop = getenv("FRAMETAP_STOP_AT");
    stop_at = stop ? strtoul(stop, NULL, 10) : 0;
    const char *only = getenv("FRAMETAP_SAVE_ONLY");
    if (only) {
        save_frames = 0;
        for (char *end; *only && save_count < 64; only = *end ? end + 1 : end) {
            const unsigned long f = strtoul(only, &end, 10);
            if (end == only) break;
            save_only[save_count++] = f;
            if (f > save_frames) save_frames = f;
        }
    }
    atexit(report);
}

/* Says once, on stderr, that frames cannot be saved: whoever waits for them learns it at once. */
static void cannot_save(const char *path) {
    static int said;
    if (said) return;
    said = 1;
    fprintf(stderr, "frametap: cannot write %s: %s\n", path, strerror(errno));
}

/* The frame about to be presented, read from the back buffer and written bottom row last. */
static void save(unsigned long frame) {
    static unsigned char pixels[640 * 480 * 3];
    char path[4096];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    snprintf(path, sizeof path, "%s/frame-%04lu.ppm", save_dir, frame);
    FILE *f = fopen(path, "wb");
    if (!f) {
        cannot_save(path);
        return;
    }
    fprintf(f, "P6\n640 480\n255\n");
    for (int y = 479; y >= 0; --y) fwrite(pixels + (size_t)y * 640 * 3, 1, 640 * 3, f);
    if (ferror(f) | fclose(f)) {
        cannot_save(path);
        return;
    }
    if (frame == save_frames) {
        snprintf(path, sizeof path, "%s/done", save_dir);
        f = fopen(path, "w");
        if (!f || fclose(f)) cannot_save(path);
    }
}

static int wanted(unsigned long frame) {
    if (!save_dir || frame > save_frames) return 0;
    if (!save_count) return 1;
    for (int k = 0; k < save_count; ++k)
        if (save_only[k] == frame) return 1;
    return 0;
}

void glXSwapBuffers(Display *dpy, GLXDrawable drawable) {
    if (!real_swap) real_swap = (void (*)(Display *, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
    ++frames;
    if (counter) *counter = frames;
    if (wanted(frames)) save(frames);
    real_swap(dpy, drawable);
    t_last = now();
    if (frames == 1) t_first = t_last;
    if (frames == stop_at) raise(SIGTERM);
}
