// The v2.1 partition schemes: settings numbered from 0, the data offset,
// the program-enable pass, per-socket skip maps and the product variants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "partition_fixture.h"
#include "event_log.h"

using testsupport::LoggedLineCount;

namespace {

using partition_tests::kNone;
using partition_tests::Map;
using partition_tests::Range;

// A test lays out settings, runs Init with the id of a scheme, marks bad blocks with Bad and then
// calls PowerUp, which has to come last because the map read through T depends on those bad
// blocks. T gives one device block per socket. Log lines number the sockets the other way round:
// index 0, mask 1, is DUT4, and index 1, mask 2, is DUT3.
class QmpV21 : public partition_tests::SchemeTest {
protected:
    // Each triple is start block, inclusive end block and number of data blocks. {100, 1023, 900}
    // spans 924 blocks: data in 100 to 999 and 24 spares for skipping. The partition count is
    // taken from the number of triples, so a test that needs another count must set it after this
    // call.
    void Layout(std::uint32_t offset, std::vector<std::array<std::uint32_t, 3>> parts)
    {
        Set("QMP Max Partitions", std::uint32_t(parts.size()));
        Set("QMP Data Offset", offset);
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string n = "QMP Partition " + std::to_string(i);
            Set(n + " Start", parts[i][0]);
            Set(n + " End", parts[i][1]);
            Set(n + " Length", parts[i][2]);
        }
    }
};

TEST_F(QmpV21, TwoPartitionsEnableOnlyTheirDataAndSkipInside)
{
    // Data fill 0 to 89 and 100 to 999, which leaves 90 to 99 and 1000 to 1023 disabled.
    Layout(0, {{0, 99, 90}, {100, 1023, 900}});
    ASSERT_EQ(Init(115), "");
    EXPECT_EQ(ProgramDisabled(), partition_tests::Cat(Range(90, 99), Range(1000, 1023)));
    EXPECT_EQ(host->BlockEnableCommits(), 1);

    // Only the first socket has bad blocks. Its logical 5 moves past 5 and 6 to 7, and the shift
    // of two lasts to the end of the partition: logical 99, which carries no data, gives 101.
    // Partition 1 starts again without a shift, so 100 stays at 100 on all four sockets.
    Bad(0, {5, 6});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(T(4), (Map{4, 4, 4, 4}));
    EXPECT_EQ(T(5), (Map{7, 5, 5, 5}));
    EXPECT_EQ(T(97), (Map{99, 97, 97, 97}));
    EXPECT_EQ(T(99), (Map{101, 99, 99, 99}));
    EXPECT_EQ(T(100), (Map{100, 100, 100, 100}));
    EXPECT_EQ(T(1023), (Map{1023, 1023, 1023, 1023}));
}

TEST_F(QmpV21, DataOffsetShiftsTheImageAgainstTheDevice)
{
    // An offset of one block puts the data of device block 10 at image block 11. With a length of
    // 80 the enabled logical blocks are 11 to 90, and they land on device blocks 10 to 89 where
    // nothing is bad.
    Layout(partition_tests::kBlockWords, {{10, 99, 80}});
    ASSERT_EQ(Init(115), "");
    const auto off = ProgramDisabled();
    EXPECT_EQ(std::count(off.begin(), off.end(), 0u), 2);  // below D, then again in the pass
    for (std::uint32_t b = 0; b < 1024; ++b)
        EXPECT_EQ(host->BlockEnabled(1, b), b >= 11 && b <= 90) << b;

    // Logical 51 would land on device block 50, which is bad on the second socket, so there it
    // moves on to 51 while the other sockets keep 50.
    Bad(1, {50});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(T(10), (Map{9, 9, 9, 9}));
    EXPECT_EQ(T(11), (Map{10, 10, 10, 10}));
    EXPECT_EQ(T(51), (Map{50, 51, 50, 50}));

    // Programmed end to end: image block 11 lands on device block 10.
    bench->SetPatternImage(1024);
    ASSERT_FALSE(bench->Program(bench->WholeImage()).failed());
    std::vector<std::uint8_t> expect(bench->PageBytes());
    bench->PatternPage(11, 3, expect.data());
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(bench->Device(s).Page(10, 3), expect) << s;
    bench->PatternPage(51, 0, expect.data());
    EXPECT_EQ(bench->Device(1).Page(51, 0), expect);
    EXPECT_EQ(*bench->Device(0).ProgrammedBlocks().begin(), 10u);
    EXPECT_EQ(*bench->Device(0).ProgrammedBlocks().rbegin(), 89u);
}

