// Skip schemes that find bad blocks or complete boot structures their own
// way: the MTK8636 mark positions and the i.MX31 boot structure, on
// test-only 2048 + 64-byte devices.
#include <cstring>

#include "bbm/codes/soft_hamming.h"
#include "bbm/schemes/skip_tables/BBMgr_Skip_MX31.h"
#include "skiptab_check.h"

namespace {

using namespace skiptab_test;

// ---- MTK8636 ---------------------------------------------------------------

class Mtk8636 : public Bench {};

TEST_F(Mtk8636, MarksInTheMiddleOfTheMainAreaOfPagesZeroAndOne)
{
    host->SetValue("bad block detection", 1);
    testsupport::SchemeBench bench(*host, Small());
    bench.SetActiveDuts(0x7);
    ASSERT_FALSE(bench.Init(290).failed());
    Bytes page(bench.PageBytes(), 0xFF);
    page[1025] = 0x00;
    bench.Device(1).Program(9, 1, page.data(), bench.PageBytes());  // DUT 2, page 1 only
    page[1025] = 0xFF;
    page[1024] = 0x00;
    bench.Device(0).Program(4, 0, page.data(), bench.PageBytes());
    bench.Device(3).Program(5, 0, page.data(), bench.PageBytes());  // DUT 4 not active
    // A factory mark in the spare area is not what this controller reads.
    bench.SetFactoryBad(2, 7);
    page[1024] = 0x01;
    bench.Device(2).Program(6, 0, page.data(), bench.PageBytes());
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.BadBlockBytes()[9], 0x2);
    EXPECT_EQ(bench.BadBlockBytes()[4], 0x1);
    EXPECT_EQ(bench.BadBlockBytes()[5], 0x0);
    EXPECT_EQ(bench.BadBlockBytes()[6], 0x0);
    EXPECT_EQ(bench.BadBlockBytes()[7], 0x0);
    // The skip layout over what was found.
    EXPECT_EQ(bench.Translate(4), (Phys{5, 4, 4, 4}));
    EXPECT_EQ(bench.Translate(9), (Phys{10, 10, 9, 9}));
}

TEST_F(Mtk8636, RefusesOtherGeometries)
{
    testsupport::SchemeBench bench(*host);  // 2048 + 128
    EXPECT_EQ(ErrorText(bench.Init(290)), "Current only support 2048+64 8bit.");
    auto g = Small();
    g.dev_width = 16;
    g.page_size = 1024;
    g.spare_sz = 32;
    testsupport::SchemeBench wide(*host, g);
    EXPECT_EQ(ErrorText(wide.Init(290)), "Current only support 8 bit device.");
}

// ---- i.MX31 boot structure -------------------------------------------------

class Mx31 : public Bench {
protected:
    // 64 blocks of 16 pages, 2048 + 64 bytes, room for 4 bad blocks.
    static testsupport::SchemeGeometry Geo()
    {
        auto g = Small();
        g.pages_per_blk = 16;
        return g;
    }
    static constexpr u32 kPage = 2112;
    // The image, with a boot structure in block 60 naming logical blocks 5
    // (entry 0) and 10 (entry 9, past the first sector's spare bytes).
    void SetBootImage(testsupport::SchemeBench& bench, bool signature = true)
    {
        bench.SetPatternImage(64);
        u8* bs = &host->Image()[std::size_t(60) * 16 * kPage];
        const u8 sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
        if (signature)
            std::memcpy(bs, sig, 4);
        for (u32 n = 0; n < 16; ++n) {
            const u32 d = 96 + 48 * n;
            u8* e = bs + (d <= 512 ? d : d + 16);
            const u32 flag = (n == 0 || n == 9) ? 0 : 0xFF;
            const u32 block = n == 0 ? 5 : n == 9 ? 10 : 33;
            for (int i = 0; i < 4; ++i) {
                e[4 + i] = u8(flag >> (8 * i));
                e[8 + i] = u8(block >> (8 * i));
            }
        }
    }
};

