// The committed data files are exactly what make-assets writes today.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "scratch_dir.h"

namespace {

std::vector<char> read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(Assets, CommittedFilesMatchAFreshBuild) {
    const std::string tool = std::string(RESULTRO_BIN_DIR) + "/make-assets" RESULTRO_EXE_SUFFIX;
    if (!exists(tool)) GTEST_SKIP() << "make-assets not built (RESULTRO_TOOLS=OFF)";

    ScratchDir scratch("resultro-assets-");
    ASSERT_TRUE(scratch.ok());
    const std::string dir = scratch.path() + "/out";
    // Quotes around the arguments only: Windows' shell strips a leading one.
    const std::string command = tool + " \"" + dir + "\" > \"" + scratch.path() + "/log.txt\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    for (const char *name :
         {"font.bmp", "sfondo1.bmp", "sfondo2.bmp", "sfondo3.bmp", "strudel.xm"}) {
        const std::vector<char> fresh = read_all(dir + "/" + name);
        const std::vector<char> committed =
            read_all(std::string(RESULTRO_SOURCE_DIR) + "/data/" + name);
        EXPECT_FALSE(fresh.empty()) << name;
        EXPECT_TRUE(fresh == committed)
            << "data/" << name << " differs from what make-assets writes now; regenerate "
            << "it from the repository root with: build/bin/make-assets --force data";
    }
}

} // namespace
