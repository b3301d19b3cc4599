// "MTK WCT/SE2/CS5 Style V310" through whole jobs: an IM file built by the
// test is programmed and verified on four sockets with bad blocks in the
// boot and code areas, in the file-system region and at the device top;
// the devices are then read back and decoded here, apart from the scheme:
// 528-byte sectors, their BCH code (by syndromes), the boot-ROM tables and
// the file-system mapping table followed to the blocks they name.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "../codes/reference.h"
#include "mtk_job.h"
#include "event_log.h"

using testsupport::LoggedLine;

namespace {

using mtkimages::Bytes;
using mtkimages::kPpb;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

constexpr u32 kV310 = 232;

u32 LE32(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | u32(b[at + 3]) << 24;
}
u32 LE16(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8;
}

// Syndromes S1, S3, S5, S7 of a sector's 4,212-bit codeword (bytes 0-526,
// each from bit 0; the first bit is the highest power).
bool SectorCoded(const u8* sector)
{
    static const ref::Field f(13, 0x201B);
    std::vector<long> powers;
    for (int n = 0; n < 4212; ++n)
        if (sector[n / 8] >> (n % 8) & 1)
            powers.push_back(4211 - n);
    for (int i : {1, 3, 5, 7})
        if (ref::EvalBinary(f, powers, i) != 0)
            return false;
    return true;
}

// One socket's placement as worked out from the layout rules by hand.
struct Placement {
    std::vector<std::uint32_t> bad;
    u32 remark;
    std::map<u32, u32> blocks;  // logical -> physical
    u32 brlyt_start, brlyt_end, list_a, list_b, list_c;
    u32 code_start[3], code_end[3];
    u32 space[6];     // entries of code images 1 and 2
    u32 code_map[3];  // image 1's mapping table: allocation indexes
    int fs_entry = -1, fs_entry_value = 0, fs_tag = 0, fs_counter = 0;
};

std::map<u32, u32> Blocks(std::initializer_list<u32> phys)
{
    const u32 logical[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17};
    std::map<u32, u32> m;
    std::size_t i = 0;
    for (u32 p : phys)
        m[logical[i++]] = p;
    return m;
}

const Placement kPlacement[4] = {
    // DUT 1 (socket 4): the top block bad, the remark block below it.
    {{1023},
     1022,
     Blocks({0, 1, 2, 4, 5, 16, 17, 18, 20, 19, 608, 600, 601, 602, 603}),
     128,
     256,
     3,
     4,
     7,
     {256, 512, 704},
     {511, 703, 959},
     {8, 10, 10, 11, 12, 14},
     {9, 10, 12}},
    // DUT 2 (socket 3): boot image 0 skips block 1; file-system data block 0
    // (tag 0) finds its listed block and the first reserve bad.
    {{1, 600, 604},
     1023,
     Blocks({0, 2, 3, 5, 6, 17, 18, 19, 21, 20, 608, 606, 601, 602, 603}),
     192,
     320,
     4,
     5,
     8,
     {320, 576, 768},
     {575, 767, 1023},
     {9, 11, 11, 12, 13, 15},
     {10, 11, 13},
     0,
     3,
     0,
     4},
    // DUT 3 (socket 2): a CBR block from the spares, image 1 skips index 9,
    // the two top blocks bad.
    {{5, 17, 1022, 1023},
     1021,
     Blocks({0, 1, 2, 4, 6, 16, 18, 19, 21, 20, 608, 600, 601, 602, 603}),
     128,
     256,
     3,
     4,
     7,
     {256, 512, 768},
     {511, 767, 1023},
     {8, 11, 11, 12, 13, 15},
     {10, 11, 13}},
    // DUT 4 (socket 1): a bad block in boot image 1's reserve; data block 1
    // (tag 1) finds its listed block and the first tag-1 reserve bad.
    {{3, 601, 605, 1023},
     1022,
     Blocks({0, 1, 2, 4, 5, 16, 17, 18, 20, 19, 608, 600, 607, 602, 603}),
     128,
     256,
     3,
     4,
     7,
     {256, 512, 704},
     {511, 703, 959},
     {8, 10, 10, 11, 12, 14},
     {9, 10, 12},
     1,
     3,
     1,
     4},
};

mtkjob::BadLists Bad()
{
    mtkjob::BadLists b;
    for (int d = 0; d < 4; ++d)
        b[std::size_t(d)] = kPlacement[d].bad;
    return b;
}

// Pages the scheme rewrites (the others go out as the file has them).
bool Rewritten(u32 logical, u32 page, int dut)
{
    if (logical == 1)
        return page == 1;
    if (logical == 4)
        return page == 0 || page == 2 || page == 3;
    if (logical == 6 || logical == 9)
        return page == 0;
    if (logical == 13)
        return kPlacement[dut].fs_entry >= 0 && page < 2;
    return false;
}

// The four devices after a job: every block decoded and checked against
// the placement worked out by hand.
void ExpectPlaced(mtkjob::Result& r, const mtkimages::ImFile& layout, const Bytes& image)
{
    auto image_page = [&](u32 block, u32 page) {
        const auto at = image.begin() + std::ptrdiff_t(mtkimages::Offset(block, page));
        return Bytes(at, at + mtkimages::kPageBytes);
    };
    for (int d = 0; d < 4; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d + 1));
        const Placement& want = kPlacement[d];
        sim::NandDevice& dev = r.Device(d);

