// The multi bad block schemes: strategies per partition, left-out blocks
// per socket, and the on-flash table with its mirror, read back at the next
// power-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/schemes/partition/BBMgr_MBBS_MPF_BCH4.h"
#include "bch_check.h"
#include "partition_fixture.h"
#include "event_log.h"

using testsupport::LoggedLineCount;

namespace {

using partition_tests::kNone;
using partition_tests::Map;
using partition_tests::Range;

class Mbbs : public partition_tests::SchemeTest {
protected:
    void Part(int n, std::uint32_t start, std::uint32_t length, std::uint32_t size)
    {
        const std::string p = "ALG_MBBS: Partition " + std::to_string(n);
        Set(p + " Start", start);
        Set(p + " Length", length);
        Set(p + " Size", size);
    }
    // DUT indices that receive data for page `page` of a logical block.
    std::vector<int> Receivers(std::uint32_t logical, std::uint32_t page = 0)
    {
        std::vector<int> duts;
        auto window = bench->WholeImage();
        auto r = host->RunOperation([&] {
            BadBlockMgr::DATA_MODE_E mode;
            std::uint8_t* data[4] = {};
            bench->Scheme()->PageDataGet(logical, page, mode, data, window);
            for (int s = 0; s < 4; ++s)
                if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? data[0] != nullptr : data[s] != nullptr)
                    duts.push_back(s);
            return 0;
        });
        EXPECT_FALSE(r.failed());
        return duts;
    }
};

