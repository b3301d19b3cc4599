// "Mixed style Multiple Partition": the four partition styles, the map
// pages with their Reed-Solomon parity (checked by an encoder written apart
// from the scheme's), the block-0 exchange and the read-back of the maps.
#include <gtest/gtest.h>

#include <string>

#include "bbm/schemes/mediatek/BBMgr_MixedStyleMPF.h"
#include "bbm/schemes/mediatek/mixed_bbmap.h"
#include "host_fixture.h"
#include "mtk_image.h"
#include "scheme_bench.h"

namespace {

using namespace mtktest;
using Phys = std::array<u32, 4>;

constexpr u32 kMixed = 156;

// GF(2^10), x^10 + x^3 + 1, by shift and reduce; the generator from its
// published coefficients; plain long division.
int GfMul(int a, int b)
{
    int r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        b >>= 1;
        a <<= 1;
        if (a & 0x400)
            a ^= 0x409;
    }
    return r;
}

Bytes RefParity(const u8* data)
{
    const int g[9] = {836, 587, 58, 928, 663, 323, 51, 510, 1};
    std::vector<int> rem(520, 0);
    for (int m = 0; m < 512; ++m)
        rem[m] = data[m];  // rem[m] = coefficient of x^(519 - m)
    for (int m = 0; m < 512; ++m) {
        const int c = rem[m];
        if (!c)
            continue;
        for (int j = 0; j <= 8; ++j)
            rem[m + 8 - j] ^= GfMul(c, g[j]);
    }
    Bytes out(10, 0);
    for (int k = 0; k < 8; ++k) {
        const int p = rem[519 - k];
        for (int b = 0; b < 10; ++b)
            if (p >> b & 1)
                out[(10 * k + b) / 8] |= u8(1 << ((10 * k + b) % 8));
    }
    return out;
}

Bytes Parity(const Bytes& d)
{
    Bytes p(10);
    mixedmap::SectorParity(d.data(), p.data());
    return p;
}

TEST(MixedMapParity, KnownAnswersAndReference)
{
    Bytes ff(512, 0xFF), zero(512, 0), block0(512, 0xFF);
    block0[0] = 0xFC;
    EXPECT_EQ(Parity(ff), (Bytes{0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
    EXPECT_EQ(Parity(zero), Bytes(10, 0));
    EXPECT_EQ(Parity(block0), (Bytes{0xDB, 0xE7, 0xBD, 0x62, 0x62, 0x64, 0x6D, 0xAA, 0x1B, 0x80}));
    Bytes d(512);
    for (int i = 0; i < 512; ++i)
        d[i] = u8(i * 37 + 11);
    EXPECT_EQ(Parity(d), RefParity(d.data()));
    EXPECT_EQ(Parity(ff), RefParity(ff.data()));
}

class Mixed : public testsupport::HostFixture {
protected:
    void Part(int n, u32 start, u32 end, u32 length, u32 attr)
    {
        const std::string b = "QMP Partition " + std::to_string(n) + " ";
        host->SetValue(b + "Start", start);
        host->SetValue(b + "End", end);
        host->SetValue(b + "Length", length);
        host->SetValue(b + "Attribute", attr);
    }
    BBMgr_MixedStyleMPF* Scheme(testsupport::SchemeBench& b) { return static_cast<BBMgr_MixedStyleMPF*>(b.Scheme()); }
};

TEST_F(Mixed, AttributeGivesStyleLimitAndNoPadding)
{
    Part(1, 0, 9, 6, 0xFFFF0081);                 // NO PADDING: 4 unused blocks
    host->SetValue("QMP Partition 2 Start", 10);  // no Attribute: style 1
    host->SetValue("QMP Partition 2 End", 19);
    host->SetValue("QMP Partition 2 Length", 8);
    Part(3, 20, 29, 5, 0x00050082);  // style 2, NO PADDING, maxBB 5
    Part(4, 30, 39, 3, 0xFFFF0000);  // style 0, limit End - Start
    Part(5, 40, 40, 1, 0xFFFF0003);  // style 3 with End = Start
    testsupport::SchemeBench bench(*host);
    ASSERT_FALSE(bench.Init(kMixed).failed());
    auto* m = Scheme(bench);
    EXPECT_EQ(m->MaxBB(0), 4u);
    EXPECT_EQ(m->MaxBB(1), 2u);
    EXPECT_EQ(m->MaxBB(2), 5u);
    EXPECT_EQ(m->MaxBB(3), 9u);
    EXPECT_EQ(m->MaxBB(4), 0u);
    EXPECT_EQ(m->DataStart(0), 0u);
    EXPECT_EQ(m->DataStart(1), 6u);  // lowered by partition 1's padding
    EXPECT_EQ(m->DataStart(3), 30u - 4 - 5);
    // Partition 5's data start fell below its area: it holds no block.
    EXPECT_EQ(m->DataStart(4), 40u - 4 - 5 - 0);
    EXPECT_EQ(m->BBMapBlock(), 29u);
    EXPECT_EQ(m->BB_QueryStyle(), BBMARK_TABLE);
    // Blocks in no partition are not programmed and cannot be translated.
    EXPECT_FALSE(host->BlockEnabled(1, 41));
    std::array<u32, 4> phys{};
    const auto r = bench.TranslateOp(41, phys);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
}

TEST_F(Mixed, BackwardSkipBelowBlockZero)
{
    Part(1, 0, 4, 3, 0x00050002);  // style 2: logical blocks 2 .. 4
    host->SetOpInfo(6);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kMixed).failed());
    bench.SetFactoryBad(std::uint16_t(1), {0, 1, 3});
    ASSERT_FALSE(bench.PowerUp().failed());
    std::array<u32, 4> phys{};
    ASSERT_FALSE(bench.TranslateOp(3, phys).failed());
    EXPECT_EQ(phys, (Phys{2, 3, 3, 3}));
    auto r = bench.TranslateOp(2, phys);
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 40u);
    bench.SetActiveDuts(0xE);  // the socket left without a block is not in the job
    r = bench.TranslateOp(2, phys);
    ASSERT_FALSE(r.failed());
    EXPECT_EQ(phys, (Phys{0xFFFFFFFFu, 2, 2, 2}));
}

