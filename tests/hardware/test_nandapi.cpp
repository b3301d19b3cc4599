// The FPGA driver against the simulated board, through the register layer
// only; results are checked in the devices' storage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_rig.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"
#include "sim/board/board_map.h"

namespace {

namespace bm = sim::board_map;

// Fills a buffer with bytes that depend on their position. The i * 13 term alone repeats after 256
// bytes, and adding i >> 7 shifts each repeat: with seed 5, v[0] is 5 and v[256] is 5 + 3328 + 2,
// which is 7 in a byte. A page shifted by 256 bytes therefore fails a comparison. Different seeds
// give pages that can be told apart.
std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 7));
    return v;
}

// --- detection -------------------------------------------------------------------

struct TypeRow {
    // The type and revision are what the simulated FPGA reports; the remaining fields are what the
    // driver must make of them.
    std::uint16_t type;
    std::uint8_t revision;
    const char* line;     // event-log line after the version line, or null
    // A non-zero code ends the row's checks early, so the three flags of a refused row are not
    // compared.
    std::uint32_t error;  // 0 = accepted
    const char* text;
    bool speedup, sb, records;
};

class Detection : public DriverRig, public ::testing::WithParamInterface<TypeRow> {};

// Starts the driver once per row and checks three things in turn: the event log, a refusal with
// its code, text and source file, or the features the driver switched on. The log comes before the
// error check because a refused board must have logged its version and type as well.
TEST_P(Detection, TypeCodeDecidesTheDriversPaths)
{
    const TypeRow& row = GetParam();
    const sim::OpResult r = Start(sim::ProgrammerConfig::Accelerated(row.type, row.revision));
    char version[64];
    // The type is printed in hex and the revision in decimal, so 0xF110 with revision 3 gives
    // "FPGA version (0xF110; revision 3)".
    std::snprintf(version, sizeof version, "FPGA version (0x%X; revision %d)\n", row.type, row.revision);
    ASSERT_FALSE(prog->host().EventLog().empty());
    EXPECT_EQ(prog->host().EventLog()[0], version);
    if (row.line) {
        ASSERT_GE(prog->host().EventLog().size(), 2u);
        EXPECT_EQ(prog->host().EventLog()[1], row.line);
    } else {
        // A type without a line of its own, 0x2000 here, must leave the version line as the sole
        // entry.
        EXPECT_EQ(prog->host().EventLog().size(), 1u);
    }
    if (row.error) {
        ASSERT_TRUE(r.failed());
        EXPECT_EQ(r.error->code, row.error);
        EXPECT_EQ(r.error->text, row.text);
        EXPECT_EQ(r.error->file, "..\\NANDAPI.cpp");
        return;
    }
    // The text is streamed only when the assertion fails, so r.error is read only when it is
    // present.
    ASSERT_FALSE(r.failed()) << r.error->text;
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(api->SpeedUpInstalled(), row.speedup);
    EXPECT_EQ(api->IsSBSupported(), row.sb);
    EXPECT_EQ(bool(api->m_ErrBRecord_p), row.records);
    // On a Super-Boost board the reported revision goes to m_SBRevision and m_FPGARevision stays
    // 0. Code that compares m_FPGARevision with a minimum therefore sees 0 on these boards,
    // whatever the hardware reports.
    if (row.sb) {
        EXPECT_EQ(api->m_FPGA_BRAM_p.addr(), bm::kWindow + 0x18000);
        EXPECT_EQ(api->m_FPGARevision, 0);
        EXPECT_EQ(api->m_SBRevision, row.revision);
    }
}

// The rows come in pairs around each limit: 0x0007 is refused and 0x0008 accepted, 0xF110 needs
// revision 3, 0xF112 needs revision 2. A wrong type gives code 553, an obsolete revision code 32.
// The record RAM appears with 0xF116 and 0xF117, so the Super-Boost flag and the record flag vary
// independently.
INSTANTIATE_TEST_SUITE_P(
    Types, Detection,
    ::testing::Values(
        TypeRow{0x0007, 0, "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n", 553,
                "wrong FPGA version", false, false, false},
        TypeRow{0x0008, 0, "Using standard FPGA (0x8)\n", 0, "", false, false, false},
        TypeRow{0x2000, 0, nullptr, 0, "", false, false, false},
        TypeRow{0xF019, 0, "Using Nandx16 TSOP FPGA (0xF019)\n", 0, "", false, false, false},
        TypeRow{0xF110, 2, "Using Nand accelerated FPGA (0xF110; revision 2)\n", 32, "obsolete FPGA revision 0x2",
                false, false, false},
        TypeRow{0xF110, 3, "Using Nand accelerated FPGA (0xF110; revision 3)\n", 0, "", true, false, false},
        TypeRow{0xF116, 1, "Using Nand accelerated FPGA (0xF116; revision 1)\n", 0, "", true, false, true},
        TypeRow{0xF112, 1, "Using Nand-SB FPGA (0xF112; revision 1)\n", 32, "obsolete FPGA revision 0x1", false, false,
                false},
        TypeRow{0xF112, 2, "Using Nand-SB FPGA (0xF112; revision 2)\n", 0, "", true, true, false},
        TypeRow{0xF117, 1, "Using Nand-SB FPGA (0xF117; revision 1)\n", 0, "", true, true, true}));

class Driver : public DriverRig {};

// Covers three outcomes of the per-sector allowance: a value whose low byte is 0, a value refused
// by a board that can't support it, and a value accepted by one that can.
TEST_F(Driver, NullHostAndPerSectorAllowance)
{
    prog = std::make_unique<sim::Programmer>(sim::ProgrammerConfig::Standard());
    OpenDriver local;
    // A null host is answered with the return value 1, not with a raised host error, so this call
    // needs no Run around it.
    EXPECT_EQ(local.Initialize(nullptr, true), 1);

    // Only the low 8 bits count: 256 switches per-sector checking off.
    sim::ProgrammerConfig cfg = sim::ProgrammerConfig::Accelerated(0xF111, 6);
    prog = std::make_unique<sim::Programmer>(cfg);
    // 256 is 0x100, whose low byte is 0.
    prog->host().SetValue("Error bits allowed per sector", 256);
    OpenDriver a;
    ASSERT_FALSE(prog->Run([&] { return a.Initialize(&prog->host(), true); }).failed());
    EXPECT_EQ(a.m_ErrBitsAllowedPerSector, 0);

    prog->host().SetValue("Error bits allowed per sector", 3);
    // Initialize reads the host's values again on each call, so the same driver object can be set
    // up a second time with a new allowance.
    const sim::OpResult r = prog->Run([&] { return a.Initialize(&prog->host(), true); });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 553u);
    EXPECT_EQ(r.error->text, "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
    // The refusal leaves the allowance at 0, so the driver doesn't keep a setting the board can't
    // honour.
    EXPECT_EQ(a.m_ErrBitsAllowedPerSector, 0);
    a.m_flashapi_p = nullptr;  // nothing to restore on this board any more
    // The local driver lives until the end of the test and so outlasts the programmer destroyed
    // here. That is why its board pointer is cleared first.
    prog.reset();

    cfg = sim::ProgrammerConfig::Accelerated(0xF116, 1);
    cfg.register_host = true;
    Start(cfg);
    // Start has already initialised the driver, so the two values are set afterwards and take
    // effect through the second Initialize below.
    prog->host().SetValue("Error bits allowed per sector", 3);
    prog->host().SetValue("sector structure for error bits", 1);
    ASSERT_FALSE(prog->Run([&] { return api->Initialize(&prog->host(), true); }).failed());
    EXPECT_EQ(api->m_ErrBitsAllowedPerSector, 3);
    EXPECT_NE(platform::DebugConsoleText().find(
                  "Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n"),
              std::string::npos);
}

// The block RAM is tested during Initialize, so a single bit that can't be set stops the set-up
// before the driver is used.
TEST_F(Driver, BlockRamTestFindsAStuckBit)
{
    sim::ProgrammerConfig cfg = sim::ProgrammerConfig::Accelerated(0xF111, 6);
    prog = std::make_unique<sim::Programmer>(cfg);
    // Bit 16 of the 32-bit words reads 0 whatever is written.
    prog->board().bram_stuck_low = 0x00010000;
    OpenDriver a;
    const sim::OpResult r = prog->Run([&] { return a.Initialize(&prog->host(), true); });
    ASSERT_TRUE(r.failed());
    EXPECT_EQ(r.error->code, 32u);
    EXPECT_EQ(r.error->text, "Reset to solve: BRAM failed - code 1");
    a.m_flashapi_p = nullptr;
}

