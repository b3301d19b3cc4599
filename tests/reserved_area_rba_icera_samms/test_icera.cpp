// ICERA header, boot-copy and file-system partition schemes on the scheme
// bench: header and bitmap pages, their codes, the partition checks and
// the read back of the bitmap in place of the factory marks.
#include "tests/reserved_area_rba_icera_samms/ra_bench.h"

#include "bbm/codes/byteorder.h"
#include "bbm/schemes/reserved_area/BBMgr_ICERA.h"
#include "event_log.h"

using testsupport::LoggedLine;

using namespace ra;

namespace {

// Exercises two variants of one scheme that keeps header copies, boot copies and file-system
// partitions at fixed places and stores a bad-block bitmap behind each header. The usual order is
// settings, Init, factory bad blocks, PowerUp and Program, after which device pages are decoded by
// offset. The variants share the layout but differ in their spare codes: 152 stores a 16-bit code
// for each chunk, 240 a 52-bit parity. Loops over both ids keep one host, so what a pass changes
// there has to be put back.
constexpr u32 kIcera = 152, kIcera4 = 240;

class Icera : public RaTest {};

u32 Le32(const Bytes& p, u32 off)
{
    return codes::Load32LE(p.data() + off);
}

// Data bits of `len` bytes least significant bit first, then the 52
// parity bits (value bit k = x^(51-k)): a codeword of the generator.
void ExpectBchChunk(const Bytes& page, u32 chunk, u32 len)
{
    // Chunks are cut every 528 bytes across the raw page, main and spare together: 4 x 528 = 2048
    // + 64. Chunk 3 therefore runs from 1584 into the spare area, over the parity of chunks 0 to
    // 2.
    std::vector<int> bits;
    for (u32 i = 0; i < len; ++i)
        for (int b = 0; b < 8; ++b)
            bits.push_back((page[528 * chunk + i] >> b) & 1);
    const u32 at = 2048 + 8 + 16 * chunk;
    const std::uint64_t v = std::uint64_t(Le32(page, at)) | (std::uint64_t(Le32(page, at + 4)) << 32);
    // The parity fills 52 bits of an 8-byte field; the upper 12 bits must be zero, as the loop
    // below does not look at them.
    EXPECT_EQ(v >> 52, 0u);
    std::vector<int> word = bits;
    for (int k = 0; k < 52; ++k)
        word.push_back(int((v >> k) & 1));
    // Remainder of the whole codeword (no further shift) must be zero:
    // divide bits then parity as one polynomial.
    unsigned __int128 r = 0;
    const unsigned __int128 g = (unsigned __int128)0x1000061B19E2E9ull;
    // The generator has bit 52 set, so each subtraction clears that bit and r stays below 2^52.
    for (int b : word) {
        r = (r << 1) | unsigned(b);
        if ((r >> 52) & 1)
            r ^= g;
    }
    EXPECT_EQ(std::uint64_t(r), 0u) << "chunk " << chunk;
}

TEST_F(Icera, ChecksumKnownAnswer)
{
    // The header test compares the stored checksum with this same function, so this fixed value is
    // what ties the function to a known result.
    const u8 d[4] = {1, 2, 3, 4};
    EXPECT_EQ(BBMgr_ICERA::CalculateChecksumI4(d, 4), 0xFFFFFEFCu);
}

TEST_F(Icera, DefaultLayoutHeaderAndBitmapPages)
{
    for (u32 id : {kIcera, kIcera4}) {
        SCOPED_TRACE(id);
        testsupport::SchemeBench bench(*host, Geo(1024, 20, 2048, 64, 2));
        bench.SetActiveDuts(0x3);
        bench.SetPatternImage(1024);
        ASSERT_FALSE(bench.Init(id).failed());
        EXPECT_EQ(bench.Scheme()->NumBlocksProgGet(), 1004u);
        // Blocks 8 to 15 lie between the boot copies and the file system at 16. They get no image
        // data of their own but give the boot copies room to move up past bad blocks.
        for (u32 b = 8; b < 16; ++b)
            EXPECT_FALSE(host->BlockEnabled(1, b)) << b;
        EXPECT_TRUE(host->BlockEnabled(1, 16));
        EXPECT_TRUE(host->BlockEnabled(1, 1003));
        bench.SetFactoryBad(0, 5);
        bench.SetFactoryBad(0, 300);
        ASSERT_FALSE(bench.PowerUp().failed());
        // Bad block 5 pushes the boot copies from 4, 5, 6, 7 to 4, 6, 7, 8, so the last one lands
        // in a block that is otherwise disabled.
        EXPECT_EQ(bench.Translate(5)[0], 6u);
        EXPECT_EQ(bench.Translate(7)[0], 8u);
        EXPECT_EQ(bench.Translate(5)[1], 5u);
        // The file system counts its skips afresh: bad block 5 in the boot area does not add to
        // the shift, so the result is 301 and not 302.
        EXPECT_EQ(bench.Translate(300)[0], 301u);
        EXPECT_EQ(bench.Translate(3)[0], 3u);
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());

        for (u32 L = 0; L < 4; ++L) {
            const Bytes h = bench.Device(0).Page(L, 0);
            EXPECT_EQ(Le32(h, 16), 1024u);
            EXPECT_EQ(Le32(h, 20), L);
            // From offset 24 on, the header lists where the four boot copies really are on this
            // device: 4, 6, 7, 8 after the skip. Each device gets its own list.
            EXPECT_EQ(Le32(h, 24), 4u);
            EXPECT_EQ(Le32(h, 28), 6u);
            EXPECT_EQ(Le32(h, 32), 7u);
            EXPECT_EQ(Le32(h, 36), 8u);
            // The checksum at offset 0 covers bytes 4 to 59, which includes the extra word that
            // variant 240 has at 56.
            EXPECT_EQ(Le32(h, 0), BBMgr_ICERA::CalculateChecksumI4(h.data() + 4, 56));
            if (id == kIcera4) {
                EXPECT_EQ(Le32(h, 56), 8u);
            }
        }
        const Bytes h1 = bench.Device(1).Page(0, 0);
        EXPECT_EQ(Le32(h1, 28), 5u);
        // The rest of the header page is the image's.
        Bytes image(bench.PageBytes());
        bench.PatternPage(0, 0, image.data());
        EXPECT_EQ(Slice(h1, 60, 1988), Slice(image, 60, 1988));

        const Bytes bm = bench.Device(0).Page(2, 1);
        Bytes expect(2048, 0x00);
        // A set bit means a bad block, lowest bit first: block 5 is bit 5 of byte 0 (0x20), block
        // 300 is bit 4 of byte 37 (0x10).
        expect[0] = 0x20;
        expect[300 / 8] = u8(1u << (300 % 8));
        EXPECT_EQ(Slice(bm, 0, 2048), expect);
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_EQ(Slice(bm, 2048 + 16 * c, 8), Bytes(8, 0xFF));
            if (id == kIcera4) {
                // The last chunk is 8 bytes shorter because it must stop before its own parity:
                // 1584 + 520 = 2104, where that field starts.
                ExpectBchChunk(bm, c, c == 3 ? 520 : 528);
                ExpectBchChunk(h1, c, c == 3 ? 520 : 528);
            } else {
                EXPECT_EQ(Slice(bm, 2048 + 16 * c + 10, 6), Bytes(6, 0xFF));
            }
        }
        if (id == kIcera) {
            // The code of chunk c covers the codes of the chunks before it.
            Bytes copy = bm;
            for (u32 c = 0; c < 4; ++c) {
                const u32 at = 2048 + 8 + 16 * c;
                const u32 stored = codes::Load16LE(&copy[at]);
                // The code is computed with its own field at zero, which matters for chunk 3, the
                // one that reaches the spare area. Each stored value is put back afterwards
                // because chunk 3 also covers the codes of chunks 0 to 2.
                copy[at] = copy[at + 1] = 0;
                EXPECT_EQ(stored, BBMgr_ICERA::mphalnand_ECCCalculate(&copy[528 * c], 528) & 0xFFFF);
                codes::Store16LE(&copy[at], std::uint16_t(stored));
            }
        }
        bench.Destroy();
        // The host outlives the bench, so the blocks this pass disabled would otherwise stay
        // disabled for the next id.
        host->ResetBlockEnables();
    }
}

