// Verify: page compares on the CPU-driven and state-machine paths, with the
// page, block, chip and sector error-bit allowances and the bit-error
// statistics.
#include <algorithm>
#include <cstdio>

#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

// Compares programmed pages with the image and decides which mismatches count as failures. Verify
// hands two block-walking paths to the common runner: the CPU path reads and compares each page
// itself, while the state-machine path queues page runs and reports them as they end. Each block
// first sets its page allowance, and each page then fetches its data and may narrow the active
// DUTs. Both paths send error counts through ProcessVerifyBitFail, which draws down the block and
// chip budgets kept in members, so pages share state and must be charged once. A failing page
// becomes a failed verify when MisCompare answers 0.
extern const char* strSFVerfiyAfterProg;

namespace {
// The blocks a verify pass takes: those the host enables for programming,
// asked before its abort check; on the CPU path the host numbers them from
// the device's block-select base, on the state machine from 0.
constexpr StdNand::BlockRule kVerifyOnCpu{StdNand::kProgramEnables, true, false};
constexpr StdNand::BlockRule kVerifyOnStateMachine{StdNand::kProgramEnables, false, false};
}  // namespace

StdNand::u32 StdNand::Verify(ImagePageInfo& info)
{
    SwitchToDie(0, nullptr);
    return RunProgramOrVerify(info, AlgorithmTypes::VERIFY, &StdNand::Verify_Std, &StdNand::Verify_SM,
                              &StdNand::VerifyOTP, RESULT_VERIFY_FAIL, 2);
}

// Upper bound for the block walks here and in the Super-Boost pass. Host operation 13 uses the
// read block count; other operations, and a null operation record, use the programming count.
StdNand::u32 StdNand::VerifyBlockCount()
{
    const HostOpInfo* op = m_pFlashProgAPI->OpInfoGet();
    return (op && op->op == 13) ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
}

StdNand::u32 StdNand::Verify_Std(ImagePageInfo& info)
{
    const u32 first = info.beg_sector;
    const u32 end = first + info.num_sectors;
    Dbg("StdNand::Verify() blk %d to %d (same as paging end block)\n", first, end - 1);
    u32 last = VerifyBlockCount();
    // The walk ends at the smaller of the image window and the host's block count: a window of
    // blocks 90 to 109 with a count of 100 stops after block 99.
    if (end < last)
        last = end;
    CeLow();
    const int32_t chip = static_cast<int32_t>(m_ErrorBitsAllowedPerChip);
    // A chip-wide allowance needs the state machine, so a finite one is refused here. Zero,
    // negative values and values from 0x0FFFFFFF up count as no chip limit and pass.
    if (chip > 0 && chip < 0x0FFFFFFF) {
        Dbg("Error bits allowed per chip needs to run with FPGA.\n");
        Raise(552, __LINE__, "Error bits allowed per chip not supported on ZPI");
    }
    u32 result = RESULT_OK;
    WalkBlocks(
        {first, last, kVerifyOnCpu}, result,
        [&](u32 b, u32* dieBlocks, u32*) {
            // Any nonzero block status, including the 2 of a failed page read, becomes
            // RESULT_VERIFY_FAIL.
            if (VerifyBlock_Std(info, b, dieBlocks))
                result = RESULT_VERIFY_FAIL;
        },
        [&](u32 b, u32*) {
            SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
            return true;
        });
    // A failed closing reset replaces the result the walk left, whatever it was.
    if (ResetDevice())
        result = RESULT_VERIFY_FAIL;
    return result;
}

