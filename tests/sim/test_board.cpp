// The controller board model driven through raw bus accesses, as the
// driver would: the devices see only what the bus cycles tell them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/mpc8xx.h"
#include "platform/regs.h"
#include "sim/board/board.h"
#include "sim/clock.h"

namespace {

namespace bm = sim::board_map;
using platform::In16;
using platform::In32;
using platform::Out16;
using platform::Out32;

constexpr std::uint32_t kCle = 0x10, kAle = 0x20;  // legacy adapter: A4, A5

class BoardTest : public ::testing::Test {
protected:
    void Make(sim::BoardConfig cfg = sim::BoardConfig(), sim::NandGeometry geo = sim::NandGeometry())
    {
        board.reset();
        platform::BusReset();
        sim::Clock().reset();
        board = std::make_unique<sim::Board>(cfg);
        for (int k = 0; k < 4; ++k)
            board->Insert(k, std::make_unique<sim::NandDevice>(geo));
        board->SetActiveDuts(0xF);
        Out16(bm::kNandMode, 0x10);  // legacy CE from the control register
    }
    void SetUp() override { Make(); }
    void TearDown() override { board.reset(); }

    void Cmd(std::uint8_t c)
    {
        Out32(bm::kFpgaCtrl, In32(bm::kFpgaCtrl) | kCle);
        Out16(bm::kGangPort, c);
        Out32(bm::kFpgaCtrl, In32(bm::kFpgaCtrl) & ~kCle);
    }
    void Addr(std::uint8_t a)
    {
        Out32(bm::kFpgaCtrl, In32(bm::kFpgaCtrl) | kAle);
        Out16(bm::kGangPort, a);
        Out32(bm::kFpgaCtrl, In32(bm::kFpgaCtrl) & ~kAle);
    }
    // One address cycle in which DUT k receives bytes[k].
    void AddrPerDut(const std::uint8_t (&bytes)[4])
    {
        for (int k = 0; k < 4; ++k)
            Out16(bm::kDutAddr0 + 2 * k, bytes[k]);
        Out16(bm::kDutAddrEn, 0xFFFF);
        Addr(0);
        Out16(bm::kDutAddrEn, 0);
    }
    // Full page address, row given per DUT (style: C0 C1 R0 R1).
    void PageAddr(const std::uint32_t (&row)[4])
    {
        Addr(0);
        Addr(0);
        AddrPerDut({std::uint8_t(row[0]), std::uint8_t(row[1]), std::uint8_t(row[2]), std::uint8_t(row[3])});
        AddrPerDut({std::uint8_t(row[0] >> 8), std::uint8_t(row[1] >> 8), std::uint8_t(row[2] >> 8),
                    std::uint8_t(row[3] >> 8)});
    }
    std::uint16_t Compare(std::uint16_t expect)
    {
        Out16(bm::kCmpData, expect);
        return In16(bm::kGangPort);
    }
    // Polls READ STATUS until every DUT is ready; answers the polls needed.
    int WaitReady(int limit)
    {
        Out16(bm::kCmpData, 0x40);
        Out16(bm::kCmpMask, static_cast<std::uint16_t>(~0x40));
        Cmd(0x70);
        for (int i = 1; i <= limit; ++i)
            if (In16(bm::kGangPort) == 0) {
                Out16(bm::kCmpMask, 0);
                return i;
            }
        Out16(bm::kCmpMask, 0);
        return -1;
    }
    void ProgramPage(const std::uint32_t (&row)[4], const std::vector<std::uint8_t>& data)
    {
        Cmd(0x80);
        PageAddr(row);
        for (std::uint8_t b : data)
            Out16(bm::kGangPort, b);
        Cmd(0x10);
    }
    void ReadStart(const std::uint32_t (&row)[4])
    {
        Cmd(0x00);
        PageAddr(row);
        Cmd(0x30);
        ASSERT_GT(WaitReady(30), 0);
        Cmd(0x00);
    }

    std::unique_ptr<sim::Board> board;
};

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return v;
}

TEST_F(BoardTest, ReadIdThroughGangCyclesComparesEveryDut)
{
    sim::NandGeometry other;
    other.id = {0x98, 0xDA, 0x90};
    board->Insert(2, std::make_unique<sim::NandDevice>(other));
    Cmd(0x90);
    Addr(0x00);
    EXPECT_EQ(Compare(0x98), 0);
    EXPECT_EQ(Compare(0xF1), 0x4);  // DUT 3 answered 0xDA
    EXPECT_EQ(In16(bm::kDutData0 + 4), 0xDA);
    EXPECT_EQ(In16(bm::kDutData0 + 0), 0xF1);
    EXPECT_EQ(board->cpu_cycles().command, 1u);
    EXPECT_EQ(board->cpu_cycles().address, 1u);
    EXPECT_EQ(board->cpu_cycles().data_read, 2u);
}

TEST_F(BoardTest, CeBitsAndSocketRegisterSelectTheDuts)
{
    Out32(bm::kFpgaCtrl, 0x2);  // CE of DUT 2 high
    board->SetActiveDuts(0xB);  // DUT 3 switched off
    Cmd(0x90);
    Addr(0x00);
    // DUTs 2 and 3 never saw READ ID: DUT 2's lines float high, DUT 3 is not compared.
    EXPECT_EQ(Compare(0x98), 0x2);
    EXPECT_EQ(In16(bm::kDutData0 + 2), 0xFFFF);
}