TEST_F(Icera, EccOfAKnownChunk)
{
    // One set bit (byte 0, bit 0): the column part sees x = 1, the index
    // part index 0.  A second odd byte at index 5 adds 5 << 4.
    Bytes chunk(528, 0x00);
    chunk[0] = 0x01;
    EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(chunk.data(), 528), 0xDu);
    chunk[5] = 0x80;
    // X = 0x01 ^ (0x80 << 8): x = 0x81, column bits 1110; P = 5.
    EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(chunk.data(), 528), 0x5Eu);
}

TEST_F(Icera, BadHeaderBlockLeftOutOfTheSocket)
{
    host->SetValue("ICERA: Max BB in Header Area", 1);
    testsupport::SchemeBench bench(*host, Geo(1024, 20, 2048, 64, 2));
    bench.SetActiveDuts(0x3);
    bench.SetPatternImage(1024);
    ASSERT_FALSE(bench.Init(kIcera).failed());
    EXPECT_TRUE(bench.Scheme()->BBMDisturbBlankCheck());
    bench.SetFactoryBad(1, 2);
    ASSERT_FALSE(bench.PowerUp().failed());
    ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
    // The header copy for a bad block is dropped, not moved: block 2 still shows its factory mark
    // and an erased main area.
    const Bytes factory = bench.Device(1).Page(2, 0);
    EXPECT_EQ(factory[2048], 0x00);
    EXPECT_EQ(Slice(factory, 0, 2048), Bytes(2048, 0xFF));
    EXPECT_FALSE(bench.Device(1).Programmed(2, 5));
    EXPECT_TRUE(bench.Device(0).Programmed(2, 1));
}