TEST_F(Mx31, BootStructureCompletedPerSocket)
{
    host->SetWorkSpace(5 * 8 * kPage);
    testsupport::SchemeBench bench(*host, Geo());
    bench.SetActiveDuts(0xF);
    SetBootImage(bench);
    ASSERT_FALSE(bench.Init(134).failed());
    EXPECT_EQ(Enabled(64), [] {
        std::set<u32> s = Range(0, 55);
        for (u32 b : Range(60, 63))
            s.insert(b);
        return s;
    }());
    bench.SetFactoryBad(0, 4);
    bench.SetFactoryBad(1, 63);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(5), (Phys{6, 5, 5, 5}));
    EXPECT_EQ(bench.Translate(63), (Phys{63, 62, 63, 63}));
    EXPECT_EQ(bench.Translate(60), (Phys{60, 59, 60, 60}));
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    const u8* img = &host->Image()[std::size_t(60) * 16 * kPage];
    for (int s = 0; s < 2; ++s) {
        const u32 top = s == 0 ? 63 : 62;
        Bytes pages;
        for (u32 p = 0; p < 8; ++p) {
            const Bytes pg = bench.Device(s).Page(top, p);
            pages.insert(pages.end(), pg.begin(), pg.end());
        }
        EXPECT_EQ(LE32(&pages[52]), s == 0 ? 57u : 56u);  // logical 56
        EXPECT_EQ(LE32(&pages[68]), 1u);
        EXPECT_EQ(LE32(&pages[104]), s == 0 ? 6u : 5u);
        EXPECT_EQ(LE32(&pages[552]), s == 0 ? 11u : 10u);
        EXPECT_EQ(LE32(&pages[96 + 48 + 8]), 33u);  // empty entry kept
        for (u32 n = 0; n < 12; ++n) {
            const u8* sec = &pages[n * 528];
            const u32 c512 = softecc::make_ecc_512byte(sec);
            const u32 c3 = softecc::make_ecc_3byte(sec + 512);
            EXPECT_EQ(sec[518] | sec[519] << 8 | sec[520] << 16, int(c512)) << n;
            EXPECT_EQ(sec[521] | sec[522] << 8, int(c3)) << n;
        }
        // Everything else as the image has it.
        for (u32 i = 0; i < 8 * kPage; ++i) {
            const u32 in_sec = i % 528;
            const bool patched = i == 52 || i == 68 || i == 104 || i == 552 || (i >= 52 && i < 56) ||
                                 (i >= 68 && i < 72) || (i >= 104 && i < 108) || (i >= 552 && i < 556) ||
                                 (i < 12 * 528 && in_sec >= 518 && in_sec < 523);
            if (!patched) {
                ASSERT_EQ(pages[i], img[i]) << "socket " << s << " byte " << i;
            }
        }
    }
    // Page 8 of a boot block and a data page come from the image.
    Bytes want(kPage);
    bench.PatternPage(63, 8, want.data());
    EXPECT_EQ(bench.Device(0).Page(63, 8), want);
    bench.PatternPage(5, 3, want.data());
    EXPECT_EQ(bench.Device(0).Page(6, 3), want);
}

TEST_F(Mx31, RefusesAWrongImageOrWorkSpace)
{
    {
        host->SetWorkSpace(5 * 8 * kPage);
        testsupport::SchemeBench bench(*host, Geo());
        SetBootImage(bench, false);
        auto r = bench.Init(134);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 40u);
        EXPECT_FALSE(r.error->has_text);
    }
    {
        host->SetWorkSpace(5 * 8 * kPage - 1);
        testsupport::SchemeBench bench(*host, Geo());
        SetBootImage(bench);
        EXPECT_EQ(bench.Init(134).error->code, 545u);
    }
    {
        host->SetWorkSpace(5 * 8 * kPage);
        testsupport::SchemeBench bench(*host, Geo());
        bench.SetPatternImage(30);  // no block 60
        auto r = bench.Init(134);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 552u);
    }
    {
        // An entry naming a block beyond the device.
        host->SetWorkSpace(5 * 8 * kPage);
        testsupport::SchemeBench bench(*host, Geo());
        SetBootImage(bench);
        host->Image()[std::size_t(60) * 16 * kPage + 104] = 64;
        auto r = bench.Init(134);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->text, "Boot structure entry 0 names block 64 beyond the device.");
    }
}

// The socket copies name logical block D - M - 4: a bad-block limit (the
// job's "BB: max allowed") that leaves no such block is refused at
// initialize; the largest one that leaves block 0 is served.
TEST_F(Mx31, BadBlockLimitMustLeaveTheFirstFreeBlock)
{
    for (const u32 limit : {60u, 61u, 63u}) {
        SCOPED_TRACE(limit);
        host->SetWorkSpace(5 * 8 * kPage);
        auto g = Geo();
        g.blk_bad_max = limit;
        testsupport::SchemeBench bench(*host, g);
        bench.SetActiveDuts(0xF);
        SetBootImage(bench);
        const auto r = bench.Init(134);
        if (limit > 60) {
            EXPECT_EQ(ErrorText(r), "Skip_MX31 needs more than " + std::to_string(limit + 3) + " blocks.");
            continue;
        }
        ASSERT_FALSE(r.failed()) << ErrorText(r);
        bench.SetFactoryBad(0, 63);
        ASSERT_FALSE(bench.PowerUp().failed());
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        // Byte 52 of the copy names the socket's block for logical 0.
        Bytes first;
        for (u32 p = 0; p < 8; ++p) {
            const Bytes pg = bench.Device(0).Page(62, p);
            first.insert(first.end(), pg.begin(), pg.end());
        }
        EXPECT_EQ(LE32(&first[52]), 0u);
    }
}

TEST_F(Mx31, MarkOffsetSetting)
{
    host->SetWorkSpace(5 * 8 * kPage);
    for (u32 v : {0u, 1u, 2u}) {
        host->SetValue("Bad Block Marker Offset", v);
        testsupport::SchemeBench bench(*host, Geo());
        SetBootImage(bench);
        ASSERT_FALSE(bench.Init(134).failed());
        EXPECT_EQ(bench.Scheme()->GetBadBlockMarkOffset(), v == 1 ? 48u : 0u);
    }
    host->SetValue("Bad Block Marker Offset", 1);
    auto g = Geo();
    g.page_size = 512;
    g.spare_sz = 16;
    testsupport::SchemeBench bench(*host, g);
    EXPECT_EQ(ErrorText(bench.Init(134)), "Invalid setting for \"BB Marker Offset\"");
}

}  // namespace