TEST_F(QmpV21, DataAboveThePartitionEndAreNotWritten)
{
    // Data blocks 11..100 for a partition ending at block 99: logical 100
    // is enabled but has no block.
    Layout(partition_tests::kBlockWords, {{10, 99, 90}});
    ASSERT_EQ(Init(115), "");
    EXPECT_TRUE(host->BlockEnabled(1, 100));
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(T(100), (Map{kNone, kNone, kNone, kNone}));
    bench->SetPatternImage(1024);
    auto window = bench->WholeImage();
    // PageDataGet is called inside RunOperation, whose result tells whether an error was raised on
    // the way. A block mapped on no socket must come back in per-DUT mode with four null pointers,
    // while block 99, placed alike on all sockets, gives one shared mode with real data.
    auto r = host->RunOperation([&] {
        BadBlockMgr::DATA_MODE_E mode;
        std::uint8_t* data[4];
        bench->Scheme()->PageDataGet(100, 0, mode, data, window);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (auto* d : data)
            EXPECT_EQ(d, nullptr);
        bench->Scheme()->PageDataGet(99, 0, mode, data, window);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        EXPECT_NE(data[0], nullptr);
        return 0;
    });
    EXPECT_FALSE(r.failed());
}

TEST_F(QmpV21, SetUpErrors)
{
    // Every case describes a single partition, and text is the complete message that Init must
    // return.
    struct Case {
        const char* what;
        std::uint32_t count, offset, start, end, length;
        const char* text;
    } cases[] = {
        {"no partitions", 0, 0, 0, 99, 90, "Image Error: Number of Partitions set to 0."},
        {"offset inside a block", 1, partition_tests::kBlockWords + 1, 10, 99, 80,
         "This algorithm only supports data beginning at a block offset."},
        {"end beyond the device", 1, 0, 0, 1024, 90, "Partition End Address exceeds device size."},
        {"offset above the start", 1, 11 * partition_tests::kBlockWords, 10, 99, 80,
         "QMP Data Offset exceeds the start of partition 0."},
        {"offset beyond the device", 1, 1025 * partition_tests::kBlockWords, 10, 99, 80, "QMP Data Offset exceeds device size."},
        {"start beyond the device", 1, 0, 1024, 1023, 1, "Partition Start Address exceeds device size."},
        {"count beyond the device", 1025, 0, 0, 99, 90, "Image Error: Number of Partitions exceeds the device blocks."},
    };
    for (const auto& c : cases) {
        SetUp();
        Layout(c.offset, {{c.start, c.end, c.length}});
        // This replaces the count of 1 that Layout has just written, so it must stay after that
        // call.
        Set("QMP Max Partitions", c.count);
        EXPECT_EQ(Init(115), c.text) << c.what;
        if (c.count == 0) {
            // A zero count has to fail before any block enable call reaches the programmer.
            EXPECT_TRUE(host->BlockEnableCalls().empty());
        }
        TearDown();
    }
}

TEST_F(QmpV21, PartitionSettingsCountFromZero)
{
    // The only partition is described under number 1, so the search for number 0 must fail by name
    // instead of falling back to it.
    Set("QMP Max Partitions", 1);
    Set("QMP Data Offset", 0);
    Set("QMP Partition 1 Start", 0);
    Set("QMP Partition 1 End", 99);
    Set("QMP Partition 1 Length", 90);
    EXPECT_EQ(Init(115), "Missing parameter: QMP Partition 0 Start");
}

TEST_F(QmpV21, LengthAboveSizeOverflowsWithoutBadBlocks)
{
    // Blocks 0 to 99 give 100 places for 101 data blocks, so each socket is one short even with no
    // bad block, and each reports once under its own mask.
    Layout(0, {{0, 99, 101}});
    ASSERT_EQ(Init(115), "");
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Not enough blocks in partition 0 on DUT4 \n"), 1);
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Not enough blocks in partition 0 on DUT1 \n"), 1);
    EXPECT_EQ(Reports(), (std::vector<int>{1, 2, 4, 8}));
    EXPECT_EQ(T(0), (Map{0, 0, 0, 0}));  // mapped all the same
}

