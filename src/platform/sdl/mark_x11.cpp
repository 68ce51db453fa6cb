// The first-frame mark on X: a property on the show's window.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/sdl/sdl_platform.h"

void sdl_mark_presented(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display *x = info.info.x11.display;
    const Atom mark = XInternAtom(x, "_RESULTRO_PRESENTED", False);
    const long one = 1;
    XChangeProperty(x, info.info.x11.window, mark, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&one), 1);
    XFlush(x);
}
