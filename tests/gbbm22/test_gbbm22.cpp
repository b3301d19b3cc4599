// GBBM v2.2 (SMD image format and AMAX): special blocks, replacements and
// translation, and the control, map, partition and EPIA pages on 2 KB pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"
#include "bbm/schemes/gbbm22/BBMgr_GBBM22_SMDImageFormat.h"
#include "host_fixture.h"
#include "nandjob/job_file.h"
#include "nandjob/runner.h"
#include "scheme_bench.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// With {100, 28, 2, 20} on 128 blocks the RBA is 100..127, the user blocks are 2..99, and of these
// 2..19 are locked and 20..99 unlocked.
struct Areas {
    std::uint32_t rba_start, rba_blocks, uba_start, unlocked;
};

// Each test runs once per scheme number, and the expected pages are the same for both.
class Gbbm22 : public testsupport::HostFixture, public ::testing::WithParamInterface<std::uint32_t> {
protected:
    // Must run before Init. Each partition value encodes its field in the high digit and its
    // partition in the low one, so partition 2 gets 0x12, 0x22, 0x32 and 0x42, and a swapped field
    // or entry shows up in the page.
    void Settings(const Areas& a, std::uint32_t parts = 2)
    {
        host->SetValue("RBA area: Start block", a.rba_start);
        host->SetValue("RBA area: Number of blocks", a.rba_blocks);
        host->SetValue("UBA area: Start block", a.uba_start);
        host->SetValue("Unlocked area: Start block", a.unlocked);
        host->SetValue("EPIAID", 0x11223344);
        host->SetValue("EPIASize", 0x200);
        // 252 bytes fill each text field exactly. The differing first byte and the two letters let
        // the page check find where each field begins and ends.
        Bytes inf1(252, 'a'), inf2(252, 'b');
        inf1[0] = 'X';
        host->SetData("EPIAInf1", inf1);
        host->SetData("EPIAInf2", inf2);
        host->SetValue("NumOfPartEntry", parts);
        for (std::uint32_t n = 1; n <= parts; ++n) {
            const std::string p = "Partition " + std::to_string(n) + " ";
            host->SetValue(p + "ID", 0x10 + n);
            host->SetValue(p + "Attribute", 0x20 + n);
            host->SetValue(p + "Start", 0x30 + n);
            host->SetValue(p + "Length", 0x40 + n);
        }
    }
    static testsupport::SchemeGeometry Small()
    {
        testsupport::SchemeGeometry g;
        g.dev_blocks = g.img_blocks = 128;
        return g;
    }
};

// Inverted line/column parities: the two parities of each address bit (and
// of each column bit) differ exactly when the sector's overall parity is
// odd, whatever the packing of the pairs into the three bytes.
void ExpectSectorCode(const std::uint8_t* sector, const std::uint8_t* ecc)
{
    // XORing all bytes leaves one byte whose parity equals that of all 4096 data bits.
    std::uint8_t x = 0;
    for (int i = 0; i < 512; ++i)
        x ^= sector[i];
    const unsigned odd = codes::ByteParity(x);
    // Undoes the inversion. A blank sector, for instance, has the code FF FF FF, so v is 0 and
    // both halves of each pair agree, matching its even parity.
    const std::uint32_t v = ~(ecc[0] | ecc[1] << 8 | ecc[2] << 16) & 0xFFFFFF;
    for (int pair = 0; pair < 12; ++pair)
        EXPECT_EQ(((v >> (2 * pair)) ^ (v >> (2 * pair + 1))) & 1u, odd) << pair;
}

// Checks 20 bytes from the given offset: the signature, 01 00, a block number with its low byte
// first, and eight zeros. The block number is that of the other control block of the pair, so 102
// names 103 and 103 names 102.
void ExpectControl(const Bytes& p, std::uint32_t at, const char* sig, std::uint16_t block)
{
    EXPECT_EQ(std::string(p.begin() + at, p.begin() + at + 8), sig);
    EXPECT_EQ(p[at + 8], 0x01);
    EXPECT_EQ(p[at + 9], 0x00);
    EXPECT_EQ(codes::Load16LE(&p[at + 10]), block);
    EXPECT_EQ(Bytes(p.begin() + at + 12, p.begin() + at + 20), Bytes(8, 0));
}

