// "Generic MPF NFC BBT ECC" and the routines its family shares.
#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX35_BBT.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "bbm/schemes/partition_bbt/imx_nfc_ecc.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

namespace bbt {

// BuildTablePage uses these in its self-test. It puts them into the page for the comparison and
// erases them again, so the delivered page carries check bytes computed after the bad-block cells
// are marked.
const std::uint8_t kMainSigEcc[9] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const std::uint8_t kMirrorSigEcc[9] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

}  // namespace bbt

// Zero selects table mode, in which the last partition holds the tables. Any other value makes
// each partition a forward one, and this class then writes no table pages.
BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT(const SchemeArgs& args)
    : GmpfPartitions(args), m_dwBBTEnabled(0)
{}

// ---- Initialize ----------------------------------------------------------------

void BBMgr_GMPF_NFC_IMX35_BBT::Initialize()
{
    // The settings come first because the later steps depend on them: IsForward, EnablePlan and
    // the mapping all look at m_dwBBTEnabled.
    ReadSchemeSettings();
    BadBlockMgr::Initialize();
    TakePageBuffers();
    SetUpPartitions();
}

void BBMgr_GMPF_NFC_IMX35_BBT::ReadSchemeSettings()
{
    // The results of SFValueGet are not looked at, so each member gets its default before the
    // call.
    m_dwBBTEnabled = 0;
    m_api_p->SFValueGet("BBT Enabled", &m_dwBBTEnabled);
    m_dwDbgLevel = 1;
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_dwDbgLevel);
    // A configured 0 acts as 1 from here on: the messages tested with ">= 1" are printed, and
    // OwnBlockMarked takes its level-1 branch.
    if (m_dwDbgLevel == 0)
        m_dwDbgLevel = 1;
    Log("BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d", __DATE__, __TIME__,
        static_cast<int>(m_dwBBTEnabled), static_cast<int>(m_dwDbgLevel));
}

void BBMgr_GMPF_NFC_IMX35_BBT::CheckPartition(u32 i)
{
    if (LengthText()) {
        GmpfPartitions::CheckPartition(i);
        return;
    }
    // No Length check: the older form, whose checks do not depend on the
    // End being in use.
    const u32 start = m_dwPartStart[i];
    const u32 end = m_dwPartEnd[i];
    if (end != mpf::kUnused && end >= m_dev_blocks)
        Raise(ERR_SETUP, __LINE__, "Partition End Address exceeds device size.");
    if (end < start)
        Raise(ERR_SETUP, __LINE__, "Partition Start address exceeds end address.");
    // Ends are inclusive, so a start equal to the previous end is an overlap: after an end of 99
    // the next partition may start at 100. The comparison is with the direct neighbour, which
    // means partitions have to be given in ascending order.
    if (i > 0 && start != mpf::kUnused && m_dwPartEnd[i - 1] >= start)
        Raise(ERR_SETUP, __LINE__, "Partition overlap.");
}

void BBMgr_GMPF_NFC_IMX35_BBT::AfterPartitionSettings()
{
    // Every used partition must lie on the device, and its data inside it:
    // the enable plan and the maps index the device by these values.
    for (u32 i = 0; i < kParts; ++i) {
        if (m_dwPartStart[i] == mpf::kUnused)
            continue;
        char text[96];
        if (m_dwPartEnd[i] >= m_dev_blocks) {
            std::snprintf(text, sizeof text, "QMP Partition %u End is not on the device.",
                          static_cast<unsigned>(i + 1));
            Raise(ERR_SETUP, __LINE__, text);
        }
        // Later code counts on Length <= Size. EnablePlan computes End - n for n < Length and must
        // stay inside the partition, and MapTablePartition subtracts Length from Size in unsigned
        // arithmetic, which would wrap otherwise.
        if (m_dwPartLength[i] > m_dwPartSize[i]) {
            std::snprintf(text, sizeof text, "QMP Partition %u Length exceeds the partition.",
                          static_cast<unsigned>(i + 1));
            Raise(ERR_SETUP, __LINE__, text);
        }
    }
    // The table partition is found as m_dwPartCount - 1, which would wrap if the count were zero.
    if (m_dwPartCount == 0)
        Raise(ERR_SETUP, __LINE__, "No partition is used.");
    CheckTableLayout();
}

