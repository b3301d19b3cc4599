// The boot-loader block map: page 0 of block 0 carries, per socket, the
// physical blocks of logical blocks 1..32 and the SmartMedia code of the
// page as changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_Skip_ECC_BL.h"
#include "partition_fixture.h"
#include "sm_check.h"

namespace {

using partition_tests::Map;

class BootMap : public partition_tests::SchemeTest {
protected:
    void SetUp() override
    {
        partition_tests::SchemeTest::SetUp();
        for (int n = 1; n <= 16; ++n) {
            const std::string p = "QMP Partition " + std::to_string(n);
            const bool used = n <= 2;
            Set(p + " Start", n == 1 ? 0 : used ? 100 : 0xFFFFFFFFu);
            Set(p + " End", n == 1 ? 99 : used ? 1023 : 0xFFFFFFFFu);
            Set(p + " Length", n == 1 ? 90 : used ? 900 : 0);
        }
    }
    // Checks a device's page 0 of block 0 against the image page, its map
    // and the code of every 256-byte chunk, recomputed apart.
    void CheckBootPage(int s, const std::vector<std::uint8_t>& map)
    {
        const auto page = bench->Device(s).Page(0, 0);
        std::vector<std::uint8_t> image(bench->PageBytes());
        bench->PatternPage(0, 0, image.data());
        for (std::uint32_t i = 0; i < 2048; ++i) {
            const std::uint8_t want = i >= 8 && i < 40 ? map[i - 8] : image[i];
            ASSERT_EQ(page[i], want) << "DUT " << s + 1 << " byte " << i;
        }
        for (std::uint32_t j = 0; j < 8; ++j) {
            const auto ecc = partition_tests::SmReference(&page[256 * j]);
            EXPECT_EQ(page[2048 + 4 * j], ecc[1]) << s << " chunk " << j;
            EXPECT_EQ(page[2048 + 4 * j + 1], ecc[0]) << s << " chunk " << j;
            EXPECT_EQ(page[2048 + 4 * j + 2], ecc[2]) << s << " chunk " << j;
            EXPECT_EQ(page[2048 + 4 * j + 3], 0xFF);
        }
        for (std::uint32_t i = 2048 + 32; i < 2176; ++i)
            ASSERT_EQ(page[i], 0xFF) << s << " spare byte " << i;
    }
};

TEST_F(BootMap, EverySocketGetsItsOwnMapInPageZero)
{
    ASSERT_EQ(Init(261), "");
    EXPECT_FALSE(bench->Scheme()->HasSpecialBBmark());
    EXPECT_EQ(bench->Scheme()->GetSpecialBBmark(), nullptr);
    Bad(1, {3});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(T(3), (Map{3, 4, 3, 3}));

    std::vector<std::uint8_t> plain, dut2;
    for (std::uint8_t b = 1; b <= 32; ++b) {
        plain.push_back(b);
        dut2.push_back(b < 3 ? b : std::uint8_t(b + 1));
    }
    const auto* scheme = static_cast<const BBMgr_Skip_ECC_BL*>(bench->Scheme());
    EXPECT_EQ(scheme->BootMap(0)[32], 33);
    EXPECT_EQ(scheme->BootMap(1)[32], 34);
    EXPECT_EQ(scheme->BootMap(0)[33], 0xFF);

    bench->SetPatternImage(1024);
    ASSERT_FALSE(bench->Program(bench->WholeImage()).failed());
    CheckBootPage(0, plain);
    CheckBootPage(1, dut2);
    CheckBootPage(2, plain);
    CheckBootPage(3, plain);
    EXPECT_NE(bench->Device(0).Page(0, 0), bench->Device(1).Page(0, 0));

    // Every other page is the image's, spare area included.
    std::vector<std::uint8_t> image(bench->PageBytes());
    bench->PatternPage(0, 1, image.data());
    EXPECT_EQ(bench->Device(1).Page(0, 1), image);
    bench->PatternPage(5, 0, image.data());
    EXPECT_EQ(bench->Device(1).Page(6, 0), image);
}

TEST_F(BootMap, BlocksOutsideThePartitionsReadAsErased)
{
    Set("QMP Partition 1 End", 9);
    Set("QMP Partition 1 Length", 5);
    Set("QMP Partition 2 Start", 40);
    Set("QMP Partition 2 Length", 900);
    ASSERT_EQ(Init(261), "");
    Bad(0, {2});
    ASSERT_EQ(PowerUp(), "");
    const auto* scheme = static_cast<const BBMgr_Skip_ECC_BL*>(bench->Scheme());
    EXPECT_EQ(scheme->BootMap(0)[0], 1);
    EXPECT_EQ(scheme->BootMap(0)[1], 3);
    EXPECT_EQ(scheme->BootMap(0)[8], 10);  // spare blocks of partition 1 are mapped too
    for (int i = 9; i < 33; ++i)
        EXPECT_EQ(scheme->BootMap(0)[i], 0xFF) << i;
}

TEST_F(BootMap, DestructionLine)
{
    ASSERT_EQ(Init(261), "");
    platform::DebugConsoleClear();
    bench->Destroy();
    EXPECT_EQ(platform::DebugConsoleText().rfind("BBMgr_Skip_ECC_BL: dtor\n", 0), 0u);
    EXPECT_TRUE(host->EndJob().clean());
}

}  // namespace