StdNand::u32 StdNand::Verify_SM(ImagePageInfo& info)
{
    const u32 first = info.beg_sector;
    const u32 end = first + info.num_sectors;
    // Used only for the message below; VerifyBlock_SM works out the same count for itself. With
    // 128 pages and a step of 2, 64 pages are compared per block. The step must not be zero.
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    u32 last = VerifyBlockCount();
    if (end < last)
        last = end;
    Dbg("StdNand::Verify_SM() blk %d to %d (paging end block is %d)\n", first, last - 1, end - 1);
    if (pages != m_PagesPerBlock)
        Dbg("StdNand::Verify_SM() - Verifying %d device pages per device block\n", pages);
    // An empty range succeeds without touching the device, for example a window starting at block
    // 100 when the host's count is 80.
    if (last <= first)
        return RESULT_OK;
    const HostOpInfo* op = m_pFlashProgAPI->OpInfoGet();
    // During host operation 10 with verify-after-program on, the separate pass reports success at
    // once. Without an operation record the verify runs.
    if (m_bVerifyAfterProg && op && op->op == 10) {
        Dbg("%s - Skip separate Verify\n", strSFVerfiyAfterProg);
        return RESULT_OK;
    }
    // The abort check is made only if the reset succeeded. Either failure is carried into the walk
    // through result, and the pass is still opened and closed around it.
    u32 result = RESULT_OK;
    if (ResetDevice())
        result = RESULT_VERIFY_FAIL;
    else if (m_pFlashProgAPI->SysEvtChk())
        result = RESULT_ABORTED;

    BusOp idle;
    Exec(Ce(idle.GangIn(), BusInstr::Level::Low));
    m_nand_api_p->PagesBegin(PagePassOf(PagePass::Kind::Verify));
    WalkBlocks(
        {first, last, kVerifyOnStateMachine}, result,
        [&](u32 b, u32* dieBlocks, u32*) {
            if (VerifyBlock_SM(info, b, dieBlocks))
                result = RESULT_VERIFY_FAIL;
        },
        [&](u32 b, u32*) {
            SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
            m_nand_api_p->PagesBlock();
            return true;
        });
    // The page pass is closed before the reset, so that no page run is open when the device is
    // reset.
    m_nand_api_p->PagesEnd();
    if (ResetDevice())
        result = RESULT_VERIFY_FAIL;
    return result;
}

void StdNand::VerifyBlockSetUp(u32 block)
{
    // The smaller of the scheme's and the device's allowance applies: 4 against 8 gives 4. The
    // cast turns a negative scheme value into a huge one, so -1 against 8 gives 8.
    const u32 scheme = static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerPage(static_cast<int>(block)));
    m_CurPageErrorBitsAllowed = scheme <= m_PageErrorBitsAllowed ? scheme : m_PageErrorBitsAllowed;
}

// The page allowance and a full block allowance on every DUT, for the
// state machine's compares of a block.
void StdNand::VerifyAllowancesSetUp(u32 block)
{
    VerifyBlockSetUp(block);
    const u32 allowance = static_cast<u32>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block)));
    // ProcessVerifyBitFail draws these budgets down page by page, so they have to be refilled for
    // every block or one block's errors would count against the next.
    for (int k = 0; k < 4; ++k)
        m_pdwErrorBitsAllowLeftInBlock[k] = allowance;
}

// Reports the DUTs of a state-machine compare of (block, page) that fail
// the allowances.
StdNand::u32 StdNand::ReportSmCompare(u32 block, u32 page, u8 result)
{
    // A compare that flagged no DUT returns here, before the bit-error status is read or any
    // budget charged.
    if (!result)
        return RESULT_OK;
    const u16 f = ProcessVerifyBitFail(block, page, result, nullptr);
    if (!f)
        return RESULT_OK;
    Dbg("Verify fail, blk %d, page %d\n", block, page);
    // An answer of 0 from MisCompare fails the block; any other answer lets the pass go on despite
    // the mismatch.
    return MisCompare(AlgorithmTypes::VERIFY, static_cast<u8>(f & 0xFF), DeviceAddrCompute(block, page),
                      CmpValueGet()) == 0
               ? RESULT_VERIFY_FAIL
               : RESULT_OK;
}

// Fetches a page's data and returns the mask of DUTs taking part, or -1 if there are none. A
// partial mask leaves the other DUTs switched off, so the caller must call SetDutsState(0xFF)
// after the page. On -1 and on 0xF the DUT state is untouched.
int StdNand::VerifyPagePrologue(ImagePageInfo& info, u32 block, u32 page, u32& words, BadBlockMgr::DATA_MODE_E& mode,
                                u8** data)
{
    words = m_bb_mgr_p->NumWordsProgPerPageGet(block, page);
    mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
    // Cleared beforehand, so a pointer that PageDataGet leaves alone reads as null.
    for (int i = 0; i < 4; ++i)
        data[i] = nullptr;
    m_bb_mgr_p->PageDataGet(block, page, mode, data, info);
    const int sel = CheckDutlife(mode, data) & 0xF;
    if (sel == 0)
        return -1;
    if (sel != 0xF)
        SetDutsState(static_cast<u32>(sel));
    return sel;
}

