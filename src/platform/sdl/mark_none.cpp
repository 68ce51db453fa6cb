// The first-frame mark where the window system has no place for it.
#include "platform/sdl/sdl_platform.h"

void sdl_mark_presented(SDL_Window *) {}
