// The viewer: a 640x480 full-screen OpenGL display showing the built-in model turning until Esc.
//
// Built twice: with VIEWER_CHECK_VERSION as quelmo, which starts Allegro only if the library it
// runs with is the version its headers name; without it as zorvi, which starts Allegro directly.
//
// Kept as they are on purpose, though they look like things to tidy up: this is how the program
// is written, and a tidy-up would make it another one.
// - Plain procedural code with the program's own names, short words in Italian and English:
//   camera() and oggetto() take nothing and return nothing, and the model is reached only through
//   the global descriptor `zorvi` (model/), read afresh for every corner.
// - `int i`, the corner being drawn, is a file-scope global, not a loop local: all of the
//   program's own data is static and lives for the whole run (the tables, `zorvi`, `i`, the
//   function-static `angle`), and each frame leaves `i` equal to zorvi.count.
// - glEnable(GL_LIGHT1) with nothing set for light 1: it keeps OpenGL's black diffuse and
//   specular colours and adds nothing to the picture, but enabling it, third after GL_LIGHT0 and
//   GL_LIGHTING, is part of the start-up state.
// - glFlush() in every frame, after glEnd() and before allegro_gl_flip() presents it.
// - Every constant is written where it is used, with no configuration: the 640x480 mode, 32-bit
//   colour and the 16-bit depth buffer, the frustum, the clear colour, light 0's colour and
//   direction, the magenta material, the distance of 100, the turns, and the 6192 corners bound
//   to Group01. The checkers keep their own copies (scene/scene.h, model/'s Group01_binding())
//   and hold the running program to them.
// The GL-call test (tests/viewer_e2e.cpp) checks the calls and their order, GL_LIGHT1 and
// glFlush among them, and every corner; it cannot see names, globals or where a constant is
// written, which is why they are listed here.
#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "model/mesh_group.h"
#include "viewer/desktop.h"
#include "viewer/keyboard.h"
#include "viewer/rules.h"

#ifndef VIEWER_NAME
#error "VIEWER_NAME must name the program"
#endif

int i;  // the corner being drawn

namespace {

volatile sig_atomic_t stop_signal = 0;

void on_stop_signal(int sig) { stop_signal = sig; }

// The server is gone: nothing can be drawn or restored, and Allegro's exit hooks would talk to
// the dead connection, so leave at once with one line.
int on_lost_display(Display *) {
    static const char line[] = VIEWER_NAME ": lost the connection to the X server\n";
    ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
    (void)written;
    _exit(1);
}

// A connection of our own and the desktop as RandR showed it before the switch to full screen,
// for the repair after the libraries' restore; under Xwayland the connection also holds the
// window that takes the compositor's keyboard for the run.
Display *desktop_display = nullptr;
desktop::state desktop_was;
bool desktop_switched = false;  // the full-screen mode was set, so there is a mode to bring back

// Runs after the libraries' exit hooks (it is registered before them): where their restore did
// not bring the desktop's mode back, it does, or it says why not and the run fails.
void restore_desktop() {
    if (!desktop_display || !desktop_switched) return;
    const std::string why = desktop::restore(desktop_display, desktop_was);
    if (why.empty()) return;
    std::fprintf(stderr, "%s: could not restore the desktop's display mode: %s\n", VIEWER_NAME, one_line(why).c_str());
    std::fflush(stderr);
    _exit(1);
}

// Leaving main: the libraries tear down next, and an X error there must not end the process
// from inside the exit hooks.
int leave(int status) {
    desktop::catch_errors();
    return status;
}

// The libraries' reason texts, without the line ends some of them carry, fit for one line.
std::string reason(const char *text) {
    std::string r(text);
    while (!r.empty() && (r.back() == '\n' || r.back() == ' ')) r.pop_back();
    return one_line(r);
}

// One line on stderr: what failed, then the libraries' reasons.
int fail(const char *what, bool with_gl_reason) {
    std::string why = reason(allegro_error);
    if (why.empty()) {
        // Allegro says nothing when its X driver cannot reach a display.
        const char *display = std::getenv("DISPLAY");
        why = display ? "Allegro gave no reason (DISPLAY is " + one_line(display) + ")"
                      : "Allegro gave no reason (DISPLAY is not set)";
    }
    const std::string gl = with_gl_reason ? reason(allegro_gl_error) : "";
    if (!gl.empty() && gl != why) why += " (" + gl + ")";
    std::fprintf(stderr, "%s: %s: %s\n", VIEWER_NAME, what, why.c_str());
    return leave(1);
}

int start_allegro() {
#ifdef VIEWER_CHECK_VERSION
    if (allegro_id_version(allegro_id) != MAKE_VERSION(ALLEGRO_VERSION, ALLEGRO_SUB_VERSION, ALLEGRO_WIP_VERSION)) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Library version mismatch"));
        return -1;
    }
#endif
    return install_allegro(SYSTEM_AUTODETECT, &errno, (int (*)(void (*)(void)))atexit);
}

}  // namespace

