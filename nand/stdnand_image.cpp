// The data side of programming: the image bad-mark check, free-page
// skipping and the scheme's pre-programmed blocks.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbm/codes/byteorder.h"
#include "frame/LM_Phapi.h"
#include "hardware/NANDAPI.h"
#include "nand/StdNand.h"
#include "nand/stdnand_util.h"

using stdnand::Dbg;

void StdNand::CheckImageBadBlkmark(u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode, u32 block, u32 page,
                                   const u16* table)
{
    if (m_bImageMarksChecked || words <= m_MainWords)
        return;
    const u32 step = m_DataWidth / 8;
    const u32 spare = m_MainWords * step;
    // Mark positions lie inside the page's spare area.
    const u32 spareBytes = m_SpareWords * step;
    // Per DUT, every buffer given is written to its own DUT.  For all DUTs
    // the scheme gives one page in every entry and the last one is
    // examined; the first entry is the one written, so a scheme that fills
    // it alone (or with another page) has it examined as well.
    int order[4] = {0, 1, 2, 3};
    int buffers = 4;
    if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS) {
        order[0] = 3;
        order[1] = 0;
        buffers = data[0] != data[3] ? 2 : 1;
    }
    char text[200];
    for (int n = 0; n < buffers; ++n) {
        const int idx = order[n];
        if (!data[idx])
            continue;
        const u8* sp = data[idx] + spare;
        if (table) {
            enum { kUndecided, kGood, kBad } verdict = kUndecided;
            bool must = false;
            u32 i = 0;
            if (table[0] != BBMARK_END) {
                for (;;) {
                    const u32 at = i * step;
                    // The walk stays inside the page's spare area.
                    if (at >= spareBytes)
                        break;
                    const u8* pos = sp + at;
                    const u16 word =
                        at + 2 <= spareBytes ? codes::Load16BE(pos) : static_cast<u16>((pos[0] << 8) | 0xFF);
                    const u8 low = step == 2 ? pos[1] : pos[0];
                    const u8 high = pos[0];
                    switch (table[i]) {
                    case BBMARK_WORD_GOOD:
                        if (word == 0xFFFF)
                            verdict = kGood;
                        break;
                    case BBMARK_WORD_MUST:
                        must = true;
                        if (word != 0xFFFF)
                            verdict = kBad;
                        break;
                    case BBMARK_LOW_GOOD:
                        if (low == 0xFF)
                            verdict = kGood;
                        break;
                    case BBMARK_LOW_MUST:
                        must = true;
                        if (low != 0xFF)
                            verdict = kBad;
                        break;
                    case BBMARK_HIGH_GOOD:
                        if (high == 0xFF)
                            verdict = kGood;
                        break;
                    case BBMARK_HIGH_MUST:
                        must = true;
                        if (high != 0xFF)
                            verdict = kBad;
                        break;
                    default:
                        break;
                    }
                    ++i;
                    if (table[i] == BBMARK_END || verdict != kUndecided)
                        break;
                }
            }
            const bool good = verdict == kGood || (must && verdict != kBad);
            if (good)
                continue;
            if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS)
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n", block,
                              page, i);
            else
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                              block, page, idx, i);
            PostLine(text);
            Raise(553, __LINE__, text);
        }
        bool bad;
        u32 adjusted = 0;
        if (m_DataWidth == 8) {
            bad = m_BadBlkmarkOffset < spareBytes && sp[m_BadBlkmarkOffset] != 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            adjusted = m_BadBlkmarkOffset * 2 + (m_pFlashProgAPI->ParamGet(8) ? 1 : 0);
            bad = adjusted < spareBytes && sp[adjusted] != 0xFF;
        } else {
            const u16 keep = static_cast<u16>(~m_BBMarkCompMask);
            bad = m_BadBlkmarkOffset + 2 <= spareBytes && (codes::Load16BE(sp + m_BadBlkmarkOffset) & keep) != keep;
        }
        if (!bad)
            continue;
        std::snprintf(text, sizeof text, "Datafile has invalid bad block mark: blk=%d, page=%d\n", block, page);
        PostLine(text);
        std::snprintf(text, sizeof text,
                      "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      m_DataWidth, m_bUse8BitBadBlockMarking, adjusted, m_BadBlkmarkOffset);
        PostLine(text);
        Raise(553, __LINE__, text);
    }
}

