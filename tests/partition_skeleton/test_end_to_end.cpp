// The partition schemes on the simulated programmer: an image whose blocks
// carry their own number is laid out on four sockets with different bad
// blocks; the devices' storage shows which physical block holds each image
// block per socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "tests/nand/nand_rig.h"

namespace {

using u32 = std::uint32_t;
using nandtest::kBlockBytes;
using nandtest::kPageBytes;
using nandtest::kPages;

struct Part {
    u32 start, end, length;
};

// Main area: the image block number (big-endian) and the page; the spare
// area stays 0xFF so that the image carries no bad-block mark.
std::vector<std::uint8_t> NumberedImage(u32 blocks)
{
    std::vector<std::uint8_t> img(static_cast<std::size_t>(blocks) * kBlockBytes, 0xFF);
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < kPages; ++p) {
            std::uint8_t* page = &img[(static_cast<std::size_t>(b) * kPages + p) * kPageBytes];
            page[0] = static_cast<std::uint8_t>(b >> 24);
            page[1] = static_cast<std::uint8_t>(b >> 16);
            page[2] = static_cast<std::uint8_t>(b >> 8);
            page[3] = static_cast<std::uint8_t>(b);
            page[4] = static_cast<std::uint8_t>(p);
            std::fill(page + 5, page + 2048, static_cast<std::uint8_t>(0xA0 ^ b ^ p));
        }
    return img;
}

// The image block a device page holds, or -1 for a page whose main area is
// erased (a factory bad block keeps only its mark in the spare area).
long HeldBlock(const std::vector<std::uint8_t>& page)
{
    if (std::all_of(page.begin(), page.begin() + 2048, [](std::uint8_t v) { return v == 0xFF; }))
        return -1;
    return (long(page[0]) << 24) | (long(page[1]) << 16) | (long(page[2]) << 8) | page[3];
}

class EndToEnd : public ::testing::Test {
protected:
    using Bad = std::array<std::vector<u32>, 4>;

    void Make(const Bad& bad)
    {
        rig = std::make_unique<nandtest::Rig>(nandtest::Config(sim::ProgrammerConfig::Standard(), bad));
    }

    void SetParts(u32 id, const std::vector<Part>& parts, unsigned count = 16, const char* prefix = "QMP")
    {
        rig->host().SetValue("Bad block handling type", id);
        for (unsigned n = 1; n <= count; ++n) {
            const Part p = n <= parts.size() ? parts[n - 1] : Part{~0u, ~0u, 0};
            const std::string base = std::string(prefix) + " Partition " + std::to_string(n);
            rig->host().SetValue(base + " Start", p.start);
            rig->host().SetValue(base + " End", p.end);
            rig->host().SetValue(base + " Length", p.length);
        }
    }

    // Programs image blocks [0, blocks) through the host's window.
    void ProgramImage(u32 blocks)
    {
        rig->host().SetImage(NumberedImage(blocks));
        rig->Start();
        auto r = rig->Program(rig->Window(0, blocks));
        ASSERT_FALSE(r.failed()) << r.error->text;
    }

    long Held(int dut, u32 phys, u32 page = 0) { return HeldBlock(rig->prog.ReadPage(dut, phys, page)); }

    std::unique_ptr<nandtest::Rig> rig;
};

TEST_F(EndToEnd, QualcommSkipsEachSocketsBadBlocksInsideItsPartition)
{
    // Partitions of 10 and 30 blocks; data 8 and 25 blocks.
    const Bad bad = {{{3}, {8, 9}, {}, {12, 13, 30}}};
    Make(bad);
    SetParts(26, {{0, 9, 8}, {10, 39, 25}});
    ProgramImage(40);

    // DUT 1: block 3 bad, image blocks 3..7 one block up.
    EXPECT_EQ(Held(0, 2), 2);
    EXPECT_EQ(Held(0, 3), -1);
    EXPECT_EQ(Held(0, 4), 3);
    EXPECT_EQ(Held(0, 8), 7);
    EXPECT_EQ(Held(0, 9), -1);
    EXPECT_EQ(Held(0, 10), 10);
    // DUT 2: the bad blocks fall into partition 1's spares.
    for (u32 b = 0; b < 8; ++b)
        EXPECT_EQ(Held(1, b), long(b));
    // DUT 3: every block in place; spares and the top stay erased.
    for (u32 b : {0u, 7u, 10u, 34u})
        EXPECT_EQ(Held(2, b, kPages - 1), long(b));
    for (u32 b : {8u, 9u, 35u, 39u, 40u})
        EXPECT_EQ(Held(2, b), -1);
    // DUT 4: 12 and 13 skipped as one run, 30 once more.
    EXPECT_EQ(Held(3, 11), 11);
    EXPECT_EQ(Held(3, 14), 12);
    EXPECT_EQ(Held(3, 29), 27);
    EXPECT_EQ(Held(3, 31), 28);
    EXPECT_EQ(Held(3, 37), 34);

    EXPECT_EQ(rig->host().BlockEnableCommits(), 16);
    EXPECT_TRUE(rig->host().MisCompares().empty());
}

