// Checks of the capture's outputs against each other, the data files and
// the kind of file each names; the frame folder's lock.
#include "outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#endif

#include "app/script.h"
#include "base/data.h"
#include "paths.h"
#include "same_file.h"
#include "text_screen.h"
#include "video_out.h"

namespace {

// What an existing name is when it is not a regular file, or null.
const char *special_kind(const char *path) {
    // The call follows symbolic links, so a link to a device counts as a device. A name that
    // cannot be looked up gives null just as a regular file does, so an output still to be created
    // passes.
    struct stat st;
    if (stat(path, &st) != 0) return nullptr;
    switch (st.st_mode & S_IFMT) {
    case S_IFREG:
        return nullptr;
    case S_IFDIR:
        return "a folder";
#ifdef S_IFIFO
    case S_IFIFO:
        return "a named pipe";
#endif
    case S_IFCHR:
        return "a device";
    // Block devices and sockets land here.
    default:
        return "not a regular file";
    }
}

#ifndef _WIN32 // the frame folder is locked on POSIX systems only
// Held open from a successful lock until unlock_out_dir, since closing the descriptor drops the
// flock; -1 means no lock is held.
int out_lock = -1;
std::string out_lock_path;
#endif

} // namespace

// Stops at the first problem, with name clashes tested before file kinds.
int check_outputs(const CaptureOptions &o, ToolError *error) {
    const struct {
        const char *option, *path;
    } outputs[] = {{"--out", o.out_dir},
                   {"--wav", o.wav_path},
                   {"--video", o.video_path},
                   {"--sheet", o.sheet_path},
                   {"--subtitles", o.subtitles_path}};
    const int count = sizeof outputs / sizeof outputs[0];
    for (int i = 0; i < count; i++) {
        if (!outputs[i].path) continue;
        // Starting past i compares each pair once and no output with itself.
        for (int j = i + 1; j < count; j++) {
            if (!outputs[j].path || !same_file(outputs[i].path, outputs[j].path)) continue;
            tool_error(error, "%s and %s name the same file, %s: each output needs its own",
                       outputs[i].option, outputs[j].option, outputs[j].path);
            return 2;
        }
        for (const char *name : data_file_names) {
            char data[TOOL_PATH_MAX + DATA_NAME_MAX + 2];
            if (!data_file_path(name, data, sizeof data) || !same_file(outputs[i].path, data))
                continue;
            tool_error(error, "%s names the data file %s, which the capture reads",
                       outputs[i].option, data);
            return 2;
        }
    }
    // A pipe or a device takes a stream written once from start to end:
    // WAV and Matroska can be, an MP4 index and a sheet written whole
    // cannot.
    const char *kind = o.sheet_path ? special_kind(o.sheet_path) : nullptr;
    if (kind) {
        tool_error(error, "--sheet: %s is %s; the sheet is written as a file", o.sheet_path, kind);
        return 2;
    }
    kind = o.video_path ? special_kind(o.video_path) : nullptr;
    // The format is tested before it indexes the table, since -1 means none was set. WebM is a
    // form of Matroska, so both can be streamed.
    const bool matroska =
        o.video_format >= 0 && (!strcmp(video_formats[o.video_format].muxer, "matroska") ||
                                !strcmp(video_formats[o.video_format].muxer, "webm"));
    // A folder is refused whatever the format. A named pipe passes with a .mkv name but returns 2
    // with an MP4 one.
    if (kind && (!strcmp(kind, "a folder") || !matroska)) {
        tool_error(error,
                   "--video: %s is %s; only a .mkv or .webm video can be written to a pipe or a "
                   "device",
                   o.video_path, kind);
        return 2;
    }
    kind = o.subtitles_path ? special_kind(o.subtitles_path) : nullptr;
    if (kind) {
        tool_error(error, "--subtitles: %s is %s; the captions are written as a file",
                   o.subtitles_path, kind);
        return 2;
    }
    kind = o.wav_path ? special_kind(o.wav_path) : nullptr;
    // Only a folder is refused here, as a WAV may go to a pipe or a device.
    if (kind && !strcmp(kind, "a folder")) {
        tool_error(error, "--wav: %s is a folder", o.wav_path);
        return 2;
    }
    return 0;
}

int wait_for_reader(const char *path, const volatile std::sig_atomic_t *stop, bool quiet) {
#ifdef _WIN32
    (void)path, (void)stop, (void)quiet;
    return -1;
#else
    struct stat st;
    if (!path || stat(path, &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
    // Opened without blocking, so that a stop signal is heard meanwhile.
    for (bool told = false;; told = true) {
        const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // ENXIO means that no reader has the pipe open yet, the one case worth another try. Any
        // other error gives -1, the same answer as for a path that is no pipe.
        if (fd >= 0 || errno != ENXIO) return fd >= 0 ? fd : -1;
        // Tested after the open, so a reader already present wins over a stop; otherwise a stop is
        // noticed within about one 50 ms sleep.
        if (*stop) return -2;
        if (!told && !quiet)
            fprintf(stderr, "resultro-capture: waiting for a program to read %s\n",
                    printable(path).c_str());
        usleep(50000);
    }
#endif
}

int lock_out_dir(const char *dir, ToolError *error) {
#ifdef _WIN32
    (void)dir, (void)error;
    return 1;
#else
    const std::string path = std::string(dir) + "/.resultro-capture.lock";
    for (int attempt = 0; attempt < 10; attempt++) {
        // Opened without truncation, because the file may hold the pid of a running holder that
        // the refusal below reports. Close-on-exec keeps a program started later from inheriting
        // the lock.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            return tool_error(error, "cannot create %s: %s", path.c_str(), strerror(errno));
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            char holder[32] = "";
            const ssize_t n = pread(fd, holder, sizeof holder - 1, 0);
            // An empty or failed read leaves an empty string, and the message then omits the
            // process.
            holder[n > 0 ? n : 0] = 0;
            close(fd);
            return tool_error(error,
                              "another resultro-capture%s%s%s is writing frames into %s; give each "
                              "capture its own --out folder",
                              holder[0] ? " (process " : "", holder, holder[0] ? ")" : "", dir);
        }
        // The lock of a file its last holder removed meanwhile holds nothing.
        struct stat held, now;
        // If the holder unlinks the file between this open and flock, the lock lands on a nameless
        // inode while another run can create and lock a new file. Comparing inode and device
        // catches that, and the loop tries again.
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
            held.st_dev == now.st_dev) {
            const std::string pid = std::to_string(getpid());
            // Emptied first, or pid 678 written over 12345 would read as 67845.
            if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
                // The pid only makes the message kinder; the lock holds.
            }
            out_lock = fd;
            out_lock_path = path;
            return 1;
        }
        close(fd);
    }
    return tool_error(error, "cannot lock %s", path.c_str());
#endif
}

void unlock_out_dir() {
#ifndef _WIN32
    // Makes a call without a lock, or a second call, do nothing.
    if (out_lock < 0) return;
    // Removed while the lock is still held: after the close, another run could lock this same file
    // and then lose its name.
    unlink(out_lock_path.c_str());
    close(out_lock);
    out_lock = -1;
#endif
}