// Puts leftovers into the registers and checks that the defaults clear them, then that the restore
// undoes what the defaults switched on.
TEST_F(Driver, DefaultsAndRestoreLeaveTheFpgaIdle)
{
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Accelerated(0xF111, 6)).failed());
    LegacyPins();
    Op([&] {
        // Arbitrary non-zero values: without them the zero checks below would also pass if
        // SetFPGADefaults wrote nothing.
        api->m_SM_COUNT_REG.write(0x315);
        api->m_PIN_OWNER_REG.write(0x123);
        api->SetFPGADefaults();
    });
    EXPECT_EQ(api->m_SM_COUNT_REG.read(), 0u);
    EXPECT_EQ(api->m_PIN_OWNER_REG.read(), 0u);
    // Bit 0x4000 is the one ExtPinEnable(true) sets, so the defaults must leave the DUT-specific
    // pins off.
    EXPECT_EQ(api->m_MODE_CTRL_REG.read() & 0x4000, 0);
    // Passes when at least one of the two mode bits is set; after RestoreHWDefaults both must be
    // 0.
    EXPECT_NE(api->m_NAND_MODE_REG.read() & 0x110, 0);
    Op([&] { api->RestoreHWDefaults(); });
    EXPECT_EQ(api->m_NAND_MODE_REG.read() & 0x110, 0);
}

// --- pins --------------------------------------------------------------------------

TEST_F(Driver, LegacyChipEnableFollowsTheActiveDuts)
{
    sim::ProgrammerConfig cfg = sim::ProgrammerConfig::Standard();
    // With sockets 1 and 3 empty, the active DUTs are those at index 0 and 2.
    cfg.sockets[1].populated = false;
    cfg.sockets[3].populated = false;
    ASSERT_FALSE(Start(cfg).failed());
    LegacyPins();
    // The masks follow the address line of each pin: CLE on A4 is 1 << 4 = 0x10 and ALE on A5 is 1
    // << 5 = 0x20. The switch mask 0xF0 spans A4 to A7, the four legacy control pins.
    EXPECT_EQ(api->m_CleMask, 0x10u);
    EXPECT_EQ(api->m_AleMask, 0x20u);
    EXPECT_EQ(api->m_AddrSwitchMask, 0xF0u);
    Op([&] {
        // All four chip-enable bits start high, so the bits of the empty sockets show whether
        // PinSet left them alone.
        api->m_FPGA_CTRL_REG.write(0xF);
        api->PinSet(PIN_CE, PIN_LOW);
    });
    EXPECT_EQ(api->m_FPGA_CTRL_REG.read() & 0xF, 0xAu);  // bits 0 and 2 cleared
    Op([&] { api->PinSet(PIN_CE, PIN_HIGH); });
    // Chip enable is active low: PIN_HIGH sets the two cleared bits again and 0xA returns to 0xF.
    EXPECT_EQ(api->m_FPGA_CTRL_REG.read() & 0xF, 0xFu);
    // The cast makes a level that is neither low nor high, which must be refused with an error of
    // its own.
    EXPECT_EQ(Raised([&] { api->PinSet(PIN_CE, static_cast<PIN_LEVEL_E>(2)); }).code, 553u);
    // A legacy adapter with other pins is refused.
    EXPECT_EQ(Raised([&] { api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A3); }).code, 32u);
}

// One choice of control pins for an adapter that isn't legacy, with either the text of the refusal
// or the four masks and the pin-owner register that must result.
struct PinRow {
    std::uint16_t type;
    PIN_NAME_E we, oe, ale, cle;
    const char* error;  // null: accepted
    std::uint32_t ale_mask, cle_mask, addr_switch, pin_switch, owner;
};

class PinDecoding : public DriverRig, public ::testing::WithParamInterface<PinRow> {};

// Calls InitPins directly and checks both outcomes: a refusal must come before a pin mode is set,
// and an accepted choice must give the expected masks, registers and order of host pin calls.
TEST_P(PinDecoding, ControlPinsOfNonLegacyAdapters)
{
    const PinRow& row = GetParam();
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Accelerated(row.type, 6), false).failed());
    // Start may have made pin calls of its own; clearing them makes the indices below count from
    // InitPins.
    prog->host().ClearLogs();
    const sim::HostException e = Raised([&] { api->InitPins(PIN_CE, row.we, row.oe, row.ale, row.cle); });
    if (row.error) {
        EXPECT_EQ(e.code, 33u);
        EXPECT_EQ(e.text, row.error);
        // Pin calls may have been made before the refusal, but each must carry mode -1, meaning no
        // mode was set. Otherwise a refused set-up would leave the adapter half configured.
        for (const auto& c : prog->host().PinCalls())
            EXPECT_EQ(c.mode, -1) << "a pin mode was set";
        return;
    }
    ASSERT_EQ(e.code, 0u) << e.text;
    EXPECT_EQ(api->m_AleMask, row.ale_mask);
    EXPECT_EQ(api->m_CleMask, row.cle_mask);
    EXPECT_EQ(api->m_AddrSwitchMask, row.addr_switch);
    EXPECT_EQ(api->m_PinSwitchMask, row.pin_switch);
    EXPECT_EQ(api->m_PIN_OWNER_REG.read(), row.owner);
    // ALE and CLE must both end low, otherwise the first data cycle would be latched as an address
    // or a command.
    EXPECT_EQ(api->m_FPGA_CTRL_REG.read() & (row.ale_mask | row.cle_mask), 0u);
    const auto& calls = prog->host().PinCalls();
    // The order matters and is checked by index: ALE comes first, chip enable is third and driven
    // high, and the last call sets mode 4.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].pin, row.ale);
    EXPECT_EQ(calls[2].pin, PIN_CE);
    EXPECT_EQ(calls[2].level, 1u);
    EXPECT_EQ(calls[4].mode, 4);
}

// ALE and CLE masks are 1 << address line, for example A18 gives 0x40000. The switch mask holds
// the address lines in use: A18 with A17 gives 0x60000, and A26 to A29 for all four pins give
// 0x3C000000. WE and OE must be of the same kind: pin 6 with A7, or A6 with pin 5, is refused. The
// pair A5 and A4 is accepted on type 0x0100 but not on 0xF111.
INSTANTIATE_TEST_SUITE_P(
    Pins, PinDecoding,
    ::testing::Values(
        PinRow{0xF111, PIN_NAME_E(6), PIN_A7, PIN_A18, PIN_A17, "unsupported setting for OE pin", 0, 0, 0, 0, 0},
        PinRow{0xF111, PIN_A6, PIN_NAME_E(5), PIN_A18, PIN_A17, "unsupported setting for WE pin", 0, 0, 0, 0, 0},
        PinRow{0xF111, PIN_NAME_E(6), PIN_NAME_E(5), PIN_A18, PIN_A4, "unsupported setting for CLE pin", 0, 0, 0, 0, 0},
        PinRow{0xF111, PIN_NAME_E(6), PIN_NAME_E(5), PIN_A5, PIN_A17, "unsupported setting for ALE pin", 0, 0, 0, 0, 0},
        PinRow{0x0100, PIN_NAME_E(6), PIN_NAME_E(5), PIN_A5, PIN_A4, nullptr, 0x20, 0x10, 0, 0x3, 0},
        PinRow{0xF111, PIN_NAME_E(10), PIN_NAME_E(9), PIN_A18, PIN_A17, nullptr, 0x40000, 0x20000, 0x60000, 0x3, 0},
        PinRow{0xF111, PIN_A26, PIN_A27, PIN_A28, PIN_A29, nullptr, 0x10000000, 0x20000000, 0x3C000000, 0, 0x0E400000},
        PinRow{0xF111, PIN_NAME_E(6), PIN_NAME_E(5), PIN_A30, PIN_A17, nullptr, 0x40000000, 0x20000, 0x40020000, 0x3,
               0x20000000}));

