/*
 * Writes the two-copy table with BCH-coded pages and, before programming, looks for such a table
 * on the devices. The search asks for header and bitmap pages in turn from the device end down; a
 * recognised header is remembered per socket and lets the bitmap page after it be taken over. Bad
 * blocks found that way collect in m_pbyBBTInfo through m_scan, and BB_GetBadBlockInfo passes them
 * on. Once the bad blocks are known, BadBlocksReadNotify rebuilds maps, table placement and
 * images, adding the page codes last. Derived schemes choose their set-up through the two flags of
 * InitSteps.
 */
#include "bbm/schemes/skip_tables/BBMgr_Skip_SG_BBT_MPF_V2.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/registry.h"
#include "bbm/schemes/skip_tables/sg_bch.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(272, "Skip SG BBT MPF V2", BBMgr_Skip_SG_BBT_MPF_V2)

BBMgr_Skip_SG_BBT_MPF_V2::~BBMgr_Skip_SG_BBT_MPF_V2()
{
    DtorNote("BBMgr_Skip_SG_BBT_MPF_V2: dtor\n");
    if (m_pbyBBTInfo)
        m_api_p->MemFree(m_pbyBBTInfo);
    m_pbyBBTInfo = nullptr;
}

// The buffer holds one byte per block, is owned by this object and is freed in the destructor. A
// repeated Initialize keeps it and its contents; only a fresh allocation is zeroed.
void BBMgr_Skip_SG_BBT_MPF_V2::TakeTableInfo()
{
    if (!m_pbyBBTInfo) {
        m_pbyBBTInfo = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (!m_pbyBBTInfo)
            Raise(545, __LINE__, "No enough memory for m_pbyBBTInfo\n");
        std::memset(m_pbyBBTInfo, 0, m_dev_blocks);
    }
    m_scan.Use(m_pbyBBTInfo, m_dev_blocks);
}

void BBMgr_Skip_SG_BBT_MPF_V2::CheckOnePageBitmap()
{
    // Two bits a block put four blocks in a byte, so a main area of 2048 bytes serves up to 8192
    // blocks.
    if (m_dev_blocks / 4 > m_mainarea_sz_bytes) {
        Log("Current only support BBT 1 page,Device block is %d, page main area size is %d\n", int(m_dev_blocks),
            int(m_mainarea_sz_bytes));
        RaiseF(553, __LINE__, "Current only support BBT 1 page,Device block is %d, page main area size is %d\n",
               int(m_dev_blocks), int(m_mainarea_sz_bytes));
    }
}

// Switches off what lies outside the partitions' data and never switches anything on. Gaps are
// measured from Start plus Length, not from End, so a partition's reserve counts as gap. With 1024
// blocks and partitions at 0 (length 100) and 200 (length 50), the first unused entry disables
// 1023 down to 250 (gap 774), the second partition 199 down to 100 (gap 100), and the first has
// gap 0.
void BBMgr_Skip_SG_BBT_MPF_V2::DisableGaps()
{
    // The gaps are differences between neighbouring partitions: they mean
    // something only for partitions 1 .. n used in ascending order.
    for (u32 i = 1; i < 16; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        if (!IsPartitionUsed(i - 1))
            RaiseF(553, __LINE__, "Partition %u is used after an unused partition.", unsigned(i + 1));
        // Overlap is refused here because the gap is later formed by an unsigned subtraction that
        // would wrap.
        if (m_dwPartStart[i] < m_dwPartStart[i - 1] + m_dwPartLength[i - 1])
            RaiseF(553, __LINE__, "Partition %u starts inside the data of partition %u.", unsigned(i + 1), unsigned(i));
    }
    const u32 D = m_dev_blocks;
    // Walks down from a block and stops at block 0; numbers at or past the device end are passed
    // over but still use up the count.
    auto disable_down = [&](s64 from, u32 count) {
        for (u32 k = 0; k < count && from - s64(k) >= 0; ++k)
            if (from - s64(k) < s64(D))
                m_api_p->BlockEnableSet(1, u32(from - s64(k)), 0);
    };
    for (u32 i = 16; i-- > 0;) {
        u32 gap = 0;
        const bool used = IsPartitionUsed(i);
        const u32 prev_end = i > 0 ? m_dwPartStart[i - 1] + m_dwPartLength[i - 1] : 0;
        if (!used) {
            if (i > 0 && IsPartitionUsed(i - 1)) {
                gap = prev_end < D ? D - prev_end : 0;
                disable_down(s64(D) - 1, gap);
            }
        } else {
            const u32 data_end = m_dwPartStart[i] + m_dwPartLength[i];
            // With all 16 partitions in use no unused entry follows to clear the tail, so the last
            // partition does it. This tail is not part of its recorded gap.
            if (i == 15 && data_end != D)
                for (s64 b = s64(D) - 1; b >= s64(data_end); --b)
                    m_api_p->BlockEnableSet(1, u32(b), 0);
            gap = i > 0 ? m_dwPartStart[i] - prev_end : m_dwPartStart[i];
            disable_down(s64(m_dwPartStart[i]) - 1, gap);
        }
        m_dwPartGap[i] = gap;
        m_api_p->BlockEnableCommit();
    }
}