// The table uses two bits per block, so one byte covers four blocks. Four sectors of 512 data
// bytes give 2048 table bytes, hence 8192 blocks; a device of 4096 blocks needs 1024 bytes, the
// data of two sectors.
void BBMgr_GMPF_NFC_IMX35_BBT::CheckTableLayout()
{
    // Four 528-byte sectors, table bytes in their data parts.
    if (m_page_sz_bytes < 4 * imxnfc::kSectorBytes || m_dev_blocks / 4 > 4 * imxnfc::kSectorData)
        Raise(ERR_SETUP, __LINE__, "The NFC bad block table needs pages of 2112 bytes and at most 8192 blocks.");
}

// In table mode each partition but the last is forward: with three in use, 0 and 1 are and 2 is
// not. EnablePlan and MapPartition both ask here, so the enabled blocks and the maps follow the
// same split.
bool BBMgr_GMPF_NFC_IMX35_BBT::IsForward(u32 j) const
{
    return m_dwBBTEnabled != 0 || j + 1 < m_dwPartCount;
}

void BBMgr_GMPF_NFC_IMX35_BBT::EnablePlan()
{
    // Starting with every block disabled means that gaps between partitions and the part of a
    // partition beyond its Length stay unprogrammed.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        DisableProgram(b);
    for (u32 k = 0; k < m_dwPartCount; ++k) {
        if (m_dwPartStart[k] == mpf::kUnused || !IsForward(k))
            continue;
        for (u32 n = 0; n < m_dwPartLength[k]; ++n)
            m_api_p->BlockEnableSet(1, m_dwPartStart[k] + n, 1);
    }
    // The table partition's image sits at its upper end, so its last Length blocks are enabled.
    // With End 199 and Length 20 these are logical blocks 180 to 199.
    if (m_dwBBTEnabled == 0) {
        const u32 L = m_dwPartCount - 1;
        for (u32 n = 0; n < m_dwPartLength[L]; ++n)
            m_api_p->BlockEnableSet(1, m_dwPartEnd[L] - n, 1);
        EnableTableBlocks();
    }
    m_api_p->BlockEnableCommit();
}

void BBMgr_GMPF_NFC_IMX35_BBT::EnableTableBlocks()
{
    // The table blocks are written wherever the last partition lies.
    m_api_p->BlockEnableSet(1, m_dev_blocks - 1, 1);
    if (HasMirror())
        m_api_p->BlockEnableSet(1, m_dev_blocks - 2, 1);
}

// With the identity as a start, a block that no later mapping step touches keeps its own place,
// and LeaveOutUnmapped counts it as mapped. Entries without a map are skipped.
void BBMgr_GMPF_NFC_IMX35_BBT::AllocateMaps()
{
    GmpfPartitions::AllocateMaps();
    for (u32* map : m_dwBlockMap)
        if (map)
            for (u32 b = 0; b < m_dev_blocks; ++b)
                map[b] = b;
}

void BBMgr_GMPF_NFC_IMX35_BBT::RefuseMarkOffset(u32 offset)
{
    char text[96];
    std::snprintf(text, sizeof text, "Bad Block Marker Offset %u is outside the mark table (63 entries).",
                  static_cast<unsigned>(offset));
    Raise(ERR_SETUP, __LINE__, text);
}

// ---- maps ---------------------------------------------------------------------

void BBMgr_GMPF_NFC_IMX35_BBT::MapPartition(u32 s, u32 j)
{
    if (IsForward(j))
        SkipMap(s, j);
    else
        MapTablePartition(s, j);
}

// Relies on the list being in ascending order. With 97, 98 and 99 as its last entries and from =
// 99, the result is 96 and top drops by three. If the top entry is not `from`, both stay as they
// are. The walk ends at block 0 without testing it.
BBMgr_GMPF_NFC_IMX35_BBT::u32 BBMgr_GMPF_NFC_IMX35_BBT::StepBelowBadRun(u32 s, u32 from, u32& top) const
{
    u32 c = from;
    while (top > 0 && c > 0 && m_bad_blk_list[s][top - 1].bad_block == c) {
        --top;
        --c;
    }
    return c;
}

