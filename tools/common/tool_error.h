// The tools' one form of failure: the step that fails writes one line,
// what failed and why, and returns 0; the tool's main says it once.
#pragma once
#include <cstdarg>
#include <cstdio>

// The longest path a message names; a message holds two and a reason.
constexpr int TOOL_PATH_MAX = 4096;

struct ToolError {
    char text[2 * TOOL_PATH_MAX + 512] = "";
};

// Writes the message (printf's format) and returns 0, the failed step's
// result, so that a step can end with "return tool_error(error, ...)".
__attribute__((format(printf, 2, 3))) inline int tool_error(ToolError *error, const char *format,
                                                            ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error->text, sizeof error->text, format, args);
    va_end(args);
    return 0;
}
