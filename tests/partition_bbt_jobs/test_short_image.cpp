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

// Partition 1 of the "QMP" set holds the image (blocks 0-39, 30 of them
// used); `top` adds partition 2 at the device's top with two blocks.
std::vector<SettingSpec> Qmp(bool top)
{
    std::vector<QmpPart> parts = {{0, 39, 30}};
    if (top)
        parts.push_back({1000, 1023, 2});
    return QmpPartitions(parts);
}

// The multi bad block layout: block 0 in place, 1-2 as a pair, then skip.
std::vector<SettingSpec> Mbbs()
{
    std::vector<SettingSpec> v = MbbsPartitions({{0, 1, 1}, {1, 2, 2}, {3, 27, 37}});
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