        // Every image block in its place, in sectors; the rewritten pages
        // carry a valid code, the others the file's own spare bytes.
        for (const auto& [logical, phys] : want.blocks)
            for (u32 p = 0; p < kPpb; ++p) {
                const Bytes got = dev.ReadPage(phys, p);
                const Bytes flat = mtkimages::FromSectors(got);
                const Bytes src = image_page(logical, p);
                if (!Rewritten(logical, p, d)) {
                    ASSERT_EQ(got, mtkimages::ToSectors(src)) << "block " << logical << " page " << p;
                    continue;
                }
                for (int s = 0; s < 4; ++s) {
                    EXPECT_TRUE(SectorCoded(&got[528 * s])) << "block " << logical << " page " << p;
                    EXPECT_EQ(Bytes(&flat[2048 + 16 * s], &flat[2048 + 16 * s + 8]),
                              Bytes(&src[2048 + 16 * s], &src[2048 + 16 * s + 8]));
                }
            }
        // Nothing else written: the remark block and the placed blocks only.
        for (u32 b = 0; b < 1024; ++b) {
            bool placed = b == want.remark;
            for (const auto& kv : want.blocks)
                placed |= kv.second == b;
            bool bad = false;
            for (u32 x : want.bad)
                bad |= x == b;
            if (placed || bad)
                continue;
            for (u32 p = 0; p < kPpb; ++p)
                ASSERT_TRUE(dev.PageErased(b, p)) << "block " << b << " page " << p;
        }

        // The remark block.
        const Bytes remark = dev.ReadPage(want.remark, 0);
        EXPECT_EQ(std::string(remark.begin(), remark.begin() + 14), "REMARKED BLOCK");
        EXPECT_EQ(remark[14], 0xFF);
        EXPECT_EQ(LE16(remark, 0x200), 0x1234u);
        EXPECT_TRUE(dev.PageErased(want.remark, 1));