TEST_F(Icera, SettingChecks)
{
    // The file system starts at 16 unless set. 16 + 600 = 616 runs past a second partition at 500,
    // and 4 header plus 13 boot copies need 17 blocks, one more than lie before block 16.
    struct Case {
        std::vector<std::pair<const char*, u32>> settings;
        const char* text;
    } cases[] = {
        {{{"ICERA: Filesystem 2nd Partition Start Block", 500}, {"ICERA: Filesystem 1st Partition Blocks", 600}},
         "FS partition settings overlapped!"},
        {{{"ICERA: Max BB in Header Area", 3}}, "Too many BB allowed in header area!"},
        {{{"ICERA: Header Copies", 0}}, "Too many BB allowed in header area!"},
        {{{"ICERA: Boot Code Copies", 13}}, "Filesystem start block error"},
        {{{"ICERA: Filesystem Start Block", 5000}}, "Filesystem start block error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const auto& [name, v] : c.settings)
            host->SetValue(name, v);
        testsupport::SchemeBench bench(*host, Geo(1024, 20, 2048, 64, 2));
        const auto r = bench.Init(kIcera);
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, 553u);
        EXPECT_EQ(r.error->text, c.text);
        // The settings stay on the shared host, so each one is returned to its normal value (4, 4,
        // 16 or 0); otherwise the next case could fail for the wrong reason.
        for (const auto& kv : c.settings)
            host->SetValue(kv.first, kv.first == std::string("ICERA: Header Copies")            ? 4u
                                     : kv.first == std::string("ICERA: Boot Code Copies")       ? 4u
                                     : kv.first == std::string("ICERA: Filesystem Start Block") ? 16u
                                                                                                : 0u);
    }
}

