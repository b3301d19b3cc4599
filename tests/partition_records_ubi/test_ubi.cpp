// The UBI partition schemes on the scheme bench: the image's partition
// header, program enables, per-socket maps, template pages in the free
// blocks of UBI partitions, the generated erase-counter headers and the
// boot record page, and the refusal of corrupt headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "bbm/schemes/partition/BBMgr_HUMAX_UBI.h"
#include "bbm/schemes/partition/BBMgr_IP8850E_MICRON_UBI.h"
#include "bbm/schemes/partition/ubi_records.h"
#include "host_fixture.h"
#include "ref_codes.h"
#include "scheme_bench.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t U = 0xFFFFFFFFu;

struct Entry {
    uint32_t LStart, LSize, PStart, PSize;
    uint8_t ubi;
};

// Eight pages a block keep an image of the whole logical space small.
testsupport::SchemeGeometry SmallBlocks()
{
    testsupport::SchemeGeometry g;
    g.pages_per_blk = 8;
    return g;
}

class UbiBench : public testsupport::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        bench = std::make_unique<testsupport::SchemeBench>(*host, SmallBlocks());
        bench->SetActiveDuts(0xF);
    }
    void TearDown() override
    {
        bench.reset();
        HostFixture::TearDown();
    }

    uint32_t P() const { return bench->PageBytes(); }
    uint32_t B() const { return bench->BlockBytes(); }

    // A pattern image of `blocks` blocks with the header in page 0 of block 0
    // and, in pages 1..15 (where the block has them), template pages whose
    // every byte is 0xA0 + entry.
    void SetImage(uint32_t count, const std::vector<Entry>& entries, uint32_t blocks = 1024,
                  uint32_t template_stride = 0)
    {
        bench->SetPatternImage(blocks);
        Bytes& img = host->Image();
        std::memset(img.data(), 0xFF, B());
        uint32_t stride = template_stride ? template_stride : P();
        for (size_t i = 0; i < entries.size(); ++i)
            if ((i + 1) * stride + P() <= B())
                std::memset(&img[(i + 1) * stride], int(0xA0 + i), P());
        codes::Store32LE(&img[4], count);
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            uint8_t* p = &img[512 + 16 * i];
            codes::Store32LE(p, e.LStart);
            codes::Store32LE(p + 4, e.LSize);
            codes::Store32LE(p + 8, e.PStart);
            codes::Store32LE(p + 12, e.PSize);
            img[752 + i] = e.ubi;
        }
    }
    Bytes Template(int i) const { return Bytes(P(), uint8_t(0xA0 + i)); }
    void BlankImagePage(uint32_t block, uint32_t page)
    {
        std::memset(&host->Image()[(size_t(block) * 8 + page) * P()], 0xFF, P());
    }

    // Initializes, powers up and programs the whole image.
    void Run(uint32_t id)
    {
        auto init = bench->Init(id);
        ASSERT_FALSE(init.failed()) << init.error->text;
        auto up = bench->PowerUp();
        ASSERT_FALSE(up.failed()) << up.error->text;
        auto prog = bench->Program(bench->WholeImage());
        ASSERT_FALSE(prog.failed()) << prog.error->text;
    }

    std::unique_ptr<testsupport::SchemeBench> bench;
};

const std::vector<Entry> kCutLayout = {{0, 10, 0, 20, 1}, {10, 100, 20, 1004, 1}};

