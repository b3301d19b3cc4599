// "XSR with ADI solution" on the scheme bench with this device's 2048-byte
// pages: the boot area, the six special blocks, the program enables and the
// special pages with the shared map-header half and 3-byte sector codes.
#include <gtest/gtest.h>

#include "gbbm2_bench.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace g2t;

namespace {

constexpr u32 kAdi = 172;

// Appends each word least significant byte first, so 0x00010000 becomes 00 00 01 00, the order in
// which the partition page's fields are compared.
Bytes Le32s(std::initializer_list<u32> words)
{
    Bytes out;
    for (u32 w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<u8>(w >> (8 * i)));
    return out;
}

// Boot area 0..7 with three blocks of boot code, locked 8..199, unlocked
// 200..999, RBA 1000..1023; specials at logical 1000..1005.
class Adi : public Gbbm2Test {
protected:
    // Must run before Init, which checks these settings. Partition n gets attribute 0x100 * n and
    // length 40; partition 1 starts at 0 and the others at 40 * n, so 2 starts at 80 and blocks
    // 40..79 belong to none. The partition page check in the first test relies on these values.
    void Areas(u32 unlocked = 200, u32 boot = 3, u32 rba_start = 1000, u32 rba_count = 24)
    {
        host->SetValue("Unlocked area: Start block", unlocked);
        host->SetValue("RBA area: Start block", rba_start);
        host->SetValue("RBA area: Number of blocks", rba_count);
        host->SetValue("BootCode SizeBlock", boot);
        for (u32 n = 1; n <= 4; ++n)
            SetPartition(n, n, 0x100 * n, n == 1 ? 0 : 40 * n, 40);
        host->SetValue("Partition Table Format start size", 0);
    }
    // Expected 16-byte spare chunk for one 512-byte sector of an 8-bit page: eight fixed bytes,
    // the 3-byte reference code at offset 8, then five FF. `sector` must point at 512 readable
    // bytes.
    Bytes Spare(const u8* sector)
    {
        const Bytes ecc = RefCode(sector, kAdi8);
        return Cat({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, ecc, Ff(5)});
    }
};

TEST_F(Adi, BootCodeSkipsAndTheRestIsReplaced)
{
    Areas();
    testsupport::SchemeBench bench(*host, ThisDevice());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kAdi).failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "m_usRBAStartNo=1000, m_usRBABlkAmount=24 m_dwBootLoaderBlks = 3"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "m_UnlockedAreaStartBlk=200"));
    EXPECT_TRUE(LoggedLine(host->EventLog(), "Partition info number is 4 \n"));  // partition 5 is missing
    for (u32 b : {1u, 2u, 100u, 300u})
        bench.SetFactoryBad(0, b);
    bench.SetFactoryBad(1, 5);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(host->MisCompares().empty());

    // Program enables: boot blocks behind the boot code and the RBA behind
    // the special blocks are off; erase is left alone.
    for (u32 b = 0; b < 1024; ++b) {
        // Blocks 0..2 hold the boot code. The special blocks take 1000..1005, so the range that
        // stays enabled ends before 1006.
        const bool on = b < 3 || (b >= 8 && b < 1006);
        EXPECT_EQ(host->BlockEnabled(1, b), on) << b;
        EXPECT_TRUE(host->BlockEnabled(0, b));
    }

    // In the boot area a bad block shifts all later ones. DUT 1 lacks 1 and 2, so its good blocks
    // are 0, 3, 4, 5, 6, 7 and logical 5 lands in 7; DUT 2 lacks only 5, so logical 5 lands in 6.
    EXPECT_EQ(bench.Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(1), (std::array<u32, 4>{3, 1, 1, 1}));
    EXPECT_EQ(bench.Translate(2), (std::array<u32, 4>{4, 2, 2, 2}));
    EXPECT_EQ(bench.Translate(5), (std::array<u32, 4>{7, 6, 5, 5}));
    // Above the boot area only the bad block itself moves. Locked block 100 goes to 1021, just
    // below the special pair 1023 and 1022; unlocked block 300 goes to 1004, just above the
    // specials 1000..1003.
    EXPECT_EQ(bench.Translate(100), (std::array<u32, 4>{1021, 100, 100, 100}));
    EXPECT_EQ(bench.Translate(300), (std::array<u32, 4>{1004, 300, 300, 300}));
    const u32 specials[6] = {1000, 1001, 1002, 1003, 1023, 1022};
    for (u32 k = 0; k < 6; ++k)
        EXPECT_EQ(bench.Translate(1000 + k)[0], specials[k]) << k;

    bench.SetPatternImage(1024);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    auto& dev = bench.Device(0);
    Bytes image(bench.PageBytes());
    bench.PatternPage(2, 7, image.data());
    EXPECT_EQ(dev.Page(4, 7), image);
    EXPECT_FALSE(dev.Programmed(5, 0));  // boot blocks behind the boot code

    const Bytes upcb = dev.Page(1002, 0);
    // Bytes 10 and 11 name the twin control block: 0x03EB is 1003. The parts add up to one sector,
    // 8 + 4 + 8 + 492 = 512, and the page carries it twice.
    const Bytes ctl = Cat({Str("ULOCKPCH", 8), {0x01, 0x00, 0xEB, 0x03}, Bytes(8, 0), Ff(492)});
    EXPECT_EQ(Slice(upcb, 0, 512), ctl);
    EXPECT_EQ(Slice(upcb, 512, 512), ctl);
    EXPECT_EQ(Slice(upcb, 0x800, 16), Spare(ctl.data()));
    EXPECT_TRUE(AllFf(upcb, 0x820));

    // The map pages: their entries, then the shared header half.
    const Bytes head = Cat({{0xFE, 0xFC, 0x01, 0x00}, Ff(508)});
    const Bytes ubmp = dev.Page(1002, 1);
    // An entry is the bad block, then its replacement counted from the RBA start: 0x012C is 300,
    // and 4 means 1000 + 4 = 1004.
    EXPECT_EQ(Slice(ubmp, 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x2C, 0x01, 0x04, 0x00}));
    EXPECT_EQ(Slice(ubmp, 0x400, 512), head);
    EXPECT_EQ(Slice(ubmp, 0x600, 512), head);
    EXPECT_EQ(Slice(ubmp, 0x810, 16), Spare(ubmp.data()));
    EXPECT_EQ(Slice(ubmp, 0x820, 16), Spare(head.data()));
    const Bytes lbmp = dev.Page(1023, 1);
    // Same entry form for the locked area: block 100 is replaced by 1000 + 21 = 1021.
    EXPECT_EQ(Slice(lbmp, 0, 12), Cat({{0xFE, 0xFC, 0x01, 0x00, 100, 0, 21, 0}, Ff(4)}));

    // The locked control page names its twin; the partition page version
    // 0x00010000 lists the four partitions read.
    const Bytes lpcb = dev.Page(1023, 0);
    EXPECT_EQ(Slice(lpcb, 0, 12), Cat({Str("LOCKPCHD", 8), {0x01, 0x00, 0xFE, 0x03}}));
    EXPECT_EQ(Slice(lpcb, 0x400, 16), Cat({Str("XSRPARTI", 8), Le32s({0x00010000, 4})}));
    EXPECT_EQ(Slice(lpcb, 0x410, 64), Le32s({1, 0x100, 0, 40, 2, 0x200, 80, 40, 3, 0x300, 120, 40, 4, 0x400, 160, 40}));
    EXPECT_EQ(Slice(lpcb, 0x830, 16), Spare(lpcb.data() + 0x400));
    // The other four special blocks are reserved but their first page stays erased, including the
    // twins 1003 and 1022 that the control pages name.
    for (u32 b : {1000u, 1001u, 1003u, 1022u})
        EXPECT_TRUE(AllFf(dev.Page(b, 0))) << b;

    // DUT 2's boot code keeps block 5 out; its map pages hold just the header.
    EXPECT_EQ(Slice(bench.Device(1).Page(1023, 1), 0, 8), Cat({{0xFE, 0xFC, 0x01, 0x00}, Ff(4)}));
}

