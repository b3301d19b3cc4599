// How the copies, subclasses and variants of the partition skeleton differ
// from it, through the scheme interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "bbm/schemes/partition/BBMgr_BH200_Broadcom.h"
#include "bbm/schemes/partition/BBMgr_HarmanMPF_V2.h"
#include "bbm/schemes/partition/BBMgr_Visteon_UBI.h"
#include "mpf_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace mpfbench;

namespace {

const std::vector<Part> kTwoParts = {{0, 99, 90}, {100, 1023, 900}};

class Variants : public MpfBench {};

// ---- copies of the skeleton --------------------------------------------

TEST_F(Variants, MarvellFileSystemNeverCommitsNorSwitchesOffAboveLastPartition)
{
    // Sixteen partitions of 64 blocks fill the device and use every slot, the layout in which
    // scheme 26 also switches off 1020..1023.
    std::vector<Part> parts;
    for (u32 i = 0; i < 16; ++i)
        parts.push_back({i * 64, i * 64 + 63, 60});
    SetParts(parts);
    ASSERT_FALSE(Build(105).failed());
    EXPECT_EQ(host->BlockEnableCommits(), 0);
    const auto d = Disabled();
    EXPECT_EQ(std::count_if(d.begin(), d.end(), [](u32 b) { return b >= 1020; }), 0);
    // Only the gaps below the top remain: 15 * 4 = 60 blocks, against 64 for scheme 26.
    EXPECT_EQ(d.size(), 15u * 4u);
}

// With slots left over, the top run 1023..1000 is switched off as in scheme 26. Only the missing
// commits differ.
TEST_F(Variants, MarvellFileSystemSameDisablesAsSkeletonForTwoPartitions)
{
    SetParts(kTwoParts);
    ASSERT_FALSE(Build(105).failed());
    EXPECT_EQ(Disabled(), Cat(Range(1023, 1000), Range(99, 90)));
    EXPECT_EQ(host->BlockEnableCommits(), 0);
}

// A scheme with the exact overflow line it logs. The wording is part of what is tested, down to
// the blank before the line end.
struct OverflowCase {
    const char* name;
    u32 id;
    const char* prefix;
    const char* line;
};

void PrintTo(const OverflowCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverflowLines : public MpfBench, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(OverflowLines, NamesPartitionIndexAndSocket)
{
    const auto& c = GetParam();
    // The first two partitions have no spares; the third has 80 - 70 = 10.
    SetParts({{0, 9, 10}, {10, 19, 10}, {20, 99, 70}}, c.id == 265 || c.id == 276 ? 256 : 16, c.prefix);
    ASSERT_FALSE(Build(c.id).failed());
    BadLists bad;
    bad[1] = {25};                     // DUT 2, partition index 2 has 10 spares: fits
    // Put in front to keep the list ascending, {5, 25}. Only block 5 overflows, so exactly one
    // report may follow.
    bad[1].insert(bad[1].begin(), 5);  // partition index 0 has none
    ASSERT_FALSE(PowerUp(bad).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), c.line));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
}

// Socket index 1 appears as 3 in both wordings, with "SKT 3" from some schemes and "DUT3" from the
// others.
INSTANTIATE_TEST_SUITE_P(
    Schemes, OverflowLines,
    ::testing::Values(OverflowCase{"Qualcomm", 26, "QMP", "Not enough blocks in partition 0 on SKT 3 \n"},
                      OverflowCase{"Marvell", 105, "QMP", "Not enough blocks in partition 0 on DUT3 \n"},
                      OverflowCase{"Mlc", 153, "QMP", "Not enough blocks in partition 0 on DUT3 \n"},
                      OverflowCase{"MixedEcc", 259, "QMP", "Not enough blocks in partition 0 on SKT 3 \n"},
                      OverflowCase{"Visteon", 265, "QMP", "Not enough blocks in partition 0 on SKT 3 \n"},
                      OverflowCase{"Generic", 116, "QMP", "Not enough blocks in partition 0 on DUT3 \n"},
                      OverflowCase{"Infinion", 136, "IMP", "Not enough blocks in partition 0 on DUT3 \n"},
                      OverflowCase{"Harman", 190, "QMP", "Not enough blocks in partition 0 on DUT3 \n"},
                      OverflowCase{"HarmanV2", 221, "QMP", "Not enough blocks in partition 0 on DUT3 \n"},
                      OverflowCase{"MarvellMpf", 283, "MMP", "Not enough blocks in partition 0 on SKT 3 \n"},
                      OverflowCase{"Humax", 154, "QMP", "Not enough blocks in partition 0 on SKT 3 \n"}),
    [](const auto& info) { return info.param.name; });