TEST_F(Driver, DutSpecificPinsAndAddressCycleRegisters)
{
    sim::ProgrammerConfig cfg = sim::ProgrammerConfig::Accelerated(0xF111, 6);
    cfg.board.dut_pins_present = 0x8 | 0x4;
    ASSERT_FALSE(Start(cfg).failed());
    LegacyPins();
    Op([&] { api->ExtPinEnable(true); });
    // After enabling, both halves hold 0xF: four pins enabled and four levels high.
    EXPECT_EQ(api->m_EXT_PIN_REG.read(), 0x000F000Fu);
    EXPECT_NE(api->m_MODE_CTRL_REG.read() & 0x4000, 0);
    // The DUT mask 0x5 selects index 0 and 2. The upper half changes from 0xF to 0xF & ~0x5 = 0xA
    // and the lower half stays as it was.
    Op([&] { api->ExtPinSet(PIN_CE, PIN_LOW, 0x5); });
    EXPECT_EQ(api->m_EXT_PIN_REG.read(), 0x000A000Fu);
    EXPECT_EQ(Raised([&] { api->ExtPinSet(PIN_NAME_E(100), PIN_LOW, 1); }).code, 39u);

    Op([&] {
        // A recognisable value in the enable register shows whether AddrWriteSet leaves it as it
        // found it; the four address registers must read 0 after the call.
        api->m_DUT_ADDR_EN_REG.write(0x1234);
        const std::uint16_t b[4] = {1, 2, 3, 4};
        api->AddrWriteSet(b);
    });
    EXPECT_EQ(api->m_DUT_ADDR_EN_REG.read(), 0x1234);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(api->m_DUT_ADDR_REG[k].read(), 0);

    // Without the legacy pin set the data-pin cycle does nothing.
    api->m_bLegacy = false;
    // An unchanged cycle total proves that no bus cycle ran, which the control register alone
    // could not show.
    const auto cycles = prog->cpu_cycles().total();
    Op([&] { api->SetDataPins(0x55, true); });
    EXPECT_EQ(prog->cpu_cycles().total(), cycles);
    EXPECT_EQ(api->m_FPGA_CTRL_REG.read() & 0x40, 0u);

    // An FPGA without the pins refuses them.
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Accelerated(0xF111, 4)).failed());
    EXPECT_EQ(Raised([&] { api->ExtPinEnable(true); }).text, "assert failed: IsDUTSpecificCESupported()==true");
}

// --- gang cycles ---------------------------------------------------------------------

TEST_F(Driver, ReadIdThroughGangCycles)
{
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Standard()).failed());
    LegacyPins();
    // Five ID bytes that each DUT must return after command 0x90 and address 0x00.
    const std::uint8_t id[5] = {0x98, 0xF1, 0x80, 0x15, 0x72};
    // Starting from 0xFFFF keeps the check below from passing if the compare is never reached; 0
    // means no DUT differed.
    std::uint16_t r = 0xFFFF;
    Op([&] {
        api->PinSet(PIN_CE, PIN_LOW);
        Cmd(0x90);
        Addr(0x00);
        r = api->DataCompareBuff8(id, 5);
    });
    EXPECT_EQ(r, 0);
    // The per-DUT register still holds the last byte read, here the fifth ID byte of the DUT at
    // index 3.
    EXPECT_EQ(api->m_DUT_DATA_REG[3].read(), 0x72);
}

// Programs one data pattern into four different places at once and compares it back through the
// same gang port. The device storage is read in between, so a fault shared by the write and the
// read path can't hide.
TEST_F(Driver, PageThroughTheGangPortWithPerDutRows)
{
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Standard()).failed());
    LegacyPins();
    const auto page = Pattern(2176, 5);
    // A block has 64 pages, so a row is 64 * block + page: 64 * 20 + 1 = 1281 is block 20, page 1.
    // Different rows show that each DUT gets its own address bytes.
    const std::uint32_t rows[4] = {64 * 10 + 0, 64 * 20 + 1, 64 * 30 + 2, 64 * 40 + 3};
    Op([&] {
        api->PinSet(PIN_CE, PIN_LOW);
        Cmd(0x80);
        PageAddr(rows);
        api->DataWriteBuff8(page.data(), 2176);
        Cmd(0x10);
        // An ASSERT inside the lambda returns from the lambda only, so the storage checks after Op
        // still run and show what was written.
        ASSERT_GT(WaitReady(750), 0);
    });
    EXPECT_EQ(prog->ReadPage(0, 10, 0), page);
    EXPECT_EQ(prog->ReadPage(1, 20, 1), page);
    EXPECT_EQ(prog->ReadPage(2, 30, 2), page);
    EXPECT_EQ(prog->ReadPage(3, 40, 3), page);

    std::uint16_t plain = 0xFFFF;
    Op([&] {
        ReadStart(rows);
        plain = api->DataCompareBuff8(page.data(), 2176);
    });
    EXPECT_EQ(plain, 0);
    // A length of 0 must report no mismatch and raise no error.
    EXPECT_EQ(Raised([&] { EXPECT_EQ(api->DataCompareBuff8(page.data(), 0), 0); }).code, 0u);
}

// A compare with an allowance of 3 bits. A DUT fails once its running total goes above the
// allowance, and its entry in out then keeps the position in the low 24 bits and the total reached
// in the bits from 24 up.
TEST_F(Driver, CountingCompareStopsCountingADutOverItsAllowance)
{
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Standard()).failed());
    LegacyPins();
    std::vector<std::uint8_t> page(2176, 0xFF);
    // DUT 2: byte 10 reads 0x00 (8 bits); DUT 3: exactly three bits; DUT 4:
    // two bits at 20 and two at 30.
    prog->WritePage(1, 3, 0, [] {
        std::vector<std::uint8_t> v(2176, 0xFF);
        v[10] = 0x00;
        // Eight more bad bits that must not be added, because this DUT was already over its
        // allowance at byte 10.
        v[40] = 0x00;
        return v;
    }());
    prog->WritePage(2, 3, 0, [] {
        std::vector<std::uint8_t> v(2176, 0xFF);
        // 0xF8 has three zero bits, exactly the allowance, so this DUT passes and its entry stays
        // 0.
        v[5] = 0xF8;
        return v;
    }());
    prog->WritePage(3, 3, 0, [] {
        std::vector<std::uint8_t> v(2176, 0xFF);
        v[20] = 0xFC;
        v[30] = 0x3F;
        return v;
    }());
    std::uint32_t out[4] = {0, 0, 0, 0};
    std::uint16_t r = 0;
    Op([&] {
        api->PinSet(PIN_CE, PIN_LOW);
        ReadStart({64 * 3, 64 * 3, 64 * 3, 64 * 3});
        r = api->DataCompareBuff8(page.data(), 2176, 3, out);
    });
    // 0xA is bits 1 and 3, the two DUTs over the allowance.
    EXPECT_EQ(r, 0xA);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 10u | (8u << 24));
    EXPECT_EQ(out[2], 0u);
    // Two bits at byte 20 are within the allowance; two more at byte 30 make 4, so 30 is recorded
    // as the position with the total 4.
    EXPECT_EQ(out[3], 30u | (4u << 24));
}

// On a 16-bit bus, positions and lengths count words. The bit errors are put into a high byte to
// show that both halves of a word are compared.
TEST_F(Driver, SixteenBitBusCountsSixteenBitsPerWord)
{
    sim::ProgrammerConfig cfg = sim::ProgrammerConfig::Standard();
    cfg.geometry.bus_width = 16;
    cfg.geometry.main_bytes = 2048;
    cfg.geometry.spare_bytes = 64;
    ASSERT_FALSE(Start(cfg).failed());
    LegacyPins();
    // 1056 words are 2112 bytes, the 2048 main and 64 spare bytes set above.
    std::vector<std::uint16_t> words(1056);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(i * 0x0101 + 0x1234);
    sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
    flip.offset = 2 * 7 + 1;  // high byte of word 7
    flip.mask = 0xF0;
    prog->device(2)->AddFault(flip);
    std::uint32_t out[4] = {0, 0, 0, 0};
    std::uint16_t r = 0;
    Op([&] {
        api->PinSet(PIN_CE, PIN_LOW);
        Cmd(0x80);
        // Row 64 is block 1, page 0, for each of the four DUTs.
        PageAddr({64, 64, 64, 64});
        api->DataWriteBuff16(words.data(), 1056);
        Cmd(0x10);
        ASSERT_GT(WaitReady(750), 0);
        ReadStart({64, 64, 64, 64});
        r = api->DataCompareBuff16(words.data(), 1056, 3, out);
    });
    const auto raw = prog->ReadPage(0, 1, 0);
    EXPECT_EQ(raw[0], 0x34);  // a word's low byte comes first in the array
    EXPECT_EQ(raw[1], 0x12);
    EXPECT_EQ(r, 0x4);
    // The position is word 7, not byte 15, and the mask 0xF0 gives four wrong bits, one more than
    // the allowance.
    EXPECT_EQ(out[2], 7u | (4u << 24));
}

