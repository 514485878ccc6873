// Every fuzz target over its seeds and regression inputs, as ordinary tests:
// a fault found once stays mended.
#include "tests/fuzz/fz_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

// Test names and failure reports show the target's name.
void PrintTo(const FzTarget& target, std::ostream* out) {
    *out << target.name;
}

namespace {

std::vector<std::filesystem::path> Inputs(const std::string& kind, const std::string& target) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder =
        std::filesystem::path(MEADOW_FUZZ_CORPUS_DIR) / kind / target;
    // With an error code, a missing folder gives an empty range instead of an exception, so a
    // target may have no regressions folder.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    // Directory order is unspecified; sorting makes runs and their reports repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

// A file that cannot be opened reads as empty, and the target then runs on zero bytes.
std::vector<uint8_t> Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class FuzzReplay : public ::testing::TestWithParam<FzTarget> {};

TEST_P(FuzzReplay, SeedsAndRegressionInputsRunClean) {
    const FzTarget target = GetParam();
    const std::vector<std::filesystem::path> seeds = Inputs("seeds", target.name);
    // Nonfatal, so a target without seeds still runs its regression inputs.
    EXPECT_FALSE(seeds.empty()) << "no seeds for " << target.name;
    for (const char* kind : {"seeds", "regressions"})
        for (const std::filesystem::path& path : Inputs(kind, target.name)) {
            // Adds the input's path to a failure reported below.
            SCOPED_TRACE(path.string());
            const std::vector<uint8_t> bytes = Read(path);
            EXPECT_EQ(target.entry(bytes.data(), bytes.size()), 0);
        }
}

// The call fills in count, so it has to come before the end pointer is formed from it.
std::vector<FzTarget> AllTargets() {
    uint32_t count = 0;
    const FzTarget* targets = FzTargets(&count);
    return std::vector<FzTarget>(targets, targets + count);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(AllTargets()),
                         [](const ::testing::TestParamInfo<FzTarget>& info) {
                             // Becomes part of the test's name, where googletest takes letters,
                             // digits and underscores and no duplicates.
                             return std::string(info.param.name);
                         });

} // namespace