TEST_F(Adi, BootAreaShortOfGoodBlocksFailsTheSocket)
{
    Areas();
    testsupport::SchemeBench bench(*host, ThisDevice());
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kAdi).failed());
    // DUT 2 keeps only blocks 0 and 7 of the boot area, one short of the three the boot code
    // needs. DUT 1 loses one block and still has seven, so it must not be reported.
    for (u32 b = 1; b <= 6; ++b)
        bench.SetFactoryBad(1, b);
    bench.SetFactoryBad(0, 1);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(LoggedLine(host->EventLog(), "There are too many bad blocks in BootLoader Area on the device need:1 "
                                             "blocks of padding on DUT2 \n"));
    // One report only: mask 0x2 is the second socket and the data value is the number of blocks
    // missing.
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host->MisCompares()[0].data, 1);

    // Under the End policy the same shortage fails the power-up itself, where before it was only
    // reported against the socket.
    host->SetMisComparePolicy(sim::MisComparePolicy::End);
    const auto r = bench.PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "unexpected number or position of bad blocks see eventlog");
}

TEST_F(Adi, BootCodeOfSevenBlocksLeavesOneDisabled)
{
    // Both values sit on their limits: unlocked may start right at block 8, and seven is the
    // largest boot code accepted. The enables are already set after Init, without a power-up.
    Areas(8, 7);
    testsupport::SchemeBench bench(*host, ThisDevice());
    ASSERT_FALSE(bench.Init(kAdi).failed());
    for (u32 b = 0; b < 8; ++b)
        EXPECT_EQ(host->BlockEnabled(1, b), b < 7) << b;
}

