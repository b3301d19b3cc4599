// The direct schemes that write pages of their own or move blocks into
// pools and tails: PalmOne list page, DPS patching, PAN spare pools, Palm
// partitions, the identity and read-back schemes.
#include "direct_bench.h"

#include "bbm/BadBlockMgr.h"
#include "bbm/codes/byteorder.h"
#include "bbm/schemes/direct/BBMgr_ReadBack.h"
#include "bbm/schemes/direct/BBMgr_Skip_DPS.h"

namespace {

using namespace directtest;

class DirectPages : public DirectFixture {};

// ---- PalmOne ----

// The list page's CRC as the product's loader computes it: the register is
// loaded with the first four bytes (complemented) and every further byte is
// shifted in at the bottom through the MSB-first table; the result is the
// complement.
u32 PalmCrc(const u8* page, u32 mb)
{
    u32 table[256];
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i << 24;
        for (int k = 0; k < 8; ++k)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    u32 reg = ~codes::Load32BE(page);
    for (u32 i = 4; i < mb; ++i)
        reg = table[reg >> 24] ^ ((reg << 8) | page[i]);
    return ~reg;
}

TEST_F(DirectPages, PalmOneListPagePerSocket)
{
    auto& b = Bench();
    b.SetPatternImage(2);
    ASSERT_EQ(InitError(39), "");
    EXPECT_EQ(b.MarkOffset(), 0u);
    b.SetFactoryBad(0, 7);
    b.SetFactoryBad(0, 300);
    ASSERT_FALSE(b.PowerUp().failed());
    auto r = b.Program(b.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;

    const auto one = b.Device(0).Page(0, 15);
    const std::vector<u8> head = {0xCE, 0xFA, 0xAD, 0xBA, 2, 0, 0,    0,    7,    0,
                                  0,    0,    0x2C, 1,    0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
    EXPECT_EQ(std::vector<u8>(one.begin(), one.begin() + 20), head);
    EXPECT_TRUE(std::all_of(one.begin() + 20, one.begin() + 2048, [](u8 v) { return v == 0xFF; }));
    EXPECT_EQ(one[2048], 0xFF);
    EXPECT_EQ(codes::Load32LE(&one[2049]), PalmCrc(one.data(), 2048));
    EXPECT_TRUE(std::all_of(one.begin() + 2053, one.end(), [](u8 v) { return v == 0xFF; }));

    const auto two = b.Device(1).Page(0, 15);
    EXPECT_EQ(std::vector<u8>(two.begin(), two.begin() + 12),
              (std::vector<u8>{0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA}));
    EXPECT_EQ(codes::Load32LE(&two[2049]), PalmCrc(two.data(), 2048));
    // Every other page is the image's.
    EXPECT_EQ(b.Device(1).Page(0, 14)[7], 14);
}

TEST_F(DirectPages, PalmOneEarlyBadBlocks)
{
    auto& b = Bench();
    ASSERT_EQ(InitError(39), "");
    b.SetFactoryBad(0x1, {1, 2});
    b.SetFactoryBad(0x2, {1, 2, 3});
    b.SetFactoryBad(0x4, {0, 1, 2, 3});
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_EQ(LogCount("Too many early bad blocks on Skt0"), 0);
    EXPECT_EQ(LogCount("Too many early bad blocks on Skt1"), 1);
    EXPECT_EQ(LogCount("Too many early bad blocks on Skt2"), 2);
    EXPECT_TRUE(LogHas("Block 0 is bad on Skt"));
}

TEST_F(DirectPages, PalmOneSmallPage)
{
    testsupport::SchemeGeometry g;
    g.page_size = 512;
    g.spare_sz = 16;
    g.pages_per_blk = 32;
    auto& b = Bench(g);
    b.SetPatternImage(1);
    ASSERT_EQ(InitError(39), "");
    EXPECT_EQ(b.MarkOffset(), 5u);
    ASSERT_FALSE(b.PowerUp().failed());
    BadBlockMgr::DATA_MODE_E mode{};
    auto d = Pages(0, 15, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(codes::Load32LE(d[2] + 512), PalmCrc(d[2], 512));
    EXPECT_EQ(d[2][512 + 5], 0xFF);
}

// ---- DPS ----

// The sector code written out bit by bit.
u32 DpsEcc(const u8* sector)
{
    u32 r = 0;
    for (u32 m = 0; m < 256; ++m) {
        const u32 w = sector[2 * m] | (u32(sector[2 * m + 1]) << 8);
        for (u32 bit = 0; bit < 16; ++bit) {
            if (!((w >> bit) & 1))
                continue;
            for (u32 j = 0; j < 8; ++j)
                r ^= 1u << (2 * j + ((m >> j) & 1));
            for (u32 i = 0; i < 4; ++i)
                r ^= 1u << (16 + 2 * i + ((bit >> i) & 1));
        }
    }
    return ~r & 0xFFFFFF;
}

TEST_F(DirectPages, DpsSectorCodeKnownAnswers)
{
    std::vector<u8> s(512, 0);
    EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(s.data()), 0xFFFFFFu);
    s.assign(512, 0xFF);
    EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(s.data()), 0xFFFFFFu);
    s.assign(512, 0);
    s[0] = 1;
    EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(s.data()), 0xAAAAAAu);
    for (u32 i = 0; i < 512; ++i)
        s[i] = u8(i * 37 + (i >> 3));
    EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(s.data()), DpsEcc(s.data()));
    s[301] ^= 0x10;
    EXPECT_EQ(BBMgr_Skip_DPS::make_ecc_256word(s.data()), DpsEcc(s.data()));
}