TEST_F(Icera, PartitionsAndTheirBadBlockLimits)
{
    host->SetValue("ICERA: Filesystem 2nd Partition Start Block", 600);
    host->SetValue("ICERA: Filesystem 1st Partition Blocks", 580);
    host->SetValue("ICERA: Filesystem 2nd Partition Blocks", 100);
    testsupport::SchemeBench bench(*host, Geo(1024, 20, 2048, 64, 2));
    bench.SetActiveDuts(0x3);
    ASSERT_FALSE(bench.Init(kIcera).failed());
    auto* icera = static_cast<BBMgr_ICERA*>(bench.Scheme());
    // Partition 0 covers 16 + 580 blocks, 16 to 595, and partition 1 covers 600 to 699. Blocks
    // outside both give -1.
    EXPECT_EQ(icera->FindFSPartition(16), 0);
    EXPECT_EQ(icera->FindFSPartition(595), 0);
    EXPECT_EQ(icera->FindFSPartition(596), -1);
    EXPECT_EQ(icera->FindFSPartition(650), 1);
    EXPECT_EQ(icera->FindFSPartition(700), -1);
    // The allowance is the gap up to the next partition: 600 - 596 = 4 spare blocks for skipping.
    EXPECT_EQ(icera->m_dwFSAllowedBB[0], 4u);
    EXPECT_FALSE(host->BlockEnabled(1, 597));
    EXPECT_FALSE(host->BlockEnabled(1, 700));
    EXPECT_TRUE(host->BlockEnabled(1, 699));
    // Partition 2 skips from its own start.
    bench.SetFactoryBad(1, 600);
    for (u32 b : {100u, 101u, 102u, 103u, 104u})
        bench.SetFactoryBad(0, b);
    ASSERT_FALSE(bench.PowerUp().failed());
    EXPECT_EQ(bench.Translate(600)[1], 601u);
    // Five bad blocks in partition 0 of device 0 do not shift partition 1.
    EXPECT_EQ(bench.Translate(600)[0], 600u);
    EXPECT_TRUE(LoggedLine(host->EventLog(),
                           "There are too many bad blocks(5) within FS partition(0) on DUT4, only #4 BB allowed\n"));
    // One more bad block than the gap can absorb is reported as a failure of device 0 alone, while
    // PowerUp itself succeeds.
    ASSERT_EQ(host->MisCompares().size(), 1u);
    EXPECT_EQ(host->MisCompares()[0].dut_mask, 1u);
}

TEST_F(Icera, BitmapReadBackReplacesFactoryMarks)
{
    for (u32 id : {kIcera, kIcera4}) {
        SCOPED_TRACE(id);
        // Set again on every pass, because the end of the pass changes it to 1. With 2, a page
        // that fails its code leads to the default scan and not to an error.
        host->SetValue("bad block detection", 2);
        testsupport::SchemeBench bench(*host, Geo(1024, 20, 2048, 64, 2));
        bench.SetActiveDuts(0x3);
        bench.SetPatternImage(1024);
        ASSERT_FALSE(bench.Init(id).failed());
        bench.SetFactoryBad(0, 9);
        bench.SetFactoryBad(0, 17);
        // Erased header pages fail their code: the default scan is used.
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_TRUE(LoggedLine(host->EventLog(), "BB_TableAnalyzeResult ECC mismatch!\n"));
        ASSERT_FALSE(bench.Program(bench.WholeImage()).failed());
        // Block 17's factory mark is gone; the bitmap still names it.
        bench.Device(0).Erase(17);
        ASSERT_FALSE(bench.PowerUp().failed());
        EXPECT_EQ(bench.BadBlockBytes()[9], 1u);
        EXPECT_EQ(bench.BadBlockBytes()[17], 1u);
        EXPECT_EQ(bench.BadBlockBytes()[10], 0u);
        // A damaged bitmap page stops the table scan.
        bench.Device(0).Erase(0);
        bench.Device(0).Erase(17);
        // With 1 there is no fallback: the erased page that was tolerated at the start of the pass
        // now makes PowerUp fail.
        host->SetValue("bad block detection", 1);
        bench.Destroy();
        bench.SetFactoryBad(0, 9);
        ASSERT_FALSE(bench.Init(id).failed());
        EXPECT_NE(bench.PowerUp().result, 0);
        EXPECT_TRUE(LoggedLine(host->EventLog(), "BB mark style As error met\n"));
        bench.Destroy();
        for (int s = 0; s < 4; ++s)
            bench.Device(s).Clear();
        host->ResetBlockEnables();
    }
}

}  // namespace
