// The record and UBI partition schemes end to end on the simulated
// programmer: the device algorithm initializes the job, powers up four
// sockets with their own factory bad blocks, programs and verifies the
// image; the tests then read the devices' storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "bbm/schemes/partition/BBMgr_HUMAX_UBI.h"
#include "bbm/schemes/partition/BBMgr_IP8850E_MICRON_UBI.h"
#include "bbm/schemes/partition/btss_records.h"
#include "bbm/schemes/partition/l5000_bbt.h"
#include "bbm/schemes/partition/sony_bbt.h"
#include "bbm/schemes/partition/ubi_records.h"
#include "ref_codes.h"
#include "tests/nand/nand_rig.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nandtest::kBlockBytes;
using nandtest::kImageLayout;
using nandtest::kPageBytes;
using testsupport::ImagePage;

const std::array<std::vector<uint32_t>, 4> kBad = {{{}, {3, 700}, {5}, {1022, 1023}}};

struct Part {
    uint32_t start, end, length;
};

class E2e : public ::testing::Test {
protected:
    void Make(std::array<std::vector<uint32_t>, 4> bad = kBad)
    {
        bad_ = bad;
        rig = std::make_unique<nandtest::Rig>(nandtest::Config(sim::ProgrammerConfig::Accelerated(), bad));
    }
    sim::ProgrammerHost& host() { return rig->host(); }
    Bytes Page(int dut, uint32_t block, uint32_t page) { return rig->prog.ReadPage(dut, block, page); }
    bool Erased(int dut, uint32_t block, uint32_t page)
    {
        Bytes p = Page(dut, block, page);
        return std::all_of(p.begin(), p.end(), [](uint8_t b) { return b == 0xFF; });
    }
    void SetParts(const char* prefix, const std::vector<Part>& parts, bool attributes = false)
    {
        for (unsigned i = 0; i < 16; ++i) {
            Part p = i < parts.size() ? parts[i] : Part{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
            std::string base = std::string(prefix) + " Partition " + std::to_string(i + 1);
            host().SetValue(base + " Start", p.start);
            host().SetValue(base + " End", p.end);
            host().SetValue(base + " Length", p.length);
            if (attributes)
                host().SetValue(base + " Attribute", 0);
        }
    }
    // Initialize, power up, program and verify the windows.
    void Job(uint32_t id, std::vector<std::pair<uint32_t, uint32_t>> windows)
    {
        host().SetValue("Bad block handling type", id);
        rig->Start();
        for (auto [first, n] : windows) {
            auto r = rig->Program(rig->Window(first, n));
            ASSERT_FALSE(r.failed()) << r.error->code << " " << r.error->text;
            ASSERT_EQ(r.result, 0);
            r = rig->Verify(rig->Window(first, n));
            ASSERT_FALSE(r.failed()) << r.error->text;
            ASSERT_EQ(r.result, 0);
        }
        EXPECT_TRUE(host().MisCompares().empty());
        // No factory bad block was written.
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : bad_[s])
                for (uint32_t p = 0; p < 64; ++p) {
                    Bytes want(kPageBytes, 0xFF);
                    if (p < 2)
                        want[2048] = 0x00;
                    ASSERT_EQ(Page(s, b, p), want) << "DUT " << s + 1 << " bad block " << b << " page " << p;
                }
    }
    bool IsBad(int dut, uint32_t b) const { return std::count(kBad[dut].begin(), kBad[dut].end(), b) != 0; }

    std::unique_ptr<nandtest::Rig> rig;
    std::array<std::vector<uint32_t>, 4> bad_;
};

