// Erase: the whole device block by block, or the scheme's logical blocks at
// their mapped physical blocks.
#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

namespace {
constexpr std::uint8_t kEraseSetup = 0x60;
constexpr std::uint8_t kEraseConfirm = 0xD0;
constexpr std::uint8_t kReadStatus = 0x70;
}  // namespace

StdNand::u32 StdNand::Erase()
{
    SwitchToDie(0, nullptr);
    if ((m_pDevParms->option_flags & OF_ERASE_BY_SCHEME) || m_bb_mgr_p->NeedBBMStyleErase())
        return EraseUsingBBM();
    return EraseFullDevice();
}

StdNand::u32 StdNand::EraseFullDevice()
{
    Dbg("StdNand::EraseFullDevice()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    CeHigh();
    u32 result = RESULT_OK;
    for (u32 d = 0; d < DieCount() && result == RESULT_OK; ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_pDieInfo[d].FirstBlock; b <= m_pDieInfo[d].LastBlock && result == RESULT_OK; ++b) {
            if (b < n && !m_pFlashProgAPI->BlockEnableGet(0, static_cast<u32>(b + m_BlockSelectBase)))
                continue;
            if (m_pFlashProgAPI->SysEvtChk()) {
                result = RESULT_ABORTED;
                break;
            }
            bool noted[4] = {};
            bool anyNoted = false;
            if (m_BBHandlingType != 0) {
                for (int k = 0; k < 4; ++k) {
                    if (IsBlockBad(k, b) && m_pFlashProgAPI->SocketStateGet(4 - k) == 1) {
                        m_pFlashProgAPI->SocketStateSet(4, 4 - k);
                        noted[k] = anyNoted = true;
                    }
                }
            }
            u32 dieBlocks[4];
            u32 phys[4] = {b, b, b, b};
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            // The sockets left on erase the block where the write guard lets
            // them (a socket without its bad-block list never does); the
            // others sit it out.
            const u8 active = static_cast<u8>(ActiveDuts());
            bool goOn = true;
            const u8 allowed = GuardErase(b, phys, goOn);
            if (!goOn) {
                result = RESULT_ERASE_FAIL;
            } else if (allowed) {
                if (allowed != active)
                    SetDutsState(allowed);
                if (EraseBlock(b, dieBlocks, phys) != 0 && !anyNoted)
                    result = RESULT_ERASE_FAIL;
                if (allowed != active)
                    SetDutsState(0xFF);
            }
            for (int k = 0; k < 4; ++k)
                if (noted[k])
                    m_pFlashProgAPI->SocketStateSet(1, 4 - k);
        }
    }
    if ((m_pDevParms->reset_flags & RF_RESET_ONCE_AFTER_ERASE) && ResetDevice())
        result = RESULT_ERASE_FAIL;
    SwitchToDie(0, nullptr);
    return result;
}

namespace {
// The blocks an erase takes: those the host enables for erasing, numbered
// from the device's block-select base, asked before its abort check.
constexpr StdNand::BlockRule kEraseBlocks{StdNand::kEraseEnables, true, false};
}  // namespace

StdNand::u32 StdNand::EraseUsingBBM()
{
    Dbg("StdNand::EraseUsingBBM()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    CeLow();
    u32 result = RESULT_OK;
    u8 active = 0, allowed = 0;
    WalkBlocks(
        {0, n, kEraseBlocks}, result,
        [&](u32 L, u32* dieBlocks, u32* phys) {
            // The sockets the guard refused sit this block out.
            if (allowed != active)
                SetDutsState(ActiveDuts() & allowed);
            if (EraseBlock(L, dieBlocks, phys) != 0)
                result = RESULT_ERASE_FAIL;
        },
        [&](u32 L, u32* phys) {
            active = static_cast<u8>(ActiveDuts());
            bool goOn = true;
            allowed = GuardErase(L, phys, goOn);
            if (!goOn)
                result = RESULT_ERASE_FAIL;
            return goOn && allowed;
        },
        WalkNoStep{},
        [&](u32) {
            if (allowed != active)
                SetDutsState(0xFF);
        });
    if ((m_pDevParms->reset_flags & RF_RESET_ONCE_AFTER_ERASE) && ResetDevice())
        result = RESULT_ERASE_FAIL;
    return result;
}

StdNand::u32 StdNand::EraseBlock(u32 block, u32* dieBlocks, u32*)
{
    CePulse();
    if (BlkAddSet(kEraseSetup, false, block, dieBlocks, 0, m_read_timeout, true))
        return RESULT_ERASE_FAIL;
    // The erase's status: ready, not write-protected, no failure.
    const u16 expected = static_cast<u16>(m_ReadyMask | 0x80);
    BusOp op;
    op.Cmd(kEraseConfirm).Pause(10).Cmd(kReadStatus);
    op.CmpValue(expected).CmpMask(static_cast<u16>(~(m_ReadyMask | 0x81)));
    op.StatusPoll(m_pDevParms->erase_poll_count, false, kReadStatus, 100);
    const BusResult r = Exec(op);
    if (r.timed_out) {
        const u8 bits = r.status;
        Dbg("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, DUT3=#%d, "
            "DUT4=#%d\n",
            block, dieBlocks[0], dieBlocks[1], dieBlocks[2], dieBlocks[3]);
        if (MisCompare(AlgorithmTypes::ERASE, bits, block << 12, expected) == 0)
            return RESULT_ERASE_FAIL;
    }
    if (!(m_pDevParms->reset_flags & RF_RESET_ONCE_AFTER_ERASE) && ResetDie())
        return RESULT_ERASE_FAIL;
    return 0;
}
