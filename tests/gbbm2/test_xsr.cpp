// "Samsung GBBM2 XSR" on the scheme bench: the partition settings and the
// "PARTI" page, the map-page versions, the 16-bit small-page delivery and
// the sector codes of 1024-word special pages.
#include <gtest/gtest.h>

#include "gbbm2_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace g2t;

namespace {

constexpr u32 kXsr = 262;

// Shifts each word out least significant byte first, so the result does not depend on the
// machine's byte order: Le32s({3}) is 03 00 00 00.
Bytes Le32s(std::initializer_list<u32> words)
{
    Bytes out;
    for (u32 w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<u8>(w >> (8 * i)));
    return out;
}

class Xsr : public Gbbm2Test {
protected:
    // The arguments are the partition number, ID, attribute, start and length, as the logged line
    // for partition 3 shows (200 is C8, 32 is 20). Call this before Init, which already reads and
    // logs the partitions. PowerUp fails without the start size written last.
    void ThreePartitions()
    {
        SetPartition(1, 1, 0, 0, 40);
        SetPartition(2, 2, 1, 40, 160);
        SetPartition(3, 3, 2, 200, 32);
        host->SetValue("Partition Table Format start size", 0);
    }
};

TEST_F(Xsr, PartitionPageSitsInTheLpcbOfSmallPages)
{
    // The reserved area is the 20 blocks 236..255, with the unlocked control block at its start
    // and the locked one at its end. The two bad blocks set below lie on either side of 100: 50 is
    // listed in the map of block 255, 120 in that of block 236.
    SetAreas(100, 236, 20, 4, false);
    ThreePartitions();
    testsupport::SchemeBench bench(*host, SmallPage8());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kXsr).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Partition info number is 3 \n"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Last partition info = 3, ID =    3, Attribute =    2, Start =   C8, "
                                             "m_Length =   20, \n"));
    // Set before PowerUp and on DUT 1 alone, so that DUT 0 shows the empty maps and DUT 1 the
    // filled ones.
    bench.SetFactoryBad(1, 50);
    bench.SetFactoryBad(1, 120);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    for (int dut = 0; dut < 2; ++dut) {
        auto& dev = bench.Device(dut);
        const u32 lpcb = 255;
        const Bytes part = dev.Page(lpcb, 2);
        // The signature is padded with zeros to 8 bytes; four fixed bytes and the 32-bit entry
        // count complete the 16-byte head.
        const Bytes head = Cat({Str("PARTI", 8), {0x00, 0x10, 0x01, 0x00}, Le32s({3})});
        EXPECT_EQ(Slice(part, 0, 16), head);
        EXPECT_EQ(Slice(part, 16, 48), Le32s({1, 0, 0, 40, 2, 1, 40, 160, 3, 2, 200, 32}));
        // The head and three 16-byte entries end at 64. The remaining 448 bytes of the sector are
        // zero, not the FF of erased flash.
        EXPECT_EQ(Slice(part, 64, 448), Bytes(448, 0x00));
        EXPECT_TRUE(AllFf(part, 512));  // no spare fields
        EXPECT_EQ(dev.Page(lpcb, 3), part);
        EXPECT_EQ(Slice(dev.Page(lpcb, 0), 0, 8), Str("LOCKPCHD", 8));
        EXPECT_EQ(Slice(dev.Page(236, 0), 0, 8), Str("ULOCKPCH", 8));
    }
    // LBMP header of version 0, UBMP of version 1.
    EXPECT_EQ(Slice(bench.Device(0).Page(255, 4), 0, 5), (Bytes{0xFE, 0xFC, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(Slice(bench.Device(0).Page(236, 4), 0, 5), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF}));
    // An entry is the bad block followed by its replacement, each 16 bits, low byte first. Read as
    // offsets from 236, 18 is block 254 and 2 is block 238, so the locked area draws from the top
    // and the unlocked one from the bottom.
    EXPECT_EQ(Slice(bench.Device(1).Page(255, 4), 0, 8), (Bytes{0xFE, 0xFC, 0x00, 0x00, 50, 0, 18, 0}));
    EXPECT_EQ(Slice(bench.Device(1).Page(236, 4), 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 120, 0, 2, 0}));
}

TEST_F(Xsr, WithoutPartitionSettingsThePageListsOneEntry)
{
    SetAreas(100, 236, 20, 4, false);
    host->SetValue("Partition Table Format start size", 0);
    SetPartition(1, 7, 7, 7, 7);
    host->RemoveSetting("Partition 1 Length");
    testsupport::SchemeBench bench(*host, SmallPage8());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kXsr).failed());
    // The incomplete partition is not counted in the log, although the page is still written with
    // a count of 1.
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Partition info number is 0 \n"));
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes part = bench.Device(0).Page(255, 2);
    // Count 1; the entry holds the values partition 1 got before its
    // missing length.
    EXPECT_EQ(Slice(part, 8, 24), Cat({{0x00, 0x10, 0x01, 0x00}, Le32s({1, 7, 7, 7, 0})}));
}

TEST_F(Xsr, PagesNeedTheTableFormatSetting)
{
    SetAreas(100, 236, 20, 4, false);
    testsupport::SchemeBench bench(*host, SmallPage8());
    bench.SetActiveDuts(0x1);
    // Init accepts the missing setting; the error first appears in PowerUp.
    ASSERT_FALSE(bench.Init(kXsr).failed());
    const auto r = bench.PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "Missing parameter: Partition Table Format start size");
}

