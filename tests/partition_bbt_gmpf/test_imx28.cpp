// i.MX28 boot-area scheme: the controller's BCH code, the boot-structure
// checksums, the boot-area maps and the per-socket DBBT pages, through the
// scheme bench.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX28_BBT.h"
#include "table_support.h"
#include "host_fixture.h"
#include "scheme_bench.h"
#include "event_log.h"

using testsupport::LoggedContaining;

namespace {

using table_tests::Part;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kId = 281;
constexpr std::uint32_t kPage = 2176;

TEST(Imx28Codes, ChunkParityKnownAnswersAndSyndromes)
{
    struct Case {
        int fill;
        int one;  // byte set to 0xFF, -1 none
        std::array<std::uint8_t, 13> parity;
    };
    const Case cases[] = {
        {0x00, -1, {}},
        {0x00, 463, {0x92, 0x2A, 0xBD, 0x77, 0x36, 0x7E, 0xE7, 0xBD, 0x28, 0x20, 0x22, 0x28, 0x92}},
        {0xFF, -1, {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}},
    };
    const ref::Field f(13, 0x201B);
    for (const Case& c : cases) {
        Bytes chunk(512, std::uint8_t(c.fill));
        if (c.one >= 0)
            chunk[c.one] = 0xFF;
        std::array<std::uint8_t, 13> ecc{};
        imx28::EncodeChunk(chunk.data(), ecc.data(), 1536);
        EXPECT_EQ(ecc, c.parity) << "fill " << c.fill << " byte " << c.one;
        EXPECT_TRUE(table_tests::ZeroSyndromes(f, table_tests::CodewordPowers(chunk.data(), 512, ecc.data()), 8));
    }
    // Chunk 0 covers the 10 metadata bytes in front of its data.
    Bytes page(kPage, 0x00);
    imx28::EncodePage(page.data(), kPage);
    const Bytes before(page.begin(), page.end());
    page[0] = 0x5A;
    imx28::EncodePage(page.data(), kPage);
    EXPECT_FALSE(std::equal(page.begin() + 522, page.begin() + 535, before.begin() + 522));
    EXPECT_TRUE(std::equal(page.begin() + 535, page.end(), before.begin() + 535));
    EXPECT_TRUE(table_tests::PageCodewordsValid(page.data()));
    EXPECT_EQ(imx28::ChunkCount(kPage), 4u);
    EXPECT_EQ(imx28::ChunkCount(528), 0u);  // a small page holds no whole chunk
}

TEST(Imx28Codes, ChecksumAndFcbByteParity)
{
    Bytes zeros(508, 0x00), ones(508, 0x01);
    std::uint8_t out[4];
    EXPECT_EQ(imx28::CheckSum(zeros.data(), out, 0, 508), 0xFFFFFFFFu);
    EXPECT_EQ(imx28::CheckSum(ones.data(), out, 0, 508), 0xFFFFFE03u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x03, 0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(imx28::ByteParity(0x00), 0x00);
    EXPECT_EQ(imx28::ByteParity(0xFF), 0x06);
    EXPECT_EQ(imx28::ByteParity(0x01), 0x1C);  // p2, p3, p4 hold d0
}

class Imx28 : public testsupport::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        host->SetValue("Debug Messages in Eventlog", 1);
    }
    // The image: pattern pages, with an optional valid FCB in block 0 page 0
    // and a DBBT template in block 4 page 0.
    void MakeImage(testsupport::SchemeBench& bench, std::uint32_t blocks, bool fcb, bool dbbt)
    {
        bench.SetPatternImage(blocks);
        auto& img = host->Image();
        if (fcb) {
            std::uint8_t* p = img.data();
            for (int i = 16; i < 524; ++i)
                p[i] = std::uint8_t(i * 7);
            imx28::CheckSum(p, p + 12, 16, 508);
            for (int i = 0; i < 512; ++i)
                p[524 + i] = imx28::ByteParity(p[12 + i]);
        }
        if (dbbt) {
            std::uint8_t* p = img.data() + std::size_t(4) * 64 * kPage;
            std::memset(p, 0, kPage);
            std::memcpy(p + 14, "DBBT", 4);
            p[18] = 1;  // version
            p[2048] = 0xFF;
        }
    }
};