        // Boot-ROM layout, CBR, list and space pages.
        const Bytes brlyt = mtkimages::FromSectors(dev.ReadPage(want.blocks.at(1), 1));
        EXPECT_EQ(LE32(brlyt, 12), want.brlyt_start);
        EXPECT_EQ(LE32(brlyt, 16), want.brlyt_end);
        EXPECT_EQ(LE32(brlyt, 28), want.brlyt_start);
        EXPECT_EQ(LE32(brlyt, 32), want.brlyt_end);
        EXPECT_EQ(layout.ctrl[want.brlyt_start / kPpb], want.blocks.at(3));  // boot image 1
        const u32 cbr_block = want.blocks.at(4);
        EXPECT_EQ(LE32(mtkimages::FromSectors(dev.ReadPage(cbr_block, 0)), 64), want.list_b);
        const Bytes list = mtkimages::FromSectors(dev.ReadPage(cbr_block, 2));
        EXPECT_EQ(LE32(list, 20), want.list_a);
        EXPECT_EQ(LE32(list, 24), want.list_b);
        EXPECT_EQ(LE32(list, 28), want.list_c);
        for (int n = 1; n < 3; ++n) {
            EXPECT_EQ(LE32(list, 16 * n + 36), want.code_start[n]) << n;
            EXPECT_EQ(LE32(list, 16 * n + 40), want.code_end[n]) << n;
        }
        const Bytes space = mtkimages::FromSectors(dev.ReadPage(cbr_block, 3));
        for (int w = 0; w < 6; ++w)
            EXPECT_EQ(LE32(space, 8 + 4 * w), want.space[w]) << w;
        for (int w = 32; w < 36; ++w)
            EXPECT_EQ(LE32(space, 4 * w), 0xFFFFFFFFu);
        u32 sum = 0;
        for (int w = 0; w < 67; ++w)
            sum += LE32(space, 4 * w);
        EXPECT_EQ(LE32(space, 268), sum);
        // The space page's first index of image 2 names the block its last
        // logical block took (the image is rotated).
        EXPECT_EQ(layout.ctrl[want.space[3]], want.blocks.at(10));

        // Image 1's mapping table: allocation indexes of blocks 7, 8, 9,
        // each naming the block that holds that logical block.
        const Bytes map = mtkimages::FromSectors(dev.ReadPage(want.blocks.at(6), 0));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(LE32(map, 4 * i), want.code_map[i]) << i;
            EXPECT_EQ(layout.ctrl[LE32(map, 4 * i)], want.blocks.at(u32(7 + i))) << i;
        }

        // Image 2 (rotated) has one, too: the index of block 10 (which the
        // first index took), then that of block 11, which no image holds.
        const Bytes map2 = mtkimages::FromSectors(dev.ReadPage(want.blocks.at(9), 0));
        EXPECT_EQ(LE32(map2, 0), want.space[3]);
        EXPECT_EQ(LE32(map2, 4), 0xFFFFFFFFu);

        // The file-system mapping table: a replaced data block's entry M
        // names list entry 2M + tag (the tags alternate), where its data is.
        const Bytes t0 = mtkimages::FromSectors(dev.ReadPage(want.blocks.at(13), 0));
        const Bytes t1 = mtkimages::FromSectors(dev.ReadPage(want.blocks.at(13), 1));
        for (int k = 0; k < 4; ++k) {
            const u32 m = LE16(t0, 2 * std::size_t(k));
            const u32 entry = m == 0xFFFF ? u32(k) : 2 * m + u32(k % 2);
            EXPECT_EQ(layout.list[entry] >> 8, want.blocks.at(u32(14 + k))) << k;
            EXPECT_EQ(m == 0xFFFF, k != want.fs_entry) << k;
            if (k == want.fs_entry) {
                EXPECT_EQ(int(m), want.fs_entry_value);
            }
        }
        for (int t = 0; t < 2; ++t)
            EXPECT_EQ(int(LE16(t1, 84 + 2 * std::size_t(t))),
                      want.fs_entry >= 0 && t == want.fs_tag ? want.fs_counter : 0)
                << t;
    }
}

TEST(MtkImFileJob, ProgramsAndVerifiesOnFourSockets)
{
    const mtkimages::ImFile layout;
    const Bytes image = layout.Build();
    mtkjob::Result r = mtkjob::Run(kV310, image, mtkimages::ImFile::Settings(), Bad());
    ASSERT_TRUE(r.AllPassed()) << r.Error() << nandjob::FormatText(r.report);
    EXPECT_TRUE(r.BadBlocksKept());
    ExpectPlaced(r, layout, image);
}

