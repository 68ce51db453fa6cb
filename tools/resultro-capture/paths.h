// File names as the capture is given them, UTF-8 on every system (the
// Windows program's manifest makes it its code page), as filesystem paths:
// a plain path would read the bytes in the C library's locale instead.
#pragma once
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
