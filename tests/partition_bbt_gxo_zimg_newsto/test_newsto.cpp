// NewSTO MP With BBT: the three-byte sector code, forward and downward
// partitions, the two table pages and the table read-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/schemes/partition_bbt/BBMgr_NewSTO.h"
#include "host_fixture.h"
#include "scheme_bench.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kId = 313;

// The code as its table defines it: inverted parities of the bytes whose
// address meets a condition, over the block as stored (no group reversal).
Bytes ReferenceCode(const Bytes& d)
{
    // Bytes that meet the condition are XORed together and then folded to one bit: 0x07 becomes
    // 0x06, then 0x05, whose lowest bit is 1 for three set bits.
    auto parity = [&](auto cond) {
        unsigned x = 0;
        for (std::size_t a = 0; a < d.size(); ++a)
            if (cond(a))
                x ^= d[a];
        x ^= x >> 4;
        x ^= x >> 2;
        x ^= x >> 1;
        return x & 1u;
    };
    // Line parity over the half of the block whose address bit has the value v: addr(3, 1) covers
    // bytes 8-15, 24-31 and so on.
    auto addr = [&](int bit, unsigned v) { return parity([=](std::size_t a) { return ((a >> bit) & 1u) == v; }); };
    unsigned all = 0;
    for (auto b : d)
        all ^= b;
    // Column parity: the mask picks bit positions, and the XOR of the whole block stands in for
    // its bytes.
    auto col = [&](unsigned mask) {
        unsigned x = all & mask;
        x ^= x >> 4;
        x ^= x >> 2;
        x ^= x >> 1;
        return x & 1u;
    };
    Bytes code(3, 0);
    // Address bits 0-3 go to code[1] and 4-7 to code[0]. Within a pair the lower bit belongs to
    // address bit value 0 and the upper to 1, both inverted.
    for (int k = 0; k < 4; ++k) {
        code[1] |= std::uint8_t((!addr(k, 0)) << (2 * k) | (!addr(k, 1)) << (2 * k + 1));
        code[0] |= std::uint8_t((!addr(k + 4, 0)) << (2 * k) | (!addr(k + 4, 1)) << (2 * k + 1));
    }
    const unsigned masks[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    // Address bit 8 takes the two lowest bits of code[2]; the six column parities fill bits 2-7 in
    // the order of the masks.
    code[2] = std::uint8_t((!addr(8, 0)) | (!addr(8, 1)) << 1);
    for (int i = 0; i < 6; ++i)
        code[2] |= std::uint8_t((!col(masks[i])) << (2 + i));
    return code;
}

TEST(NewStoCode, KnownAnswers)
{
    struct Case {
        int fill, index, value;
        Bytes code;  // code[0..2] of the block as handed in (groups reversed)
    };
    // Position 6 is stored byte 5, since reversing groups of four maps index i to i ^ 3. Address 5
    // is 0101 binary, so code[1] gets the pairs 10 01 10 01 = 0x99, while address bits 4-7 are
    // zero and give 0xAA. Data bit 4 clears the bits of masks 0x55, 0x33 and 0xF0, which makes
    // code[2] 0x6A. Uniform blocks have even parities, inverted to 0xFF.
    const Case cases[] = {
        {0xFF, -1, 0, {0xFF, 0xFF, 0xFF}},
        {0x00, -1, 0, {0xFF, 0xFF, 0xFF}},
        {0x00, 3, 0x01, {0xAA, 0xAA, 0xAA}},  // byte 0 of the block as stored
        {0x00, 6, 0x10, {0xAA, 0x99, 0x6A}},  // byte 5 as stored
    };
    for (const Case& c : cases) {
        Bytes e(512, std::uint8_t(c.fill));
        if (c.index >= 0)
            e[c.index] = std::uint8_t(c.value);
        std::uint8_t code[3];
        newsto::ECC_Marlowe_3BYTE(e.data(), 512, code);
        EXPECT_EQ(Bytes(code, code + 3), c.code) << c.index;
    }
    Bytes e(256, 0);
    std::uint8_t code[3];
    newsto::ECC_Marlowe_3BYTE(e.data(), 256, code);
    // 256 bytes have no address bit 8, and its two positions are expected to read as set.
    EXPECT_EQ(code[2] & 3, 3);
}

class NewSto : public testsupport::HostFixture {
protected:
    struct P {
        std::uint32_t start, end, length, attribute;
    };
    // Fills the 16 slots so that no partition of an earlier call remains. The version is
    // different: passing false does not remove a value already set, so the caller has to do that
    // first.
    void Parts(const std::vector<P>& parts, bool version = true)
    {
        for (unsigned n = 1; n <= 16; ++n) {
            const P p = n <= parts.size() ? parts[n - 1] : P{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu};
            const std::string base = "QMP Partition " + std::to_string(n) + " ";
            host->SetValue(base + "Start", p.start);
            host->SetValue(base + "End", p.end);
            host->SetValue(base + "Length", p.length);
            host->SetValue(base + "Attribute", p.attribute);
        }
        if (version)
            host->SetValue("Version Number", 0x1234);
    }
    static testsupport::SchemeGeometry Geometry()
    {
        testsupport::SchemeGeometry g;
        g.img_blocks = 128;
        return g;
    }
};

TEST_F(NewSto, MapsTablesAndEnables)
{
    testsupport::SchemeBench bench(*host, Geometry());
    // Attribute 1 makes the second partition run downward: its 40 blocks of data lie at the upper
    // end, 80-119, instead of starting at 60.
    Parts({{0, 59, 50, 0xFFFFFFFF}, {60, 119, 40, 1}});
    bench.SetPatternImage(128);
    bench.SetActiveDuts(0x7);
    ASSERT_FALSE(bench.Init(kId).failed());
    // Each mark tests another place: 5 in the forward partition, 119 at the end of the downward
    // one, 1000 outside both, where it shows up in the table alone, and 1023 on DUT 1 where a
    // table would go.
    bench.SetFactoryBad(0, 5);
    bench.SetFactoryBad(0, 119);
    bench.SetFactoryBad(0, 1000);
    bench.SetFactoryBad(1, 1023);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_TRUE(host->MisCompares().empty());

    EXPECT_EQ(bench.Translate(5)[0], 6u);
    EXPECT_EQ(bench.Translate(4)[0], 4u);
    // The downward partition: its end moves to the next lower good block.
    EXPECT_EQ(bench.Translate(119)[0], 118u);
    // The shift reaches the whole downward partition: with 119 bad, logical 80-119 lie in 79-118.
    EXPECT_EQ(bench.Translate(80)[0], 79u);
    EXPECT_EQ(bench.Translate(119)[1], 119u);
    EXPECT_EQ(bench.Translate(80)[1], 80u);

    // Data of partition 1 in 0-49, of partition 2 in 80-119.
    for (auto [block, on] :
         {std::pair{49u, true}, {50u, false}, {79u, false}, {80u, true}, {119u, true}, {120u, false}, {1021u, false}})
        EXPECT_EQ(host->BlockEnabled(1, block), on) << block;

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes p = bench.Device(0).Page(1023, 0);
    // Two bits per block, four blocks per byte, and a bad block reads 10. Block 5 is pair 1 of
    // byte 1 (0xFB), block 119 pair 3 of byte 29 (0xBF), block 1000 pair 0 of byte 250 (0xFE).
    Bytes table(2048, 0xFF);
    table[1] = 0xFB;    // block 5
    table[29] = 0xBF;   // block 119
    table[250] = 0xFE;  // block 1000
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 2048), table);
    EXPECT_EQ(std::string(p.begin() + 2056, p.begin() + 2060), "Bbt0");
    EXPECT_EQ(p[2060], 0x34);  // low byte of the version
    for (int j = 0; j < 4; ++j) {
        // The reference runs over the bytes read back from the device. The spare area has 16 bytes
        // per sector with the code at offset 2, stored as code[1], code[0], code[2].
        const Bytes ref = ReferenceCode(Bytes(p.begin() + 512 * j, p.begin() + 512 * (j + 1)));
        const std::uint8_t* at = &p[2048 + 16 * j + 2];
        EXPECT_EQ(Bytes({at[0], at[1], at[2]}), Bytes({ref[1], ref[0], ref[2]})) << j;
    }
    EXPECT_EQ(p[2048], 0xFF);
    EXPECT_EQ(p[2048 + 13], 0xFF);
    EXPECT_FALSE(bench.Device(0).Programmed(1023, 1));
    const Bytes mirror = bench.Device(0).Page(1022, 0);
    EXPECT_EQ(std::string(mirror.begin() + 2056, mirror.begin() + 2060), "1tbB");
    // Sector 1 of the mirror carries block 1000's entry: FF FF FF is not its code.
    EXPECT_NE(Bytes(mirror.begin() + 2048 + 2, mirror.begin() + 2048 + 5), Bytes(3, 0xFF));
    EXPECT_FALSE(bench.Device(3).Programmed(1023, 0));  // inactive socket
    // DUT 1's block 1023 is bad: its tables go to the good blocks below.
    EXPECT_EQ(bench.Translate(1023)[1], 1022u);
    EXPECT_EQ(bench.Translate(1022)[1], 1021u);
    // Passes if the bad block is unwritten or lacks the signature's first letter; the page is read
    // just when it was programmed.
    EXPECT_FALSE(bench.Device(1).Programmed(1023, 0) && bench.Device(1).Page(1023, 0)[2056] == 'B');
    const Bytes moved = bench.Device(1).Page(1022, 0);
    EXPECT_EQ(std::string(moved.begin() + 2056, moved.begin() + 2060), "Bbt0");
}