TEST_F(QmpV21, MarkTable)
{
    // The position is the raw setting, while marks lists the table entries expected to hold code.
    // On a 16-bit device id 115 halves the position, 10 becoming entry 5, but id 182 uses 10 as it
    // is.
    struct Case {
        std::uint32_t id;
        std::uint8_t width;
        int position;  // -1: no setting
        std::vector<int> marks;
        std::uint16_t code;
    } cases[] = {
        {115, 8, -1, {0}, BBMARK_LOW_GOOD},      {115, 8, 5, {0, 5}, BBMARK_LOW_GOOD},
        {115, 16, 10, {0, 5}, BBMARK_WORD_GOOD}, {182, 16, 10, {0, 10}, BBMARK_WORD_GOOD},  // taken in words
        {182, 8, 7, {0, 7}, BBMARK_LOW_GOOD},
    };
    for (const auto& c : cases) {
        TearDown();
        // Only the host part of the fixture is set up again, because the bench has to be built
        // here with the device width of the case.
        testsupport::HostFixture::SetUp();
        testsupport::SchemeGeometry g;
        g.dev_width = c.width;
        if (c.width == 16)
            g.page_size = 1024, g.spare_sz = 64;
        bench = std::make_unique<testsupport::SchemeBench>(*host, g);
        bench->SetActiveDuts(0xF);
        Layout(0, {{0, 1023, 1000}});
        if (c.position >= 0)
            Set("BB Mark position", std::uint32_t(c.position));
        ASSERT_EQ(Init(c.id), "");
        const std::uint16_t* t = bench->Scheme()->GetSpecialBBmark();
        ASSERT_TRUE(bench->Scheme()->HasSpecialBBmark());
        // All 64 entries are compared, so a stray mark is caught as well as a lost one. Entry 63
        // must hold the end code and every unmarked entry the ignore code.
        for (int k = 0; k < 64; ++k) {
            const bool mark = std::count(c.marks.begin(), c.marks.end(), k) != 0;
            EXPECT_EQ(t[k], k == 63 ? std::uint16_t(BBMARK_END)
                            : mark  ? c.code
                                    : std::uint16_t(BBMARK_IGNORE))
                << c.id << "/" << int(c.width) << " entry " << k;
        }
    }
    // A position on or past the end entry is refused.
    TearDown();
    SetUp();
    Layout(0, {{0, 1023, 1000}});
    Set("BB Mark position", 63);
    EXPECT_EQ(Init(115), "BB Mark position is outside the spare area mark table.");
}

TEST_F(QmpV21, MultiFormatLogsAndClearsTheLengthFlag)
{
    // The top bit of the length is a flag. Once it is cleared the length is 100, logged as 0x64,
    // and blocks 0 to 99 stay enabled.
    Layout(0, {{0, 199, 100 | 0x80000000u}});
    ASSERT_EQ(Init(306), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "m_num_partitions = 1\n"), 1);
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "m_data_offset = 0\n"), 1);
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "QMP Partition 0 Length = 0x64\n"), 1);
    EXPECT_EQ(ProgramDisabled(), Range(100, 1023));

    TearDown();
    SetUp();
    Layout(0, {{0, 199, 100}});
    // The count must be logged before it is refused, so the log line is expected although Init
    // fails.
    Set("QMP Max Partitions", 0);
    EXPECT_EQ(Init(306), "Image Error: Number of Partitions set to 0.");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "m_num_partitions = 0\n"), 1);
}

TEST_F(QmpV21, NComputingKeepsTheBootPartitionInPlace)
{
    // Partition 0 is never shifted: a bad block in it leaves its logical block without a place.
    // Partition 1 skips as usual, so with 11 and 12 bad the third socket puts logical 11 on 13.
    Layout(0, {{0, 9, 9}, {10, 99, 80}, {100, 199, 90}});
    ASSERT_EQ(Init(182), "");
    Bad(0, {3});
    Bad(1, {7});
    Bad(2, {11, 12});
    ASSERT_EQ(PowerUp(), "");
    for (std::uint32_t L = 0; L < 9; ++L) {
        const Map m = T(L);
        EXPECT_EQ(m[0], L == 3 ? kNone : L) << L;
        EXPECT_EQ(m[1], L == 7 ? kNone : L) << L;
    }
    EXPECT_EQ(T(9), (Map{kNone, kNone, kNone, kNone}));  // the end block is not visited
    EXPECT_EQ(T(10)[2], 10u);
    EXPECT_EQ(T(11)[2], 13u);
    EXPECT_EQ(T(12)[2], 14u);
    // Block 7 is checked once per used partition from 1 on.
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Block#7 is bad on DUT3 \n"), 2);
    EXPECT_EQ(Reports(), (std::vector<int>{2, 2}));
    // The bad data blocks of the boot partition cannot stay in place: each
    // socket fails, naming the logical and the bad block.
    EXPECT_EQ(LoggedLineCount(host->EventLog(),
                              "Block 3 is bad on DUT4: logical block 3 of partition 0 cannot be kept in place \n"),
              1);
    EXPECT_EQ(LoggedLineCount(host->EventLog(),
                              "Block 7 is bad on DUT3: logical block 7 of partition 0 cannot be kept in place \n"),
              1);
    std::vector<std::array<std::uint32_t, 3>> lost;  // DUT mask, address, data
    // Records with data 1 are left out. The rest hold the logical block shifted left by 12 as
    // address and the bad block as data: block 3 on the first socket gives mask 1, address 0x3000,
    // data 3.
    for (const auto& c : host->MisCompares())
        if (c.data != 1)
            lost.push_back({c.dut_mask, c.address, c.data});
    EXPECT_EQ(lost, (std::vector<std::array<std::uint32_t, 3>>{{1, 3u << 12, 3}, {2, 7u << 12, 7}}));
}

