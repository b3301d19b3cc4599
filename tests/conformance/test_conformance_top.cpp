// Every registered bad-block scheme through the conformance run's standard
// job (its settings, its image, the same checks), but on devices whose
// factory bad blocks lie where the schemes keep their tables: the last
// block, the blocks below it, a block low in the device and one inside the
// reserved areas that start above the image.  A scheme passes when every
// socket passes, or a socket fails exactly where the scheme's own rules
// refuse its layout (the table below), the write guard stays silent, no
// factory bad block was touched and every socket that passed programmed as
// many pages as the others (a table or image page left out shows there).
#define CONFORMANCE_JOBS_ONLY
#include "test_conformance.cpp"

namespace {

// Socket 1 loses the last block, socket 2 the second-last and one inside
// the reserved areas from block 34, socket 3 the two below them and a block
// of the boot-time tables at the device start, socket 4 the last and the
// fourth-last.  Blocks 3, 20 and 5 keep a bad block inside the image.
const BadBlocks kTopBadBlocks = {{3, 1023}, {20, 35, 1022}, {2, 1019, 1021}, {5, 1020, 1023}};

struct TopSetup {
    // The sockets the scheme must fail on this layout, each with the
    // event-log line that gives the scheme's reason.
    std::map<int, std::string> failing;
    // Image blocks whose read back holds no image data on this layout, per
    // socket, on top of the standard job's own pages.
    std::map<int, std::vector<std::uint32_t>> own_blocks;
    // Blocks a socket programs fewer than the others on this layout, by
    // the scheme's own rules.
    std::map<int, std::size_t> fewer_blocks;
    // Not yet run on this layout, and why (the test is skipped).
    const char* pending = nullptr;
};

const std::map<std::uint32_t, TopSetup>& TopSetups()
{
    static const std::map<std::uint32_t, TopSetup> table = [] {
        std::map<std::uint32_t, TopSetup> t;
        // The file system starts at the last block, which must be good.
        t[9].failing = {{1, "Device FS Start block is bad on DUT 1."}, {4, "Device FS Start block is bad on DUT 4."}};
        // The last four blocks hold the tables and must all be good.
        t[184].failing = {{1, "bad block in table area: skt:3 blkNum:1023"},
                          {2, "bad block in table area: skt:2 blkNum:1022"},
                          {3, "bad block in table area: skt:1 blkNum:1021"},
                          {4, "bad block in table area: skt:0 blkNum:1020"}};
        // The two tables sit on the last two blocks, whatever their state.
        t[218].failing = {{1, "Not enough blocks for bad block table area 1 on DUT1023"},
                          {2, "Not enough blocks for bad block table area 2 on DUT1022"},
                          {4, "Not enough blocks for bad block table area 4 on DUT1023"}};
        // The two tables are fixed on the last two blocks.
        t[197].failing = {{1, "Skt1: table block 1023 is bad; the tables must be on the last two blocks"},
                          {2, "Skt2: table block 1022 is bad; the tables must be on the last two blocks"},
                          {4, "Skt4: table block 1023 is bad; the tables must be on the last two blocks"}};
        // The re-mark block is the last block, whatever its state.
        t[238].failing = {{1, "Skt1: last block 1023 is bad; the re-mark block must be good"},
                          {4, "Skt4: last block 1023 is bad; the re-mark block must be good"}};
        // The partitions that keep blocks 1 and 2 in place (as a pair, as
        // groups, as the IPL blocks) have no room for a bad block 2; the
        // 12-bit table needs blocks 0 to 2 good.
        for (std::uint32_t id : {243, 249, 300})
            t[id].failing = {{3, "Not enough blocks in partition 1 on SKT 3"}};
        t[302].failing = {{3, "Block 2 is bad on DUT3: blocks 0 to 2 must be good"}};
        // A bad header block is left out; the scheme that ignores bad
        // blocks leaves them out of the read back; the read-back scheme
        // keeps the image as it was where any socket has one.
        for (std::uint32_t id : {152, 240, 273})
            t[id].own_blocks = {{3, {2}}};
        t[140].own_blocks = {{1, {2}}, {2, {2}}, {3, {2}}, {4, {2}}};
        // The header copies keep their places in blocks 0 to 3: a bad one
        // is not written.
        for (std::uint32_t id : {152, 240})
            t[id].fewer_blocks = {{1, 1}, {3, 1}};
        return t;
    }();
    return table;
}

class ConformanceTop : public ::testing::TestWithParam<Scheme> {};

TEST_P(ConformanceTop, BadBlocksAtTheTablesOnFourSockets)
{
    const auto& [id, name] = GetParam();
    SchemeSetup setup = SetupOf(id);
    if (setup.pending)
        GTEST_SKIP() << name << ": " << setup.pending;
    TopSetup top;
    if (auto it = TopSetups().find(id); it != TopSetups().end())
        top = it->second;
    if (top.pending)
        GTEST_SKIP() << name << ": " << top.pending;
    setup.socket_own_blocks = top.own_blocks;
    // Wherever a socket's bad blocks put them, its image and tables take
    // the same number of pages: a socket that passed with fewer programmed
    // pages than another left a table or an image page out.
    RunAndJudge(name, setup, StandardJob(id, setup, kTopBadBlocks), top.failing,
                [&](Runner& runner, const JobReport& r) {
                    std::map<int, std::size_t> pages;
                    for (const SocketReport& s : r.sockets) {
                        if (s.result != SocketReport::Result::Pass)
                            continue;
                        const sim::NandDevice* dev = runner.programmer().device(4 - s.socket);
                        const BadBlocks& bad = kTopBadBlocks;
                        std::size_t& n = pages[s.socket];
                        for (std::uint32_t b = 0; b < 1024; ++b) {
                            if (std::count(bad[s.socket - 1].begin(), bad[s.socket - 1].end(), b))
                                continue;
                            for (std::uint32_t p = 0; p < 64; ++p)
                                n += !dev->PageErased(b, p);
                        }
                        if (auto f = top.fewer_blocks.find(s.socket); f != top.fewer_blocks.end())
                            n += 64 * f->second;
                    }
                    std::string counts;
                    for (const auto& [socket, n] : pages)
                        counts += " socket " + std::to_string(socket) + ": " + std::to_string(n);
                    counts += " (with the blocks a socket is expected to program fewer)";
                    for (const auto& [socket, n] : pages)
                        EXPECT_EQ(n, pages.begin()->second) << "programmed pages in good blocks:" << counts;
                });
}

INSTANTIATE_TEST_SUITE_P(Registry, ConformanceTop, ::testing::ValuesIn(RegisteredSchemes()), SchemeTestName);

}  // namespace
