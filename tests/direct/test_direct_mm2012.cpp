// BBM Mixed MM2012: typed partitions from the job, boot headers, skip
// windows and the information page, on a 2048 + 64-byte-page device.
#include "direct_bench.h"

#include <cstdio>

#include "bbm/codes/byteorder.h"
#include "bbm/schemes/direct/BBMgr_Mixed_MM2012.h"

namespace {

using namespace directtest;

class Mm2012 : public DirectFixture {
protected:
    void Declare(const std::vector<u32>& attrs)
    {
        for (u32 n = 1; n <= 256; ++n)
            host->SetValue(Name(n, "Attribute"), n <= attrs.size() ? attrs[n - 1] : 0xFFFFFFFF);
    }
    void Part(u32 n, u32 start, u32 page, u32 size)
    {
        host->SetValue(Name(n, "StartBlk"), start);
        host->SetValue(Name(n, "StartPage"), page);
        host->SetValue(Name(n, "SizeByte"), size);
    }
    static std::string Name(u32 n, const char* what)
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "MM2012 Partition %u %s", n, what);
        return buf;
    }
    // One partition of each kind (the standard layout of these tests).
    testsupport::SchemeBench& Standard()
    {
        auto g = LargePage64();
        g.img_blocks = 430;
        auto& b = Bench(g);
        Declare({0x20000000, 0x30000000, 0x40000001, 0x70000000, 0xA0000000, 0xB0000000});
        Part(1, 1, 0, 4096);
        host->SetValue(Name(2, "StartBlk"), 100);
        Part(3, 200, 0, 2048 * 64 * 3);
        Part(4, 300, 5, 77);
        Part(5, 400, 0, 2048 * 640);
        Part(6, 420, 0, 2048 * 320);
        host->SetValue("ARMDSP Checksum 0 ", 0xC0FFEE);
        host->SetValue("MON: Number of Reserved blocks", 16);
        host->SetValue("bootHeaderVersion", 1);
        host->SetValue("StartBootAddr", 0x1000);
        b.SetPatternImage(430);
        return b;
    }
    BBMgr_Mixed_MM2012& Scheme() { return *static_cast<BBMgr_Mixed_MM2012*>(bench->Scheme()); }
};

TEST_F(Mm2012, LayoutPerSocket)
{
    auto& b = Standard();
    ASSERT_EQ(InitError(287), "");
    EXPECT_FALSE(host->BlockEnabled(1, 1008));
    EXPECT_TRUE(host->BlockEnabled(1, 1007));
    b.SetFactoryBad(0, 101);
    b.SetFactoryBad(0, 201);
    b.SetFactoryBad(1, 2);
    auto r = b.PowerUp();
    ASSERT_FALSE(r.failed()) << r.error->text;
    // The RAW area moves past its bad block; the RSC window skips.
    EXPECT_EQ(b.Translate(100), (Phys{102, 100, 100, 100}));
    EXPECT_EQ(b.Translate(102), (Phys{104, 102, 102, 102}));
    EXPECT_EQ(b.Translate(201), (Phys{202, 201, 201, 201}));
    EXPECT_EQ(b.Translate(150), (Phys{150, 150, 150, 150}));
    EXPECT_EQ(b.Translate(2)[1], 0xFFFFFFFFu);

    r = b.Program(b.WholeImage());
    ASSERT_FALSE(r.failed()) << r.error->text;
    // Information page: block 0's last page and the RAW area's first page.
    const auto info = b.Device(0).Page(0, 63);
    EXPECT_EQ(info, b.Device(0).Page(102, 0));
    auto w = [&](u32 at) { return codes::Load32LE(&info[at]); };
    EXPECT_EQ(w(400), 102u);
    EXPECT_EQ(w(404), 104u);
    EXPECT_EQ(w(408), 480u);
    EXPECT_EQ(w(412), 1023u);
    EXPECT_EQ(w(416), 1u);
    const std::vector<u32> rsc = {1, 300, 5, 77, 200, 0, 192, 2048 * 64 * 3};
    for (u32 k = 0; k < 8; ++k)
        EXPECT_EQ(w(420 + 4 * k), rsc[k]) << k;
    EXPECT_EQ(w(0), 400u);
    EXPECT_EQ(w(4), 640u);
    EXPECT_EQ(w(12), 0xC0FFEEu);
    const std::vector<u32> armb = {420, 0, 320, 2048 * 320, 1, 1};
    for (u32 k = 0; k < 6; ++k)
        EXPECT_EQ(w(100 + 4 * k), armb[k]) << k;
    EXPECT_EQ(std::vector<u8>(info.begin() + 2044, info.begin() + 2048), (std::vector<u8>{0x34, 0x12, 0x55, 0xAA}));
    EXPECT_FALSE(b.Device(0).Programmed(0, 0));
    EXPECT_FALSE(b.Device(0).Programmed(102, 1));
    // Boot header and the loader one page down behind it.
    const auto head = b.Device(0).Page(1, 0);
    EXPECT_EQ(codes::Load32LE(&head[0]), 0xA1ACED00u);
    EXPECT_EQ(codes::Load32LE(&head[4]), 0x1000u);
    EXPECT_EQ(codes::Load32LE(&head[8]), 2u);
    EXPECT_EQ(codes::Load32LE(&head[12]), 1u);
    EXPECT_EQ(codes::Load32LE(&head[56]), 0x1F300016u);
    EXPECT_EQ(codes::Load32LE(&head[80]), 0u);
    EXPECT_EQ(head[512], 0xFF);
    EXPECT_EQ(b.Device(0).Page(1, 5)[7], 4) << "image page 4";
    EXPECT_FALSE(b.Device(1).Programmed(2, 3)) << "bad boot block";
    // Inside the windows the image is programmed as it is.
    EXPECT_EQ(b.Device(0).Page(202, 0)[3], 201);
}

TEST_F(Mm2012, ThreeBadBootBlocksFailTheSocket)
{
    auto& b = Standard();
    ASSERT_EQ(InitError(287), "");
    b.SetFactoryBad(0x4, {1, 2, 3});
    ASSERT_FALSE(b.PowerUp().failed());
    EXPECT_TRUE(LogHas("All three bootloader block are bad. Bad device \n"));
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 0x4);
    EXPECT_EQ(host->MisCompares()[0].data, 1);
}

TEST_F(Mm2012, SetUpErrors)
{
    Standard();
    host->SetValue("bootHeaderVersion", 3);
    ASSERT_EQ(InitError(287), "");
    auto r = bench->PowerUp();
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->text, "Not valid bootloader header version \n");
    bench.reset();

    Standard();
    host->SetValue("MON: Number of Reserved blocks", 511);
    EXPECT_EQ(InitError(287), "No Enough space for the BB table\n");
    bench.reset();

    Standard();
    host->SetValue(Name(3, "StartBlk"), 1025);
    EXPECT_EQ(InitError(287), "Partition RSC start block over the device size\n");
    bench.reset();

    Bench();
    Declare({});
    EXPECT_EQ(InitError(287), "Only Large page devices supportted by this BBM now");
    bench.reset();
    host->RemoveSetting(Name(256, "Attribute"));
    Bench(LargePage64());
    EXPECT_EQ(InitError(287), "Missing parameter: MM2012 Partition 256 Attribute");
}

}  // namespace