void BBMgr_GMPF_NFC_IMX35_BBT::MapTablePartition(u32 s, u32 j)
{
    // The tables take the highest good blocks of the partition, the main
    // table first; the partition's image blocks take good blocks that
    // neither table holds, so that no block of the socket receives two
    // logical blocks and none is a bad one.
    const u32 start = m_dwPartStart[j];
    const u32 end = m_dwPartEnd[j];
    u32* map = m_dwBlockMap[s];
    // These are logical numbers, main table first and mirror second. They index the socket's map
    // even when the partition ends below them.
    u32 tables[2] = {m_dev_blocks - 1, m_dev_blocks - 2};
    const u32 ntables = HasMirror() ? 2 : 1;
    auto is_table = [&](u32 logical) { return logical == tables[0] || (ntables == 2 && logical == tables[1]); };
    auto taken = [&](u32 phys) {
        for (u32 t = 0; t < ntables; ++t)
            if (map[tables[t]] == phys)
                return true;
        return false;
    };
    bool short_of_blocks = false;
    // Signed and wider than u32, so that stepping below a partition that starts at block 0 gives
    // -1 and ends the search instead of wrapping.
    std::int64_t c = end;  // next candidate from the top
    auto place_down = [&](u32 logical) {
        while (c >= std::int64_t(start) && ListHolds(s, u32(c)))
            --c;
        if (c < std::int64_t(start)) {
            map[logical] = mpf::kUnmapped;
            short_of_blocks = true;
            return;
        }
        // The step down after each use keeps a physical block from being handed out twice, since
        // tables and downward image blocks share this one counter.
        map[logical] = u32(c--);
    };
    for (u32 t = 0; t < ntables; ++t)
        map[tables[t]] = mpf::kUnmapped;
    // Tables go before image blocks to get the highest good ones. On a 1024-block device whose
    // last partition ends at 1023, with 1023 and 1021 bad, the main table lands on 1022 and the
    // mirror on 1020; a downward image block 1021 then gets 1019.
    for (u32 t = 0; t < ntables; ++t)
        place_down(tables[t]);
    const u32 length = m_dwPartLength[j];
    if (TableDataFromStart()) {
        u32 m = start;
        for (u32 k = start; k < start + length; ++k) {
            // A table's logical block may lie inside the image range. Its map entry is already set
            // and must not be overwritten, so it is passed over and uses up no good block here.
            if (is_table(k))
                continue;
            // This search rises towards the tables placed from the top, so it has to step over
            // their blocks. The downward branch needs no such test because its counter is already
            // below them.
            while (m <= end && (ListHolds(s, m) || taken(m)))
                ++m;
            if (m > end) {
                // Once m has passed the end, the remaining image blocks all come through here and
                // are marked unmapped too, rather than keeping the identity from AllocateMaps.
                map[k] = mpf::kUnmapped;
                short_of_blocks = true;
                continue;
            }
            map[k] = m++;
        }
    } else {
        for (u32 n = 0; n < length; ++n)
            if (!is_table(end - n))
                place_down(end - n);
    }
    if (map[tables[0]] != mpf::kUnmapped && map[tables[0]] != m_dev_blocks - 1)
        Log("Mapped socket: %d  BB/PP-table blocks to: %d ", static_cast<int>(4 - s), static_cast<int>(map[tables[0]]));
    // A socket already reported for this partition is not reported again.
    const u32 bad = m_dwPartBadBlks[s][j];
    // Bad blocks beyond Size - Length are the case already reported; this one is where the tables
    // use up the rest. With Size 10, Length 8, both tables outside the image range and one bad
    // block, ten good blocks are needed and nine exist: 1 <= 2, so it is reported here.
    if (short_of_blocks && bad <= m_dwPartSize[j] - length) {
        Log("Too many bad (%d) blocks in partition %d on DUT%d", static_cast<int>(bad), static_cast<int>(j),
            static_cast<int>(SocketNumChange(s + 1)));
        m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), bad, 0x4444);
    }
}

int BBMgr_GMPF_NFC_IMX35_BBT::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    // The maps are built from the bad-block lists, so a failed read ends here and leaves them
    // unchanged.
    if (result)
        return result;
    MapPartitions();
    PrintAfterMap();
    return 0;
}

void BBMgr_GMPF_NFC_IMX35_BBT::PrintAfterMap()
{
    // Partition 0 is in use whenever any is: the settings allow no gap.
    PrintPartitionTables();
    for (int d = 3; d >= 0; --d)
        PrintMappedBlocks(d, ShowsUnmovedBlocks() ? kUnmovedAsMapped : kUnmovedNotUsed);
}

// ---- table pages ----------------------------------------------------------------