// Two dies share the data bus and differ in the second ID byte, 0xF1 against 0xDC, so the answer
// tells which die was selected.
TEST_F(Driver, SecondDieAnswersOnItsOwnChipEnable)
{
    sim::ProgrammerConfig cfg = sim::ProgrammerConfig::Standard();
    cfg.geometry.dies = 2;
    cfg.geometry.blocks = 2048;
    cfg.geometry.die_ids = {{0x98, 0xF1}, {0x98, 0xDC}};
    cfg.board.die_ce_pins = {PIN_CE, 13};
    ASSERT_FALSE(Start(cfg).failed());
    LegacyPins();
    const std::uint8_t die1[2] = {0x98, 0xDC};
    std::uint16_t r = 0xFFFF;
    Op([&] {
        // The first die's chip enable is raised before the second die's is lowered, so two dies
        // don't drive the bus together.
        api->PinSet(PIN_CE, PIN_HIGH);
        api->PinSet(PIN_NAME_E(13), PIN_LOW);
        Cmd(0x90);
        Addr(0x00);
        r = api->DataCompareBuff8(die1, 2);
    });
    EXPECT_EQ(r, 0);
}

// --- bus operations ------------------------------------------------------------------

// Column 0 and a row per DUT, as lanes of address cycles (two column and two
// row cycles).
void RowLanes(const std::uint32_t (&row)[4], std::uint8_t (&lanes)[4][6])
{
    // Row 64 * 7 + 3 = 451 = 0x01C3 becomes the cycles 00 00 C3 01. Two row cycles hold rows up to
    // 65535; the last two entries are zeroed though the callers here send just four cycles.
    for (int k = 0; k < 4; ++k) {
        lanes[k][0] = lanes[k][1] = 0;
        lanes[k][2] = static_cast<std::uint8_t>(row[k]);
        lanes[k][3] = static_cast<std::uint8_t>(row[k] >> 8);
        lanes[k][4] = lanes[k][5] = 0;
    }
}

// A page programmed by one operation and read back by another: each DUT at
// its own row, the ready waits inside the operations.
TEST_F(Driver, OperationsProgramAPageAndReadItBack)
{
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Standard()).failed());
    LegacyPins();
    const auto page = Pattern(2176, 9);
    const std::uint32_t rows[4] = {64 * 7 + 3, 64 * 8 + 4, 64 * 9 + 5, 64 * 11 + 6};
    std::uint8_t lanes[4][6];
    RowLanes(rows, lanes);
    BusOp program;
    program.Ce(PIN_CE, BusInstr::Level::Pulse).Cmd(0x80).AddrLanes(lanes, 0, 4, true);
    // A set mask bit is ignored: 0xFFBF leaves only bit 6, the NAND ready bit, so a status with
    // bit 6 set matches 0x40 whatever its other bits are. The wait gives up after 750 polls.
    program.DataOut(PageData::OneBuffer(page.data()), 2176).Cmd(0x10).ReadyWait(0x40, 0xFFBF, 750, false);
    BusResult r;
    Op([&] { r = api->Exec(program); });
    EXPECT_FALSE(r.timed_out);
    // next is the index of the first instruction not run; equal to size() it means the operation
    // ran to its end.
    EXPECT_EQ(r.next, program.size());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(prog->ReadPage(k, rows[k] / 64, rows[k] % 64), page) << "DUT " << k;

    // The read: the page's first bytes compared on every DUT at once, then
    // each DUT's last word.
    Op([&] {
        BusOp op;
        // The ready wait leaves the device sending its status, so a second 0x00 is needed to
        // return it to page data before the first GangIn.
        op.Cmd(0x00).AddrLanes(lanes, 0, 4, false).Cmd(0x30).ReadyWait(0x40, 0xFFBF, 30, false).Cmd(0x00);
        // The mask 0xFF00 limits the compare to the low byte of the 8-bit bus. Each compare value
        // has to be set before its GangIn. DutsIn(0x5) then fetches what DUTs 0 and 2 returned in
        // the last cycle, and CmpValueIn reads the compare value back.
        op.CmpMask(0xFF00).CmpValue(page[0]).GangIn().CmpValue(page[1]).GangIn().DutsIn(0x5).CmpValueIn();
        r = api->Exec(op);
    });
    EXPECT_FALSE(r.timed_out);
    // One bit per DUT in the low nibble; 0 means that all four matched.
    EXPECT_EQ(r.word & 0xF, 0);
    EXPECT_EQ(r.duts[0] & 0xFF, page[1]);
    EXPECT_EQ(r.duts[1], 0);  // not asked for
    EXPECT_EQ(r.duts[2] & 0xFF, page[1]);
    EXPECT_EQ(r.cmp, page[1]);
}

// A status poll that spends its count stops its operation after it, telling
// the DUTs still busy; Exec from `next` goes on with the rest.
struct PollRow {
    const char* name;
    bool stuck;  // DUT 2 held busy
    // Number of status polls allowed; 0 means that the wait is passed without a timeout, even when
    // a DUT is busy.
    std::uint32_t polls;
    bool timed_out;
    // One bit per DUT still busy when the polls ran out: the DUT at index 2 gives 0x4.
    std::uint8_t status;
};

class StatusPoll : public DriverRig, public ::testing::WithParamInterface<PollRow> {};

// Runs one operation in two calls. CmpValueIn is placed right after the poll as a marker: the call
// whose result holds 0x40 is the one that got past the wait.
TEST_P(StatusPoll, StopsAfterAPollThatTimesOut)
{
    const PollRow& row = GetParam();
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Standard()).failed());
    LegacyPins();
    if (row.stuck)
        prog->device(2)->AddFault(sim::NandFault{sim::NandFaultKind::StuckBusy});
    const std::uint32_t rows[4] = {64, 64, 64, 64};
    std::uint8_t lanes[4][6];
    RowLanes(rows, lanes);
    BusOp op;
    op.Ce(PIN_CE, BusInstr::Level::Low).Cmd(0x00).AddrLanes(lanes, 0, 4, false).Cmd(0x30);
    op.ReadyWait(0x40, 0xFFBF, row.polls, true).CmpValueIn();
    BusResult first, rest;
    Op([&] {
        first = api->Exec(op);
        // When the first call finished, next equals size() and this call runs no instruction,
        // which must give cmp 0 and the same next.
        rest = api->Exec(op, first.next);
    });
    EXPECT_EQ(first.timed_out, row.timed_out);
    EXPECT_EQ(first.status, row.status);
    // A stopped operation has not read the compare value yet; the rest has.
    EXPECT_EQ(first.next, row.timed_out ? op.size() - 1 : op.size());
    EXPECT_EQ(first.cmp, row.timed_out ? 0 : 0x40);
    EXPECT_EQ(rest.cmp, row.timed_out ? 0x40 : 0);
    EXPECT_EQ(rest.next, op.size());
}

// The last row has a stuck DUT as well, so it shows that a poll count of 0 reports neither a
// timeout nor a busy DUT.
INSTANTIATE_TEST_SUITE_P(Polls, StatusPoll,
                         ::testing::Values(PollRow{"Ready", false, 30, false, 0},
                                           PollRow{"StuckBusy", true, 30, true, 0x4},
                                           PollRow{"NoPolls", true, 0, false, 0}),
                         [](const ::testing::TestParamInfo<PollRow>& i) { return std::string(i.param.name); });

