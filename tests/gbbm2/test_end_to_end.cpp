// The GBBM2-family schemes that serve this device's 2048-byte pages, run by
// the NAND algorithm on the simulated programmer: program and verify on
// four sockets with different factory bad blocks, then the devices' bytes.
//
// A large RBA (blocks 40..1023) keeps the image short: the special blocks
// follow the few user blocks in the logical numbering.
#include <gtest/gtest.h>

#include <string>

#include "gbbm2_bench.h"
#include "tests/nand/nand_rig.h"
#include "tests/support/test_device.h"

using namespace g2t;

namespace {

using nandtest::kImageLayout;
using nandtest::kPageBytes;
using testsupport::ImagePage;

// A test-only 16-bit device: 1,024 + 64 words a page.
const testsupport::DeviceGeometry kGeo16 = {1024, 64, 1024, 64, 20, 16};
const std::function<CXAlgorithm*()> Create16 = testsupport::DeviceDefinition(kGeo16);

class EndToEnd : public ::testing::Test {
protected:
    using Bad = std::array<std::vector<u32>, 4>;

    void Make(u32 id, const Bad& bad, bool bus16 = false)
    {
        wide_bus = bus16;
        if (bus16)
            rig = std::make_unique<nandtest::Rig>(testsupport::DeviceConfig(kGeo16, bad), Create16);
        else
            rig = std::make_unique<nandtest::Rig>(nandtest::Config(sim::ProgrammerConfig::Standard(), bad));
        Set("Bad block handling type", id);
    }
    void Set(const std::string& name, u32 value) { rig->host().SetValue(name, value); }
    void Partition(u32 n, u32 id, u32 attr, u32 start, u32 length)
    {
        const std::string base = "Partition " + std::to_string(n) + " ";
        Set(base + "ID", id);
        Set(base + "Attribute", attr);
        Set(base + "Start", start);
        Set(base + "Length", length);
    }
    // Program and verify logical blocks [0, blocks) of a pattern image.
    void Run(u32 blocks)
    {
        auto img = nandtest::PatternImage(blocks);
        if (wide_bus)
            for (std::size_t p = 0; p < img.size() / kPageBytes; ++p)
                img[p * kPageBytes + 2049] = 0xFF;  // the whole mark word
        rig->host().SetImage(img);
        rig->Start();
        auto r = rig->Program(rig->Window(0, blocks));
        ASSERT_FALSE(r.failed()) << r.error->text;
        r = rig->Verify(rig->Window(0, blocks));
        ASSERT_FALSE(r.failed()) << r.error->text;
        EXPECT_TRUE(rig->host().MisCompares().empty());
    }
    // A device page as the page image that was programmed: a 16-bit
    // device stores each big-endian bus word low byte first.
    Bytes Page(int dut, u32 block, u32 page)
    {
        Bytes raw = rig->prog.ReadPage(dut, block, page);
        if (wide_bus)
            for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
                std::swap(raw[i], raw[i + 1]);
        return raw;
    }
    std::unique_ptr<nandtest::Rig> rig;
    bool wide_bus = false;
};

Bytes Le32s(std::initializer_list<u32> words)
{
    Bytes out;
    for (u32 w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<u8>(w >> (8 * i)));
    return out;
}

// PIA: UBA from 2, locked 2..19, unlocked 20..39; 38 user blocks, the six
// special blocks at logical 38..43.
TEST_F(EndToEnd, PiaReplacesBadBlocksAndWritesItsSpecialPages)
{
    Make(77, {{{5, 30, 41}, {}, {1023}, {10}}});
    Set("Unlocked area: Start block", 20);
    Set("RBA area: Start block", 40);
    Set("RBA area: Number of blocks", 984);
    Set("UBA area: Start block", 2);
    Partition(1, 0x11, 0, 0, 0x40000);
    Set("Partition Table Format start size", 1);
    Run(44);

    // DUT 1: block 5 (image 3) in 1021 below the LPCB pair, block 30
    // (image 28) in 45 above the upward four (40, 42, 43, 44).
    EXPECT_EQ(Page(0, 1021, 9), ImagePage(rig->host().Image(), kImageLayout, 3, 9));
    EXPECT_EQ(Page(0, 45, 0), ImagePage(rig->host().Image(), kImageLayout, 28, 0));
    EXPECT_EQ(Page(1, 5, 9), ImagePage(rig->host().Image(), kImageLayout, 3, 9));
    EXPECT_EQ(Page(3, 1021, 0), ImagePage(rig->host().Image(), kImageLayout, 8, 0));

    const Bytes upcb = Page(0, 43, 0);
    EXPECT_EQ(Slice(upcb, 0, 12), Cat({Str("ULOCKPCH", 8), {0x01, 0x00, 44, 0x00}}));
    EXPECT_EQ(Slice(upcb, 0x808, 4), RefPia(Slice(upcb, 0, 512)));
    EXPECT_EQ(Slice(Page(0, 43, 1), 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 30, 0, 5, 0}));
    const Bytes lpcb = Page(0, 1023, 0);
    EXPECT_EQ(Slice(lpcb, 0, 12), Cat({Str("LOCKPCHD", 8), {0x01, 0x00, 0xFF, 0x03}}));
    EXPECT_EQ(Slice(lpcb, 0x400, 32), Cat({Str("XSRPARTI", 8), Le32s({0x00011000, 1, 0x11, 0, 0, 2})}));
    EXPECT_EQ(Slice(Page(0, 1023, 1), 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 5, 0, 0xD5, 0x03}));
    for (u32 b : {40u, 42u, 44u, 1022u})
        EXPECT_TRUE(AllFf(Page(0, b, 0))) << b;
    // DUT 3 lost its last block: LPCB pair 1022, 1021.
    EXPECT_EQ(Slice(Page(2, 1022, 0), 0, 12), Cat({Str("LOCKPCHD", 8), {0x01, 0x00, 0xFE, 0x03}}));
    // Factory bad blocks keep their marks only.
    EXPECT_TRUE(AllFf(Page(0, 5, 0), 0, 2048));
}

