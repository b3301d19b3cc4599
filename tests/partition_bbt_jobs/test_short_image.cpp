// Table schemes whose two table copies are the device's last two logical
// blocks, in a job whose image ends far below them: the host walks only as
// far as the image, yet every socket must get the same table pages as with
// a whole-device image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_bench.h"

namespace {

using namespace jobbench;
using nandjob::SettingSpec;

constexpr u32 kUnused = 0xFFFFFFFF;

// Partition 1 of the "QMP" set holds the image (blocks 0-39, 30 of them
// used); `top` adds partition 2 at the device's top with two blocks.
std::vector<SettingSpec> Qmp(bool top)
{
    std::vector<SettingSpec> v;
    for (int n = 1; n <= 16; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        const bool used = n == 1 || (top && n == 2);
        v.push_back({p + "Start", n == 1 ? 0 : used ? 1000 : kUnused});
        v.push_back({p + "End", n == 1 ? 39 : used ? 1023 : kUnused});
        v.push_back({p + "Length", n == 1 ? 30u : used ? 2u : 0u});
    }
    return v;
}

// The multi bad block layout: block 0 in place, 1-2 as a pair, then skip.
std::vector<SettingSpec> Mbbs()
{
    const u32 parts[3][3] = {{0, 1, 1}, {1, 2, 2}, {3, 27, 37}};
    std::vector<SettingSpec> v;
    for (int i = 0; i < 3; ++i) {
        const std::string p = "ALG_MBBS: Partition " + std::to_string(i) + " ";
        v.push_back({p + "Start", parts[i][0]});
        v.push_back({p + "Length", parts[i][1]});
        v.push_back({p + "Size", parts[i][2]});
    }
    v.push_back({"MBBS BCH4: Blocks Group for U-Boot", 1u});
    return v;
}

struct Case {
    const char* name;
    u32 scheme;
    std::vector<SettingSpec> settings;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ShortImage : public ::testing::TestWithParam<Case> {};

TEST_P(ShortImage, TablePagesAreThoseOfAWholeDeviceImage)
{
    const Case& c = GetParam();
    const BadBySocket bad = {{{5}, {12, 13}, {}, {33}}};
    nandjob::Runner whole(Job(c.scheme, bad, 1024, c.settings));
    ExpectAllPassed(whole.Run());
    nandjob::Runner part(Job(c.scheme, bad, 30, c.settings));
    ExpectAllPassed(part.Run());
    for (int socket = 1; socket <= 4; ++socket) {
        const int dut = DutIndex(socket);
        for (u32 block : {1023u, 1022u}) {
            const Bytes want = whole.programmer().ReadPage(dut, block, 0);
            ASSERT_NE(want, Bytes(kPageBytes, 0xFF)) << "socket " << socket << " block " << block;
            for (u32 page = 0; page < 64; ++page)
                EXPECT_EQ(part.programmer().ReadPage(dut, block, page), whole.programmer().ReadPage(dut, block, page))
                    << "socket " << socket << " block " << block << " page " << page;
        }
        // Nothing else of the short job lies past the image's partition.
        for (u32 block = 40; block < 1022; ++block)
            for (u32 page = 0; page < 64; ++page)
                ASSERT_EQ(part.programmer().ReadPage(dut, block, page), Bytes(kPageBytes, 0xFF))
                    << "socket " << socket << " block " << block << " page " << page;
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ShortImage,
                         ::testing::Values(Case{"Uboot184", 184, Qmp(false)}, Case{"Mbbs249", 249, Mbbs()},
                                           Case{"Imx25_252", 252, Qmp(true)}, Case{"Sony308", 308, Qmp(false)}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
