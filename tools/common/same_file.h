// Whether two names reach one file, however spelt (links, "./", "..",
// another case of a relative path): the tools refuse an output that would
// be written over one of their inputs or over another output.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

// The names are UTF-8 on every system (the Windows programs' manifest makes
// it their code page). Where both exist: the same file; where either does
// not yet: the same place once links are followed.
inline bool same_file(const std::string &name_a, const std::string &name_b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path a = fs::u8path(name_a), b = fs::u8path(name_b);
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec) && !ec;
    const fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
    if (ec) return false;
    const fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    return !ec && pa == pb;
}
