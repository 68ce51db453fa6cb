// The data files: the folder they are read from, which the platform names
// (by default "data" in the working directory), and the files start-up
// reads. Their names come with the show's tables (app/script.h).
#pragma once
#include <cstddef>
#include <cstdio>

// The files start-up reads, in the order it reads them.
enum DataFile {
    DATA_BACKGROUND_1,
    DATA_BACKGROUND_2,
    DATA_BACKGROUND_3,
    DATA_FONT,
    DATA_MODULE,
    DATA_FILE_COUNT
};
// The longest a data file may be (a picture, the font, the module): the
// program, the capture, the preflight and make-show all refuse a longer
// one before reading it, so no file can take the memory a whole show
// would need. Ours are at most 224 KiB.
constexpr size_t DATA_FILE_MAX = 64 * 1024 * 1024;

// Longest bare name open_data_file accepts (the folder's own name may be
// up to 4095 bytes).
constexpr size_t DATA_NAME_MAX = 122;

// Names the folder the data files are read from; null restores "data".
// The text is copied.
void data_use_root(const char *folder);
const char *data_root();

// Opens "<root>/<name>" for binary reading; null when the name is longer
// than DATA_NAME_MAX (a name cut short would open another file), the file
// is not a regular file (a folder, a pipe, a device; errno EISDIR or
// EINVAL), it is longer than DATA_FILE_MAX (errno EFBIG) or it cannot be
// opened. The caller closes it.
FILE *open_data_file(const char *name);

// Forms the path open_data_file opens into path; 0 when it does not fit.
int data_file_path(const char *name, char *path, size_t size);

// Reads a data file whole into a heap block the caller frees; null on
// failure (size untouched), errno EFBIG for one that grew past
// DATA_FILE_MAX while read.
unsigned char *read_data_file(const char *name, size_t *size);
