// Device access primitives: block translation and the die loop, DUT
// switching, command and address cycles, ready wait, resets.
#include "nand/StdNand.h"

#include <algorithm>

#include "bbm/codes/byteorder.h"
#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

namespace {
constexpr std::uint8_t kReadMain = 0x00;
constexpr std::uint8_t kReadConfirm = 0x30;
constexpr std::uint8_t kProgramSetup = 0x80;
constexpr std::uint8_t kReset = 0xFF;
}  // namespace

// ---- bus operations ----

BusResult StdNand::Exec(const BusOp& op, unsigned from)
{
    return m_nand_api_p->Exec(op, from);
}

// A ready wait that times out is reported (report) as the device's
// failure at address; the operation goes on after it unless the report
// ends it (answers 1).
StdNand::u32 StdNand::RunOp(const BusOp& op, DEV_OP_E devop, u32 address, bool report)
{
    for (unsigned from = 0;;) {
        const BusResult r = Exec(op, from);
        if (!r.timed_out)
            return 0;
        if (report && MisCompare(devop, r.status, address, 0) == 0)
            return 1;
        from = r.next;
    }
}

BusOp& StdNand::ReadyWait(BusOp& op, int count) const
{
    return op.ReadyWait(m_ReadyMask, static_cast<u16>(~m_ReadyMask), count > 0 ? static_cast<u32>(count) : 0,
                        (m_pDevParms->option_flags & OF_REISSUE_STATUS_CMD) != 0);
}

// One ALE strobe per table entry, each DUT on its own byte lane.
BusOp& StdNand::AddrLanes(BusOp& op, const u8 (*table)[6], unsigned first, unsigned count) const
{
    return op.AddrLanes(table, first, count, (m_pDevParms->protocol_flags & PF_NOINT_ADDRESS) != 0);
}

BusOp& StdNand::Ce(BusOp& op, BusInstr::Level level) const
{
    return op.Ce(m_pinCE, level);
}

void StdNand::CmdCycle(u8 cmd)
{
    Exec(BusOp().Cmd(cmd));
}

void StdNand::CeHigh()
{
    BusOp op;
    Exec(Ce(op, BusInstr::Level::High));
}
void StdNand::CeLow()
{
    BusOp op;
    Exec(Ce(op, BusInstr::Level::Low));
}
void StdNand::CePulse()
{
    BusOp op;
    Exec(Ce(op, BusInstr::Level::Pulse));
}

StdNand::u16 StdNand::GangRead()
{
    return Exec(BusOp().GangIn()).word;
}

void StdNand::CmpValueSet(u16 value)
{
    Exec(BusOp().CmpValue(value));
}
void StdNand::CmpMaskSet(u16 value)
{
    Exec(BusOp().CmpMask(value));
}
StdNand::u16 StdNand::CmpValueGet()
{
    return Exec(BusOp().CmpValueIn()).cmp;
}
StdNand::u16 StdNand::CmpMaskGet()
{
    return Exec(BusOp().CmpMaskIn()).cmp;
}
StdNand::u16 StdNand::ActiveDuts()
{
    return static_cast<u16>(::ActiveDUTMaskGet() & 0xF);
}

StdNand::u32 StdNand::DieCount() const
{
    return ((m_pDevParms->option_flags & OF_DIE_COUNT) >> OF_DIE_COUNT_SHIFT) + 1;
}

bool StdNand::LargePage() const
{
    return (m_pDevParms->protocol_flags & (PF_READ_CONFIRM | PF_REPEAT_READ_CONFIRM)) != 0;
}

unsigned StdNand::ColumnBytes() const
{
    return m_AleStyle <= 1 ? 1 : 2;
}

unsigned StdNand::FullAddrCycles() const
{
    switch (m_AleStyle) {
    case 0:
        return 3;
    case 1:
    case 2:
    case 4:
        return 4;
    default:
        return 5;
    }
}

// ---- translation and dies ----

StdNand::u32 StdNand::BlockNumTranslate(u32 logical, u32* phys, u32* dieBlocks, u32* dies)
{
    bool inRange = false;
    if (m_bb_mgr_p)
        inRange = logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet();
    u32 work[4];
    for (int i = 0; i < 4; ++i) {
        work[i] = (phys && !inRange) ? phys[i] : logical;
        dieBlocks[i] = work[i];
        if (phys)
            phys[i] = work[i];
        if (dies)
            dies[i] = 0;
    }
    if (phys && inRange)
        m_bb_mgr_p->BlockNumTranslate(logical, work);
    for (int i = 0; i < 4; ++i) {
        // A socket that the scheme leaves without a block of the device (such
        // as 0xFFFFFFFF, not mapped) is addressed at the logical block's own
        // number; the row address would otherwise wrap into another block.
        if (work[i] >= m_DevBlocks)
            work[i] = logical;
        if (phys)
            phys[i] = work[i];
        if (!m_pDieInfo)
            continue;
        for (u32 d = 0; d < DieCount(); ++d) {
            const NandDieInfo& die = m_pDieInfo[d];
            if (die.FirstBlock <= work[i] && work[i] <= die.LastBlock) {
                if (dies)
                    dies[i] = d;
                dieBlocks[i] = work[i];
                if (m_pDevParms->option_flags & SUBTRACT_STARTBLK)
                    dieBlocks[i] -= die.FirstBlock;
                break;
            }
        }
    }
    return 1;
}

