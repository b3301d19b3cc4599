// Mechanics shared by the UBI partition schemes.
#include "bbm/schemes/partition/ubi_kit.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

namespace {
constexpr std::uint32_t kProgram = 1;  // BlockEnableSet kind
}

UbiPartitionScheme::UbiPartitionScheme(const SchemeArgs& args)
    : BBMgr_Qualcomm(args), m_dwBlockMap{}, m_pUbiPage{}, m_PartInfo{}, m_Blank_info{}, m_num_partitions(0),
      m_tot_img_blks(0), m_tot_real_img_blks(0), m_IsUBIFS{}, m_dwHdrBlocks(1), m_bCutToBlock0(0)
{}

UbiPartitionScheme::~UbiPartitionScheme()
{
    for (auto& map : m_dwBlockMap)
        Release(map), map = nullptr;
    for (auto& page : m_pUbiPage)
        Release(page), page = nullptr;
}

void UbiPartitionScheme::Release(void* p)
{
    if (p)
        m_api_p->MemFree(p);
}

std::uint8_t* UbiPartitionScheme::Alloc(std::uint32_t n, std::uint16_t line)
{
    auto* p = static_cast<std::uint8_t*>(m_api_p->MemAlloc(n));
    if (!p)
        Raise(545, line, "Out of memory for the UBI partition pages and maps.");
    return p;
}

void UbiPartitionScheme::ImageRead(std::uint32_t offset, std::uint8_t* dst, std::uint32_t n, const char* what,
                                   std::uint16_t line)
{
    std::uint8_t* buf = dst;
    std::uint32_t got = m_api_p->ImageBufGet(offset, &buf, n);
    if (got < n) {
        char msg[120];
        std::snprintf(msg, sizeof msg, "Image Error: %s not in the image (%u of %u bytes at %u).", what, got, n,
                      offset);
        Raise(553, line, msg);
    }
}

bool UbiPartitionScheme::InData(std::uint32_t i, std::uint32_t b) const
{
    const ubi::PartInfo& p = m_PartInfo[i];
    return p.LStart + m_dwHdrBlocks <= b && b < p.LStart + p.LSize + m_dwHdrBlocks;
}

std::uint32_t UbiPartitionScheme::BadBetween(std::uint32_t s, std::uint32_t lo, std::uint32_t hi) const
{
    std::uint32_t n = 0;
    for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j) {
        std::uint32_t b = m_bad_blk_list[s][j].bad_block;
        if (lo <= b && b <= hi)
            ++n;
    }
    return n;
}

void UbiPartitionScheme::Initialize()
{
    BadBlockMgr::Initialize();
    for (auto& bi : m_Blank_info)
        bi = {0, 0};
    m_bCutToBlock0 = 0;
    if (m_page_sz_bytes < ubi::kFlagsOffset + ubi::kMaxPartitions)
        Raise(553, __LINE__, "Device page too small for the image's partition header.");
    if (!CheckGeometry())
        return;
    TakeHeader(ReadHeader());
    CountImageBlocks();
    DisableHeaderBlocks();
    for (std::uint32_t i = 0; i < m_num_partitions; ++i)
        if (IsUbiEntry(i) && m_PartInfo[i].LSize != 0)
            EnableUbiPartition(i);
    InitializeMore();
    DisableTail();
    if (!AllocateMaps())
        return;
    LoadTemplates();
}

// The header is outside input: read it whole and check it against its 15
// entries, the image's logical space and the device before any of its
// numbers index anything.
ubi::Header UbiPartitionScheme::ReadHeader()
{
    std::uint8_t count[4], entries[ubi::kEntriesBytes], flags[ubi::kMaxPartitions];
    ImageRead(ubi::kCountOffset, count, sizeof count, "partition count", __LINE__);
    ImageRead(ubi::kEntriesOffset, entries, sizeof entries, "partition entries", __LINE__);
    ImageRead(ubi::kFlagsOffset, flags, sizeof flags, "partition flags", __LINE__);
    ubi::Header h;
    ubi::DecodeHeader(count, entries, flags, m_dev_word_size == 2, &h);
    m_dwHdrBlocks = 1;
    char msg[120];
    if (!ubi::CheckHeader(h, m_dwHdrBlocks, m_img_blocks, m_dev_blocks, msg, sizeof msg, m_first_part_block))
        Raise(553, __LINE__, msg);
    return h;
}

