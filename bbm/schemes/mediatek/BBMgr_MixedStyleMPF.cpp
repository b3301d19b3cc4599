#include "bbm/schemes/mediatek/BBMgr_MixedStyleMPF.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/registry.h"
#include "bbm/schemes/mediatek/mixed_bbmap.h"
#include "bbm/schemes/partition/partition_kit.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

namespace {
constexpr std::uint32_t kSector = 528;
constexpr std::uint32_t kBlocksPerSector = 2048;  // 512 bytes, four blocks a byte
// The table, sector by sector: each sector's data holds the cells of its
// 2048 blocks, 00 written for a bad block, any cell but 11 read as bad; the
// pattern sits in the sector's spare bytes, with no version byte of its own.
// The map partition's blocks are searched (BB_TableQueryPage).
constexpr bbt::Descriptor kTable{bbt::Signature{bbt::kMainSig, bbt::kMirrorSig, 4, 514, -1},
                                 bbt::Cells{2, 0, true, 0, 512}, 0x00, bbt::Search{}};

// The global wrapper sets the board services up when needed.
std::uint16_t ActiveDuts()
{
    return ::ActiveDUTMaskGet();
}
}  // namespace

BBMgr_MixedStyleMPF::BBMgr_MixedStyleMPF(const SchemeArgs& args)
    : BadBlockMgr(args), m_dwBBMapBlock(kNone), m_BBTablepagesPerBlock(0), m_BBTablepages(0), m_mark_location(0),
      m_bbmarkmask(0xFF00), m_disturb(-1)
{
    for (u32 i = 0; i < kParts; ++i) {
        m_dwPartStart[i] = m_dwPartEnd[i] = kNone;
        m_dwPartLength[i] = 0;
        m_dwPartStyle[i] = 1;
        m_dwPartMaxBB[i] = kNone;
        m_dwPartDataStart[i] = kNone;
        m_bNoPadding[i] = false;
    }
    for (int& p : m_BBTableLastPage)
        p = -1;
    dbgprintf("BBMgr_MixedStyleMPF: construct\n");
}

BBMgr_MixedStyleMPF::~BBMgr_MixedStyleMPF()
{
    dbgprintf("BBMgr_MixedStyleMPF: dtor\n");
}

void BBMgr_MixedStyleMPF::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __TIME__);
    BadBlockMgr::Initialize();
    m_dwBBMapBlock = kNone;
    AllocatePageBuffers();
    for (u32 i = 0; i < kParts; ++i)
        TakePartition(i, ReadPartition(i));
    CloseUpUnpadded();
    CheckAndPostPartitions();
    EnableBlocks();
    if (!m_BadBlockInfo_p && !m_BadBlockInfo_p.Alloc(m_api_p, m_dev_blocks, 0))
        Raise(32, __LINE__, "assert failed: m_BadBlockInfo_p");
    SetUpMarkAndMap();
}

void BBMgr_MixedStyleMPF::AllocatePageBuffers()
{
    for (int s = 0; s < 4; ++s)
        if (!m_pPageBuf[s] && !m_pPageBuf[s].Alloc(m_api_p, m_dev_page_sz_bytes, 0xFF))
            Raise(553, __LINE__, "Out of memory.");
    if (!m_pExchangePageBuf && !m_pExchangePageBuf.Alloc(m_api_p, m_dev_page_sz_bytes, 0xFF))
        Raise(553, __LINE__, "Out of memory.");
}

BBMgr_MixedStyleMPF::PartitionSettings BBMgr_MixedStyleMPF::ReadPartition(u32 i) const
{
    PartitionSettings p;
    m_api_p->SFValueGet(mpf::kQmpNames[i][mpf::kStart], &p.start);
    m_api_p->SFValueGet(mpf::kQmpNames[i][mpf::kEnd], &p.end);
    m_api_p->SFValueGet(mpf::kQmpNames[i][mpf::kLength], &p.length);
    char name[64];
    u32 v = 0;
    std::snprintf(name, sizeof name, "QMP Partition %u Style", unsigned(i + 1));
    p.style_none = m_api_p->SFValueGet(name, &v) && v == kNone;
    v = 0;
    std::snprintf(name, sizeof name, "QMP Partition %u maxBB", unsigned(i + 1));
    p.max_bb_none = m_api_p->SFValueGet(name, &v) && v == kNone;
    std::snprintf(name, sizeof name, "QMP Partition %u Attribute", unsigned(i + 1));
    p.has_attr = m_api_p->SFValueGet(name, &p.attr) != 0;
    return p;
}