bool StdNand::CheckDieExist(u32 die, u32* dies)
{
    if (DieCount() == 1 || !dies)
        return true;
    for (int i = 0; i < 4; ++i)
        if (dies[i] == die)
            return true;
    return false;
}

bool StdNand::SwitchToDie(u32 die, u32* dies)
{
    if (DieCount() == 1)
        return true;
    CeHigh();
    u32 mask = 0xFF;
    if (dies) {
        mask = 0;
        for (int i = 0; i < 4; ++i)
            if (dies[i] == die)
                mask |= 1u << i;
    }
    if (!SetDutsState(mask))
        return false;
    m_pinCE = m_pDieInfo[die].DieCEPin;
    CeLow();
    m_pDevParms->device_id = static_cast<u16>(m_pDieInfo[die].DieDeviceID);
    return true;
}

// ---- DUT switching ----

StdNand::u32 StdNand::GetSocketEnumFromWord(u16 socket)
{
    return socket <= 4 ? socket : 0;
}

bool StdNand::SetDutsState(u32 wanted)
{
    if (m_pDevParms->reset_flags & RF_BUS_IDLE_ON_DUT_SWITCH)
        Exec(BusOp().WordOut(0xFF));
    const u16 active = ActiveDuts();
    int count = stdnand::PopCount8(active & 0xF);
    for (int i = 0; i < 4; ++i) {
        const u32 bit = 1u << i;
        const int host = static_cast<int>(GetSocketEnumFromWord(static_cast<u16>(BadBlockMgr::SocketNumChange(i + 1))));
        if (!(wanted & bit) && (active & bit)) {
            m_pFlashProgAPI->SocketStateSet(4, host);
            m_DisabledDuts |= bit;
            --count;
            if (m_bLegacyAdapter) {
                CeHigh();
                CeLow();
            }
        } else if ((wanted & bit) && !(active & bit) && (m_DisabledDuts & bit)) {
            m_pFlashProgAPI->SocketStateSet(1, host);
            m_DisabledDuts &= ~bit;
            ++count;
            if (m_bLegacyAdapter)
                CeLow();
        }
    }
    return count > 0;
}