// 16-bit small pages, image high byte first: every special page carries its
// first 512 bytes twice and is byte-swapped in pairs.
TEST_F(Xsr, WideSmallPagesAreDoubledAndSwapped)
{
    SetAreas(100, 236, 20, 4, false);
    ThreePartitions();
    host->SetParam(8, 0);
    testsupport::SchemeBench bench(*host, SmallPage16());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kXsr).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto& dev = bench.Device(0);

    const Bytes part = dev.Page(255, 1);
    // "PARTI" and its zero padding, 50 41 52 54 49 00, becomes 41 50 54 52 00 49 when each pair is
    // swapped, and 00 10 01 00 becomes 10 00 00 01.
    const Bytes head{0x41, 0x50, 0x54, 0x52, 0x00, 0x49, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01};
    EXPECT_EQ(Slice(part, 0, 12), head);
    EXPECT_EQ(Slice(part, 512, 12), head);
    // Spare marks FE at bytes 5 and 21, swapped to 4 and 20.
    Bytes spare = Ff(32);
    spare[4] = spare[20] = 0xFE;
    EXPECT_EQ(Slice(part, 1024, 32), spare);

    const Bytes upcb = dev.Page(236, 0);
    EXPECT_EQ(Slice(upcb, 0, 8), Str("LUCOPKHC", 8));
    EXPECT_EQ(Slice(upcb, 512, 8), Str("LUCOPKHC", 8));
    // The map header FE FC 01 00 after the pair swap.
    EXPECT_EQ(Slice(dev.Page(236, 2), 0, 4), (Bytes{0xFC, 0xFE, 0x00, 0x01}));
    EXPECT_TRUE(AllFf(dev.Page(236, 1)));
    EXPECT_TRUE(AllFf(dev.Page(236, 4)));
    // In block 255 the partition page pushes the map back to page 3, while block 236 has its map
    // on page 2.
    EXPECT_EQ(Slice(dev.Page(255, 3), 0, 4), (Bytes{0xFC, 0xFE, 0x00, 0x00}));
}

// 1024-word pages: each chunk of a special page carries the 16-bit code of
// its sector (taken with the 16-bit halves of each 4-byte group exchanged)
// as E1 E0, the chunk's own byte, E2.
TEST_F(Xsr, LargeSpecialPagesCarrySectorCodes)
{
    SetAreas(100, 236, 20, 4, false);
    ThreePartitions();
    testsupport::SchemeBench bench(*host, Words1024x16());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kXsr).failed());
    bench.SetFactoryBad(0, 30);
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto& dev = bench.Device(0);

    // Works on a copy, so the page passed in keeps its order for the spare comparison. For sector
    // j the spare chunk starts at 0x800 + 16 * j: bytes 8 and 9 hold e[1] and e[0], byte 11 holds
    // e[2]. Byte 10 belongs to the chunk itself and is not compared here.
    auto check_codes = [](const Bytes& page) {
        Bytes halves = Slice(page, 0, 2048);
        for (std::size_t i = 0; i < halves.size(); i += 4) {
            std::swap(halves[i], halves[i + 2]);
            std::swap(halves[i + 1], halves[i + 3]);
        }
        for (int j = 0; j < 4; ++j) {
            const Bytes e = RefCode(halves.data() + 512 * j, kGenM16);
            const std::size_t c = 0x800 + 16 * j;
            EXPECT_EQ(Slice(page, c + 8, 2), (Bytes{e[1], e[0]})) << j;
            EXPECT_EQ(page[c + 11], e[2]) << j;
        }
    };

    const Bytes upcb = dev.Page(236, 0);
    EXPECT_EQ(Slice(upcb, 0x400, 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xF8, 0x00, 0x00}));
    EXPECT_EQ(Slice(upcb, 0x600, 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xF8, 0x00, 0x00}));
    // Chunk 2 starts at 0x820 and has its FE mark at byte 4, whereas chunk 0 has it at byte 5.
    EXPECT_EQ(Slice(upcb, 0x820, 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Slice(upcb, 0x800, 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
    EXPECT_EQ(upcb[0x80A], 0xFF);
    check_codes(upcb);

    const Bytes lpcb = dev.Page(255, 0);
    EXPECT_EQ(Slice(lpcb, 0x200, 8), Str("LOCKPCHD", 8));
    EXPECT_EQ(Slice(lpcb, 0x400, 5), Str("PARTI", 5));
    // The partition data is repeated in the fourth sector: 0x600 plus the 8-byte signature and
    // four fixed bytes gives the count at 0x60C.
    EXPECT_EQ(Le32(lpcb, 0x60C), 3u);
    check_codes(lpcb);

    const Bytes lbmp = dev.Page(255, 1);
    // Bad block 30 lies below 100, so it is listed in the locked map. The first sector holds the
    // entry, while the one at 0x400 has the header with no entry after it.
    EXPECT_EQ(Slice(lbmp, 0, 8), (Bytes{0xFE, 0xFC, 0x00, 0x00, 30, 0, 18, 0}));
    EXPECT_EQ(Slice(lbmp, 0x400, 5), (Bytes{0xFE, 0xFC, 0x00, 0x00, 0xFF}));
    check_codes(lbmp);
    check_codes(dev.Page(236, 1));
    EXPECT_TRUE(AllFf(dev.Page(255, 2)));
    EXPECT_TRUE(AllFf(dev.Page(237, 0)));
}

}  // namespace