// Reprogramming: with "bad block detection" the next power-up reads the
// indicators at 0x200 and finds the remark block from the top.  Three
// devices have a bad top block marked at the datasheet place only (its
// indicator reads erased) and bad blocks so marked in the region and the
// boot area; one bad block is marked over its whole pages.  Every device
// is known as programmed before, every factory bad block is kept out of
// the second pass, and the second pass lays the file out as the first.
TEST(MtkImFileJob, DevicesProgrammedBeforeAreRecognised)
{
    using nandjob::Operation;
    const mtkimages::ImFile layout;
    const Bytes image = layout.Build();
    std::vector<mtkimages::Setting> settings = mtkimages::ImFile::Settings();
    settings.push_back({"bad block detection", 2});
    mtkjob::Options opt;
    opt.operations = {Operation::PowerUp,   Operation::Erase,    Operation::Program, Operation::Verify,
                      Operation::PowerDown, Operation::PowerUp,  Operation::Erase,   Operation::Program,
                      Operation::Verify,    Operation::PowerDown};
    opt.prepare = [](sim::Programmer& prog) {
        const Bytes zero(mtkimages::kPageBytes, 0);
        for (u32 p = 0; p < 2; ++p)
            prog.device(1)->WritePage(1, p, zero);
    };
    mtkjob::Result r = mtkjob::Run(kV310, image, settings, Bad(), opt);
    ASSERT_TRUE(r.AllPassed()) << r.Error() << nandjob::FormatText(r.report);
    EXPECT_TRUE(r.BadBlocksKept());
    std::vector<std::string> lists;
    for (const auto& l : r.report.event_log) {
        EXPECT_EQ(l.find("BYTE "), std::string::npos) << l;  // no device taken for a fresh one
        EXPECT_EQ(l.find("BI != 0xFFFF"), std::string::npos) << l;
        if (l.rfind("Skt", 0) == 0 && l.find("bad blocks=") != std::string::npos)
            lists.push_back(l);
    }
    ASSERT_EQ(lists.size(), 8u);  // fresh devices (factory marks), then the scheme's marks
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(lists[std::size_t(4 + i)], lists[std::size_t(i)]);
    ExpectPlaced(r, layout, image);
}

// A socket whose bad blocks leave an image more blocks than its reserve
// holds is dropped: the image would otherwise share blocks with the next.
TEST(MtkImFileJob, ImageBeyondItsReserveDropsTheSocket)
{
    mtkjob::BadLists bad = Bad();
    bad[0] = {5, 6, 7};  // the CBR image's two spares and its second block
    mtkjob::Result r =
        mtkjob::Run(kV310, mtkimages::ImFile().Build(), mtkimages::ImFile::Settings(), bad, mtkjob::GoOn());
    EXPECT_TRUE(LoggedLine(r.report.event_log, "Not enough blocks on SKT 4 "));
    EXPECT_EQ(r.report.sockets[3].result, nandjob::SocketReport::Result::Fail);
    for (int socket = 1; socket <= 3; ++socket)
        EXPECT_EQ(r.report.sockets[std::size_t(socket - 1)].result, nandjob::SocketReport::Result::Pass)
            << socket << "\n"
            << nandjob::FormatText(r.report);
    EXPECT_TRUE(r.BadBlocksKept());
}

