// "Samsung GBBM2_UPCB" on the scheme bench with this device's 2048-byte
// pages: control pages laid over the image's pages, the LPCB location
// setting for programming and read-back.
#include <gtest/gtest.h>

#include "gbbm2_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace g2t;

namespace {

constexpr u32 kUpcb = 28;

// UBA from 2, locked 2..399, unlocked 400..999, RBA 1000..1023: 998 user
// blocks, specials at logical 998..1000.
class Upcb : public Gbbm2Test {
protected:
    // Has to run before Init, which reads the location and logs it. With 0 the LPCB page is laid
    // over the image block after UPCB#2 (logical 1000), with 1 over the last device block (1023).
    // A value above 2 is logged as an error and then handled like 0.
    void Areas(u32 location)
    {
        SetAreas(400, 1000, 24, 2);
        host->SetValue("LPCB location in image file", location);
    }
    // Page `page` of block `block` of the pattern image.
    Bytes PatternPage(testsupport::SchemeBench& bench, u32 block, u32 page)
    {
        // PageBytes counts main and spare bytes, so callers can also slice the result at 0x800 and
        // above.
        Bytes p(bench.PageBytes());
        bench.PatternPage(block, page, p.data());
        return p;
    }
};

// Spare chunk of one 512-byte sector on a large page: FE at byte 5, the rest FF. Bytes 8 to 11,
// where the PIA kind puts its sector code, stay FF here.
const Bytes kMarks = Cat({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, Ff(8)});

TEST_F(Upcb, ControlPagesAreLaidOverTheImage)
{
    Areas(0);
    testsupport::SchemeBench bench(*host, ThisDevice());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kUpcb).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "m_LPCB_Location=0, Next block after UPCB#2"));
    // Losing the RBA start moves both UPCB blocks up by one. Block 500 lies in the unlocked area,
    // so it takes the next good block after UPCB#2 and is listed in the map on the UPCB blocks.
    bench.SetFactoryBad(0, 1000);
    bench.SetFactoryBad(0, 500);
    ASSERT_FALSE(bench.PowerUp().failed());
    // 1000 - 2 = 998 user blocks plus the three special blocks.
    EXPECT_EQ(bench.Scheme()->NumBlocksReadGet(), 1001u);
    // Only the commit: the special blocks lie inside the read range.
    EXPECT_TRUE(host->BlockEnableCalls().empty());
    EXPECT_EQ(host->BlockEnableCommits(), 1);
    bench.SetPatternImage(1024);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto& dev = bench.Device(0);

    // DUT 1: UPCB#1 1001, UPCB#2 1002, block 500 replaced by 1003.
    const Bytes image = PatternPage(bench, 998, 0);
    // 0xEA 0x03 is 1002 with the low byte first: the page names the physical block of UPCB#2, not
    // its logical number 999.
    const Bytes ctl = Cat({Str("ULOCKPCH", 8), {0x01, 0x00, 0xEA, 0x03}, Bytes(8, 0), Ff(492)});
    const Bytes upcb1 = dev.Page(1001, 0);
    EXPECT_EQ(Slice(upcb1, 0, 512), ctl);
    EXPECT_EQ(Slice(upcb1, 512, 512), ctl);
    // The control page takes only sectors 0 and 1 with their spare chunks; main bytes from 1024
    // and spare bytes from 0x820 must still be the image's.
    EXPECT_EQ(Slice(upcb1, 1024, 1024), Slice(image, 1024, 1024));
    EXPECT_EQ(Slice(upcb1, 0x800, 16), kMarks);
    EXPECT_EQ(Slice(upcb1, 0x810, 16), kMarks);
    EXPECT_EQ(Slice(upcb1, 0x820, 96), Slice(image, 0x820, 96));

    // UPCB#2's copy names UPCB#1 in both sectors; its rest is block 999's.
    const Bytes upcb2 = dev.Page(1002, 0);
    EXPECT_EQ(Slice(upcb2, 8, 4), (Bytes{0x01, 0x00, 0xE9, 0x03}));
    EXPECT_EQ(Slice(upcb2, 520, 4), (Bytes{0x01, 0x00, 0xE9, 0x03}));
    EXPECT_EQ(Slice(upcb2, 1024, 1024), Slice(PatternPage(bench, 999, 0), 1024, 1024));

    // Page 1 of both UPCB blocks: the map page {500, 1003 - 1000}.
    for (u32 b : {1001u, 1002u}) {
        const Bytes map = dev.Page(b, 1);
        EXPECT_EQ(Slice(map, 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xF4, 0x01, 0x03, 0x00}));
        EXPECT_EQ(Slice(map, 512, 8), Slice(map, 0, 8));
        // The entry stands in sectors 0 and 1 only; sector 2 repeats the bare header and goes on
        // with FF.
        EXPECT_EQ(Slice(map, 1024, 5), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF}));
        // Unlike the control page, the map page also marks the fourth chunk (0x800 + 3 x 16) and
        // keeps nothing of the image.
        EXPECT_EQ(Slice(map, 0x830, 16), kMarks);
        EXPECT_TRUE(AllFf(map, 0x840));
        EXPECT_TRUE(AllFf(dev.Page(b, 2)));
    }

    // LPCB page 0 over the image's block 1000 (logical 998 + 2).
    const Bytes lpcb = dev.Page(1023, 0);
    EXPECT_EQ(Slice(lpcb, 0, 12), Cat({Str("LOCKPCHD", 8), {0x01, 0x00, 0xFF, 0x03}}));
    // Location 0 counts on in the image after UPCB#2, although the LPCB itself sits at physical
    // block 1023.
    EXPECT_EQ(Slice(lpcb, 1024, 1024), Slice(PatternPage(bench, 1000, 0), 1024, 1024));
    EXPECT_TRUE(AllFf(dev.Page(1023, 5)));

    // DUT 2 without bad blocks: UPCB#1 1000 names 1001.
    EXPECT_EQ(Slice(bench.Device(1).Page(1000, 0), 8, 4), (Bytes{0x01, 0x00, 0xE9, 0x03}));
    EXPECT_EQ(Slice(bench.Device(1).Page(1001, 0), 8, 4), (Bytes{0x01, 0x00, 0xE8, 0x03}));
}