TEST_F(UbiBench, CutLayoutMapsEverySocketOnItsOwnGoodBlocks)
{
    SetImage(2, kCutLayout);
    bench->SetFactoryBad(1, 5);  // DUT 2
    Run(282);

    // Every logical block is enabled: the data, the extra blocks and block 0,
    // which stands in for the extra block cut off at the end.
    for (uint32_t b : {0u, 1u, 110u, 111u, 1023u})
        EXPECT_TRUE(host->BlockEnabled(1, b)) << b;

    struct Row {
        uint32_t logical, dut1, dut2;
    } rows[] = {{1, 0, 0},     {5, 4, 4},     {6, 5, 6},    {10, 9, 10},     {11, 20, 20},       {110, 119, 119},
                {111, 10, 11}, {119, 18, 19}, {120, 19, U}, {121, 120, 120}, {1023, 1022, 1022}, {0, 1023, U}};
    for (const Row& r : rows) {
        auto phys = bench->Translate(r.logical);
        EXPECT_EQ(phys[0], r.dut1) << "logical " << r.logical;
        EXPECT_EQ(phys[1], r.dut2) << "logical " << r.logical;
    }

    auto& d1 = bench->Device(0);
    auto& d2 = bench->Device(1);
    // Free blocks of the UBI partitions: the template on page 0 only.
    EXPECT_EQ(d1.Page(10, 0), Template(0));
    EXPECT_FALSE(d1.Programmed(10, 1));
    EXPECT_EQ(d2.Page(11, 0), Template(0));
    EXPECT_EQ(d1.Page(120, 0), Template(1));
    // The cut block: on the socket without bad blocks, the last device block
    // carries the template of the entry that owns the cut; the other socket
    // leaves it alone.
    EXPECT_EQ(d1.Page(1023, 0), Template(1));
    EXPECT_FALSE(d1.Programmed(1023, 1));
    EXPECT_FALSE(d2.Programmed(1023, 0));
    // Data pages are the image's.
    EXPECT_EQ(d1.Page(20, 3), bench->ImagePage(11, 3));
    EXPECT_EQ(d2.Page(6, 2), bench->ImagePage(6, 2));
}

TEST_F(UbiBench, PartitionOverflowIsReportedAndMappingGoesOn)
{
    SetImage(2, kCutLayout);
    for (uint32_t b = 1; b <= 11; ++b)
        bench->SetFactoryBad(0, b);
    ASSERT_FALSE(bench->Init(282).failed());
    ASSERT_FALSE(bench->PowerUp().failed());
    const auto& log = host->EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Not enough blocks in partition 0 on SKT 4 \n"), log.end());
    ASSERT_FALSE(host->MisCompares().empty());
    const auto& mc = host->MisCompares().back();
    EXPECT_EQ(mc.op, AlgorithmTypes::READ);
    EXPECT_EQ(mc.dut_mask, 1);
    EXPECT_EQ(mc.address, 0u);
    EXPECT_EQ(mc.data, 1);
    EXPECT_EQ(bench->Translate(1)[0], 0u);
    EXPECT_EQ(bench->Translate(2)[0], 12u);
}

TEST_F(UbiBench, PlainEntriesGetNoExtraBlocks)
{
    SetImage(2, {{0, 10, 0, 20, 0}, {10, 20, 20, 30, 1}}, 64);
    Run(282);
    // Entry 0 is plain: its data only, nothing in its spares.  Entry 1's
    // extra blocks are logical 31..40.
    EXPECT_EQ(bench->Translate(31)[0], 40u);
    EXPECT_FALSE(host->BlockEnabled(1, 41));
    for (uint32_t b = 10; b < 20; ++b)
        EXPECT_FALSE(bench->Device(0).Programmed(b, 0)) << b;
    EXPECT_EQ(bench->Device(0).Page(40, 0), Template(1));
}

