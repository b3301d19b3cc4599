// "Lexmark RBA style" on the scheme bench: the bad blocks read back from
// the product's list page, the chained relocation, the header and list
// pages with their spare groups, and the error-bit answers.
#include <gtest/gtest.h>

#include "bbm/codes/byteorder.h"
#include "bbm/schemes/reserved_area/BBMgr_Lexmark_RBA.h"
#include "reserved_bench.h"
#include "tests/nand/nand_rig.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace reserved_tests;

namespace {

class Lexmark : public RaTest {
protected:
    // These settings must be in place before Init(222), which refuses to start without the two IDs
    // and the number of reserved blocks. The swap mode defaults to 2, the order that the byte
    // checks of most tests here expect.
    void Settings(u32 swap = 2)
    {
        Set("Lex: Manufactory ID", 0xEC);
        Set("Lex: Device ID", 0xDA);
        Set("Lex: Number of Reserved blocks", 20);
        Set("Lex: Data Swap Mode", swap);
        Set("bad block detection", 1);
    }
    // The product's list page on a device: entries {repl, bad} from 1024.
    static void WriteList(testsupport::SchemeBench& bench, int dut, std::vector<u32> bad)
    {
        Bytes page(bench.PageBytes(), 0xFF);
        for (u32 j = 0; j < bad.size(); ++j) {
            // The replacement is written as 0, yet block 5 is later moved to 1022: the relocation
            // is worked out anew from the bad block numbers. Unused entries stay 0xFFFF.
            codes::Store16LE(&page[1024 + 4 * j], 0);
            codes::Store16LE(&page[1024 + 4 * j + 2], std::uint16_t(bad[j]));
        }
        // The list must be on the device before PowerUp, which reads the bad blocks from it.
        bench.Device(dut).Program(0, 63, page.data(), bench.PageBytes());
    }
    // The sector argument is a byte offset into the page, not an index. The group of the sector at
    // 1024 sits at spare byte 32, 16 bytes for each sector before it.
    static Bytes SpareGroup(const Bytes& page, u32 sector)
    {
        Bytes rev = Slice(page, sector, 512);
        // The codes are computed over 32-bit words with their bytes reversed, so the copy is
        // turned around four bytes at a time before the call.
        for (u32 q = 0; q < 512; q += 4)
            std::reverse(rev.begin() + q, rev.begin() + q + 4);
        u32 code = 0;
        u8 check = 0;
        GenerateECCandCRC_512(rev.data(), &code, &check);
        // One group is 16 bytes: a 0x00, the check byte three times, and the 32-bit code three
        // times with its low byte first.
        Bytes g = {0x00, check, check, check};
        for (int i = 0; i < 3; ++i)
            for (int b = 0; b < 4; ++b)
                g.push_back(u8(code >> (8 * b)));
        return g;
    }
};

TEST_F(Lexmark, BadBlocksComeFromTheProductsList)
{
    Settings();
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(222).failed());
    EXPECT_EQ(bench.Scheme()->BB_QueryStyle(), BBMARK_TABLE);
    WriteList(bench, 0, {5, 1023});
    bench.SetFactoryBad(1, 9);  // a factory mark the list does not name
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.BadBlockBytes()[5], 0x1);
    EXPECT_EQ(bench.BadBlockBytes()[1023], 0x1);
    // Block 9 carries a factory mark on the second socket, but the list is the one source of bad
    // blocks, so it is not counted.
    EXPECT_EQ(bench.BadBlockBytes()[9], 0x0);
    // 5 goes to 1023, which is listed, and on to 1022.
    EXPECT_EQ(bench.Translate(5), (Phys{1022, 5, 5, 5}));
    // 1024 blocks less the 20 reserved ones; logical block 1004 is the first one that is not
    // enabled.
    EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1004u);
    EXPECT_FALSE(host->BlockEnabled(1, 1004));

    PatternWindow w(bench, 0, 1);
    const Bytes h = SchemePage(*host, bench, 0, 0, w.info, 0);
    EXPECT_EQ(Slice(h, 68, 12), (Bytes{0xEC, 0xDA, 0, 0, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x08}));
    EXPECT_EQ(Le32(h, 104), 20u);
    // The place of the list in main-area bytes: 63 pages x 2048 + 1024 = 130048.
    EXPECT_EQ(Le32(h, 108), 130048u);
    EXPECT_EQ(Le32(h, 132), 2048u);
    EXPECT_EQ(Slice(h, 2048, 16), SpareGroup(h, 0));
    Bytes image(bench.PageBytes());
    bench.PatternPage(0, 0, image.data());
    // The scheme changes the header page from byte 68 on and leaves the image's bytes before it.
    EXPECT_EQ(Slice(h, 0, 68), Slice(image, 0, 68));

    const Bytes l = SchemePage(*host, bench, 0, 63, w.info, 0);
    // Each entry holds one step of the chain, replacement first: 1023 for 5, then 1022 for 1023.
    // Following both steps is left to the translation.
    EXPECT_EQ(Slice(l, 1024, 8), (Bytes{0xFF, 0x03, 0x05, 0x00, 0xFE, 0x03, 0xFF, 0x03}));
    EXPECT_EQ(Slice(l, 2048 + 32, 16), SpareGroup(l, 1024));
    // A socket without bad blocks gets an empty list.
    const Bytes l1 = SchemePage(*host, bench, 0, 63, w.info, 1);
    bench.PatternPage(0, 63, image.data());
    EXPECT_EQ(Slice(l1, 1024, 8), Slice(image, 1024, 8));
}