bool BBMgr_GMPF_NFC_IMX35_BBT::HostWantsSwap()
{
    return m_dev_word_size == 2 && m_api_p->ParamGet(8) == 0;
}

void BBMgr_GMPF_NFC_IMX35_BBT::FillPageBufs()
{
    // 0xFF is the erased state of NAND, so bytes that the table builder does not set program
    // nothing. The self-test in BuildTablePage also needs a page that is empty apart from the
    // header.
    for (auto* p : m_pPageBuf)
        std::memset(p, 0xFF, m_page_sz_bytes);
}

void BBMgr_GMPF_NFC_IMX35_BBT::LeaveOutUnmapped(u32 block, DATA_MODE_E& mode, u8* data[4]) const
{
    // The maps have one entry per device block; a number past the end must not index them.
    if (block >= m_dev_blocks)
        return;
    for (u32 s = 0; s < 4; ++s) {
        if (m_dwBlockMap[s][block] < m_dev_blocks)
            continue;
        // In this mode one pointer, data[0], serves all sockets. It is copied to the others before
        // any entry is cleared, so that leaving out socket 0 does not lose the page for the rest.
        // With socket 1 unmapped the result is {p, null, p, p}. The mode change makes this happen
        // once per call.
        if (mode == DATA_MODE_ALL_DUTS) {
            for (u32 k = 1; k < 4; ++k)
                data[k] = data[0];
            mode = DATA_MODE_PER_DUT;
        }
        data[s] = nullptr;
    }
}

void BBMgr_GMPF_NFC_IMX35_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BuildPage(block, page, mode, data, window);
    LeaveOutUnmapped(block, mode, data);
}

void BBMgr_GMPF_NFC_IMX35_BBT::BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    // Only page 0 of the last two logical blocks is replaced, and only in table mode. The other
    // pages of those blocks keep what the base class delivered.
    if (m_dwBBTEnabled != 0 || page != 0 || (block != m_dev_blocks - 1 && block != m_dev_blocks - 2))
        return;
    PutTablePages(block, page, mode, data);
}

void BBMgr_GMPF_NFC_IMX35_BBT::BuildPageLoggingRequests(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                                        ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (page != 0 || (block != m_dev_blocks - 1 && block != m_dev_blocks - 2))
        return;
    Log("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", static_cast<int>(block), static_cast<int>(page),
        static_cast<int>(m_page_sz_bytes), static_cast<unsigned>(m_dwBBTEnabled));
    if (m_dwBBTEnabled != 0)
        return;
    PutTablePages(block, page, mode, data);
}

void BBMgr_GMPF_NFC_IMX35_BBT::PutTablePages(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4])
{
    // Each socket has its own bad-block list, so each needs its own page.
    mode = DATA_MODE_PER_DUT;
    FillPageBufs();
    // Active() tests this stored mask, so it is refreshed before the loop.
    m_active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        if (!Active(d))
            continue;
        BuildTablePage(d, block);
        // The caller gets a pointer into the socket's work buffer, not a copy. The next table
        // request or a read-back through CopyReadBack overwrites it.
        data[d] = m_pPageBuf[d];
    }
    if (m_dwDbgLevel >= 1)
        Log("Added BB-TABLE in image.bin %d %d %x %x", static_cast<int>(block), static_cast<int>(page), data[0][512],
            data[0][513]);
}

