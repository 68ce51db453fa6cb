// Reading the files a show build is given: regular files only, never more
// than a stated size, every refusal in words.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "show.h"

namespace {

std::string size_text(size_t bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

const char *kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

} // namespace

FileRead read_regular_file(const std::string &path, size_t limit, bool prefix_only,
                           std::string *bytes) {
    FileRead r;
    bytes->clear();
    // Not blocking: opening a named pipe would wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        r.missing = errno == ENOENT;
        r.why = errno == ELOOP ? "a loop of symbolic links" : strerror(errno);
        return r;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        r.why = strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        r.why = std::string(kind_of(st.st_mode)) + ", not a regular file";
    } else if (!prefix_only && static_cast<unsigned long long>(st.st_size) > limit) {
        r.why = "too big: " + std::to_string(static_cast<long long>(st.st_size)) +
                " bytes, at most " + size_text(limit);
    } else {
        // One byte past the limit tells a file that grew while read. The
        // buffer starts at the file's size and grows only if it grows.
        const size_t most = limit + 1;
        const unsigned long long stated = static_cast<unsigned long long>(st.st_size);
        const size_t first = stated < most ? static_cast<size_t>(stated) + 1 : most;
        bytes->resize(std::min(most, std::max<size_t>(first, 4096)));
        size_t used = 0;
        while (used < most) {
            if (used == bytes->size()) bytes->resize(std::min(most, 2 * bytes->size()));
            const ssize_t n = read(fd, &(*bytes)[used], bytes->size() - used);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.why = strerror(errno);
                break;
            }
            if (n == 0) break;
            used += static_cast<size_t>(n);
        }
        if (r.why.empty() && used > limit) {
            if (prefix_only)
                used = limit;
            else
                r.why = "too big: more than " + size_text(limit);
        }
        bytes->resize(r.why.empty() ? used : 0);
        r.ok = r.why.empty();
    }
    close(fd);
    return r;
}
