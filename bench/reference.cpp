// The benchmark's reference: the viewer's work done with raw Xlib and GLX, no Allegro in between.
//
// The same 640x480 full-screen mode (an XF86VidMode switch and an override-redirect window), the
// same visual requirements, OpenGL state, model and per-frame calls; Esc, SIGINT or SIGTERM end it
// and the desktop's mode is switched back. Never shipped: it exists to be measured against.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/extensions/xf86vmode.h>
#include <X11/keysym.h>

#include <csignal>
#include <cstdio>

#include "model/mesh_group.h"
#include "scene/scene.h"
#include "viewer/desktop.h"
#include "viewer/rules.h"

namespace {

volatile std::sig_atomic_t stop_signal = 0;
void on_stop_signal(int sig) { stop_signal = sig; }

// Kept out of line, as the viewer's are, so that a profiler can measure a frame by its function.
__attribute__((noinline)) void camera() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double *f = scene::frustum;
    glFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

__attribute__((noinline)) void oggetto(Display *d, GLXDrawable w) {
    static float angle = 0;
    glColor3fv(scene::material);
    angle = next_angle(angle);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(0, 0, float(-scene::distance));
    glRotatef(angle, 0, 1, 0);
    glRotatef(static_cast<float>(angle / scene::x_turn_divisor), 1, 0, 0);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < zorvi.count; i++) {
        const double *n = zorvi.normal[zorvi.nidx[i]];
        glNormal3f(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
        const double *v = zorvi.vertex[zorvi.vidx[i]];
        glVertex3f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    }
    glEnd();
    glFlush();
    glXSwapBuffers(d, w);
}

}  // namespace

int main() {
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "reference: cannot open the display\n");
        return 1;
    }
    const int scr = DefaultScreen(d);
    int count = 0;
    XF86VidModeModeInfo **modes = nullptr;
    if (!XF86VidModeGetAllModeLines(d, scr, &count, &modes)) {
        std::fprintf(stderr, "reference: the server cannot switch video modes\n");
        return 1;
    }
    int want = -1;
    for (int k = 0; k < count; ++k)
        if (modes[k]->hdisplay == scene::width && modes[k]->vdisplay == scene::height) want = k;
    // The framebuffer AllegroGL settles on for the viewer's requirements: 8 bits a channel with
    // alpha, exactly 16 bits of depth, no stencil, accumulation or multisampling.
    const int attrs[] = {GLX_RENDER_TYPE,
                         GLX_RGBA_BIT,
                         GLX_DRAWABLE_TYPE,
                         GLX_WINDOW_BIT,
                         GLX_DOUBLEBUFFER,
                         True,
                         GLX_RED_SIZE,
                         8,
                         GLX_GREEN_SIZE,
                         8,
                         GLX_BLUE_SIZE,
                         8,
                         GLX_ALPHA_SIZE,
                         8,
                         GLX_DEPTH_SIZE,
                         16,
                         None};
    int nconfigs = 0;
    GLXFBConfig *configs = glXChooseFBConfig(d, scr, attrs, &nconfigs);
    GLXFBConfig config = nullptr;
    for (int k = 0; k < nconfigs && !config; ++k) {
        int depth = 0, stencil = 0, accum = 0, samples = 0;
        glXGetFBConfigAttrib(d, configs[k], GLX_DEPTH_SIZE, &depth);
        glXGetFBConfigAttrib(d, configs[k], GLX_STENCIL_SIZE, &stencil);
        glXGetFBConfigAttrib(d, configs[k], GLX_ACCUM_RED_SIZE, &accum);
        glXGetFBConfigAttrib(d, configs[k], GLX_SAMPLES, &samples);
        if (depth == 16 && stencil == 0 && accum == 0 && samples == 0) config = configs[k];
    }
    XVisualInfo *vi = config ? glXGetVisualFromFBConfig(d, config) : nullptr;
    if (want < 0 || !vi) {
        std::fprintf(stderr, "reference: no 640x480 mode or no matching framebuffer\n");
        return 1;
    }
    const Window root = RootWindow(d, scr);
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(d, root, vi->visual, AllocNone);
    swa.override_redirect = True;
    swa.event_mask = KeyPressMask;
    const Window w = XCreateWindow(d, root, 0, 0, scene::width, scene::height, 0, vi->depth, InputOutput, vi->visual,
                                   CWColormap | CWOverrideRedirect | CWEventMask, &swa);
    const GLXWindow gw = glXCreateWindow(d, config, w, nullptr);
    GLXContext ctx = glXCreateNewContext(d, config, GLX_RGBA_TYPE, nullptr, True);
    // As the viewer does: the desktop as RandR shows it, for when the switch back below is refused.
    const desktop::state desktop_was = desktop::current(d);
    XF86VidModeSwitchToMode(d, scr, modes[want]);
    XF86VidModeSetViewPort(d, scr, 0, 0);
    XMapRaised(d, w);
    XSync(d, False);
    XGrabKeyboard(d, w, True, GrabModeAsync, GrabModeAsync, CurrentTime);
    glXMakeContextCurrent(d, gw, gw, ctx);

    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    const float *clear = scene::clear_colour;
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, scene::light_diffuse);
    glLightfv(GL_LIGHT0, GL_POSITION, scene::light_position);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    zorvi = Group01_binding();

    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGTERM, on_stop_signal);
    bool esc = false;
    while (!esc && !stop_signal) {
        camera();
        oggetto(d, gw);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress && XLookupKeysym(&e.xkey, 0) == XK_Escape) esc = true;
        }
    }

    desktop::catch_errors();
    glXMakeContextCurrent(d, None, None, nullptr);
    glXDestroyContext(d, ctx);
    glXDestroyWindow(d, gw);
    XUngrabKeyboard(d, CurrentTime);
    XDestroyWindow(d, w);
    XF86VidModeSwitchToMode(d, scr, modes[0]);  // the first mode line is the current one
    XFree(modes);
    XFree(vi);
    XFree(configs);
    const std::string why = desktop::restore(d, desktop_was);
    XCloseDisplay(d);
    if (!why.empty()) {
        std::fprintf(stderr, "reference: could not restore the desktop's display mode: %s\n", why.c_str());
        return 1;
    }
    return stop_signal ? 128 + stop_signal : 0;
}