// Expects m_pPageBuf[d] filled with 0xFF, as PutTablePages leaves it. The order matters: header,
// self-test on the still empty table, bad-block cells, check bytes of all four sectors, and the
// byte swap last.
void BBMgr_GMPF_NFC_IMX35_BBT::BuildTablePage(u32 d, u32 logical)
{
    u8* p = m_pPageBuf[d];
    const bool main = logical == m_dev_blocks - 1;
    const int tbl = main ? 1 : 2;
    bbt::PutHeader(Table(), p, main);
    std::memcpy(p + imxnfc::kEccOffset, main ? bbt::kMainSigEcc : bbt::kMirrorSigEcc, 9);

    // Self-test of the encoder against the known check bytes of the header.
    u8 ecc[imxnfc::kEccBytes];
    const u8 keep = p[imxnfc::kEccOffset];
    // The first check byte is held at 0xFF while encoding, the same value it has when the final
    // check bytes are computed below, and is then put back for the comparison.
    p[imxnfc::kEccOffset] = 0xFF;
    imxnfc::SectorEcc(p, ecc);
    p[imxnfc::kEccOffset] = keep;
    if (m_dwDbgLevel >= 1)
        Log("ecc-SanityChk blk:%d  %X %X %X %X %X %X %X %X %X", static_cast<int>(logical), ecc[0], ecc[1], ecc[2],
            ecc[3], ecc[4], ecc[5], ecc[6], ecc[7], ecc[8]);
    for (u32 k = 0; k < imxnfc::kEccBytes; ++k) {
        if (ecc[k] != p[imxnfc::kEccOffset + k]) {
            Log("BB-TABLE ECC Calculation Error! %X %X %X ", static_cast<unsigned>(k), p[imxnfc::kEccOffset + k],
                ecc[k]);
            // A mismatch stops the job here, before a table page with check bytes from a
            // disagreeing encoder can be delivered.
            Raise(ERR_OPERATION, __LINE__, "Bbt0 Signature has wrong ECC value.");
        }
    }
    // The known bytes fit an empty table only. They are erased so that the final encoding of
    // sector 0 starts from the same state as the other sectors.
    std::memset(p + imxnfc::kEccOffset, 0xFF, imxnfc::kEccBytes);

    // Cells skip the spare bytes between sectors: block 2050 belongs to table byte 512, cell 2
    // (2050 % 4), and that byte lies at page offset 528.
    bbt::MarkListed(Table().cells, p, m_bad_blk_list[d], m_bad_blk_num[d], [&](u32 b, u32 at) {
        if (m_dwDbgLevel >= 2)
            Log("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", static_cast<unsigned>(4 - d),
                static_cast<unsigned>(tbl), static_cast<int>(b), static_cast<unsigned>(at), p[at],
                static_cast<unsigned>(b % 4));
    });

    // Debug level needed to log each sector's check bytes: level 1 shows sector 0, level 2 adds
    // sector 1, level 3 adds the last two.
    static const u32 kLevel[4] = {1, 2, 3, 3};
    for (u32 sec = 0; sec < 4; ++sec) {
        u8* sector = p + sec * imxnfc::kSectorBytes;
        imxnfc::SectorEcc(sector, ecc);
        std::memcpy(sector + imxnfc::kEccOffset, ecc, imxnfc::kEccBytes);
        if (m_dwDbgLevel >= kLevel[sec])
            Log("ecc-tbl%uCheck blk:%d  %X %X %X %X %X %X %X %X %X", static_cast<unsigned>(sec),
                static_cast<int>(logical), ecc[0], ecc[1], ecc[2], ecc[3], ecc[4], ecc[5], ecc[6], ecc[7], ecc[8]);
    }
    // The swap follows the encoding because the check bytes are computed over the bytes in table
    // order.
    if (HostWantsSwap())
        SwapEndianBuff(p, m_page_sz_bytes);
}

int BBMgr_GMPF_NFC_IMX35_BBT::GetNumBlocksPreProg()
{
    if (m_dwBBTEnabled != 0)
        return 0;
    return HasMirror() ? 2 : 1;
}

BBMgr_GMPF_NFC_IMX35_BBT::u32 BBMgr_GMPF_NFC_IMX35_BBT::GetPreProgBlock(u32 index, u32 phys[4])
{
    // Index 0 is the main table and index 1 the mirror: 1023 and 1022 on a 1024-block device. The
    // return value is the logical block; the places on the sockets go into phys.
    const u32 b = m_dev_blocks - (index == 1 && HasMirror() ? 2 : 1);
    BlockNumTranslate(b, phys);
    Log("PreProgram (BB-table) Block # %d ", static_cast<int>(b));
    return b;
}

// ---- read-back -------------------------------------------------------------------

int BBMgr_GMPF_NFC_IMX35_BBT::BB_InitialHandleBBMark()
{
    // Each scan judges its own devices: a socket's earlier table does not
    // count for the devices now in it.
    m_scan.Use(m_pBBInfo, m_dev_blocks);
    m_scan.ForgetTables();
    m_scan.Restart();
    return 1;
}