TEST_F(BoardTest, ProgramWithPerDutRowsReachesEachDutsOwnPage)
{
    const auto data = Pattern(2176, 3);
    ProgramPage({64 * 1 + 0, 64 * 2 + 5, 64 * 3 + 63, 64 * 1023 + 1}, data);
    const int polls = WaitReady(750);
    // 300 us of program time at 1 us a poll.
    EXPECT_GE(polls, 295);
    EXPECT_LE(polls, 301);
    EXPECT_EQ(board->device(0)->ReadPage(1, 0), data);
    EXPECT_EQ(board->device(1)->ReadPage(2, 5), data);
    EXPECT_EQ(board->device(2)->ReadPage(3, 63), data);
    EXPECT_EQ(board->device(3)->ReadPage(1023, 1), data);
    EXPECT_TRUE(board->device(0)->PageErased(2, 5));
    // Four programmed pages in four 1,024-block devices.
    std::size_t pages = 0;
    for (int k = 0; k < 4; ++k)
        pages += board->device(k)->allocated_pages();
    EXPECT_EQ(pages, 4u);
}

// Devices that programmed the same page may hold one copy of its bytes;
// whatever later changes one device's page leaves the others' as they were.
TEST_F(BoardTest, ChangingOneDevicesPageLeavesTheOthersAlone)
{
    const auto data = Pattern(2176, 5);
    ProgramPage({64 * 3, 64 * 3, 64 * 3, 64 * 3}, data);
    ASSERT_GT(WaitReady(750), 0);
    board->SetActiveDuts(0x1);
    ProgramPage({64 * 3, 64 * 3, 64 * 3, 64 * 3}, std::vector<std::uint8_t>(2176, 0x0F));
    ASSERT_GT(WaitReady(750), 0);
    board->SetActiveDuts(0xF);
    board->device(1)->WritePage(3, 0, std::vector<std::uint8_t>(16, 0xAA));
    board->device(2)->MarkFactoryBad(3);
    Cmd(0x60);
    AddrPerDut({0xFF, 0xFF, 0xFF, 64 * 3});
    AddrPerDut({0xFF, 0xFF, 0xFF, 0});
    board->SetActiveDuts(0x8);
    Cmd(0xD0);
    ASSERT_GT(WaitReady(3000), 0);

    std::vector<std::uint8_t> anded = data;
    for (auto& b : anded)
        b &= 0x0F;
    EXPECT_EQ(board->device(0)->ReadPage(3, 0), anded);
    std::vector<std::uint8_t> written = data;
    std::fill_n(written.begin(), 16, 0xAA);
    EXPECT_EQ(board->device(1)->ReadPage(3, 0), written);
    EXPECT_EQ(board->device(2)->MarkByte(3, 0), 0x00);
    EXPECT_TRUE(board->device(3)->PageErased(3, 0));
    std::vector<std::uint8_t> marked = data;
    marked[2048] = 0x00;
    EXPECT_EQ(board->device(2)->ReadPage(3, 0), marked);
}

TEST_F(BoardTest, ProgramOnlyClearsBitsAndReadBackCountsFlips)
{
    std::vector<std::uint8_t> first(2176, 0xF0), second(2176, 0x3C);
    ProgramPage({7, 7, 7, 7}, first);
    ASSERT_GT(WaitReady(750), 0);
    ProgramPage({7, 7, 7, 7}, second);
    ASSERT_GT(WaitReady(750), 0);
    EXPECT_EQ(board->device(0)->ReadPage(0, 7)[0], 0x30);

    sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
    flip.block = 0;
    flip.page = 7;
    flip.offset = 100;
    flip.mask = 0x81;
    const std::size_t f = board->device(1)->AddFault(flip);
    ReadStart({7, 7, 7, 7});
    std::uint16_t acc = 0;
    for (int i = 0; i < 2176; ++i) {
        const std::uint16_t r = Compare(0x30);
        if (i == 100) {
            EXPECT_EQ(r, 0x2);
        }
        acc |= r;
    }
    EXPECT_EQ(acc, 0x2);
    EXPECT_EQ(board->device(1)->fault(f).hits, 1u);
}

TEST_F(BoardTest, EraseTakesRowOnlyAndProgramFailSetsStatus)
{
    ProgramPage({64 * 9, 64 * 9, 64 * 9, 64 * 9}, std::vector<std::uint8_t>(2176, 0));
    ASSERT_GT(WaitReady(750), 0);
    sim::NandFault ef{sim::NandFaultKind::EraseFail};
    ef.block = 9;
    board->device(3)->AddFault(ef);
    Cmd(0x60);
    AddrPerDut({64 * 9 & 0xFF, 64 * 9 & 0xFF, 64 * 9 & 0xFF, 64 * 9 & 0xFF});
    AddrPerDut({(64 * 9) >> 8, (64 * 9) >> 8, (64 * 9) >> 8, (64 * 9) >> 8});
    Cmd(0xD0);
    const int polls = WaitReady(3000);
    EXPECT_GE(polls, 2490);
    EXPECT_LE(polls, 2501);
    // Status pass: ready, not protected, no fail bit.
    Out16(bm::kCmpData, 0xC0);
    Out16(bm::kCmpMask, static_cast<std::uint16_t>(~0xC1));
    EXPECT_EQ(In16(bm::kGangPort), 0x8);
    EXPECT_TRUE(board->device(0)->PageErased(9, 0));
    EXPECT_FALSE(board->device(3)->PageErased(9, 0));
}