StdNand::u32 StdNand::CheckBlockFreePages(ImagePageInfo& info, u32 block)
{
    if (m_LastScannedBlock > block) {
        ++m_LastScannedBlock;
        return 1;
    }
    m_LastScannedBlock = block;
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || block >= m_LogicalBlocks)
        return 1;
    for (u32 p = 0; p < m_PagesPerBlock; ++p) {
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        u8* data[4] = {};
        m_bb_mgr_p->PageDataGet(block, p, mode, data, info);
        if (mode == BadBlockMgr::DATA_MODE_ALL_DUTS && data[0])
            CheckPageFree(data[0], block, p, static_cast<u16>(words));
    }
    if (m_bSkipLastFreeSpace) {
        for (int p = static_cast<int>(m_PagesPerBlock) - 1; p >= 0; --p) {
            const u32 index = block * m_PagesPerBlock + static_cast<u32>(p);
            if (!(m_pPageFreeStatus[index / 8] & (1u << (index % 8))))
                break;
            m_pBlockLastFreeSpaceBgnPage[block] = static_cast<u16>(p);
        }
    }
    return 1;
}

bool StdNand::SkipPageAsFree(u32 block, u32 page)
{
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || block >= m_LogicalBlocks)
        return false;
    if (m_bSkipFreePages) {
        const u32 index = block * m_PagesPerBlock + page;
        return (m_pPageFreeStatus[index / 8] >> (index % 8)) & 1;
    }
    return m_pBlockLastFreeSpaceBgnPage[block] <= page;
}

StdNand::u32 StdNand::CheckPageFree(u8* data, u32 block, u32 page, u16 words)
{
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || block >= m_LogicalBlocks)
        return 1;
    const u32 bytes = (static_cast<u32>(words) * (m_DataWidth / 8)) & 0xFFFF;
    for (u32 i = 0; i < bytes; ++i)
        if (data[i] != 0xFF)
            return 1;
    const u32 index = block * m_PagesPerBlock + page;
    m_pPageFreeStatus[index / 8] |= static_cast<u8>(1u << (index % 8));
    return 1;
}

// Start and length, in bus words, of a sector (a block of the image) from
// the sector table or the sector groups.  A sector beyond a table that
// lists fewer entries than the device has sectors takes the block layout.
bool StdNand::SectorRange(u32 index, u64& start, u64& length) const
{
    start = length = 0;
    if (m_pDevSectors) {
        const u32 entries = m_NumDevSectorEntries ? m_NumDevSectorEntries : m_pDevParms->dev_sectors;
        if (index < entries) {
            start = m_pDevSectors[index].first_addr;
            length = static_cast<u64>(m_pDevSectors[index].last_addr) - m_pDevSectors[index].first_addr + 1;
            return true;
        }
        if (index >= m_pDevParms->dev_sectors)
            return false;
        length = static_cast<u64>(m_PageWords) * m_PagesPerBlock;
        start = index * length;
        return true;
    }
    u64 before = 0;
    const DEVSECTORGROUPS* g = m_pDevSectorGroups;
    for (u32 n = 0; g && n < 0x0FFFFFFF && g->sector_count && g->sector_size; ++n, ++g) {
        if (index < before + g->sector_count) {
            length = g->sector_size;
            start = ((static_cast<u64>(g->start_hi) << 32) | g->start_lo) + (index - before) * length;
            return true;
        }
        before += g->sector_count;
    }
    return false;
}

StdNand::u32 StdNand::BlockImageRange(u32 block, u64& start, u64& size) const
{
    return SectorRange(block, start, size) ? 1 : 0;
}