BBMgr_GMPF_NFC_IMX35_BBT::u32 BBMgr_GMPF_NFC_IMX35_BBT::LowerTableBlocks() const
{
    // Below five blocks, m_dev_blocks - 5 would wrap, and there is nothing under the four top
    // blocks to read anyway.
    if (m_dwBBTEnabled != 0 || m_dwPartCount == 0 || m_dev_blocks < 5)
        return 0;
    const u32 j = m_dwPartCount - 1;
    const std::int64_t top = std::min<std::int64_t>(m_dwPartEnd[j], m_dev_blocks - 5);
    // Bad blocks can push the main table down by at most m_blk_bad_max places, but not out of the
    // partition. With 1024 blocks, a partition from 900 to 1023 and a limit of 20, top is 1019 and
    // low is 1003, so 17 more blocks are read. A partition wholly inside the top four gives none.
    const std::int64_t low = std::max<std::int64_t>(m_dwPartStart[j], std::int64_t(m_dwPartEnd[j]) - m_blk_bad_max);
    return top >= low ? static_cast<u32>(top - low + 1) : 0;
}

int BBMgr_GMPF_NFC_IMX35_BBT::TableBlockRead(int index) const
{
    int block = 0, page = 0;
    const bbt::Descriptor table = Table();
    if (bbt::SearchedPage(table, m_dev_blocks, index, block, page))
        return block;
    // Has to agree with the top computed in LowerTableBlocks. On a 1024-block device whose last
    // partition ends at 1023, index 4 is block 1019, index 5 is 1018, and so on downward.
    const u32 top = std::min<u32>(m_dwPartEnd[m_dwPartCount - 1], m_dev_blocks - 5);
    return static_cast<int>(top) - (index - static_cast<int>(bbt::SearchedPages(table)));
}

int BBMgr_GMPF_NFC_IMX35_BBT::MoreTablePages(int index) const
{
    // The searched blocks are all read.
    if (index + 1 < static_cast<int>(bbt::SearchedPages(Table())))
        return 1;
    // From the last searched block on, reading continues only while an active socket has shown no
    // table. BB_TableQueryPage ends it when the pages run out.
    return m_scan.Missing(ActiveDUTMaskGet()) ? 1 : 0;
}

int BBMgr_GMPF_NFC_IMX35_BBT::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index >= BB_TableGetNumPages())
        return 0;
    page = 0;
    block = TableBlockRead(index);
    return 1;
}

void BBMgr_GMPF_NFC_IMX35_BBT::Flexmemcpy(u8* dst, u8* src, u32 words, u8 width)
{
    // A width of 0 stands for the device's own width; after that, anything but 8 or 16 is refused.
    if (width == 0)
        width = static_cast<u8>(m_dev_width);
    if (width != 8 && width != 16)
        Raise(ERR_SETUP, __LINE__, "Flexmemcpy Error\n");
    BBTable_Flexmemcpy(dst, src, words, width);
}

void BBMgr_GMPF_NFC_IMX35_BBT::SwapEndianBuff(u8* buf, u32 len)
{
    codes::SwapPairs16(buf, len);
}

void BBMgr_GMPF_NFC_IMX35_BBT::CopyReadBack(u32 d, u16* cells)
{
    Flexmemcpy(m_pPageBuf[d], reinterpret_cast<u8*>(cells), m_page_size + m_spare_sz, 0);
    BBMgr_SwapEndian(m_pPageBuf[d], 0, nullptr, 0);
}

// Changes both enables, erase (0) and program (1), for one logical block. There is no socket
// argument, so a finding on one socket changes the setting for all.
void BBMgr_GMPF_NFC_IMX35_BBT::SetTableBlockEnable(u32 block, u32 enable)
{
    m_api_p->BlockEnableSet(0, block, enable);
    m_api_p->BlockEnableSet(1, block, enable);
    m_api_p->BlockEnableCommit();
}

void BBMgr_GMPF_NFC_IMX35_BBT::OwnBlockMarked(u32 d, int block, int index, u32 i)
{
    const unsigned ofst = 16 * (i / 512);
    // The debug level selects the action as well as the text: level 1 disables erase and program,
    // level 2 and above enables them. Either way it concerns the main table's logical block, not
    // the `block` that was read.
    if (m_dwDbgLevel == 1) {
        Log("BBmark found: s:%d b:%d i:%d ofst:%x, Disabling Erase & Program for BBTABLE block.",
            static_cast<int>(4 - d), block, index, ofst);
        SetTableBlockEnable(m_dev_blocks - 1, 0);
    } else if (m_dwDbgLevel >= 2) {
        Log("BBmark found: s:%d b:%d i:%d ofst:%x, Enabling Erase & Program for BBTABLE block.",
            static_cast<int>(4 - d), block, index, ofst);
        SetTableBlockEnable(m_dev_blocks - 1, 1);
    }
}