// The partition's area and data; its style and bad-block limit come from
// the Attribute, a Style or maxBB setting of 0xFFFFFFFF kept as it is.
void BBMgr_MixedStyleMPF::TakePartition(u32 i, const PartitionSettings& p)
{
    m_dwPartStart[i] = p.start;
    m_dwPartEnd[i] = p.end;
    m_dwPartLength[i] = p.length;
    m_dwPartDataStart[i] = p.start;

    u32 st = 1;
    m_bNoPadding[i] = false;
    if (p.has_attr && (p.attr & 0xFF) != 0xFF) {
        st = p.attr & 0x7F;
        m_bNoPadding[i] = (p.attr & 0x80) != 0;
    }
    m_dwPartStyle[i] = p.style_none ? kNone : st;
    u32 mx;
    if (p.has_attr && (p.attr >> 16) != 0xFFFF)
        mx = p.attr >> 16;
    else if (st == 0)
        mx = p.end - p.start;
    else if (st == 3)
        mx = p.end == p.start ? 0 : p.end - p.start - 1;
    else
        mx = p.end - p.start - p.length + 1;
    m_dwPartMaxBB[i] = p.max_bb_none ? kNone : mx;
}

// A partition without padding leaves its unused blocks out of the data
// file: the data of every partition above it start that much earlier.
void BBMgr_MixedStyleMPF::CloseUpUnpadded()
{
    for (u32 j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j) || !m_bNoPadding[j])
            continue;
        const u32 pad = m_dwPartEnd[j] - m_dwPartStart[j] - m_dwPartLength[j] + 1;
        for (u32 k = 0; k < kParts; ++k)
            if (IsPartitionUsed(k) && m_dwPartStart[k] > m_dwPartStart[j])
                m_dwPartDataStart[k] -= pad;
    }
}

void BBMgr_MixedStyleMPF::CheckAndPostPartitions()
{
    char line[256];
    for (u32 i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        // An area must lie on the device: an end at the block count would
        // hand out a block the device does not have.
        if (m_dwPartEnd[i] >= m_dev_blocks)
            Raise(553, __LINE__, "Partition End Address exceeds device size.");
        // Every style keeps a partition's image blocks inside its area; the
        // map read-back also counts its pages by the Length.
        if (m_dwPartEnd[i] < m_dwPartStart[i] || m_dwPartLength[i] > m_dwPartEnd[i] - m_dwPartStart[i] + 1) {
            std::snprintf(line, sizeof line, "QMP Partition %u Length exceeds its area.", unsigned(i + 1));
            Raise(553, __LINE__, line);
        }
        std::string text;
        std::snprintf(line, sizeof line, "Partition#%u: ", unsigned(i));
        text += line;
        std::snprintf(line, sizeof line, "start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) ",
                      unsigned(m_dwPartStart[i]), unsigned(m_dwPartEnd[i]), unsigned(m_dwPartLength[i]),
                      int(m_dwPartDataStart[i]));
        text += line;
        if (m_bNoPadding[i])
            text += "NO PADDING ";
        std::snprintf(line, sizeof line, "style = 0x%X, maxBB = #%d [IN BLOCK]\n", unsigned(m_dwPartStyle[i]),
                      int(m_dwPartMaxBB[i]));
        text += line;
        m_api_p->EvtLogPost(text.c_str());
    }
    m_api_p->EvtLogPost("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; "
                        "other, not supportted!\n");
}

// Blocks of no partition are not programmed; the last block of a map
// partition is the map block.
void BBMgr_MixedStyleMPF::EnableBlocks()
{
    for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
        const u32 p = FindPartition(b);
        if (p == kNoPartition) {
            m_api_p->BlockEnableSet(1, b, 0);
            m_api_p->BlockEnableCommit();
        } else if (IsMapStyle(p)) {
            m_dwBBMapBlock = b;
            dbgprintf("Found BBMAP block, setting program flag for block #%d\n", int(b));
            m_api_p->BlockEnableSet(1, b, 1);
            m_api_p->BlockEnableCommit();
        }
    }
}