TEST_F(Mbbs, DefaultStrategiesByPartition)
{
    Part(0, 0, 10, 10);
    Part(1, 10, 10, 10);
    Part(2, 20, 90, 100);
    Part(5, 500, 10, 10);  // after unused partitions: overlaps everything before it
    EXPECT_EQ(Init(243), "Partition overlap.");

    TearDown();
    SetUp();
    Part(0, 0, 10, 10);
    Part(1, 10, 10, 10);
    Part(2, 20, 90, 100);
    ASSERT_EQ(Init(243), "");
    EXPECT_TRUE(bench->Scheme()->BBMDisturbBlankCheck());
    for (std::uint32_t b = 0; b < 1024; ++b)
        EXPECT_EQ(host->BlockEnabled(1, b), b < 110) << b;

    Bad(1, {3, 7});
    Bad(2, {13});
    Bad(0, {25});
    ASSERT_EQ(PowerUp(), "");
    bench->SetPatternImage(1024);
    // Strategy 1: good blocks in place, holes at the bad blocks.
    EXPECT_EQ(T(3), (Map{3, kNone, 3, 3}));
    EXPECT_EQ(T(7), (Map{7, kNone, 7, 7}));
    EXPECT_EQ(Receivers(3), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(Receivers(4), (std::vector<int>{0, 1, 2, 3}));
    // Strategy 2: a pair with a bad block is left out whole.
    EXPECT_EQ(T(12)[2], kNone);
    EXPECT_EQ(T(13)[2], kNone);
    EXPECT_EQ(T(11)[2], 11u);
    EXPECT_EQ(T(14)[2], 14u);
    // Strategy 3: skip inside the partition.
    EXPECT_EQ(T(24)[0], 24u);
    EXPECT_EQ(T(25)[0], 26u);
    EXPECT_EQ(T(119)[0], 120u);
    EXPECT_EQ(T(200), (Map{kNone, kNone, kNone, kNone}));
    EXPECT_TRUE(Reports().empty());

    // Programmed: the holes stay unwritten on their socket only (pages 0
    // and 1 of a bad block carry its factory mark).
    ASSERT_FALSE(bench->Program(bench->WholeImage()).failed());
    EXPECT_FALSE(bench->Device(1).Programmed(3, 5));
    EXPECT_TRUE(bench->Device(0).Programmed(3, 5));
    EXPECT_FALSE(bench->Device(2).Programmed(12, 5));
    EXPECT_FALSE(bench->Device(2).Programmed(13, 5));
    EXPECT_TRUE(bench->Device(1).Programmed(13, 5));
    std::vector<std::uint8_t> expect(bench->PageBytes());
    bench->PatternPage(25, 1, expect.data());
    EXPECT_EQ(bench->Device(0).Page(26, 1), expect);
}

TEST_F(Mbbs, StrategyBoundsAndOverflow)
{
    Part(0, 2, 2, 2);
    Part(1, 4, 6, 6);
    Part(2, 10, 10, 12);
    Set("ALG_MBBS: BBS 0 partition", 1);
    Set("ALG_MBBS: BBS 1 partition", 1);  // no pairs strategy
    ASSERT_EQ(Init(243), "");
    Bad(0, {2, 3});
    Bad(1, {13});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Not enough blocks in partition 0 on SKT 4 \n"), 1);
    EXPECT_EQ(Reports(), (std::vector<int>{1}));
    // DUT 1's later strategy-1 partition stays unmapped; the others are in place.
    EXPECT_EQ(T(5), (Map{kNone, 5, 5, 5}));
    EXPECT_EQ(T(13), (Map{13, 14, 13, 13}));  // partition 2 skips

    TearDown();
    SetUp();
    Part(0, 0, 10, 10);
    Set("ALG_MBBS: BBS 1 partition", 16);
    EXPECT_EQ(Init(243), "ALG_MBBS: BBS 1 partition names no partition (0 to 15).");
}

// Good blocks past a partition's data are never programmed: they hold no
// copy, so a socket whose data blocks (pairs) are all bad overflows.
TEST_F(Mbbs, InPlacePartitionsNeedAGoodDataBlock)
{
    Part(0, 1, 1, 3);  // block 1 holds the data, blocks 2 and 3 none
    Part(1, 4, 2, 4);  // the pair 4-5 holds the data, 6-7 none
    Part(2, 10, 10, 12);
    ASSERT_EQ(Init(243), "");
    Bad(0, {1});
    Bad(1, {5});
    Bad(2, {3, 7});  // past the data: nothing lost
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Not enough blocks in partition 0 on SKT 4 \n"), 1);
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Not enough blocks in partition 1 on SKT 3 \n"), 1);
    EXPECT_EQ(Reports(), (std::vector<int>{1, 2}));
}

TEST_F(Mbbs, PartitionErrors)
{
    struct Case {
        std::vector<std::array<std::uint32_t, 3>> parts;  // start, length, size
        const char* text;
    } cases[] = {
        {{{0, 12, 10}}, "Partition size too small for data."},
        {{{0, 10, 10}, {10, 10, 20}, {25, 5, 5}}, "Partition overlap."},
        {{{0, 10, 20}, {15, 10, 20}, {35, 5, 5}}, ""},  // partition 1 is not checked against 0
        {{{0, 10, 20}, {5, 10, 20}}, "Partition 1 starts inside the data of partition 0."},
        {{{kNone, 0, 0}, {10, 10, 20}}, ""},  // partition 0 not defined
        {{{0, 10, 10}, {1000, 10, 30}}, "Partition End Address exceeds device size."},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        for (size_t i = 0; i < c.parts.size(); ++i)
            if (c.parts[i][0] != kNone)
                Part(int(i), c.parts[i][0], c.parts[i][1], c.parts[i][2]);
        EXPECT_EQ(Init(243), c.text);
    }
}

// ---- with the on-flash table ----------------------------------------------

constexpr std::uint32_t kSig = 2104;      // signature on the device page
constexpr std::uint32_t kVersion = 2108;  // version on the device page

class MbbsTable : public Mbbs {
protected:
    void SetUp() override
    {
        Mbbs::SetUp();
        Set("bad block detection", 2);
        Part(0, 0, 12, 12);
        Part(1, 12, 900, 1000);
    }
    std::string Sig(int s, std::uint32_t block)
    {
        const auto page = bench->Device(s).Page(block, 0);
        return std::string(page.begin() + kSig, page.begin() + kSig + 4);
    }
    // Two-bit entry of a block in a device's table page.
    unsigned Entry(const std::vector<std::uint8_t>& page, std::uint32_t b)
    {
        return (page[b / 4] >> (2 * (b % 4))) & 3u;  // the first 2,048 blocks lie in sector 0
    }
    void ProgramAll()
    {
        bench->SetPatternImage(1024);
        ASSERT_FALSE(bench->Program(bench->WholeImage()).failed());
    }
    // Rebuilds the scheme as a new job on the same devices.
    void NewJob()
    {
        bench->Destroy();
        ASSERT_EQ(Init(249), "");
    }
};

TEST_F(MbbsTable, FreshDevicesGetNewTablesFromTheirFactoryMarks)
{
    ASSERT_EQ(Init(249), "");
    EXPECT_EQ(bench->Scheme()->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_FALSE(bench->Scheme()->HasSpecialBBmark());
    EXPECT_TRUE(host->BlockEnabled(1, 1023));
    EXPECT_TRUE(host->BlockEnabled(1, 1022));
    Bad(0, {100});
    Bad(1, {1022, 300});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Use BBMARK_DEFAULT BB mark style As error met\n"), 1);
    // Table blocks: the two highest good blocks from block 1023 down.
    EXPECT_EQ(T(1023), (Map{1023, 1023, 1023, 1023}));
    EXPECT_EQ(T(1022), (Map{1022, 1021, 1022, 1022}));

    ProgramAll();
    EXPECT_EQ(Receivers(1023, 1), std::vector<int>{});
    EXPECT_EQ(Receivers(1023, 0), (std::vector<int>{0, 1, 2, 3}));
    for (int s = 0; s < 4; ++s) {
        const std::uint32_t mirror = s == 1 ? 1021 : 1022;
        EXPECT_EQ(Sig(s, 1023), "Bbt0") << s;
        EXPECT_EQ(Sig(s, mirror), "1tbB") << s;
        for (std::uint32_t p = 1; p < 64; ++p) {
            ASSERT_FALSE(bench->Device(s).Programmed(1023, p)) << s << " page " << p;
            ASSERT_FALSE(bench->Device(s).Programmed(mirror, p)) << s << " page " << p;
        }
        const auto page = bench->Device(s).Page(1023, 0);
        EXPECT_EQ(page[kVersion], 0xFF);
        for (std::uint32_t b = 0; b < 1024; ++b) {
            const bool bad = (s == 0 && b == 100) || (s == 1 && (b == 300 || b == 1022));
            ASSERT_EQ(Entry(page, b), bad ? 0u : 3u) << s << " block " << b;
        }
        // Past the blocks, 0xFF; each sector carries its parity.
        for (std::uint32_t i = 256; i < 512; ++i)
            ASSERT_EQ(page[520 * 0 + i], 0xFF);
        for (std::uint32_t k = 0; k < 4; ++k)
            EXPECT_TRUE(partition_tests::BchCodewordValid(&page[520 * k], 512, &page[520 * k + 512])) << s << " sector " << k;
    }
    // No factory bad block was written.
    EXPECT_FALSE(bench->Device(0).Programmed(100, 10));
    EXPECT_FALSE(bench->Device(1).Programmed(300, 10));
}

TEST_F(MbbsTable, NextPowerUpReadsTheTableBack)
{
    ASSERT_EQ(Init(249), "");
    Bad(2, {40});
    ASSERT_EQ(PowerUp(), "");
    ProgramAll();

    // Block 500 recorded bad only in DUT 4's table; DUT 1's table is at
    // version 7.
    std::vector<std::uint8_t> clear(bench->PageBytes(), 0xFF);
    clear[500 / 4] = 0xFF & ~(3u << (2 * (500 % 4)));
    bench->Device(3).Program(1023, 0, clear.data(), bench->PageBytes());
    std::vector<std::uint8_t> v7(bench->PageBytes(), 0xFF);
    v7[kVersion] = 0x07;
    bench->Device(0).Program(1023, 0, v7.data(), bench->PageBytes());

    NewJob();
    host->ClearLogs();
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Use BBMARK_DEFAULT BB mark style As error met\n"), 0);
    EXPECT_EQ(bench->BadBlockBytes()[500], 0x8);
    EXPECT_EQ(bench->BadBlockBytes()[40], 0x4);
    EXPECT_EQ(T(500), (Map{500, 500, 501, 501}));  // DUT 3 by its block 40
    const auto* scheme = static_cast<BBMgr_MBBS_MPF_BCH4*>(bench->Scheme());
    EXPECT_EQ(scheme->LogicPage(0)[BBMgr_MBBS_MPF_BCH4::kVersionAt], 8);
    EXPECT_EQ(scheme->LogicPage(1)[BBMgr_MBBS_MPF_BCH4::kVersionAt], 0);  // 0xFF + 1

    // The new tables keep the recorded bits and go to the devices again.
    for (int s = 0; s < 4; ++s)
        bench->Device(s).Erase(1023);
    ASSERT_FALSE(bench->Program(bench->WholeImage()).failed());
    EXPECT_EQ(Entry(bench->Device(3).Page(1023, 0), 500), 0u);
    EXPECT_EQ(bench->Device(0).Page(1023, 0)[kVersion], 8);
}

TEST_F(MbbsTable, InitVersionSettingResetsTheVersion)
{
    Set("MBBS BCH4: BB-Table Init Version", 0x105);
    ASSERT_EQ(Init(249), "");
    ASSERT_EQ(PowerUp(), "");
    ProgramAll();
    EXPECT_EQ(bench->Device(2).Page(1022, 0)[kVersion], 0x05);
}

TEST_F(MbbsTable, FreshDevicesNeedTheFallbackToFactoryMarks)
{
    Set("bad block detection", 1);
    ASSERT_EQ(Init(249), "");
    EXPECT_EQ(bench->PowerUp().result, 1);
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "BB mark style As error met\n"), 1);
}