TEST_F(Imx28, BadBootBlockIsLeftUnwrittenAndPartitionTwoSkipsWithoutDbbt)
{
    testsupport::SchemeBench bench(*host);
    table_tests::SetParts(*host, {{0, 3, 4}, {4, 100, 80}, {101, 200, 50}});
    MakeImage(bench, 160, false, false);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kId).failed());
    bench.SetFactoryBad(0, 2);
    bench.SetFactoryBad(1, 10);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(2)[0], 2u);
    EXPECT_EQ(bench.Translate(10)[1], 11u);  // partition 2 skips
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const auto written = bench.Device(0).ProgrammedBlocks();
    EXPECT_TRUE(written.count(0) && written.count(1) && written.count(3));
    // Block 2 holds only the factory marks.
    EXPECT_EQ(bench.Device(0).Page(2, 2), Bytes(kPage, 0xFF));
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "PageDataGet-Device bad block igored DUT 4 block: 2"));
    EXPECT_TRUE(bench.Device(1).Programmed(2, 0));
}

TEST_F(Imx28, PartitionTwoKeepsItsPlacesWhileTheDbbtIsWritten)
{
    testsupport::SchemeBench bench(*host);
    host->SetValue("iMX DBBT Create?", 1);
    table_tests::SetParts(*host, {{0, 3, 4}, {4, 100, 80}});
    MakeImage(bench, 90, true, true);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kId).failed());
    bench.SetFactoryBad(1, 10);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(10)[1], 10u);
    EXPECT_EQ(bench.Translate(11)[1], 11u);
    EXPECT_TRUE(
        LoggedContaining(host->EventLog(), "BB found & ignored for Skt: 3 P: 1 i:1 LogB:   10 Map2:   10 EndP:  100"));
}

TEST_F(Imx28, BootPartitionFailsASocketOnlyWhenNoGoodBlockIsLeft)
{
    for (int bad : {3, 4}) {
        SCOPED_TRACE(bad);
        host->ClearLogs();
        testsupport::SchemeBench bench(*host);
        table_tests::SetParts(*host, {{1, 4, 4}, {5, 100, 80}});
        bench.SetPatternImage(4);
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(kId).failed());
        for (int b = 0; b < bad; ++b)
            bench.SetFactoryBad(2, std::uint32_t(4 - b));
        bench.PowerUp();
        const bool failed = LoggedContaining(host->EventLog(), "Not enough good blocks in partition 0 on DUT2");
        EXPECT_EQ(failed, bad == 4);
        EXPECT_EQ(host->MisCompares().size(), bad == 4 ? 1u : 0u);
    }
}

TEST_F(Imx28, FcbCheckOfTheImage)
{
    struct Case {
        bool valid;
        bool wrong_parity;
        const char* error;
    };
    for (const Case c :
         {Case{true, false, nullptr}, Case{false, false, nullptr}, Case{true, true, "FCB ECC error in Image!"}}) {
        host->ClearLogs();
        testsupport::SchemeBench bench(*host);
        table_tests::SetParts(*host, {{0, 3, 4}, {4, 100, 80}});
        MakeImage(bench, 20, c.valid, false);
        if (c.wrong_parity)
            host->Image()[524 + 100] ^= 0x01;
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(kId).failed());
        ASSERT_FALSE(bench.PowerUp().failed());
        const auto r = bench.Program(bench.WholeImage());
        if (c.error) {
            ASSERT_TRUE(r.failed());
            EXPECT_EQ(r.error->code, 552u);
            EXPECT_EQ(r.error->text, c.error);
            EXPECT_TRUE(LoggedContaining(host->EventLog(), "does not match image!"));
        } else {
            EXPECT_FALSE(r.failed());
            EXPECT_EQ(LoggedContaining(host->EventLog(), "recalculated & matched image."), c.valid);
            EXPECT_EQ(LoggedContaining(host->EventLog(), "ECC-SED: recalculated & Verified with image."), c.valid);
        }
    }
}