// The settings are written under the QMP prefix, so the first IMP name looked up is already
// missing and is named in the error.
TEST_F(Variants, InfinionReadsItsOwnSettingNames)
{
    SetParts(kTwoParts);  // QMP names only
    const auto r = Build(136);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Missing parameter: IMP Partition 1 Start");
}

// The console is not cleared between build and deletion, because the constructor line and the
// destructor line are both needed to compare their positions. The last search string spans two
// lines, so nothing may be printed between the derived and the base destructor.
TEST_F(Variants, BrcmEccTracesAroundTheSkeleton)
{
    SetParts(kTwoParts);
    ASSERT_FALSE(Build(231).failed());
    host->RunOperation([&] {
        scheme->DeleteObj();
        return 0;
    });
    scheme = nullptr;
    const std::string text = platform::DebugConsoleText();
    const auto ctor = text.find("BBMgr_QMP_BRCM_ECC construct\n");
    const auto init = text.find("BBMgr_QMP_BRCM_ECC Initialize()\n");
    const auto dtor = text.find("BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\n");
    EXPECT_NE(ctor, std::string::npos);
    EXPECT_NE(init, std::string::npos);
    EXPECT_NE(dtor, std::string::npos);
    EXPECT_LT(ctor, init);
    EXPECT_LT(init, dtor);
}

// ---- Generic Multiple Partition ------------------------------------------

TEST_F(Variants, GenericSwitchesAllOffThenDataBackOnWithOneCommit)
{
    SetParts(kTwoParts);
    ASSERT_FALSE(Build(116).failed());
    const auto& calls = host->BlockEnableCalls();
    // First 1,024 calls that switch off, then one call for each of the 90 + 900 data blocks.
    // Spares are never switched back on.
    ASSERT_EQ(calls.size(), 1024u + 90u + 900u);
    for (u32 b = 0; b < 1024; ++b) {
        EXPECT_EQ(calls[b].block, b);
        EXPECT_EQ(calls[b].enable, 0u);
    }
    EXPECT_EQ(calls[1024].block, 0u);
    // The second partition's calls start right after the 90 of the first, at index 1114.
    EXPECT_EQ(calls[1024 + 90].block, 100u);
    EXPECT_EQ(calls.back().block, 999u);
    // A single commit after the whole sequence, where scheme 26 commits once per slot.
    EXPECT_EQ(host->BlockEnableCommits(), 1);
    for (u32 b : {0u, 89u, 100u, 999u})
        EXPECT_TRUE(host->BlockEnabled(1, b)) << b;
    for (u32 b : {90u, 99u, 1000u, 1023u})
        EXPECT_FALSE(host->BlockEnabled(1, b)) << b;
}

// Scheme 26 refuses both an unused slot between used ones and a partition that starts below the
// previous one. Here both are accepted, and blocks are still skipped within their own partition:
// 510 is bad on socket 3 and moves to 511.
TEST_F(Variants, GenericAcceptsPartitionsOutOfOrder)
{
    SetParts({{500, 599, 90}, {~0u, ~0u, 0}, {0, 99, 90}});
    ASSERT_FALSE(Build(116).failed());
    ASSERT_FALSE(PowerUp(BadLists{{{}, {}, {}, {510}}}).failed());
    EXPECT_TRUE(host->BlockEnabled(1, 500));
    EXPECT_TRUE(host->BlockEnabled(1, 89));
    EXPECT_EQ(Translate(510)[3], 511u);
    EXPECT_EQ(Translate(50)[3], 50u);
}