void UbiPartitionScheme::TakeHeader(const ubi::Header& h)
{
    m_num_partitions = h.num_partitions;
    std::memcpy(m_PartInfo, h.part, sizeof m_PartInfo);
    std::memcpy(m_IsUBIFS, h.is_ubifs, sizeof m_IsUBIFS);
    dbgprintf("m_num_partitions = %u\n", m_num_partitions);
}

// The header and the partitions' data blocks, up to the first empty entry.
void UbiPartitionScheme::CountImageBlocks()
{
    m_tot_img_blks = m_dwHdrBlocks;
    for (std::uint32_t i = 0; i < m_num_partitions && m_PartInfo[i].LSize; ++i)
        m_tot_img_blks += m_PartInfo[i].LSize;
    m_tot_real_img_blks = m_tot_img_blks;
}

void UbiPartitionScheme::DisableHeaderBlocks()
{
    const std::uint32_t hdr_off = m_dwHdrBlocks + (m_hdr_next_block_off ? 1 : 0);
    for (std::uint32_t b = 0; b < hdr_off && b < m_img_blocks; ++b)
        m_api_p->BlockEnableSet(kProgram, b, 0);
    m_api_p->BlockEnableCommit();
}

// UBI entry i's data blocks on, then its extra blocks, appended behind
// those counted so far.
void UbiPartitionScheme::EnableUbiPartition(std::uint32_t i)
{
    const std::uint32_t H = m_dwHdrBlocks;
    const ubi::PartInfo& p = m_PartInfo[i];
    for (std::uint32_t b = p.LStart + H; b < p.LStart + p.LSize + H; ++b)
        m_api_p->BlockEnableSet(kProgram, b, 1);
    m_api_p->BlockEnableCommit();

    std::uint32_t dwSt = m_tot_img_blks;
    std::uint32_t dwEnd = dwSt + p.PSize - p.LSize;
    if (m_cut_allowed && dwEnd > m_img_blocks) {
        // One block more than the logical space holds: logical block 0
        // stands in for the last one.
        m_bCutToBlock0 = 1;
        m_api_p->BlockEnableSet(kProgram, 0, 1);
        m_api_p->BlockEnableCommit();
        dwEnd = m_img_blocks;
    }
    if (!(dwSt < m_img_blocks))
        Raise(32, __LINE__, "assert failed: dwSt < m_img_blocks");
    if (m_cut_allowed ? !(dwEnd <= m_img_blocks) : !(dwEnd < m_img_blocks))
        Raise(32, __LINE__,
              m_cut_allowed ? "assert failed: dwEnd <= m_img_blocks" : "assert failed: dwEnd < m_img_blocks");
    m_Blank_info[i] = {dwSt, dwEnd};
    for (std::uint32_t b = dwSt; b < dwEnd; ++b)
        m_api_p->BlockEnableSet(kProgram, b, 1);
    m_api_p->BlockEnableCommit();
    m_tot_img_blks += p.PSize - p.LSize;
}

// Logical blocks past the partitions and their extra blocks are mapped on
// no socket: the device algorithm would place them at their own numbers,
// bad blocks included.
void UbiPartitionScheme::DisableTail()
{
    for (std::uint32_t b = m_tot_img_blks; b < m_img_blocks; ++b)
        m_api_p->BlockEnableSet(kProgram, b, 0);
    m_api_p->BlockEnableCommit();
}

// Each socket's block map, once, every entry unmapped.
bool UbiPartitionScheme::AllocateMaps()
{
    for (auto& map : m_dwBlockMap) {
        if (!map) {
            map = reinterpret_cast<std::uint32_t*>(Alloc(4 * m_img_blocks, __LINE__));
            if (!map)
                return false;
            std::memset(map, 0xFF, 4 * std::size_t(m_img_blocks));
        }
    }
    return true;
}

void UbiPartitionScheme::LoadTemplates()
{
    ReadTemplates(m_page_sz_bytes);
}