TEST_F(E2e, BtssRecordsInBlock0OfEverySocket)
{
    Make();
    SetParts("QMP", {{0, 9, 6}, {10, 19, 6}}, true);
    host().SetWorkSpace(17408);
    host().SetImage(nandtest::PatternImage(20));
    Job(237, {{0, 20}});
    for (int s = 0; s < 4; ++s) {
        std::vector<uint32_t> listed(kBad[s].begin(), kBad[s].end());
        Bytes list(kPageBytes), stat(kPageBytes);
        btss::BuildListPage(list.data(), kPageBytes, listed.data(), uint32_t(listed.size()));
        btss::BuildStatPage(stat.data(), kPageBytes, uint32_t(listed.size()));
        for (uint32_t p = 0; p < 3; ++p)
            EXPECT_EQ(Page(s, 0, p), list) << "DUT " << s + 1;
        EXPECT_EQ(Page(s, 0, 3), stat) << "DUT " << s + 1;
        EXPECT_EQ(Page(s, 0, 4), ImagePage(host().Image(), kImageLayout, 0, 4));
        // Partition 1's data on the socket's good blocks.
        uint32_t phys = 1;
        for (uint32_t b = 1; b < 6; ++b, ++phys) {
            while (IsBad(s, phys))
                ++phys;
            EXPECT_EQ(Page(s, phys, 7), ImagePage(host().Image(), kImageLayout, b, 7))
                << "DUT " << s + 1 << " block " << b;
        }
    }
}

TEST_F(E2e, SonyTablesInTheTwoHighestGoodBlocks)
{
    Make();
    SetParts("QMP", {{0, 9, 6}});
    host().SetImage(nandtest::PatternImage(1024));
    Job(308, {{0, 10}, {1022, 2}});
    const uint32_t main_at[4] = {1023, 1023, 1023, 1021};
    const uint32_t mirror_at[4] = {1022, 1022, 1022, 1020};
    for (int s = 0; s < 4; ++s)
        for (bool mirror : {false, true}) {
            Bytes want(kPageBytes);
            sony::BuildBlankTable(want.data(), kPageBytes, mirror);
            for (uint32_t b : kBad[s])
                sony::MarkBad(want.data(), b);
            sony::MakeSpare(want.data(), 1024);
            uint32_t at = mirror ? mirror_at[s] : main_at[s];
            EXPECT_EQ(Page(s, at, 0), want) << "DUT " << s + 1;
            EXPECT_TRUE(Erased(s, at, 1));
        }
    // An independent look at DUT 2's main table: blocks 3 and 700 read 00.
    Bytes t = Page(1, 1023, 0);
    EXPECT_EQ(t[0], 0x3F);
    EXPECT_EQ(t[175], 0xFC);
    EXPECT_EQ(std::string(&t[523], &t[527]), "Bbt0");
}

TEST_F(E2e, L5000TableInTheTopGoodBlock)
{
    Make();
    SetParts("SMP", {{0, 9, 6}});
    host().SetImage(nandtest::PatternImage(1024));
    Job(117, {{0, 10}, {1023, 1}});
    const uint32_t top[4] = {1023, 1023, 1023, 1021};
    Bytes sig(kPageBytes);
    l5000::BuildSignaturePage(sig.data(), kPageBytes);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Page(s, top[s], 0), sig) << "DUT " << s + 1;
        Bytes table(kPageBytes);
        l5000::BuildTablePage(table.data(), kPageBytes, kBad[s].data(), uint32_t(kBad[s].size()));
        EXPECT_EQ(Page(s, top[s], 1), table) << "DUT " << s + 1;
        EXPECT_EQ(Page(s, top[s], 2), ImagePage(host().Image(), kImageLayout, 1023, 2));
    }
}

// A UBI image: header and template pages in block 0, data after it.
void UbiHeader(Bytes& img, uint32_t count, const std::vector<std::array<uint32_t, 5>>& e)
{
    std::memset(img.data(), 0xFF, kBlockBytes);
    codes::Store32LE(&img[4], count);
    for (size_t i = 0; i < e.size(); ++i) {
        for (int f = 0; f < 4; ++f)
            codes::Store32LE(&img[512 + 16 * i + 4 * f], e[i][f]);
        img[752 + i] = uint8_t(e[i][4]);
        // A template page: main area 0xA0 + entry, spare area erased (its
        // first byte is where the device algorithm checks the bad-block mark).
        std::memset(&img[(i + 1) * kPageBytes], int(0xA0 + i), 2048);
    }
}