void StdNand::DisableAllDutsExcept(int keep, bool* switchedOff)
{
    for (int i = 0; i < 4; ++i) {
        const int socket = 4 - i;
        switchedOff[i] = false;
        if (m_pFlashProgAPI->SocketStateGet(socket) == 1 && i != keep) {
            m_pFlashProgAPI->SocketStateSet(4, socket);
            switchedOff[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int keep, bool* switchedOff)
{
    for (int i = 0; i < 4; ++i) {
        const int socket = 4 - i;
        (void)m_pFlashProgAPI->SocketStateGet(socket);
        if (i != keep && switchedOff[i])
            m_pFlashProgAPI->SocketStateSet(1, socket);
    }
}

// ---- command and address sequence ----

StdNand::u32 StdNand::BlkAddSet(u8 cmd, bool waitAndRepeat, u32 block, u32* dieBlocks, u32 page, u32 pollCount,
                                bool rowOnly)
{
    const u32 address = DeviceAddrCompute(block, page);
    BusOp ready;
    if (RunOp(ReadyWait(ready, static_cast<int>(pollCount)), AlgorithmTypes::READ, address, true))
        return 1;
    if ((m_bResetBeforeProgram && cmd == kProgramSetup) ||
        (m_bResetBeforeRead && (cmd == kReadMain || cmd == kReadConfirm))) {
        BusOp reset;
        Ce(reset, BusInstr::Level::Pulse).Cmd(kReset);
        if (RunOp(ReadyWait(reset, static_cast<int>(m_reset_timeout)), AlgorithmTypes::READ, 0, true))
            return 1;
    }
    if (m_AleStyle > 7)
        return 0;

    u8 table[4][6] = {};
    stdnand::BuildAddrTable(m_AleStyle, m_PagesPerBlock, dieBlocks, page, 0, table);
    const unsigned full = FullAddrCycles();
    const unsigned first = rowOnly ? ColumnBytes() : 0;

    BusOp op;
    op.Cmd(cmd);
    if (m_pDevParms->protocol_flags & PF_CE_PULSE_AFTER_CMD)
        Ce(op, BusInstr::Level::Pulse);
    AddrLanes(op, table, first, full - first);
    if (waitAndRepeat)
        ReadyWait(op, static_cast<int>(pollCount)).Cmd(cmd);
    return RunOp(op, AlgorithmTypes::READ, address, true);
}

StdNand::u32 StdNand::BlkAddSet(u8 cmd, bool waitAndRepeat, u32 block, u32 page, u32 pollCount, bool rowOnly)
{
    // The translation keeps the caller's blocks for a block beyond the
    // scheme's range, so start them at the block itself.
    u32 phys[4] = {block, block, block, block};
    u32 dieBlocks[4];
    BlockNumTranslate(block, phys, dieBlocks, nullptr);
    return BlkAddSet(cmd, waitAndRepeat, block, dieBlocks, page, pollCount, rowOnly);
}

StdNand::u32 StdNand::PageReadStart(u32 block, u32* dieBlocks, u32 page, bool repeatConfirm, bool noIntVerify)
{
    if (!LargePage())
        return BlkAddSet(kReadMain, true, block, dieBlocks, page, m_read_timeout, false);
    stdnand::IrqMask irq(noIntVerify);
    if (BlkAddSet(kReadMain, false, block, dieBlocks, page, m_read_timeout, false))
        return 1;
    CmdCycle(kReadConfirm);
    irq.Release();
    BusOp op;
    ReadyWait(op, static_cast<int>(m_read_timeout)).Cmd(kReadMain);
    if (repeatConfirm && (m_pDevParms->protocol_flags & PF_REPEAT_READ_CONFIRM))
        op.Cmd(kReadConfirm);
    return RunOp(op.Pause(10), AlgorithmTypes::READ, DeviceAddrCompute(block, page), true);
}

// ---- ready wait and resets ----

StdNand::u32 StdNand::BusyWait(int count, DEV_OP_E op, u32 address, bool report)
{
    BusOp bus;
    return RunOp(ReadyWait(bus, count), op, address, report);
}

StdNand::u32 StdNand::ResetDie()
{
    BusOp reset;
    Ce(reset, BusInstr::Level::Pulse).Cmd(kReset);
    if (RunOp(ReadyWait(reset, static_cast<int>(m_reset_timeout)), AlgorithmTypes::READ, 0, true))
        return 1;
    u32 zero[4] = {0, 0, 0, 0};
    u32 r = BlkAddSet(kReadMain, true, 0, zero, 0, m_read_timeout, false);
    CeHigh();
    return r ? 1 : 0;
}

StdNand::u32 StdNand::ResetDevice()
{
    u32 failed = 0;
    for (u32 d = 0; d < DieCount() && !failed; ++d) {
        SwitchToDie(d, nullptr);
        failed = ResetDie();
    }
    SwitchToDie(0, nullptr);
    CeHigh();
    return failed;
}

void StdNand::GenerateDevAddr(u32* dieBlocks, u32 page, u32* words)
{
    if (m_AleStyle > 7)
        return;
    u8 table[4][6] = {};
    stdnand::BuildAddrTable(m_AleStyle, m_PagesPerBlock, dieBlocks, page, 0, table);
    for (int w = 0; w < 5; ++w)
        words[w] = 0;
    // Styles 0 and 1: C0 R0 R1 R2, then an empty word; the others C0 C1 R0 R1 R2.
    const int entries = m_AleStyle <= 1 ? 4 : 5;
    for (int w = 0; w < entries; ++w)
        for (int i = 0; i < 4; ++i)
            words[w] |= static_cast<u32>(table[i][w]) << (8 * i);
}

// ---- page operations ----

PagePass StdNand::PagePassOf(PagePass::Kind kind) const
{
    PagePass pass;
    pass.kind = kind;
    pass.compare_mask = m_DefaultBBMarkCompMask;
    pass.status_value = GoodProgStatus();
    pass.status_mask = GoodProgStatusMask();
    return pass;
}

PageOp StdNand::PageOpOf(u32* dieBlocks, u32 page, const PageData& data, u32 words, u32 cycles)
{
    PageOp op;
    op.page = page;
    GenerateDevAddr(dieBlocks, page, op.address);
    op.data = data;
    op.words = words;
    op.cycles = cycles;
    return op;
}

PageOp StdNand::PageOpOf(u32* dieBlocks, u32 page, BadBlockMgr::DATA_MODE_E mode, u8* const* data, u32 words,
                         u32 cycles)
{
    return PageOpOf(dieBlocks, page,
                    mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? PageData::OneBuffer(data[0])
                                                            : PageData::PerSocketBuffers(data),
                    words, cycles);
}

void StdNand::GetDutsValue(u16* values)
{
    const BusResult r = Exec(BusOp().DutsIn());
    for (int i = 0; i < 4; ++i)
        values[i] = r.duts[i];
}