TEST_F(Lexmark, SwapModesOfTheHeaderFields)
{
    // Taking mode 2 as the base, mode 1 exchanges the two 16-bit halves of the word and mode 3
    // reverses all four bytes.
    const std::pair<u32, Bytes> cases[] = {
        {3, {0x00, 0x00, 0xDA, 0xEC}}, {1, {0x00, 0x00, 0xEC, 0xDA}}, {2, {0xEC, 0xDA, 0x00, 0x00}}};
    for (const auto& [mode, bytes] : cases) {
        SetUp();
        Settings(mode);
        testsupport::SchemeBench bench(*host);
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(222).failed());
        ASSERT_FALSE(bench.PowerUp().failed());
        PatternWindow w(bench, 0, 1);
        EXPECT_EQ(Slice(SchemePage(*host, bench, 0, 0, w.info, 3), 68, 4), bytes) << mode;
    }
}

TEST_F(Lexmark, ErrorBitAnswersAndSettingChecks)
{
    Settings();
    Set("Max Error Bits Per Block", 12);
    // Start 4 and length 2 cover blocks 4 and 5, which allow no error bits. Blocks 3 and 6 on
    // either side answer -1, so both edges of the range are checked.
    Set("No Error Bits Area: Start Block", 4);
    Set("No Error Bits Area: Num Blocks", 2);
    {
        testsupport::SchemeBench bench(*host);
        bench.SetActiveDuts(0xF);
        ASSERT_FALSE(bench.Init(222).failed());
        EXPECT_TRUE(LoggedLine(host->EventLog(), "Only #12 error-bits allowed at maximum per block\n"));
        BadBlockMgr* s = bench.Scheme();
        EXPECT_EQ(s->ErrorBitsAllowedPerSector(3), -1);
        EXPECT_EQ(s->ErrorBitsAllowedPerSector(4), 0);
        EXPECT_EQ(s->ErrorBitsAllowedPerSector(5), 0);
        EXPECT_EQ(s->ErrorBitsAllowedPerSector(6), -1);
        EXPECT_EQ(s->TotallyErrorBitsAllowedInBlock(100), 12);
    }
    // Mandatory settings, each absent in turn (the earlier ones set).
    const char* missing[] = {"Lex: Manufactory ID", "Lex: Device ID", "Lex: Number of Reserved blocks"};
    for (int n = 0; n < 3; ++n) {
        // SetUp() clears the settings, then those before number n are set again. The message must
        // therefore name the first one that is absent.
        SetUp();
        for (int i = 0; i < n; ++i)
            Set(missing[i], 1);
        testsupport::SchemeBench bench(*host);
        bench.SetActiveDuts(0xF);
        EXPECT_EQ(ErrorText(bench.Init(222)), std::string("Missed Special Feature '") + missing[n] + "'");
    }
    SetUp();
    Settings();
    Set("Lex: Number of Reserved blocks", 300);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    EXPECT_EQ(ErrorText(bench.Init(222)), "the value of 'Lex: Number of Reserved blocks' is over range!");
}