TEST_F(Mixed, PartitionOutsideItsAreaIsRefused)
{
    struct Case {
        u32 start, end, length, attr;
        const char* text;
    };
    const Case cases[] = {
        {1000, 1024, 5, 1, "Partition End Address exceeds device size."},
        // A map partition's Length also counts the map pages read back at
        // every power-up.
        {10, 19, 0x10000000, 0xFFFF0002, "QMP Partition 2 Length exceeds its area."},
        {10, 19, 11, 0xFFFF0003, "QMP Partition 2 Length exceeds its area."},
        {10, 19, 11, 0xFFFF0001, "QMP Partition 2 Length exceeds its area."},
        {10, 9, 1, 0xFFFF0001, "QMP Partition 2 Length exceeds its area."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        testsupport::ResetProgrammer();
        host = std::make_unique<sim::SimHost>();
        Bind();
        Part(1, 0, 9, 10, 0xFFFF0001);
        Part(2, c.start, c.end, c.length, c.attr);
        testsupport::SchemeBench bench(*host);
        const auto r = bench.Init(kMixed);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
    }
}

// Four partitions, one of each style, on a 30-block image.
class MixedJob : public Mixed {
protected:
    void SetUp() override
    {
        Mixed::SetUp();
        Part(1, 0, 9, 6, 0xFFFF0001);
        Part(2, 10, 19, 8, 0xFFFF0002);
        Part(3, 20, 24, 5, 0xFFFF0000);
        Part(4, 25, 29, 3, 0xFFFF0003);
        img = std::make_unique<Image>(30, 64);
        host->SetImage(img->bytes);
        host->SetOpInfo(3);
    }
    std::unique_ptr<Image> img;
};

TEST_F(MixedJob, StylesMapPagesAndReadBack)
{
    host->SetValue("bad block detection", 2);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kMixed).failed());
    bench.SetFactoryBad(0, 2);
    bench.SetFactoryBad(0, 19);
    bench.SetFactoryBad(0, 22);
    bench.SetFactoryBad(1, 26);
    ASSERT_FALSE(bench.PowerUp().failed());  // fresh devices: factory marks

    host->SetOpInfo(6);  // no exchange outside programming
    EXPECT_EQ(bench.Translate(3), (Phys{4, 3, 3, 3}));
    EXPECT_EQ(bench.Translate(19), (Phys{18, 19, 19, 19}));
    EXPECT_EQ(bench.Translate(12), (Phys{11, 12, 12, 12}));
    EXPECT_EQ(bench.Translate(22), (Phys{22, 22, 22, 22}));
    EXPECT_EQ(bench.Translate(0), (Phys{0, 0, 0, 0}));
    host->SetOpInfo(3);
    EXPECT_EQ(bench.Translate(0), (Phys{27, 27, 27, 27}));

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

    // Style 0: the bad block gets nothing, the others their data in place.
    EXPECT_EQ(bench.Device(0).Page(22, 5), Bytes(2176, 0xFF));
    EXPECT_EQ(bench.Device(1).Page(22, 5), img->PageCopy(22, 5));
    EXPECT_EQ(bench.Device(1).Page(26, 0)[0], 0xFF);
    // The exchange leaves every block with its own data.
    EXPECT_EQ(bench.Device(2).Page(0, 3), img->PageCopy(0, 3));
    EXPECT_EQ(bench.Device(2).Page(27, 3), img->PageCopy(27, 3));

    // DUT 1's map page in block 25 (style 3) and in block 11 (style 2).
    for (u32 blk : {25u, 11u}) {
        SCOPED_TRACE(blk);
        const Bytes page = bench.Device(0).Page(blk, 0);
        Bytes want_map(512, 0xFF);
        want_map[0] = 0xCF;  // block 2
        want_map[4] = 0x3F;  // block 19
        want_map[5] = 0xCF;  // block 22
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 512), want_map);
        EXPECT_EQ(std::string(&page[514], &page[518]), "1tbB");
        EXPECT_EQ(Bytes(page.begin() + 518, page.begin() + 528), RefParity(&page[0]));
        EXPECT_EQ(page[528 + 512], 0x01);
        const u32 src_blk = blk == 25 ? 25 : 12;
        const Bytes src = img->PageCopy(src_blk, 0);
        EXPECT_EQ(page[512], src[512]);
        EXPECT_EQ(page[513], src[513]);
        for (int i = 1; i < 4; ++i) {
            const u8* sec = &page[528 * i];
            EXPECT_EQ(Bytes(sec, sec + 512), Bytes(512, 0xFF));
            EXPECT_EQ(Bytes(sec + 518, sec + 528), (Bytes{0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
        }
        EXPECT_EQ(Bytes(page.begin() + 2112, page.end()), Bytes(src.begin() + 2112, src.end()));
        EXPECT_EQ(bench.Device(0).Page(blk, 1), img->PageCopy(src_blk, 1));
    }
    // The style-2 partition's image blocks fill the top of the area.
    EXPECT_EQ(bench.Device(0).Page(18, 1), img->PageCopy(19, 1));

    EXPECT_TRUE(host->MisCompares().empty());
    // Devices programmed before: the bad blocks come from the maps.
    ASSERT_FALSE(bench.PowerUp().failed());
    const auto& bb = bench.BadBlockBytes();
    EXPECT_EQ(bb[2], 1);
    EXPECT_EQ(bb[19], 1);
    EXPECT_EQ(bb[22], 1);
    EXPECT_EQ(bb[26], 2);
    int marked = 0;
    for (u8 v : bb)
        marked += v != 0;
    EXPECT_EQ(marked, 4);
    bool used_default = false;
    for (const auto& l : host->EventLog())
        used_default |= l.find("Use BBMARK_DEFAULT") != std::string::npos;
    EXPECT_TRUE(used_default);  // only at the first, fresh power-up
    bench.Destroy();
    EXPECT_TRUE(host->EndJob().clean());
}

TEST_F(MixedJob, CorruptMapSectorIsNotUsed)
{
    host->SetValue("bad block detection", 1);
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kMixed).failed());
    bench.PowerUp();
    host->SetOpInfo(3);
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // Flip one map bit of DUT 2 in every map block that is read back.
    Bytes flip(2176, 0xFF);
    flip[100] = 0xFE;
    for (u32 b = 12; b <= 19; ++b)
        bench.Device(1).Program(b, 0, flip.data(), u32(flip.size()));
    host->ClearLogs();
    const auto r = bench.PowerUp();
    EXPECT_TRUE(r.failed() || !host->MisCompares().empty());
    bool failed_check = false;
    for (const auto& l : host->EventLog())
        failed_check |= l == "BB mark style As error met\n";
    EXPECT_TRUE(failed_check);
}