// Appends one instruction more than fits. The extra one is dropped and the overflow remembered,
// and Exec refuses the whole operation so that a shortened command sequence never reaches the
// devices.
TEST_F(Driver, OperationOverItsInstructionsIsRefused)
{
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Standard()).failed());
    BusOp op;
    for (unsigned k = 0; k <= BusOp::kMaxInstrs; ++k)
        op.Cmd(0xFF);
    EXPECT_TRUE(op.overflowed());
    EXPECT_EQ(op.size(), BusOp::kMaxInstrs);
    EXPECT_EQ(Raised([&] { api->Exec(op); }).code, 32u);
}

// --- state machine -------------------------------------------------------------------

NAND_API_PARMS Parms(std::uint32_t width = 8, std::uint32_t addr = 4, std::uint8_t confirm = 1, std::uint32_t ws = 0,
                     std::uint32_t delay = 0)
{
    NAND_API_PARMS p{};
    // PageSize counts bus words: 2176 bytes on an 8-bit bus are 1088 words on a 16-bit one.
    p.PageSize = width == 8 ? 2176 : 1088;
    p.NumAddrBytes = addr;
    p.DataWidth = width;
    p.WaitStates = ws;
    p.TwoByteReadCmd = confirm;
    p.uSdelayBusyPoll = delay;
    return p;
}

// Brings up the board's state machine as a device set-up would, so that each test begins with the
// format, the pins and the status compare in place.
class StateMachine : public DriverRig {
protected:
    void StartMachine(const sim::ProgrammerConfig& cfg)
    {
        ASSERT_FALSE(Start(cfg).failed());
        const NAND_API_PARMS p = Parms();
        // The defaults come first because they clear the state machine's count register, which
        // SM_InitNandParameters then fills. The pins must be assigned before chip enable can be
        // driven low.
        Op([&] {
            api->SetFPGADefaults();
            api->SM_InitNandParameters(&p);
            api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A4);
            api->PinSet(PIN_CE, PIN_LOW);
            (void)api->m_GANG_SKT_REG.read();
            api->SM_Clear();
            api->SM_SetSwitchMask(2, 1);
        });
        // Loaded after the set-up so that the status compare is in place for a test's first
        // program run.
        StatusCompare();
    }
    // What a program run's status must show, as the device algorithm loads
    // it before every run: ready, not write-protected, no failure.
    static void StatusCompare()
    {
        // Mask ~0xC1 leaves bits 7, 6 and 0 to be compared, and they must read 1, 1, 0. Status
        // 0xC0 passes; 0xC1 (failed), 0x80 (busy) and 0x40 (write-protected) do not.
        platform::Reg16(sim::board_map::kCmpData).write(0xC0);
        platform::Reg16(sim::board_map::kCmpMask).write(static_cast<std::uint16_t>(~0xC1));
    }
    // Turns four rows into the words SM_SetNandAddr takes: one word per address cycle, one byte
    // lane per DUT. Rows 0x200, 0x240, 0x280 and 0x2C0 give w[2] = 0xC0804000 and w[3] =
    // 0x02020202. The column words w[0] and w[1] and the fifth cycle w[4] stay 0.
    static void Words(const std::uint32_t (&row)[4], std::uint32_t (&w)[5])
    {
        for (auto& x : w)
            x = 0;
        for (int k = 0; k < 4; ++k) {
            w[2] |= (row[k] & 0xFF) << (8 * k);
            w[3] |= ((row[k] >> 8) & 0xFF) << (8 * k);
        }
    }
};

// Programs two pages through the two halves of the block RAM, then compares the second page
// against devices with read errors and checks how these are spread over the sectors.
TEST_F(StateMachine, DoubleBufferedProgramThenCompareWithBitErrors)
{
    StartMachine(sim::ProgrammerConfig::Accelerated(0xF116, 5));
    const auto a = Pattern(2176, 1), b = Pattern(2176, 99);
    const std::uint32_t ra[4] = {64 * 8 + 0, 64 * 9 + 0, 64 * 10 + 0, 64 * 11 + 0};
    const std::uint32_t rb[4] = {64 * 8 + 1, 64 * 9 + 1, 64 * 10 + 1, 64 * 11 + 1};
    std::uint32_t wa[5], wb[5];
    Words(ra, wa);
    Words(rb, wb);
    std::uint8_t r1 = 0xEE, r2 = 0xEE;
    Op([&] {
        api->SM_SetNandAddr(wa, false);
        api->CopyData2BRAM(a.data(), false, 2176);
        api->SM_DataWriteBuff8(2176, false);
        // The second page is loaded while the first one runs.
        api->SM_SetNandAddr(wb, true);
        api->CopyData2BRAM(b.data(), true, 2176);
        // The result of the first run has to be taken before the second run is started; only the
        // loading of address and data may overlap with it.
        r1 = api->SM_ProgData_GetResult();
        api->SM_DataWriteBuff8(2176, true);
        r2 = api->SM_ProgData_GetResult();
    });
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(prog->ReadPage(k, 8 + k, 0), a) << "DUT " << k + 1;
        EXPECT_EQ(prog->ReadPage(k, 8 + k, 1), b) << "DUT " << k + 1;
    }

    sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
    flip.page = 1;
    flip.offset = 600;
    flip.mask = 0x03;
    prog->device(3)->AddFault(flip);
    flip.offset = 2100;  // in the spare area
    flip.mask = 0x01;
    prog->device(3)->AddFault(flip);
    std::uint8_t table[8][4] = {};
    std::uint8_t r = 0;
    std::uint32_t v = 0;
    // Set directly rather than through the host's values, so the driver needs no second
    // Initialize.
    api->m_ErrBitsAllowedPerSector = 2;
    api->m_SectorStructure = 1;
    Op([&] {
        api->SM_SetNandAddr(wb, false);
        api->CopyData2BRAM(b.data(), false, 2176);
        api->SM_DataCompareBuff8(2176, false, true);
        r = api->SM_VerData_GetResult();
        v = api->GetBitErrStatus(table, 2048, 8);
    });
    // The DUT's bit is set though no sector has more than the 2 bits allowed: the compare result
    // ignores the per-sector allowance.
    EXPECT_EQ(r, 0x8);
    // One byte per DUT: two bits in the main area and one in the spare make 3 for the DUT at index
    // 3.
    EXPECT_EQ(v, 3u << 24);
    // 600 / 512 = 1 is the row, the DUT index is the column. In the spare area the row is (2100 -
    // 2048) / 16 = 3.
    EXPECT_EQ(table[1][3], 2);  // byte 600: second 512-byte sector
    EXPECT_EQ(table[3][3], 1);  // spare byte 52: fourth 16-byte group
    EXPECT_EQ(table[0][3], 0);
}

// A record whose position lies beyond the sector table's rows counts in the
// sum of the bit errors only; nothing is written past the table.
TEST_F(StateMachine, RecordsBeyondTheSectorTableAreNotWrittenIntoIt)
{
    StartMachine(sim::ProgrammerConfig::Accelerated(0xF116, 5));
    const auto page = Pattern(2176, 17);
    for (int k = 0; k < 4; ++k)
        prog->WritePage(k, 0, 4, page);
    sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
    flip.offset = 700;
    flip.mask = 0x03;
    prog->device(1)->AddFault(flip);
    std::uint32_t w[5];
    Words({4, 4, 4, 4}, w);
    // The table is followed directly by 16 guard rows. A write to row 9 or 10 of the 8-row table
    // would land in after[1] or after[2], where the checks below find it.
    struct {
        std::uint8_t table[8][4];
        std::uint8_t after[16][4];
    } t = {};
    api->m_ErrBitsAllowedPerSector = 1;
    // Positions past the page: row 9 of 528-byte sectors, row 10 of the
    // 16-byte spare groups.
    const std::uint32_t beyond[2] = {9 * 528, 2048 + 10 * 16};
    for (const std::uint8_t structure : {0, 1}) {
        SCOPED_TRACE(int(structure));
        // Both parts are cleared for each sector structure so that the first pass can't influence
        // the second.
        t = {};
        api->m_SectorStructure = structure;
        std::uint32_t v = 0;
        Op([&] {
            api->SM_SetNandAddr(w, false);
            api->CopyData2BRAM(page.data(), false, 2176);
            api->SM_DataCompareBuff8(2176, false, true);
            (void)api->SM_VerData_GetResult();
            // Replaces the record of the real error after the run has ended and before
            // GetBitErrStatus reads it. The position goes into the upper 16 bits, and the count 2
            // into the second nibble, which belongs to the DUT at index 1.
            api->m_ErrBRecord_p.write(0, beyond[structure] << 16 | 2u << 4);
            v = api->GetBitErrStatus(t.table, 2048, 8);
        });
        // The two bits still count in that DUT's byte of the sum, although their position has no
        // row.
        EXPECT_EQ(v, 2u << 8);
        for (const auto& row : t.after)
            for (std::uint8_t b : row)
                EXPECT_EQ(b, 0);
        for (const auto& row : t.table)
            for (std::uint8_t b : row)
                EXPECT_EQ(b, 0);
    }
}

