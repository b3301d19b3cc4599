// Power-up, identification and power-down.
#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;
using stdnand::Pause;

namespace {
constexpr std::uint8_t kReadId = 0x90;

// Adapters on which pin A19 carries a signal of their own and is left alone.
constexpr std::uint32_t kKeepA19Adapters[] = {0x0152, 0x0187};

bool KeepsA19(std::uint32_t adapter)
{
    for (std::uint32_t a : kKeepA19Adapters)
        if (a == adapter)
            return true;
    return false;
}
}  // namespace

void StdNand::InitAPIParams(NAND_API_PARMS* parms)
{
    std::memset(parms, 0, sizeof *parms);
    if (m_AleStyle > 7)
        Raise(552, __LINE__, "m_AleStyle invalid");
    parms->PageSize = m_PageWords;
    parms->NumAddrBytes = FullAddrCycles();
    parms->DataWidth = m_DataWidth;
    parms->WaitStates = m_WaitStates;
    parms->TwoByteReadCmd = LargePage() ? 1 : 0;
    parms->uSdelayBusyPoll = m_uSdelayBusyPoll;
}

// The driver set up for this device: its bus width; with the FPGA state
// machine, its defaults and the device's page format and timing; then the
// control pins.
void StdNand::DriverSetUp()
{
    BoardSetUp s;
    s.bus_width = m_DataWidth;
    if (m_nand_api_p->Facts().speed_up)
        InitAPIParams(&s.parms);
    s.ce = static_cast<PIN_NAME_E>(m_pinCE);
    s.we = static_cast<PIN_NAME_E>(m_pinWE);
    s.oe = static_cast<PIN_NAME_E>(m_pinOE);
    s.ale = static_cast<PIN_NAME_E>(m_pinALE);
    s.cle = static_cast<PIN_NAME_E>(m_pinCLE);
    m_nand_api_p->SetUpBoard(s);
}

StdNand::u32 StdNand::PowerUp()
{
    Dbg("StdNand::PowerUp()\n");
    SetUpPrePowerUp();
    if (m_pDevParms->option_flags & OF_SUPPLY3_FIRST) {
        m_pFlashProgAPI->Supply3Set(m_pDevParms->supply3_level, 0);
        m_pFlashProgAPI->Supply1Set(m_pDevParms->supply1_level, 0);
    } else {
        m_pFlashProgAPI->Supply1Set(m_pDevParms->supply1_level, 0);
        m_pFlashProgAPI->Supply3Set(m_pDevParms->supply3_level, 0);
    }
    m_pFlashProgAPI->Supply2Set(m_pDevParms->supply2_level, 1);
    SetUpPostPowerUp();
    m_SBImagePos = ~0ull;
    return 0;
}

void StdNand::SetUpPrePowerUp()
{
    Dbg("StdNand::SetUpPrePowerUp\n");
    m_FirstOpAfterPowerUp = 0xFF;
    m_DisabledDuts = 0;
    m_OnChipECCState = 0xF0;
    for (int k = 0; k < 4; ++k) {
        m_pdwErrorBitsAllowLeftInBlock[k] = 0xFFFFFFFF;
        m_pErrorBitsAllowLeftPerChip[k] = static_cast<int32_t>(m_ErrorBitsAllowedPerChip);
    }
    std::memset(m_BitErrorStats, 0, sizeof m_BitErrorStats);
    // The lists are read anew; the guard refuses every write until they are.
    m_Guard.ListsDropped();
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);

    DriverSetUp();
    if (m_pFlashProgAPI->PinAvailableGet(static_cast<PIN_NAME_E>(m_pinSE)))
        m_pFlashProgAPI->PinSet(static_cast<PIN_NAME_E>(m_pinSE), PIN_LOW, 0, 0);
    m_pFlashProgAPI->PinSet(static_cast<PIN_NAME_E>(12), PIN_LOW, 0, 0);
    if (!KeepsA19(m_pDevParms->adapter_num))
        m_pFlashProgAPI->PinSet(PIN_A19, PIN_LOW, 0, 0);
    CeHigh();
}