TEST_F(EndToEnd, OverflowingSocketIsReportedAndTheOthersAreProgrammed)
{
    // Partition 1 = blocks 0..99 (90 data), partition 2 = blocks 100..1023
    // (900 data); DUT 2 has eleven bad blocks in partition 1.
    Bad bad;
    for (u32 b = 1; b <= 11; ++b)
        bad[1].push_back(b);
    bad[0] = {100};
    Make(bad);
    SetParts(26, {{0, 99, 90}, {100, 1023, 900}});
    ProgramImage(104);

    const auto& mc = rig->host().MisCompares();
    ASSERT_FALSE(mc.empty());
    EXPECT_EQ(mc[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(mc[0].dut_mask, 0x2);
    EXPECT_EQ(mc[0].address, 0u);
    EXPECT_EQ(mc[0].data, 1u);
    EXPECT_TRUE(rig->EventLogHas("Not enough blocks in partition 0 on SKT 3 \n"));

    EXPECT_EQ(Held(0, 89), 89);
    EXPECT_EQ(Held(0, 90), -1);
    EXPECT_EQ(Held(0, 100), -1);
    EXPECT_EQ(Held(0, 101), 100);
    EXPECT_EQ(Held(2, 100), 100);
    EXPECT_EQ(Held(3, 103), 103);
}

TEST_F(EndToEnd, BroadcomPlacesTopImageBlocksAtTheDeviceStart)
{
    Make({{{1}, {}, {}, {}}});
    SetParts(86, {{992, 1023, 31}});
    rig->Start();
    // A window over image blocks 992..1023 on a buffer of its own.
    std::vector<std::uint8_t> top = NumberedImage(1024 - 992);
    for (u32 b = 0; b < 32; ++b)
        for (u32 p = 0; p < kPages; ++p) {
            std::uint8_t* page = &top[(static_cast<std::size_t>(b) * kPages + p) * kPageBytes];
            page[2] = static_cast<std::uint8_t>((992 + b) >> 8);
            page[3] = static_cast<std::uint8_t>(992 + b);
        }
    ImagePageInfo w{};
    w.beg_data_p = top.data();
    w.end_data_p = top.data() + top.size() - 1;
    w.beg_offset_lo = 992 * kBlockBytes;
    w.beg_sector = 992;
    w.num_sectors = 32;
    w.sb_offset = SB_OFFSET_FROM_WINDOW;
    auto r = rig->Program(w);
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(Held(0, 0), 992);
    EXPECT_EQ(Held(0, 1), -1);
    EXPECT_EQ(Held(0, 2), 993);
    EXPECT_EQ(Held(0, 31), 1022);
    EXPECT_EQ(Held(1, 0), 992);
    EXPECT_EQ(Held(1, 1), 993);
    EXPECT_EQ(Held(1, 31), -1) << "image block 1023 is a spare";
}

TEST_F(EndToEnd, MainAreaMarksAreFoundThroughThePageCheck)
{
    Make({});
    // DUT 2, block 7: a byte other than 0xFF in the mark of page 1.
    std::vector<std::uint8_t> marked(kPageBytes, 0xFF);
    marked[0] = 0x00;
    rig->prog.WritePage(1, 7, 1, marked);
    SetParts(219, {{0, 19, 15}});
    rig->host().SetValue("bad block detection", 1);
    ProgramImage(20);
    EXPECT_EQ(Held(1, 6), 6);
    EXPECT_EQ(Held(1, 8), 7);
    EXPECT_EQ(Held(0, 7), 7);
}

TEST_F(EndToEnd, VisteonUbiCutsTheShortSocketOnly)
{
    Bad bad;
    bad[2] = {21, 23, 25};  // DUT 3: three bad blocks, one spare
    Make(bad);
    SetParts(276, {{0, 19, 18}, {20, 29, 9}}, 256);
    rig->host().SetValue("MTD1 Start block", 20);
    ProgramImage(30);
    EXPECT_TRUE(rig->host().MisCompares().empty());
    // DUT 3: 20, 22, 24, 26..29 hold image blocks 20..26; 27 and 28 are cut.
    EXPECT_EQ(Held(2, 20), 20);
    EXPECT_EQ(Held(2, 22), 21);
    EXPECT_EQ(Held(2, 29), 26);
    for (u32 b : {21u, 23u, 25u})
        EXPECT_EQ(Held(2, b), -1);
    // The other sockets hold all nine data blocks in place.
    EXPECT_EQ(Held(0, 28), 28);
    EXPECT_EQ(Held(3, 28), 28);
    EXPECT_EQ(Held(0, 29), -1);
}

TEST_F(EndToEnd, MlcLeavesBlankPagesErased)
{
    Make({});
    SetParts(153, {{0, 9, 8}});
    std::vector<std::uint8_t> img = NumberedImage(10);
    // Block 2 page 5: all ones; page 6: all ones but one spare byte.
    std::fill_n(&img[(2 * kPages + 5) * kPageBytes], kPageBytes, 0xFF);
    std::fill_n(&img[(2 * kPages + 6) * kPageBytes], kPageBytes, 0xFF);
    img[(2 * kPages + 6) * kPageBytes + 2100] = 0x00;
    rig->host().SetImage(img);
    rig->Start();
    auto r = rig->Program(rig->Window(0, 10));
    ASSERT_FALSE(r.failed()) << r.error->text;
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(Held(dut, 2, 5), -1);
        const auto page6 = rig->prog.ReadPage(dut, 2, 6);
        EXPECT_EQ(page6[2100], 0x00);
        EXPECT_EQ(Held(dut, 2, 7), 2);
    }
}

TEST_F(EndToEnd, NfcFillsBadBlocksWithZeros)
{
    Make({});
    // DUT 2, block 5: marked bad in spare bytes 0 and 53, where the NFC
    // table looks (a mark in byte 0 alone leaves byte 53 saying good).
    std::vector<std::uint8_t> marked(kPageBytes, 0xFF);
    marked[2048] = 0x00;
    marked[2048 + 53] = 0x00;
    rig->prog.WritePage(1, 5, 0, marked);
    rig->prog.WritePage(1, 5, 1, marked);
    SetParts(129, {{0, 9, 8}});
    ProgramImage(10);
    const auto page = rig->prog.ReadPage(1, 5, 0);
    EXPECT_EQ(std::count(page.begin(), page.begin() + 2048, 0x00), 2048);
    EXPECT_EQ(Held(1, 6), 5);
}

TEST_F(EndToEnd, HarmanV2EndsPartitionAtItsValidPageCount)
{
    Make({});
    SetParts(221, {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 11, 2}});
    rig->host().SetValue("QMP Partition 5 validpagecnt", 64 + 14);
    ProgramImage(12);
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(Held(dut, 8, 63), 8);
        EXPECT_EQ(Held(dut, 9, 14), 9);
        EXPECT_EQ(Held(dut, 9, 15), -1);
        EXPECT_EQ(Held(dut, 9, 63), -1);
    }
    // Verify leaves the withheld pages out as well.
    auto r = rig->Verify(rig->Window(0, 12));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(rig->host().MisCompares().empty());
}