// Without the record RAM, the bit errors come as one nibble per DUT, which can't count beyond 15,
// and not as one byte per DUT.
TEST_F(StateMachine, WithoutRecordRamBitErrorsAreNibblesPerDut)
{
    StartMachine(sim::ProgrammerConfig::Accelerated(0xF111, 6));
    const auto page = Pattern(2176, 21);
    for (int k = 0; k < 4; ++k)
        prog->WritePage(k, 0, 9, page);
    sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
    flip.offset = 3;
    flip.mask = 0xFF;  // 8 bits, and 8 more below: more than a nibble holds
    prog->device(0)->AddFault(flip);
    flip.offset = 4;
    prog->device(0)->AddFault(flip);
    // The offset is still 4, so the DUT at index 2 gets a single wrong bit there.
    flip.mask = 0x01;
    prog->device(2)->AddFault(flip);
    std::uint32_t w[5];
    Words({9, 9, 9, 9}, w);
    std::uint8_t r = 0;
    std::uint8_t table[8][4] = {};
    std::uint32_t v = 0;
    Op([&] {
        api->SM_SetNandAddr(w, false);
        api->CopyData2BRAM(page.data(), false, 2176);
        api->SM_DataCompareBuff8(2176, false, true);
        r = api->SM_VerData_GetResult();
        v = api->GetBitErrStatus(table, 2048, 8);
    });
    EXPECT_EQ(r, 0x5);
    // The first DUT has 16 wrong bits, held at 0xF, not wrapped to 0; the third has one, which
    // gives 0x100. Together they are 0x10F.
    EXPECT_EQ(v, 0x10Fu);
    EXPECT_EQ(table[0][0], 0);  // no record RAM: the table stays as it was
}

// One DUT that never becomes ready must end the run with a timeout and must not spoil the page of
// the others.
TEST_F(StateMachine, HeldBusyDutTimesOut)
{
    StartMachine(sim::ProgrammerConfig::Accelerated(0xF111, 6));
    sim::NandFault stuck{sim::NandFaultKind::StuckBusy};
    prog->device(1)->AddFault(stuck);
    std::uint32_t w[5];
    Words({5, 5, 5, 5}, w);
    const auto page = Pattern(2176, 7);
    std::uint8_t r = 0;
    Op([&] {
        api->SM_SetNandAddr(w, false);
        api->CopyData2BRAM(page.data(), false, 2176);
        api->SM_DataWriteBuff8(2176, false);
        r = api->SM_ProgData_GetResult();
    });
    // The bit of the DUT at index 1 appears in both nibbles, 0x2 and 0x20, so a caller that looks
    // at the low nibble alone sees the failure too.
    EXPECT_EQ(r, 0x22);
    EXPECT_NE(platform::DebugConsoleText().find("ProgData_GetResult: DUT timeout, mask 0x2\n"), std::string::npos);
    EXPECT_EQ(api->m_SM_CTRL_REG.read() & 0xFF, 0u);  // the reset pulse cleared it
    EXPECT_EQ(prog->ReadPage(0, 0, 5), page);
}

// Two faults of the machine itself and not of a DUT: an impossible compare result raises an error,
// while a machine that doesn't finish is reported as 0xFF.
TEST_F(StateMachine, InvalidCompareResultAndHungStateMachine)
{
    StartMachine(sim::ProgrammerConfig::Accelerated(0xF111, 6));
    prog->board().sm_compq_extra = 0x100;
    const sim::HostException e = Raised([&] {
        api->SM_DataCompareBuff8(16, false, true);
        api->SM_VerData_GetResult();
    });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "VerData_GetResult: invalid SM_COMP_Q_REG");
    // Must be taken back before the second half, otherwise the same error would be raised again.
    prog->board().sm_compq_extra = 0;
    prog->board().sm_hang = true;
    std::uint8_t r = 0;
    Op([&] {
        // Clears the machine after the refused result, before the next compare is started.
        api->SM_Clear();
        api->SM_DataCompareBuff8(16, false, true);
        r = api->SM_VerData_GetResult();
    });
    EXPECT_EQ(r, 0xFF);
}

// --- page passes ------------------------------------------------------------------

// Records what the driver tells a pass's steps, in order, and whether the
// bus was the CPU's while the CPU did its page.
struct RecordedSteps final : PageSteps {
    // Not owned; it must be set before a pass that contains a page for the CPU, because CpuPage
    // reads registers through it.
    OpenDriver* api = nullptr;
    std::vector<std::string> events;
    u32 RunEnded(u32 page, u8 result, bool last) override
    {
        events.push_back("ended " + std::to_string(page) + " " + std::to_string(result) + (last ? " last" : ""));
        // RunEnded reports 1 and StatusRead 2, so the combined value of a pass tells which of the
        // two found the failure.
        return result ? 1 : 0;
    }
    u32 StatusRead(u32 page, u8 failed) override
    {
        events.push_back("status " + std::to_string(page) + " " + std::to_string(failed));
        return failed ? 2 : 0;
    }
    u32 CpuPage(const PageOp& op) override
    {
        // Both mask registers read 0 while the CPU owns the bus. This has to be sampled inside the
        // step, as the driver may hand the bus back right after it.
        const bool cpu = api->m_SM_DATA_MASK_REG.read() == 0 && api->m_SM_ADDR_MASK_REG.read() == 0;
        events.push_back("cpu " + std::to_string(op.page) + (cpu ? " on the cpu's bus" : " on the machine's bus"));
        return 0;
    }
};

// A program pass reads each page's status as the next one is set up (the
// first against the idle machine) and, checking, the compare of each run; a
// per-socket page is the CPU's between two runs; the last run ends with the
// block.  A verify pass then reports each run's compare under its page.
TEST_F(StateMachine, PagePassesReportEachRunUnderItsPage)
{
    StartMachine(sim::ProgrammerConfig::Accelerated(0xF116, 5));
    const auto a = Pattern(2176, 3), b = Pattern(2176, 77);
    // Null buffers are enough: the recorded CpuPage never reads them, and the page serves only to
    // force a step by the CPU between two runs.
    std::uint8_t* per_socket[4] = {};
    auto page_op = [&](std::uint32_t page, const PageData& data) {
        PageOp op;
        op.page = page;
        Words({64 * 8 + page, 64 * 8 + page, 64 * 8 + page, 64 * 8 + page}, op.address);
        op.data = data;
        op.words = op.cycles = 2176;
        return op;
    };
    PagePass pass;
    pass.kind = PagePass::Kind::Program;
    pass.check = true;
    pass.status_value = 0xC0;
    pass.status_mask = static_cast<std::uint16_t>(~0xC1);
    RecordedSteps steps;
    steps.api = api;
    std::uint32_t failed = 0;
    Op([&] {
        // The calls nest: PagesBegin and PagesEnd enclose the pass, BlockPagesBegin and
        // BlockPagesEnd the pages of one block. BlockPagesEnd is needed to collect the last run,
        // which no further page would end.
        api->PagesBegin(pass);
        api->PagesBlock();
        api->BlockPagesBegin();
        failed |= api->RunPage(page_op(0, PageData::OneBuffer(a.data())), steps);
        failed |= api->RunPage(page_op(1, PageData::PerSocketBuffers(per_socket)), steps);
        failed |= api->RunPage(page_op(2, PageData::OneBuffer(b.data())), steps);
        failed |= api->BlockPagesEnd(steps, 3, false);
        api->PagesEnd();
    });
    EXPECT_EQ(failed, 0u);
    // Starting page 1 ends the run of page 0, so "ended 0" comes before "status 1". Page 1 has no
    // "ended" entry because the machine didn't run for it. The 3 passed to BlockPagesEnd is the
    // number under which the last status read is reported.
    EXPECT_EQ(steps.events, (std::vector<std::string>{"status 0 0", "ended 0 0", "status 1 0", "cpu 1 on the cpu's bus",
                                                      "status 2 0", "ended 2 0 last", "status 3 0"}));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(prog->ReadPage(k, 8, 0), a) << "DUT " << k + 1;
        EXPECT_EQ(prog->ReadPage(k, 8, 2), b) << "DUT " << k + 1;
    }
    EXPECT_EQ(api->m_SM_DATA_MASK_REG.read(), 0u);  // the bus is the CPU's again

    sim::NandFault flip{sim::NandFaultKind::ReadBitFlip};
    flip.page = 2;
    flip.offset = 100;
    flip.mask = 0x10;
    prog->device(3)->AddFault(flip);
    // The rest of the pass is kept, check and status values included, and yet a verify pass must
    // report no status reads.
    pass.kind = PagePass::Kind::Verify;
    steps.events.clear();
    Op([&] {
        api->PagesBegin(pass);
        api->PagesBlock();
        api->BlockPagesBegin();
        failed |= api->RunPage(page_op(0, PageData::OneBuffer(a.data())), steps);
        failed |= api->RunPage(page_op(2, PageData::OneBuffer(b.data())), steps);
        failed |= api->BlockPagesEnd(steps, 3, false);
        api->PagesEnd();
    });
    // Result 8 is bit 3, the DUT with the flipped bit, and it appears under page 2, not under the
    // page being set up when the run ends.
    EXPECT_EQ(steps.events, (std::vector<std::string>{"ended 0 0", "ended 2 8 last"}));
    // failed was 0 after the program pass, so this 1 comes from RunEnded alone.
    EXPECT_EQ(failed, 1u);
}