TEST_F(Imx28, DbbtPagesPerSocketOnTheDevice)
{
    testsupport::SchemeBench bench(*host);
    host->SetValue("iMX DBBT Create?", 1);
    host->SetValue("iMX DBBT last partition included in DBBT", 2);
    table_tests::SetParts(*host, {{0, 3, 4}, {4, 100, 80}, {101, 400, 200}});
    MakeImage(bench, 300, true, true);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kId).failed());
    bench.SetFactoryBad(0, 10);
    bench.SetFactoryBad(0, 300);
    bench.SetFactoryBad(1, 5);  // a bad DBBT block: not written on DUT 2
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    for (int dut : {0, 2}) {
        SCOPED_TRACE(dut);
        const std::uint32_t n = dut == 0 ? 1 : 0;
        for (std::uint32_t blk = 4; blk < 8; ++blk) {
            const Bytes hdr = bench.Device(dut).Page(blk, 0);
            EXPECT_EQ(std::string(hdr.begin() + 14, hdr.begin() + 18), "DBBT");
            EXPECT_EQ(hdr[22], n);
            EXPECT_EQ(hdr[26], 1);
            std::uint8_t sum[4];
            imx28::CheckSum(hdr.data(), sum, 14, 508);
            EXPECT_TRUE(std::equal(sum, sum + 4, hdr.begin() + 10));
            EXPECT_TRUE(table_tests::PageCodewordsValid(hdr.data()));

            const Bytes tbl = bench.Device(dut).Page(blk, 4);
            EXPECT_EQ(tbl[0], 0x00);
            EXPECT_EQ(Bytes(tbl.begin() + 1, tbl.begin() + 10), Bytes(9, 0xFF));
            EXPECT_EQ(Bytes(tbl.begin() + 10, tbl.begin() + 18), (Bytes{0, 0, 0, 0, std::uint8_t(n), 0, 0, 0}));
            EXPECT_EQ(Bytes(tbl.begin() + 18, tbl.begin() + 22), n ? (Bytes{10, 0, 0, 0}) : Bytes(4, 0));
            EXPECT_EQ(tbl[2048], 0xFF);
            EXPECT_TRUE(table_tests::PageCodewordsValid(tbl.data()));
            // The other pages carry the image.
            EXPECT_EQ(bench.Device(dut).Page(blk, 1)[3], std::uint8_t(blk));
        }
    }
    EXPECT_FALSE(bench.Device(1).Programmed(5, 2));
    EXPECT_TRUE(bench.Device(1).Programmed(4, 0));
}

TEST_F(Imx28, DbbtTemplateErrors)
{
    struct Case {
        bool signature;
        bool dirty_last_chunk;
        bool power_up;  // the error comes at power-up, not at set-up
        std::uint32_t code;
        const char* text;
    };
    for (const Case c : {Case{false, false, false, 553, "Image: DBBT signature incorrect"},
                         Case{true, true, true, 552, "DBBT->ECC Generation error!"}}) {
        testsupport::SchemeBench bench(*host);
        host->SetValue("iMX DBBT Create?", 1);
        table_tests::SetParts(*host, {{0, 3, 4}, {4, 100, 80}});
        MakeImage(bench, 20, false, true);
        std::uint8_t* tpl = host->Image().data() + std::size_t(4) * 64 * kPage;
        if (!c.signature)
            tpl[14] = 'X';
        if (c.dirty_last_chunk)
            tpl[1700] = 0x01;
        bench.SetActiveDuts(0xF);
        auto r = bench.Init(kId);
        if (c.power_up) {
            ASSERT_FALSE(r.failed());
            r = bench.PowerUp();
        }
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, c.code);
        EXPECT_EQ(r.error->text, c.text);
    }
}