void StdNand::SetUpPostPowerUp()
{
    Dbg("StdNand::SetUpPostPowerUp\n");
    Pause(10000);
    SwitchToDie(0, nullptr);
    m_pFlashProgAPI->PinSet(static_cast<PIN_NAME_E>(12), PIN_HIGH, 0, 0);
    if (!KeepsA19(m_pDevParms->adapter_num))
        m_pFlashProgAPI->PinSet(PIN_A19, PIN_LOW, 0, 0);
    CeHigh();
    m_pFlashProgAPI->PowerStateSet(1);
    stdnand::KernelDelayMs(10);

    if (ResetDevice())
        Raise(553, __LINE__, "Unknown error calling ResetDie");
    if (!m_bNoSafetyIDCheck)
        IDCheckLoop(256);
    // The sockets whose marks the scan reads: their lists once power-up is through.
    const u8 scanned = static_cast<u8>(ActiveDuts());
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p))
        Raise(553, __LINE__, "Unknown error calling BadBlockMemUpdate");

    m_MarkBadResult =
        m_bb_mgr_p->GetBlocksToMarkBad(m_NumBlocksToMarkBad, m_pBlocksToMarkBad, m_pMarkPageBuf, &m_NumMarkPages);
    if (m_MarkBadResult != 2) {
        if (m_pBadBlockInfoCopy)
            Raise(553, __LINE__, "Memory Leak Detected");
        m_pBadBlockInfoCopy = new u8[m_DevBlocks];
        std::memcpy(m_pBadBlockInfoCopy, m_PrimaryBadBlockInfo_p, m_DevBlocks);
        AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
    }

    m_bb_mgr_p->NewDevicesNotify();
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        if (m_PrimaryBadBlockInfo_p[b] && m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0)
            Raise(553, __LINE__, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify() != 0)
        Raise(553, __LINE__, "unexpected number or position of bad blocks see eventlog");

    if (ResetDevice())
        Raise(553, __LINE__, "Unknown error calling ResetDie");
    PreProgVeriBlocksFlagRestore();
    GuardListsBuilt(scanned);
}

bool StdNand::IDCheckNoDieSwitch(char* failmsg)
{
    const u32 pf = m_pDevParms->protocol_flags;
    BusOp id;
    Ce(id, BusInstr::Level::Low);
    const int times = (m_pDevParms->option_flags & OF_REISSUE_STATUS_CMD) ? 2 : 1;
    for (int t = 0; t < times; ++t)
        id.Cmd(kReadId).Addr(0x00).CmpValue(m_pDevParms->maker_id);
    id.CmpMask((pf & PF_ID_LOW_BYTE_ONLY) ? 0xFF00 : m_DefaultBBMarkCompMask).GangIn();

    bool ok = true;
    u8 failing = 0;
    u8 bits = static_cast<u8>(Exec(id).word & 0xFF);
    if (bits) {
        failing |= bits;
        if (MisCompare(AlgorithmTypes::ID_CHECK, bits, 0, m_pDevParms->maker_id) == 0)
            ok = false;
    }
    if (ok) {
        bits = static_cast<u8>(Exec(BusOp().CmpValue(m_pDevParms->device_id).GangIn()).word & 0xFF);
        if (bits) {
            failing |= bits;
            if (MisCompare(AlgorithmTypes::ID_CHECK, bits, 1, m_pDevParms->device_id) == 0)
                ok = false;
        }
    }
    if (!failmsg) {
        for (u32 k = 0; ok && k < m_NumExtraIDs; ++k) {
            bits = static_cast<u8>(Exec(BusOp().CmpValue(m_ExtraIDs[k]).GangIn()).word & 0xFF);
            if (bits && MisCompare(AlgorithmTypes::ID_CHECK, bits, 0xED00 + k, m_ExtraIDs[k]) == 0)
                ok = false;
        }
    } else if (failing) {
        char line[201];
        std::snprintf(line, sizeof line, "%s", failmsg);
        // Socket order: socket 1 is DUT 4 (bit 3) ... socket 4 is DUT 1 (bit 0).
        for (int socket = 1; socket <= 4; ++socket) {
            if (failing & (1u << (4 - socket))) {
                const std::size_t len = std::strlen(line);
                std::snprintf(line + len, sizeof line - len, "%d, ", socket);
            }
        }
        PostLine(line);
    }
    if (pf & PF_ID_LOW_BYTE_ONLY)
        CmpMaskSet(m_DefaultBBMarkCompMask);
    return ok;
}

