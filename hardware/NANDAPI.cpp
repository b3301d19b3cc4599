/*
 * Drives up to four NAND devices (DUTs) at once through an FPGA, either by single bus cycles from
 * the CPU or by the FPGA's state machine, which runs a page from on-chip RAM while the next one is
 * filled in. Initialize binds the registers and picks the features by FPGA type, then SetUpBoard
 * programs widths, timing and pins. A pass goes PagesBegin, then for each block BlockPagesBegin,
 * RunPage and BlockPagesEnd, and at last PagesEnd. m_Pass, m_SecondHalf and m_RunOpen carry the
 * pass from call to call; the stream levels do so for data that a loader puts into a ring.
 */
#include "hardware/NANDAPI.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"
#include "platform/interrupts.h"
#include "platform/mpc8xx.h"

namespace {

constexpr const char* kFile = "..\\NANDAPI.cpp";

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

// FPGA type codes.
constexpr u16 kTypeTsop16 = 0xF019;
constexpr u16 kTypeAccel0 = 0xF110;
constexpr u16 kTypeAccel1 = 0xF111;
// The two Err types are the ones Initialize maps an error record RAM for, which the per-sector bit
// error allowance depends on.
constexpr u16 kTypeAccelErr = 0xF116;
constexpr u16 kTypeSB = 0xF112;
constexpr u16 kTypeSBErr = 0xF117;

// Fixed board addresses.
constexpr platform::BusAddr kTickCounter = 0xFA20099C;
constexpr platform::BusAddr kMsCtrl = 0xFA800218;
constexpr platform::BusAddr kSbCount1 = 0xFA800228;
constexpr platform::BusAddr kSbCount2 = 0xFA800240;
constexpr platform::BusAddr kSbPageRam = 0xFA824000;

// State-machine control bits.
constexpr u32 SM_BUSY = 0x1;
// Bits 4 to 7 of the same register are read too: GetResult takes them as a timeout mask with one
// bit per DUT.
constexpr u32 SM_START_PROGRAM = 0x100;
constexpr u32 SM_START_COMPARE = 0x200;
constexpr u32 SM_START_COMPARE_ALT = 0x400;
constexpr u32 SM_RESET = 0x10000;
constexpr u32 SM_INPUT_SEL = 0x20000;
// Unlike the bits above, this one goes into the start address register, together with the cycle
// count.
constexpr u32 SM_SECOND_BUF = 0x20000000;

// Mass-storage loader bits.
constexpr u32 MS_BUSY = 0x400;
constexpr u32 MS_ERR1 = 0x800;
constexpr u32 MS_ERR2 = 0x1000;
constexpr u32 MS_ERR3 = 0x2000;
constexpr u32 MS_HALF = 0x4000;
constexpr u32 MS_START = 0x20000;
constexpr u32 MS_WRAP = 0x800000;
// Holds the page count minus one, so the six bits cover 1 to 64 pages: 16 pages are stored as
// 0x0F000000.
constexpr u32 MS_PAGES = 0x3F000000;
constexpr u32 MS_MUX = 0xC0000000;

// Pin codes of the DUT-specific pins and of the strobe pins.
struct ExtPin {
    // Each pin has a group of four bits in m_EXT_PIN_REG, one per DUT, starting at shift. Pin 226
    // for DUTs 0 and 2 is 0x5 << 4 = 0x50.
    u32 pin;
    u32 shift;
    u16 present;  // m_MODE_CTRL_REG bit that says the pin exists
};
// Pins 4 and 8 share one group and one presence bit, so setting either drives the same register
// bits.
constexpr ExtPin kExtPins[] = {
    {225, 0, 0x8}, {226, 4, 0x10}, {227, 8, 0x20}, {228, 12, 0x40}, {4, 16, 0x4}, {8, 16, 0x4}, {26, 20, 0x8000},
};

// The loader's unit: 512-byte pages.
constexpr int kLoadPage = 512;

int Bits(u32 x)
{
    // Shifts the value out bit by bit, so 0xB gives 3 and 0 gives 0 without entering the loop.
    int n = 0;
    for (; x; x >>= 1)
        n += static_cast<int>(x & 1);
    return n;
}

}  // namespace

// Per-DUT bit counting of a counting compare; the expected value is the
// compare register's read-back.
template <typename T>
NANDHardwareAPI::u16 NANDHardwareAPI::CountingCompare(const T* expected, u32 count, int allowed, u32* out,
                                                      u32 width_mask)
{
    // Wrong bits counted so far for each DUT over the whole buffer.
    int c[4] = {0, 0, 0, 0};
    // Each element: its value to the compare register, a gang read; the
    // run stops at an element some DUT differs at.
    for (u32 next = 0; next < count;) {
        u16 f = 0;
        // CompareRun16 returns how many elements it consumed, the differing one included. That is
        // why the element that stopped the run is next - 1, and why the following run starts right
        // after it.
        next += static_cast<u32>(
            platform::CompareRun16(m_CMP_DATA_REG.addr(), m_GANG_SKT_REG.addr(), expected + next, count - next, &f));
        if (!f)
            continue;
        const u32 i = next - 1;
        for (int k = 0; k < 4; ++k) {
            // A DUT already over the allowance is not counted any further, so its entry in out
            // keeps the element at which it went over.
            if (!(f >> k & 1) || c[k] > allowed)
                continue;
            // Both registers still hold the values of the gang read that stopped the run, so they
            // have to be read before the next run starts. The mask drops the bits that carry no
            // data on a narrow bus.
            const u32 x = u32(m_CMP_DATA_REG.read() ^ m_DUT_DATA_REG[k].read());
            c[k] += Bits(x & width_mask);
            // The element index takes the low 24 bits and the count the top 8: going over at
            // element 5 with 3 wrong bits stores 0x03000005. Entries of DUTs that stay within the
            // allowance are left untouched.
            if (out && c[k] > allowed)
                out[k] = i | (u32(c[k]) << 24);
        }
    }
    // Only DUTs over the allowance are reported. A DUT with differences inside it counts as a
    // match.
    u16 result = 0;
    for (int k = 0; k < 4; ++k)
        if (c[k] > allowed)
            result = static_cast<u16>(result | (1u << k));
    return result;
}

// Turns an address pin into its bit in the address lines: the pin 18 places after PIN_A0 gives
// 0x40000. The 0 for other pins is what InitPins tests to refuse a pin for ALE or CLE.
std::uint32_t GetAdxRegValue(PIN_NAME_E pin)
{
    if (pin >= PIN_A0 && pin <= PIN_A31)
        return 1u << (pin - PIN_A0);
    return 0;
}

// --- object ------------------------------------------------------------------

NANDHardwareAPI* NANDHardwareAPI::CreateObj()
{
    // The storage comes from the aligned buffer pool, not from operator new, so the object has to
    // be released with DeleteObj and not with delete.
    void* p = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    return new (p) NANDHardwareAPI();
}

// The destructor runs by hand before the memory goes back, because it still reads members to
// restore the hardware. The pointer is dead once this returns.
void NANDHardwareAPI::DeleteObj()
{
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

// Touches no hardware: the registers stay unbound until Initialize, and every pin stands at PIN_CE
// until InitPins.
NANDHardwareAPI::NANDHardwareAPI()
    : m_SecondBufAddr(0), m_DataSwitchMask(0), m_AddrSwitchMask(0), m_PinSwitchMask(0), m_AleMask(0), m_CleMask(0),
      m_SecondBufOffset(0), m_flashapi_p(nullptr), m_pinCE(PIN_CE), m_pinWE(PIN_CE), m_pinOE(PIN_CE), m_pinALE(PIN_CE),
      m_pinCLE(PIN_CE), m_FPGAVersion(12), m_FPGARevision(0), m_SBRevision(0), m_DataWidth(8), m_bLegacy(false),
      m_bSpeedUp(false), m_ErrBitsAllowedPerSector(0), m_SectorStructure(0), m_Pass(), m_SecondHalf(false),
      m_RunOpen(false), m_RunPage(0), m_StreamPageBytes(0), m_StreamPages(0), m_StreamFill(0), m_StreamRequired(0),
      m_StreamLoaded(0), m_StreamRing(0)
{}

// Both tests count, since Initialize stores the host pointer before it binds the control register.
NANDHardwareAPI::~NANDHardwareAPI()
{
    // An object whose set-up never reached the host has nothing to restore.
    if (m_flashapi_p && m_FPGA_CTRL_REG)
        RestoreHWDefaults();
}

// Control does not come back to the caller. Code after a failed check relies on this, such as
// SB_StartOp, which leaves its start bit unset in the default case, so anything to be freed or
// restored must be dealt with before the call.
void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* text)
{
    RaiseError(m_flashapi_p, code, line, file, text);
    std::abort();  // the host's error service ends the operation
}

void NANDHardwareAPI::Fail(u32 code, int line, const char* text)
{
    ExceptionThrow(code, static_cast<u16>(line), kFile, text);
}

void NANDHardwareAPI::Post(const char* text)
{
    if (m_flashapi_p)
        m_flashapi_p->EvtLogPost(text);
}

// --- detection -----------------------------------------------------------------

