// Job initialization, power-up with identification and the bad-block scan,
// the scheme's notifications, and power-down.
#include <gtest/gtest.h>

#include <algorithm>

#include "bus_tap.h"
#include "frame/LM_Phapi.h"
#include "nand_rig.h"
#include "recording_scheme.h"

using namespace nandtest;

namespace {

// Runs initialization, power-up, ID check, read and power-down of the NAND algorithm against model
// devices and compares what the host, the scheme and the bus saw with exact expected values. Most
// tests build a Rig on the board made here, change host settings or devices, run a step and then
// read the mis-compares, the event log or the tapped bus cycles. Settings go in before Init or
// Start, because initialization reads them. The logs are cleared just before the step under test,
// so that start-up entries don't count. DUT 1 has bad blocks 3 and 700, DUT 2 block 5, DUT 3 none
// and DUT 4 blocks 3 and 1,000, so block 3 is shared by two devices.
sim::ProgrammerConfig FourSockets(sim::ProgrammerConfig base = sim::ProgrammerConfig::Standard())
{
    return Config(base, {{{3, 700}, {5}, {}, {3, 1000}}});
}

TEST(StdNandPowerUp, ScansMarksAndNotifiesTheSchemeInOrder)
{
    Rig rig(FourSockets());
    rig.host().SetValue("Bad block handling type", kRecordingSchemeId);
    // The recording is shared by the tests of the program, so calls left by an earlier one would
    // break the comparison of the whole list.
    Recording().calls.clear();
    ASSERT_FALSE(rig.Init().failed());
    // The tap is attached after Init, so the command counts below cover power-up alone.
    BusTap tap(rig.prog.board());
    ASSERT_FALSE(rig.PowerUp().failed());

    // Blocks are reported in ascending order, once per block with a merged mask: block 3 is bad on
    // DUT 1 (0x1) and DUT 4 (0x8), which gives a single call with 0x9. The closing three
    // notifications come only after the last block.
    const std::vector<std::string> expected = {
        "NewDevicesNotify",         "ReportBadBlock(0x9,3)", "ReportBadBlock(0x2,5)", "ReportBadBlock(0x1,700)",
        "ReportBadBlock(0x8,1000)", "ReportBackBadBlock",    "PostBadBlockInfo",      "BadBlocksReadNotify",
    };
    EXPECT_EQ(Recording().calls, expected);

    // Per-block bad-block bytes: bit i for DUT i+1.
    const std::uint8_t* t = rig.nand->m_PrimaryBadBlockInfo_p;
    EXPECT_EQ(t[3], 0x9);
    EXPECT_EQ(t[5], 0x2);
    EXPECT_EQ(t[700], 0x1);
    EXPECT_EQ(t[1000], 0x8);
    // Five marks make four non-zero bytes, since DUT 1 and DUT 4 share the byte of block 3.
    EXPECT_EQ(std::count_if(t, t + 1024, [](std::uint8_t b) { return b != 0; }), 4);

    // The scheme's socket lists.
    BadBlockMgr* s = rig.nand->m_bb_mgr_p;
    // The lists are per DUT with index 0 for DUT 1, and hold its blocks in ascending order. The
    // count is asserted first because the two entries are read next.
    ASSERT_EQ(s->m_bad_blk_num[0], 2u);
    EXPECT_EQ(s->m_bad_blk_list[0][0].bad_block, 3u);
    EXPECT_EQ(s->m_bad_blk_list[0][1].bad_block, 700u);
    EXPECT_EQ(s->m_bad_blk_num[2], 0u);

    // 256 identification reads, then one safety read before each block's
    // marks.
    const auto cmds = tap.Commands();
    const auto firstConfirm = std::find(cmds.begin(), cmds.end(), 0x30);
    // The first 0x30 confirms the mark read of block 0, so the commands before it hold the 256
    // identification reads and one safety read. The total of 1,280 then shows that the second mark
    // page of a block gets no ID read of its own.
    EXPECT_EQ(std::count(cmds.begin(), firstConfirm, 0x90), 256 + 1);
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0x90), 256 + 1024);

    // The first mark read: block 0 page 0 at column 2,048 (C0 0x00, C1 0x08);
    // block 3 page 1 sends row 0xC1.
    auto it = tap.cycles.begin();
    // A 0x00 command counts only if the second address cycle after it carries 8, the high column
    // byte of 2,048. The bound on it + 2 keeps the look-ahead inside the recording.
    for (; it + 2 < tap.cycles.end(); ++it)
        if (it->kind == Cycle::Cmd && it->bytes[0] == 0x00 && (it + 2)->kind == Cycle::Addr && (it + 2)->bytes[0] == 8)
            break;
    std::vector<std::array<std::uint8_t, 4>> addr;
    // Collects the run of address cycles after the command. An entry holds one byte per DUT, and
    // equal bytes mean that the four devices got the same address.
    for (++it; it != tap.cycles.end() && it->kind == Cycle::Addr; ++it)
        addr.push_back(it->bytes);
    ASSERT_EQ(addr.size(), 4u);
    EXPECT_EQ(addr[0], (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(addr[1], (std::array<std::uint8_t, 4>{8, 8, 8, 8}));
    EXPECT_EQ(addr[2], (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    // The iterator stops at the first cycle that is no address, which may be the end of the
    // recording, so this is asserted before it is dereferenced.
    ASSERT_TRUE(it != tap.cycles.end());
    EXPECT_EQ(it->kind, Cycle::Cmd);
    EXPECT_EQ(it->bytes[0], 0x30);
    bool sawRow = false;
    // The row is block times 64 plus page: 3 * 64 + 1 = 193 = 0xC1. The 0x08 in the cycle before
    // it is the high column byte, which ties the match to a mark read and shows that page 1 is
    // read as well as page 0.
    for (std::size_t i = 0; i + 2 < tap.cycles.size(); ++i)
        if (tap.cycles[i].kind == Cycle::Addr && tap.cycles[i].bytes[0] == 0x08 &&
            tap.cycles[i + 1].kind == Cycle::Addr && tap.cycles[i + 1].bytes[0] == 0xC1)
            sawRow = true;
    EXPECT_TRUE(sawRow);

    // Supplies 1 and 3 wait for supply 2, which applies all three.
    const auto& sup = rig.host().SupplyCalls();
    // Later supply calls are allowed; only the order 1, 3, 2 at the start and the apply flags are
    // fixed.
    ASSERT_GE(sup.size(), 3u);
    EXPECT_EQ(sup[0].supply, 1);
    EXPECT_EQ(sup[0].level, 330);
    EXPECT_EQ(sup[0].apply, 0);
    EXPECT_EQ(sup[1].supply, 3);
    EXPECT_EQ(sup[2].supply, 2);
    EXPECT_EQ(sup[2].apply, 1);
}

TEST(StdNandPowerUp, SafetyIdCheckOffReadsNoId)
{
    Rig rig(FourSockets());
    rig.host().SetValue("forcely close safety ID check", 1);
    ASSERT_FALSE(rig.Init().failed());
    BusTap tap(rig.prog.board());
    ASSERT_FALSE(rig.PowerUp().failed());
    const auto cmds = tap.Commands();
    // The setting drops the 256 identification reads as well as the read before each block. The
    // scan itself must still run, which the 0x9 of block 3 shows.
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0x90), 0);
    EXPECT_EQ(rig.nand->m_PrimaryBadBlockInfo_p[3], 0x9);
}

// A socket whose device answers another maker code.
std::unique_ptr<sim::NandDevice> WrongMaker()
{
    sim::NandGeometry g;
    // The first byte is 0xEC where the check expects 0x98, the value the mis-compare below
    // carries.
    g.id = {0xEC, 0xF1, 0x80, 0x15, 0x72};
    return std::make_unique<sim::NandDevice>(g);
}

TEST(StdNandIdCheck, MismatchOnOneSocketIsReportedAndTheHostObeyed)
{
    for (bool end : {false, true}) {
        Rig rig(FourSockets());
        ASSERT_NO_FATAL_FAILURE(rig.Start());
        // Index 1 is DUT 2, hence mask 0x2 below. The device is swapped after Start, so power-up
        // still sees the right one and the only mismatch comes from IDCheck.
        rig.prog.board().Insert(1, WrongMaker());
        rig.host().ClearLogs();
        rig.host().SetMisComparePolicy(end ? sim::MisComparePolicy::End : sim::MisComparePolicy::Continue);
        const auto r = rig.IDCheck();
        ASSERT_FALSE(r.failed());
        const auto& mc = rig.host().MisCompares();
        ASSERT_EQ(mc.size(), 1u) << "end=" << end;
        EXPECT_EQ(mc[0].op, AlgorithmTypes::ID_CHECK);
        EXPECT_EQ(mc[0].dut_mask, 0x2);
        EXPECT_EQ(mc[0].address, 0u);
        EXPECT_EQ(mc[0].data, 0x98);
        // The result has the opposite sense to Program and Verify, where 0 stands for a good run:
        // here 1 means go on and 0 means the host chose to end.
        EXPECT_EQ(r.result, end ? 0 : 1);
    }
}

TEST(StdNandIdCheck, ExtraIdsAreComparedByTheHostsCheckOnly)
{
    Rig rig(FourSockets());
    // Two extra IDs are asked for but only the first gets a value. The second falls back to
    // 0xFFFF, as the event log line shows.
    rig.host().SetValue("extra ID: check extra IDs", 2);
    rig.host().SetValue("extra ID: 1th ID value", 0x80);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    EXPECT_TRUE(rig.host().MisCompares().empty());  // the power-up loop compares two bytes only
    EXPECT_TRUE(rig.EventLogHas("check #2 extra IDs: _0x80_0xFFFF"));
    rig.host().ClearLogs();
    rig.host().SetMisComparePolicy(sim::MisComparePolicy::End);
    const auto r = rig.IDCheck();
    ASSERT_EQ(rig.host().MisCompares().size(), 1u);
    // The low byte is the index of the extra ID: index 0 matches with 0x80, index 1 fails. No ID
    // byte can equal 0xFFFF, so the four DUTs fail together with mask 0xF.
    EXPECT_EQ(rig.host().MisCompares()[0].address, 0xED01u);
    EXPECT_EQ(rig.host().MisCompares()[0].data, 0xFFFF);
    EXPECT_EQ(rig.host().MisCompares()[0].dut_mask, 0xF);
    EXPECT_EQ(r.result, 0);
}

TEST(StdNandAccess, BusyDeviceIsReportedAfterExactlyThePollCount)
{
    Rig rig(FourSockets());
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    sim::NandFault stuck{sim::NandFaultKind::StuckBusy};
    stuck.block = 7;
    stuck.page = 0;
    // The fault fires once, on DUT 3 (mask 0x4). That device has no bad blocks, so logical block 7
    // is its physical block 7 and the address is 7 << 12 = 0x7000.
    stuck.times = 1;
    rig.dev(2).AddFault(stuck);
    rig.host().ClearLogs();
    rig.host().Image() = PatternImage(8);
    BusTap tap(rig.prog.board());
    const auto r = rig.Read(rig.Window(7, 1));
    ASSERT_FALSE(r.failed());
    const auto& mc = rig.host().MisCompares();
    ASSERT_FALSE(mc.empty());
    EXPECT_EQ(mc[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(mc[0].dut_mask, 0x4);
    EXPECT_EQ(mc[0].address, 0x7000u);
    // Gang reads between the first READ STATUS after READ CONFIRM and the
    // next command: the read poll count of the definition.
    std::size_t i = 0;
    // The scan goes to the read confirm first and only then to the status command, so that a 0x70
    // sent earlier can't be taken for the poll of this read.
    while (i < tap.cycles.size() && !(tap.cycles[i].kind == Cycle::Cmd && tap.cycles[i].bytes[0] == 0x30))
        ++i;
    while (i < tap.cycles.size() && !(tap.cycles[i].kind == Cycle::Cmd && tap.cycles[i].bytes[0] == 0x70))
        ++i;
    int reads = 0;
    for (++i; i < tap.cycles.size() && tap.cycles[i].kind != Cycle::Cmd; ++i)
        if (tap.cycles[i].kind == Cycle::GangRead)
            ++reads;
    // The stuck device never reports ready, so the loop uses up its whole count; one read fewer or
    // more fails the test.
    EXPECT_EQ(reads, 30);
}

TEST(StdNandAccess, SetDutsStateSwitchesSocketsOffAndBackOn)
{
    Rig rig(FourSockets());
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    // The first argument is the state and the second the socket. Sockets count in the opposite
    // direction to DUTs: socket 2 holds DUT 3, and socket 1 holds DUT 4.
    rig.host().SocketStateSet(4, 2);  // the host's own choice: DUT 3 off
    EXPECT_FALSE(rig.nand->SetDutsState(0));
    for (int socket = 1; socket <= 4; ++socket)
        EXPECT_NE(rig.host().SocketState(socket), 1) << socket;
    // 0xB is DUTs 1, 2 and 4, the ones this call switched off. DUT 3 was off already and stays out
    // of the mask, which is how the call with 0xFF knows to leave socket 2 alone.
    EXPECT_EQ(rig.nand->m_DisabledDuts, 0xBu);
    EXPECT_TRUE(rig.nand->SetDutsState(0xFF));
    EXPECT_EQ(rig.host().SocketState(1), 1);
    EXPECT_NE(rig.host().SocketState(2), 1);  // not switched on by the algorithm
    EXPECT_EQ(rig.host().SocketState(3), 1);
    EXPECT_EQ(rig.host().SocketState(4), 1);
    EXPECT_EQ(rig.nand->m_DisabledDuts, 0u);
}

TEST(StdNandPowerDown, ChangedMarksAreReportedOnceForSocketsStillOn)
{
    Rig rig(FourSockets());
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    // Both marks are added after Start, so the table from power-up has 0 for blocks 40 and 50 and
    // the scan at power-down finds the difference.
    rig.dev(1).MarkFactoryBad(40);  // DUT 2
    rig.dev(3).MarkFactoryBad(50);  // DUT 4, whose socket the host then switches off
    rig.host().SocketStateSet(4, 1);
    rig.host().ClearLogs();
    ASSERT_FALSE(rig.PowerDown().failed());
    std::vector<std::string> lines;
    for (const auto& l : rig.host().EventLog())
        if (l.find("Inconsistent Bad Block Info") != std::string::npos)
            lines.push_back(l);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Inconsistent Bad Block Info: Block 40 was 0x0, now it's 0x2\n");
    // The mis-compare carries address 0 and data 0 whatever block changed; the block number is
    // only in the event log line.
    ASSERT_EQ(rig.host().MisCompares().size(), 1u);
    const auto& mc = rig.host().MisCompares()[0];
    EXPECT_EQ(mc.op, AlgorithmTypes::READ);
    EXPECT_EQ(mc.dut_mask, 0x2);
    EXPECT_EQ(mc.address, 0u);
    EXPECT_EQ(mc.data, 0);
}

TEST(StdNandPowerDown, NoMarkCheckWhenTheSettingIsOff)
{
    Rig rig(FourSockets());
    rig.host().SetValue("Check BB Marker In DataFile", 0);
    ASSERT_NO_FATAL_FAILURE(rig.Start());
    // The same change as in the test before, which is reported there; here the setting alone keeps
    // it quiet.
    rig.dev(1).MarkFactoryBad(40);
    rig.host().ClearLogs();
    ASSERT_FALSE(rig.PowerDown().failed());
    EXPECT_FALSE(rig.EventLogHas("Inconsistent Bad Block Info"));
    EXPECT_TRUE(rig.host().MisCompares().empty());
}

// One row of the table: settings are written first, then the names in removed are deleted, then
// the job type is set. Initialization must stop with exactly this code and text.
struct SetupCase {
    const char* name;
    std::vector<std::pair<const char*, std::uint32_t>> settings;
    std::vector<const char*> removed;
    int jobType;
    std::uint32_t code;
    const char* text;
};

TEST(StdNandInitialize, SetupErrorsStopWithTheirTexts)
{
    const SetupCase cases[] = {
        {"missing scheme", {}, {"Bad block handling type"}, 1, 553, "Missing parameter: Bad block handling type"},
        {"unknown scheme", {{"Bad block handling type", 2}}, {}, 1, 553, "Unsupported Bad block handling type ID=0x 2"},
        {"mark style",
         {{"Bad block handling type", kRecordingSchemeId}, {"bad block detection", 1}},
         {},
         1,
         553,
         "Error: Unknown BB MARK STYLE"},
        {"verify level", {{"Verify Level", 75}}, {}, 1, 553, "Unexpected setting for Verify Level"},
        {"verify after",
         {{"Verify After Programming", 2}},
         {},
         1,
         553,
         "Unexpected setting for Verify After Programming"},
        {"fill00 in verify job",
         {{"Fill00 to Initial BB", 1}},
         {},
         2,
         553,
         "\"Fill00 to Initial BB\" can only be used in Program Job"},
        {"page allowance",
         {{"Error bits allowed in one page", 15}},
         {},
         1,
         553,
         "Error bits allowed per page exceeds maximum of 14"},
    };
    for (const auto& c : cases) {
        // The unknown mark style is set for every row but matters only where the recording scheme
        // is selected.
        Recording().style = 7;
        Rig rig(FourSockets(sim::ProgrammerConfig::Accelerated(0xF110, 6)));
        for (const auto& s : c.settings)
            rig.host().SetValue(s.first, s.second);
        for (const char* n : c.removed)
            rig.host().RemoveSetting(n);
        rig.host().SetJobType(c.jobType);
        const auto r = rig.Init();
        // Put back before the first ASSERT, which returns from the test on failure and would leave
        // style 7 in the shared recording for later tests.
        Recording().style = BBMARK_DEFAULT;
        ASSERT_TRUE(r.failed()) << c.name;
        EXPECT_EQ(r.error->code, c.code) << c.name;
        EXPECT_EQ(r.error->text, c.text) << c.name;
    }
}

TEST(StdNandInitialize, SettingsTakeTheirDefaultsAndLimits)
{
    Rig rig(FourSockets());
    // 1,024 is the device's block count, so the default of 20 stays. 1,023 is the largest value
    // taken, as the second Init shows.
    rig.host().SetValue("BB: max allowed", 1024);  // not below the device's blocks: ignored
    rig.host().SetValue("Verify Level", 25);
    ASSERT_FALSE(rig.Init().failed());
    EXPECT_EQ(rig.nand->m_BlkBadMax, 20u);
    // A level of 25 percent gives a step of 100 / 25 = 4.
    EXPECT_EQ(rig.nand->m_VerifyStep, 4);
    EXPECT_EQ(rig.nand->m_ErrorBitsAllowedPerChip, 0x0FFFFFFFu);
    EXPECT_EQ(rig.nand->m_BadBlkmarkOffset, 0u);
    EXPECT_EQ(rig.nand->m_DefaultBBMarkCompMask, 0xFF00);
    EXPECT_EQ(rig.nand->AlgoTypeGet(), 5u);
    EXPECT_EQ(rig.nand->AlgoTypeWord(), 0x80000005u);
    // Init runs again on the same object and must take the new value rather than keep the 20 from
    // before.
    rig.host().SetValue("BB: max allowed", 1023);
    ASSERT_FALSE(rig.Init().failed());
    EXPECT_EQ(rig.nand->m_BlkBadMax, 1023u);
}

TEST(StdNandInitialize, SkipFreePagesDisablesSuperBoost)
{
    Rig rig(FourSockets(sim::ProgrammerConfig::NandSB()));
    ASSERT_FALSE(rig.Init().failed());
    // Checked before the setting is made, so the loss of Super-Boost below can only come from the
    // setting and not from the board.
    EXPECT_TRUE(rig.nand->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
    rig.host().SetValue("Skip Free Pages", 1);
    ASSERT_FALSE(rig.Init().failed());
    EXPECT_FALSE(rig.nand->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
    EXPECT_TRUE(rig.EventLogHas("Disable SB as Skip Free Pages enabled.\n"));
}

}  // namespace

namespace {

TEST(StdNandObject, LivesInTheObjectBufferWithItsDriverAndScheme)
{
    // Destruction is tried with and without Initialize, because the driver and the scheme exist
    // only after it; the object count must return to 0 from 1 as well as from 3.
    for (bool initialize : {false, true}) {
        sim::Programmer prog(sim::ProgrammerConfig::Standard());
        CXAlgorithm* alg = AlgoCreate();
        ASSERT_NE(alg, nullptr);
        EXPECT_EQ(LM_Phapi::ObjectCount(), 1u);
        EXPECT_EQ(alg->AlgoTypeGet(), 5u);
        // Initialize reads its settings through the host, so the pointer has to be set first.
        alg->ProgApiPtrSet(&prog.host());
        prog.host().SetValue("Bad block handling type", 1);
        if (initialize) {
            ASSERT_FALSE(prog.Run([&] { return static_cast<int>(alg->Initialize()); }).failed());
            EXPECT_EQ(LM_Phapi::ObjectCount(), 3u);  // the algorithm, the FPGA driver, the scheme
        }
        CXAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(LM_Phapi::ObjectCount(), 0u);
        EXPECT_TRUE(prog.host().EndJob().clean()) << initialize;
    }
}

}  // namespace