// ADI: boot area 0..7 with two blocks of boot code, locked 8..19, unlocked
// 20..39; the image holds 40 blocks, the specials are logical 40..45.
TEST_F(EndToEnd, AdiSkipsInTheBootAreaAndReplacesAboveIt)
{
    Make(172, {{{1, 12, 30}, {}, {}, {}}});
    Set("Unlocked area: Start block", 20);
    Set("RBA area: Start block", 40);
    Set("RBA area: Number of blocks", 984);
    Set("BootCode SizeBlock", 2);
    Partition(1, 1, 0, 0, 8);
    Partition(2, 2, 0, 8, 32);
    Set("Partition Table Format start size", 0);
    Run(46);

    EXPECT_EQ(Page(0, 0, 0), ImagePage(rig->host().Image(), kImageLayout, 0, 0));
    EXPECT_EQ(Page(0, 2, 3), ImagePage(rig->host().Image(), kImageLayout, 1, 3));
    EXPECT_TRUE(AllFf(Page(0, 3, 0)));  // beyond the boot code: not programmed
    EXPECT_EQ(Page(0, 1021, 0), ImagePage(rig->host().Image(), kImageLayout, 12, 0));
    EXPECT_EQ(Page(0, 44, 0), ImagePage(rig->host().Image(), kImageLayout, 30, 0));
    EXPECT_EQ(Page(1, 12, 0), ImagePage(rig->host().Image(), kImageLayout, 12, 0));

    const Bytes lpcb = Page(0, 1023, 0);
    EXPECT_EQ(Slice(lpcb, 0, 12), Cat({Str("LOCKPCHD", 8), {0x01, 0x00, 0xFE, 0x03}}));
    EXPECT_EQ(Slice(lpcb, 0x808, 3), RefCode(lpcb.data(), kAdi8));
    EXPECT_EQ(Slice(lpcb, 0x400, 16), Cat({Str("XSRPARTI", 8), Le32s({0x00010000, 2})}));
    const Bytes lbmp = Page(0, 1023, 1);
    EXPECT_EQ(Slice(lbmp, 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 12, 0, 0xD5, 0x03}));
    EXPECT_EQ(Slice(lbmp, 0x400, 5), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xFF}));
    EXPECT_EQ(Slice(Page(0, 42, 1), 4, 4), (Bytes{30, 0, 4, 0}));
}

// UPCB: the control pages are laid over the image's pages of the special
// blocks, which are read back too.
TEST_F(EndToEnd, UpcbLaysTheControlPagesOverTheImage)
{
    Make(28, {{{}, {40}, {}, {}}});
    Set("Unlocked area: Start block", 20);
    Set("RBA area: Start block", 40);
    Set("RBA area: Number of blocks", 984);
    Set("UBA area: Start block", 2);
    Set("OS: Start block", 0);
    Set("OS: Number of blocks", 0);
    Set("LPCB location in image file", 0);
    Run(41);

    for (int dut : {0, 1}) {
        const u32 upcb1 = dut == 0 ? 40 : 41;
        const Bytes upcb = Page(dut, upcb1, 0);
        EXPECT_EQ(Slice(upcb, 0, 12), Cat({Str("ULOCKPCH", 8), {0x01, 0x00, u8(upcb1 + 1), 0x00}}));
        EXPECT_EQ(Slice(upcb, 1024, 1024), Slice(ImagePage(rig->host().Image(), kImageLayout, 38, 0), 1024, 1024));
        EXPECT_EQ(Slice(Page(dut, upcb1 + 1, 0), 8, 4), (Bytes{0x01, 0x00, u8(upcb1), 0x00}));
    }
    const Bytes lpcb = Page(2, 1023, 0);
    EXPECT_EQ(Slice(lpcb, 0, 8), Str("LOCKPCHD", 8));
    EXPECT_EQ(Slice(lpcb, 1024, 1024), Slice(ImagePage(rig->host().Image(), kImageLayout, 40, 0), 1024, 1024));

    // The read-back walks the special blocks too.
    EXPECT_EQ(rig->nand->m_bb_mgr_p->NumBlocksReadGet(), 41u);
    auto r = rig->Read(rig->Window(0, 41));
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(Slice(ImagePage(rig->host().Image(), kImageLayout, 39, 0), 0, 8), Str("ULOCKPCH", 8));
}

