// The committed data files are exactly what make-assets writes today.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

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
    const std::string tool = std::string(RESULTRO_BIN_DIR) + "/make-assets";
    if (!exists(tool)) GTEST_SKIP() << "make-assets not built (RESULTRO_TOOLS=OFF)";

    char dir_template[] = "/tmp/resultro-assets-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::string command = "'" + tool + "' '" + dir + "' > /dev/null";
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
        std::remove((dir + "/" + name).c_str());
    }
    rmdir(dir.c_str());
}

} // namespace