void BBMgr_GMPF_NFC_IMX35_BBT::AddTableCells(u32 d, int block, int index)
{
    bbt::Cells cells = Table().cells;
    // Limits the cells to the main area, so that spare bytes at the end of the page are not read
    // as block states.
    cells.bytes = m_mainarea_sz_bytes;
    // The block count is rounded down to whole table bytes: 1026 blocks would be read as 1024.
    m_scan.Take(cells, m_pPageBuf[d], m_page_sz_bytes, 4 * (m_dev_blocks / 4), d, static_cast<u32>(block), index,
                [&](u32 b) { OwnBlockMarked(d, block, index, bbt::TableByte(cells, b)); });
}

void BBMgr_GMPF_NFC_IMX35_BBT::NoteSearch(int index, int block)
{
    const char* prefix = ReadBackPrefix();
    if (m_dwDbgLevel >= 1 && index == 0)
        Log("%sSearching BB-tbl pageindex:#%d Blk#:%x Psize:%X", prefix, index, block,
            static_cast<unsigned>(m_page_size));
    if (m_dwDbgLevel >= 3 && index < 10)
        Log("%sSearching BB-tbl pageindex:#%d Blk#:%x Psize:%X", prefix, index, block,
            static_cast<unsigned>(m_page_size));
}

void BBMgr_GMPF_NFC_IMX35_BBT::NotePage(u32 d, int block, int index, u16 active)
{
    const u8* p = m_pPageBuf[d];
    if (m_dwDbgLevel >= 2)
        Log("%sHello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", ReadBackPrefix(), static_cast<int>(d),
            block, index, static_cast<unsigned>(m_page_size), active, static_cast<unsigned>(d), p[512], p[513]);
}

bool BBMgr_GMPF_NFC_IMX35_BBT::AcceptsTable(u32, const u8* page) const
{
    // A mirror page does not pass, so a socket on which only the mirror can be read counts as
    // having no table.
    return bbt::HasHeader(Table(), page, true);
}

void BBMgr_GMPF_NFC_IMX35_BBT::NoteFound(u32 d, int block, int index)
{
    if (m_dwDbgLevel >= 1)
        Log("BB-Signature found in device: %d  block: %d  index: %d", static_cast<int>(4 - d), block, index);
}

int BBMgr_GMPF_NFC_IMX35_BBT::BB_TableAnalyzeResult(int index, u16* cells[4])
{
    const int block = TableBlockRead(index);
    NoteSearch(index, block);
    // The block was worked out and logged before this check; for an index out of range that number
    // goes no further than the log.
    if (index < 0 || index >= BB_TableGetNumPages())
        return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        if (!(active & (1u << d)))
            continue;
        CopyReadBack(d, cells[d]);
        NotePage(d, block, index, active);
        // A page without the header is normal during the search, since most blocks read may hold
        // no table. The socket stays missing in the scan, which keeps MoreTablePages reading.
        if (!AcceptsTable(d, m_pPageBuf[d]))
            continue;
        NoteFound(d, block, index);
        AddTableCells(d, block, index);
    }
    return AnalyzeAnswer(index);
}

bool BBMgr_GMPF_NFC_IMX35_BBT::BB_GetBadBlockInfo(u8* bb_bytes)
{
    // With no table on any socket the answer is false and bb_bytes stays untouched.
    if (!bb_bytes || !m_scan.AnyFound())
        return false;
    // At least one socket has shown a table here, so an active socket without one means that new
    // and already programmed devices are mixed. Each such socket is reported with its own bit, and
    // the table data is still returned.
    m_scan.ForEachMissing(ActiveDUTMaskGet(), [&](u32 d) {
        Log("Fresh and Reprogram devices are mixed %x", static_cast<unsigned>(m_scan.Index()));
        m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << d), 0x4242, 1);
    });
    // One byte per block, so the caller's buffer must hold m_dev_blocks bytes.
    std::memcpy(bb_bytes, m_pBBInfo, m_dev_blocks);
    return true;
}

BBM_REGISTER(220, "Generic MPF NFC BBT ECC", BBMgr_GMPF_NFC_IMX35_BBT)
