// The main of every test program: the global test environment. Before any
// test runs, the home folder, the user and common data folders and the
// temporary folder point into a tree of this program's own under the
// machine's temporary folder, so that no test reaches the real home, and
// whatever a test leaves behind goes with the tree when the program ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {
namespace fs = std::filesystem;

// Makes the tree and points the environment into it; empty when it cannot.
std::string MakeDataFolders(const char* program) {
    const char* base = std::getenv("TMPDIR");
    std::string parent = base != nullptr && base[0] == '/' ? base : "/tmp";
    std::string name = fs::path(program).filename().string();
    std::string pattern = parent + "/meadow-" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return std::string();
    const struct {
        const char* variable;
        const char* folder;
    } folders[] = {{"HOME", "home"},
                   {"XDG_DATA_HOME", "user"},
                   {"MEADOW_COMMON_DATA", "common"},
                   {"TMPDIR", "tmp"}};
    for (const auto& f : folders) {
        std::string path = pattern + "/" + f.folder;
        std::error_code error;
        fs::create_directory(path, error);
        if (error || setenv(f.variable, path.c_str(), 1) != 0)
            return std::string();
    }
    return pattern;
}
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string root = MakeDataFolders(argv[0]);
    if (root.empty()) {
        std::fprintf(stderr, "test: no temporary folder for the data folders\n");
        return 2;
    }
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    fs::remove_all(root, ignored); // does not follow links
    return result;
}