bool StdNand::IDCheckLoop(int count)
{
    static char msg[] = "StdNand::IDCheckLoop(): failed on socket(s): ";
    SwitchToDie(0, nullptr);
    CmpMaskSet(m_DefaultBBMarkCompMask);
    bool ok = true;
    for (u32 d = 0; d < DieCount() && ok; ++d) {
        SwitchToDie(d, nullptr);
        for (int n = 0; n < count && ok; ++n) {
            ok = IDCheckNoDieSwitch(msg);
            if (ok && (m_pDevParms->reset_flags & RF_RESET_AFTER_ID) && ResetDie())
                ok = false;
            CeHigh();
        }
    }
    CeHigh();
    if (ResetDevice())
        ok = false;
    return ok;
}

StdNand::u32 StdNand::IDCheck()
{
    Dbg("StdNand::IDCheck()\n");
    SwitchToDie(0, nullptr);
    for (u32 d = 0; d < DieCount(); ++d) {
        SwitchToDie(d, nullptr);
        if (!IDCheckNoDieSwitch(nullptr))
            return 0;
    }
    return ResetDevice() ? 0 : 1;
}

StdNand::u32 StdNand::PowerDown()
{
    Dbg("StdNand::PowerDown()\n");
    u32 debugLog = 0;
    if (m_pFlashProgAPI->SFValueGet("Debug Messages in Eventlog", &debugLog) && debugLog) {
        for (int k = 0; k < 4; ++k) {
            char line[96];
            std::snprintf(line, sizeof line, "BitErrors Skt%d-> 1:%03d 2:%03d 3:%03d 4:%03d\n", 4 - k,
                          m_BitErrorStats[0][k], m_BitErrorStats[1][k], m_BitErrorStats[2][k], m_BitErrorStats[3][k]);
            PostLine(line);
        }
    }
    SwitchToDie(0, nullptr);
    ResetDevice();

    u8 changed = 0;
    if (m_bCheckBBMarkInDataFile && !m_pFlashProgAPI->SysEvtChk() &&
        BadBlockMemUpdate(m_SecondaryBadBlockInfo_p) == 0) {
        if (m_MarkBadResult != 2 && (m_MarkBadResult == 1 || m_bReadDone)) {
            AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
            m_bReadDone = 0;
        }
        const u8 active = static_cast<u8>(ActiveDuts());
        for (u32 b = 0; b < m_DevBlocks; ++b) {
            const u8 diff = static_cast<u8>((m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]) & active);
            if (!diff)
                continue;
            char line[128];
            std::snprintf(line, sizeof line, "Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", b,
                          m_PrimaryBadBlockInfo_p[b], m_SecondaryBadBlockInfo_p[b]);
            PostLine(line);
            changed |= diff;
        }
    }
    if (changed)
        MisCompare(AlgorithmTypes::READ, changed, 0, 0);

    // No list until the next power-up: the guard refuses every write, and
    // the scheme's blocks to mark are given back, nothing left to mark.
    m_Guard.ListsDropped();
    std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    delete[] m_pBadBlockInfoCopy;
    m_pBadBlockInfoCopy = nullptr;
    std::memset(m_pMarkPageBuf, 0xFF, m_PageBytes);
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_NumBlocksToMarkBad, m_pBlocksToMarkBad);
    m_MarkBadResult = 2;

    CeHigh();
    m_pFlashProgAPI->PinSet(static_cast<PIN_NAME_E>(12), PIN_LOW, 0, 0);
    Pause(1000);
    m_pFlashProgAPI->PowerStateSet(0);
    m_pFlashProgAPI->Supply1Set(0, 0);
    m_pFlashProgAPI->Supply2Set(0, 0);
    m_pFlashProgAPI->Supply3Set(0, 1);
    m_nand_api_p->BoardDown();
    return 0;
}