int NANDHardwareAPI::Initialize(FlashProgAPI* host, bool legacy)
{
    m_bLegacy = legacy;
    m_flashapi_p = host;
    // Returns 1 with no register bound, which leaves the destructor nothing to restore; 0 means
    // the set-up went through.
    if (!host)
        return 1;

    m_SINGLE_SKT_REG = platform::Reg16(host->SingleSktBaseAddrGet());
    m_GANG_SKT_REG = platform::Reg16(host->GangSktBaseAddrGet());
    m_CMP_DATA_REG = platform::Reg16(host->CmpDataAddrGet());
    m_CMP_MASK_REG = platform::Reg16(host->CmpMaskAddrGet());
    // The address is kept as well as the register, because its upper half gives the base for the
    // registers the host does not list.
    const u32 ctrl = host->HWAddrGet(4);
    m_FPGA_CTRL_REG = platform::Reg32(ctrl);
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i] = platform::Reg16(host->HWAddrGet(i));
    for (int i = 0; i < 4; ++i)
        m_DUT_DATA_REG[i] = platform::Reg16(host->HWAddrGet(13 + i));
    m_DUT_ADDR_EN_REG = platform::Reg16(host->HWAddrGet(7));
    m_NAND_MODE_REG = platform::Reg16(host->HWAddrGet(26));
    m_OSC_REG = platform::Reg16(host->HWAddrGet(21));
    m_DATA_PIN_CTRL_REG = platform::Reg32(host->HWAddrGet(8));
    m_AUX_CTRL_REG = platform::Reg16(host->HWAddrGet(9));
    m_MODE_CTRL_REG = platform::Reg16(host->HWAddrGet(5));

    // Clearing the low 16 bits leaves the window's base; the offsets below, RAMs included, count
    // from there.
    const u32 w = ctrl & 0xFFFF0000u;
    m_EXT_PIN_REG = platform::Reg32(w + 0xA8);
    // The first RAM holds page data, the second the address words of both halves, and the third
    // the data of the second half on types that have it.
    m_FPGA_BRAM_p = platform::Mem32(w + 0x10000);
    m_FPGA_BRAM2_p = platform::Mem32(w + 0x12000);
    m_FPGA_BRAM3_p = platform::Mem32(w + 0x14000);
    m_SM_CTRL_REG = platform::Reg32(w + 0x80);
    m_SM_COUNT_REG = platform::Reg32(w + 0x84);
    m_SM_START_ADDR_REG = platform::Reg32(w + 0x88);
    m_SM_COMP_Q_REG = platform::Reg32(w + 0x8C);
    m_SM_DATA_MASK_REG = platform::Reg32(w + 0x90);
    m_SM_ADDR_MASK_REG = platform::Reg32(w + 0x94);
    m_SM_PIN_MASK_REG = platform::Reg32(w + 0x98);
    m_PIN_OWNER_REG = platform::Reg32(w + 0xA0);
    m_SM_BITERR_REG = platform::Reg32(w + 0xA4);
    m_SM_BUSYWAIT_REG = platform::Reg32(w + 0xAC);
    m_SM_BRAM_ADDR_REG = platform::Reg32(w + 0xB0);
    m_MS_BRAM_ADDR_REG = platform::Reg32(w + 0x250);
    m_MS_CTRL_REG = platform::Reg32(kMsCtrl);
    m_SB_COUNT1_REG = platform::Reg32(kSbCount1);
    m_SB_COUNT2_REG = platform::Reg32(kSbCount2);
    // An empty record RAM stands for no per-sector error records; only the Err types below replace
    // it.
    m_ErrBRecord_p = platform::Mem32();

    const platform::Reg32 version(host->HWAddrGet(12));
    // The low 16 bits are the type and the top byte the revision: a register value of 0x0500F110
    // reads as type 0xF110, revision 5.
    m_FPGAVersion = static_cast<u16>(version.read() & 0xFFFF);
    const u8 revision = static_cast<u8>(version.read() >> 24);
    m_FPGARevision = revision;
    m_SBRevision = 0;
    m_bSpeedUp = false;

    char text[160];
    std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", m_FPGAVersion, revision);
    dbgprintf("%s", text);
    Post(text);

    // Ends in Fail and so does not return. For the accelerated types m_bSpeedUp is cleared first,
    // so that a later RestoreHWDefaults leaves the state machine registers alone.
    auto obsolete = [&](bool accelerated) {
        std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", revision);
        dbgprintf("%s\n", text);
        if (accelerated)
            m_bSpeedUp = false;
        Fail(ERR_ASSERT, __LINE__, text);
    };

    const u16 type = m_FPGAVersion;
    if (type <= 0x0007) {
        m_FPGARevision = 0;
        std::snprintf(text, sizeof text,
                      "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", type);
        Post(text);
        Fail(ERR_SETUP, __LINE__, "wrong FPGA version");
    } else if (type <= 0x0FFF) {
        // A zero revision switches off the features that are later tested by a minimum revision,
        // such as the DUT-specific pins and the third RAM.
        m_FPGARevision = 0;
        std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", type);
        Post(text);
    } else if (type == kTypeTsop16) {
        m_FPGARevision = 0;
        std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", type);
        Post(text);
    } else if (type == kTypeAccel0 || type == kTypeAccel1 || type == kTypeAccelErr) {
        std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", type, revision);
        Post(text);
        m_bSpeedUp = true;
        // The Err type is exempt from the minimum revision.
        if (type != kTypeAccelErr && revision < 3)
            obsolete(true);
        if (type == kTypeAccelErr)
            m_ErrBRecord_p = platform::Mem32(w + 0x16000);
    } else if (type == kTypeSB || type == kTypeSBErr) {
        std::snprintf(text, sizeof text, "Using Nand-SB FPGA (0x%X; revision %d)\n", type, revision);
        Post(text);
        // On these types the revision moves to m_SBRevision and m_FPGARevision stays 0. A test
        // such as m_FPGARevision < 4 is therefore true for them as well, and CopyData2BRAM has to
        // ask for m_SBRevision too.
        m_SBRevision = revision;
        m_FPGARevision = 0;
        m_bSpeedUp = true;
        if (type != kTypeSBErr && revision < 2)
            obsolete(false);
        if (type == kTypeSBErr)
            m_ErrBRecord_p = platform::Mem32(w + 0x16000);
        // The page RAM lies elsewhere on these types and is one block; its second half takes the
        // place of the separate third RAM.
        m_FPGA_BRAM_p = platform::Mem32(w + 0x18000);
        m_FPGA_BRAM3_p = m_FPGA_BRAM_p + 0x2400;
        // Ties the fixed offset of the second half to SB_PAGE_RAM_SIZE, the size at which stream
        // positions wrap. Changing one without the other stops here.
        if (m_FPGA_BRAM3_p.addr() - m_FPGA_BRAM_p.addr() != SB_PAGE_RAM_SIZE / 2)
            Fail(ERR_ASSERT, __LINE__,
                 "assert failed: (DWORD)m_FPGA_BRAM3_p - (DWORD)m_FPGA_BRAM_p == SB_PAGE_RAM_SIZE/2");
    } else {
        // An unlisted type goes on as a plain FPGA without the state machine.
        m_FPGARevision = 0;
    }

    theLM_Phapi.SetFPGAAccessWS(-1);
    // The tests overwrite registers and page RAM, so they run here, before any parameters or page
    // data are in place.
    if (m_bSpeedUp)
        FPGARegisterTest();

    u32 value = 0;
    // A value the host does not have counts as 0, which turns the allowance off; a larger value is
    // cut to 8 bits.
    m_ErrBitsAllowedPerSector = host->SFValueGet("Error bits allowed per sector", &value) ? static_cast<u8>(value) : 0;
    // The allowance needs the record RAM. The member is zeroed before the error is raised, because
    // Fail does not return.
    if (m_ErrBitsAllowedPerSector && !m_ErrBRecord_p) {
        m_ErrBitsAllowedPerSector = 0;
        Fail(ERR_SETUP, __LINE__,
             "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
    }
    if (m_ErrBitsAllowedPerSector)
        dbgprintf("ErrBitsAllowedPerSector = #%d \n", m_ErrBitsAllowedPerSector);
    else
        dbgprintf("Error Bits Checking for Sector Disabled\n");

    value = 0;
    // Chooses how GetBitErrStatus maps an error position to a sector: 0 for 528 bytes in a row, 1
    // for 512 main bytes with 16 spare bytes.
    m_SectorStructure = host->SFValueGet("sector structure for error bits", &value) ? static_cast<u8>(value) : 0;
    if (m_ErrBitsAllowedPerSector) {
        if (m_SectorStructure == 0)
            dbgprintf("Sector Structre for Error Bits: 528B (continuous from main area to spare area)\n");
        else if (m_SectorStructure == 1)
            dbgprintf("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n");
    }
    return 0;
}

void NANDHardwareAPI::SetFPGADefaults()
{
    // Cleared first and read back only after SM_Clear, so the check also covers what the reset
    // does to them. SetUpBoard must call this before the parameters and the pin owner bits are
    // written, since they would be wiped.
    const platform::Reg32 regs[] = {m_SM_COUNT_REG,    m_SM_START_ADDR_REG, m_SM_DATA_MASK_REG, m_SM_ADDR_MASK_REG,
                                    m_SM_PIN_MASK_REG, m_SM_START_ADDR_REG, m_PIN_OWNER_REG};
    for (const auto& r : regs)
        r.write(0);
    SM_Clear();
    // ExtPinEnable raises an error where the pins are not supported, hence the revision test in
    // front of it.
    if (m_bSpeedUp && m_FPGARevision >= 5)
        ExtPinEnable(false);
    for (const auto& r : regs)
        if (r.read() != 0)
            Fail(ERR_ASSERT, __LINE__, "SetFPGADefaults: Register reset fail");
}

// Uses the host pointer without a test; the destructor checks it before calling.
void NANDHardwareAPI::RestoreHWDefaults()
{
    theLM_Phapi.SetNandLegacyMode(false);
    theLM_Phapi.RestoreFPGAAccessWS();
    m_flashapi_p->AccessTimingSet(0);
    m_NAND_MODE_REG.clear(0x100);
    if (m_bSpeedUp) {
        SM_ResetSwitchMask();
        SM_Clear();
    }
}