// 924 + 100 reaches 1024, the device size, and is accepted. One more data block would end past the
// device.
TEST_F(Variants, GenericChecksDataAgainstDeviceEnd)
{
    SetParts({{924, 1023, 100}});
    EXPECT_FALSE(Build(116).failed());
    // A second build needs a fresh bench within the same test. The calls must stay paired in this
    // order, since GoogleTest runs TearDown once more at the end.
    TearDown();
    SetUp();
    SetParts({{924, 1023, 101}});
    const auto r = Build(116);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Partition Length is invalid value.");
}

TEST_F(Variants, NfcFillsBadBlocksWithZeros)
{
    SetParts(kTwoParts);
    ASSERT_FALSE(Build(129).failed());
    EXPECT_EQ(scheme->FillBadBlocksWithZeros(), 1);
}

// ---- main-area marks -----------------------------------------------------

struct MainMarkCase {
    const char* name;
    Geometry geometry;
    std::vector<std::pair<const char*, u32>> settings;
    // Expected results: the first page to read in a block and how many pages follow from there.
    int first_page, pages;
    std::vector<std::pair<u32, std::uint16_t>> mask_cells;  // cell -> mask; every other 0xFFFF
};

void PrintTo(const MainMarkCase& c, std::ostream* os)
{
    *os << c.name;
}

class MainAreaMarks : public MpfBench, public ::testing::WithParamInterface<MainMarkCase> {};

// Asks only for the last page of the block, which shows the first page and the count in one go:
// for LastTwoPages it must be 62 + 2 - 1 = 63.
TEST_P(MainAreaMarks, PagesAndComparePattern)
{
    const auto& c = GetParam();
    SetParts({{0, 99, 90}});
    for (const auto& [n, v] : c.settings)
        host->SetValue(n, v);
    ASSERT_FALSE(Build(219, c.geometry).failed());
    EXPECT_EQ(scheme->BB_QueryStyle(), BBMARK_PAGECHECK);
    ASSERT_EQ(scheme->BB_MarkGetNumPages(7), c.pages);
    // Without pages there is no valid index to query; pages - 1 would be -1.
    if (c.pages == 0)
        return;
    const u32 cells = c.geometry.page_words + c.geometry.spare_words;
    // Filled with a value that appears in no expected pattern, so a cell the scheme leaves
    // unwritten fails the comparison.
    std::vector<std::uint16_t> data(cells, 0x1234), mask(cells, 0x1234);
    int page = -1;
    scheme->BB_MarkQueryPage(c.pages - 1, 7, page, data.data(), mask.data());
    EXPECT_EQ(page, c.first_page + c.pages - 1);
    std::vector<std::uint16_t> want(cells, 0xFFFF);
    // Clears the mask bits only over the mark bytes. Each other cell keeps 0xFFFF, and the data
    // pattern is 0xFFFF throughout.
    for (const auto& [cell, m] : c.mask_cells)
        want[cell] = m;
    EXPECT_EQ(mask, want);
    EXPECT_EQ(data, std::vector<std::uint16_t>(cells, 0xFFFF));
}

const Geometry kWide{1024, 64, 20, 1024, 32, 16};