void camera() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void oggetto() {
    static float angle = 0;
    glColor3f(1, 0, 1);
    angle = next_angle(angle);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0, 0, -100);
    glRotatef(angle, 0, 1, 0);
    glRotatef(static_cast<float>(angle / 3.0), 1, 0, 0);
    glBegin(GL_TRIANGLES);
    for (i = 0; i < zorvi.count; i++) {
        const double *n = zorvi.normal[zorvi.nidx[i]];
        glNormal3f(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
        const double *v = zorvi.vertex[zorvi.vidx[i]];
        glVertex3f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    }
    glEnd();
    glFlush();
    allegro_gl_flip();
}

int main() {
    const float light_diffuse[4] = {1, 0, 0, 1};
    const float light_position[4] = {1, 1, 1, 0};  // w = 0: a directional light

    std::atexit(restore_desktop);
    if (start_allegro() != 0) return fail("cannot initialise Allegro", false);
    if (install_allegro_gl() != 0) return fail("cannot initialise AllegroGL", true);
    allegro_gl_clear_settings();
    allegro_gl_set(AGL_COLOR_DEPTH, 32);
    allegro_gl_set(AGL_Z_DEPTH, 16);
    allegro_gl_set(AGL_FULLSCREEN, TRUE);
    allegro_gl_set(AGL_DOUBLEBUFFER, 1);
    allegro_gl_set(AGL_REQUIRE, AGL_COLOR_DEPTH | AGL_Z_DEPTH | AGL_FULLSCREEN | AGL_DOUBLEBUFFER);
    allegro_gl_set(AGL_RENDERMETHOD, 1);
    set_color_depth(32);
    // The desktop as it is now, for the repair at exit; and our X error handler in place, for
    // AllegroGL saves the one it finds here and puts it back before it switches the mode back.
    if ((desktop_display = XOpenDisplay(nullptr))) desktop_was = desktop::current(desktop_display);
    desktop::watch_errors();
    if (set_gfx_mode(GFX_OPENGL, 640, 480, 0, 0) != 0)
        return fail("cannot set a 640x480 full-screen OpenGL mode", true);
    desktop_switched = true;
    // Where the server has no 640x480 mode, AllegroGL reports success with the desktop's size.
    if (SCREEN_W != 640 || SCREEN_H != 480) {
        uszprintf(allegro_error, ALLEGRO_ERROR_SIZE, "the display gave %dx%d instead", SCREEN_W, SCREEN_H);
        return fail("cannot set a 640x480 full-screen OpenGL mode", false);
    }
    // Under Xwayland the keyboard grab alone brings no keys: a window the compositor activates does.
    keyboard::ask_for_keys(desktop_display, VIEWER_NAME);
    XSetIOErrorHandler(on_lost_display);
    if (install_keyboard() != 0) return fail("cannot install the keyboard", false);
    if (install_timer() != 0) return fail("cannot install the timer", false);

    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glClearColor(0, 0.5, 0, 0.5);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, light_diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, light_position);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);

    zorvi.vertex = Group01_vertex;
    zorvi.vidx = Group01_vidx;
    zorvi.normal = Group01_normal;
    zorvi.nidx = Group01_nidx;
    zorvi.uv = Group01_uv;
    zorvi.count = 6192;  // the corners of Group01_vidx

    // Allegro installs its own handlers for these while it starts; ours replace them so that a
    // request to stop ends the loop like Esc and the exit hooks restore the desktop's mode.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, on_stop_signal);

    do {
        camera();
        oggetto();
    } while (!key[KEY_ESC] && !stop_signal);
    return leave(stop_signal ? 128 + stop_signal : 0);
}
END_OF_MAIN()