StdNand::u32 StdNand::PreProgVeriBlocks()
{
    const int n = m_bb_mgr_p->GetNumBlocksPreProg();
    if (n <= 0)
        return RESULT_OK;
    Dbg("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    const u32 blockBytes = m_PageBytes * m_PagesPerBlock;
    const char* sizeText = m_pFlashProgAPI->ParamStrGet(18);
    const u64 imageSize = sizeText ? std::strtoull(sizeText, nullptr, 10) : 0;
    // The block buffer goes back to the host however the pass ends, also
    // when an error raised inside it ends the operation.
    struct HostBuffer {
        FlashProgAPI* api;
        u8* p;
        ~HostBuffer()
        {
            if (p)
                api->MemFree(p);
        }
    } held{m_pFlashProgAPI, static_cast<u8*>(m_pFlashProgAPI->MemAlloc(blockBytes))};
    u8* const buffer = held.p;
    if (!buffer)
        Raise(553, __LINE__, "No Enough Memory!");
    ImagePageInfo window{};
    window.beg_data_p = buffer;
    window.end_data_p = buffer + blockBytes - 1;
    window.num_sectors = 1;
    window.sb_offset = ~0ull;

    u32 result = RESULT_OK;
    for (u32 i = 0; static_cast<int>(i) < m_bb_mgr_p->GetNumBlocksPreProg() && result == RESULT_OK; ++i) {
        u32 phys[4] = {};
        const u32 b = m_bb_mgr_p->GetPreProgBlock(i, phys);
        // An entry naming no block of the device has nothing to program.
        if (b >= m_LogicalBlocks)
            continue;
        // The translation below starts from these blocks; a socket given no
        // block of the device takes the logical block's own number.
        for (int k = 0; k < 4; ++k)
            if (phys[k] >= m_DevBlocks)
                phys[k] = b;
        m_Guard.Aim(b, phys);
        m_Guard.Name();
        char line[96];
        std::snprintf(line, sizeof line, "PreProgVeriBlocks() LogicBlock %d, ImageSize 0x%X", b,
                      static_cast<u32>(imageSize));
        PostLine(line);
        u64 start = 0, size = 0;
        BlockImageRange(b, start, size);
        if (start + size > imageSize) {
            std::memset(buffer, 0xFF, blockBytes);
        } else {
            if (!m_pFlashProgAPI->BlockEnableGet(1, b)) {
                // Named, but switched off for programming: the block would
                // stay without what the scheme wants there.
                if (!GuardNamedMissed(b))
                    result = RESULT_PROGRAM_FAIL;
                continue;
            }
            u64 offset;
            if (m_DataWidth % 8) {
                Dbg("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
                offset = (start / 8) * m_DataWidth;
            } else {
                offset = start * (m_DataWidth / 8);
            }
            u8* dst = buffer;
            if (m_pFlashProgAPI->ImageBufGet(static_cast<u32>(offset), &dst, blockBytes) < blockBytes)
                Raise(552, __LINE__, "ImageBufGet Failed");
            m_pFlashProgAPI->BlockEnableSet(1, b, 0);
            if (i < m_NumPreProgFlags)
                m_pPreProgFlags[i] = 1;
        }
        if (m_pFlashProgAPI->SysEvtChk()) {
            result = RESULT_ABORTED;
            break;
        }
        window.beg_offset_lo = b * blockBytes;
        window.beg_sector = b;
        u32 dieBlocks[4], dies[4];
        BlockNumTranslate(0xFFFFFFFF, phys, dieBlocks, dies);
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        for (u32 d = 0; d < DieCount(); ++d) {
            if (!CheckDieExist(d, dies) || !SwitchToDie(d, dies))
                continue;
            if (ProgramBlock_Std(window, b, dieBlocks) || ProgStatusCheck()) {
                result = RESULT_PROGRAM_FAIL;
                break;
            }
            if (VerifyBlock_Std(window, b, dieBlocks)) {
                result = RESULT_VERIFY_FAIL;
                break;
            }
        }
        if (result == RESULT_OK && !GuardNamedMissed(b))
            result = RESULT_PROGRAM_FAIL;
    }
    m_pFlashProgAPI->MemFree(held.p);
    held.p = nullptr;
    if (result)
        return result;
    const u32 r = ProgStatusCheck();
    if (r)
        return r;
    SwitchToDie(0, nullptr);
    if (ResetDevice())
        return RESULT_PROGRAM_FAIL;
    CeLow();
    return RESULT_OK;
}

void StdNand::PreProgVeriBlocksFlagRestore()
{
    for (u32 i = 0; static_cast<int>(i) < m_bb_mgr_p->GetNumBlocksPreProg(); ++i) {
        u32 phys[4] = {};
        const u32 b = m_bb_mgr_p->GetPreProgBlock(i, phys);
        if (b < m_LogicalBlocks && i < m_NumPreProgFlags && m_pPreProgFlags[i]) {
            m_pFlashProgAPI->BlockEnableSet(1, b, 1);
            m_pPreProgFlags[i] = 0;
        }
    }
}