void NANDHardwareAPI::FPGARegisterTest()
{
    dbgprintf("FPGARegisterTest\n");
    const platform::Reg16 regs[7] = {m_CMP_DATA_REG,    m_DUT_ADDR_REG[0], m_DUT_ADDR_REG[1], m_DUT_ADDR_REG[2],
                                     m_DUT_ADDR_REG[3], m_DUT_ADDR_EN_REG, m_AUX_CTRL_REG};
    u16 saved[7];
    // The test overwrites live registers, so their contents are saved here and put back before an
    // error is raised.
    for (int r = 0; r < 7; ++r)
        saved[r] = regs[r].read();

    // The patterns move on from one call to the next.
    static u16 pattern[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA, 0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
    int code = 0;
    for (int pass = 0; pass < 1000; ++pass) {
        // All seven registers are written before any is read, each with a different entry of the
        // table. A write that lands in the wrong register therefore shows up. The highest index
        // used is 3 + 6 = 9.
        for (int k = 0; k < 4; ++k) {
            for (int r = 0; r < 7; ++r)
                regs[r].write(pattern[k + r]);
            for (int r = 0; r < 7; ++r) {
                const u16 got = regs[r].read();
                // Only the low byte of the last register, m_AUX_CTRL_REG, is compared.
                const bool same = r == 6 ? (got & 0xFF) == (pattern[k + r] & 0xFF) : got == pattern[k + r];
                // The code is the register's place in the list plus one, so 7 stands for
                // m_AUX_CTRL_REG. A later mismatch replaces an earlier one.
                if (!same)
                    code = r + 1;
            }
        }
        for (u16& p : pattern)
            ++p;
    }
    for (int r = 0; r < 7; ++r)
        regs[r].write(saved[r]);

    if (code) {
        char text[64];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
        Fail(ERR_ASSERT, __LINE__, text);
    }
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM()
{
    dbgprintf("FPGATest_BRAM\n");
    const bool sb = m_SBRevision != 0;
    // One block of 4608 words on the SB types, otherwise two halves of 2048 words that share the
    // buffer.
    const u32 words = sb ? 4608 : 4096;
    u32* buf = static_cast<u32*>(m_flashapi_p->MemAlloc(words * 4));
    if (!buf)
        Fail(ERR_SETUP, __LINE__, "FPGATest_BRAM: no memory for the test buffer");
    static const u32 fill[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
    for (u32 j = 0; j < words; ++j)
        buf[j] = fill[j % 8];

    const bool third = m_FPGARevision >= 4;
    // 0 while all words agree; the first mismatch ends the loops. Code 2 means the single page RAM
    // on SB types and the third RAM on the others.
    int code = 0;
    // The value depends on the word's index, so two addresses that reach the same cell are
    // noticed: with s = 3, word 5 holds 15. The pass with s = 0 checks for all zeros.
    for (u32 s = 0; s < 1000 && !code; ++s) {
        if (sb) {
            for (u32 j = 0; j < 4608; ++j)
                m_FPGA_BRAM_p.write(j, j * s);
            for (u32 j = 0; j < 4608 && !code; ++j)
                if (m_FPGA_BRAM_p.read(j) != j * s)
                    code = 2;
        } else {
            for (u32 j = 0; j < 2048; ++j)
                m_FPGA_BRAM_p.write(j, j * s);
            // The factor s + 1 gives the third RAM other contents than the first, so a write that
            // reaches both is seen.
            if (third)
                for (u32 j = 0; j < 2048; ++j)
                    m_FPGA_BRAM3_p.write(j, j * (s + 1));
            for (u32 j = 0; j < 2048 && !code; ++j)
                if (m_FPGA_BRAM_p.read(j) != j * s)
                    code = 1;
            for (u32 j = 0; third && j < 2048 && !code; ++j)
                if (m_FPGA_BRAM3_p.read(j) != j * (s + 1))
                    code = 2;
        }
    }
    // The second part goes through the block copy that page loading uses, where the first wrote
    // single words.
    for (int pass = 0; pass < 100 && !code; ++pass) {
        if (sb) {
            platform::CopyToBus32(m_FPGA_BRAM_p.addr(), buf, 4608);
            for (u32 j = 0; j < 4608 && !code; ++j)
                if (m_FPGA_BRAM_p.read(j) != buf[j])
                    code = 3;
        } else {
            platform::CopyToBus32(m_FPGA_BRAM_p.addr(), buf, 2048);
            platform::CopyToBus32(m_FPGA_BRAM2_p.addr(), buf, 16);
            if (third)
                platform::CopyToBus32(m_FPGA_BRAM3_p.addr(), buf + 2048, 2048);
            for (u32 j = 0; j < 2048 && !code; ++j)
                if (m_FPGA_BRAM_p.read(j) != buf[j])
                    code = 50;
            for (u32 j = 0; j < 16 && !code; ++j)
                if (m_FPGA_BRAM2_p.read(j) != buf[j])
                    code = 51;
            for (u32 j = 0; third && j < 2048 && !code; ++j)
                if (m_FPGA_BRAM3_p.read(j) != buf[2048 + j])
                    code = 52;
        }
        // Random steps give each pass other data; the buffer changes only after all the RAMs have
        // been compared with it.
        for (u32 j = 0; j < words; ++j)
            buf[j] += static_cast<u32>(std::rand());
    }

    // The RAMs are cleared and the buffer freed whether or not a word failed, since the Fail below
    // does not return.
    for (u32 j = 0; j < (sb ? 4608u : 2048u); ++j)
        m_FPGA_BRAM_p.write(j, 0);
    for (u32 j = 0; j < 16; ++j)
        m_FPGA_BRAM2_p.write(j, 0);
    if (third)
        for (u32 j = 0; j < 2048; ++j)
            m_FPGA_BRAM3_p.write(j, 0);
    m_flashapi_p->MemFree(buf);

    if (code) {
        char text[64];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", code);
        Fail(ERR_ASSERT, __LINE__, text);
    }
}

// --- pins and bus cycles ---------------------------------------------------------

void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle)
{
    m_pinCE = ce;
    m_pinWE = we;
    m_pinOE = oe;
    m_pinALE = ale;
    m_pinCLE = cle;
    // The masks and the owner register are built up by ORing below, so they start from zero on
    // each call.
    m_AddrSwitchMask = 0;
    m_PinSwitchMask = 0;
    m_PIN_OWNER_REG.write(0);
    m_flashapi_p->PinsInit(16);

    // The legacy wiring is fixed: CLE, ALE, WE and OE sit on A4 to A7, which is the 0xF0 of the
    // switch mask. Other pins are refused at the end of the branch.
    if (m_bLegacy) {
        theLM_Phapi.SetNandLegacyMode(true);
        m_DATA_PIN_CTRL_REG.set(0x0F);
        m_DATA_PIN_CTRL_REG.set(0x30);
        m_DATA_PIN_CTRL_REG.clear(0xC0);
        m_AUX_CTRL_REG.clear(0x3);
        m_CleMask = 0x10;
        m_AleMask = 0x20;
        m_NAND_MODE_REG.set(0x100);
        m_AddrSwitchMask = 0xF0;
        m_PinSwitchMask = 0;
        if (we != PIN_A6 || oe != PIN_A7 || ale != PIN_A5 || cle != PIN_A4)
            Fail(ERR_ASSERT, __LINE__, nullptr);
    } else {
        // OE is either one of two dedicated pins, which need a pin switch bit, or address line
        // A27, which needs an address switch bit and an owner bit.
        if (oe == 5 || oe == 9) {
            m_PinSwitchMask |= 0x1;
        } else if (oe == PIN_A27) {
            m_OSC_REG.write(static_cast<u16>((m_OSC_REG.read() & 0xF000) | 0x800));
            m_AddrSwitchMask |= 0x08000000;
            m_PIN_OWNER_REG.set(0x00400000);
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for OE pin");
        }
        if (we == 6 || we == 10) {
            m_PinSwitchMask |= 0x2;
        } else if (we == PIN_A26) {
            // The mask 0xFC00 keeps the 0x800 that the OE step may have just written. The OE step
            // keeps only 0xF000 and would wipe the 0x100 set here, so OE has to be handled before
            // WE.
            m_OSC_REG.write(static_cast<u16>((m_OSC_REG.read() & 0xFC00) | 0x100));
            m_AddrSwitchMask |= 0x04000000;
            m_PIN_OWNER_REG.write(m_PIN_OWNER_REG.read());
        } else {
            ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for WE pin");
        }

        // When the CPU makes all the cycles, any address line can serve as ALE or CLE.
        if (!m_bSpeedUp) {
            m_AleMask = GetAdxRegValue(ale);
            if (!m_AleMask)
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
            m_CleMask = GetAdxRegValue(cle);
            if (!m_CleMask)
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
        } else {
            // The state machine can drive only certain lines, so the choice is narrower. Each line
            // accepted also enters m_AddrSwitchMask, which SM_SetSwitchMask later uses to hand it
            // over.
            if (ale == PIN_A18) {
                m_AleMask = 0x40000;
                m_AddrSwitchMask |= 0x40000;
            } else if (ale == PIN_A28) {
                m_AleMask = 0x10000000;
                m_AddrSwitchMask |= 0x10000000;
                m_PIN_OWNER_REG.set(0x02000000);
            } else if (ale == PIN_A30) {
                m_AleMask = 0x40000000;
                m_AddrSwitchMask |= 0x40000000;
                m_PIN_OWNER_REG.set(0x20000000);
            } else {
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
            }
            if (cle == PIN_A17) {
                m_CleMask = 0x20000;
                m_AddrSwitchMask |= 0x20000;
            } else if (cle == PIN_A29) {
                m_CleMask = 0x20000000;
                m_AddrSwitchMask |= 0x20000000;
                m_PIN_OWNER_REG.set(0x0C000000);
            } else {
                ExceptionThrow(ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
            }
        }
        // The idle levels: both latch enables low, and chip, write and output enable high.
        m_flashapi_p->PinModeSet(ale, 1, PIN_LOW);
        m_flashapi_p->PinModeSet(cle, 1, PIN_LOW);
        m_flashapi_p->PinModeSet(ce, 1, PIN_HIGH);
        m_flashapi_p->PinModeSet(we, 4, PIN_HIGH);
        m_flashapi_p->PinModeSet(oe, 4, PIN_HIGH);
    }
    m_FPGA_CTRL_REG.clear(m_CleMask);
    m_FPGA_CTRL_REG.clear(m_AleMask);
}

void NANDHardwareAPI::SetUpBoard(const BoardSetUp& s)
{
    // The order matters: SetFPGADefaults zeroes the count, start address and pin owner registers
    // that the two steps after it fill in.
    SetBusWidth(s.bus_width);
    if (m_bSpeedUp) {
        SetFPGADefaults();
        SM_InitNandParameters(&s.parms);
    }
    InitPins(s.ce, s.we, s.oe, s.ale, s.cle);
}

void NANDHardwareAPI::BoardDown()
{
    if (m_bSpeedUp)
        SB_Reset();
}

// --- bus operations ------------------------------------------------------------------

BusResult NANDHardwareAPI::Exec(const BusOp& op, unsigned from)
{
    // Checked before the first cycle, so that an operation cut short does not reach the devices in
    // part.
    if (op.overflowed())
        Fail(ERR_ASSERT, __LINE__, "assert failed: a bus operation holds its instructions");
    // One result serves the whole operation, so a later instruction of the same kind replaces what
    // an earlier one stored.
    BusResult r;
    for (unsigned k = from; k < op.size(); ++k) {
        const BusInstr& i = op[k];
        switch (i.kind) {
        case BusInstr::Kind::Cmd:
            CmdCycle(i.value);
            break;
        case BusInstr::Kind::Addr:
            AddrCycle(i.value);
            break;
        case BusInstr::Kind::AddrLanes:
            for (unsigned e = i.first; e < i.first + i.count; ++e) {
                const u16 bytes[4] = {i.lanes[0][e], i.lanes[1][e], i.lanes[2][e], i.lanes[3][e]};
                // Interrupts are masked for one address cycle at a time, which keeps the register
                // loads and the strobe together without holding interrupts off for the whole
                // address.
                const u32 saved = i.no_irq ? platform::IntMaskSave() : 0;
                AddrWriteSet(bytes);
                if (i.no_irq)
                    platform::IntRestore(saved);
            }
            break;
        case BusInstr::Kind::Ce: {
            const PIN_NAME_E pin = static_cast<PIN_NAME_E>(i.pin);
            // A level that is neither Low nor High passes both tests and gives a pulse: the pin
            // goes high, then low.
            if (i.level != BusInstr::Level::Low)
                PinSet(pin, PIN_HIGH);
            if (i.level != BusInstr::Level::High)
                PinSet(pin, PIN_LOW);
            break;
        }
        case BusInstr::Kind::Pause:
            platform::CpuSpin(i.count);
            break;
        case BusInstr::Kind::DataOut: {
            // Here the mask covers the whole page, so interrupts can stay off for as long as the
            // data take.
            const u32 saved = i.no_irq ? platform::IntMaskSave() : 0;
            WritePage(i.data, i.count);
            if (i.no_irq)
                platform::IntRestore(saved);
            break;
        }
        case BusInstr::Kind::WordOut:
            GangWrite(i.word);
            break;
        case BusInstr::Kind::DataPins:
            SetDataPins(i.word, true);
            break;
        case BusInstr::Kind::CmpValue:
            m_CMP_DATA_REG.write(i.word);
            break;
        case BusInstr::Kind::CmpMask:
            m_CMP_MASK_REG.write(i.word);
            break;
        case BusInstr::Kind::CmpValueIn:
            // The value and the mask read back share r.cmp; an operation that reads both keeps the
            // later one.
            r.cmp = m_CMP_DATA_REG.read();
            break;
        case BusInstr::Kind::CmpMaskIn:
            r.cmp = m_CMP_MASK_REG.read();
            break;
        case BusInstr::Kind::GangIn:
            r.word = GangRead();
            if (i.into16)
                *i.into16 = r.word;
            break;
        case BusInstr::Kind::SingleIn:
            SingleReadPage(i.into, i.count);
            break;
        case BusInstr::Kind::DutsIn:
            // Only the DUTs in the mask are read; the entries of the others stay as the result
            // started.
            for (int d = 0; d < 4; ++d)
                if (i.first & (1u << d))
                    r.duts[d] = DutDataRead(d);
            break;
        case BusInstr::Kind::CompareWords:
            r.status = 0;
            r.at = CompareWords(i.from, i.count, &r.status);
            break;
        case BusInstr::Kind::ComparePage:
            r.word = ComparePage(i.data.buffer, i.count, i.allowed, i.out);
            break;
        case BusInstr::Kind::CompareSockets:
            r.word = 0;
            r.at = ComparePageSockets(i.data.per_socket, i.from, i.count, i.allowed, i.limit, i.counts, &r.word);
            break;
        case BusInstr::Kind::StatusPoll:
            r.status = 0;
            // A gang read of zero in the low byte ends the poll as good. A count of 0 passes
            // without any read.
            for (u32 n = 0; n < i.count; ++n) {
                r.status = static_cast<u8>(GangRead() & 0xFF);
                if (!r.status)
                    break;
                if (i.reissue)
                    CmdCycle(i.value);
                platform::CpuSpin(i.pause);
            }
            if (r.status) {
                r.timed_out = true;
                // On a timeout the rest of the operation is not run. next names the instruction
                // after the poll, so the caller can go on by passing it as from: a poll at index 3
                // gives next = 4.
                r.next = k + 1;
                return r;
            }
            break;
        }
    }
    r.next = op.size();
    return r;
}

// The port is read in one run of reads in a row: on an 8-bit bus the low
// byte of each goes to the destination; on a 16-bit bus the words go to it
// in the target's (big-endian) byte order.
void NANDHardwareAPI::SingleReadPage(u8* dest, u32 words)
{
    // Bytes go straight to dest. On a 16-bit bus dest must have room for 2 * words bytes.
    if (m_DataWidth == 8) {
        SingleReadRun(dest, words);
        return;
    }
    u16 run[256];
    for (u32 w = 0; w < words;) {
        // The words pass through a small stack buffer: 600 words are read as 256, 256 and 88.
        const u32 n = std::min<u32>(words - w, sizeof run / sizeof run[0]);
        SingleReadRun(run, n);
        for (u32 k = 0; k < n; ++k, ++w)
            codes::Store16BE(dest + 2 * w, run[k]);
    }
}

void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level)
{
    // In legacy mode chip enable is four bits of the FPGA control register. Low clears the bits of
    // the active DUTs only, while high sets all four, so deselecting does not depend on the active
    // mask.
    if (m_bLegacy && pin == PIN_CE) {
        if (level == PIN_LOW)
            m_FPGA_CTRL_REG.clear(ActiveDUTMaskGet() & 0xFu);
        else if (level == PIN_HIGH)
            m_FPGA_CTRL_REG.set(0xFu);
        else
            m_flashapi_p->ExceptionThrow(ERR_SETUP, __LINE__, kFile, nullptr);
        return;
    }
    m_flashapi_p->PinSet(pin, level, 0, 0);
}

void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 dut_mask)
{
    if (!IsDUTSpecificCESupported())
        Fail(ERR_ASSERT, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
    const ExtPin* e = nullptr;
    for (const ExtPin& p : kExtPins)
        if (p.pin == pin)
            e = &p;
    // A pin outside the table is refused, as there is no bit group to move.
    if (!e)
        Fail(ERR_ARG_RANGE, __LINE__, nullptr);
    // The DUT mask is shifted into the pin's group: pin 226 with mask 0x3 touches 0x30, and the
    // other DUTs keep their levels.
    const u32 bits = u32(dut_mask & 0xF) << e->shift;
    if (level == PIN_LOW)
        m_EXT_PIN_REG.clear(bits);
    else if (level == PIN_HIGH)
        m_EXT_PIN_REG.set(bits);
    else
        Fail(ERR_ARG_RANGE, __LINE__, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on)
{
    if (!IsDUTSpecificCESupported())
        Fail(ERR_ASSERT, __LINE__, "assert failed: IsDUTSpecificCESupported()==true");
    if (!on) {
        m_MODE_CTRL_REG.clear(0x4000);
        return;
    }
    const u16 mode = m_MODE_CTRL_REG.read();
    // The pins that exist are set high before the function is switched on, so that none starts
    // low. Mode bits 0x8 and 0x20 give 0x00F | 0xF00 = 0xF0F.
    u32 v = 0;
    for (const ExtPin& p : kExtPins)
        if (mode & p.present)
            v |= 0xFu << p.shift;
    m_EXT_PIN_REG.write(v);
    m_MODE_CTRL_REG.set(0x4000);
}

void NANDHardwareAPI::SetDataPins(u16 value, bool write)
{
    // Does nothing outside legacy mode, so a DataPins instruction can stay in an operation used
    // for both.
    if (!m_bLegacy)
        return;
    m_FPGA_CTRL_REG.set(0x40);
    m_DATA_PIN_CTRL_REG.set(0x40);
    if (write)
        m_GANG_SKT_REG.write(value);
    else
        (void)m_GANG_SKT_REG.read();
    m_DATA_PIN_CTRL_REG.clear(0x40);
}

// The per-DUT words go out through the address-cycle registers, with every
// lane switched to them for the one gang write (under ALE for an address
// cycle); the lane enables are put back and the registers cleared after.
void NANDHardwareAPI::LaneWriteSet(const u16 words[4], bool ale)
{
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i].write(words[i]);
    const u16 kept = m_DUT_ADDR_EN_REG.read();
    m_DUT_ADDR_EN_REG.write(0xFFFF);
    if (ale)
        m_FPGA_CTRL_REG.set(m_AleMask);
    // The 0 is only the strobe; in this cycle each lane puts out its own register instead.
    m_GANG_SKT_REG.write(0);
    if (ale)
        m_FPGA_CTRL_REG.clear(m_AleMask);
    m_DUT_ADDR_EN_REG.write(kept);
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i].write(0);
}

void NANDHardwareAPI::AddrWriteSet(const u16 bytes[4])
{
    LaneWriteSet(bytes, true);
}

void NANDHardwareAPI::CmdCycle(u8 cmd)
{
    // CLE is high for one gang write only, so the selected devices all take the byte as a command;
    // left high, it would turn the next data cycle into a command as well.
    SetCLE(true);
    m_GANG_SKT_REG.write(cmd);
    SetCLE(false);
}

void NANDHardwareAPI::AddrCycle(u8 value)
{
    SetALE(true);
    m_GANG_SKT_REG.write(value);
    SetALE(false);
}

void NANDHardwareAPI::DataWriteSet(const u16 words[4])
{
    LaneWriteSet(words, false);
}

// With mode bit 3 set, the gang read compares each DUT's word with its own
// register.
NANDHardwareAPI::u16 NANDHardwareAPI::DataCompareSet(const u16 expected[4])
{
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i].write(expected[i]);
    // The mode is put back right after the read, as an ordinary gang read would otherwise go on
    // comparing with the per-DUT registers.
    const u16 kept = m_NAND_MODE_REG.read();
    m_NAND_MODE_REG.write(static_cast<u16>(kept | 0x8));
    const u16 differ = m_GANG_SKT_REG.read();
    m_NAND_MODE_REG.write(kept);
    for (int i = 0; i < 4; ++i)
        m_DUT_ADDR_REG[i].write(0);
    return differ;
}