TEST_F(MixedJob, TooManyBadBlocksInAPartition)
{
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kMixed).failed());
    bench.SetFactoryBad(3, 20);
    bench.SetFactoryBad(3, 21);
    bench.SetFactoryBad(2, 6);
    bench.SetFactoryBad(2, 7);
    bench.SetFactoryBad(2, 8);
    bench.SetFactoryBad(2, 9);  // style 1: 4 spare blocks, 4 bad blocks pass
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(host->MisCompares().empty());
    bench.SetFactoryBad(2, 5);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].op, AlgorithmTypes::BAD_BLOCK_CHECK);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 4);
    EXPECT_EQ(host->EventLog().back(), "There are too many bad blocks(5) in partition#0 on DUT2, only #4 BB allowed\n");
}

// A style-0 block bad on a socket is left out there; once that socket is
// out of the job it takes no page of its own, so the others keep the one
// page of all sockets (which Super-Boost can stream).
TEST_F(MixedJob, ASocketOutOfTheJobTakesNoPageOfItsOwn)
{
    testsupport::SchemeBench bench(*host);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(kMixed).failed());
    bench.SetFactoryBad(2, 21);
    ASSERT_FALSE(bench.PowerUp().failed());
    auto window = bench.WholeImage();
    for (const int active : {0xF, 0xB}) {
        bench.SetActiveDuts(static_cast<std::uint16_t>(active));
        const auto r = host->RunOperation([&] {
            BadBlockMgr::DATA_MODE_E mode;
            u8* data[4] = {};
            bench.Scheme()->PageDataGet(21, 3, mode, data, window);
            EXPECT_EQ(mode, active == 0xF ? BadBlockMgr::DATA_MODE_PER_DUT : BadBlockMgr::DATA_MODE_ALL_DUTS);
            if (active == 0xF) {
                EXPECT_EQ(data[2], nullptr);
            }
            return 0;
        });
        EXPECT_FALSE(r.failed());
    }
}

}  // namespace