// A DBBT as an earlier job wrote it: the header page (page 0) with its
// checksum and the count at 22, the table page (page 4) with the count at
// 14 and the blocks from 18, all little-endian.
void WriteDbbt(testsupport::SchemeBench& bench, int dut, std::uint32_t block, const std::vector<std::uint32_t>& bad,
               bool good_checksum = true)
{
    auto put32 = [](Bytes& p, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[at + i] = std::uint8_t(v >> (8 * i));
    };
    Bytes hdr(kPage, 0x00), tbl(kPage, 0x00);
    std::memcpy(hdr.data() + 14, "DBBT", 4);
    put32(hdr, 22, std::uint32_t(bad.size()));
    put32(hdr, 26, 1);
    std::uint32_t sum = 0;
    for (int i = 14; i < 522; ++i)
        sum += hdr[i];
    put32(hdr, 10, good_checksum ? ~sum : sum);
    std::fill(tbl.begin() + 1, tbl.begin() + 10, 0xFF);
    put32(tbl, 14, std::uint32_t(bad.size()));
    for (std::size_t i = 0; i < bad.size(); ++i)
        put32(tbl, 18 + 4 * i, bad[i]);
    tbl[2048] = 0xFF;
    bench.Device(dut).Program(block, 0, hdr.data(), kPage);
    bench.Device(dut).Program(block, 4, tbl.data(), kPage);
}

TEST_F(Imx28, DbbtReadBackAndMixedGang)
{
    testsupport::SchemeBench bench(*host);
    host->SetValue("bad block detection", 2);
    table_tests::SetParts(*host, {{0, 3, 4}, {4, 100, 80}});
    bench.SetPatternImage(20);
    bench.SetActiveDuts(0x7);
    ASSERT_FALSE(bench.Init(kId).failed());
    // DUTs 1 and 2 carry a DBBT from an earlier job, DUT 2 only in its
    // second DBBT block; DUT 3 is blank.
    WriteDbbt(bench, 0, 4, {30, 0x123});
    WriteDbbt(bench, 1, 5, {31, 0x123});
    ASSERT_FALSE(bench.PowerUp().failed());
    const auto& bb = bench.BadBlockBytes();
    EXPECT_EQ(bb[30], 0x1);
    EXPECT_EQ(bb[31], 0x2);
    EXPECT_EQ(bb[0x123], 0x3);
    EXPECT_EQ(std::count_if(bb.begin(), bb.end(), [](std::uint8_t v) { return v != 0; }), 3);
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x4);
    EXPECT_EQ(host->MisCompares()[0].address, 0x4242u);
    EXPECT_TRUE(LoggedContaining(host->EventLog(), "Fresh and Reprogram devices are mixed  skt:2 badDUT:4"));
}

// A socket without bad blocks has a DBBT too, with a count of 0; a header
// whose checksum does not match is no DBBT.
TEST_F(Imx28, DbbtWithoutBadBlocksAndHeaderChecksum)
{
    for (bool good : {true, false}) {
        SCOPED_TRACE(good);
        host->ClearLogs();
        testsupport::SchemeBench bench(*host);
        host->SetValue("bad block detection", 2);
        table_tests::SetParts(*host, {{0, 3, 4}, {4, 100, 80}});
        bench.SetPatternImage(20);
        bench.SetActiveDuts(0x3);
        ASSERT_FALSE(bench.Init(kId).failed());
        WriteDbbt(bench, 0, 4, {}, good);
        WriteDbbt(bench, 1, 4, {9}, good);
        bench.SetFactoryBad(0, 12);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_EQ(LoggedContaining(host->EventLog(), "Use BBMARK_DEFAULT BB mark style As error met"), !good);
        EXPECT_TRUE(host->MisCompares().empty());
        EXPECT_EQ(bench.BadBlockBytes()[9], good ? 0x2 : 0x0);
        EXPECT_EQ(bench.BadBlockBytes()[12], good ? 0x0 : 0x1);
    }
}