// --- gang data write and compare ------------------------------------------------------

// Each element one 16-bit store to the gang port, in order.
void NANDHardwareAPI::DataWriteBuff8(const u8* data, u32 count)
{
    platform::OutRun16(m_GANG_SKT_REG.addr(), data, count);
}

void NANDHardwareAPI::DataWriteBuff16(const u16* data, u32 count)
{
    platform::OutRun16(m_GANG_SKT_REG.addr(), data, count);
}

// Each element: its value to the compare register, a gang read, the reads
// ORed.  The runs stop at an element some DUT differs at and go on after it.
template <typename T>
NANDHardwareAPI::u16 NANDHardwareAPI::PlainCompare(const T* expected, u32 count)
{
    // A mismatch does not end the compare: all elements are read, so the devices' output always
    // moves on by count, and a DUT that differs once stays marked.
    u32 result = 0;
    for (u32 next = 0; next < count;) {
        u16 f = 0;
        next += static_cast<u32>(
            platform::CompareRun16(m_CMP_DATA_REG.addr(), m_GANG_SKT_REG.addr(), expected + next, count - next, &f));
        result |= f;
    }
    return static_cast<u16>(result);
}

NANDHardwareAPI::u16 NANDHardwareAPI::DataCompareBuff8(const u8* expected, u32 count)
{
    return PlainCompare(expected, count);
}