// The mark's place and mask, and the map's pages: per block, and of the
// first map partition.
void BBMgr_MixedStyleMPF::SetUpMarkAndMap()
{
    m_bbmarkmask = 0xFF00;
    m_mark_location = (m_dev_page_sz_bytes / kSector) * kSector - 15;
    if (m_dev_word_size == 2)
        m_api_p->EvtLogPost("Warning: Mixed style for 16bit device has not been implemented yet. "
                            "Only support remapping function under 16bit mode.\n");

    const u32 per_page = m_mainarea_sz_bytes * 4;
    m_BBTablepagesPerBlock = (m_dev_blocks + per_page - 1) / per_page;
    m_BBTablepages = 0;
    for (u32 i = 0; i < kParts; ++i)
        if (IsPartitionUsed(i) && IsMapStyle(i)) {
            m_BBTablepages = m_BBTablepagesPerBlock * m_dwPartLength[i];
            break;
        }
    dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", int(m_BBTablepagesPerBlock), int(m_BBTablepages));
    char line[256];
    std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  int((m_mark_location - m_mainarea_sz) / m_dev_word_size), unsigned(m_bbmarkmask));
    m_api_p->EvtLogPost(line);
}

BBMgr_MixedStyleMPF::u32 BBMgr_MixedStyleMPF::FindPartition(u32 block) const
{
    for (u32 i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i) || block < m_dwPartStart[i] || block > m_dwPartEnd[i])
            continue;
        if (m_dwPartStyle[i] == 2) {
            if (block > m_dwPartEnd[i] - m_dwPartLength[i])
                return i;
        } else if (block >= m_dwPartDataStart[i] && block < m_dwPartDataStart[i] + m_dwPartLength[i]) {
            return i;
        }
    }
    return kNoPartition;
}

bool BBMgr_MixedStyleMPF::Exchanging()
{
    if (m_dwBBMapBlock == kNone)
        return false;
    const u32 op = m_api_p->OpInfoGet()->op;
    return op == 3 || op == 10;
}

bool BBMgr_MixedStyleMPF::Listed(int s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 logical, u32 phys[4])
{
    if (Exchanging()) {
        if (logical == 0)
            logical = m_dwBBMapBlock;
        else if (logical == m_dwBBMapBlock)
            logical = 0;
    }
    const u32 p = FindPartition(logical);
    if (p == kNoPartition)
        Raise(40, __LINE__, nullptr);
    const u32 e = logical + m_dwPartStart[p] - m_dwPartDataStart[p];
    for (int s = 0; s < 4; ++s)
        phys[s] = e;
    switch (m_dwPartStyle[p]) {
    case 0:
    case 3:
        break;
    case 1:
        BlockNumTranslate_Skip(e, phys, m_dwPartStart[p]);
        break;
    case 2:
        Skip_Rev(e, phys, m_dwPartEnd[p]);
        break;
    default:
        Raise(40, __LINE__, nullptr);
    }
}

void BBMgr_MixedStyleMPF::Skip_Rev(u32 candidate, u32 phys[4], u32 hi)
{
    const u16 active = ActiveDuts();
    for (int s = 0; s < 4; ++s) {
        u32 h = hi, x = candidate, n;
        do {
            n = 0;
            for (u32 i = 0; i < m_bad_blk_num[s]; ++i) {
                const u32 b = m_bad_blk_list[s][i].bad_block;
                if (b >= x && b <= h)
                    ++n;
            }
            h = x - 1;
            x = x - n;
        } while (n != 0);
        phys[s] = x;
        if (x >= m_dev_blocks && (active & (1u << s)))
            Raise(40, __LINE__, nullptr);
    }
}

