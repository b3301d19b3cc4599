// The partition schemes end to end on the simulated programmer: the NAND
// algorithm initializes the job, powers the four sockets up, programs and
// verifies the image; the devices' own bytes are then read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bch_check.h"
#include "sm_check.h"
#include "tests/nand/nand_rig.h"

namespace {

using nandtest::kBlockBytes;
using nandtest::kImageLayout;
using nandtest::kPageBytes;
using nandtest::Rig;
using testsupport::ImagePage;

constexpr std::uint32_t kBlockWords = kPageBytes * 64;

// Runs a job on the four sockets: initialize, power up, erase, program and
// verify the whole image.
struct Job {
    explicit Job(std::array<std::vector<std::uint32_t>, 4> bad)
        : rig(nandtest::Config(sim::ProgrammerConfig::Standard(), bad))
    {}
    void Set(const std::string& name, std::uint32_t v) { rig.host().SetValue(name, v); }
    void Image(std::uint32_t blocks)
    {
        image = nandtest::PatternImage(blocks);
        rig.host().SetImage(image);
    }
    // Only these logical blocks stay enabled for programming, so that a
    // test programs a few blocks of a whole-device image.
    void OnlyProgram(const std::vector<std::uint32_t>& keep)
    {
        for (std::uint32_t b = 0; b < 1024; ++b)
            if (std::find(keep.begin(), keep.end(), b) == keep.end())
                rig.host().BlockEnableSet(1, b, 0);
    }
    void Start()
    {
        auto r = rig.Init();
        ASSERT_FALSE(r.failed()) << r.error->text;
        r = rig.PowerUp();
        ASSERT_FALSE(r.failed()) << r.error->text;
    }
    void ProgramAndVerify()
    {
        const std::uint32_t blocks = std::uint32_t(image.size() / kBlockBytes);
        auto r = rig.Erase();
        ASSERT_FALSE(r.failed()) << r.error->text;
        ASSERT_EQ(r.result, 0);
        r = rig.Program(rig.Window(0, blocks, true));
        ASSERT_FALSE(r.failed()) << r.error->text;
        ASSERT_EQ(r.result, 0);
        r = rig.Verify(rig.Window(0, blocks, true));
        ASSERT_FALSE(r.failed()) << r.error->text;
        ASSERT_EQ(r.result, 0);
    }
    std::vector<std::uint8_t> Page(int dut, std::uint32_t block, std::uint32_t page)
    {
        return rig.dev(dut).ReadPage(block, page);
    }