TEST_F(BoardTest, StuckBusyDeviceNeverBecomesReady)
{
    sim::NandFault stuck{sim::NandFaultKind::StuckBusy};
    board->device(1)->AddFault(stuck);
    ProgramPage({1, 1, 1, 1}, std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(WaitReady(2000), -1);
    Out16(bm::kCmpData, 0x40);
    Out16(bm::kCmpMask, static_cast<std::uint16_t>(~0x40));
    EXPECT_EQ(In16(bm::kGangPort), 0x2);
}

TEST_F(BoardTest, FactoryMarksAndOtpEntry)
{
    sim::NandGeometry g;
    g.otp_entry = {0x29, 0x17, 0x04, 0x19};
    g.otp_pages = 8;
    Make(sim::BoardConfig(), g);
    board->device(0)->MarkFactoryBad(5);
    EXPECT_EQ(board->device(0)->MarkByte(5, 0), 0x00);
    EXPECT_EQ(board->device(0)->MarkByte(5, 1), 0x00);
    EXPECT_EQ(board->device(0)->MarkByte(5, 2), 0xFF);

    for (std::uint8_t c : g.otp_entry)
        Cmd(c);
    ProgramPage({2, 2, 2, 2}, std::vector<std::uint8_t>(8, 0x5A));
    ASSERT_GT(WaitReady(750), 0);
    Cmd(0xFF);
    EXPECT_EQ(board->device(0)->ReadOtpPage(2)[0], 0x5A);
    EXPECT_TRUE(board->device(0)->PageErased(0, 2));
}

// --- state machine ---------------------------------------------------------

class SmTest : public BoardTest {
protected:
    void SetUp() override
    {
        sim::BoardConfig cfg;
        cfg.fpga_type = 0xF116;
        cfg.fpga_revision = 5;
        Make(cfg);
        Out32(bm::kSmCount, 4 | 0x10 | 0x300);  // four address bytes, READ CONFIRM, 8-bit
        Out32(bm::kSmDataMask, 0xFF);
        Out32(bm::kSmAddrMask, 0xF0);
        Out32(bm::kMsCtrl, 0x80000000u);  // block RAM to the state machine
        StatusCompare();
    }
    // A good program status: ready, not write-protected, no failure.
    static void StatusCompare()
    {
        Out16(bm::kCmpData, 0xC0);
        Out16(bm::kCmpMask, static_cast<std::uint16_t>(~0xC1));
    }
    // Starts a run on the page buffers the CPU loads.
    static void Run(std::uint32_t bits) { Out32(bm::kSmCtrl, kInputBuffers | bits); }
    static void Reset()
    {
        Out32(bm::kSmCtrl, kInputBuffers | 0x10000);
        Out32(bm::kSmCtrl, kInputBuffers);
    }
    static constexpr std::uint32_t kInputBuffers = 0x20000;
    void LoadPage(std::uint32_t buf, const std::vector<std::uint8_t>& d)
    {
        for (std::size_t i = 0; i < d.size(); i += 4)
            Out32(buf + static_cast<std::uint32_t>(i),
                  std::uint32_t(d[i]) << 24 | d[i + 1] << 16 | d[i + 2] << 8 | d[i + 3]);
    }
    void LoadAddr(bool second, const std::uint32_t (&row)[4])
    {
        std::uint32_t w[5] = {0, 0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
            w[2] |= (row[k] & 0xFF) << (8 * k);
            w[3] |= ((row[k] >> 8) & 0xFF) << (8 * k);
        }
        for (int j = 0; j < 5; ++j)
            Out32(bm::kBram2 + (second ? 0x20 : 0) + 4 * j, w[j]);
    }
    std::uint32_t Wait()
    {
        for (int i = 0; i < 1000001; ++i) {
            const std::uint32_t s = In32(bm::kSmCtrl);
            if ((s & 0xFF) == 0 || !(s & 1))
                return s & 0xFF;
        }
        return 0x1FF;
    }
};

TEST_F(SmTest, ProgramRunThenCompareRunWithPerDutRows)
{
    const auto page = Pattern(2176, 11);
    LoadPage(bm::kBram3, page);
    LoadAddr(true, {64 * 4 + 1, 64 * 5 + 2, 64 * 6 + 3, 64 * 7 + 4});
    Out32(bm::kSmStartAddr, 2176 | 0x20000000 | (0x4000 << 16));
    Run(0x100);
    EXPECT_EQ(In32(bm::kSmCtrl) & 1, 1u);
    EXPECT_EQ(Wait(), 0u);
    EXPECT_EQ(board->device(0)->ReadPage(4, 1), page);
    EXPECT_EQ(board->device(3)->ReadPage(7, 4), page);

    sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
    flip.offset = 2050;
    flip.mask = 0x07;
    board->device(2)->AddFault(flip);
    Reset();
    Run(0x200);
    EXPECT_EQ(Wait(), 0u);
    EXPECT_EQ(In32(bm::kSmCompQ), 0x4u);
    EXPECT_EQ(In32(bm::kSmBitErr), 3u << 16);
    EXPECT_EQ(In32(bm::kErrRecords), (2050u << 16) | (3u << 8));
    EXPECT_EQ(In32(bm::kErrRecords + 4), 0u);
    EXPECT_EQ(board->counters().sm_program_runs, 1u);
    EXPECT_EQ(board->sm_cycles().data_write, 2176u);
    EXPECT_EQ(board->sm_cycles().data_read, 2176u);
    EXPECT_EQ(board->cpu_cycles().total(), 0u);
    EXPECT_EQ(board->ModelErrors(), 0u);
}

// Without the switch masks a run reaches no device, and the status it reads
// from floating lines is no good status.
TEST_F(SmTest, RunWithoutSwitchMasksNeverReachesTheDevices)
{
    Out32(bm::kSmAddrMask, 0);
    LoadPage(bm::kBram, std::vector<std::uint8_t>(16, 0));
    LoadAddr(false, {3, 3, 3, 3});
    Out32(bm::kSmStartAddr, 16);
    Run(0x100);
    EXPECT_EQ(Wait(), 0xF0u);
    EXPECT_TRUE(board->device(0)->PageErased(0, 3));
}

TEST_F(SmTest, DutHeldBusyGivesTimeoutBits)
{
    sim::NandFault stuck{sim::NandFaultKind::StuckBusy};
    board->device(1)->AddFault(stuck);
    LoadAddr(false, {3, 3, 3, 3});
    Out32(bm::kSmStartAddr, 2176);
    Run(0x100);
    EXPECT_EQ(Wait(), 0x20u);
    EXPECT_EQ(In32(bm::kSmCtrl) & 0xFF, 0x20u);
    Out32(bm::kSmCtrl, 0x10000);
    Out32(bm::kSmCtrl, 0);
    EXPECT_EQ(In32(bm::kSmCtrl), 0u);
}

// A program run polls the status until it equals the compare value in the
// bits the compare mask leaves in; a DUT whose status never does is given up
// at the time-out, as one that never gets ready.
TEST_F(SmTest, ProgramRunJudgesTheStatusByTheCompareRegisters)
{
    struct Case {
        const char* name;
        bool fail;                  // DUT 2's page program fails
        std::uint16_t value, mask;  // compare registers at the start
        std::uint32_t result;       // status low byte after the run
    };
    const Case cases[] = {
        {"good status", false, 0xC0, static_cast<std::uint16_t>(~0xC1), 0x00},
        {"fail bit", true, 0xC0, static_cast<std::uint16_t>(~0xC1), 0x20},
        {"fail bit left out by the mask", true, 0x40, static_cast<std::uint16_t>(~0x40), 0x00},
        {"nothing loaded", false, 0, 0, 0xF0},
    };
    const auto page = Pattern(2176, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.fail) {
            sim::NandFault f{sim::NandFaultKind::ProgramFail};
            board->device(1)->AddFault(f);
        }
        Out16(bm::kCmpData, c.value);
        Out16(bm::kCmpMask, c.mask);
        LoadPage(bm::kBram, page);
        LoadAddr(false, {9, 9, 9, 9});
        Out32(bm::kSmStartAddr, 2176);
        const std::uint64_t t0 = sim::Clock().now_ns();
        Run(0x100);
        EXPECT_EQ(Wait(), c.result);
        // A DUT given up on holds the run until the ready time-out.
        if (c.result) {
            EXPECT_GE(sim::Clock().now_ns() - t0, board->config().timing.sm_ready_timeout_ns);
        }
        EXPECT_EQ(board->device(0)->ReadPage(0, 9), page);
        EXPECT_EQ(board->device(1)->PageErased(0, 9), c.fail);
    }
}