// With 64 pages per block, start page 63 leaves room for one page instead of two, and 64 is out of
// range and falls back to page 0. On the 16-bit device three bytes from word 10 take both bytes of
// word 10 and the low byte of word 11.
INSTANTIATE_TEST_SUITE_P(
    Settings, MainAreaMarks,
    ::testing::Values(
        MainMarkCase{"Defaults", {}, {}, 0, 2, {{0, 0xFF00}}},
        MainMarkCase{"LastTwoPages", {}, {{"BBM location Page within Block", 62}}, 62, 2, {{0, 0xFF00}}},
        MainMarkCase{"LastPageClampsCount", {}, {{"BBM location Page within Block", 63}}, 63, 1, {{0, 0xFF00}}},
        MainMarkCase{"PageOutsideBlockIgnored", {}, {{"BBM location Page within Block", 64}}, 0, 2, {{0, 0xFF00}}},
        MainMarkCase{"NoPages", {}, {{"BBM location Pages", 0}}, 0, 0, {}},
        MainMarkCase{"ThreeBytesAt100",
                     {},
                     {{"BBM location in Main Area", 100}, {"BBM bytes in Main Area", 3}},
                     0,
                     2,
                     {{100, 0xFF00}, {101, 0xFF00}, {102, 0xFF00}}},
        MainMarkCase{"Wide3BytesAtWord10",
                     kWide,
                     {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}},
                     0,
                     2,
                     {{10, 0x0000}, {11, 0xFF00}}}),
    [](const auto& info) { return info.param.name; });

// Follows one scan: reset the table, analyse the pages of a block, then fetch one byte per block
// with a bit for each differing socket.
TEST_F(Variants, MainAreaMarkCollectsSocketsPerBlock)
{
    SetParts({{0, 99, 90}});
    ASSERT_FALSE(Build(219).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(),
                           "BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "In page #0 to #1, (0 based) of each block\n"));
    scheme->BB_InitialHandleBBMark();
    std::vector<std::uint16_t> result(2176, 0);
    // A page without differences returns 0 and leaves nothing behind for the block.
    EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(0, 7, result.data()), 0);
    result[0] = 0x4;  // DUT 3 differs in page 1 of block 7
    EXPECT_EQ(scheme->BB_MarkAnalyzePageResult(1, 7, result.data()), 0x4);
    // The fill value makes sure that the call writes all 1,024 bytes. Counting 1,023 zeros then
    // shows that block 7 is the only one marked.
    std::vector<std::uint8_t> bytes(1024, 0xEE);
    ASSERT_TRUE(scheme->BB_GetBadBlockInfo(bytes.data()));
    EXPECT_EQ(bytes[7], 0x4);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 1023);
    // A new scan starts from a clean table.
    scheme->BB_InitialHandleBBMark();
    scheme->BB_GetBadBlockInfo(bytes.data());
    EXPECT_EQ(bytes[7], 0);
}

// ---- on-chip ECC split, blank pages --------------------------------------

TEST_F(Variants, MixedEccExpectsOnChipEccFromPartitionTwo)
{
    // The state changes exactly where the second partition starts: block 39 gives 0, block 40
    // gives 0x0F.
    SetParts({{0, 39, 30}, {40, 1023, 900}});
    ASSERT_FALSE(Build(259).failed());
    EXPECT_EQ(scheme->QueryExpOnChipECCState(39), 0);
    EXPECT_EQ(scheme->QueryExpOnChipECCState(40), 0x0F);
    EXPECT_EQ(scheme->QueryExpOnChipECCState(1023), 0x0F);
    TearDown();
    SetUp();
    // With a single partition no block reaches a second one, so even a high block gives 0.
    SetParts({{0, 1023, 1000}});
    ASSERT_FALSE(Build(259).failed());
    EXPECT_EQ(scheme->QueryExpOnChipECCState(1000), 0);
}

