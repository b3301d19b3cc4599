#include "bbm/schemes/skip_tables/BBMgr_Skip_iMX51_2Kpage.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/registry.h"
#include "bbm/schemes/skip_tables/imx51_bch.h"

BBM_REGISTER(197, "Skip_iMX51_2Kpage", BBMgr_Skip_iMX51_2Kpage)

namespace {
// The table: "Bbt0"/"1tbB" and version 1 in the spare bytes behind sector
// 0; two-bit cells, 00 bad, in sector 0's 512 data bytes.  The product
// reads it from the last two blocks (it is not read back here).
constexpr bbt::Descriptor kTable{bbt::kSector0Signature, bbt::Cells{2, 0, false, 0, 512}, 0x01, bbt::Search{2}};
}  // namespace

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(const SchemeArgs& args) : SkipTableScheme(args)
{
    m_api_p->SFValueGet("Bad Block Marker Offset", &m_bbmark_offset);
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage()
{
    DtorNote("BBMgr_Skip_iMX51_2Kpage: dtor\n");
    if (m_pBBTBuf)
        m_api_p->MemFree(m_pBBTBuf);
    m_pBBTBuf = nullptr;
}

void BBMgr_Skip_iMX51_2Kpage::Sign(u8* page, bool main)
{
    bbt::PutHeader(kTable, page, main);
    imx51bch::Code8(page, page + 520);
}

void BBMgr_Skip_iMX51_2Kpage::Initialize()
{
    BadBlockMgr::Initialize();
    ReadPartitionCount();
    for (u32 i = 0; i < m_dwPartNum; ++i)
        TakePartition(i, ReadPartition(i));
    CheckGeometry();
    AllocMaps("No enough memory for m_dwBlockMap\n");
    EnableBlocks();
    AllocateTablePages();
}

void BBMgr_Skip_iMX51_2Kpage::ReadPartitionCount()
{
    SFValueGetPrivate("SMP Partition Number", &m_dwPartNum, __LINE__, m_src_file);
    if (m_dwPartNum > 16) {
        const u32 n = m_dwPartNum;
        m_dwPartNum = 0;
        RaiseF(553, __LINE__, "SMP Partition Number %u exceeds 16 partitions.", unsigned(n));
    }
}

BBMgr_Skip_iMX51_2Kpage::PartitionSettings BBMgr_Skip_iMX51_2Kpage::ReadPartition(u32 i)
{
    PartitionSettings p;
    char name[64];
    std::snprintf(name, sizeof name, "SMP Partition %u Start", unsigned(i + 1));
    SFValueGetPrivate(name, &p.start, __LINE__, m_src_file);
    std::snprintf(name, sizeof name, "SMP Partition %u End", unsigned(i + 1));
    SFValueGetPrivate(name, &p.end, __LINE__, m_src_file);
    std::snprintf(name, sizeof name, "SMP Partition %u Length", unsigned(i + 1));
    SFValueGetPrivate(name, &p.length, __LINE__, m_src_file);
    return p;
}

// The partition in blocks: its first and last block and its data blocks,
// a part block counted whole.
void BBMgr_Skip_iMX51_2Kpage::TakePartition(u32 i, const PartitionSettings& p)
{
    const u32 B = m_pages_per_blk * m_dwMainBytes;
    m_dwPartStart[i] = p.start / B;
    m_dwPartEnd[i] = u32(p.end + 1) / B - 1;  // an End below B - 1 gives -1
    m_dwPartLength[i] = p.length / B + (p.length % B ? 1 : 0);
    if (static_cast<std::int32_t>(m_dwPartEnd[i]) > static_cast<std::int32_t>(m_dev_blocks))
        Raise(553, __LINE__, "Partition End Address exceeds device size.");
}

void BBMgr_Skip_iMX51_2Kpage::CheckGeometry()
{
    if (m_dwMainBytes != 2048) {
        Debug("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        Raise(40, __LINE__, nullptr);
    }
    // One page holds the bitmap of 2048 blocks.
    if (m_dev_blocks > 2048)
        RaiseF(553, __LINE__, "Bad block table does not fit one page: %u blocks.", unsigned(m_dev_blocks));
}

// A partition's data blocks on, the rest of it off; above the last
// partition only the two table blocks on.
void BBMgr_Skip_iMX51_2Kpage::EnableBlocks()
{
    const s64 D = m_dev_blocks;
    s64 next = 0;
    for (u32 i = 0; i < m_dwPartNum; ++i) {
        const s64 start = m_dwPartStart[i], data_end = start + m_dwPartLength[i];
        const s64 end = static_cast<std::int32_t>(m_dwPartEnd[i]);
        for (s64 b = start; b < data_end && b < D; ++b)
            m_api_p->BlockEnableSet(1, u32(b), 1);
        for (s64 b = data_end; b <= end && b < D; ++b)
            m_api_p->BlockEnableSet(1, u32(b), 0);
        next = end + 1 > data_end ? end + 1 : data_end;
    }
    for (s64 b = next < 0 ? 0 : next; b < D; ++b)
        m_api_p->BlockEnableSet(1, u32(b), b >= D - 2 ? 1 : 0);
    m_api_p->BlockEnableCommit();
}

// Each socket's mirror and main table pages, signed.
void BBMgr_Skip_iMX51_2Kpage::AllocateTablePages()
{
    if (!m_pBBTBuf) {
        m_pBBTBuf = static_cast<u8*>(m_api_p->MemAlloc(4 * AreaBytes()));
        if (!m_pBBTBuf)
            Raise(545, __LINE__, "No enough memory for the bad block table pages");
    }
    std::memset(m_pBBTBuf, 0xFF, 4 * AreaBytes());
    for (int s = 0; s < 4; ++s) {
        Sign(MirrorPage(s), false);
        Sign(MainPage(s), true);
    }
}

int BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    ClearMaps();
    for (u32 l = 0; l + m_blk_bad_max < m_dev_blocks; ++l) {
        BBMgr_Skip::BlockNumTranslate(l, m_dwPhysBlk, 0);
        for (int s = 0; s < 4; ++s)
            m_dwBlockMap[s][l] = m_dwPhysBlk[s];
    }
    for (int s = 0; s < 4; ++s) {
        u8* pages[2] = {MirrorPage(s), MainPage(s)};
        for (u8* p : pages)
            std::memset(p, 0xFF, 512);
        for (u8* p : pages)
            bbt::MarkListed(kTable.cells, p, m_bad_blk_list[s], m_bad_blk_num[s]);
        for (u8* p : pages)
            imx51bch::Code8(p, p + 520);
    }
    // The product reads its tables from the last two blocks only: a socket
    // with either of them bad cannot take the layout, and nothing may be
    // written there.
    u8 refused = 0;
    for (int s = 0; s < 4; ++s)
        for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
            const u32 bad = m_bad_blk_list[s][i].bad_block;
            if (bad + 2 < m_dev_blocks || bad >= m_dev_blocks)
                continue;
            char msg[96];
            std::snprintf(msg, sizeof msg, "Skt%d: table block %u is bad; the tables must be on the last two blocks\n",
                          int(SocketNumChange(u32(s) + 1)), unsigned(bad));
            m_api_p->EvtLogPost(msg);
            refused |= u8(1u << s);
            break;
        }
    if (refused && m_api_p->MisCompare(AlgorithmTypes::READ, refused, 0, 1) == 0)
        return 1;
    return 0;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page == 0 && m_pBBTBuf && (block == m_dev_blocks - 2 || block == m_dev_blocks - 1)) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = block == m_dev_blocks - 2 ? MirrorPage(s) : MainPage(s);
    }
}
