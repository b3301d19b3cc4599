// Replays a fuzz target's checked-in corpus: every input runs through the
// target as the fuzzer runs it, so that what a campaign once found stays
// fixed.  The target ends the program on a finding; the input's name is
// printed first.  FUZZ_CORPUS_DIR names another directory to replay (a
// campaign's corpus, findings), or one input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FUZZ_SUITE, EveryInputRunsClean)
{
    const char* other = std::getenv("FUZZ_CORPUS_DIR");
    const std::filesystem::path dir = other && *other ? other : CORPUS_DIR;
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_regular_file(dir))
        inputs.push_back(dir);
    else
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file())
                inputs.push_back(e.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << dir;
    for (const auto& path : inputs) {
        std::printf("input %s\n", path.filename().c_str());
        std::fflush(stdout);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
}

}  // namespace