// 16-bit words: the spare code takes the word arrangement.
TEST_F(Adi, WidePagesUseTheWordArrangementOfTheCode)
{
    // The RBA must end with the device, here 232 + 24 = 256 blocks. The unlocked control page is
    // in the third special block, 232 + 2 = 234.
    Areas(20, 3, 232, 24);
    testsupport::SchemeBench bench(*host, Words1024x16());
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(kAdi).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    bench.SetPatternImage(256);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes upcb = bench.Device(0).Page(234, 0);
    EXPECT_EQ(Slice(upcb, 0, 8), Str("ULOCKPCH", 8));
    EXPECT_EQ(Slice(upcb, 0x808, 3), RefCode(upcb.data(), kAdi16));
    EXPECT_EQ(Slice(upcb, 0x80B, 5), Ff(5));
}

// One rejected set of areas, with the exact error text Init must give for it.
struct SetupCase {
    const char* name;
    u32 unlocked, boot, rba_start, rba_count;
    const char* error;
};

// GoogleTest picks this up by argument-dependent lookup, so a failing case is printed by name
// rather than as raw bytes.
void PrintTo(const SetupCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdiSetup : public Adi, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(AdiSetup, ChecksTheAreas)
{
    const SetupCase& c = GetParam();
    Areas(c.unlocked, c.boot, c.rba_start, c.rba_count);
    testsupport::SchemeBench bench(*host, ThisDevice());
    const auto r = bench.Init(kAdi);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, c.error);
}

// Each row breaks one rule against the 1024-block device: 1010 + 24 passes its end, 990 + 24 =
// 1014 stops short of it, and 1019 + 5 ends correctly but has five blocks for six specials. The
// names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Areas, AdiSetup,
    ::testing::Values(
        SetupCase{"rba_beyond_device", 200, 3, 1010, 24, "RBA area exceeds device size."},
        SetupCase{"unlocked_in_boot_area", 7, 3, 1000, 24, "Start of second partition is below UBA start"},
        SetupCase{"unlocked_in_rba", 1000, 3, 1000, 24, "Start of second partition overlaps with RBA area"},
        SetupCase{"boot_code_fills_boot_area", 200, 8, 1000, 24, "bootloader block size overlaps with XSR area"},
        SetupCase{"rba_not_ending_the_image", 200, 3, 990, 24, "RBA area is not at the end of the image"},
        SetupCase{"rba_without_room_for_specials", 200, 3, 1019, 5, "RBA area is too small for the special blocks."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
