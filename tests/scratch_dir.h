// A fresh folder in the system's temporary folder for one test, removed
// with everything in it afterwards; optionally holding data/ and entered
// as the working folder meanwhile.
#pragma once
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class ScratchDir {
  public:
    enum Mode { STAY, ENTER_WITH_DATA };

    explicit ScratchDir(const char *prefix, Mode mode = STAY) : mode_(mode) {
        namespace fs = std::filesystem;
        std::error_code ec;
        const fs::path base = fs::temp_directory_path(ec);
        std::random_device random;
        for (int i = 0; i < 100 && !ec && path_.empty(); ++i) {
            const fs::path p = base / (prefix + std::to_string(random()));
            if (fs::create_directory(p, ec)) path_ = p.string();
        }
        if (path_.empty() || mode == STAY) return;
        old_ = fs::current_path(ec);
        if (!ec) fs::create_directory(fs::path(path_) / "data", ec);
        if (!ec) fs::current_path(path_, ec);
        entered_ = !ec;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (entered_) std::filesystem::current_path(old_, ec);
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // Made (and entered, if asked).
    bool ok() const { return !path_.empty() && (mode_ == STAY || entered_); }
    const std::string &path() const { return path_; }

  private:
    Mode mode_;
    std::string path_;
    std::filesystem::path old_;
    bool entered_ = false;
};
