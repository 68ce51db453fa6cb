// Which files in the source tree's data/ are make-assets' own: listed in
// data/make-assets.sha256 and still holding the bytes listed there. Tests
// of what make-assets makes apply to those; an organiser's own pictures or
// music get only the checks every edition must pass.
#pragma once
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sha256.h"

inline std::vector<uint8_t> read_whole_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

// The names listed in dir's record, with their checksums, in its order.
inline std::vector<std::pair<std::string, std::string>> listed_files(const std::string &dir) {
    std::vector<std::pair<std::string, std::string>> listed;
    std::ifstream in(dir + "/make-assets.sha256");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back(); // a checkout's CR LF
        if (line.size() > 66 && line.compare(64, 2, "  ") == 0)
            listed.emplace_back(line.substr(66), line.substr(0, 64));
    }
    return listed;
}

inline std::set<std::string> own_data_files(const std::string &dir = RESULTRO_SOURCE_DIR "/data") {
    std::set<std::string> own;
    for (const auto &[name, sum] : listed_files(dir)) {
        const std::vector<uint8_t> bytes = read_whole_file(dir + "/" + name);
        if (!bytes.empty() && sha256_hex(bytes.data(), bytes.size()) == sum) own.insert(name);
    }
    return own;
}

inline bool own_data_file(const std::string &name) {
    return own_data_files().count(name) > 0;
}
