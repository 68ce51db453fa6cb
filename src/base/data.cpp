// The data folder and reading its files whole.
#include "base/data.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr size_t ROOT_MAX = 4096;
char root[ROOT_MAX] = "data";

} // namespace

void data_use_root(const char *folder) {
    if (!folder || !*folder || strlen(folder) >= ROOT_MAX) folder = "data";
    memmove(root, folder, strlen(folder) + 1);
}

const char *data_root() {
    return root;
}

int data_file_path(const char *name, char *path, size_t size) {
    if (!name || strlen(name) > DATA_NAME_MAX) return 0;
    const int n = snprintf(path, size, "%s/%s", root, name);
    return n >= 0 && static_cast<size_t>(n) < size;
}

FILE *open_data_file(const char *name) {
    char path[ROOT_MAX + DATA_NAME_MAX + 2];
    if (!data_file_path(name, path, sizeof path)) return nullptr;
    // A named pipe would hold start-up in open() for ever, a device feed it
    // without end: only a regular file is data.
    struct stat st;
    if (stat(path, &st) == 0 && (st.st_mode & S_IFMT) != S_IFREG) {
        errno = (st.st_mode & S_IFMT) == S_IFDIR ? EISDIR : EINVAL;
        return nullptr;
    }
    FILE *file = fopen(path, "rb");
    // Asked of the file opened, not of the name: it may have been replaced.
    // A size too large for the system's own record of it is too large.
    struct stat opened;
    if (file && (fstat(fileno(file), &opened) != 0 || opened.st_size < 0 ||
                 static_cast<unsigned long long>(opened.st_size) > DATA_FILE_MAX)) {
        fclose(file);
        errno = EFBIG;
        return nullptr;
    }
    return file;
}

unsigned char *read_data_file(const char *name, size_t *size) {
    FILE *file = open_data_file(name);
    if (!file) return nullptr;
    unsigned char *bytes = nullptr;
    size_t used = 0, capacity = 0;
    bool ok = true;
    for (;;) {
        if (used > DATA_FILE_MAX) {
            ok = false;
            errno = EFBIG;
            break;
        }
        if (used == capacity) {
            const size_t grown = capacity ? capacity * 2 : 65536;
            auto *more = static_cast<unsigned char *>(realloc(bytes, grown));
            if (!more) {
                ok = false;
                break;
            }
            bytes = more;
            capacity = grown;
        }
        const size_t n = fread(bytes + used, 1, capacity - used, file);
        used += n;
        if (n == 0) {
            ok = !ferror(file);
            break;
        }
    }
    const int saved = errno;
    fclose(file);
    if (!ok) {
        free(bytes);
        errno = saved;
        return nullptr;
    }
    *size = used;
    return bytes;
}