// A socket whose product list names more bad blocks than the reserved area
// holds is reported failed at power-up and nothing of it is written; the
// other sockets are programmed and verified.
TEST(LexmarkDevice, RefusedSocketIsLeftAloneWhileTheOthersGoOn)
{
    // With three reserved blocks, the fourth socket's list of four is one too many. The lists of
    // the first three fit.
    const std::array<std::vector<u32>, 4> lists = {{{5}, {7, 9}, {}, {10, 11, 12, 13}}};
    nandtest::Rig rig(nandtest::Config(sim::ProgrammerConfig::Standard(), {{{5}, {7, 9}, {}, {10}}}));
    auto& host = rig.host();
    host.SetValue("Bad block handling type", 222);
    host.SetValue("Lex: Manufactory ID", 0x98);
    host.SetValue("Lex: Device ID", 0xF1);
    host.SetValue("Lex: Number of Reserved blocks", 3);
    host.SetValue("bad block detection", 1);
    // The rewritten pages of block 0 begin their spare groups with 0x00.
    host.SetValue("Check BB Marker In DataFile", 0);
    for (int s = 0; s < 4; ++s) {
        Bytes page(nandtest::kPageBytes, 0xFF);
        // Just the bad block number is stored; the replacement half of the entry keeps its 0xFFFF.
        for (u32 j = 0; j < lists[s].size(); ++j)
            codes::Store16LE(&page[1024 + 4 * j + 2], std::uint16_t(lists[s][j]));
        rig.prog.WritePage(s, 0, 63, page);
    }
    const u32 blocks = 16;
    // The fourth socket is saved after its list page is written, since that page must survive the
    // run as well.
    std::vector<Bytes> before;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < 64; ++p)
            before.push_back(rig.prog.ReadPage(3, b, p));
    host.SetImage(nandtest::PatternImage(blocks));
    rig.Start();
    auto r = rig.Program(rig.Window(0, blocks));
    ASSERT_FALSE(r.failed()) << r.error->text;
    // The refused socket does not fail the operation: program and verify both return 0 for the
    // remaining three.
    EXPECT_EQ(r.result, 0);
    r = rig.Verify(rig.Window(0, blocks));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);

    ASSERT_EQ(host.MisCompares().size(), 1u);
    EXPECT_EQ(host.MisCompares()[0].op, AlgorithmTypes::READ);
    // Bit 3 is the fourth socket. The log calls it DUT1 because it numbers the sockets from the
    // other end.
    EXPECT_EQ(host.MisCompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host.MisCompares()[0].address, 0u);
    EXPECT_EQ(host.MisCompares()[0].data, 1u);
    EXPECT_TRUE(rig.EventLogHas("Found too many bad blocks: 4, on DUT1, max allowed is 3 \n"));
    // The loops run in the same block and page order as the saving ones above, so k steps through
    // the saved pages in line.
    std::size_t k = 0;
    for (u32 b = 0; b < blocks; ++b)
        for (u32 p = 0; p < 64; ++p)
            ASSERT_EQ(rig.prog.ReadPage(3, b, p), before[k++]) << "DUT 4 block " << b << " page " << p;

    const Bytes& img = host.Image();
    auto image = [&](u32 b, u32 p) {
        const std::size_t at = (std::size_t(b) * 64 + p) * nandtest::kPageBytes;
        return Bytes(img.begin() + long(at), img.begin() + long(at + nandtest::kPageBytes));
    };
    // Replacements are handed out from the top of the device: the first bad block goes to 1023 and
    // the second to 1022. The third socket has none, and its block 12 stays in place.
    EXPECT_EQ(rig.prog.ReadPage(0, 1023, 2), image(5, 2));
    EXPECT_EQ(rig.prog.ReadPage(1, 1023, 2), image(7, 2));
    EXPECT_EQ(rig.prog.ReadPage(1, 1022, 2), image(9, 2));
    EXPECT_EQ(rig.prog.ReadPage(2, 12, 2), image(12, 2));
    // No swap mode is set here, and the IDs come out in the same order as with mode 2.
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(Slice(rig.prog.ReadPage(s, 0, 0), 68, 4), (Bytes{0x98, 0xF1, 0, 0})) << "DUT " << s + 1;
}

TEST_F(Lexmark, RelocationChainThatComesBackIsRefused)
{
    Settings();
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(222).failed());
    // 1022 -> 1023 (listed) -> 1022 (listed): no good block to end on.
    WriteList(bench, 2, {1022, 1023});
    // Two bad blocks fit into the 20 reserved ones, so power-up passes. The loop is found when a
    // block of the chain is translated.
    ASSERT_FALSE(bench.PowerUp().failed());
    u32 phys[4] = {};
    const auto r = host->RunOperation([&] {
        bench.Scheme()->BlockNumTranslate(1022, phys);
        return 0;
    });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
}

}  // namespace