TEST_F(Upcb, LpcbFromTheDeviceEndIsReadBackThere)
{
    Areas(1);
    testsupport::SchemeBench bench(*host, ThisDevice());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kUpcb).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "m_LPCB_Location=1, Last block of device image"));
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(1024);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes lpcb = bench.Device(0).Page(1023, 0);
    // Without bad blocks the LPCB is block 1023, and location 1 takes the image page of that same
    // number.
    EXPECT_EQ(Slice(lpcb, 1024, 1024), Slice(PatternPage(bench, 1023, 0), 1024, 1024));

    // Sets the pattern again before reading, so the comparison below passes only if Read puts the
    // device's control and map pages into the image at block 1023.
    bench.SetPatternImage(1024);
    ASSERT_FALSE(bench.Read(bench.WholeImage()).failed());
    const u32 stride = bench.PageBytes();
    const Bytes& img = host->Image();
    for (u32 p : {0u, 1u}) {
        const std::size_t at = (std::size_t(1023) * 64 + p) * stride;
        EXPECT_EQ(Bytes(img.begin() + at, img.begin() + at + stride), bench.Device(0).Page(1023, p));
    }
}

TEST_F(Upcb, UnknownLocationFallsBackToTheBlockAfterUpcb)
{
    Areas(5);
    testsupport::SchemeBench bench(*host, ThisDevice());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kUpcb).failed());
    // An unknown location does not fail Init; it only leaves this log line.
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Error: m_LPCB_Location = 5 is larger than 2"));
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(1024);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    EXPECT_EQ(Slice(bench.Device(0).Page(1023, 0), 1024, 64), Slice(PatternPage(bench, 1000, 0), 1024, 64));
}

TEST_F(Upcb, DeviceEndBeyondAShortImageIsAnError)
{
    Areas(2);
    auto g = ThisDevice();
    // Image blocks end at 999, so the device's last block, 1023, has no image page. Init and
    // PowerUp still accept the short image; the error comes from Program.
    g.img_blocks = 1000;
    testsupport::SchemeBench bench(*host, g);
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kUpcb).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(1000);
    const auto r = bench.Program(bench.WholeImage());
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
    EXPECT_FALSE(r.error->has_text);
}

// Small pages of a 16-bit device get the 16-byte spare layout as well.
TEST_F(Upcb, WideSmallPagesCarryTheSpareLayout)
{
    SetAreas(100, 236, 20, 4);
    host->SetValue("LPCB location in image file", 0);
    testsupport::SchemeBench bench(*host, SmallPage16());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kUpcb).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes upcb = bench.Device(0).Page(236, 0);
    // The page address is 236 x 32 = 0x1D80, low byte first, followed by the FE marker. The code
    // then fills bytes 6 to 8 and two zero bytes end the layout at 1035.
    EXPECT_EQ(Slice(upcb, 1024, 6), (Bytes{0x80, 0x1D, 0x00, 0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(upcb, 1030, 3), RefEccGen3(upcb.data()));
    EXPECT_EQ(Slice(upcb, 1033, 2), (Bytes{0x00, 0x00}));
    EXPECT_TRUE(AllFf(upcb, 1035));
}

}  // namespace