void BBMgr_MixedStyleMPF::BuildMapPage(int s, u8* buf, u32 page, u32 unskipped)
{
    BBMgr_SwapEndian(buf, m_dev_page_sz_bytes, nullptr, 0);
    bbt::PutHeader(kTable, buf, unskipped == m_dev_blocks - 1);
    const u32 sectors = m_dev_page_sz_bytes / kSector;
    for (u32 i = 0; i < sectors; ++i) {
        u8* sec = buf + kSector * i;
        std::memset(sec, 0xFF, 512);
        if (i == 1)
            sec[512] = 0x01;
        const std::uint64_t B = std::uint64_t(i) * kBlocksPerSector + std::uint64_t(page) * m_mainarea_sz_bytes * 4;
        if (B <= m_dev_blocks) {
            for (u32 k = 0; k < m_bad_blk_num[s]; ++k) {
                const u32 b = m_bad_blk_list[s][k].bad_block;
                if (b >= B && b < B + kBlocksPerSector)
                    bbt::MarkBad(kTable.cells, sec, static_cast<u32>(b - B));
            }
        }
        mixedmap::SectorParity(sec, sec + 518);
    }
    BBMgr_SwapEndian(buf, m_dev_page_sz_bytes, nullptr, 0);
}

void BBMgr_MixedStyleMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    u32 log = block;
    if (Exchanging() && (block == 0 || block == m_dwBBMapBlock)) {
        mode = DATA_MODE_ALL_DUTS;
        const u32 src = block == 0 ? m_dwBBMapBlock : 0;
        const std::uint64_t off = (std::uint64_t(src) * m_pages_per_blk + page) * m_page_sz_bytes;
        u8* buf = m_pExchangePageBuf.get();
        if (off > 0xFFFFFFFFull || m_api_p->ImageBufGet(static_cast<u32>(off), &buf, m_page_sz_bytes) < m_page_sz_bytes)
            Raise(553, __LINE__, "Image Error: exchanged block lies beyond the image.");
        if (buf != m_pExchangePageBuf.get())
            std::memcpy(m_pExchangePageBuf.get(), buf, m_page_sz_bytes);
        for (int s = 0; s < 4; ++s)
            data[s] = m_pExchangePageBuf.get();
        log = src;
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
    }
    const u32 p = FindPartition(log);
    if (p == kNoPartition)
        return;
    const u32 e = log + m_dwPartStart[p] - m_dwPartDataStart[p];
    const u32 style = m_dwPartStyle[p];
    if (style == 0 || style == 3) {
        // A socket out of the job takes no page, so that the others keep
        // the one page of all sockets.
        const u16 active = ActiveDUTMaskGet();
        for (int s = 0; s < 4; ++s)
            if ((active & (1u << s)) && Listed(s, e)) {
                mode = DATA_MODE_PER_DUT;
                data[s] = nullptr;
            }
    }
    if ((style == 2 || style == 3) && std::uint64_t(page) * m_mainarea_sz_bytes * 4 <= m_dev_blocks) {
        const bool all = mode == DATA_MODE_ALL_DUTS;
        mode = DATA_MODE_PER_DUT;
        u8* const shared = data[0];
        for (int s = 0; s < 4; ++s) {
            u8* src = all ? shared : data[s];
            if (!src)
                continue;
            u8* buf = m_pPageBuf[s].get();
            std::memcpy(buf, src, m_dev_page_sz_bytes);
            BuildMapPage(s, buf, page, e);
            data[s] = buf;
        }
    }
}

void BBMgr_MixedStyleMPF::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window)
{
    DATA_MODE_E mode = DATA_MODE_ALL_DUTS;
    u8* d[4] = {};
    BadBlockMgr::PageDataGet(block, page, mode, d, window);
    data = d[0];
}

int BBMgr_MixedStyleMPF::BadBlocksReadNotify()
{
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r)
        return r;
    char text[160];
    for (int s = 0; s < 4; ++s) {
        u32 count[kParts] = {};
        for (u32 k = 0; k < m_bad_blk_num[s]; ++k) {
            const u32 b = m_bad_blk_list[s][k].bad_block;
            for (u32 j = 0; j < kParts; ++j)
                if (IsPartitionUsed(j) && b >= m_dwPartStart[j] && b <= m_dwPartEnd[j]) {
                    ++count[j];
                    break;
                }
        }
        for (u32 j = 0; j < kParts; ++j) {
            if (!IsPartitionUsed(j) || count[j] <= m_dwPartMaxBB[j])
                continue;
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n",
                          int(count[j]), int(j), s, int(m_dwPartMaxBB[j]));
            m_api_p->EvtLogPost(text);
            if (!m_api_p->MisCompare(AlgorithmTypes::BAD_BLOCK_CHECK, static_cast<u8>(1u << s), 0, 1))
                return 1;
        }
    }
    return 0;
}

