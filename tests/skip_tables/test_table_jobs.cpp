// The SG bad-block-table schemes in production jobs on four sockets, with
// an image that fills the device up to its last block: every socket's
// device is read back whole and compared with the layout (data blocks,
// both table copies decoded by hand, nothing else programmed, factory bad
// blocks untouched), and a second power-up of the programmed devices must
// find each socket's factory bad blocks again.
#include "skiptab_check.h"
#include "table_job.h"
#include "event_log.h"

using testsupport::LoggedContaining;

namespace {

using namespace tablejob;
using nandjob::Operation;
using skiptab_test::RefEcc1;
using skiptab_test::SgCodeword;

constexpr u32 kBadMax = 20;  // the device's bad-block limit

// Factory bad blocks, by socket: the last block; both top blocks; a data
// block and a block between the data and the tables; a block between the
// two top blocks' table copies.
const Lists kBad = {{{1023}, {1022, 1023}, {5, 1010}, {17, 1022}}};

// Main area of an SG table page: the header of `copy` (bitmap-length field
// `length`, bytes 20 .. zeros-1 cleared) or the two-bit bitmap.
Bytes SgMain(bool bitmap, u32 copy, u32 length, u32 zeros, const std::set<u32>& bad)
{
    Bytes m(kMain, 0xFF);
    if (bitmap) {
        for (u32 b : bad)
            m[b / 4] = u8(m[b / 4] & ~(3u << (2 * (b % 4))));
        return m;
    }
    std::fill(m.begin(), m.begin() + zeros, 0x00);
    const u32 fields[5] = {0x00544242u, 0, copy, length, u32(bad.size())};  // "BBT\0" first
    for (u32 f = 0; f < 5; ++f)
        for (u32 i = 0; i < 4; ++i)
            m[4 * f + i] = u8(fields[f] >> (8 * i));
    return m;
}

// Table block of Skip_SG_BBT and Skip_SG_BBT_MPF ("Hardware ECC" 0):
// header and bitmap in pages 0 and 1 with the 16-bit code of each 256 main
// bytes in spare bytes 0-15; the other pages the image's.
PageCheck SgTable(const Job& job, u32 logical, u32 copy, std::set<u32> bad)
{
    return [&job, logical, copy, bad](u32 page, const Bytes& got) {
        if (page >= 2)
            return got == JobImagePage(job, logical, page);
        Bytes want = SgMain(page == 1, copy, 0x200, 31, bad);
        want.resize(kPageBytes, 0xFF);
        for (u32 k = 0; k < 8; ++k) {
            const u32 code = RefEcc1(&want[256 * k]);
            want[kMain + 2 * k] = u8(code);
            want[kMain + 2 * k + 1] = u8(code >> 8);
        }
        return got == want;
    };
}

// Table block of the V2 schemes: header and bitmap, each 1024-byte half
// followed by its 32 BCH bytes, in pages 0 and 1 and (four-page variant)
// again in 2 and 3; the other pages the image's.
PageCheck SgV2Table(const Job& job, u32 logical, u32 copy, std::set<u32> bad, u32 table_pages)
{
    return [&job, logical, copy, bad, table_pages](u32 page, const Bytes& got) {
        if (page >= table_pages)
            return got == JobImagePage(job, logical, page);
        const Bytes want = SgMain(page % 2 == 1, copy, kBlocks / 4, 64, bad);
        Bytes main(kMain);
        std::copy(got.begin(), got.begin() + 1024, main.begin());
        std::copy(got.begin() + 1056, got.begin() + 2080, main.begin() + 1024);
        return main == want && SgCodeword(&got[0], &got[1024]) && SgCodeword(&got[1056], &got[2080]) &&
               std::all_of(got.begin() + 2112, got.end(), [](u8 v) { return v == 0xFF; });
    };
}

using Part = QmpPart;

// Every partition's "Attribute", the unused ones' too: 0.
const std::vector<u32> kAttributes(16, 0u);

// The layout of a socket with bad blocks `bad`: the partitions' data blocks
// skipping bad blocks from each partition's start, the two table copies in
// the two highest good blocks.
Layout PartitionLayout(const Job& job, const std::vector<Part>& parts, const std::set<u32>& bad,
                       const std::function<PageCheck(u32 logical, u32 copy)>& table)
{
    Layout l;
    for (const Part& p : parts)
        for (u32 k = 0; k < p.length; ++k)
            l[GoodUp(bad, p.start, k)] = ImageBlock(job, p.start + k);
    l[GoodDown(bad, kBlocks - 1, 0)] = table(kBlocks - 1, 0);
    l[GoodDown(bad, kBlocks - 1, 1)] = table(kBlocks - 2, 1);
    return l;
}

// The image reaches the device end: the blocks between the data and the
// tables carry image data too.
const std::set<u32> kFullImage = [] {
    std::set<u32> s = Blocks(0, 39);
    for (u32 b : Blocks(100, 139))
        s.insert(b);
    for (u32 b : Blocks(990, 1023))
        s.insert(b);
    return s;
}();

class SgTableJobs : public ::testing::Test {
protected:
    // Every socket passed, and every power-up of the job found the factory
    // bad blocks.
    static void ExpectPassAndLists(TableRun& run)
    {
        EXPECT_EQ(run.Errors(), "");
        for (int socket = 1; socket <= 4; ++socket)
            EXPECT_TRUE(run.Passed(socket)) << "socket " << socket << "\n" << nandjob::FormatText(run.report);
        run.ExpectFactoryLists();
    }
};

TEST_F(SgTableJobs, SkipSgBbtLeavesTheBlocksBetweenDataAndTablesAlone)
{
    Job job;
    job.scheme = 227;
    job.settings = {{"Hardware ECC", 0u}};
    job.bad = kBad;
    job.data_blocks = kFullImage;
    job.work_space = 1u << 16;
    TableRun run(job);
    ExpectPassAndLists(run);
    for (int socket = 1; socket <= 4; ++socket) {
        const std::set<u32>& bad = kBad[socket - 1];
        Layout l;
        for (u32 logical = 0; logical < kBlocks - kBadMax; ++logical)
            l[GoodUp(bad, 0, logical)] = ImageBlock(job, logical);
        l[GoodDown(bad, kBlocks - 1, 0)] = SgTable(job, kBlocks - 1, 0, bad);
        l[GoodDown(bad, kBlocks - 1, 1)] = SgTable(job, kBlocks - 2, 1, bad);
        run.ExpectDevice(socket, l);
    }
}

TEST_F(SgTableJobs, SkipSgBbtMpfKeepsPartitionsAndTablesApart)
{
    const std::vector<Part> parts = {{0, 99, 40}, {100, 1023, 900}};
    Job job;
    job.scheme = 244;
    job.settings = QmpPartitions(parts, kAttributes);
    job.settings.push_back({"Hardware ECC", 0u});
    job.bad = kBad;
    job.data_blocks = kFullImage;
    job.work_space = 1u << 16;
    TableRun run(job);
    ExpectPassAndLists(run);
    for (int socket = 1; socket <= 4; ++socket) {
        const std::set<u32>& bad = kBad[socket - 1];
        run.ExpectDevice(socket, PartitionLayout(job, parts, bad, [&](u32 logical, u32 copy) {
                             return SgTable(job, logical, copy, bad);
                         }));
    }
}

// Programmed, then programmed again: the second power-up takes each
// socket's bad blocks from the tables the first program wrote, wherever
// the bad top blocks moved them, and lays the devices out as before.
TEST_F(SgTableJobs, V2TablesAreFoundAgainWhenTheDevicesAreReprogrammed)
{
    const std::vector<Part> parts = {{0, 99, 40}, {100, 1023, 900}};
    for (u32 id : {272u, 303u}) {
        SCOPED_TRACE("scheme " + std::to_string(id));
        Job job;
        job.scheme = id;
        job.settings = QmpPartitions(parts, kAttributes);
        job.settings.push_back({"bad block detection", 2u});
        // The code bytes of a table page cover the spare byte of the bad-block
        // mark, which the image check would refuse.
        job.settings.push_back({"Check BB Marker In DataFile", 0u});
        job.bad = kBad;
        job.data_blocks = kFullImage;
        job.work_space = 1u << 16;
        if (id == 272)  // and the layout written again over it
            job.operations.insert(job.operations.end(), {Operation::Erase, Operation::Program});
        TableRun run(job);
        ExpectPassAndLists(run);
        EXPECT_FALSE(LoggedContaining(run.report.event_log, "Fresh and Reprogram devices are mixed"));
        for (int socket = 1; socket <= 4; ++socket) {
            const std::set<u32>& bad = kBad[socket - 1];
            run.ExpectDevice(socket, PartitionLayout(job, parts, bad, [&](u32 logical, u32 copy) {
                                 return SgV2Table(job, logical, copy, bad, id == 272 ? 4 : 2);
                             }));
        }
    }
}

// An image that ends far below the device's top: the table blocks lie past
// it, yet every socket must get both copies, as with a whole-device image.
TEST_F(SgTableJobs, TablesAreWrittenWhenTheImageEndsBelowThem)
{
    const std::vector<Part> parts = {{0, 99, 40}, {100, 1023, 900}};
    for (u32 id : {227u, 244u, 272u, 303u}) {
        SCOPED_TRACE("scheme " + std::to_string(id));
        Job job;
        job.scheme = id;
        const bool v2 = id == 272 || id == 303;
        if (id != 227)
            job.settings = QmpPartitions(parts, kAttributes);
        job.settings.push_back({"Hardware ECC", 0u});
        if (v2)
            job.settings.push_back({"Check BB Marker In DataFile", 0u});
        job.bad = kBad;
        job.image_blocks = 40;
        job.data_blocks = Blocks(0, 39);
        job.work_space = 1u << 16;
        job.operations = {Operation::PowerUp, Operation::Erase, Operation::Program, Operation::Verify,
                          Operation::PowerDown};
        TableRun run(job);
        ExpectPassAndLists(run);
        for (int socket = 1; socket <= 4; ++socket) {
            const std::set<u32>& bad = kBad[socket - 1];
            auto table = [&](u32 logical, u32 copy) {
                return v2 ? SgV2Table(job, logical, copy, bad, id == 272 ? 4 : 2) : SgTable(job, logical, copy, bad);
            };
            Layout l;
            for (u32 logical = 0; logical < 40; ++logical)
                l[GoodUp(bad, 0, logical)] = ImageBlock(job, logical);
            l[GoodDown(bad, kBlocks - 1, 0)] = table(kBlocks - 1, 0);
            l[GoodDown(bad, kBlocks - 1, 1)] = table(kBlocks - 2, 1);
            run.ExpectDevice(socket, l);
        }
    }
}

}  // namespace