    Rig rig;
    std::vector<std::uint8_t> image;
};

TEST(PartitionsOnTheProgrammer, DataOffsetPlacesImageBlocksBelowTheirNumber)
{
    Job job({{{}, {12}, {}, {15, 16}}});
    job.Set("Bad block handling type", 115);
    job.Set("QMP Max Partitions", 1);
    job.Set("QMP Data Offset", kBlockWords);
    job.Set("QMP Partition 0 Start", 10);
    job.Set("QMP Partition 0 End", 29);
    job.Set("QMP Partition 0 Length", 10);
    job.Image(30);
    ASSERT_NO_FATAL_FAILURE(job.Start());
    ASSERT_NO_FATAL_FAILURE(job.ProgramAndVerify());
    // Image blocks 11..20 on device blocks 10..19 plus each socket's skips.
    const std::vector<std::uint32_t> phys[4] = {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
                                                {10, 11, 13, 14, 15, 16, 17, 18, 19, 20},
                                                {10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
                                                {10, 11, 12, 13, 14, 17, 18, 19, 20, 21}};
    for (int s = 0; s < 4; ++s) {
        for (std::uint32_t k = 0; k < 10; ++k)
            EXPECT_EQ(job.Page(s, phys[s][k], 7), ImagePage(job.image, kImageLayout, 11 + k, 7)) << s << " " << k;
        for (std::uint32_t b : {0u, 9u, 22u, 29u})
            EXPECT_TRUE(job.rig.dev(s).PageErased(b, 7)) << s << " block " << b;
    }
}

TEST(PartitionsOnTheProgrammer, BootMapPerSocket)
{
    Job job({{{}, {3}, {}, {1, 2}}});
    job.Set("Bad block handling type", 261);
    // The codes fill the spare bytes where the factory mark lies: the image's
    // marks cannot be checked in that page.
    job.Set("Check BB Marker In DataFile", 0);
    for (int n = 1; n <= 16; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n);
        job.Set(p + " Start", n == 1 ? 0 : 0xFFFFFFFFu);
        job.Set(p + " End", n == 1 ? 59 : 0xFFFFFFFFu);
        job.Set(p + " Length", n == 1 ? 40 : 0);
    }
    job.Image(40);
    ASSERT_NO_FATAL_FAILURE(job.Start());
    ASSERT_NO_FATAL_FAILURE(job.ProgramAndVerify());
    const auto image = ImagePage(job.image, kImageLayout, 0, 0);
    for (int s = 0; s < 4; ++s) {
        const auto page = job.Page(s, 0, 0);
        for (std::uint8_t i = 0; i < 32; ++i) {
            std::uint8_t want = std::uint8_t(i + 1);
            if (s == 1 && want >= 3)
                want = std::uint8_t(want + 1);
            if (s == 3)
                want = std::uint8_t(want + 2);
            ASSERT_EQ(page[8 + i], want) << "DUT " << s + 1 << " entry " << int(i);
        }
        EXPECT_TRUE(std::equal(page.begin(), page.begin() + 8, image.begin()));
        EXPECT_TRUE(std::equal(page.begin() + 40, page.begin() + 2048, image.begin() + 40));
        for (std::uint32_t j = 0; j < 8; ++j) {
            const auto ecc = partition_tests::SmReference(&page[256 * j]);
            EXPECT_EQ(page[2048 + 4 * j], ecc[1]) << s << " chunk " << j;
            EXPECT_EQ(page[2048 + 4 * j + 1], ecc[0]) << s << " chunk " << j;
            EXPECT_EQ(page[2048 + 4 * j + 2], ecc[2]) << s << " chunk " << j;
            EXPECT_EQ(page[2048 + 4 * j + 3], 0xFF) << s << " chunk " << j;
        }
        EXPECT_EQ(job.Page(s, 0, 1), ImagePage(job.image, kImageLayout, 0, 1));
    }
}

TEST(PartitionsOnTheProgrammer, StrategyHolesStayUnwritten)
{
    Job job({{{5}, {}, {12}, {30}}});
    job.Set("Bad block handling type", 243);
    const std::uint32_t parts[3][3] = {{0, 10, 10}, {10, 10, 10}, {20, 20, 30}};
    for (int n = 0; n < 3; ++n) {
        const std::string p = "ALG_MBBS: Partition " + std::to_string(n);
        job.Set(p + " Start", parts[n][0]);
        job.Set(p + " Length", parts[n][1]);
        job.Set(p + " Size", parts[n][2]);
    }
    job.Image(50);
    ASSERT_NO_FATAL_FAILURE(job.Start());
    // The holes are left out of the blank check as well: DUT 3's block 13,
    // good but paired with its bad block 12, is not blank, yet the check
    // passes.
    job.rig.dev(2).WritePage(13, 0, std::vector<std::uint8_t>(kPageBytes, 0x00));
    job.rig.host().ClearLogs();
    auto r = job.rig.BlankCheck();
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(job.rig.host().MisCompares().empty());
    job.rig.dev(2).EraseBlockRaw(13);
    ASSERT_NO_FATAL_FAILURE(job.ProgramAndVerify());
    for (std::uint32_t b = 0; b < 20; ++b) {
        for (int s = 0; s < 4; ++s) {
            const bool hole = (s == 0 && b == 5) || (s == 2 && (b == 12 || b == 13));
            if (hole)
                EXPECT_TRUE(job.rig.dev(s).PageErased(b, 9)) << s << " block " << b;
            else
                EXPECT_EQ(job.Page(s, b, 9), ImagePage(job.image, kImageLayout, b, 9)) << s << " block " << b;
        }
    }
    // The skip partition moves DUT 4's data past its bad block.
    EXPECT_EQ(job.Page(3, 29, 0), ImagePage(job.image, kImageLayout, 29, 0));
    EXPECT_EQ(job.Page(3, 31, 0), ImagePage(job.image, kImageLayout, 30, 0));
    EXPECT_EQ(job.Page(0, 30, 0), ImagePage(job.image, kImageLayout, 30, 0));
}

TEST(PartitionsOnTheProgrammer, EfsStartsAtItsDeviceBlock)
{
    Job job({{{3}, {}, {22}, {25}}});
    job.Set("Bad block handling type", 9);
    job.Set("EFS: Boot/Code Partition Size", 18);
    job.Set("EFS: Image Start block", 20);
    job.Set("EFS: Device Start block", 26);
    job.Image(30);
    ASSERT_NO_FATAL_FAILURE(job.Start());
    ASSERT_NO_FATAL_FAILURE(job.ProgramAndVerify());
    for (int s = 0; s < 4; ++s) {
        // Boot/code: DUT 1 skips its block 3, DUT 3's block 22 lies in the padding.
        EXPECT_EQ(job.Page(s, s == 0 ? 18 : 17, 4), ImagePage(job.image, kImageLayout, 17, 4)) << s;
        EXPECT_EQ(job.Page(s, 26, 4), ImagePage(job.image, kImageLayout, 20, 4)) << s;
        EXPECT_EQ(job.Page(s, 35, 4), ImagePage(job.image, kImageLayout, 29, 4)) << s;
        EXPECT_TRUE(job.rig.dev(s).PageErased(s == 0 ? 19 : 18, 4)) << s;  // padding
    }
    EXPECT_TRUE(job.rig.dev(3).PageErased(24, 4));
}

class TableOnTheProgrammer : public ::testing::Test {
protected:
    static void Configure(Job& job)
    {
        job.Set("Bad block handling type", 249);
        job.Set("bad block detection", 2);
        job.Set("ALG_MBBS: Partition 0 Start", 0);
        job.Set("ALG_MBBS: Partition 0 Length", 3);
        job.Set("ALG_MBBS: Partition 0 Size", 6);
        job.Set("ALG_MBBS: Partition 1 Start", 6);
        job.Set("ALG_MBBS: Partition 1 Length", 900);
        job.Set("ALG_MBBS: Partition 1 Size", 1000);
    }
};

TEST_F(TableOnTheProgrammer, WrittenAtFirstPowerUpAndReadBackAtTheNext)
{
    Job job({{{}, {1022}, {40}, {}}});
    Configure(job);
    job.Image(1024);
    ASSERT_NO_FATAL_FAILURE(job.Start());
    EXPECT_TRUE(job.rig.EventLogHas("Use BBMARK_DEFAULT BB mark style As error met"));
    job.OnlyProgram({0, 1, 2, 41, 1022, 1023});
    ASSERT_NO_FATAL_FAILURE(job.ProgramAndVerify());

    for (int s = 0; s < 4; ++s) {
        const std::uint32_t mirror = s == 1 ? 1021 : 1022;
        for (auto [block, sig] : {std::pair<std::uint32_t, const char*>{1023, "Bbt0"}, {mirror, "1tbB"}}) {
            const auto page = job.Page(s, block, 0);
            EXPECT_EQ(std::string(page.begin() + 2104, page.begin() + 2108), sig) << s;
            EXPECT_EQ(page[2108], 0xFF) << s;
            for (std::uint32_t k = 0; k < 4; ++k)
                EXPECT_TRUE(partition_tests::BchCodewordValid(&page[520 * k], 512, &page[520 * k + 512])) << s << " " << k;
            const unsigned e40 = (page[40 / 4] >> (2 * (40 % 4))) & 3u;
            EXPECT_EQ(e40, s == 2 ? 0u : 3u) << s;
            EXPECT_TRUE(job.rig.dev(s).PageErased(block, 1)) << s;
        }
    }
    EXPECT_EQ(job.Page(0, 41, 0), ImagePage(job.image, kImageLayout, 41, 0));
    EXPECT_EQ(job.Page(2, 42, 0), ImagePage(job.image, kImageLayout, 41, 0));

    // A bad block recorded only in DUT 1's table: its data move on at the
    // next power-up.
    auto table = job.Page(0, 1023, 0);
    table[20 / 4] &= std::uint8_t(~(3u << (2 * (20 % 4))));
    job.rig.dev(0).EraseBlockRaw(1023);
    job.rig.dev(0).WritePage(1023, 0, table);
    auto r = job.rig.PowerDown();
    ASSERT_FALSE(r.failed()) << r.error->text;
    // Power-down fails socket 4 for its changed table; the same devices
    // then go in again as a new device set.
    job.rig.host().RestoreSockets();
    job.rig.host().ClearLogs();
    r = job.rig.PowerUp();
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_FALSE(job.rig.EventLogHas("Use BBMARK_DEFAULT BB mark style As error met"));
    EXPECT_TRUE(job.rig.EventLogHas("Skt4 bad blocks= < 1> 20,"));
    // The table blocks are programmed before the image: they stay enabled.
    job.OnlyProgram({41, 1022, 1023});
    ASSERT_NO_FATAL_FAILURE(job.ProgramAndVerify());
    EXPECT_EQ(job.Page(0, 42, 1), ImagePage(job.image, kImageLayout, 41, 1));
}

}  // namespace