// The interleaved compare of a program run reads the page back on the data
// lines the run drives, whatever mask the status check used.
TEST_F(SmTest, InterleavedCompareCountsEveryDataLine)
{
    const auto page = Pattern(2176, 8);
    sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
    flip.offset = 10;
    flip.mask = 0x02;  // a bit the status mask leaves out
    board->device(3)->AddFault(flip);
    Out32(bm::kSmCount, In32(bm::kSmCount) | 0x20);
    LoadPage(bm::kBram, page);
    LoadAddr(false, {12, 12, 12, 12});
    Out32(bm::kSmStartAddr, 2176);
    Run(0x100);
    EXPECT_EQ(Wait(), 0u);
    EXPECT_EQ(In32(bm::kSmCompQ), 0x8u);
    EXPECT_EQ(In32(bm::kSmBitErr), 1u << 24);
    EXPECT_EQ(board->sm_cycles().data_read, 2176u);
}

// A run's cycles reach the devices as the clock passes them: in between the
// bus, the page buffer and the address words being read are the run's.
TEST_F(SmTest, RunOwnsTheBusItsBufferAndAddressWordsUntilItEnds)
{
    const auto page = Pattern(2176, 2);
    LoadPage(bm::kBram, page);
    LoadAddr(false, {20, 20, 20, 20});
    Out32(bm::kSmStartAddr, 2176);
    Run(0x100);
    EXPECT_EQ(board->device(0)->counters().page_programs, 0u);
    EXPECT_TRUE(board->device(0)->PageErased(0, 20));
    // The other buffer and address set are free.
    LoadPage(bm::kBram3, page);
    LoadAddr(true, {21, 21, 21, 21});
    EXPECT_EQ(board->ModelErrors(), 0u);
    Out16(bm::kGangPort, 0xFF);
    (void)In16(bm::kGangPort);
    EXPECT_EQ(board->counters().sm_bus_conflicts, 2u);
    Out32(bm::kSmAddrMask, 0);
    EXPECT_EQ(board->counters().sm_bus_conflicts, 3u);
    Out32(bm::kSmAddrMask, 0xF0);
    EXPECT_EQ(board->counters().sm_bus_conflicts, 4u);
    Out32(bm::kBram + 64, 0);
    Out32(bm::kBram2 + 8, 0);
    EXPECT_EQ(board->counters().sm_buffer_conflicts, 2u);
    Out32(bm::kSmCtrl, In32(bm::kSmCtrl) | 0x100);  // a second start while busy
    EXPECT_EQ(board->counters().sm_busy_starts, 1u);
    EXPECT_EQ(Wait(), 0u);
    EXPECT_EQ(board->device(0)->ReadPage(0, 20), page);
    EXPECT_EQ(board->device(0)->counters().page_programs, 1u);
    // After the run the CPU has the bus again.
    (void)In16(bm::kGangPort);
    EXPECT_EQ(board->ModelErrors(), 7u);
}