// The spare area follows the 2048 main bytes as four 16-byte chunks. The two sectors of each
// 1024-byte half are copies, so their chunks must be equal too, and it is enough to check the code
// of the first sector of each half.
void ExpectLargeSpare(const Bytes& p)
{
    for (int h = 0; h < 2; ++h) {
        const std::uint8_t* c = &p[2048 + 32 * h];
        EXPECT_EQ(Bytes(c, c + 8), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
        EXPECT_EQ(Bytes(c, c + 16), Bytes(c + 16, c + 32));
        ExpectSectorCode(&p[1024 * h], c + 8);
    }
}

TEST_P(Gbbm22, SpecialPagesWithoutBadBlocks)
{
    testsupport::SchemeBench bench(*host, Small());
    Settings({100, 28, 2, 20});
    bench.SetPatternImage(128);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(GetParam()).failed());
    ASSERT_FALSE(bench.PowerUp().failed());
    BadBlockMgr* s = bench.Scheme();
    // 98 user blocks (2..99) plus the six special blocks are programmed, but just the user blocks
    // are read back.
    EXPECT_EQ(s->NumBlocksProgGet(), 104u);
    EXPECT_EQ(s->NumBlocksReadGet(), 98u);
    // Logical block 0 is the start of the user area, so logical n is block n + 2 as long as that
    // block is good.
    EXPECT_EQ(bench.Translate(0)[0], 2u);
    EXPECT_EQ(bench.Translate(97)[3], 99u);
    // The special blocks follow the user blocks in logical order: two blank ones, the unlocked
    // control pair from the bottom of the RBA, then the locked pair from the device end downward.
    const std::uint32_t specials[6] = {100, 101, 102, 103, 127, 126};
    for (std::uint32_t k = 0; k < 6; ++k)
        EXPECT_EQ(bench.Translate(98 + k)[2], specials[k]) << k;

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes u0 = bench.Device(0).Page(102, 0);
    for (std::uint32_t at : {0u, 512u})
        ExpectControl(u0, at, "ULOCKPCH", 103);
    // The upper two sectors are copies of the EPIA data: ID at 0, size at 4 and the two 252-byte
    // texts at 8 and 260, together 512 bytes.
    for (std::uint32_t at : {1024u, 1536u}) {
        EXPECT_EQ(codes::Load32LE(&u0[at]), 0x11223344u);
        EXPECT_EQ(codes::Load32LE(&u0[at + 4]), 0x200u);
        EXPECT_EQ(u0[at + 8], 'X');
        EXPECT_EQ(u0[at + 8 + 251], 'a');
        EXPECT_EQ(u0[at + 8 + 252], 'b');
        EXPECT_EQ(u0[at + 8 + 503], 'b');
    }
    ExpectLargeSpare(u0);
    const Bytes u1 = bench.Device(0).Page(102, 1);
    // Without bad blocks each sector of the map page is a header with FF where the first entry
    // would stand.
    for (std::uint32_t at : {0u, 512u, 1024u, 1536u}) {
        EXPECT_EQ(Bytes(u1.begin() + at, u1.begin() + at + 4), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
        EXPECT_EQ(u1[at + 4], 0xFF);
    }
    ExpectLargeSpare(u1);
    ExpectControl(bench.Device(0).Page(103, 0), 0, "ULOCKPCH", 102);
    const Bytes l0 = bench.Device(0).Page(127, 0);
    ExpectControl(l0, 0, "LOCKPCHD", 126);
    // The partition table takes the upper half of the locked control page: signature, four fixed
    // bytes and count fill 16 bytes, so the entries start at 1040. Start of entry 2 is at 1040 +
    // 16 + 8 = 1064 and reads 0x32.
    EXPECT_EQ(std::string(l0.begin() + 1024, l0.begin() + 1032), "XSRPARTI");
    EXPECT_EQ(Bytes(l0.begin() + 1032, l0.begin() + 1036), (Bytes{0x00, 0x10, 0x01, 0x00}));
    EXPECT_EQ(codes::Load32LE(&l0[1036]), 2u);
    for (std::uint32_t i = 0; i < 2; ++i)
        for (std::uint32_t f = 0; f < 4; ++f)
            EXPECT_EQ(codes::Load32LE(&l0[1040 + 16 * i + 4 * f]), 0x10 * (f + 1) + i + 1);
    EXPECT_EQ(l0[1040 + 32], 0xFF);
    ExpectLargeSpare(l0);
    // Blank special blocks and the other pages of the control blocks.
    for (auto [b, p] : {std::pair{100u, 0u}, {101u, 5u}, {126u, 0u}, {102u, 2u}, {127u, 2u}, {103u, 2u}})
        EXPECT_EQ(bench.Device(1).Page(b, p), Bytes(bench.PageBytes(), 0xFF)) << b << " " << p;
    // User blocks carry the image.
    Bytes want(bench.PageBytes());
    // Image block 5 lands in device block 7 because the user area starts at block 2. The
    // comparison stops at 2048, leaving out the spare bytes.
    bench.PatternPage(5, 1, want.data());
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 2048, bench.Device(3).Page(7, 1).begin()));
}