// A blank check compares each page with the erased page it loaded once,
// each run ended before the next page.
TEST_F(StateMachine, BlankPassComparesWithTheErasedPage)
{
    StartMachine(sim::ProgrammerConfig::Accelerated(0xF111, 6));
    // The DUT at index 2 gets data in block 4, page 1, so page 1 of the pass must report bit 2,
    // which is 4.
    prog->WritePage(2, 4, 1, Pattern(2176, 9));
    const std::vector<std::uint8_t> ones(2176, 0xFF);
    PagePass pass;
    pass.kind = PagePass::Kind::Blank;
    RecordedSteps steps;
    steps.api = api;
    Op([&] {
        api->PagesBegin(pass);
        // Loaded once before the loop; the pages then name ErasedPage as their data and bring no
        // buffer of their own.
        api->PagesLoad(ones.data(), 2176);
        for (std::uint32_t page = 0; page < 3; ++page) {
            PageOp op;
            op.page = page;
            Words({64 * 4 + page, 64 * 4 + page, 64 * 4 + page, 64 * 4 + page}, op.address);
            op.data = PageData::ErasedPage();
            op.words = op.cycles = 2176;
            api->RunPage(op, steps);
        }
        api->PagesEnd();
    });
    // Each run carries "last" because it is ended within its own RunPage call, with no other run
    // following it yet.
    EXPECT_EQ(steps.events, (std::vector<std::string>{"ended 0 0 last", "ended 1 4 last", "ended 2 0 last"}));
}

struct ParmRow {
    std::uint16_t type;
    std::uint8_t revision;
    NAND_API_PARMS parms;
    // Expected values of the count register, the second buffer's offset and address, and the delay
    // before the busy poll in clocks.
    std::uint32_t count, offset, second_addr, busywait;
    const char* console;  // a line the set-up prints, or null
};

class ParmTable : public DriverRig, public ::testing::WithParamInterface<ParmRow> {};

TEST_P(ParmTable, StateMachineSetUp)
{
    const ParmRow& row = GetParam();
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Accelerated(row.type, row.revision)).failed());
    // Start prints as well; clearing the console makes sure that the line found below comes from
    // this set-up.
    platform::DebugConsoleClear();
    Op([&] { api->SM_InitNandParameters(&row.parms); });
    EXPECT_EQ(api->m_SM_COUNT_REG.read(), row.count);
    EXPECT_EQ(api->m_SecondBufOffset, row.offset);
    EXPECT_EQ(api->m_SecondBufAddr, row.second_addr);
    EXPECT_EQ(api->m_SM_BUSYWAIT_REG.read(), row.busywait);
    if (row.console) {
        EXPECT_NE(platform::DebugConsoleText().find(row.console), std::string::npos);
    }
}

// The first row differs from the 0x314 rows by one more address byte and two wait states, which
// gives 0x2315. The second buffer's address follows the width, 0x2400 for 8 bits and 0x1200 for
// 16, while its offset also depends on the type: with 8 bits it is 0x4000 on 0xF111 and 0x1000 on
// 0xF110 and 0xF116. A delay of 10 us is 10 * 48 = 480 clocks; revision 5 of 0xF111 can't do it,
// prints a warning and keeps 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParmTable,
    ::testing::Values(ParmRow{0xF111, 6, Parms(8, 5, 1, 2), 0x2315, 0x4000, 0x2400, 0,
                              "NandAPI params: PageSize=2176\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=2\n"},
                      ParmRow{0xF111, 5, Parms(16, 4, 0), 0x404, 0x1000, 0x1200, 0, nullptr},
                      ParmRow{0xF110, 3, Parms(16, 4, 0), 0x404, 0x800, 0x1200, 0, nullptr},
                      ParmRow{0xF110, 3, Parms(8, 4, 1), 0x314, 0x1000, 0x2400, 0, nullptr},
                      ParmRow{0xF111, 5, Parms(8, 4, 1, 0, 10), 0x314, 0x4000, 0x2400, 0,
                              "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #10!!!!!\n"},
                      ParmRow{0xF111, 6, Parms(8, 4, 1, 0, 10), 0x314, 0x4000, 0x2400, 480,
                              "*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"},
                      ParmRow{0xF116, 1, Parms(8, 4, 1, 0, 10), 0x314, 0x1000, 0x2400, 480, nullptr}));

// The board's set-up for a device: the state machine's page format only on
// a board that has it; the bus width and the control pins on every board.
struct BoardRow {
    const char* name;
    bool accelerated;
    std::uint32_t count;  // the state machine's count register after the set-up
};

class BoardSetUpTable : public DriverRig, public ::testing::WithParamInterface<BoardRow> {};

// Runs the same 16-bit set-up on a board with a state machine and on one without, and checks that
// the width and the pins arrive on both.
TEST_P(BoardSetUpTable, TakesTheDevicesFormatAndPins)
{
    const BoardRow& row = GetParam();
    ASSERT_FALSE(
        Start(row.accelerated ? sim::ProgrammerConfig::Accelerated(0xF111, 6) : sim::ProgrammerConfig::Standard())
            .failed());
    BoardSetUp s;
    s.bus_width = 16;
    s.parms = Parms(16, 4, 0);
    s.ce = PIN_CE;
    s.we = PIN_A6;
    s.oe = PIN_A7;
    s.ale = PIN_A5;
    s.cle = PIN_A4;
    Op([&] {
        // A marker value: on the standard board it must survive SetUpBoard, which shows that the
        // state machine's format was not written there.
        api->m_SM_COUNT_REG.write(0x77);
        api->SetUpBoard(s);
    });
    EXPECT_EQ(api->m_DataWidth, 16);
    EXPECT_EQ(api->m_SM_COUNT_REG.read(), row.accelerated ? row.count : 0x77u);
    EXPECT_EQ(api->m_pinWE, PIN_A6);
    EXPECT_EQ(api->m_pinCLE, PIN_A4);
    EXPECT_EQ(api->m_CleMask, 0x10u);
    Op([&] { api->BoardDown(); });
}

// 0x404 is the same count the ParmTable rows expect for 16 bits, four address bytes and no confirm
// command.
INSTANTIATE_TEST_SUITE_P(Boards, BoardSetUpTable,
                         ::testing::Values(BoardRow{"Standard", false, 0}, BoardRow{"Accelerated", true, 0x404}),
                         [](const ::testing::TestParamInfo<BoardRow>& i) { return std::string(i.param.name); });