// A run reads its page through the block-RAM multiplexer, from the source
// the input selection names; an accelerated FPGA has no page RAM to stream
// from.
TEST_F(SmTest, RunTakesItsPageOnlyThroughMultiplexerAndInput)
{
    struct Case {
        const char* name;
        std::uint32_t ms_ctrl, input;
        bool programmed;
    };
    const Case cases[] = {
        {"buffers", 0x80000000u, kInputBuffers, true},
        {"multiplexer off", 0, kInputBuffers, false},
        {"no page RAM to stream from", 0x80000000u, 0, false},
    };
    const auto page = Pattern(2176, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Out32(bm::kMsCtrl, c.ms_ctrl);
        LoadPage(bm::kBram, page);
        LoadAddr(false, {30, 30, 30, 30});
        Out32(bm::kSmStartAddr, 2176);
        Out32(bm::kSmCtrl, c.input | 0x100);
        EXPECT_EQ(Wait(), 0u);
        EXPECT_EQ(board->device(0)->ReadPage(0, 30) == page, c.programmed);
        EXPECT_EQ(board->counters().sm_source_errors, c.programmed ? 0u : 1u);
    }
}

// A poll and a block write in one call see and do what their loops of
// single accesses do: the same reads, time, conflicts and page, also when
// the run ends in the middle of them.
TEST_F(SmTest, PollAndBlockWriteMatchTheirLoops)
{
    struct Outcome {
        std::uint32_t timed_out, status;
        std::uint64_t ns, accesses, conflicts;
        std::vector<std::uint8_t> programmed;
        std::uint32_t buffer_word;
    };
    const auto page = Pattern(2176, 9);
    std::vector<std::uint32_t> words(2048);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint32_t>(i * 0x01010101u);
    const auto drive = [&](bool bulk) {
        SetUp();
        LoadPage(bm::kBram, page);
        LoadAddr(false, {40, 40, 40, 40});
        Out32(bm::kSmStartAddr, 2176);
        const std::uint64_t t0 = sim::Clock().now_ns();
        const std::uint64_t a0 = board->counters().cpu_accesses;
        Run(0x100);
        Outcome o{};
        // A poll that gives up while the run goes on, then the run's own
        // page buffer overwritten across the run's end.
        if (bulk) {
            o.timed_out = platform::PollIn(bm::kSmCtrl, 4, 0xFF, 0, 1000);
            platform::CopyToBus32(bm::kBram, words.data(), words.size());
            o.status = platform::PollIn(bm::kSmCtrl, 4, 0xFF, 0, 1000001);
        } else {
            for (int i = 0; i < 1000; ++i)
                if (((o.timed_out = In32(bm::kSmCtrl)) & 0xFF) == 0)
                    break;
            for (std::size_t i = 0; i < words.size(); ++i)
                Out32(bm::kBram + 4 * static_cast<std::uint32_t>(i), words[i]);
            for (int i = 0; i < 1000001; ++i)
                if (((o.status = In32(bm::kSmCtrl)) & 0xFF) == 0)
                    break;
        }
        o.ns = sim::Clock().now_ns() - t0;
        o.accesses = board->counters().cpu_accesses - a0;
        o.conflicts = board->counters().sm_buffer_conflicts;
        o.programmed = board->device(2)->ReadPage(0, 40);
        o.buffer_word = In32(bm::kBram + 4 * 2047);
        return o;
    };
    const Outcome loop = drive(false), bulk = drive(true);
    EXPECT_EQ(loop.timed_out & 0xFF, 1u);
    EXPECT_GT(loop.conflicts, 0u);
    EXPECT_LT(loop.conflicts, words.size());
    EXPECT_EQ(loop.programmed, page);
    EXPECT_EQ(bulk.timed_out, loop.timed_out);
    EXPECT_EQ(bulk.status, loop.status);
    EXPECT_EQ(bulk.ns, loop.ns);
    EXPECT_EQ(bulk.accesses, loop.accesses);
    EXPECT_EQ(bulk.conflicts, loop.conflicts);
    EXPECT_EQ(bulk.programmed, loop.programmed);
    EXPECT_EQ(bulk.buffer_word, loop.buffer_word);
}