TEST_F(DirectPages, DpsBlocksOnTheTopGoodBlocksWithPatchedPage)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 64;
    g.blk_bad_max = 4;
    auto& b = Bench(g);
    b.SetPatternImage(60);
    // Page 0 of every DPS block: the root block, the count, a table whose
    // ascending head is two entries long, and a block counted from the top.
    for (u32 blk = 56; blk < 60; ++blk) {
        u8* page = &host->Image()[std::size_t(blk) * b.BlockBytes()];
        codes::Store32LE(page + 52, 10);
        codes::Store32LE(page + 68, 99);
        const u32 t[15] = {5, 9, 7, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
        for (u32 j = 0; j < 15; ++j)
            codes::Store32LE(page + (j < 9 ? 104 : 120) + 48 * j, t[j]);
        codes::Store32LE(page + 840, 59);
    }
    ASSERT_EQ(InitError(84), "");
    EXPECT_TRUE(b.Scheme()->HasSpecialBBmark());
    const std::uint16_t* mark = b.Scheme()->GetSpecialBBmark();
    EXPECT_EQ(mark[0], 3);
    EXPECT_EQ(mark[53], 3);
    EXPECT_EQ(mark[54], 15);
    // Marked at both positions the template reads.
    std::vector<u8> marked(b.PageBytes(), 0xFF);
    marked[2048] = marked[2048 + 53] = 0;
    for (u32 blk : {3u, 11u, 58u, 63u})
        for (u32 p = 0; p < 2; ++p)
            b.Device(0).Program(blk, p, marked.data(), b.PageBytes());
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_EQ(b.Scheme()->NumBlocksProgGet(), 60u);
    EXPECT_EQ(b.Scheme()->NumBlocksReadGet(), 56u);
    EXPECT_EQ(b.Translate(10), (Phys{12, 10, 10, 10}));
    EXPECT_EQ(b.Translate(59), (Phys{62, 63, 63, 63}));
    EXPECT_EQ(b.Translate(58), (Phys{61, 62, 62, 62}));
    EXPECT_EQ(b.Translate(56), (Phys{59, 60, 60, 60}));

    auto r = b.Program(b.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    const auto one = b.Device(0).Page(62, 0);
    const auto two = b.Device(1).Page(63, 0);
    EXPECT_EQ(codes::Load32LE(&one[52]), 12u);
    EXPECT_EQ(codes::Load32LE(&two[52]), 10u);
    EXPECT_EQ(codes::Load32LE(&one[68]), 4u);
    EXPECT_EQ(codes::Load32LE(&two[68]), 0u);
    EXPECT_EQ(codes::Load32LE(&one[104]), 6u);
    EXPECT_EQ(codes::Load32LE(&one[152]), 10u);
    EXPECT_EQ(codes::Load32LE(&one[200]), 7u) << "past the ascending head";
    EXPECT_EQ(codes::Load32LE(&one[840]), 57u);
    EXPECT_EQ(codes::Load32LE(&two[840]), 59u);
    for (u32 k = 0; k < 4; ++k) {
        const u32 code = one[528 * k + 518] | (one[528 * k + 519] << 8) | (u32(one[528 * k + 520]) << 16);
        EXPECT_EQ(code, DpsEcc(&one[528 * k])) << "sector " << k;
    }
    // Other pages of a DPS block and other spare bytes are the image's.
    const u8* img = &host->Image()[std::size_t(59) * b.BlockBytes()];
    EXPECT_EQ(one[517], img[517]);
    EXPECT_EQ(b.Device(0).Page(62, 1), std::vector<u8>(img + b.PageBytes(), img + 2 * b.PageBytes()));
}

// ---- PAN spare pools ----

struct PanCase {
    std::vector<u32> bad;
    std::vector<std::pair<u32, u32>> expect;  // logical -> physical on DUT 1
};

class PanMap : public DirectFixture, public ::testing::WithParamInterface<PanCase> {};

TEST_P(PanMap, BadDataBlocksMoveToThePoolTop)
{
    auto& b = Bench();
    ASSERT_EQ(InitError(127), "");
    for (u32 blk : GetParam().bad)
        b.SetFactoryBad(0, blk);
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_EQ(b.Scheme()->NumBlocksProgGet(), 480u);
    for (const auto& e : GetParam().expect)
        EXPECT_EQ(b.Translate(e.first)[0], e.second) << "logical " << e.first;
    EXPECT_EQ(b.Translate(5)[1], 5u);
}

INSTANTIATE_TEST_SUITE_P(Direct, PanMap,
                         ::testing::Values(PanCase{{5, 7}, {{5, 511}, {7, 510}, {6, 6}, {479, 479}}},
                                           PanCase{{5, 511}, {{5, 510}}},
                                           PanCase{{5, 7, 510, 511}, {{5, 509}, {7, 508}}}));

TEST_F(DirectPages, PanPoolIsNotProgrammedAndGeometryMustBeKnown)
{
    Bench();
    ASSERT_EQ(InitError(127), "");
    EXPECT_TRUE(host->BlockEnabled(1, 479));
    EXPECT_FALSE(host->BlockEnabled(1, 480));
    EXPECT_FALSE(host->BlockEnabled(1, 1023));
    bench.reset();
    LM_Phapi::LoadReset();
    Bind();

    testsupport::SchemeGeometry g;
    g.pages_per_blk = 128;
    Bench(g);
    auto r = bench->Init(127);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
    EXPECT_EQ(r.error->text, "Device with these parameters is not found in table");
}

TEST_F(DirectPages, PanLimitsCountTheWholeListOrTheArea)
{
    // 33 bad blocks on DUT 1, ten of them above the area; the list holds
    // the first 21 only, so the limit is checked against a larger maximum.
    testsupport::SchemeGeometry g;
    g.blk_bad_max = 40;
    for (u32 id : {127u, 169u}) {
        auto& b = Bench(g);
        ASSERT_EQ(InitError(id), "");
        for (u32 i = 0; i < 23; ++i)
            b.SetFactoryBad(0, 100 + i);
        for (u32 i = 0; i < 10; ++i)
            b.SetFactoryBad(0, 600 + i);
        ASSERT_FALSE(b.PowerUp().failed());
        EXPECT_EQ(LogHas("Too many bad blocks in SKT4 (33 bad blks)"), id == 127) << id;
        EXPECT_FALSE(LogHas("Boot Storage Area")) << id;
        bench.reset();
        host->ClearLogs();
    }
    host->SetValue("# of Allowable Bad Blocks in Boot Area", 4);
    auto& b = Bench(g);
    ASSERT_EQ(InitError(169), "");
    for (u32 blk : {1u, 2u, 3u, 4u, 5u})
        b.SetFactoryBad(1, blk);
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_TRUE(LogHas("Too many bad blocks in Boot Storage Area of SKT3 (5 bad blks)"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_EQ(b.Translate(1)[1], 511u);
}

// ---- Palm MultiPartition ----

class PalmMp : public DirectFixture {
protected:
    void Settings(u32 bmax, u32 tmax, u32 ts, u32 os)
    {
        host->SetValue("PMP: BootCode Parition MaxBB", bmax);
        host->SetValue("PMP: Tokens Parition MaxBB", tmax);
        host->SetValue("PMP: Tokens Parition Physical Block starts", ts);
        host->SetValue("PMP: OS Image Parition Physical Block starts", os);
    }
};

TEST_F(PalmMp, PartitionsAndTails)
{
    auto& b = Bench();
    Settings(4, 3, 100, 200);
    ASSERT_EQ(InitError(93), "");
    EXPECT_FALSE(host->BlockEnabled(1, 96));
    EXPECT_FALSE(host->BlockEnabled(1, 99));
    EXPECT_TRUE(host->BlockEnabled(1, 95));
    EXPECT_FALSE(host->BlockEnabled(1, 197));
    EXPECT_TRUE(host->BlockEnabled(1, 196));
    b.SetFactoryBad(0, 50);
    b.SetFactoryBad(2, 100);
    b.SetFactoryBad(1, 1023);
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_EQ(b.Scheme()->NumBlocksProgGet(), 1011u);
    EXPECT_EQ(b.Translate(95), (Phys{96, 95, 95, 95}));
    EXPECT_EQ(b.Translate(96), (Phys{1022, 1022, 1022, 1022})) << "top block common to all sockets";
    EXPECT_EQ(b.Translate(100), (Phys{100, 100, 101, 100}));
    EXPECT_EQ(b.Translate(200), (Phys{200, 200, 200, 200}));
    EXPECT_TRUE(host->MisCompares().empty());
}

TEST_F(PalmMp, TooManyBadBlocksInTheBootCode)
{
    auto& b = Bench();
    Settings(4, 3, 100, 200);
    ASSERT_EQ(InitError(93), "");
    b.SetFactoryBad(0x4, {10, 20, 30, 40, 100});
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_TRUE(LogHas("There are too many bad blocks#5 in bootcode partition on DUT2 \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x4);
}

TEST_F(PalmMp, SettingLimits)
{
    struct Case {
        u32 bmax, tmax, ts, os;
        const char* error;
    } cases[] = {
        {100, 3, 100, 200, ""},
        {101, 3, 100, 200, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
        {4, 99, 100, 200, ""},
        {4, 100, 100, 200, "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
        {4, 3, 200, 100,
         "ERROR: 'PMP: OS Image Parition Physical Block starts' must lie above the tokens start and on the device"},
    };
    Bench();
    EXPECT_EQ(InitError(93), "Missed Special Feature 'PMP: BootCode Parition MaxBB'");
    bench.reset();
    for (const Case& c : cases) {
        Bench();
        Settings(c.bmax, c.tmax, c.ts, c.os);
        EXPECT_EQ(InitError(93), c.error);
        bench.reset();
    }
}

// ---- None_IgnoreBB ----

TEST_F(DirectPages, IgnoreBbLeavesBadBlocksOutPerSocket)
{
    auto& b = Bench();
    b.SetPatternImage(10);
    ASSERT_EQ(InitError(273), "");
    b.SetFactoryBad(0, 7);
    b.SetFactoryBad(1, 0);
    ASSERT_FALSE(b.PowerUp().failed()) << "no bad-block checks, not even block 0";
    EXPECT_TRUE(host->MisCompares().empty());
    EXPECT_EQ(b.Translate(7), (Phys{0, 7, 7, 7}));
    BadBlockMgr::DATA_MODE_E mode{};
    auto d = Pages(7, 0, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(d[0], nullptr);
    EXPECT_NE(d[1], nullptr);
    d = Pages(6, 0, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_ALL_DUTS);

    auto r = b.Program(b.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_FALSE(b.Device(0).Programmed(7, 5));
    EXPECT_EQ(b.Device(1).Page(7, 5)[3], 7);
    EXPECT_EQ(b.Device(1).Page(0, 5)[3], 0) << "block 0 is programmed on a socket that lists it";
    EXPECT_EQ(b.Device(0).Page(0, 5)[3], 0);
}

TEST_F(DirectPages, IgnoreBbMarkOffsetSetting)
{
    auto& b = Bench();
    host->SetValue("Bad Block Marker Offset", 1);
    ASSERT_EQ(InitError(273), "");
    EXPECT_EQ(b.MarkOffset(), 48u);
    bench.reset();
    LM_Phapi::LoadReset();
    Bind();
    testsupport::SchemeGeometry g;
    g.page_size = 512;
    g.spare_sz = 16;
    Bench(g);
    EXPECT_EQ(InitError(273), "Invalid setting for \"BB Marker Offset\"");
    bench.reset();
    LM_Phapi::LoadReset();
    Bind();
    host->SetValue("Bad Block Marker Offset", 2);
    Bench(g);
    EXPECT_EQ(InitError(273), "");
    EXPECT_EQ(bench->MarkOffset(), 0u);
}

// ---- BBM_ReadBack ----

struct ReadBackCase {
    std::vector<std::pair<std::string, u32>> settings;
    u32 first, total, prog_blocks;
};

class ReadBackWindow : public DirectFixture, public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBackWindow, Settings)
{
    const ReadBackCase& c = GetParam();
    Bench();
    for (const auto& s : c.settings)
        host->SetValue(s.first, s.second);
    ASSERT_EQ(InitError(140), "");
    auto* rb = static_cast<BBMgr_ReadBack*>(bench->Scheme());
    EXPECT_EQ(rb->m_dwFirstChipBlock, c.first);
    EXPECT_EQ(rb->m_dwTotalBlocks, c.total);
    EXPECT_EQ(rb->NumBlocksReadGet(), c.prog_blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Direct, ReadBackWindow,
    ::testing::Values(
        ReadBackCase{{}, 0, 1024, 1024},
        ReadBackCase{{{"BBM RB: Read Chip Blocks From", 100}, {"BBM RB: Total Read Blocks", 50}}, 100, 50, 1024},
        ReadBackCase{{{"BBM RB: Move Read Blocks", 1},
                      {"BBM RB: Read Chip Blocks From", 100},
                      {"BBM RB: Total Read Blocks", 50}},
                     100,
                     50,
                     50},
        ReadBackCase{{{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100}}, 100, 924, 924},
        ReadBackCase{{{"BBM RB: Read Chip Blocks From", 2000}}, 0, 1024, 1024}));

TEST_F(DirectPages, ReadBackLeavesBadBlocksOutOfTheImage)
{
    auto& b = Bench();
    host->SetValue("BBM RB: Read Chip Blocks From", 1);
    host->SetValue("BBM RB: Total Read Blocks", 4);
    b.SetPatternImage(8);
    ASSERT_EQ(InitError(140), "");
    EXPECT_TRUE(LogHas("This BBM can only be used for 'Load Master' or 'Read Job'\n"));
    EXPECT_TRUE(LogHas("Only blocks #1th ~ #4th of the chip will be read"));
    b.SetFactoryBad(2, 3);
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_EQ(b.Translate(3), (Phys{3, 3, 0, 3}));
    std::vector<u8> page(b.PageBytes(), 0x5A);
    for (u32 blk = 0; blk < 8; ++blk)
        b.Device(0).Program(blk, 0, page.data(), b.PageBytes());
    const std::vector<u8> before = host->Image();
    auto r = b.Read(b.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    auto at = [&](u32 blk) { return host->Image()[std::size_t(blk) * b.BlockBytes() + 10]; };
    EXPECT_EQ(at(1), 0x5A);
    EXPECT_EQ(at(4), 0x5A);
    EXPECT_EQ(at(3), before[std::size_t(3) * b.BlockBytes() + 10]) << "bad on DUT 3";
    EXPECT_EQ(at(0), before[10]) << "outside the window";
    EXPECT_EQ(at(5), before[std::size_t(5) * b.BlockBytes() + 10]);
}

TEST_F(DirectPages, ReadBackMarkTemplate)
{
    testsupport::SchemeGeometry g;
    g.spare_sz = 64;
    Bench(g);
    host->SetValue("BBM RB: BB Mark Style", 4);
    host->SetValue("BBM RB: BB Mark Location", 5);
    host->SetValue("BBM RB: Read Bad Blocks", 1);
    ASSERT_EQ(InitError(140), "");
    ASSERT_TRUE(bench->Scheme()->HasSpecialBBmark());
    const std::uint16_t* t = bench->Scheme()->GetSpecialBBmark();
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(t[i], 0);
    EXPECT_EQ(t[5], 4);
    for (u32 i = 6; i <= 64; ++i)
        EXPECT_EQ(t[i], 15) << i;
    EXPECT_TRUE(LogHas("BB mark located at #5th of spare area, style is 0x4\n"));
    bench->SetFactoryBad(0, 3);
    ASSERT_FALSE(bench->PowerUp().failed());
    EXPECT_EQ(bench->Translate(3)[0], 3u) << "bad blocks are read";
    bench.reset();

    host->SetValue("BBM RB: BB Mark Location", 64);
    Bench(g);
    EXPECT_EQ(InitError(140), "'BBM RB: BB Mark Location' has bad value");
}

}  // namespace