TEST_F(E2e, UbiFreeBlocksCarryTheTemplate)
{
    Make();
    Bytes img = nandtest::PatternImage(41);
    UbiHeader(img, 2, {{0, 4, 0, 10, 1}, {4, 6, 10, 30, 1}});
    host().SetImage(img);
    Job(282, {{0, 41}});
    // Entry 1's extra blocks are logical 17..40: its good blocks above the
    // data, page 0 the template, the rest erased.
    for (int s = 0; s < 4; ++s) {
        uint32_t phys = 10, data = 0;
        for (; data < 6; ++phys)
            if (!IsBad(s, phys))
                ++data;
        for (; phys < 40; ++phys) {
            if (IsBad(s, phys))
                continue;
            Bytes tpl(kPageBytes, 0xFF);
            std::memset(tpl.data(), 0xA1, 2048);
            EXPECT_EQ(Page(s, phys, 0), tpl) << "DUT " << s + 1 << " block " << phys;
            EXPECT_TRUE(Erased(s, phys, 1));
            EXPECT_TRUE(Erased(s, phys, 63));
        }
    }
}

TEST_F(E2e, UbiCutCaseUsesBlock0OnlyWhereItFits)
{
    Make();
    Bytes img = nandtest::PatternImage(1024);
    UbiHeader(img, 2, {{0, 2, 0, 10, 1}, {2, 3, 10, 1014, 1}});
    host().SetImage(img);
    Job(282, {{0, 1024}});
    Bytes tpl(kPageBytes, 0xFF);
    std::memset(tpl.data(), 0xA1, 2048);
    // DUT 1 has no bad block: its last block is reached only through block 0.
    EXPECT_EQ(Page(0, 1023, 0), tpl);
    EXPECT_TRUE(Erased(0, 1023, 1));
    EXPECT_EQ(Page(0, 1022, 0), tpl);
    // DUT 2's bad block 700 lies in the partition: its extra blocks reach the
    // last block themselves.  DUT 3's bad block 5 lies in the first
    // partition: block 0 is not used and its last block stays erased.
    EXPECT_EQ(Page(1, 1023, 0), tpl);
    EXPECT_TRUE(Erased(2, 1023, 0));
    EXPECT_EQ(Page(2, 1022, 0), tpl);
}

TEST_F(E2e, Ip8855eZeroBlockAndGeneratedHeaders)
{
    Make();
    Bytes img = nandtest::PatternImage(22);
    UbiHeader(img, 3, {{0, 4, 1, 9, 1}, {4, 6, 10, 10, 0}, {10, 6, 20, 10, 0}});
    host().SetImage(img);
    const uint8_t seq[4] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(&host().Image()[135168 + 24], seq, 4);
    for (uint32_t b = 17; b < 22; ++b)
        std::memset(&host().Image()[size_t(b) * kBlockBytes], 0xFF, kBlockBytes);
    Job(253, {{0, 22}});
    for (int s = 0; s < 4; ++s) {
        Bytes zero = Page(s, 0, 0);
        uint32_t b1 = uint32_t(std::count_if(kBad[s].begin(), kBad[s].end(), [](uint32_t b) { return b < 10; }));
        uint32_t b2 = uint32_t(std::count_if(kBad[s].begin(), kBad[s].end(), [](uint32_t b) { return b < 20; }));
        uint8_t rec[60];
        ubi::BuildBootRecord(rec, 10, b1, 20, b2);
        EXPECT_EQ(Bytes(zero.begin(), zero.begin() + 60), Bytes(rec, rec + 60)) << "DUT " << s + 1;
        EXPECT_TRUE(Erased(s, 0, 1));
    }
    // Entry 0's extra blocks (logical 17..21) on DUT 1: standard-order UBI
    // headers whose CRC a UBI reader accepts.
    Bytes t = Page(0, 5, 0);
    EXPECT_EQ(std::string(t.begin(), t.begin() + 4), "UBI#");
    EXPECT_EQ(Bytes(t.begin() + 24, t.begin() + 28), Bytes(seq, seq + 4));
    EXPECT_EQ(codes::Load32BE(&t[60]), ref::Crc32Reflected(t.data(), 60));
    EXPECT_EQ(codes::Load32BE(&t[60]), 0xF0EF3182u);
    EXPECT_TRUE(Erased(0, 5, 1));
}