TEST_F(MbbsTable, MustBeGoodBlocks)
{
    Set("Good Block 0 number", 5);
    Set("Good Block 1 number", 2000);  // beyond the device: ignored
    Set("Good Block 2 number", 9);
    ASSERT_EQ(Init(249), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "0. block 5 must be good"), 1);
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "2. block 9 must be good"), 1);
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Good block information end"), 1);
    Bad(2, {5});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Dut 2 found bad block at 5"), 1);
    EXPECT_EQ(Reports(0xFF), (std::vector<int>{4}));

    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    EXPECT_EQ(PowerUp(), "unexpected number or position of bad blocks see eventlog");
}

TEST_F(MbbsTable, GroupedStrategy)
{
    ASSERT_EQ(Init(249), "");
    Bad(0, {3, 4, 5});
    Bad(1, {4, 5});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Not enough blocks in partition 0 on SKT 4 \n"), 1);
    EXPECT_EQ(Reports(), (std::vector<int>{1}));
    for (std::uint32_t b = 0; b < 12; ++b) {
        EXPECT_EQ(T(b)[0], b < 3 ? b : kNone) << b;
        EXPECT_EQ(T(b)[1], b == 4 || b == 5 ? kNone : b) << b;
    }
    EXPECT_EQ(T(12)[0], 12u);  // the skip partition is still mapped
}