// Runs of single-port reads, gang data writes and compares do and see what
// their loops of single accesses do: the same values, time, cycles,
// registers, device states and conflicts, with a state-machine run driving
// the bus across them, a device still busy, a read bit flip, a DUT with a
// page of its own, an empty socket and cycles past the page's end.
TEST_F(SmTest, CpuRunsMatchTheirLoops)
{
    struct Outcome {
        std::vector<std::uint16_t> read;
        std::vector<std::pair<std::size_t, std::uint16_t>> compares;
        std::uint64_t ns = 0, accesses = 0, conflicts = 0, busy_violations = 0;
        std::uint64_t data_read = 0, data_write = 0, status_poll = 0;
        std::uint16_t dut_data[4] = {}, cmp = 0;
        std::vector<std::uint8_t> programmed[3];
    };
    const auto page = Pattern(2176, 3), other = Pattern(2176, 77);
    const auto drive = [&](bool runs) {
        SetUp();
        board->Insert(3, nullptr);
        for (int k = 0; k < 3; ++k)
            board->device(k)->WritePage(0, 9, k == 1 ? other : page);
        sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
        flip.block = 0;
        flip.page = 9;
        flip.offset = 700;
        flip.mask = 0x10;
        board->device(2)->AddFault(flip);
        Outcome o;
        const std::uint64_t t0 = sim::Clock().now_ns(), a0 = board->counters().cpu_accesses;
        // A program run owns the bus through the CPU's runs: started with
        // every chip enable high it reaches no device, its status never
        // matches and it lasts until its time-out.
        LoadPage(bm::kBram, page);
        LoadAddr(false, {40, 40, 40, 40});
        Out32(bm::kSmStartAddr, 2176);
        Out32(bm::kFpgaCtrl, In32(bm::kFpgaCtrl) | 0xF);
        Run(0x100);
        Out32(bm::kFpgaCtrl, In32(bm::kFpgaCtrl) & ~0xFu);
        // The read starts while the devices are still busy: the first
        // reads come before the page is in the register.
        Out16(bm::kSocket, static_cast<std::uint16_t>((In16(bm::kSocket) & ~0x300) | 2 << 8));
        Cmd(0x00);
        PageAddr({9, 9, 9, 9});
        Cmd(0x30);
        o.read.resize(2200);
        if (runs) {
            platform::InRun16(bm::kSinglePort, o.read.data(), 1100);
            std::vector<std::uint8_t> low(1100);
            platform::InRun16(bm::kSinglePort, low.data(), low.size());
            std::copy(low.begin(), low.end(), o.read.begin() + 1100);
        } else {
            for (auto& v : o.read)
                v = In16(bm::kSinglePort);
        }
        // Compares of the page from its start: the runs stop where a DUT
        // differs.
        Cmd(0x00);
        PageAddr({9, 9, 9, 9});
        Cmd(0x30);
        WaitReady(40);
        Cmd(0x00);
        std::size_t at = 0;
        while (at < page.size()) {
            std::uint16_t last = 0;
            std::size_t done = 0;
            if (runs) {
                done = platform::CompareRun16(bm::kCmpData, bm::kGangPort, page.data() + at, page.size() - at, &last);
            } else {
                while (at + done < page.size() && !last)
                    last = Compare(page[at + done++]);
            }
            o.compares.emplace_back(done, last);
            at += done;
        }
        // A gang write past the page's end on block 11.
        Cmd(0x80);
        PageAddr({11, 11, 11, 11});
        std::vector<std::uint8_t> data = Pattern(2190, 41);
        if (runs) {
            platform::OutRun16(bm::kGangPort, data.data(), data.size());
        } else {
            for (std::uint8_t b : data)
                Out16(bm::kGangPort, b);
        }
        Cmd(0x10);
        WaitReady(750);
        Wait();
        o.ns = sim::Clock().now_ns() - t0;
        o.accesses = board->counters().cpu_accesses - a0;
        o.conflicts = board->counters().sm_bus_conflicts;
        for (int k = 0; k < 3; ++k) {
            o.busy_violations += board->device(k)->counters().busy_violations;
            o.programmed[k] = board->device(k)->ReadPage(0, 11);
        }
        o.data_read = board->cpu_cycles().data_read;
        o.data_write = board->cpu_cycles().data_write;
        o.status_poll = board->cpu_cycles().status_poll;
        for (int k = 0; k < 4; ++k)
            o.dut_data[k] = In16(bm::kDutData0 + 2 * k);
        o.cmp = In16(bm::kCmpData);
        return o;
    };
    const Outcome loop = drive(false), runs = drive(true);
    // The loops saw what the runs must: conflicts, a busy device, the
    // selected DUT's page, the flip and the other page.
    EXPECT_GT(loop.conflicts, 0u);
    EXPECT_GT(loop.busy_violations, 0u);
    EXPECT_EQ(loop.read[0], page[0]);
    EXPECT_EQ(loop.read[700], page[700] ^ 0x10);
    EXPECT_EQ(loop.read[2000], page[2000]);
    EXPECT_EQ(loop.read[2199], 0xFF);
    EXPECT_GT(loop.compares.size(), 2u);
    EXPECT_EQ(loop.programmed[0], Pattern(2176, 41));

    for (std::size_t i = 0; i < loop.read.size(); ++i)
        ASSERT_EQ(runs.read[i] & (i < 1100 ? 0xFFFF : 0xFF), loop.read[i] & (i < 1100 ? 0xFFFF : 0xFF)) << i;
    EXPECT_EQ(runs.compares, loop.compares);
    EXPECT_EQ(runs.ns, loop.ns);
    EXPECT_EQ(runs.accesses, loop.accesses);
    EXPECT_EQ(runs.conflicts, loop.conflicts);
    EXPECT_EQ(runs.busy_violations, loop.busy_violations);
    EXPECT_EQ(runs.data_read, loop.data_read);
    EXPECT_EQ(runs.data_write, loop.data_write);
    EXPECT_EQ(runs.status_poll, loop.status_poll);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(runs.dut_data[k], loop.dut_data[k]) << k;
    EXPECT_EQ(runs.cmp, loop.cmp);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(runs.programmed[k], loop.programmed[k]) << k;
}

// While reads are judged, a device notes the bytes it shifts out that are
// not what was programmed at that page and column: a read bit flip, a mark
// a fault wore; a page read right, an erased page and an unjudged read note
// nothing.
TEST_F(BoardTest, ReadJudgementNotesBytesUnlikeWhatWasProgrammed)
{
    const auto page = Pattern(2176, 5);
    ProgramPage({4, 4, 4, 4}, page);
    ASSERT_GT(WaitReady(750), 0);
    sim::NandDevice* dev = board->device(1);
    sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
    flip.block = 0;
    flip.page = 4;
    flip.offset = 300;
    flip.mask = 0x04;
    dev->AddFault(flip);
    sim::NandFault wear{sim::NandFaultKind::MarkChange};
    wear.block = 0;
    wear.value = 0x00;
    wear.after_programs = 2;
    dev->AddFault(wear);
    ProgramPage({0, 0, 0, 0}, page);  // block 0 page 0: its mark wears at once
    ASSERT_GT(WaitReady(750), 0);
    ASSERT_EQ(dev->ReadPage(0, 0)[2048], 0x00);

    const auto read_page = [&](std::uint32_t row, std::uint32_t words) {
        ReadStart({row, row, row, row});
        for (std::uint32_t i = 0; i < words; ++i)
            (void)In16(bm::kGangPort);
    };
    read_page(4, 2176);  // not judged
    EXPECT_EQ(dev->read_judgement().bytes, 0u);

    dev->JudgeReads(true);
    read_page(65, 2176);  // erased
    read_page(4, 250);    // the flip lies past what is read
    EXPECT_EQ(dev->read_judgement().bytes, 0u);
    EXPECT_EQ(board->device(0)->read_judgement().bytes, 0u);
    read_page(4, 2176);
    read_page(0, 2176);
    read_page(4, 2176);
    const sim::NandDevice::ReadJudgement& j = dev->read_judgement();
    EXPECT_EQ(j.pages, 2u);
    EXPECT_EQ(j.bytes, 3u);
    EXPECT_EQ(j.block, 0u);
    EXPECT_EQ(j.page, 4u);
    EXPECT_EQ(j.byte, 300u);
    EXPECT_EQ(j.got, page[300] ^ 0x04);
    EXPECT_EQ(j.want, page[300]);

    // Programmed again, the worn page's overlay keeps what was programmed;
    // erased, the block is judged as erased.
    dev->JudgeReads(true);
    ProgramPage({0, 0, 0, 0}, std::vector<std::uint8_t>(2176, 0x0F));
    ASSERT_GT(WaitReady(750), 0);
    read_page(0, 2176);
    EXPECT_EQ(dev->read_judgement().bytes, 1u);
    EXPECT_EQ(dev->read_judgement().want, page[2048] & 0x0F);
    dev->EraseBlockRaw(0);
    dev->JudgeReads(true);
    read_page(0, 2176);
    EXPECT_EQ(dev->read_judgement().bytes, 0u);
}