TEST_F(NewSto, TableReadBack)
{
    testsupport::SchemeBench bench(*host, Geometry());
    Parts({{0, 59, 50, 0xFFFFFFFF}});
    bench.SetPatternImage(128);
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kId).failed());
    BadBlockMgr* s = bench.Scheme();
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_EQ(s->BB_TableGetNumPages(), 20);
    // page starts at 1 so that the 0 expected below must have been written by the query.
    int block = 0, page = 1;
    // Indices count down from the highest block, so the last valid one, 19, is block 1023 - 19 =
    // 1004; 20 is refused.
    ASSERT_EQ(s->BB_TableQueryPage(19, block, page), 1);
    EXPECT_EQ(block, 1004);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(s->BB_TableQueryPage(20, block, page), 0);

    // Starts a read-back with no table found yet, which is why asking for bad block information
    // fails until a page has been analyzed.
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    std::vector<std::uint8_t> info(1024, 0);
    EXPECT_FALSE(s->BB_GetBadBlockInfo(info.data()));
    // DUT 1's page: pairs 10 (bad), 00, 01, 11 for blocks 0-3, and 10 for
    // block 1023; DUT 0 has no signature.
    std::vector<std::uint16_t> dut0(2176, 0x00FF), dut1(2176, 0x00FF);
    // This would mark block 0 bad on DUT 0, but without a signature it must be ignored; info[0]
    // below therefore has no bit 0.
    dut0[0] = 0x02;
    // 0xD2 is 11 01 00 10 binary, with block 0 in the lowest pair.
    dut1[0] = 0xD2;
    dut1[255] = 0xBF;
    const char* sig = "1tbB";
    for (int i = 0; i < 4; ++i)
        dut1[2056 + i] = std::uint8_t(sig[i]);
    // Sockets without data are passed as null pointers.
    std::uint16_t* cells[4] = {dut0.data(), dut1.data(), nullptr, nullptr};
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, cells), 1);
    ASSERT_TRUE(s->BB_GetBadBlockInfo(info.data()));
    // One byte per block, one bit per DUT: 0x2 is DUT 1. The pairs 00 and 01 of blocks 1 and 2 do
    // not count as bad here.
    EXPECT_EQ(info[0], 0x2);
    EXPECT_EQ(info[1], 0);
    EXPECT_EQ(info[2], 0);
    EXPECT_EQ(info[3], 0);
    EXPECT_EQ(info[1023], 0x2);
    EXPECT_EQ(s->BB_TableAnalyzeResult(20, cells), 0);
    // Starting again discards the result of the previous read-back.
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    EXPECT_FALSE(s->BB_GetBadBlockInfo(info.data()));
}

TEST_F(NewSto, SetupErrors)
{
    struct Case {
        std::vector<P> parts;
        bool version;
        const char* text;
    };
    const Case cases[] = {
        {{{0, 59, 50, 0xFFFFFFFF}}, false, "Missing parameter: Version Number"},
        {{{0, 2000, 50, 0xFFFFFFFF}}, true, "Partition End Address exceeds device size."},
    };
    for (const Case& c : cases) {
        // The host is shared by the cases, so the version has to be removed before Parts decides
        // whether to set it.
        host->RemoveSetting("Version Number");
        testsupport::SchemeBench bench(*host, Geometry());
        Parts(c.parts, c.version);
        bench.SetPatternImage(4);
        const auto r = bench.Init(kId);
        ASSERT_TRUE(r.failed()) << c.text;
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_NE(r.error->text.find(c.text), std::string::npos) << r.error->text;
    }
}

}  // namespace