TEST_F(UbiBench, CorruptHeadersStopTheJobBeforeAnythingIsSet)
{
    struct Case {
        uint32_t count;
        std::vector<Entry> entries;
        const char* text;
    } cases[] = {
        {0, {}, "Image Error: Number of Partitions set to 0."},
        {16, {}, "Image Error: Number of Partitions set to 16, at most 15."},
        {1, {{0, 0, 1, 4, 0}}, "Image Error: Partition 0 LSize is 0."},
        {1, {{0, 10, 1020, 20, 1}}, "Image Error: Partition 0 PStart 1020 + PSize 20 exceed the device (1024 blocks)."},
        {1, {{0, 2000, 0, 3000, 1}}, "Image Error: Partition 0 LStart 0 + LSize 2000 exceed the image (1023 blocks)."},
        {2, {{0, 10, 1, 19, 1}, {10, 30, 20, 10, 1}}, "Image Error: Partition 1 LSize 30 exceeds PSize 10."},
        {2,
         {{0, 10, 1, 19, 1}, {10, 30, 15, 100, 1}},
         "Image Error: Partition 1 PStart 15 overlaps the partition before it."},
    };
    for (uint32_t id : {282u, 260u, 250u, 253u})
        for (const auto& c : cases) {
            SetUp();
            SetImage(c.count, c.entries, 4);
            auto init = bench->Init(id);
            ASSERT_TRUE(init.failed()) << id << " " << c.text;
            EXPECT_EQ(init.error->code, 553u);
            EXPECT_EQ(init.error->text, c.text);
            EXPECT_TRUE(host->BlockEnableCalls().empty()) << id;
            TearDown();
        }
}

TEST_F(UbiBench, Ip8855eKeepsBlock0ForTheBootRecord)
{
    SetImage(1, {{0, 10, 0, 20, 1}}, 4);
    auto init = bench->Init(253);
    ASSERT_TRUE(init.failed());
    EXPECT_EQ(init.error->text, "Image Error: Partition 0 PStart 0 lies below block 1.");
}

TEST_F(UbiBench, ImageTooShortForTheHeader)
{
    host->SetImage(Bytes(600, 0x01));
    auto init = bench->Init(282);
    ASSERT_TRUE(init.failed());
    EXPECT_EQ(init.error->code, 553u);
    EXPECT_EQ(init.error->text, "Image Error: partition entries not in the image (88 of 240 bytes at 512).");
}

// ---- H4XX: blank-block detection -----------------------------------------

const std::vector<Entry> kH4xxLayout = {{0, 10, 0, 20, 1}, {10, 100, 20, 1002, 1}};

TEST_F(UbiBench, BlankDataBlocksAndExtraBlocksGetTheTemplate)
{
    SetImage(2, kH4xxLayout, 1024, 2112);
    Bytes tpl0(P()), tpl1(P());
    std::memcpy(tpl0.data(), &host->Image()[2112], P());
    std::memcpy(tpl1.data(), &host->Image()[2 * 2112], P());
    for (uint32_t p = 0; p < 8; ++p)
        BlankImagePage(115, p);
    BlankImagePage(11, 0);  // page 0 of entry 1's first data block
    Run(260);

    EXPECT_FALSE(host->BlockEnabled(1, 1023));
    auto& d = bench->Device(2);
    // Data block 11 (physical 20): template on page 0, nothing after it.
    EXPECT_EQ(d.Page(20, 0), tpl1);
    for (uint32_t p = 1; p < 8; ++p)
        EXPECT_FALSE(d.Programmed(20, p)) << p;
    // Data block 12 is copied page by page.
    EXPECT_EQ(d.Page(21, 0), bench->ImagePage(12, 0));
    EXPECT_EQ(d.Page(21, 7), bench->ImagePage(12, 7));
    // Extra block 115 (physical 14) is blank in the image: template; extra
    // block 116 holds data in the image: not programmed at all.
    EXPECT_EQ(d.Page(14, 0), tpl0);
    EXPECT_FALSE(d.Programmed(14, 1));
    EXPECT_FALSE(d.Programmed(15, 0));
}

TEST_F(UbiBench, ExtraBlocksMustEndBelowTheLastLogicalBlock)
{
    SetImage(2, {{0, 10, 0, 20, 1}, {10, 100, 20, 1003, 1}}, 4, 2112);
    auto init = bench->Init(260);
    ASSERT_TRUE(init.failed());
    EXPECT_EQ(init.error->code, 32u);
    EXPECT_EQ(init.error->text, "assert failed: dwEnd < m_img_blocks");
}

// ---- HUMAX: generated erase-counter headers --------------------------------