TEST_F(QmpV21, NComputingBadBlocksOutsideTheBootDataPass)
{
    // Block 9 is the boot partition's end block (no data); 11 is skipped.
    Layout(0, {{0, 9, 9}, {10, 99, 80}});
    ASSERT_EQ(Init(182), "");
    Bad(0, {9, 11});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_TRUE(host->MisCompares().empty());
}

TEST_F(QmpV21, NComputingComparesTheSpareCountUnsigned)
{
    // A length above the size is no overflow, but the data block past the
    // partition's end has no block on any socket: every socket fails.
    Layout(0, {{0, 9, 9}, {10, 99, 91}});
    ASSERT_EQ(Init(182), "");
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(LoggedLineCount(host->EventLog(), "Not enough blocks in partition 1 on DUT4 \n"), 0);
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_EQ(LoggedLineCount(host->EventLog(), "Logical blocks 100 to 100 of partition 1 have no block on DUT" +
                                                        std::to_string(socket) + " \n"),
                  1);
    int failed = 0;
    // The masks are joined, so the check holds whether the sockets fail in one record or in
    // several.
    for (const auto& c : host->MisCompares())
        failed |= c.address == 100u << 12 && c.data == 0xFFFF ? c.dut_mask : 0;
    EXPECT_EQ(failed, 0xF);
}

TEST_F(QmpV21, BadBlockLimitPerArea)
{
    Layout(0, {{0, 99, 90}, {100, 1023, 900}});
    // Limit areas are numbered from 1, unlike the partitions. Area 1 allows two bad blocks in 0 to
    // 31: the first socket has three and is reported, the second has exactly two and passes.
    Set("BBL Partition 1 Start", 0);
    Set("BBL Partition 1 End", 31);
    Set("BBL Partition 1 Maximum Num of BB Allowed", 2);
    Set("BBL Partition 3 Start", 0);  // belongs to a partition the job does not have
    Set("BBL Partition 3 End", 31);
    Set("BBL Partition 3 Maximum Num of BB Allowed", 0);
    ASSERT_EQ(Init(298), "");
    Bad(0, {3, 4, 5});
    Bad(1, {3, 4});
    ASSERT_EQ(PowerUp(), "");
    EXPECT_EQ(
        LoggedLineCount(host->EventLog(),
                        "Actual numbers of BB are over max number of BB allowed in the Special Area  1 on DUT4 \n"),
        1);
    EXPECT_EQ(Reports(), (std::vector<int>{1}));
    EXPECT_EQ(T(3), (Map{6, 5, 3, 3}));  // mapping goes on

    TearDown();
    SetUp();
    Layout(0, {{0, 99, 90}});
    // Area 2 has no partition in this job, yet its end is still checked against the device, and
    // its absent start and maximum are not what Init complains of.
    Set("BBL Partition 2 End", 1025);
    EXPECT_EQ(Init(298), "BBL Partition End Address exceeds device size.");
}

TEST_F(QmpV21, EveryVariantBuildsThroughTheRegistryAndLogsItsDestruction)
{
    const std::pair<std::uint32_t, const char*> ids[] = {
        {115, "BBMgr_QualcommMPF_21: dtor\n"},
        {306, "BBMgr_QualcommMultiFormat_21: dtor\n"},
        {182, "BBMgr_NC_L300_04: dtor\n"},
        {298, "BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n"},
    };
    for (const auto& id : ids) {
        TearDown();
        SetUp();
        Layout(0, {{0, 1023, 1000}});
        ASSERT_EQ(Init(id.first), "") << id.first;
        // The console is cleared right before Destroy so that the destructor line must be the
        // first text in it.
        platform::DebugConsoleClear();
        bench->Destroy();
        const std::string text = platform::DebugConsoleText();
        EXPECT_EQ(text.rfind(id.second, 0), 0u) << text;
        // The search starts at 1 to step over the line of id 115 itself. For the other ids it
        // proves that the base class adds no line of its own.
        EXPECT_EQ(text.find("BBMgr_QualcommMPF_21: dtor", 1), std::string::npos) << text;
        EXPECT_TRUE(host->EndJob().clean()) << id.first;
    }
}

}  // namespace