// A width other than 8 or 16 raises an error.
TEST_F(Driver, UnsupportedWidthIsRefused)
{
    ASSERT_FALSE(Start(sim::ProgrammerConfig::Accelerated(0xF111, 6)).failed());
    const NAND_API_PARMS p = Parms(32);
    EXPECT_EQ(Raised([&] { api->SM_InitNandParameters(&p); }).text, "unsupported data width");
}

// --- Super-Boost ---------------------------------------------------------------------

class SuperBoost : public StateMachine {
protected:
    // Runs before each test of this class: it brings up the state machine and gives the host an
    // image, from which the loader streams its sectors.
    void SetUp() override
    {
        StartMachine(sim::ProgrammerConfig::NandSB(0xF117, 2));
        image = Pattern(256 * 1024, 3);
        prog->host().SetImage(image);
    }
    std::vector<std::uint8_t> image;
};

// Streams 512-byte sectors into the ring while the state machine programs pages out of it, then
// compares the devices with the image. Pages and loads have different sizes, so their borders in
// the ring drift apart.
TEST_F(SuperBoost, StreamWrapsAndRunsProgramFromTheRing)
{
    // Start the ring at 0x4000: the third page of the stream wraps to 0.
    Op([&] {
        // The loader must be idle before its address is set; a busy one makes
        // SB_MassStorageSetBRAMAddr raise an error.
        api->SD_MassStorageWaitDone();
        api->SB_MassStorageSetAddrWrapMode(1);
        api->SB_MassStorageSetBRAMAddr(0x4000);
        api->SM_SetSwitchMask(2, 0);
    });
    EXPECT_EQ(api->SB_MassStorageGetCurrentBRAMBuffer(), 1);
    std::uint32_t ring = 0x4000;
    std::uint8_t result = 0xEE;
    std::uint32_t loaded = 0;
    Op([&] {
        for (std::uint32_t page = 0; page < 4; ++page) {
            // Keep the loader one page ahead of the run.
            while (loaded < (page + 1) * 2176) {
                api->SD_MassStorageWaitDone();
                // Five sectors are 2560 bytes, a little more than a page of 2176. The loaded
                // totals 2560, 5120, 7680 and 10240 each cover the next page, so there is one load
                // per page.
                api->SD_MassStorageLoad(5);
                loaded += 5 * 512;
            }
            api->SD_MassStorageWaitDone();
            std::uint32_t w[5];
            Words({64 * 2 + page, 64 * 2 + page, 64 * 2 + page, 64 * 2 + page}, w);
            // The address of the next page goes into the other buffer while the previous run may
            // still be going; the run's result is collected after that and before the next start.
            api->SM_SetNandAddr(w, page & 1);
            if (page)
                result |= api->SM_VerData_GetResult();
            api->SB_StartOp(AlgorithmTypes::PROGRAM, 2176, ring, true, page == 0, page & 1);
            // The address isn't reduced at the end of the ring: StartOp is given 0x4000, 0x4880,
            // 0x5100 and 0x5980 and has to wrap them itself.
            ring += 2176;
        }
        result = static_cast<std::uint8_t>((result == 0xEE ? 0 : result) | api->SM_VerData_GetResult());
    });
    EXPECT_EQ(result, 0);
    for (std::uint32_t page = 0; page < 4; ++page) {
        // The pages follow each other in the image without gaps, so page n begins at byte n *
        // 2176.
        const std::vector<std::uint8_t> want(image.begin() + page * 2176, image.begin() + (page + 1) * 2176);
        EXPECT_EQ(prog->ReadPage(2, 2, page), want) << "page " << page;
    }
    EXPECT_EQ(api->m_SB_COUNT1_REG.read(), 2176u);
    // Four loads of five sectors: 10240 bytes taken from the stream, more than the 8704
    // programmed.
    EXPECT_EQ(prog->host().StreamPosition(), 5u * 512 * 4);
    // Loads overlapped the runs.
    EXPECT_GT(prog->board().counters().loader_busy_ns, 0u);
    // A gang write reaches the four DUTs in one cycle, so the count is one cycle per byte and not
    // four.
    EXPECT_EQ(prog->sm_cycles().data_write, 4u * 2176);

    std::uint32_t two[2] = {0, 0};
    // Eight bytes from 0x47FC cross the ring's end at 0x4800, so the second word comes from
    // address 0. The first byte in the ring becomes the top byte of each word.
    Op([&] { api->SB_CopyBRAMBuffer(two, 8, 0x47FC, false); });
    const std::vector<std::uint8_t> ring_ram = prog->board().SbRam();
    EXPECT_EQ(two[0], std::uint32_t(ring_ram[0x47FC]) << 24 | ring_ram[0x47FD] << 16 | ring_ram[0x47FE] << 8 |
                          ring_ram[0x47FF]);
    EXPECT_EQ(two[1], std::uint32_t(ring_ram[0]) << 24 | ring_ram[1] << 16 | ring_ram[2] << 8 | ring_ram[3]);
}

// Each call with a bad argument or at a bad time must raise an error. The busy checks depend on
// their order, since they use a load that is still running.
TEST_F(SuperBoost, LoaderErrorsAndBadArguments)
{
    prog->board().loader_error_flags = 0x1000;
    EXPECT_EQ(Raised([&] {
                  api->SD_MassStorageLoad(1);
                  api->SD_MassStorageWaitDone();
              }).code,
              553u);
    EXPECT_EQ(Raised([&] { api->SB_SetBRAM_Mux(1); }).text, "assert failed: false");
    EXPECT_EQ(Raised([&] { api->SB_DataInputSel(2); }).text, "assert failed: false");
    std::uint32_t w[2];
    // The length 6 and then the address 2 are the single fault of their call, so each one reaches
    // its own assertion.
    EXPECT_EQ(Raised([&] { api->SB_CopyBRAMBuffer(w, 6, 0, false); }).text, "assert failed: (nBytes%4)==0");
    EXPECT_EQ(Raised([&] { api->SB_CopyBRAMBuffer(w, 8, 2, false); }).text, "assert failed: (byte_addr%4)==0");
    // A load started while the loader is busy.
    EXPECT_EQ(Raised([&] {
                  api->SB_MassStorageSetAddrWrapMode(1);
                  // 64 sectors are long enough to keep the loader busy for the next Load and also
                  // for the SetBRAMAddr call after this block.
                  api->SD_MassStorageLoad(64);
                  api->SD_MassStorageLoad(1);
              }).code,
              553u);
    const sim::HostException busy = Raised([&] { api->SB_MassStorageSetBRAMAddr(0); });
    EXPECT_EQ(busy.code, 553u);
    EXPECT_EQ(busy.text, "SM_BUSY\n");
    Op([&] {
        // The long load has to finish before the reset, and the register is read only after both.
        api->SD_MassStorageWaitDone();
        api->SB_Reset();
    });
    // The field that starts at bit 24 must read 15 after the reset, with bit 23 clear; the lower
    // bits are not compared.
    EXPECT_EQ(api->m_MS_CTRL_REG.read() & 0xFF800000u, 15u << 24);
}

// StartOp takes its length in bus words and its ring address in bytes, and has to convert both for
// the registers.
TEST_F(SuperBoost, WideBusCountsAndRingAddress)
{
    api->m_DataWidth = 16;
    Op([&] {
        api->SB_StartOp(AlgorithmTypes::VERIFY, 1088, 0x4A00, true, true, false);
        api->SM_VerData_GetResult();
    });
    // 1088 words of two bytes are 2176 bytes.
    EXPECT_EQ(api->m_SB_COUNT1_REG.read(), 2176u);
    EXPECT_EQ(api->m_SB_COUNT2_REG.read(), 2176u);
    // 0x4A00 lies 0x200 bytes past the ring's end at 0x4800, and 0x200 bytes are 0x100 words on
    // the 16-bit bus.
    EXPECT_EQ(api->m_SM_BRAM_ADDR_REG.read(), 0x100u);
    EXPECT_EQ(Raised([&] {
                  api->SB_StartOp(AlgorithmTypes::PROGRAM, 1088, 0, true, false, false);
                  // The first run's result has not been taken, so the machine still counts as busy
                  // and the second start is refused.
                  api->SB_StartOp(AlgorithmTypes::PROGRAM, 1088, 0, true, false, false);
              }).text,
              "SB_StartOp: SM is busy!");
}

}  // namespace