void UbiPartitionScheme::ReadTemplates(std::uint32_t stride)
{
    const std::uint32_t P = m_page_sz_bytes;
    for (std::uint32_t i = 0; i < m_num_partitions; ++i) {
        if (!IsUbiEntry(i))
            continue;
        std::uint64_t offset = std::uint64_t(stride) * (i + 1);
        if (offset + P > std::uint64_t(P) * m_pages_per_blk)
            Raise(553, __LINE__, "Image Error: template page lies beyond image block 0.");
        // A second Initialize reads the pages again into the same buffers.
        if (!m_pUbiPage[i] && !(m_pUbiPage[i] = Alloc(P, __LINE__)))
            return;
        ImageRead(std::uint32_t(offset), m_pUbiPage[i], P, "template page", __LINE__);
    }
}

void UbiPartitionScheme::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < 4; ++s)
        phys[s] = (m_dwBlockMap[s] && logical < m_img_blocks) ? m_dwBlockMap[s][logical] : kUnmapped;
}

int UbiPartitionScheme::BadBlocksReadNotify()
{
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (r == 0)
        MapBlocks();
    return r;
}

void UbiPartitionScheme::MapBlocks()
{
    const std::uint32_t H = m_dwHdrBlocks;
    for (std::uint32_t s = 0; s < 4; ++s) {
        std::uint32_t* map = m_dwBlockMap[s];
        if (!map)
            return;
        for (std::uint32_t b = 0; b < m_img_blocks; ++b)
            map[b] = kUnmapped;
        MapSocketBegin(s);

        const BB_LIST_ENTRY* list = m_bad_blk_list[s];
        const std::uint32_t listed = m_bad_blk_num[s];

        // Phase 1: the data of every partition, skipping bad blocks.
        std::uint32_t dwSt = 0;
        for (std::uint32_t i = 0; i < m_num_partitions; ++i) {
            const ubi::PartInfo& p = m_PartInfo[i];
            if (p.LSize == 0)
                continue;
            std::uint32_t bad = 0;
            for (std::uint32_t j = 0; j < listed; ++j)
                if (list[j].bad_block >= p.PStart && list[j].bad_block - p.PStart < p.PSize)
                    ++bad;
            if (bad > p.PSize - p.LSize) {
                char line[64];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %u on SKT %u \n", i,
                              SocketNumChange(s + 1));
                m_api_p->EvtLogPost(line);
                m_api_p->MisCompare(AlgorithmTypes::READ, std::uint8_t(1u << s), 0, 1);
            }
            std::uint32_t logBlock = p.LStart + H, logEnd = p.LStart + p.LSize + H;
            if (logEnd >= m_dev_blocks)
                Raise(32, __LINE__, "assert failed: endPart<m_dev_blocks");
            std::uint32_t P = p.PStart, j = 0;
            while (j < listed && list[j].bad_block < P)
                ++j;
            for (std::uint32_t L = logBlock; L < logEnd; ++L) {
                while (j < listed && list[j].bad_block == P)
                    ++P, ++j;
                map[L] = P++;
            }
            dwSt = logEnd;
        }

        // Phase 2: the extra blocks of the UBI partitions take every good
        // block of their range above the data; those that bad blocks push
        // out of the range stay unmapped.
        for (std::uint32_t i = 0; i < m_num_partitions; ++i) {
            const ubi::PartInfo& p = m_PartInfo[i];
            if (!IsUbiEntry(i) || p.LSize == 0)
                continue;
            std::uint32_t dwNextSt = dwSt + p.PSize - p.LSize;
            for (std::uint32_t L = dwSt; L < dwNextSt && L < m_img_blocks; ++L) {
                std::uint32_t cur = p.PStart + p.LSize + (L - dwSt), lo = p.PStart, n;
                do {
                    n = BadBetween(s, lo, cur);
                    lo = cur + 1;
                    cur += n;
                } while (n);
                if (cur < p.PStart + p.PSize)
                    map[L] = cur;
            }
            dwSt = dwNextSt;
        }

        if (m_bCutToBlock0)
            map[0] = listed == 0 ? m_dev_blocks - 1 : kUnmapped;
        MapSocketEnd(s);
    }
}

