// Console programs on Windows: the console shows their text as UTF-8, the
// code page their manifest gives file names and arguments, and gets its
// own code page back at exit.
#include <windows.h>

#include <cstdlib>

namespace {

UINT console_before = 0;

void restore_console() {
    SetConsoleOutputCP(console_before);
}

struct Utf8Console {
    Utf8Console() {
        console_before = GetConsoleOutputCP();
        if (console_before && console_before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
            atexit(restore_console);
    }
} utf8_console;

} // namespace