// GBBM2 on this device: the image is programmed, the first special page
// stops the job.
TEST_F(EndToEnd, Gbbm2StopsAtItsFirstSpecialPage)
{
    Make(33, {});
    Set("Unlocked area: Start block", 20);
    Set("RBA area: Start block", 40);
    Set("RBA area: Number of blocks", 984);
    Set("UBA area: Start block", 2);
    Set("OS: Start block", 0);
    Set("OS: Number of blocks", 0);
    rig->host().SetImage(nandtest::PatternImage(41));
    rig->Start();
    const auto r = rig->Program(rig->Window(0, 41));
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 552u);
    EXPECT_EQ(r.error->text, "Under development.");
    EXPECT_EQ(Page(0, 39, 63), ImagePage(rig->host().Image(), kImageLayout, 37, 63));
}

// The special blocks follow the user blocks in the image and the host walks
// no further than the image: an image that ends before them is refused at
// Initialize, not programmed into a device without its control pages.
TEST_F(EndToEnd, AnImageThatEndsBeforeTheSpecialBlocksIsRefused)
{
    for (u32 id : {28u, 33u, 77u, 95u, 172u}) {
        rig.reset();  // one programmer at a time
        Make(id, {});
        Set("Unlocked area: Start block", 20);
        Set("RBA area: Start block", 40);
        Set("RBA area: Number of blocks", 984);
        Set("UBA area: Start block", 2);
        for (const char* name : {"OS: Start block", "OS: Number of blocks", "LPCB location in image file",
                                 "Partition Table Format start size", "EPIAID", "EPIASize", "NumOfPartEntry",
                                 "BootCode SizeBlock"})
            Set(name, name == std::string("EPIAID") ? 1 : 0);
        rig->host().SetImage(nandtest::PatternImage(30));
        const auto r = rig->Init();
        ASSERT_TRUE(r.failed()) << id;
        EXPECT_EQ(r.error->code, 553u) << id;
        EXPECT_EQ(r.error->text.rfind("The image ends at block 30: it must hold the ", 0), 0u)
            << id << ": " << r.error->text;
    }
}

// GBBM2 XSR on 16-bit 1024-word pages: every special page is assembled
// from sectors, each with its 16-bit sector code in the spare chunk.
TEST_F(EndToEnd, XsrOnWidePagesWritesItsSectorCodes)
{
    Make(262, {{{}, {30}, {}, {}}}, true);
    Set("Unlocked area: Start block", 20);
    Set("RBA area: Start block", 40);
    Set("RBA area: Number of blocks", 984);
    Set("UBA area: Start block", 2);
    Partition(1, 1, 0, 0, 20);
    Partition(2, 2, 0, 20, 18);
    Set("Partition Table Format start size", 0);
    Run(41);

    auto codes_ok = [](const Bytes& page) {
        Bytes halves = Slice(page, 0, 2048);
        for (std::size_t i = 0; i < halves.size(); i += 4) {
            std::swap(halves[i], halves[i + 2]);
            std::swap(halves[i + 1], halves[i + 3]);
        }
        for (int j = 0; j < 4; ++j) {
            const Bytes e = RefCode(halves.data() + 512 * j, kGenM16);
            const std::size_t c = 0x800 + 16 * j;
            if (Slice(page, c + 8, 2) != Bytes{e[1], e[0]} || page[c + 11] != e[2])
                return false;
        }
        return true;
    };
    // DUT 2: UPCB#1 40, UPCB#2 41, block 30 (image 28) in 42.
    EXPECT_EQ(Page(1, 42, 5), ImagePage(rig->host().Image(), kImageLayout, 28, 5));
    const Bytes upcb = Page(1, 40, 0);
    EXPECT_EQ(Slice(upcb, 0, 12), Cat({Str("ULOCKPCH", 8), {0x01, 0x00, 41, 0x00}}));
    EXPECT_EQ(Slice(upcb, 0x404, 4), (Bytes{0x01, 0xF8, 0x00, 0x00}));
    EXPECT_TRUE(codes_ok(upcb));
    const Bytes ubmp = Page(1, 40, 1);
    EXPECT_EQ(Slice(ubmp, 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 30, 0, 2, 0}));
    EXPECT_TRUE(codes_ok(ubmp));
    const Bytes lpcb = Page(1, 1023, 0);
    EXPECT_EQ(Slice(lpcb, 0x400, 16), Cat({Str("PARTI", 8), Le32s({0x00011000, 2})}));
    EXPECT_TRUE(codes_ok(lpcb));
    EXPECT_EQ(Slice(Page(1, 1023, 1), 0, 4), (Bytes{0xFE, 0xFC, 0x00, 0x00}));
    EXPECT_TRUE(AllFf(Page(1, 41, 0)));
}

}  // namespace