bool BBMgr_MixedStyleMPF::BBMDisturbBlankCheck()
{
    if (m_disturb < 0) {
        m_disturb = 0;
        for (u32 i = 0; i < kParts; ++i)
            if (IsPartitionUsed(i) && (m_dwPartStyle[i] == 0 || m_dwPartStyle[i] == 3))
                m_disturb = 1;
    }
    return m_disturb != 0;
}

BBMARK_STYLE_E BBMgr_MixedStyleMPF::BB_QueryStyle()
{
    for (u32 i = 0; i < kParts; ++i)
        if (IsPartitionUsed(i) && IsMapStyle(i))
            return BBMARK_TABLE;
    return BBMARK_DEFAULT;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark()
{
    for (int& p : m_BBTableLastPage)
        p = -1;
    m_BadBlockInfo_p.Fill(0);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || u32(index) >= m_BBTablepages || m_BBTablepagesPerBlock == 0)
        return 0;
    page = static_cast<int>(u32(index) % m_BBTablepagesPerBlock);
    const u32 q = u32(index) / m_BBTablepagesPerBlock;
    for (u32 i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i) || !IsMapStyle(i))
            continue;
        if (m_dwPartStyle[i] == 3)
            block = static_cast<int>(m_dwPartStart[i] + q);
        else
            block = static_cast<int>(m_dwPartEnd[i] - m_BBTablepages / m_BBTablepagesPerBlock + q + 1);
        dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
        return 1;
    }
    return 0;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, u16* cells[4])
{
    if (index < 0 || u32(index) >= m_BBTablepages)
        return 0;
    const u16 active = ActiveDuts();
    const u32 p = u32(index) % m_BBTablepagesPerBlock;
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s)) || !cells[s])
            continue;
        u8* buf = m_pPageBuf[s].get();
        std::memset(buf, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(buf, reinterpret_cast<u8*>(cells[s]), 0, 0);
        BBMgr_SwapEndian(buf, m_dev_page_sz_bytes, nullptr, 0);
        const u32 sectors = m_dev_page_sz_bytes / kSector;
        for (u32 i = 0; i < sectors; ++i) {
            const std::uint64_t B = std::uint64_t(p) * m_mainarea_sz_bytes * 4 + std::uint64_t(i) * kBlocksPerSector;
            if (B > m_dev_blocks)
                break;
            const u8* sec = buf + kSector * i;
            if (!bbt::HasEitherPattern(kTable, sec)) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
                break;
            }
            u8 parity[mixedmap::kParityBytes];
            mixedmap::SectorParity(sec, parity);
            if (std::memcmp(parity, sec + 518, sizeof parity) != 0) {
                dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
                break;
            }
            bbt::ReadTable(kTable, sec, static_cast<u32>(m_dev_blocks - B), 512, [&](u32 rel) {
                m_BadBlockInfo_p[static_cast<std::size_t>(B + rel)] |= static_cast<u8>(1u << s);
            });
            if (m_BBTableLastPage[s] < int(p))
                m_BBTableLastPage[s] = int(p);
        }
    }
    return 1;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* bb_bytes)
{
    if (!bb_bytes)
        return false;
    const u16 active = ActiveDuts();
    for (int s = 0; s < 4; ++s)
        if ((active & (1u << s)) && m_BBTableLastPage[s] < int(m_BBTablepagesPerBlock) - 1)
            return false;
    std::memcpy(bb_bytes, m_BadBlockInfo_p.get(), m_dev_blocks);
    return true;
}

BBM_REGISTER(156, "Mixed style Multiple Partition", BBMgr_MixedStyleMPF)