// Files the scheme refuses: the error ends the job before anything is
// written on any socket.
TEST(MtkImFileJob, MalformedFilesAreRefused)
{
    using mtkimages::ImFile;
    struct Case {
        const char* field;
        u32 value;
        std::function<void(ImFile&, u32)> set;
        const char* error;
    };
    const Case cases[] = {
        {"FeatureSet", 1, [](ImFile& f, u32 v) { f.feature = v; }, "IM File is not supported"},
        {"FDM version", 0x400, [](ImFile& f, u32 v) { f.fdm = v; }, "IM File is not supported"},
        {"ECC version", 2, [](ImFile& f, u32 v) { f.ecc = v; }, "IM File is not supported"},
        {"IMEX version", 0, [](ImFile& f, u32 v) { f.imex = v; }, "IM File is not supported"},
        {"page size", 4096, [](ImFile& f, u32 v) { f.page_size = v; }, "IM File is unmatch with device"},
        {"block size (KiB)", 256, [](ImFile& f, u32 v) { f.block_kb = v; }, "IM File is unmatch with device"},
        {"I/O width", 16, [](ImFile& f, u32 v) { f.io_width = v; }, "IM File is unmatch with device"},
        {"mImage entries", 0, [](ImFile& f, u32 v) { f.image_count = int(v); }, "Invalid mImage[0] blocks"},
        {"code images", 0, [](ImFile& f, u32) { f.images.erase(f.images.begin(), f.images.begin() + 3); },
         "Invalid mImage[0] blocks"},
        {"CBR blocks", 0, [](ImFile& f, u32 v) { f.cbr_blocks = v; }, "Invalid mImage[0] blocks"},
        {"mImage[0] block count", 0, [](ImFile& f, u32 v) { f.images[0][1] = v; }, "Invalid mImage[0] blocks"},
        {"boot image 0 start", 0, [](ImFile& f, u32 v) { f.boot[0][0] = v; }, "DummyBlk shouldn't be programmed!"},
        {"mImage[1] flags", 0x80, [](ImFile& f, u32 v) { f.images[1][2] = v; }, "B-Image is not the last code image"},
        {"mImage[1] flags", 0x10, [](ImFile& f, u32 v) { f.images[1][2] = v; }, "U-Image is not the last code image"},
        {"mImage[2] block count", 1100, [](ImFile& f, u32 v) { f.images[2][1] = v; },
         "IM File Error: invalid mImage table."},
        {"mImage offset", 0x7FFFFF00, [](ImFile& f, u32 v) { f.image_at = v; }, "Invalid parameter for GetImageData."},
        {"m_ctrlInfo.size", 5000, [](ImFile& f, u32 v) { f.ctrl_size = v; }, "IM File Error: invalid m_ctrlInfo.size."},
        {"m_ctrlInfo.phyBlkIdx[3]", 1024, [](ImFile& f, u32 v) { f.ctrl[3] = v; },
         "IM File Error: invalid m_ctrlInfo.phyBlkIdx entry."},
        {"region data blocks", 5, [](ImFile& f, u32 v) { f.region[3] = v; }, "IM File Error."},
        {"region tag count", 0, [](ImFile& f, u32 v) { f.region[1] = v; }, "IM File Error: invalid region tag count."},
        {"region mapping-table size", 8, [](ImFile& f, u32 v) { f.region[7] = v; },
         "IM File Error: invalid region mapping-table size."},
        {"region list entry 2", 2000 << 8, [](ImFile& f, u32 v) { f.list[2] = v; },
         "IM File Error: invalid region list entry."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + std::to_string(c.value));
        ImFile f;
        c.set(f, c.value);
        mtkjob::Result r = mtkjob::Run(kV310, f.Build(), ImFile::Settings(), Bad());
        EXPECT_EQ(r.Error(), std::string("553 ") + c.error);
        EXPECT_TRUE(r.Untouched());
        // Refused at initialize, before any device was touched, the sockets
        // did not run; an error at power-up fails them.
        const auto expected =
            r.report.refused ? nandjob::SocketReport::Result::NotRun : nandjob::SocketReport::Result::Fail;
        for (const auto& s : r.report.sockets)
            EXPECT_EQ(s.result, expected) << s.socket;
    }
}

}  // namespace