void BBMgr_Skip_SG_BBT_MPF_V2::InitSteps(bool table_blocks, bool work_space)
{
    BadBlockMgr::Initialize();
    TakeTableInfo();
    CheckOnePageBitmap();
    ReadQmpPartitions();
    AllocMaps("No engoht memory for m_dwBlockMap\n");
    DisableGaps();
    // The table blocks come after DisableGaps, which may just have switched off the top of the
    // device.
    if (table_blocks) {
        EnableTableBlocks();
    } else {
        m_api_p->BlockEnableCommit();
    }
    if (work_space)
        TakeWorkSpace("");
    std::fill(m_dwHdrBlock, m_dwHdrBlock + 4, kNoBlock);
}

void BBMgr_Skip_SG_BBT_MPF_V2::Initialize()
{
    InitSteps(true, true);
}

void BBMgr_Skip_SG_BBT_MPF_V2::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_scan.ForgetTables();
    ResetImages(64);
}

void BBMgr_Skip_SG_BBT_MPF_V2::BuildMapsAndTables()
{
    MapPartitions();
    PlaceTableBlocks();
    // The bitmap length follows the device here, 4096 blocks giving 1024, whereas BBMgr_SG_BBT_MPF
    // passes 0x200 for any size.
    for (int s = 0; s < 4; ++s)
        BuildTable(s, m_dev_blocks / 4);
}

// Needs the finished images of BuildMapsAndTables, because the codes are worked out from the page
// data.
void BBMgr_Skip_SG_BBT_MPF_V2::AddBchCodes()
{
    for (int s = 0; s < 4; ++s)
        for (int image = 0; image < 4; ++image)
            sgbch::InterleaveChunks(TablePage(s, image), 2);
}

int BBMgr_Skip_SG_BBT_MPF_V2::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    BuildMapsAndTables();
    AddBchCodes();
    return 0;
}