void UbiPartitionScheme::AllDuts(DATA_MODE_E& mode, std::uint8_t* data[4], std::uint8_t* page)
{
    mode = DATA_MODE_ALL_DUTS;
    for (int s = 0; s < 4; ++s)
        data[s] = page;
}

void UbiPartitionScheme::MappedDuts(std::uint32_t block, DATA_MODE_E& mode, std::uint8_t* data[4],
                                    std::uint8_t* page) const
{
    mode = DATA_MODE_PER_DUT;
    for (std::uint32_t s = 0; s < 4; ++s) {
        bool mapped = m_dwBlockMap[s] && m_dwBlockMap[s][block] != kUnmapped;
        data[s] = mapped ? page : nullptr;
    }
}

void UbiPartitionScheme::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                     ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);

    // Logical block 0 stands in for the block cut off the last extra range;
    // the extra blocks get the template page on page 0 and nothing else.
    std::uint32_t extra = block;
    if (block == 0)
        extra = m_img_blocks - 1;
    else if (!(m_tot_real_img_blks <= block && block <= m_tot_img_blks))
        return;
    for (std::uint32_t i = 0; i < m_num_partitions; ++i) {
        if (!InExtra(i, extra))
            continue;
        if (page != 0)
            AllDuts(mode, data, nullptr);
        else
            MappedDuts(block, mode, data, m_pUbiPage[i]);
        return;
    }
}

// ---------------------------------------------------------------------------

UbiBlankScheme::UbiBlankScheme(const SchemeArgs& args)
    : UbiPartitionScheme(args), m_pBlankPage(nullptr), blankdatacheck(0), currentblocknum(0)
{
    m_cut_allowed = false;
}

UbiBlankScheme::~UbiBlankScheme()
{
    Release(m_pBlankPage);
    m_pBlankPage = nullptr;
}

void UbiBlankScheme::Initialize()
{
    blankdatacheck = currentblocknum = 0;
    UbiPartitionScheme::Initialize();
    if (!m_pBlankPage) {
        if (!(m_pBlankPage = Alloc(m_page_sz_bytes, __LINE__)))
            return;
        std::memset(m_pBlankPage, 0xFF, m_page_sz_bytes);
    }
}

int UbiBlankScheme::BadBlocksReadNotify()
{
    int r = UbiPartitionScheme::BadBlocksReadNotify();
    blankdatacheck = currentblocknum = 0;
    return r;
}

bool UbiBlankScheme::IsBlank(const std::uint8_t* page) const
{
    return page && m_pBlankPage && std::memcmp(page, m_pBlankPage, m_page_sz_bytes) == 0;
}

void UbiBlankScheme::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                 ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);

    if (block < m_tot_real_img_blks) {
        for (std::uint32_t i = 0; i < m_num_partitions; ++i) {
            if (!IsUbiEntry(i) || !InData(i, block))
                continue;
            if (currentblocknum != block)
                blankdatacheck = currentblocknum = 0;
            // A data block left blank by the image gets only the template
            // page; the device algorithm asks for page 0 first.
            if (page == 0 && IsBlank(data[0])) {
                AllDuts(mode, data, m_pUbiPage[i]);
                blankdatacheck = 1;
                currentblocknum = block;
            }
            if (blankdatacheck == 1 && currentblocknum == block && page != 0)
                AllDuts(mode, data, nullptr);
            // The replacement above is made for every socket alike, so that
            // leaving out an unmapped socket keeps the others' data right.
            for (std::uint32_t s = 0; s < 4; ++s) {
                if (m_dwBlockMap[s] && m_dwBlockMap[s][block] == kUnmapped) {
                    mode = DATA_MODE_PER_DUT;
                    data[s] = nullptr;
                }
            }
        }
    } else if (block <= m_tot_img_blks) {
        for (std::uint32_t i = 0; i < m_num_partitions; ++i) {
            if (!IsUbiEntry(i) || !InExtra(i, block))
                continue;
            if (page == 0 && IsBlank(data[0]))
                MappedDuts(block, mode, data, m_pUbiPage[i]);
            else
                AllDuts(mode, data, nullptr);
        }
    }
}
