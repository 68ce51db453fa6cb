// Path forming, the processor check and the shut-down of nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/display.h"
#include "app/frame.h"
#include "app/startup.h"
#include "base/data.h"

namespace fs = std::filesystem;

namespace {

class InScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        old_dir = fs::current_path();
        dir = fs::temp_directory_path() / ("resultro-startup-" + std::to_string(getpid()));
        fs::create_directories(dir / "data");
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }
    void write(const std::string &name, const std::string &bytes) {
        FILE *f = fopen(("data/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    fs::path old_dir, dir;
};

TEST_F(InScratchDir, OpenDataFileReadsFromDataFolder) {
    write("hello.bin", "abc");
    FILE *f = open_data_file("hello.bin");
    ASSERT_NE(f, nullptr);
    char buf[4] = {};
    EXPECT_EQ(fread(buf, 1, 3, f), 3u);
    EXPECT_STREQ(buf, "abc");
    fclose(f);
    EXPECT_EQ(open_data_file("missing.bin"), nullptr);
}

TEST_F(InScratchDir, NamesThatDoNotFitThePathFail) {
    // "data/" + 122 characters + terminator fill the 128 bytes exactly.
    std::string fits(122, 'a');
    std::string too_long(123, 'a');
    write(fits, "x");
    // A cut name would open this file instead of failing.
    write(too_long.substr(0, 122), "x");
    FILE *f = open_data_file(fits.c_str());
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(open_data_file(too_long.c_str()), nullptr);
    EXPECT_EQ(open_data_file(std::string(500, 'b').c_str()), nullptr);
}

// Only a regular file is data: a folder fails, and a named pipe or a
// device fails at once rather than holding start-up in open() or feeding
// it for ever.
TEST_F(InScratchDir, DataThatIsNotARegularFileFailsAtOnce) {
    fs::create_directories(dir / "data" / "folder.bmp");
    std::vector<std::string> names = {"folder.bmp"};
#ifndef _WIN32
    ASSERT_EQ(mkfifo("data/pipe.xm", 0600), 0);
    fs::create_symlink("/dev/zero", dir / "data" / "zeros.bmp");
    names.insert(names.end(), {"pipe.xm", "zeros.bmp"});
#endif
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(open_data_file(name.c_str()), nullptr);
        size_t size = 7;
        EXPECT_EQ(read_data_file(name.c_str(), &size), nullptr);
        EXPECT_EQ(size, 7u);
    }
}

// One limit for every data file, asked before a byte is read: a file one
// byte past it (a hole, taking no room) fails as too big, one at it opens.
TEST_F(InScratchDir, DataLongerThanTheLimitIsRefusedBeforeItIsRead) {
    for (const auto &[name, length] : {std::pair<const char *, size_t>{"at.bmp", DATA_FILE_MAX},
                                       {"past.bmp", DATA_FILE_MAX + 1},
                                       {"far.xm", size_t(2) << 30}}) {
        write(name, "BM");
        fs::resize_file(dir / "data" / name, length);
    }
    FILE *at = open_data_file("at.bmp");
    ASSERT_NE(at, nullptr);
    fclose(at);
    for (const char *name : {"past.bmp", "far.xm"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_EQ(open_data_file(name), nullptr);
        EXPECT_EQ(errno, EFBIG);
        size_t size = 7;
        errno = 0;
        EXPECT_EQ(read_data_file(name, &size), nullptr);
        EXPECT_EQ(errno, EFBIG);
        EXPECT_EQ(size, 7u);
    }
}

// The platform names the data folder; names are looked up there alone.
TEST_F(InScratchDir, DataRootIsThePlatformsSetting) {
    fs::create_directories(dir / "elsewhere");
    FILE *f = fopen((dir / "elsewhere" / "x.bin").string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("elsewhere", f);
    fclose(f);
    data_use_root((dir / "elsewhere").string().c_str());
    size_t size = 0;
    unsigned char *bytes = read_data_file("x.bin", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), size), "elsewhere");
    free(bytes);
    EXPECT_EQ(read_data_file("missing.bin", &size), nullptr);
    data_use_root(nullptr);
    EXPECT_STREQ(data_root(), "data");
    EXPECT_EQ(open_data_file("x.bin"), nullptr);
}

// The core runs on its own: with no platform installed the null layer
// shows the frames and the no-sound driver plays the music.
TEST(Startup, TheCoreRunsWithoutAPlatform) {
    data_use_root(RESULTRO_SOURCE_DIR "/data");
    ASSERT_EQ(startup(), 1);
    play_for(0);
    EXPECT_EQ(shutdown(), 1);
    data_use_root(nullptr);
}

// The check reads the processor's own answer: it agrees with the
// compiler's reading of the same feature bit.
TEST(Startup, ProcessorCheckAgreesWithTheCompilersReading) {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    EXPECT_EQ(has_mmx() != 0, __builtin_cpu_supports("mmx") != 0);
#else
    EXPECT_NE(has_mmx(), 0) << "only x86 processors can lack it";
#endif
}

int closes = 0;
int dummy_open(const char *, int, int) {
    return 1;
}
int dummy_present(const uint32_t *) {
    return 1;
}
int dummy_close() {
    return ++closes, 7;
}
const DisplayLayer dummy_layer = {dummy_open, dummy_present, dummy_close};

// A start-up that fails at its first steps leaves the music library
// untouched; shutting down must not reach into it.
TEST_F(InScratchDir, ShutdownAfterAStartUpThatFailedEarly) {
    display_use(&dummy_layer);
    EXPECT_EQ(startup(), 0); // no background images here
    EXPECT_EQ(shutdown(), 7);
    EXPECT_EQ(shutdown(), 7); // and again, with nothing left
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(frame_buffer, nullptr);
    display_use(nullptr);
}

} // namespace