// A page of nothing but 0xFF is withheld when the operation is PROGRAM, and handed out as usual
// for VERIFY.
TEST_F(Variants, MlcWithholdsBlankPagesOnlyWhileProgramming)
{
    SetParts({{0, 1023, 1000}});
    ASSERT_FALSE(Build(153).failed());
    const u32 page_bytes = 2176;
    std::vector<std::uint8_t> image(2 * 64 * page_bytes, 0xFF);
    // Offset 2100 lies behind the 2,048 main bytes, so this shows that the spare area counts when
    // a page is judged blank.
    image[(64 + 3) * page_bytes + 2100] = 0x7F;  // block 1 page 3: one spare byte
    host->SetImage(image);
    ImagePageInfo win = host->Window(0, 2, 64 * page_bytes);

    // The pointers start out null, so a null result means that no data was given. The mode stays
    // the same for withheld and delivered pages.
    auto get = [&](u32 block, u32 page) {
        BadBlockMgr::DATA_MODE_E mode;
        std::uint8_t* data[4] = {};
        scheme->PageDataGet(block, page, mode, data, win);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);
        return data[0];
    };
    host->SetOpInfo(AlgorithmTypes::PROGRAM);
    platform::DebugConsoleClear();
    EXPECT_EQ(get(1, 2), nullptr);
    EXPECT_NE(platform::DebugConsoleText().find("Page Skip on Blk = 1, Page = 2\n"), std::string::npos);
    EXPECT_NE(get(1, 3), nullptr);
    host->SetOpInfo(AlgorithmTypes::VERIFY);
    EXPECT_NE(get(1, 2), nullptr);
}

// ---- XOR remapping -------------------------------------------------------

TEST_F(Variants, BroadcomRemapsBadBlocksIntoImageNumbering)
{
    // Partitions use image block numbers, and the device block is the image block XOR 0x3E0 (992).
    // Image blocks 992..1023 therefore sit on device blocks 0..31, where the bad block 1 lies.
    SetParts({{992, 1023, 31}});
    ASSERT_FALSE(Build(86).failed());
    EXPECT_NE(platform::DebugConsoleText().find("m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n"),
              std::string::npos);
    ASSERT_FALSE(PowerUp(BadLists{{{1}, {}, {}, {}}}).failed());
    auto* x = static_cast<BBMgr_BH200_Broadcom*>(scheme);
    EXPECT_EQ(x->PartBadBlocks(0, 0), 1u);
    EXPECT_EQ(Translate(992)[0], 0u);
    // Image block 993 would be device block 1, which is bad on socket 0, so it moves to 2. The
    // last data block moves from 30 to 31, the only spare.
    EXPECT_EQ(Translate(993)[0], 2u);
    EXPECT_EQ(Translate(1022)[0], 31u);
    EXPECT_EQ(Translate(993)[1], 1u);  // a good socket: image block XOR 0x3E0
    EXPECT_TRUE(host->MisCompares().empty());
}

// The bad block is a device number. Device block 1 is image block 993, outside this partition of
// 0..99, so it neither counts nor shifts the map.
TEST_F(Variants, BroadcomLowPartitionDoesNotCountHighDeviceBlocks)
{
    SetParts({{0, 99, 90}});
    ASSERT_FALSE(Build(86).failed());
    ASSERT_FALSE(PowerUp(BadLists{{{1}, {}, {}, {}}}).failed());
    auto* x = static_cast<BBMgr_BH200_Broadcom*>(scheme);
    EXPECT_EQ(x->PartBadBlocks(0, 0), 0u);
    EXPECT_EQ(Translate(0)[0], 992u);
    // The low five bits pass through the XOR, so 5 becomes 992 + 5 = 997.
    EXPECT_EQ(x->ImageToDevice(5), 5u ^ 0x3E0u);
}

TEST_F(Variants, BroadcomLargerDeviceUsesItsOwnOffset)
{
    SetParts({{0, 99, 90}});
    ASSERT_FALSE(Build(86, Geometry{2048, 64, 40, 2048, 128, 8}).failed());
    auto* x = static_cast<BBMgr_BH200_Broadcom*>(scheme);
    EXPECT_EQ(x->StartOffset(), 0x10000000u);
    ASSERT_FALSE(PowerUp(BadLists{}).failed());
    // With 2,048 blocks the XOR value is 0x7E0 (2016), so image block 17 lands on 2033.
    EXPECT_EQ(Translate(17)[2], 17u ^ 0x7E0u);
}