// The module's delay loops cost the board's CPU its time per pass.
TEST_F(BoardTest, DelayLoopPassesChargeTheClock)
{
    const std::uint64_t t0 = sim::Clock().now_ns(), a0 = board->counters().cpu_accesses;
    platform::CpuSpin(10);
    EXPECT_EQ(sim::Clock().now_ns() - t0, 10 * board->timing().cpu_spin_pass_ns);
    EXPECT_EQ(board->counters().cpu_accesses, a0);
    board.reset();
    const std::uint64_t t1 = sim::Clock().now_ns();
    platform::CpuSpin(10);
    EXPECT_EQ(sim::Clock().now_ns(), t1);
}

TEST_F(SmTest, BusyWaitRegisterOnlyOnTypesWithTheDelay)
{
    Out32(bm::kSmBusyWait, 480);
    EXPECT_EQ(In32(bm::kSmBusyWait), 480u);
    sim::BoardConfig cfg;
    cfg.fpga_type = 0xF111;
    cfg.fpga_revision = 5;
    Make(cfg);
    Out32(bm::kSmBusyWait, 480);
    EXPECT_EQ(In32(bm::kSmBusyWait), 0u);
}

// --- mass-storage loader -----------------------------------------------------

class LoaderTest : public BoardTest {
protected:
    void SetUp() override
    {
        sim::BoardConfig cfg;
        cfg.fpga_type = 0xF117;
        cfg.fpga_revision = 2;
        Make(cfg);
        stream = Pattern(64 * 1024, 1);
        board->stream_read = [this](std::uint8_t* dst, std::size_t n) {
            const std::size_t k = std::min(n, stream.size() - pos);
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(pos), k, dst);
            pos += k;
            return k;
        };
    }
    void Load(int pages)
    {
        const std::uint32_t v = In32(bm::kMsCtrl);
        Out32(bm::kMsCtrl, (v & ~0x3F000000u) | std::uint32_t(pages - 1) << 24 | 0x20000);
    }
    void WaitDone()
    {
        while (In32(bm::kMsCtrl) & 0x400) {
        }
    }
    std::vector<std::uint8_t> stream;
    std::size_t pos = 0;
};

TEST_F(LoaderTest, LoadsWrapInsideTheRing)
{
    Out32(bm::kMsCtrl, In32(bm::kMsCtrl) | 0x800000);
    Out32(bm::kMsBramAddr, 0x4000 * 2);
    EXPECT_EQ(In32(bm::kMsBramAddr) & ~7u, 0x8000u);
    EXPECT_EQ(In32(bm::kMsCtrl) & 0x4000, 0x4000u);  // filling the upper half
    const std::uint64_t t0 = sim::Clock().now_ns();
    Load(8);
    EXPECT_EQ(In32(bm::kMsCtrl) & 0x400, 0x400u);
    WaitDone();
    // 4 KiB at 40 MB/s.
    EXPECT_NEAR(double(sim::Clock().now_ns() - t0), 102400.0, 200.0);
    EXPECT_EQ(In32(bm::kSbRamWindow + 0x4000),
              std::uint32_t(stream[0]) << 24 | stream[1] << 16 | stream[2] << 8 | stream[3]);
    EXPECT_EQ(In32(bm::kSbRamWindow + 0x0000) >> 24, stream[0x800]);
    EXPECT_EQ(In32(bm::kMsBramAddr) & ~7u, 0x0800u * 2);
    EXPECT_EQ(In32(bm::kMsCtrl) & 0x3800, 0u);
}

// A wrapping load longer than the ring goes round it and overwrites its own
// first bytes: the ring holds the load's last 18,432 bytes.
TEST_F(LoaderTest, WrappingLoadLongerThanTheRingKeepsItsLastBytes)
{
    Out32(bm::kMsCtrl, In32(bm::kMsCtrl) | 0x800000);
    Out32(bm::kMsBramAddr, 0x4000 * 2);
    Load(64);  // 32 KiB from ring offset 0x4000
    WaitDone();
    const std::vector<std::uint8_t> ram = board->SbRam();
    for (std::uint32_t at : {0x0u, 0x3FFFu, 0x4000u, 0x47FFu}) {
        // Ring offset `at` last took load byte i with (0x4000 + i) % 0x4800 == at.
        std::uint32_t i = (at + 0x4800 - 0x4000) % 0x4800;
        while (i + 0x4800 < 64 * 512)
            i += 0x4800;
        EXPECT_EQ(ram[at], stream[i]) << "ring offset " << at;
    }
    EXPECT_EQ(In32(bm::kMsCtrl) & 0x3800, 0u);
}

