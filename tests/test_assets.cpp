// The data files make-assets wrote are exactly what it writes today, and
// its record of them says so; files an organiser brought are left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "own_data.h"
#include "scratch_dir.h"

namespace {

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Lengths around the padding's block boundaries, checked against sha256sum.
TEST(Assets, ChecksumsAreSha256) {
    const struct {
        std::string text;
        const char *digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sha256_hex(reinterpret_cast<const uint8_t *>(c.text.data()), c.text.size()),
                  c.digest)
            << c.text.size() << " bytes";
}

TEST(Assets, CommittedFilesMatchAFreshBuild) {
    const std::string tool = std::string(RESULTRO_BIN_DIR) + "/make-assets" RESULTRO_EXE_SUFFIX;
    if (!exists(tool)) GTEST_SKIP() << "make-assets not built (RESULTRO_TOOLS=OFF)";

    ScratchDir scratch("resultro-assets-");
    ASSERT_TRUE(scratch.ok());
    const std::string dir = scratch.path() + "/out";
    // Quotes around the arguments only: Windows' shell strips a leading one.
    // The font named where Debian puts it: the Windows program looks among
    // the installed fonts instead (Wine reaches this path on its Z: drive).
    const std::string command =
        tool + " --font \"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf\" \"" + dir +
        "\" > \"" + scratch.path() + "/log.txt\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // A fresh run lists all five files, with their true checksums.
    const auto fresh = listed_files(dir);
    ASSERT_EQ(fresh.size(), 5u);
    EXPECT_EQ(own_data_files(dir).size(), 5u) << "a checksum in the record is wrong";

    const std::string data = std::string(RESULTRO_SOURCE_DIR) + "/data";
    const std::set<std::string> own = own_data_files(data);
    for (const auto &entry : fresh) {
        const std::string &name = entry.first;
        if (!own.count(name)) {
            std::printf("data/%s is not make-assets' own (data/make-assets.sha256): left alone\n",
                        name.c_str());
            continue;
        }
        EXPECT_TRUE(read_whole_file(dir + "/" + name) == read_whole_file(data + "/" + name))
            << "data/" << name << " differs from what make-assets writes now; regenerate "
            << "it from the repository root with: build/bin/make-assets --force data";
    }
}

} // namespace