// ---- 256 partitions ------------------------------------------------------

TEST_F(Variants, VisteonPassCoversAllSlots)
{
    SetParts(kTwoParts, 256);
    ASSERT_FALSE(Build(265).failed());
    EXPECT_EQ(Disabled(), Cat(Range(1023, 1000), Range(99, 90)));
    // One commit for each of the 256 slots, though only two partitions are used.
    EXPECT_EQ(host->BlockEnableCommits(), 256);
}

// Every partition has four blocks and one spare, which gives 256 switched-off blocks. The last
// slot comes first and must cover block 1023, as no slot lies above it.
TEST_F(Variants, VisteonLastOfTwoHundredFiftySixSwitchesOffItsTop)
{
    std::vector<Part> parts;
    for (u32 i = 0; i < 256; ++i)
        parts.push_back({i * 4, i * 4 + 3, 3});
    SetParts(parts, 256);
    ASSERT_FALSE(Build(265).failed());
    const auto d = Disabled();
    ASSERT_FALSE(d.empty());
    EXPECT_EQ(d[0], 1023u);
    EXPECT_EQ(d.size(), 256u);
}

// Six partitions, of which indexes 3 and 4 (400..499 and 500..599) have five spares each. The
// tests put seven bad blocks into one of them, two more than fit.
class VisteonUbi : public MpfBench {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the layout is written into the bench it
        // prepares.
        MpfBench::SetUp();
        SetParts({{0, 99, 90}, {100, 199, 90}, {200, 299, 90}, {400, 499, 95}, {500, 599, 95}, {600, 1023, 400}}, 256);
    }
};