TEST_F(UbiBench, HumaxTemplatesCarryTheImageSequenceNumber)
{
    SetImage(2, {{0, 10, 0, 20, 1}, {10, 20, 20, 40, 0}}, 64);
    for (uint32_t p = 0; p < 8; ++p)
        BlankImagePage(15, p);  // extra blocks 31..40 blank
    for (uint32_t b = 31; b <= 40; ++b)
        for (uint32_t p = 0; p < 8; ++p)
            BlankImagePage(b, p);
    const uint8_t seq[4] = {0x78, 0x56, 0x34, 0x12};
    std::memcpy(&host->Image()[size_t(B()) + 24], seq, 4);  // first page of image block 1
    Run(250);

    Bytes page = bench->Device(0).Page(10, 0);  // extra block 31 -> physical 10
    Bytes want(P());
    BBMgr_HUMAXUBI::BuildTemplate(want.data(), P(), 2048, seq);
    EXPECT_EQ(page, want);
    EXPECT_EQ(Bytes(page.begin() + 24, page.begin() + 28), Bytes(seq, seq + 4));
    // Undo the word reversal: a UBI reader's CRC over the header matches.
    Bytes hdr(page.begin(), page.begin() + 64);
    codes::ReverseGroups32(hdr.data(), 64);
    EXPECT_EQ(std::string(hdr.begin(), hdr.begin() + 4), "UBI#");
    EXPECT_EQ(codes::Load32BE(&hdr[60]), ref::Crc32Reflected(hdr.data(), 60));
    EXPECT_EQ(codes::Load32BE(&hdr[60]), 0xF0EF3182u);
}

// ---- IP8855E: zero block and standard-order headers ------------------------

TEST_F(UbiBench, Ip8855eBootRecordFollowsEachSocketsBadBlocks)
{
    // Physical block 0 holds the zero block, so the first partition starts at 1.
    SetImage(3, {{0, 10, 1, 19, 1}, {10, 20, 20, 80, 0}, {30, 10, 100, 20, 0}}, 64);
    const uint8_t seq[4] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(&host->Image()[135168 + 24], seq, 4);
    for (uint32_t b = 41; b <= 49; ++b)
        for (uint32_t p = 0; p < 8; ++p)
            BlankImagePage(b, p);
    bench->SetFactoryBad(1, 5);
    Run(253);

    // Block 1 goes off with the header block, and on again as entry 0's data.
    const auto& calls = host->BlockEnableCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].block, 1u);
    EXPECT_EQ(calls[1].enable, 0u);
    EXPECT_TRUE(host->BlockEnabled(1, 1));
    EXPECT_TRUE(host->BlockEnabled(1, 0));
    for (int s = 0; s < 2; ++s) {
        Bytes page = bench->Device(s).Page(0, 0);
        uint8_t rec[60];
        ubi::BuildBootRecord(rec, 20, s == 1, 100, s == 1);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 60), Bytes(rec, rec + 60)) << s;
        for (uint32_t i = 60; i < 2048; ++i)
            ASSERT_EQ(page[i], 0xFF);
        uint8_t code[13];
        ubi::Ip8855eSectorCode(code, page.data());
        EXPECT_EQ(Bytes(&page[2048 + 12], &page[2048 + 25]), Bytes(code, code + 13));
        EXPECT_FALSE(bench->Device(s).Programmed(0, 1));
    }
    Bytes zero2 = bench->Device(1).Page(0, 0);
    EXPECT_EQ(Bytes(&zero2[24], &zero2[32]), (Bytes{0x40, 0x05, 0, 0, 0x40, 0x19, 0, 0}));

    // Entry 0's extra blocks (logical 41..49) get the standard-order header.
    Bytes page = bench->Device(0).Page(11, 0);
    Bytes want(P());
    BBMgr_IP8855E_MICRON_UBI::BuildTemplate(want.data(), P(), 2048, seq);
    EXPECT_EQ(page, want);
    EXPECT_EQ(codes::Load32BE(&page[60]), ref::Crc32Reflected(page.data(), 60));
}

}  // namespace