// As for the state machine: a poll of the loader and a block write into the
// page RAM across the end of a load do what their loops do.
TEST_F(LoaderTest, PollAndBlockWriteMatchTheirLoops)
{
    const std::vector<std::uint32_t> words(1024, 0x5A5A5A5Au);
    const auto drive = [&](bool bulk) {
        SetUp();
        pos = 0;
        const std::uint64_t t0 = sim::Clock().now_ns();
        Load(2);  // 1,024 bytes at ring offset 0: 25.6 us
        std::uint32_t busy = 0, done = 0;
        if (bulk) {
            busy = platform::PollIn(bm::kMsCtrl, 4, 0x400, 0, 100);
            platform::CopyToBus32(bm::kSbBram, words.data(), words.size());
            done = platform::PollIn(bm::kMsCtrl, 4, 0x400, 0, 750002);
        } else {
            for (int i = 0; i < 100; ++i)
                if (((busy = In32(bm::kMsCtrl)) & 0x400) == 0)
                    break;
            for (std::size_t i = 0; i < words.size(); ++i)
                Out32(bm::kSbBram + 4 * static_cast<std::uint32_t>(i), words[i]);
            for (int i = 0; i < 750002; ++i)
                if (((done = In32(bm::kMsCtrl)) & 0x400) == 0)
                    break;
        }
        EXPECT_EQ(busy & 0x400, 0x400u);
        EXPECT_EQ(done & 0x400, 0u);
        return std::make_pair(sim::Clock().now_ns() - t0, board->SbRam());
    };
    const auto loop = drive(false), bulk = drive(true);
    EXPECT_EQ(bulk.first, loop.first);
    EXPECT_EQ(bulk.second, loop.second);
    // The load landed over the words written before it ended, and the words
    // written after it are there.
    EXPECT_EQ(loop.second[0], stream[0]);
    EXPECT_EQ(loop.second[1020], 0x5A);
}

TEST_F(LoaderTest, OverrunWithoutWrapAndShortStreamRaiseErrorFlags)
{
    Out32(bm::kMsBramAddr, 0x4600 * 2);
    Load(2);
    WaitDone();
    EXPECT_EQ(In32(bm::kMsCtrl) & 0x3800, 0x2000u);
    // What fits lands up to the ring's end; nothing wraps to its start.
    const std::vector<std::uint8_t> ram = board->SbRam();
    EXPECT_TRUE(std::equal(ram.begin() + 0x4600, ram.end(), stream.begin()));
    EXPECT_EQ(ram[0], 0);
    pos = stream.size() - 100;
    Out32(bm::kMsBramAddr, 0);
    Load(1);
    WaitDone();
    EXPECT_EQ(In32(bm::kMsCtrl) & 0x3800, 0x1000u);
}

TEST_F(LoaderTest, RunProgramsStraightFromTheRing)
{
    Out32(bm::kSmCount, 4 | 0x10 | 0x300);
    Out32(bm::kSmDataMask, 0xFF);
    Out32(bm::kSmAddrMask, 0xF0);
    Out16(bm::kCmpData, 0xC0);
    Out16(bm::kCmpMask, static_cast<std::uint16_t>(~0xC1));
    Out32(bm::kMsCtrl, In32(bm::kMsCtrl) | 0x80800000u);  // state machine's block RAM, wrap
    Out32(bm::kMsBramAddr, 0x4000 * 2);
    Load(5);  // 2,560 bytes from ring offset 0x4000, wrapping
    WaitDone();
    for (int j = 0; j < 5; ++j)
        Out32(bm::kBram2 + 4 * j, j == 2 ? 0x0A0A0A0Au : 0);
    Out32(bm::kSmStartAddr, 2176);
    Out32(bm::kSmBramAddr, 0x4000);
    Out32(bm::kSmCtrl, 0x100);
    while (In32(bm::kSmCtrl) & 0xFF) {
    }
    const std::vector<std::uint8_t> want(stream.begin(), stream.begin() + 2176);
    EXPECT_EQ(board->device(0)->ReadPage(0, 10), want);
    EXPECT_EQ(board->device(3)->ReadPage(0, 10), want);

    // From the page buffers the same run does not wrap round the ring: the
    // lines past the RAM's end float high.
    for (int j = 0; j < 5; ++j)
        Out32(bm::kBram2 + 4 * j, j == 2 ? 0x0B0B0B0Bu : 0);
    Out32(bm::kSmCtrl, 0x20000 | 0x100);
    while (In32(bm::kSmCtrl) & 0xFF) {
    }
    const auto got = board->device(0)->ReadPage(0, 11);
    EXPECT_TRUE(std::equal(want.begin(), want.begin() + 0x800, got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + 0x800, got.end(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(board->ModelErrors(), 0u);
}

}  // namespace

// --- the whole programmer ------------------------------------------------------

#include "frame/LM_Phapi.h"
#include "sim/programmer.h"

namespace {

TEST(Programmer, EmptySocketsAndHostSocketStatesReachTheSocketRegister)
{
    sim::ProgrammerConfig cfg;
    cfg.sockets[1].populated = false;
    cfg.sockets[3].bad_blocks = {7};
    sim::Programmer p(cfg);
    EXPECT_EQ(ActiveDUTMaskGet(), 0xD);
    EXPECT_EQ(p.device(1), nullptr);
    EXPECT_EQ(p.device(3)->MarkByte(7, 1), 0x00);
    p.host().SocketStateSet(4, 4);  // socket 4 = DUT 1
    EXPECT_EQ(ActiveDUTMaskGet(), 0xC);
    EXPECT_TRUE(p.host().EventLog().empty());
}

}  // namespace