TEST_F(MbbsTable, SetUpErrors)
{
    struct Case {
        const char* name;
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {"ALG_MBBS: Partition 0 Length", 10, "U-Boot Size must be multiple of Blocks Group."},
        {"MBBS BCH4: Blocks Group for U-Boot", 0, "MBBS BCH4: Blocks Group for U-Boot must not be 0."},
        {"BB-Table location", 1024, "BB-Table location or reserved block number error."},
        {"BB-Table reserved block number", 1, "BB-Table location or reserved block number error."},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        Set(c.name, c.value);
        EXPECT_EQ(Init(249), c.text) << c.name;
    }
    TearDown();
    SetUp();
    Set("BB-Table location", 2);
    Set("BB-Table reserved block number", 4);
    EXPECT_EQ(Init(249), "BB-Table location or reserved block number error.");
}

TEST_F(MbbsTable, WarnsWhenImageDataWouldMeetTheTable)
{
    Part(1, 12, 1012, 1012);
    ASSERT_EQ(Init(249), "");
    EXPECT_EQ(
        LoggedLineCount(host->EventLog(), "Warning: BBT reserved block 1023 may be replaced with BBT information!\n"),
        1);
    EXPECT_EQ(
        LoggedLineCount(host->EventLog(), "Warning: BBT reserved block 1022 may be replaced with BBT information!\n"),
        1);
}

TEST_F(Mbbs, DestructionLines)
{
    const std::pair<std::uint32_t, const char*> ids[] = {
        {243, "BBMgr_MBBS_MPF: dtor\n"},
        {249, "BBMgr_MBBS_MPF_BCH4: dtor\n"},
    };
    for (const auto& id : ids) {
        TearDown();
        SetUp();
        Part(0, 0, 12, 12);
        ASSERT_EQ(Init(id.first), "");
        platform::DebugConsoleClear();
        bench->Destroy();
        EXPECT_EQ(platform::DebugConsoleText().rfind(id.second, 0), 0u) << platform::DebugConsoleText();
        EXPECT_TRUE(host->EndJob().clean());
    }
}

}  // namespace