NANDHardwareAPI::u16 NANDHardwareAPI::DataCompareBuff16(const u16* expected, u32 count)
{
    return PlainCompare(expected, count);
}

NANDHardwareAPI::u16 NANDHardwareAPI::DataCompareBuff8(const u8* expected, u32 count, int allowed, u32* out)
{
    // The mask limits the count to the low byte, the only data lines of an 8-bit bus.
    return CountingCompare(expected, count, allowed, out, 0xFF);
}

NANDHardwareAPI::u16 NANDHardwareAPI::DataCompareBuff16(const u16* expected, u32 count, int allowed, u32* out)
{
    return CountingCompare(expected, count, allowed, out, 0xFFFF);
}

NANDHardwareAPI::u32 NANDHardwareAPI::GetBitErrStatus(u8 (*table)[4], u16 main_size, u32 rows)
{
    const u32 v = m_SM_BITERR_REG.read();
    // Without record RAM, errors, an allowance or a table, the raw register is returned and the
    // table is left as it was. The register has one byte of wrong bits per DUT.
    if (!m_ErrBRecord_p || v == 0 || m_ErrBitsAllowedPerSector == 0 || !table)
        return v;
    const u16 active = ActiveDUTMaskGet();
    u32 total = 0;
    for (int k = 0; k < 4; ++k)
        if (active >> k & 1)
            total += (v >> (8 * k)) & 0xFF;
    if (total == 0)
        return v;
    dbgprintf("dwErrBRegValue = 0x%X\n", v);

    const u32 w = m_DataWidth / 8u;
    u32 sum = 0;
    // Records are read until their counts add up to the register's total for the active DUTs; 255
    // reads bound the loop if they do not.
    for (u32 r = 0; r < 255 && sum < total; ++r) {
        const u32 rec = m_ErrBRecord_p.read(r);
        dbgprintf("ErrBRecord = 0x%X\n", rec);
        // A record has the position in its upper half and a 4-bit count per DUT below: 0x02100021
        // is position 528 with one wrong bit on DUT 0 and two on DUT 1.
        const u32 pos = rec >> 16;
        // A position the record RAM gives beyond the table's rows counts in
        // the sum only.
        u32 row = rows;
        if (m_SectorStructure == 0) {
            // Position 528 on an 8-bit bus falls into row 1.
            row = (pos * w) / 528;
        } else if (m_SectorStructure == 1) {
            // On an 8-bit bus with a main area of 2048 bytes, position 1000 is row 1 of the main
            // area, and position 2070 is spare byte 22, which belongs to row 1 as well.
            const u32 b = pos * w;
            if (b < main_size)
                row = b / 512;
            else if (pos >= main_size)
                row = ((pos - main_size) * w) / 16;
        }
        for (int k = 0; k < 4; ++k) {
            const u32 n = (rec >> (4 * k)) & 0xF;
            if (!(active >> k & 1) || !n)
                continue;
            sum += n;
            // The counts are added to what the table holds, so the caller decides when to clear
            // it. An entry is 8 bits wide and wraps past 255.
            if (row < rows)
                table[row][k] = static_cast<u8>(table[row][k] + n);
        }
    }
    return v;
}

// --- state machine ----------------------------------------------------------------

void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* parms)
{
    m_DataSwitchMask = 0;
    // The count register packs address bytes in bits 0 to 2, the two-byte read in bit 4, the width
    // from bit 8 and wait states from bit 12. Five address bytes, two-byte read, 8 bits and 2 wait
    // states give 0x2315.
    u32 cfg = parms->NumAddrBytes & 7;
    if (parms->TwoByteReadCmd)
        cfg |= 0x10;
    m_DataWidth = static_cast<u8>(parms->DataWidth);
    if (parms->DataWidth == 8) {
        cfg |= 0x300;
        m_DataSwitchMask = 0xFF;
        m_SecondBufOffset = m_FPGARevision < 4 ? 0x1000 : 0x4000;
        m_SecondBufAddr = 0x2400;
    } else if (parms->DataWidth == 16) {
        cfg |= 0x400;
        m_DataSwitchMask = 0xFFFF;
        m_SecondBufOffset = m_FPGARevision < 4 ? 0x800 : 0x1000;
        // The address counts device words here, so it is half the 8-bit value.
        m_SecondBufAddr = 0x1200;
    } else {
        Fail(ERR_ASSERT, __LINE__, "unsupported data width");
    }
    cfg |= (parms->WaitStates << 12) & 0x7000;
    m_SM_COUNT_REG.write(cfg);
    // This also overwrites the first word of the page RAM, so a page has to be loaded after the
    // parameters, not before.
    m_FPGA_BRAM_p.write(0, 0);
    if (m_SM_COUNT_REG.read() != cfg)
        Fail(ERR_ASSERT, __LINE__, "SM_COUNT_REG verify fail");
    const u32 page = parms->PageSize & 0xFFFF;
    m_SM_START_ADDR_REG.write(page);
    m_FPGA_BRAM_p.write(0, 0);
    if (m_SM_START_ADDR_REG.read() != page)
        Fail(ERR_ASSERT, __LINE__, "m_SM_START_ADDR_REG verify fail");

    const u32 start = m_SM_START_ADDR_REG.read(), count = m_SM_COUNT_REG.read();
    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(start & 0xFFFF), static_cast<int>(count & 7), static_cast<int>((count >> 4) & 1),
              static_cast<int>((count >> 12) & 7));

    // Only these types have the wait register. On the others a requested delay is just noted in
    // the debug output and the set-up goes on.
    const bool delay =
        m_bSpeedUp && (m_FPGAVersion == kTypeAccelErr ||
                       ((m_FPGAVersion == kTypeAccel0 || m_FPGAVersion == kTypeAccel1) && m_FPGARevision >= 6));
    if (delay) {
        // Microseconds become clocks of 48 MHz: 10 us are written as 480.
        m_SM_BUSYWAIT_REG.write(parms->uSdelayBusyPoll * 48);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(m_SM_BUSYWAIT_REG.read()));
    } else if (parms->uSdelayBusyPoll) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                  static_cast<int>(parms->uSdelayBusyPoll));
    }
}

