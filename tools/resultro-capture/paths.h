// File names as the capture is given them, UTF-8 on every system (the
// Windows program's manifest makes it its code page), as filesystem paths:
// a plain path would read the bytes in the C library's locale instead.
#pragma once
#include <filesystem>

inline std::filesystem::path utf8_path(const char *name) {
    return std::filesystem::u8path(name);
}