void BBMgr_Skip_SG_BBT_MPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block + 2 >= m_dev_blocks && block < m_dev_blocks && page < TablePages() && m_pWorkSpace) {
        // Each socket has its own bad blocks and therefore its own table page.
        mode = DATA_MODE_PER_DUT;
        const int copy = block == m_dev_blocks - 1 ? 0 : 1;
        // Even pages take the header and odd ones the bitmap, so four table pages hold the pair
        // twice. On a 1024-block device, block 1022 page 3 gives image 3, the bitmap of BBT1.
        for (int s = 0; s < 4; ++s)
            data[s] = TablePage(s, copy * 2 + int(page % 2));
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

bbt::Descriptor BBMgr_Skip_SG_BBT_MPF_V2::Table() const
{
    bbt::Descriptor d = sgbbt::kTable;
    // Page count and page query both go through this descriptor, so their indices agree. With
    // m_blk_bad_max at 80 the search covers 82 blocks.
    d.search = bbt::Search{TableCandidates(), 2};
    return d;
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_InitialHandleBBMark()
{
    m_scan.Restart();
    // A header remembered from an earlier read must not vouch for a bitmap of this one.
    std::fill(m_dwHdrBlock, m_dwHdrBlock + 4, kNoBlock);
    return 1;
}

// Page 2k is the header page and 2k + 1 the bitmap page of block D - 1 - k:
// the copies lie in the two highest good blocks, which bad top blocks move
// down.
int BBMgr_Skip_SG_BBT_MPF_V2::BB_TableQueryPage(int index, int& block, int& page)
{
    return bbt::SearchedPage(Table(), m_dev_blocks, index, block, page) ? 1 : 0;
}

bool BBMgr_Skip_SG_BBT_MPF_V2::TakeOverBitmap(int s, const u16* cells, u32 block)
{
    if (m_dwHdrBlock[s] != block || !m_pbyBBTInfo)
        return false;
    // One cell per bus word; an 8-bit bus delivers its byte in the low half.
    const u16 cell_mask = m_dev_word_size == 1 ? 0x00FF : 0xFFFF;
    // Bitmap byte j as the page stores it: its second 1024 bytes follow
    // the code of the first.
    auto bad = [&](u32 b) {
        const bbt::Cells& bitmap = sgbbt::kTable.cells;
        const u32 j = bbt::TableByte(bitmap, b);
        // Block 4096 has its cell in bitmap byte 1024, which is read from position 1056.
        const u32 v = cells[j < 1024 ? j : j + 32] & cell_mask;
        return bbt::IsBadCell(bitmap, bbt::CellOf(bitmap, static_cast<u8>(v), b));
    };
    // Copy n lies in the (n + 1)-th good block from the top: every block
    // above it but n is bad.  A page that says otherwise is not our table.
    u32 good_above = 0;
    // With only the top block D - 1 bad, copy 0 lies in D - 2 with no good block above it and copy
    // 1 in D - 3 with one.
    for (u32 b = block + 1; b < m_dev_blocks; ++b)
        good_above += bad(b) ? 0 : 1;
    if (good_above != m_dwHdrCopy[s])
        return false;
    // Marking waits until the page has been accepted, so a refused bitmap leaves no bad blocks
    // behind in m_scan.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        if (bad(b))
            m_scan.Mark(u32(s), b);
    return true;
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_TableAnalyzeResult(int index, u16* cells[4])
{
    if (index < 0 || index >= BB_TableGetNumPages())
        return 0;
    const u16 active = ActiveDUTMaskGet();
    const u16 cell_mask = m_dev_word_size == 1 ? 0x00FF : 0xFFFF;
    // Two indices share a block: 4 and 5 are the header and bitmap page of block D - 3.
    const u32 block = m_dev_blocks - 1 - u32(index) / 2;
    bool searching = false;
    for (int s = 0; s < 4; ++s) {
        // Sockets that are inactive, already served or without data do not keep the search going.
        if (!(active & (1u << s)) || m_scan.Has(u32(s)) || !cells[s])
            continue;
        const u16* c = cells[s];
        if (index % 2 == 0) {
            // The header's pattern, one byte a bus word.
            const bbt::Signature& sig = sgbbt::kTable.sig;
            bool hdr = true;
            for (u32 i = 0; i < sig.length; ++i)
                hdr = hdr && (c[sig.offset + i] & cell_mask) == sig.main[i];
            // A page without the pattern clears the memory, so the bitmap page that follows it is
            // refused.
            m_dwHdrBlock[s] = hdr ? block : kNoBlock;
            m_dwHdrCopy[s] = 0;
            // The copy number is stored low byte first: 01 00 00 00 in bytes 8 to 11 reads as 1.
            for (int i = 3; i >= 0; --i)
                m_dwHdrCopy[s] = m_dwHdrCopy[s] << 8 | (c[8 + i] & 0xFF);
        } else if (TakeOverBitmap(s, c, block)) {
            m_scan.Found(u32(s), block, index);
        }
        searching |= !m_scan.Has(u32(s));
    }
    // Reading stops once every active socket has its table.
    return searching ? 1 : 0;
}

bool BBMgr_Skip_SG_BBT_MPF_V2::BB_GetBadBlockInfo(u8* bb_bytes)
{
    if (!bb_bytes || !m_scan.AnyFound() || !m_pbyBBTInfo)
        return false;
    // At least one socket has a table, so each active socket without one is logged and reported as
    // a miscompare.
    m_scan.ForEachMissing(ActiveDUTMaskGet(), [&](u32 s) {
        Log("Fresh and Reprogram devices are mixed %x", unsigned(m_scan.Index()));
        m_api_p->MisCompare(static_cast<AlgorithmTypes::DEV_OP_E>(6), u8(1u << s), 0x4242, 1);
    });
    // The caller's buffer must hold one byte for every device block.
    std::memcpy(bb_bytes, m_pbyBBTInfo, m_dev_blocks);
    return true;
}