// From the configured start block upwards, a partition with too many bad blocks loses its last
// logical blocks on that socket instead of being reported.
TEST_F(VisteonUbi, CutsPartitionsAboveFirstUbiAreaInsteadOfFailing)
{
    host->SetValue("MTD1 Start block", 500);
    ASSERT_FALSE(Build(276).failed());
    BadLists bad;
    bad[1] = {501, 510, 520, 530, 540, 550, 560};  // DUT 2: 7 bad in 500..599, 5 spares
    ASSERT_FALSE(PowerUp(bad).failed());
    EXPECT_TRUE(host->MisCompares().empty());
    // Seven of 100 blocks are bad, which leaves 93 for logical 500..592. Logical 592 takes the
    // last one, 599, and from 593 on this socket has no block.
    EXPECT_EQ(Translate(592)[1], 599u);
    EXPECT_EQ(Translate(593)[1], ~0u);
    EXPECT_EQ(Translate(599)[1], ~0u);
    EXPECT_EQ(Translate(593)[0], 593u);

    ImagePageInfo win = OwnWindow(590, 5, 0x5A);
    BadBlockMgr::DATA_MODE_E mode;
    std::uint8_t* data[4] = {};
    host->RunOperation([&] {
        scheme->PageDataGet(594, 0, mode, data, win);
        return 0;
    });
    // One unmapped socket is enough to switch to separate data per socket. Its pointer is null so
    // that only the others are programmed.
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[1], nullptr);
    EXPECT_NE(data[0], nullptr);
    EXPECT_NE(data[3], nullptr);
    host->RunOperation([&] {
        scheme->PageDataGet(592, 0, mode, data, win);
        return 0;
    });
    // Block 592 is still mapped on all four sockets, so they share the data again.
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);

    // Pages run from 0 to 63, and asking for page 64 ends the operation with an error.
    const auto r = host->RunOperation([&] {
        scheme->PageDataGet(592, 64, mode, data, win);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
}

// The partition at 400..499 lies below the start block 500, so its two surplus bad blocks are
// reported as in scheme 26. Socket index 2 appears as SKT 4 - 2 = 2.
TEST_F(VisteonUbi, PartitionsBelowFirstUbiAreaStillOverflow)
{
    host->SetValue("MTD1 Start block", 500);
    ASSERT_FALSE(Build(276).failed());
    BadLists bad;
    bad[2] = {401, 410, 420, 430, 440, 450, 460};
    ASSERT_FALSE(PowerUp(bad).failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Not enough blocks in partition 3 on SKT 2 \n"));
}

// The same bad blocks without the start block setting: the map is cut without a report. The 93
// good blocks serve logical 400..492, so 499 has none.
TEST_F(VisteonUbi, WithoutUbiAreaNothingOverflows)
{
    ASSERT_FALSE(Build(276).failed());
    BadLists bad;
    bad[2] = {401, 410, 420, 430, 440, 450, 460};
    ASSERT_FALSE(PowerUp(bad).failed());
    EXPECT_TRUE(host->MisCompares().empty());
    EXPECT_EQ(Translate(499)[2], ~0u);
}

// ---- Harman V2 valid page counts ----------------------------------------

class HarmanV2 : public MpfBench {
protected:
    // Tells whether page data is handed out for programming on the first socket. The window over
    // blocks 448 and 449 is created on the first call and kept, so a test that uses win directly
    // has to call this first.
    bool Given(u32 block, u32 page)
    {
        if (!win.beg_data_p)
            win = OwnWindow(448, 2, 0x11);
        BadBlockMgr::DATA_MODE_E mode;
        std::uint8_t* data[4] = {};
        scheme->PageDataGet(block, page, mode, data, win);
        return data[0] != nullptr;
    }
    ImagePageInfo win{};
};

// The partition's data is 400..449. The 49 full blocks before the last hold 49 * 64 = 3136 pages,
// and 3150 - 3136 = 14, so pages 0 to 14 of block 449 are given and 15 onwards are withheld.
TEST_F(HarmanV2, LastDataBlockKeepsValidPagesPlusOne)
{
    SetParts({{0, 99, 90}, {100, 199, 90}, {200, 299, 90}, {300, 399, 90}, {400, 499, 50}});
    host->SetValue("QMP Partition 5 validpagecnt", 3150);
    ASSERT_FALSE(Build(221).failed());
    EXPECT_EQ(static_cast<BBMgr_HarmanMPF_V2*>(scheme)->UsedPartCount(), 5u);
    EXPECT_TRUE(Given(449, 14));
    EXPECT_FALSE(Given(449, 15));
    EXPECT_FALSE(Given(449, 63));
    // The limit applies to the last data block only; the one before it is given in full.
    EXPECT_TRUE(Given(448, 63));
    std::uint8_t* read = nullptr;
    // The read path does not apply the limit, so the withheld pages can still be fetched there.
    scheme->PageDataGetRead(449, 63, read, win);
    EXPECT_NE(read, nullptr);
}

// A count of 3000 is below the 3136 pages of the 49 full blocks, so no page of the last block can
// serve as a limit, and even page 63 is given.
TEST_F(HarmanV2, SmallCountWrapsAndWithholdsNothing)
{
    SetParts({{0, 99, 90}, {100, 199, 90}, {200, 299, 90}, {300, 399, 90}, {400, 499, 50}});
    host->SetValue("QMP Partition 5 validpagecnt", 3000);
    ASSERT_FALSE(Build(221).failed());
    EXPECT_TRUE(Given(449, 63));
}

// SetParts does not write the page count, so a layout that uses partition 5 fails without it.
// Layouts with fewer partitions build with this scheme without the setting, as the overflow test
// does with three.
TEST_F(HarmanV2, CountReadOnlyForLeadingUsedPartitionsFromFive)
{
    SetParts({{0, 99, 90}, {100, 199, 90}, {200, 299, 90}, {300, 399, 90}, {400, 499, 50}});
    const auto missing = Build(221);
    ASSERT_TRUE(missing.failed());
    EXPECT_EQ(missing.error->text, "Missing parameter: QMP Partition 5 validpagecnt");
}

}  // namespace