void NANDHardwareAPI::SM_Clear()
{
    m_SM_CTRL_REG.set(SM_RESET);
    // One tick of the board's free-running counter.
    const platform::Reg16 tick(kTickCounter);
    const u16 t0 = tick.read();
    const u16 t1 = static_cast<u16>(t0 + 1);
    // The reset is held until the counter leaves the value first read. At t0 = 0xFFFF the next
    // value wraps to 0 and the range test would not hold at all, so the other branch waits for the
    // counter to drop below t0.
    if (t0 < t1) {
        for (u16 c = tick.read(); c >= t0 && c < t1; c = tick.read()) {
        }
    } else {
        while (tick.read() >= t0) {
        }
    }
    // Writing 0 ends the reset and also clears the input selection, so the switches have to be set
    // after SM_Clear, as PagesBegin does.
    m_SM_CTRL_REG.write(0);
    m_SM_START_ADDR_REG.write(0);
    if (m_SM_CTRL_REG.read() & SM_BUSY)
        Fail(ERR_ASSERT, __LINE__, "Clear: SM busy fail");
    if (m_SM_CTRL_REG.read() != 0)
        Fail(ERR_ASSERT, __LINE__, "Clear: SM reset failed");
    if (m_SM_COMP_Q_REG.read() != 0)
        Fail(ERR_ASSERT, __LINE__, "Clear: Compare result reset failed");
    if (m_SM_BITERR_REG.read() != 0)
        Fail(ERR_ASSERT, __LINE__, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input)
{
    // Hands the data, address and strobe pins to the state machine; until SM_ResetSwitchMask the
    // CPU has no bus for its own cycles. The masks come from SM_InitNandParameters and InitPins,
    // which must have run.
    m_SM_DATA_MASK_REG.write(m_DataSwitchMask);
    m_SM_ADDR_MASK_REG.write(m_AddrSwitchMask);
    m_SM_PIN_MASK_REG.write(m_PinSwitchMask);
    SB_DataInputSel(input);
    SB_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask()
{
    m_SM_DATA_MASK_REG.write(0);
    m_SM_ADDR_MASK_REG.write(0);
    m_SM_PIN_MASK_REG.write(0);
    SB_DataInputSel(0);
    SB_SetBRAM_Mux(0);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on)
{
    // With the bit set, a program run also compares its page back, and EndRun then reads that
    // result through SM_ProgCompare_GetResult.
    if (on)
        m_SM_COUNT_REG.set(0x20);
    else
        m_SM_COUNT_REG.clear(0x20);
}

void NANDHardwareAPI::SM_SetNandAddr(const u32 words[5], bool second)
{
    // Each half has its own address set, so the next page's address can be written while the other
    // page is still running.
    const platform::Mem32 set = second ? m_FPGA_BRAM2_p + 0x20 : m_FPGA_BRAM2_p;
    for (int j = 0; j < 5; ++j)
        set.write(static_cast<std::size_t>(j), words[j]);
}

void NANDHardwareAPI::CopyData2BRAM(const u8* data, bool second, u32 bytes)
{
    platform::Mem32 dst = m_FPGA_BRAM_p;
    // Early revisions keep the second half further on in the first RAM; later ones and the SB
    // types use the separate pointer.
    if (second)
        dst = (m_FPGARevision < 4 && m_SBRevision == 0) ? m_FPGA_BRAM_p + 0x1000 : m_FPGA_BRAM3_p;
    // The page goes into the RAM as the target's 32-bit words (first byte
    // most significant); a last partial word is padded with ones.  The
    // words are built in pieces and stored as blocks.
    const u32 words = (bytes + 3) / 4;
    u32 piece[64];
    for (u32 j0 = 0; j0 < words; j0 += 64) {
        const u32 n = std::min<u32>(64, words - j0);
        for (u32 j = 0; j < n; ++j) {
            const u32 i = 4 * (j0 + j);
            if (i + 4 <= bytes) {
                // The bytes 12 34 56 78 become 0x12345678, whatever the alignment of data.
                piece[j] = u32(data[i]) << 24 | u32(data[i + 1]) << 16 | u32(data[i + 2]) << 8 | data[i + 3];
                continue;
            }
            // Six bytes make two words; if the last two are AA BB, the second word is 0xAABBFFFF.
            // The ones leave NAND cells unprogrammed.
            u32 v = 0;
            for (u32 b = 0; b < 4; ++b)
                v = (v << 8) | (i + b < bytes ? data[i + b] : 0xFFu);
            piece[j] = v;
        }
        platform::CopyToBus32(dst.addr() + 4 * j0, piece, n);
    }
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 cycles, bool second)
{
    // The start register takes the cycle count in its low 16 bits and the place of the second half
    // above. 2112 cycles from the second half at offset 0x4000 give 0x60000840.
    u32 v = cycles & 0xFFFF;
    if (second)
        v |= SM_SECOND_BUF | (m_SecondBufOffset << 16);
    m_SM_START_ADDR_REG.write(v);
    // The SB types take the RAM address from a register of its own, which must be set before the
    // start bit.
    if (m_SBRevision > 0)
        m_SM_BRAM_ADDR_REG.write(second ? m_SecondBufAddr : 0);
    // Returns while the page is still running; SM_ProgData_GetResult waits for the end.
    m_SM_CTRL_REG.set(SM_START_PROGRAM);
}

int NANDHardwareAPI::SM_DataCompareBuff8(u32 cycles, bool second, bool mode)
{
    u32 v = cycles & 0xFFFF;
    if (second)
        v |= SM_SECOND_BUF | (m_SecondBufOffset << 16);
    m_SM_START_ADDR_REG.write(v);
    if (m_SBRevision > 0)
        m_SM_BRAM_ADDR_REG.write(second ? m_SecondBufAddr : 0);
    m_SM_CTRL_REG.set(mode ? SM_START_COMPARE : SM_START_COMPARE_ALT);
    // The 0 says only that the run was started. The outcome comes from SM_VerData_GetResult.
    return 0;
}

NANDHardwareAPI::u8 NANDHardwareAPI::GetResult(bool compare)
{
    const u32 reads = compare ? 100001 : 1000001;
    const char* who = compare ? "VerData_GetResult" : "ProgData_GetResult";
    // Waits for the whole low byte to clear, which covers both the busy bit and the DUT timeout
    // bits.
    const u32 status = m_SM_CTRL_REG.poll_until(0xFF, 0, reads);
    u32 result;
    if ((status & 0xFF) == 0) {
        result = compare ? m_SM_COMP_Q_REG.read() : 0;
    } else {
        if (status & SM_BUSY) {
            result = 0xFF;
            dbgprintf("%s: SM timeout\n", who);
        } else if (status & 0xF0) {
            // The timed-out DUTs are given in both halves of the byte: status 0x20 yields 0x22. A
            // state machine that is still busy is tested first and fails all DUTs with 0xFF.
            result = (status >> 4) & 0xF;
            dbgprintf("%s: DUT timeout, mask 0x%X\n", who, result);
            result |= status & 0xF0;
        } else {
            result = 0xFF;
            dbgprintf("%s: unexpected failure \n", who);
        }
        // Mismatches found before the timeout are kept by ORing them in. They have to be read
        // before the reset below.
        if (compare)
            result |= m_SM_COMP_Q_REG.read();
        m_SM_CTRL_REG.set(SM_RESET);
        m_SM_CTRL_REG.clear(SM_RESET);
    }
    if (compare && result > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
        Fail(ERR_ASSERT, __LINE__, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(result);
}

NANDHardwareAPI::u8 NANDHardwareAPI::SM_ProgData_GetResult()
{
    return GetResult(false);
}

NANDHardwareAPI::u8 NANDHardwareAPI::SM_ProgCompare_GetResult()
{
    const u32 status = m_SM_CTRL_REG.poll_until(SM_BUSY, 0, 1000001);
    // A timeout is not reported here. EndRun calls SM_ProgData_GetResult next, which sees the
    // machine still busy and fails all DUTs.
    if (status & SM_BUSY)
        return 0;
    const u32 q = m_SM_COMP_Q_REG.read();
    if (q > 0xFF) {
        dbgprintf("ProgData_GetResult: SM_COMP_Q_REG return 0x%X\n", q);
        Fail(ERR_ASSERT, __LINE__, "ProgData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(q);
}
NANDHardwareAPI::u8 NANDHardwareAPI::SM_VerData_GetResult()
{
    return GetResult(true);
}

// --- Super-Boost streaming ---------------------------------------------------------------

void NANDHardwareAPI::SB_StartOp(AlgorithmTypes::DEV_OP_E op, u32 cycles, u32 position, bool compare_mode,
                                 bool set_counts, bool second)
{
    // The run before must have been ended, which EndRun does before StartRun comes here.
    if (m_SM_CTRL_REG.read() & SM_BUSY)
        Fail(ERR_ASSERT, __LINE__, "SB_StartOp: SM is busy!");
    u32 start;
    switch (op) {
    case AlgorithmTypes::PROGRAM:
        start = SM_START_PROGRAM;
        break;
    case AlgorithmTypes::VERIFY:
    case AlgorithmTypes::BLANK_CHECK:
        start = compare_mode ? SM_START_COMPARE : SM_START_COMPARE_ALT;
        break;
    default:
        Fail(ERR_ASSERT, __LINE__, "assert failed: false");
    }
    const bool wide = m_DataWidth == 16;
    if (set_counts) {
        // The counters are in bytes, so 1056 cycles on a 16-bit bus are written as 2112.
        const u32 n = wide ? cycles * 2 : cycles;
        m_SB_COUNT1_REG.write(n);
        m_SB_COUNT2_REG.write(n);
    }
    // No offset goes in for the second half, unlike in SM_DataWriteBuff8: the place of the data
    // comes from the RAM address register below.
    u32 v = cycles & 0xFFFF;
    if (second)
        v |= SM_SECOND_BUF;
    m_SM_START_ADDR_REG.write(v);
    // The position only grows over the stream, so it is wrapped to the ring first and then halved
    // for a 16-bit bus, where the RAM is addressed in words.
    u32 a = position % SB_PAGE_RAM_SIZE;
    if (wide)
        a /= 2;
    m_SM_BRAM_ADDR_REG.write(a);
    m_SM_CTRL_REG.set(start);
}

void NANDHardwareAPI::SD_MassStorageWaitDone()
{
    const u32 status = m_MS_CTRL_REG.poll_until(MS_BUSY, 0, 750002);
    if (status & MS_BUSY)
        ExceptionThrow(ERR_SETUP, __LINE__, kFile, nullptr);
    // The error bits are judged from the status that ended the wait; each one raises an error, so
    // a normal return means that the load finished with none of them set.
    if (status & MS_ERR1)
        ExceptionThrow(ERR_SETUP, __LINE__, kFile, nullptr);
    if (status & MS_ERR2)
        ExceptionThrow(ERR_SETUP, __LINE__, kFile, nullptr);
    if (status & MS_ERR3)
        ExceptionThrow(ERR_SETUP, __LINE__, kFile, nullptr);
}

void NANDHardwareAPI::SD_MassStorageLoad(int pages)
{
    const u32 v = m_MS_CTRL_REG.read();
    if (v & MS_BUSY)
        ExceptionThrow(ERR_SETUP, __LINE__, kFile, nullptr);
    // Takes 1 to 64 pages. The field is masked, so 65 would wrap round to a load of one page.
    m_MS_CTRL_REG.write((v & ~MS_PAGES) | ((u32(pages - 1) << 24) & MS_PAGES) | MS_START);
}

void NANDHardwareAPI::SD_MassStorageLoad(bool half)
{
    const u32 v = m_MS_CTRL_REG.read();
    // Chosen when the argument is a bool: it picks the half and starts a load with the page count
    // already in the register. An int argument selects the overload that sets the count.
    m_MS_CTRL_REG.write((half ? (v | MS_HALF) : (v & ~MS_HALF)) | MS_START);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages)
{
    m_MS_CTRL_REG.write((m_MS_CTRL_REG.read() & ~MS_PAGES) | ((u32(pages - 1) << 24) & MS_PAGES));
}

void NANDHardwareAPI::SB_MassStorageSetBRAMAddr(u32 position)
{
    char text[32];
    // The address may be changed only while the loader is idle, so callers wait for it first, as
    // StreamOpen does.
    if (m_MS_CTRL_REG.read() & MS_BUSY) {
        std::snprintf(text, sizeof text, "SM_BUSY\n");
        ExceptionThrow(ERR_SETUP, __LINE__, kFile, text);
    }
    const u32 value = position * 2;
    m_MS_BRAM_ADDR_REG.write(value);
    for (int i = 0; i < 10; ++i) {
        // Watches that writing the address has not set the loader going.
        if (m_MS_CTRL_REG.read() & MS_BUSY) {
            std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", i);
            ExceptionThrow(ERR_SETUP, __LINE__, kFile, text);
        }
    }
    for (int i = 0; i < 10000; ++i) {
        // The low three bits of the read-back are ignored, so twice the position must be a
        // multiple of 8, that is, the position a multiple of 4.
        if ((m_MS_BRAM_ADDR_REG.read() & ~7u) != value) {
            std::snprintf(text, sizeof text, "i=%03d\n", i);
            ExceptionThrow(ERR_SETUP, __LINE__, kFile, text);
        }
    }
}

void NANDHardwareAPI::SB_MassStorageSetAddrWrapMode(int mode)
{
    if (mode == 0)
        m_MS_CTRL_REG.clear(MS_WRAP);
    else
        m_MS_CTRL_REG.set(MS_WRAP);
}

NANDHardwareAPI::u8 NANDHardwareAPI::SB_MassStorageGetCurrentBRAMBuffer()
{
    return (m_MS_CTRL_REG.read() & MS_HALF) ? 1 : 0;
}

void NANDHardwareAPI::SB_CopyBRAMBuffer(u32* destination, u32 bytes, u32 position, bool set_counts)
{
    // The RAM is read in 32-bit words, so size and position must both be multiples of 4.
    if (bytes % 4)
        Fail(ERR_ASSERT, __LINE__, "assert failed: (nBytes%4)==0");
    if (position % 4)
        Fail(ERR_ASSERT, __LINE__, "assert failed: (byte_addr%4)==0");
    if (set_counts) {
        m_SB_COUNT1_REG.write(bytes);
        m_SB_COUNT2_REG.write(bytes);
    }
    // The position wraps at each word, so a page that crosses the end of the ring goes on at its
    // start.
    for (u32 j = 0; j < bytes / 4; ++j, position += 4)
        destination[j] = platform::In32(kSbPageRam + position % SB_PAGE_RAM_SIZE);
}

void NANDHardwareAPI::SB_SetBRAM_Mux(int mux)
{
    if (mux != 0 && mux != 2)
        Fail(ERR_ASSERT, __LINE__, "assert failed: false");
    // The selection shares its register with the loader, so the other bits, such as the page
    // count, are read and written back. Selection 2 is the top bit alone.
    u32 v = m_MS_CTRL_REG.read() & ~MS_MUX;
    if (mux == 2)
        v |= 0x80000000u;
    m_MS_CTRL_REG.write(v);
}

void NANDHardwareAPI::SB_DataInputSel(int input)
{
    if (input == 0)
        m_SM_CTRL_REG.clear(SM_INPUT_SEL);
    else if (input == 1)
        m_SM_CTRL_REG.set(SM_INPUT_SEL);
    else
        Fail(ERR_ASSERT, __LINE__, "assert failed: false");
}

void NANDHardwareAPI::SB_Reset()
{
    SB_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    // The same 16 pages that PagesEnd leaves behind after a stream.
    SD_MassStorageSetNumPages(16);
}

// --- page operations ------------------------------------------------------------

void NANDHardwareAPI::PagesBegin(const PagePass& pass)
{
    m_Pass = pass;
    m_SecondHalf = false;
    m_RunOpen = false;
    // Comes before the switches are set, because it clears the control register with the input
    // selection in it.
    SM_Clear();
    switch (pass.kind) {
    case PagePass::Kind::Program:
        // The bus stays with the CPU here; a program pass hands it over in BlockPagesBegin.
        SM_SetInterleavedVerify(pass.check);
        m_CMP_MASK_REG.write(pass.compare_mask);
        break;
    case PagePass::Kind::Verify:
    case PagePass::Kind::Blank:
        // These passes give the bus to the state machine from the start.
        SM_SetSwitchMask(2, 1);
        m_CMP_MASK_REG.write(pass.compare_mask);
        break;
    case PagePass::Kind::StreamProgram:
    case PagePass::Kind::StreamCompare:
        break;  // the stream's switches and mask are set for each block
    }
}

void NANDHardwareAPI::PagesLoad(const u8* page, u32 bytes)
{
    // Goes to the first half, the one a blank check uses for all its pages, so one load can serve
    // the whole pass.
    CopyData2BRAM(page, false, bytes);
}

// The switches go back to the CPU for each block a program pass takes; a
// verify pass gives them back to the state machine straight away.
void NANDHardwareAPI::PagesBlock()
{
    if (m_Pass.kind == PagePass::Kind::Program) {
        SM_ResetSwitchMask();
    } else if (m_Pass.kind == PagePass::Kind::Verify) {
        SM_ResetSwitchMask();
        SM_SetSwitchMask(2, 1);
    }
}

// A block's pages start in the first half, with no run, except on a
// stream: its ring and halves go on from block to block.  The stream is
// kept a page ahead of the runs.
void NANDHardwareAPI::BlockPagesBegin()
{
    switch (m_Pass.kind) {
    case PagePass::Kind::Program:
        m_SecondHalf = false;
        m_RunOpen = false;
        SM_SetSwitchMask(2, 1);
        break;
    case PagePass::Kind::Verify:
        m_SecondHalf = false;
        m_RunOpen = false;
        break;
    case PagePass::Kind::Blank:
        break;
    case PagePass::Kind::StreamProgram:
    case PagePass::Kind::StreamCompare:
        SM_SetSwitchMask(2, 0);
        // Set anew for each block, because a stream program run replaces the mask with the one for
        // the status.
        m_CMP_MASK_REG.write(m_Pass.compare_mask);
        // Asks for the block's first page. StreamNext asks for the others, so a block requires its
        // page count exactly once.
        m_StreamRequired += static_cast<int>(m_StreamPageBytes);
        StreamTopUp();
        break;
    }
}

// The page's address, and its data from a buffer, go into the half the
// running page does not use; then the run before it is ended and the page
// started, or done by the CPU.  A blank check uses the first half only and
// ends each run before the next page.
NANDHardwareAPI::u32 NANDHardwareAPI::RunPage(const PageOp& op, PageSteps& steps)
{
    if (Streaming())
        return RunStreamPage(op, steps);
    // A page no socket takes uses up no half, and a run already open stays open until the next
    // page or the block's end.
    if (op.sockets == 0)
        return 0;
    // The run before may still be going on the other half, so the address and data are loaded
    // before EndRun waits for it. This is where the time is saved.
    SM_SetNandAddr(op.address, m_SecondHalf);
    if (op.data.from == PageData::From::Buffer)
        CopyData2BRAM(op.data.buffer, m_SecondHalf, op.words * (m_DataWidth / 8u));
    if (m_Pass.kind == PagePass::Kind::Blank) {
        SM_DataCompareBuff8(op.cycles, false, true);
        return steps.RunEnded(op.page, SM_VerData_GetResult(), true);
    }
    const u32 r = EndRun(steps, op.page, false);
    // A program pass goes on to a page only after the pages before it have
    // programmed.
    if (r && m_Pass.kind == PagePass::Kind::Program)
        return r;
    u32 c = 0;
    // Different data for each socket cannot come from the one page in RAM, so the CPU does such a
    // page.
    if (op.data.from == PageData::From::PerSocket)
        c = ByCpu(op, steps);
    else
        StartRun(op);
    m_SecondHalf = !m_SecondHalf;
    // The result of the page before goes first. On a verify pass the new page has been started
    // even when r is set, so BlockPagesEnd must still be called to end it.
    return r ? r : c;
}

// A stream page's data are in the ring already: the run before it is ended,
// the loader waited for, and the page started on its sockets (or done by
// the CPU); the stream moves on by the page, whether a socket takes it or
// not.
NANDHardwareAPI::u32 NANDHardwareAPI::RunStreamPage(const PageOp& op, PageSteps& steps)
{
    if (op.sockets == 0) {
        // The data are in the ring even though no socket takes them, so the stream must step over
        // them or later pages would read the wrong place.
        StreamNext(op.page);
        return 0;
    }
    SM_SetNandAddr(op.address, m_SecondHalf);
    // Unlike in RunPage, a failure here does not stop the page, so that the stream stays in step.
    const u32 r = EndRun(steps, op.page, false);
    // The page's data may still be arriving; starting earlier could use what the ring held before.
    SD_MassStorageWaitDone();
    u32 c = 0;
    if (op.data.from == PageData::From::PerSocket) {
        c = ByCpu(op, steps);
    } else {
        // A program run checks the page's status against the compare
        // registers.
        if (m_Pass.kind == PagePass::Kind::StreamProgram) {
            m_CMP_DATA_REG.write(m_Pass.status_value);
            m_CMP_MASK_REG.write(m_Pass.status_mask);
        }
        steps.SelectSockets(op, true);
        StartRun(op);
        steps.SelectSockets(op, false);
    }
    StreamNext(op.page);
    m_SecondHalf = !m_SecondHalf;
    return r ? r : c;
}

NANDHardwareAPI::u32 NANDHardwareAPI::BlockPagesEnd(PageSteps& steps, u32 page, bool failed)
{
    switch (m_Pass.kind) {
    case PagePass::Kind::Program: {
        // The status of the block's last page is read unless the pages
        // stopped on a failure; a run still going is waited for (and its
        // failures reported) however they stopped, before the CPU takes
        // the bus back.
        const u32 r = (!failed || m_RunOpen) ? EndRun(steps, page, true) : 0;
        SM_ResetSwitchMask();
        return r;
    }
    case PagePass::Kind::Verify:
        // The state machine keeps the bus between the blocks of a verify pass; PagesBlock or
        // PagesEnd gives it back.
        return EndRun(steps, page, true);
    case PagePass::Kind::Blank:
        // RunPage has already ended each run of a blank check.
        return 0;
    case PagePass::Kind::StreamProgram:
    case PagePass::Kind::StreamCompare:
        break;
    }
    const u32 r = EndRun(steps, page, true);
    // The levels agree at the end of a whole block; pages that stopped
    // inside the block leave them apart.
    if (page == m_StreamPages && m_StreamFill != m_StreamRequired)
        steps.StreamApart();
    SM_ResetSwitchMask();
    return r;
}

void NANDHardwareAPI::PagesEnd()
{
    if (Streaming()) {
        // The loader has to be idle before its wrap mode and page count are changed.
        SD_MassStorageWaitDone();
        SB_MassStorageSetAddrWrapMode(0);
        SD_MassStorageSetNumPages(16);
    }
    SM_ResetSwitchMask();
}

void NANDHardwareAPI::StartRun(const PageOp& op)
{
    switch (m_Pass.kind) {
    case PagePass::Kind::Program:
        SM_DataWriteBuff8(op.cycles, m_SecondHalf);
        break;
    case PagePass::Kind::Verify:
    case PagePass::Kind::Blank:
        SM_DataCompareBuff8(op.cycles, m_SecondHalf, true);
        break;
    case PagePass::Kind::StreamProgram:
        SB_StartOp(AlgorithmTypes::PROGRAM, op.cycles, m_StreamRing, true, m_Pass.new_stream, m_SecondHalf);
        break;
    case PagePass::Kind::StreamCompare:
        SB_StartOp(AlgorithmTypes::VERIFY, op.cycles, m_StreamRing, true, m_Pass.new_stream, m_SecondHalf);
        break;
    }
    // Recorded so that EndRun knows a result is due and which page it belongs to, as by then the
    // caller is at the next page.
    m_RunOpen = true;
    m_RunPage = op.page;
}

// A program pass reads, besides the compare of a run that compares its page
// back, the status of the page programmed before (with none running: the
// state machine's idle status) under report_page.  The other passes end
// the run started, if any, and only that: a compare's result stays in the
// FPGA after it is read, and read again it would charge the page's bit
// errors twice (pages left out, pages the CPU does and the first page of a
// block start no run).
NANDHardwareAPI::u32 NANDHardwareAPI::EndRun(PageSteps& steps, u32 report_page, bool last)
{
    if (m_Pass.kind == PagePass::Kind::Program) {
        u32 c = 0;
        // The compare is read before the status, because SM_ProgData_GetResult resets the state
        // machine when it fails. It is reported under the page that ran, not under report_page.
        if (m_RunOpen && m_Pass.check)
            c = steps.RunEnded(m_RunPage, SM_ProgCompare_GetResult(), last);
        m_RunOpen = false;
        m_CMP_DATA_REG.write(m_Pass.status_value);
        m_CMP_MASK_REG.write(m_Pass.status_mask);
        const u32 s = steps.StatusRead(report_page, SM_ProgData_GetResult());
        // Both results have been passed to steps; the compare's goes first as the return value.
        return c ? c : s;
    }
    if (!m_RunOpen)
        return 0;
    m_RunOpen = false;
    return steps.RunEnded(m_RunPage, SM_VerData_GetResult(), last);
}

// The CPU's page between two runs, the switches the CPU's meanwhile; a
// stream page's sockets are switched on around it.
NANDHardwareAPI::u32 NANDHardwareAPI::ByCpu(const PageOp& op, PageSteps& steps)
{
    const bool stream = Streaming();
    if (stream)
        steps.SelectSockets(op, true);
    // The run before must have ended, since this takes the bus from the state machine. Both
    // callers go through EndRun first.
    SM_ResetSwitchMask();
    const u32 r = steps.CpuPage(op);
    if (stream)
        steps.SelectSockets(op, false);
    // The input is the one the pass was begun with: 0 for the ring, 1 otherwise.
    SM_SetSwitchMask(2, stream ? 0 : 1);
    return r;
}

// --- the image stream --------------------------------------------------------------

void NANDHardwareAPI::StreamWait()
{
    SD_MassStorageWaitDone();
}

// The loader runs 8 KiB ahead of the ring's start, in the half it stands in.
void NANDHardwareAPI::StreamOpen(u32 page_bytes, u32 pages_per_block)
{
    m_StreamPageBytes = page_bytes;
    m_StreamPages = pages_per_block;
    // Fill, required and ring are byte positions in the stream: loaded up to, needed up to, and
    // the start of the next page. With the loader in the second half they start at 0x4000, 0x2000
    // and 0x2000.
    m_StreamFill = 0x2000;
    m_StreamRequired = 0;
    m_StreamRing = 0;
    m_StreamLoaded = 0;
    if (SB_MassStorageGetCurrentBRAMBuffer() == 1) {
        m_StreamFill += 0x2000;
        m_StreamRequired += 0x2000;
        m_StreamRing += 0x2000;
    }
    // SB_MassStorageSetBRAMAddr raises an error while the loader is busy, so the wait comes first.
    SD_MassStorageWaitDone();
    SB_MassStorageSetAddrWrapMode(1);
    SB_MassStorageSetBRAMAddr(static_cast<u32>(m_StreamFill));
}

// Keeps the loader exactly far enough ahead: loads the 512-byte pages that
// the required level still lacks.
void NANDHardwareAPI::StreamTopUp()
{
    if (m_StreamFill >= m_StreamRequired)
        return;
    // Rounds up to whole loader pages. With a fill of 8192 and 2112-byte pages, the fourth page
    // requires 8448, which lacks 256 bytes and loads one page, bringing the fill to 8704.
    const int n = (m_StreamRequired - m_StreamFill + kLoadPage - 1) / kLoadPage;
    SD_MassStorageWaitDone();
    SD_MassStorageLoad(n);
    m_StreamFill += kLoadPage * n;
    m_StreamLoaded += n;
}

// Past a page of the block: the next one required (the last page of a block
// requires none), the ring on by a page.
void NANDHardwareAPI::StreamNext(u32 page)
{
    // The next block's first page is asked for by BlockPagesBegin or StreamPassBlock; asking here
    // too would count it twice.
    if (page < m_StreamPages - 1)
        m_StreamRequired += static_cast<int>(m_StreamPageBytes);
    StreamTopUp();
    m_StreamRing += m_StreamPageBytes;
}

void NANDHardwareAPI::StreamPassBlock(PageSteps& steps)
{
    // The data read are thrown away: the block is drained from the ring so that the stream stands
    // at the next block.
    std::vector<u32> drain((m_StreamPageBytes + 3) / 4);
    // Does the level keeping of BlockPagesBegin and StreamNext itself, so it takes the place of
    // those calls for a block.
    m_StreamRequired += static_cast<int>(m_StreamPageBytes);
    StreamTopUp();
    for (u32 p = 0; p < m_StreamPages; ++p) {
        if (p < m_StreamPages - 1) {
            m_StreamRequired += static_cast<int>(m_StreamPageBytes);
            StreamTopUp();
        }
        SB_CopyBRAMBuffer(drain.data(), m_StreamPageBytes, m_StreamRing, true);
        m_StreamRing += m_StreamPageBytes;
    }
    // The same end-of-block rule as in BlockPagesEnd.
    if (m_StreamFill != m_StreamRequired)
        steps.StreamApart();
}

// --- the CPU's data cycles of a page ---------------------------------------------------

void NANDHardwareAPI::WritePage(const PageData& data, u32 words)
{
    if (data.from == PageData::From::PerSocket) {
        for (u32 j = 0; j < words; ++j) {
            u16 v[4];
            for (int k = 0; k < 4; ++k) {
                const u8* p = data.per_socket[k];
                // A socket without data gets all ones, which leave its cells unprogrammed while
                // the others are written. On a 16-bit bus the bytes 12 34 go out as 0x1234.
                v[k] = !p ? 0xFFFF : m_DataWidth == 8 ? p[j] : codes::Load16BE(p + 2 * j);
            }
            DataWriteSet(v);
        }
        return;
    }
    if (m_DataWidth == 8) {
        DataWriteBuff8(data.buffer, words);
        return;
    }
    std::vector<u16> w(words);
    // The buffer is in byte order, first byte most significant, so it is turned into words before
    // the run of stores.
    for (u32 i = 0; i < words; ++i)
        w[i] = codes::Load16BE(data.buffer + 2 * i);
    DataWriteBuff16(w.data(), words);
}

NANDHardwareAPI::u16 NANDHardwareAPI::ComparePage(const u8* page, u32 words, u32 allowed, u32* out)
{
    const int counted = static_cast<int>(allowed);
    // With an allowance of 0 the plain compare is used: it reports any difference and does not
    // write to out.
    if (m_DataWidth == 8)
        return allowed == 0 ? DataCompareBuff8(page, words) : DataCompareBuff8(page, words, counted, out);
    std::vector<u16> w(words);
    for (u32 i = 0; i < words; ++i)
        w[i] = codes::Load16BE(page + 2 * i);
    return allowed == 0 ? DataCompareBuff16(w.data(), words) : DataCompareBuff16(w.data(), words, counted, out);
}

// Returns the element at which some socket exceeds its limit, or words when none does. The caller
// can go on by passing the next element as from; counts carry over from call to call and are not
// cleared here.
NANDHardwareAPI::u32 NANDHardwareAPI::ComparePageSockets(const u8* const* pages, u32 from, u32 words, u32 allowed,
                                                         const u32 limit[4], std::int32_t counts[4], u16* over)
{
    const bool narrow = m_DataWidth == 8;
    for (u32 i = from; i < words; ++i) {
        u16 expect[4];
        for (int k = 0; k < 4; ++k) {
            const u8* p = pages[k];
            // A socket without data still needs a value in its compare register; its differences
            // are skipped below.
            expect[k] = !p ? 0xFFFF : narrow ? p[i] : codes::Load16BE(p + 2 * i);
        }
        const u16 f = DataCompareSet(expect);
        if (!(f & 0xF))
            continue;
        for (int k = 0; k < 4; ++k) {
            // Counting stops once a socket is over the allowance. A negative count turns into a
            // large number in the cast, so such a socket is not counted and, by the test below,
            // not reported either.
            if (!(f & (1u << k)) || !pages[k] || static_cast<u32>(counts[k]) > allowed)
                continue;
            const u32 x = u32(expect[k] ^ m_DUT_DATA_REG[k].read());
            counts[k] += Bits(x & (narrow ? 0xFFu : 0xFFFFu));
        }
        u16 mask = 0;
        // The limit is separate from the allowance: with a limit of 0 the first wrong bit already
        // returns. A socket over its limit is reported again at each later element that differs,
        // until the caller raises the limit.
        for (int k = 0; k < 4; ++k)
            if (counts[k] > 0 && static_cast<u32>(counts[k]) > limit[k])
                mask = static_cast<u16>(mask | (1u << k));
        if (mask) {
            *over = mask;
            return i;
        }
    }
    return words;
}

NANDHardwareAPI::u32 NANDHardwareAPI::CompareWords(u32 from, u32 words, u8* differ)
{
    for (u32 w = from; w < words; ++w) {
        // No expected value is written here: the reads are compared with what the compare value
        // and mask registers already hold.
        const u8 bits = static_cast<u8>(m_GANG_SKT_REG.read() & 0xFF);
        if (bits) {
            *differ = bits;
            // Stops at the first difference, with that word already read, so the caller goes on
            // from the word after it. On a full match differ is left as it was.
            return w;
        }
    }
    return words;
}
