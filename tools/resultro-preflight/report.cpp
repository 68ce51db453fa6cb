// The preflight's findings, printed as they come and counted.
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "text_screen.h"

namespace {

int saved_stderr = -1;
int problems = 0;
int warnings = 0;

} // namespace

void say(Finding finding, const char *topic, const char *format, ...) {
    static const char *const marks[] = {"ok      ", "warning ", "problem ", "note    "};
    if (finding == FOUND_PROBLEM) ++problems;
    if (finding == FOUND_WARNING) ++warnings;
    // Paths and names come from the machine: printed so that none can drive
    // the terminal.
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    std::printf("%s%s: %s\n", marks[finding], topic, printable(text, true).c_str());
    std::fflush(stdout);
}

int problems_found() {
    return problems;
}

int warnings_found() {
    return warnings;
}

void hush_libraries() {
    fflush(stderr);
    saved_stderr = dup(STDERR_FILENO);
#ifdef _WIN32
    const int null_fd = open("NUL", O_WRONLY);
#else
    const int null_fd = open("/dev/null", O_WRONLY);
#endif
    if (null_fd >= 0) {
        dup2(null_fd, STDERR_FILENO);
        close(null_fd);
    }
}

void unhush_libraries() {
    if (saved_stderr < 0) return;
    dup2(saved_stderr, STDERR_FILENO);
    close(saved_stderr);
    saved_stderr = -1;
}