TEST_P(Gbbm22, ReplacementsAndMapPages)
{
    testsupport::SchemeBench bench(*host, Small());
    Settings({100, 28, 2, 20});
    bench.SetPatternImage(128);
    bench.SetActiveDuts(0xF);
    ASSERT_FALSE(bench.Init(GetParam()).failed());
    // Block 1 has no logical address, yet it is still replaced and takes 124 before block 5 gets
    // 123. The locked replacements start just below the control blocks 126 and 125, the unlocked
    // ones just above 103 and 104.
    bench.SetFactoryBad(1, 1);    // below the user area: locked
    bench.SetFactoryBad(1, 5);    // locked
    bench.SetFactoryBad(1, 30);   // unlocked
    bench.SetFactoryBad(1, 101);  // inside the RBA
    bench.SetFactoryBad(1, 127);  // device end
    ASSERT_FALSE(bench.PowerUp().failed());
    // DUT 1: blanks 100, 102; UPCB 103, 104; LPCB 126, 125; 1 -> 124,
    // 5 -> 123 downward; 30 -> 105 upward.
    const std::uint32_t specials[6] = {100, 102, 103, 104, 126, 125};
    // Bad blocks count per DUT, so DUT 0 keeps the layout of a device without any.
    const std::uint32_t clean[6] = {100, 101, 102, 103, 127, 126};
    for (std::uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(bench.Translate(98 + k)[1], specials[k]) << k;
        EXPECT_EQ(bench.Translate(98 + k)[0], clean[k]) << k;
    }
    // Logical 3 is block 5 and logical 28 is block 30, each shifted by the user area start of 2.
    EXPECT_EQ(bench.Translate(3)[1], 123u);
    EXPECT_EQ(bench.Translate(28)[1], 105u);
    EXPECT_EQ(bench.Translate(3)[0], 5u);

    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    const Bytes ubmp = bench.Device(1).Page(103, 1);
    EXPECT_EQ(codes::Load16LE(&ubmp[4]), 30u);
    // Replacements are stored as offsets from the RBA start: 105 - 100 = 5 here, and 124 and 123
    // become 24 and 23 in the locked map.
    EXPECT_EQ(codes::Load16LE(&ubmp[6]), 5u);
    EXPECT_EQ(ubmp[8], 0xFF);
    const Bytes lbmp = bench.Device(1).Page(126, 1);
    EXPECT_EQ(codes::Load16LE(&lbmp[4]), 1u);
    EXPECT_EQ(codes::Load16LE(&lbmp[6]), 24u);
    EXPECT_EQ(codes::Load16LE(&lbmp[8]), 5u);
    EXPECT_EQ(codes::Load16LE(&lbmp[10]), 23u);
    EXPECT_EQ(lbmp[12], 0xFF);  // the RBA block 101 stands in neither map
    ExpectControl(bench.Device(1).Page(103, 0), 0, "ULOCKPCH", 104);
    ExpectControl(bench.Device(1).Page(126, 0), 0, "LOCKPCHD", 125);
}