StdNand::u32 StdNand::VerifyBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks)
{
    VerifyBlockSetUp(block);
    // A finite block allowance is refused on this path. Unlike the chip check in Verify_Std, zero
    // counts as a limit here; a negative value becomes a large unsigned one and passes.
    if (static_cast<u32>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(block))) < 0x0FFFFFFF) {
        Dbg("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        Raise(552, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on ZPI");
    }
    // With on-chip ECC the device writes its own parity into the spare area, which would not match
    // the image, so the spare words are left out of the compare.
    const u32 skip = QueryExpOnChipECCState(static_cast<int>(block)) ? m_SpareWords : 0;
    const bool noInt = (m_pDevParms->option_flags & OF_NOINT_VERIFY_READ) != 0;
    u32 result = RESULT_OK;
    for (u32 page = 0; page < m_PagesPerBlock && result == RESULT_OK; ++page) {
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
        const int sel = VerifyPagePrologue(info, block, page, words, mode, data);
        if (sel < 0)
            continue;
        // Clamped because the words are unsigned: 1056 with 32 skipped gives 1024, but a page of
        // 16 words gives 0 instead of wrapping round.
        const u32 n = words > skip ? words - skip : 0;
        if (PageReadStart(block, dieBlocks, page, true, noInt))
            result = 2;
        else if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS)
            result = PageVerifyGang(block, page, data[0], n);
        else if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
            result = PageVerifySet(block, page, data, n);
        // Undoes the narrowing made by VerifyPagePrologue, also after a failed read or compare, so
        // that the next page starts with all DUTs.
        if (sel != 0xF)
            SetDutsState(0xFF);
    }
    if ((m_pDevParms->reset_flags & RF_RESET_AFTER_VERIFY_BLOCK) && ResetDie())
        result = RESULT_VERIFY_FAIL;
    return result;
}

// A verify pass's steps in a block's page runs: a run's compare is reported
// under the page it compared; a page whose data differ per socket is read
// and compared by the CPU.
struct StdNand::VerifySteps final : PageSteps {
    StdNand& nand;
    u32 block;
    u32* dieBlocks;
    VerifySteps(StdNand& n, u32 b, u32* d) : nand(n), block(b), dieBlocks(d) {}
    // The last-run flag is ignored: unlike in a Super-Boost pass, a block's final run is reported
    // even if the block has already failed.
    u32 RunEnded(u32 page, u8 result, bool) override { return nand.ReportSmCompare(block, page, result); }
    u32 CpuPage(const PageOp& op) override
    {
        if (nand.PageReadStart(block, dieBlocks, op.page, true))
            return 2;
        return nand.PageVerifySet(block, op.page, op.data.per_socket, op.cycles);
    }
};

StdNand::u32 StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks)
{
    VerifyAllowancesSetUp(block);
    const u32 skip = QueryExpOnChipECCState(static_cast<int>(block)) ? m_SpareWords : 0;
    const u32 pages = m_PagesPerBlock / m_VerifyStep;
    VerifySteps steps(*this, block, dieBlocks);
    u32 result = RESULT_OK;
    // A run still going at the end is ended (and its failures reported)
    // before the CPU takes the bus back.
    const u32 last = BlockPages(steps, pages, result, [&](u32 page) {
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4];
        const int sel = VerifyPagePrologue(info, block, page, words, mode, data);
        if (sel < 0)
            return true;
        const u32 n = words > skip ? words - skip : 0;
        // Takes both the page's full word count and the count to compare, which is smaller when
        // the spare words are skipped.
        result = m_nand_api_p->RunPage(PageOpOf(dieBlocks, page, mode, data, words, n), steps);
        if (sel != 0xF)
            SetDutsState(0xFF);
        return true;
    });
    // A failure from ending the last run takes precedence over the status the page steps left.
    return last ? last : result;
}

