// File names as the capture is given them, UTF-8 on every system (the
// Windows program's manifest makes it its code page), as filesystem paths:
// a plain path would read the bytes in the C library's locale instead.
#pragma once
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

inline std::filesystem::path utf8_path(const char *name) {
    return std::filesystem::u8path(name);
}

// Puts a finished file in the place of any old one (C's rename refuses an
// existing name on Windows); the error's text, or an empty one.
inline std::string replace_file(const char *from, const char *to) {
    std::error_code ec;
    std::filesystem::rename(utf8_path(from), utf8_path(to), ec);
    return ec ? ec.message() : std::string();
}

// Whether a file name ends in ending (lower case), in any case; a bare
// ending names no file.
inline bool ends_with(const char *name, const char *ending) {
    const size_t length = strlen(name), n = strlen(ending);
    if (length <= n) return false;
    for (size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(name[length - n + k])) != ending[k])
            return false;
    return true;
}