TEST_F(EndToEnd, ReadBackGivesTheImageThroughTheMaps)
{
    const Bad bad = {{{3}, {8, 9}, {}, {12, 13, 30}}};
    Make(bad);
    SetParts(26, {{0, 9, 8}, {10, 39, 25}});
    ProgramImage(40);
    std::vector<std::uint8_t>& img = rig->host().Image();
    const std::vector<std::uint8_t> want = img;
    std::fill(img.begin(), img.end(), 0x00);
    auto r = rig->Read(rig->Window(0, 40));
    ASSERT_FALSE(r.failed()) << r.error->text;
    for (u32 b : {0u, 3u, 7u, 10u, 34u}) {
        const std::size_t at = static_cast<std::size_t>(b) * kBlockBytes;
        EXPECT_TRUE(std::equal(want.begin() + at, want.begin() + at + 2048, img.begin() + at)) << b;
    }
}

// A partition whose End lies below its Start has no size: it must be
// refused before anything is enabled, by every scheme on the skeleton.
struct EndBelowStartCase {
    const char* name;
    std::vector<Part> parts;
    const char* text;
};

void PrintTo(const EndBelowStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndBelowStart : public EndToEnd, public ::testing::WithParamInterface<std::tuple<u32, EndBelowStartCase>> {};

TEST_P(EndBelowStart, IsRefusedAndNoBadBlockIsWritten)
{
    const auto& [id, c] = GetParam();
    const Bad bad = {{{3}, {}, {5}, {}}};  // inside the partition that has no size
    Make(bad);
    SetParts(id, c.parts, 16, id == 117 ? "SMP" : "QMP");
    rig->host().SetImage(NumberedImage(10));
    std::vector<std::vector<std::uint8_t>> factory;
    for (int dut = 0; dut < 4; ++dut)
        for (u32 b : bad[dut])
            for (u32 p = 0; p < kPages; ++p)
                factory.push_back(rig->prog.ReadPage(dut, b, p));

    const auto r = rig->Init();
    if (!r.failed() && !rig->PowerUp().failed())
        rig->Program(rig->Window(0, 10));
    std::size_t k = 0;
    for (int dut = 0; dut < 4; ++dut)
        for (u32 b : bad[dut])
            for (u32 p = 0; p < kPages; ++p)
                ASSERT_EQ(rig->prog.ReadPage(dut, b, p), factory[k++])
                    << "DUT " << dut + 1 << " bad block " << b << " page " << p << " was written";
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, c.text);
    EXPECT_TRUE(rig->host().BlockEnableCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Skeletons, EndBelowStart,
    ::testing::Combine(
        ::testing::Values(26u, 308u, 116u, 117u, 190u, 219u, 221u, 231u, 259u),
        ::testing::Values(EndBelowStartCase{"Second", {{0, 2, 3}, {3, 1, 3}}, "Partition 2 End is below its Start."},
                          EndBelowStartCase{"First", {{5, 3, 1}}, "Partition 1 End is below its Start."})),
    [](const auto& info) { return "id" + std::to_string(std::get<0>(info.param)) + std::get<1>(info.param).name; });

}  // namespace