// Compares one shared buffer with all active DUTs in a single bus operation. The compare's own
// mask decides the page; the mask returned by ProcessVerifyBitFail is not used, that call only
// charges budgets and statistics.
StdNand::u32 StdNand::PageVerifyGang(u32 block, u32 page, const u8* data, u32 words)
{
    u32 out[4] = {0, 0, 0, 0};
    const u16 mask =
        Exec(BusOp().CmpMask(m_DefaultBBMarkCompMask).ComparePage(data, words, m_CurPageErrorBitsAllowed, out)).word;
    if (m_CurPageErrorBitsAllowed) {
        int32_t counts[4];
        for (int k = 0; k < 4; ++k)
            counts[k] = static_cast<int32_t>(out[k] >> 24);
        ProcessVerifyBitFail(block, page, 0, counts);
    }
    if (!(mask & 0xFFFF))
        return RESULT_OK;
    u32 result = RESULT_OK;
    if (MisCompare(AlgorithmTypes::VERIFY, static_cast<u8>(mask & 0xFF), DeviceAddrCompute(block, page),
                   CmpValueGet()) == 0)
        result = RESULT_VERIFY_FAIL;
    if (m_CurPageErrorBitsAllowed) {
        for (int k = 0; k < 4; ++k) {
            if (!(mask & (1u << k)))
                continue;
            char line[160];
            std::snprintf(line, sizeof line,
                          "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", k,
                          out[k] >> 24, out[k] & 0xFFFFFF, block, page);
            PostLine(line);
        }
    }
    return result;
}

// The most bit errors each DUT's page may have: the page allowance, and
// what is left of the DUT's block and chip allowances.
void StdNand::PageErrorLimits(u32* limit) const
{
    for (int k = 0; k < 4; ++k) {
        // The chip budget is signed and may have gone below zero, which counts as nothing left.
        // With a page allowance of 4, 10 left in the block and 3 in the chip the limit is 3; with
        // -2 in the chip it is 0.
        const int32_t chip = m_pErrorBitsAllowLeftPerChip[k];
        limit[k] = std::min({m_CurPageErrorBitsAllowed, m_pdwErrorBitsAllowLeftInBlock[k],
                             chip < 0 ? 0u : static_cast<u32>(chip)});
    }
}

// Compares each DUT with its own buffer. The compare stops at a word where a DUT exceeds its
// limit, and after a nonzero host answer resumes at the next word with the counts gathered so far.
// The limits are taken once, as the budgets are charged only after the loop.
StdNand::u32 StdNand::PageVerifySet(u32 block, u32 page, u8* const* data, u32 words)
{
    int32_t counts[4] = {0, 0, 0, 0};
    u32 limit[4];
    PageErrorLimits(limit);
    CmpMaskSet(m_DefaultBBMarkCompMask);
    u32 result = RESULT_OK;
    // Each word after which a DUT is past its limit is reported.
    for (u32 i = 0;; ++i) {
        const BusResult r = Exec(BusOp().CompareSockets(data, i, words, m_CurPageErrorBitsAllowed, limit, counts));
        const u16 mask = r.word;
        i = r.at;
        // Reaching the word count means the page is finished with nothing more to report.
        if (i >= words)
            break;
        if (m_CurPageErrorBitsAllowed) {
            for (int k = 0; k < 4; ++k) {
                if (!(mask & (1u << k)))
                    continue;
                char line[160];
                std::snprintf(line, sizeof line,
                              "Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", k,
                              counts[k], i, block, page);
                PostLine(line);
            }
        }
        if (MisCompare(AlgorithmTypes::VERIFY, static_cast<u8>(mask & 0xFF), DeviceAddrCompute(block, page) + i, 0) ==
            0) {
            result = RESULT_VERIFY_FAIL;
            break;
        }
    }
    // The page's totals are charged to the block and chip budgets once.
    ProcessVerifyBitFail(block, page, 0, counts);
    return result;
}