// The host keeps the signature in a 32-byte field: a shorter value reaches
// the page padded with 0xFF, a longer one cut, and no byte past the
// delivered field is read (the sanitizer build runs this).
TEST_F(Imx28, ChipIdPage)
{
    struct Case {
        int given;
        const char* found;  // the signature line's tail
    };
    for (const Case c : {Case{32, "a0 a1 a2...be"}, Case{4, "a0 a1 a2...ff"}, Case{40, "a0 a1 a2...be"}}) {
        SCOPED_TRACE(c.given);
        host->ClearLogs();
        testsupport::SchemeBench bench(*host);
        host->SetValue("ChipID-Programming", 1);
        host->SetValue("ChipID-Sector", 50);
        Bytes sig(static_cast<std::size_t>(c.given));
        for (int i = 0; i < c.given; ++i)
            sig[i] = std::uint8_t(0xA0 + i);
        host->SetData("SIGNATURE", sig);
        Bytes field(32, 0xFF);
        std::copy_n(sig.begin(), std::min(c.given, 32), field.begin());
        table_tests::SetParts(*host, {{0, 3, 4}, {4, 100, 80}});
        MakeImage(bench, 60, true, false);
        bench.SetActiveDuts(0x3);
        ASSERT_FALSE(bench.Init(kId).failed());
        ASSERT_FALSE(bench.PowerUp().failed());
        BadBlockMgr* s = bench.Scheme();
        const auto r = host->RunOperation([&] {
            // Block 0 page 0 checks the FCB and so admits the chip-ID page.
            ImagePageInfo whole = bench.WholeImage();
            BadBlockMgr::DATA_MODE_E mode;
            std::uint8_t* data[4] = {};
            s->PageDataGet(0, 0, mode, data, whole);
            ImagePageInfo one = host->Window(50, 1, kPage * 64, true);
            one.end_data_p = one.beg_data_p + kPage - 1;
            s->PageDataGet(50, 0, mode, data, one);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int d = 0; d < 2; ++d) {
                EXPECT_EQ(Bytes(data[d], data[d] + 10), Bytes(10, 0xFF));
                EXPECT_EQ(Bytes(data[d] + 10, data[d] + 42), field);
                EXPECT_TRUE(table_tests::PageCodewordsValid(data[d]));
            }
            EXPECT_EQ(data[2], one.beg_data_p);
            return 0;
        });
        EXPECT_FALSE(r.failed()) << (r.failed() ? r.error->text : "");
        EXPECT_TRUE(
            LoggedContaining(host->EventLog(), std::string("BBMgr_CHIP_ID Signature found blk#: 50  ") + c.found));
        EXPECT_TRUE(LoggedContaining(host->EventLog(), "CHIP-ID - Blk:50 P:0 - Relocated to offset 10  A0 A1 A2 A3"));
    }
}

TEST_F(Imx28, ChipIdBlockBeyondTheDeviceIsNeverProgrammed)
{
    testsupport::SchemeBench bench(*host);
    host->SetValue("ChipID-Programming", 1);
    table_tests::SetParts(*host, {{0, 3, 4}, {4, 100, 80}});
    bench.SetPatternImage(20);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kId).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 4097u);
    std::array<std::uint32_t, 4> phys{};
    const auto r = bench.TranslateOp(4096, phys);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 552u);
    EXPECT_EQ(r.error->text, "Wrong Block # Passed In");
}

TEST_F(Imx28, SettingErrors)
{
    struct Case {
        std::vector<Part> parts;
        std::uint32_t last_part;
        const char* text;
        const char* line;
    };
    const Case cases[] = {
        {{{0, 3, 4}, {4, 1024, 80}},
         0,
         "Partition End Address exceeds device size.",
         "Partition Table Error: Partition End Address exceeds device size 1  1024 1024"},
        {{{0, 3, 4}, {40, 30, 1}},
         0,
         "Partition Start address exceeds end address.",
         "Partition Table Error: Partition Start address exceeds end address 1  1024 40 30"},
        {{{0, 3, 5}},
         0,
         "Partition length exceeds partition size.",
         "Partition Table Error: Partition length exceeds partition size 0  1024 0 3"},
        {{{0, 3, 4}, {3, 10, 4}}, 0, "Partition overlap.", nullptr},
        {{{0, 3, 4}}, 17, "iMX DBBT last partition included in DBBT names a partition beyond partition 16.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host->ClearLogs();
        testsupport::SchemeBench bench(*host);
        table_tests::SetParts(*host, c.parts);
        host->SetValue("iMX DBBT last partition included in DBBT", c.last_part);
        const auto r = bench.Init(kId);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
        if (c.line) {
            EXPECT_TRUE(LoggedContaining(host->EventLog(), c.line));
        }
    }
}

}  // namespace
