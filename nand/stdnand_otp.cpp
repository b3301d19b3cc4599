// OTP area: sectors reached through the device's entry command sequence,
// handled after the main array by read, verify, blank check and program.
#include "bbm/codes/byteorder.h"
#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

namespace {
enum OtpKind { kOtpRead, kOtpVerify, kOtpBlank, kOtpProgram };
constexpr std::uint8_t kReadMain = 0x00;
constexpr std::uint8_t kProgramSetup = 0x80;
}  // namespace

StdNand::u32 StdNand::OtpSequence(ImagePageInfo* info, int kind)
{
    static const u32 kFail[4] = {RESULT_READ_FAIL, RESULT_VERIFY_FAIL, RESULT_BLANK_FAIL, RESULT_PROGRAM_FAIL};
    const NAND_OTP_Info* otp = m_pOTPInfo;
    const u32 bytesPerWord = m_DataWidth / 8;
    if (kind == kOtpBlank)
        Dbg("StdNand::BlankCheckOTP()\n");
    for (u32 s = 0; s < otp->NumSectors; ++s) {
        const NandOtpSector& sec = otp->Sectors[s];
        bool selected = m_pFlashProgAPI->BlockEnableGet(1, sec.SectorIndex) != 0;
        if (kind == kOtpBlank) {
            selected = selected || m_bForceOTPBlankCheck;
        } else {
            selected = selected && sec.SectorIndex >= info->beg_sector &&
                       sec.SectorIndex < info->beg_sector + info->num_sectors;
        }
        if (!selected)
            continue;
        if (kind == kOtpRead)
            Dbg("StdNand::ReadOTP() sector #%d\n", s);
        else if (kind == kOtpVerify)
            Dbg("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", s);
        else if (kind == kOtpProgram)
            Dbg("StdNand::ProgramOTP() sector #%d\n", s);

        u64 start = 0, len64 = 0, windowStart = 0, unused = 0;
        SectorRange(sec.SectorIndex, start, len64);
        const u32 length = static_cast<u32>(len64);
        u8* image = nullptr;
        if (kind != kOtpBlank) {
            SectorRange(info->beg_sector, windowStart, unused);
            image = info->beg_data_p + (start - windowStart) * bytesPerWord;
        }
        u32 dieBlocks[4], dies[4];
        BlockNumTranslate(sec.Block, nullptr, dieBlocks, dies);
        for (u32 d = 0; d < DieCount(); ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies))
                continue;
            CeLow();
            if (ResetDie())
                return kFail[kind];
            if (kind == kOtpRead && s == 0)
                m_pFlashProgAPI->DelayLong(50000);
            BusOp op;
            Ce(op, BusInstr::Level::Low);
            for (u32 e = 0; e < otp->EntryCmdLen && e < sizeof otp->EntryCmds; ++e)
                op.Cmd(otp->EntryCmds[e]);
            op.Cmd(kind == kOtpProgram ? kProgramSetup : kReadMain);
            if (m_pDevParms->protocol_flags & PF_CE_PULSE_AFTER_CMD)
                Ce(op, BusInstr::Level::Pulse);
            u8 table[4][6] = {};
            if (m_AleStyle <= 7) {
                stdnand::BuildAddrTable(m_AleStyle, m_PagesPerBlock, dieBlocks, sec.FirstPage, sec.Column, table);
                AddrLanes(op, table, 0, FullAddrCycles());
            }
            if (kind != kOtpProgram) {
                if (otp->ConfirmFlags & 1)
                    op.Cmd(otp->ReadConfirmCmd);
            } else {
                Ce(op, BusInstr::Level::Low).DataOut(PageData::OneBuffer(image), length);
                if (otp->ConfirmFlags & 2)
                    op.Cmd(otp->ProgConfirmCmd);
            }
            Exec(Ce(op, BusInstr::Level::Low));
            m_pFlashProgAPI->DelayShort(5);

            const u32 base = DeviceAddrCompute(dieBlocks[0], sec.FirstPage) + sec.Column;
            if (kind == kOtpRead) {
                Exec(BusOp().SingleIn(image, length));
            } else if (kind == kOtpVerify || kind == kOtpBlank) {
                BusOp compare;
                compare.CmpMask(m_DefaultBBMarkCompMask);
                if (kind == kOtpBlank)
                    compare.CmpValue(0xFFFF);
                Exec(compare);
                for (u32 w = 0; w < length; ++w) {
                    u16 expected = 0xFFFF;
                    BusOp word;
                    if (kind == kOtpVerify) {
                        expected = m_DataWidth == 8 ? image[w] : codes::Load16BE(image + 2 * w);
                        word.CmpValue(expected);
                    }
                    const u8 bits = static_cast<u8>(Exec(word.GangIn()).word & 0xFF);
                    if (!bits)
                        continue;
                    const DEV_OP_E op = kind == kOtpVerify ? AlgorithmTypes::VERIFY : AlgorithmTypes::BLANK_CHECK;
                    if (MisCompare(op, bits, base + w, expected) == 0)
                        return kFail[kind];
                }
            }
        }
    }
    if (kind == kOtpBlank)
        Dbg("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return RESULT_OK;
}

StdNand::u32 StdNand::ReadOTP(ImagePageInfo& info)
{
    return OtpSequence(&info, kOtpRead);
}
StdNand::u32 StdNand::VerifyOTP(ImagePageInfo& info)
{
    return OtpSequence(&info, kOtpVerify);
}
StdNand::u32 StdNand::ProgramOTP(ImagePageInfo& info)
{
    return OtpSequence(&info, kOtpProgram);
}
StdNand::u32 StdNand::BlankCheckOTP()
{
    return OtpSequence(nullptr, kOtpBlank);
}