// Applies the allowances and returns the mask of failing DUTs. With null counts, the numbers come
// from the hardware and the given mask is corrected; with counts, the mask passed in is dropped
// and built anew from them.
StdNand::u16 StdNand::ProcessVerifyBitFail(u32 block, u32 page, u16 mask, int32_t* counts)
{
    constexpr u32 kRows = 16;
    u8 table[kRows][4] = {};
    const u32 mainBytes = m_MainWords * m_DataWidth / 8;
    const bool records = m_nand_api_p->Facts().err_bit_records;
    u32 v = 0;
    if (!counts) {
        v = m_nand_api_p->GetBitErrStatus(table, static_cast<u16>(mainBytes), kRows);
        // Without any recorded bit errors there is nothing to weigh, so the failures stand as the
        // compare gave them.
        if (v == 0)
            return mask;
    } else {
        mask = 0;
    }
    char line[200];
    for (int k = 0; k < 4; ++k) {
        const u16 bit = static_cast<u16>(1u << k);
        u32 n;
        if (counts) {
            if (counts[k] <= 0)
                continue;
            n = static_cast<u32>(counts[k]);
        } else {
            // Only DUTs flagged in the low four bits are weighed. One whose bit four places higher
            // is also set stays failed, and its errors are not charged.
            if (!(mask & bit) || (mask & (bit << 4)))
                continue;
            // The status holds a byte per DUT with error records, otherwise four bits. For DUT 1,
            // 0x0302 gives 3 in the first layout and 0x32 gives 3 in the second.
            n = records ? (v >> (8 * k)) & 0xFF : (v >> (4 * k)) & 0xF;
        }
        // Sockets are numbered opposite to DUTs: DUT 0 is socket 4 and DUT 3 is socket 1.
        const int skt = 4 - k;
        const bool pagePass = n <= m_CurPageErrorBitsAllowed;
        const bool blockPass = n <= m_pdwErrorBitsAllowLeftInBlock[k];
        const bool chipPass = static_cast<int32_t>(n) <= m_pErrorBitsAllowLeftPerChip[k];
        // All three allowances must hold: 3 errors pass a page limit of 4 but fail with only 2
        // left in the block. Passing clears the DUT's bit, so a mask of 0x3 becomes 0x2 when DUT 0
        // is within bounds.
        if (pagePass && blockPass && chipPass) {
            mask &= static_cast<u16>(~bit);
            Dbg("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", block, page, skt, n);
        } else {
            mask |= bit;
            if (!pagePass) {
                std::snprintf(line, sizeof line,
                              "Verify blk %d page %d - fail Skt%d (%d bit-errors) - PageErrorBitsAllowed %d\n", block,
                              page, skt, n, m_PageErrorBitsAllowed);
                PostLine(line);
            }
            if (!blockPass) {
                std::snprintf(
                    line, sizeof line,
                    "Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pdwErrorBitsAllowLeftInBlock left "
                    "#%d\n",
                    block, page, skt, n, m_pdwErrorBitsAllowLeftInBlock[k]);
                PostLine(line);
            }
            if (!chipPass) {
                std::snprintf(line, sizeof line,
                              "Verify blk %d page %d - fail Skt%d (%d bit-errors) - m_pErrorBitsAllowLeftPerChip left "
                              "#%d\n",
                              block, page, skt, n, m_pErrorBitsAllowLeftPerChip[k]);
                PostLine(line);
            }
        }
        // Errors are charged whether the page passed or failed. The block budget is unsigned and
        // stops at zero, since 2 minus 3 would wrap to a huge allowance.
        if (m_pdwErrorBitsAllowLeftInBlock[k] >= n) {
            m_pdwErrorBitsAllowLeftInBlock[k] -= n;
        } else {
            std::snprintf(line, sizeof line,
                          "Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed in this "
                          "block)\n",
                          block, page, skt, n, m_pdwErrorBitsAllowLeftInBlock[k]);
            PostLine(line);
            m_pdwErrorBitsAllowLeftInBlock[k] = 0;
        }
        // Left to go negative, after which any further error fails the chip check.
        m_pErrorBitsAllowLeftPerChip[k] -= static_cast<int32_t>(n);
        // Pages with one to four errors are tallied per DUT, at index count minus one; larger
        // counts are not recorded.
        if (n >= 1 && n <= 4)
            ++m_BitErrorStats[n - 1][k];
    }
    const u8 perSector = m_nand_api_p->Facts().err_bits_per_sector;
    // The sector rows are filled only from hardware records; when the caller supplied counts they
    // stay zero and no sector can fail.
    if (records && perSector > 0) {
        u32 sectors = mainBytes / 512;
        // Keeps the loop inside the table: 2048 main bytes give 4 sectors, and anything above 8192
        // is checked for its first 16 only.
        if (sectors > kRows)
            sectors = kRows;
        for (int k = 0; k < 4; ++k) {
            for (u32 s = 0; s < sectors; ++s) {
                if (table[s][k] <= perSector)
                    continue;
                // Can fail a DUT again that the page, block and chip allowances had just cleared.
                // One bad sector is enough, so the search moves on to the next DUT.
                mask |= static_cast<u16>(1u << k);
                std::snprintf(line, sizeof line,
                              "Verify blk %d page %d sector %d - fail Skt%d (%d bit-errors)- ErrBitsAllowedPerSector "
                              "%d\n",
                              block, page, s, 4 - k, table[s][k], perSector);
                PostLine(line);
                break;
            }
        }
    }
    return mask;
}