TEST_P(Gbbm22, MapSectorsHold127Entries)
{
    testsupport::SchemeGeometry g;
    g.dev_blocks = g.img_blocks = 1024;
    testsupport::SchemeBench bench(*host, g);
    Settings({700, 324, 0, 10});
    bench.SetActiveDuts(0x1);
    ASSERT_FALSE(bench.Init(GetParam()).failed());
    // 128 bad blocks, 20..147, one more than a map sector can hold: 4 header bytes and 127 entries
    // of 4 bytes make 512.
    for (std::uint32_t b = 20; b < 20 + 128; ++b)
        bench.SetFactoryBad(0, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    // Reads the page image straight from the scheme, so no programming is needed. The cast is
    // unchecked and relies on both scheme numbers creating this class or one derived from it.
    const auto* s = static_cast<BBMgr_GBBM22_SMDImageFormat*>(bench.Scheme());
    const std::uint8_t* ubmp = s->Image(0, 3);
    EXPECT_EQ(codes::Load16LE(ubmp + 4 + 4 * 126), 146u);
    // The first four RBA blocks, 700..703, go to the blank and control blocks. Replacement number
    // 126 is therefore at offset 130, for bad block 20 + 126 = 146.
    EXPECT_EQ(codes::Load16LE(ubmp + 4 + 4 * 126 + 2), 4u + 126u);
    EXPECT_EQ(Bytes(ubmp + 512, ubmp + 516), (Bytes{0xFE, 0xFC, 0x01, 0x00}));
    EXPECT_EQ(codes::Load16LE(ubmp + 516), 147u);
    EXPECT_EQ(ubmp[520], 0xFF);
}

TEST_P(Gbbm22, SetupErrors)
{
    struct Case {
        Areas areas;
        std::uint32_t parts;
        const char* text;
    };
    // Each case breaks one rule: five blocks cannot hold the six special ones; 100 + 20 ends at
    // 120 instead of 128; unlocked start 1 lies below user start 2; and 32 entries exceed 31.
    const Case cases[] = {
        {{123, 5, 2, 20}, 0, "RBA area is too small for the special blocks."},
        {{100, 20, 2, 20}, 0, "RBA area is not at the end of the device"},
        {{100, 28, 2, 1}, 0, "Start of second partition is below UBA start"},
        {{100, 28, 2, 20}, 32, "NumOfPartEntry exceeds 31 partition entries."},
    };
    for (const Case& c : cases) {
        testsupport::SchemeBench bench(*host, Small());
        // For the oversized count no partition settings are written, and the count is then set on
        // its own. The expected text therefore has to come from the count check and not from a
        // missing partition value.
        Settings(c.areas, c.parts > 31 ? 0 : c.parts);
        host->SetValue("NumOfPartEntry", c.parts);
        const auto r = bench.Init(GetParam());
        ASSERT_TRUE(r.failed()) << c.text;
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(SmdAndAmax, Gbbm22, ::testing::Values(95u, 112u));

// A whole job on four sockets with the EPIA texts of a job file: each text
// ends where its value ends (the rest of its field 0xFF, a longer one cut at
// the field), and the host gets every buffer back.
class Gbbm22Job : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(Gbbm22Job, EpiaTextsEndWithTheirValues)
{
    using namespace nandjob;
    // 40 blocks: the user blocks 0..33 and the six special blocks.
    JobSpec job = ParseJob("[settings]\n[image]\npattern = \"counter\"\nsize = 5570560\n", "epia.toml");
    // One case per socket: a locked bad block, an unlocked one, none, and two inside the RBA
    // 34..1023, of which 1023 is the device end.
    const std::vector<std::uint32_t> bad[4] = {{3}, {20}, {}, {35, 1023}};  // sockets 1..4
    for (int s = 0; s < 4; ++s)
        job.sockets[s].bad_blocks = bad[s];
    // One text is shorter than its 252-byte field and one longer, which covers both the FF fill
    // and the cut.
    const std::string hello = "hello", long_text(300, 'w');
    job.settings = {{"Bad block handling type", GetParam()},
                    {"Unlocked area: Start block", 10u},
                    {"RBA area: Start block", 34u},
                    {"RBA area: Number of blocks", 990u},
                    {"UBA area: Start block", 0u},
                    {"EPIAID", 0x11223344u},
                    {"EPIASize", 0u},
                    {"NumOfPartEntry", 0u},
                    {"Disable Super-Boost", 1u},
                    {"EPIAInf1", Bytes(hello.begin(), hello.end())},
                    {"EPIAInf2", Bytes(long_text.begin(), long_text.end())}};
    job.operations = {Operation::PowerUp, Operation::Program, Operation::Verify, Operation::PowerDown};
    Runner runner(job);
    const JobReport r = runner.Run();
    for (const OperationReport& o : r.operations)
        EXPECT_TRUE(o.ok && o.error.empty()) << o.name << ": " << o.error;
    for (const SocketReport& s : r.sockets)
        EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket;
    EXPECT_TRUE(runner.alloc().clean()) << runner.alloc().leaks.size() << " host blocks never returned";

    // The expected sector: ID, size 0, "hello" followed by FF up to offset 260, then 252 of the
    // 300 'w' up to the end.
    Bytes field(8 + 504, 0xFF);
    codes::Store32LE(&field[0], 0x11223344u);
    codes::Store32LE(&field[4], 0);
    std::copy(hello.begin(), hello.end(), field.begin() + 8);
    std::fill(field.begin() + 8 + 252, field.end(), 'w');
    for (int socket = 1; socket <= 4; ++socket) {
        // The first UPCB block: the third good block from the RBA start.
        const std::uint32_t upcb = socket == 4 ? 37 : 36;
        // Sockets count from 1 in the opposite order to the devices, so socket 1 is device 3 and
        // socket 4 is device 0. On socket 4 the bad block 35 moves the third good block from 36 to
        // 37.
        const Bytes page = runner.programmer().device(4 - socket)->ReadPage(upcb, 0);
        for (std::uint32_t at : {1024u, 1536u})
            EXPECT_EQ(Bytes(page.begin() + at, page.begin() + at + 512), Bytes(field.begin(), field.begin() + 512))
                << "socket " << socket << " at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(SmdAndAmax, Gbbm22Job, ::testing::Values(95u, 112u));

}  // namespace