// Logical blocks past the partitions are mapped on no socket: they must not
// be programmed at their own numbers, where a socket may have them bad.
TEST_F(E2e, Ip8855eLeavesBlocksPastAPlainPartitionAlone)
{
    Make({{{6}, {2}, {3, 4}, {}}});
    Bytes img = nandtest::PatternImage(10);
    UbiHeader(img, 1, {{0, 2, 1, 4, 0}});
    host().SetImage(img);
    Job(253, {{0, 10}});
    // Logical 1 stays off with the header block; logical 2 on each socket's
    // second good block of 1..4.
    const uint32_t second[4] = {2, 3, 2, 2};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(Page(s, second[s], 9), ImagePage(host().Image(), kImageLayout, 2, 9)) << "DUT " << s + 1;
        for (uint32_t b = 5; b < 10; ++b)
            EXPECT_TRUE(Erased(s, b, 0) || (s == 0 && b == 6)) << "DUT " << s + 1 << " block " << b;
    }
}

TEST_F(E2e, Ip8855eExtraBlocksVerifyAgainstTheirTemplate)
{
    Make({{{}, {11}, {13}, {12, 13}}});
    Bytes img = nandtest::PatternImage(14);
    UbiHeader(img, 1, {{0, 2, 10, 4, 1}});
    // The extra blocks (logical 3 and 4) and the rest are blank in the image.
    std::memset(&img[3 * kBlockBytes], 0xFF, 11 * kBlockBytes);
    host().SetImage(img);
    Job(253, {{0, 14}});
    Bytes tpl(kPageBytes);
    BBMgr_IP8855E_MICRON_UBI::BuildTemplate(tpl.data(), kPageBytes, 2048, &host().Image()[135168 + 24]);
    // Per DUT: the blocks of image blocks 1 and 2, then the extra blocks.
    const std::vector<uint32_t> data[4] = {{10, 11}, {10, 12}, {10, 11}, {10, 11}};
    const std::vector<uint32_t> extra[4] = {{12, 13}, {13}, {12}, {}};
    for (int s = 0; s < 4; ++s) {
        for (uint32_t k = 0; k < 2; ++k)
            EXPECT_EQ(Page(s, data[s][k], 63), ImagePage(host().Image(), kImageLayout, k + 1, 63)) << "DUT " << s + 1;
        for (uint32_t b : extra[s]) {
            EXPECT_EQ(Page(s, b, 0), tpl) << "DUT " << s + 1 << " block " << b;
            EXPECT_TRUE(Erased(s, b, 1));
        }
        for (uint32_t b = 14; b < 20; ++b)
            EXPECT_TRUE(Erased(s, b, 0)) << "DUT " << s + 1 << " block " << b;
    }
}

TEST_F(E2e, CorruptHeaderFailsAndNothingIsProgrammed)
{
    Make();
    Bytes img = nandtest::PatternImage(4);
    UbiHeader(img, 1, {{0, 10, 1000, 30, 1}});
    host().SetImage(img);
    host().SetValue("Bad block handling type", 250);
    auto r = rig->Init();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "Image Error: Partition 0 PStart 1000 + PSize 30 exceed the device (1024 blocks).");
    EXPECT_TRUE(host().BlockEnableCalls().empty());
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(Erased(s, 1000, 0));
}

}  // namespace
