#include "bbm/schemes/reserved_area/BBMgr_ICERA.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

BBM_REGISTER(152, "BBM ICERA", BBMgr_ICERA)

namespace {

const char* const SPNAMEs_FILESYSTEMPRTs_START_BLK[BBMgr_ICERA::kPartitions] = {
    "ICERA: Filesystem Start Block",
    "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block",
    "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block",
};
const char* const SPNAMEs_FILESYSTEMPRTs_DATABLKs[BBMgr_ICERA::kPartitions] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks",
};

unsigned Parity8(std::uint8_t v)
{
    v ^= std::uint8_t(v >> 4);
    v ^= std::uint8_t(v >> 2);
    v ^= std::uint8_t(v >> 1);
    return v & 1u;
}
}  // namespace

BBMgr_ICERA::~BBMgr_ICERA()
{
    for (auto& socket : m_pPage)
        for (std::uint8_t*& p : socket) {
            if (p)
                m_api_p->MemFree(p);
            p = nullptr;
        }
    if (m_BadBlockInfo_p)
        m_api_p->MemFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
    dbgprintf("%s: dtor\n", Name());
}

std::uint32_t BBMgr_ICERA::N() const
{
    const std::uint32_t room = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_img_blocks < room ? m_img_blocks : room;
}

std::uint32_t BBMgr_ICERA::BootPadding() const
{
    return m_dwImageFSStartBlock - (m_dwNumHeaderCpy + m_dwBootCodeBlocks * m_dwBootCodeCopies);
}

std::uint32_t BBMgr_ICERA::NumBlocksProgGet()
{
    return N();
}
std::uint32_t BBMgr_ICERA::NumBlocksReadGet()
{
    return N();
}

void BBMgr_ICERA::Initialize()
{
    dbgprintf("%s::Initialize ()\n", Name());
    dbgprintf("m_mainarea_sz_bytes = #%u, m_spare_sz_bytes = #%u, m_page_sz_bytes = #%u\n",
              unsigned(m_mainarea_sz_bytes), unsigned(m_spare_sz_bytes), unsigned(m_page_sz_bytes));
    BadBlockMgr::Initialize();
    ReadBootArea();
    ReadFsPartitions();
    AllowFsBadBlocks();
    CheckLayout();
    AllocatePages();
    EnableBlocks();
    if (!m_BadBlockInfo_p)
        m_BadBlockInfo_p = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_dev_blocks));
    if (!m_BadBlockInfo_p)
        Raise(32, __LINE__, "assert failed: m_BadBlockInfo_p");
    LogLayout();
}

// The header copies, the bad blocks they may hold between them, the boot
// code's blocks and copies and the file system's start.
void BBMgr_ICERA::ReadBootArea()
{
    m_api_p->SFValueGet("ICERA: Header Copies", &m_dwNumHeaderCpy);
    m_api_p->SFValueGet("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);
    m_api_p->SFValueGet("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
    m_api_p->SFValueGet("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
    m_api_p->SFValueGet("ICERA: Filesystem Start Block", &m_dwImageFSStartBlock);
    // Compared as signed numbers, so that no header copy at all is refused.
    if (std::int64_t(m_dwMaxBBallowedWithinHeaderArea) >= std::int64_t(m_dwNumHeaderCpy) - 1)
        Raise(553, __LINE__, "Too many BB allowed in header area!");
}

// The file system's partitions: the first starts at the file system's
// start, each later one where its setting puts it past the one before (else
// nowhere: at N), each with its data blocks, at most the room up to N.
void BBMgr_ICERA::ReadFsPartitions()
{
    const std::uint32_t n = N();
    for (int i = 0; i < kPartitions; ++i) {
        if (i == 0) {
            m_dwFSStart[0] = m_dwImageFSStartBlock;
        } else {
            std::uint32_t v = 0;
            const bool set = m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[i], &v) != 0;
            m_dwFSStart[i] = set && v > m_dwFSStart[i - 1] && v < n ? v : n;
        }
        const std::uint32_t room = m_dwFSStart[i] < n ? n - m_dwFSStart[i] : 0;
        std::uint32_t v = 0;
        m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_DATABLKs[i], &v);
        m_dwFSDataBlocks[i] = v != 0 && v < room ? v : room;
    }
}

// A partition may hold as many bad blocks as lie between its data and the
// next partition (the last: the scheme's limit); overlapping ones are
// refused.
void BBMgr_ICERA::AllowFsBadBlocks()
{
    const std::uint32_t n = N();
    for (int i = 0; i < kPartitions; ++i) {
        const std::int64_t end = std::int64_t(m_dwFSStart[i]) + m_dwFSDataBlocks[i];
        std::int64_t allowed = m_blk_bad_max;
        int next = -1;
        for (int j = 0; j < kPartitions; ++j)
            if (m_dwFSStart[j] > m_dwFSStart[i] && m_dwFSStart[j] < n) {
                next = j;
                allowed = std::int64_t(m_dwFSStart[j]) - end;
                break;
            }
        if (allowed < 0) {
            dbgprintf("ERROR, current FS partition[#%d], start blok = #%u, used data blocks = #%u, bb max = #%lld\n", i,
                      unsigned(m_dwFSStart[i]), unsigned(m_dwFSDataBlocks[i]), (long long)allowed);
            dbgprintf("ERROR, next FS partition[#%d], start blok = #%u\n", next,
                      unsigned(next >= 0 ? m_dwFSStart[next] : 0));
            Raise(553, __LINE__, "FS partition settings overlapped!");
        }
        m_dwFSAllowedBB[i] = std::uint32_t(allowed);
    }
}

std::uint64_t BBMgr_ICERA::BootEnd() const
{
    return std::uint64_t(m_dwNumHeaderCpy) + std::uint64_t(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
}

void BBMgr_ICERA::CheckLayout()
{
    // The file system must start inside the image's blocks: a start beyond
    // them would place the boot padding outside the device.
    if (m_dwImageFSStartBlock < BootEnd() || m_dwImageFSStartBlock > N())
        Raise(553, __LINE__, "Filesystem start block error");
    // Every header-page field and code must fit this device's pages.
    if (m_pages_per_blk < 2 || Chunks() == 0 || m_mainarea_sz_bytes + 16 * Chunks() > m_page_sz_bytes ||
        m_mainarea_sz_bytes + 8 + 16 * (Chunks() - 1) + 8 > m_page_sz_bytes || m_mainarea_sz_bytes < 60)
        Raise(553, __LINE__, "Page layout not supported for the ICERA header pages.");
    // The bitmap page describes 8 blocks per main-area byte.
    if (m_dev_blocks > 8 * m_mainarea_sz_bytes)
        Raise(553, __LINE__, "Device too large for the ICERA bad-block bitmap.");
}

void BBMgr_ICERA::AllocatePages()
{
    for (auto& socket : m_pPage)
        for (std::uint8_t*& p : socket)
            if (!p) {
                p = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
                if (!p)
                    Raise(553, __LINE__, "No enough space for malloc ICERA page buffers.");
            }
}

// The boot padding and the blocks of no file-system partition are not
// programmed.
void BBMgr_ICERA::EnableBlocks()
{
    const std::uint32_t n = N();
    for (std::uint32_t b = std::uint32_t(BootEnd()); b < m_dwImageFSStartBlock; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    for (std::uint32_t b = m_dwImageFSStartBlock; b < n; ++b)
        if (FindFSPartition(b) < 0)
            m_api_p->BlockEnableSet(1, b, 0);
    if (m_img_blocks > m_dev_blocks)
        Raise(553, __LINE__, "Image blks exceed device blks");
    m_api_p->BlockEnableCommit();
}

void BBMgr_ICERA::LogLayout() const
{
    dbgprintf("%s:\n", Name());
    dbgprintf("m_dwNumHeaderCpy = #%u, m_dwMaxBBallowedWithinHeaderArea = #%u\n", unsigned(m_dwNumHeaderCpy),
              unsigned(m_dwMaxBBallowedWithinHeaderArea));
    dbgprintf("m_dwBootCodeBlocks = #%u, m_dwBootCodeCopies = #%u, m_dwImageFSStartBlock = #%u\n",
              unsigned(m_dwBootCodeBlocks), unsigned(m_dwBootCodeCopies), unsigned(m_dwImageFSStartBlock));
    const std::uint32_t n = N();
    for (int i = 0; i < kPartitions; ++i)
        if (m_dwFSStart[i] < n && m_dwFSDataBlocks[i] > 0)
            dbgprintf("FS partition[#%d], start blok = #%u, used data blocks = #%u, bb max = #%u\n", i,
                      unsigned(m_dwFSStart[i]), unsigned(m_dwFSDataBlocks[i]), unsigned(m_dwFSAllowedBB[i]));
}

int BBMgr_ICERA::FindFSPartition(std::uint32_t block) const
{
    const std::uint32_t n = N();
    for (int i = 0; i < kPartitions; ++i)
        if (m_dwFSStart[i] < n && m_dwFSDataBlocks[i] > 0 && block >= m_dwFSStart[i] &&
            block < m_dwFSStart[i] + m_dwFSDataBlocks[i])
            return i;
    return -1;
}

void BBMgr_ICERA::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    if (logical < m_dwNumHeaderCpy) {
        for (int s = 0; s < 4; ++s)
            phys[s] = logical;
    } else if (logical < m_dwImageFSStartBlock) {
        BlockNumTranslate_Skip(logical, phys, m_dwNumHeaderCpy);
    } else {
        const int p = FindFSPartition(logical);
        BlockNumTranslate_Skip(logical, phys, p < 0 ? m_dwImageFSStartBlock : m_dwFSStart[p]);
    }
}

bool BBMgr_ICERA::Listed(int s, std::uint32_t block) const
{
    for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

std::uint32_t BBMgr_ICERA::CalculateChecksumI4(const std::uint8_t* data, std::uint32_t length)
{
    std::uint32_t sum = 0;
    for (std::uint32_t i = 0; i + 4 <= length; i += 4)
        sum += data[i + 2] + (std::uint32_t(data[i]) << 8) + (std::uint32_t(data[i + 1]) << 16);
    while (sum >> 16)
        sum = (sum & 0xFFFF) | (sum >> 16);
    return ~sum;
}

std::uint32_t BBMgr_ICERA::mphalnand_ECCCalculate(const std::uint8_t* data, std::uint32_t length)
{
    std::uint32_t X = 0, P = 0;
    for (std::uint32_t i = 0; i + 4 <= length; i += 4)
        X ^= codes::Load32LE(data + i);
    for (std::uint32_t i = 0; i < length; ++i)
        if (Parity8(data[i]))
            P ^= i;
    const std::uint32_t x = (X ^ (X >> 8) ^ (X >> 16) ^ (X >> 24)) & 0xFF;
    auto b = [x](int k) { return (x >> k) & 1u; };
    const std::uint32_t low = (b(0) ^ b(1) ^ b(5) ^ b(6) ^ b(7)) | (b(1) ^ b(3) ^ b(4) ^ b(7)) << 1 |
                              (b(0) ^ b(1) ^ b(2) ^ b(4) ^ b(6)) << 2 | (b(0) ^ b(2) ^ b(3) ^ b(5)) << 3;
    return low | (P << 4);
}

void BBMgr_ICERA::PageCode(std::uint8_t* page)
{
    for (std::uint32_t c = 0; c < Chunks(); ++c) {
        std::uint8_t* at = page + m_mainarea_sz_bytes + 8 + 16 * c;
        at[0] = at[1] = 0;
        codes::Store16LE(at, std::uint16_t(mphalnand_ECCCalculate(page + 528 * c, 528)));
    }
}

bool BBMgr_ICERA::CodeMatches(int index, int s, const std::uint8_t* page)
{
    std::vector<std::uint8_t> copy(page, page + m_page_sz_bytes);
    for (std::uint32_t c = 0; c < Chunks(); ++c) {
        std::uint8_t* at = copy.data() + m_mainarea_sz_bytes + 8 + 16 * c;
        const std::uint16_t stored = codes::Load16LE(at);
        at[0] = at[1] = 0;
        const std::uint16_t real = std::uint16_t(mphalnand_ECCCalculate(copy.data() + 528 * c, 528));
        codes::Store16LE(at, stored);
        if (stored != real) {
            dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", index);
            dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%u offset = #%u\n", s, unsigned(c),
                      unsigned(m_mainarea_sz_bytes + 8 + 16 * c), unsigned(528 * c));
            dbgprintf("ecc = 0x%X, realecc = 0x%X\n", unsigned(stored), unsigned(real));
            return false;
        }
    }
    return true;
}

void BBMgr_ICERA::ToDeviceLayout(std::uint8_t* page)
{
    if (m_dev_width == 16)
        codes::SwapPairs16(page, m_page_sz_bytes);
}

void BBMgr_ICERA::BuildHeaderPage(int s, std::uint32_t copy, const std::uint8_t* image, std::uint8_t* out)
{
    std::memcpy(out, image, m_page_sz_bytes);
    ToDeviceLayout(out);  // to the 8-bit layout
    const std::uint32_t H = m_dwNumHeaderCpy, B = m_dwBootCodeBlocks;
    codes::Store32LE(out + 16, m_dev_blocks);
    codes::Store32LE(out + 20, copy);
    for (std::uint32_t k = 0; k < 4; ++k)
        codes::Store32LE(out + 24 + 4 * k, std::uint32_t(SkipTarget(s, H + k * B, H)));
    if (RecordsBootEnd())
        codes::Store32LE(out + 56, std::uint32_t(SkipTarget(s, H + 4 * B - 1, H)));
    codes::Store32LE(out, CalculateChecksumI4(out + 4, 56));
    PageCode(out);
    ToDeviceLayout(out);
}

void BBMgr_ICERA::BuildBitmapPage(int s, std::uint8_t* out)
{
    std::memset(out, 0x00, m_mainarea_sz_bytes);
    std::memset(out + m_mainarea_sz_bytes, 0xFF, m_page_sz_bytes - m_mainarea_sz_bytes);
    // One bit a block in the main area, set for a bad block on a page
    // cleared to 0x00.
    const bbt::Cells cells{1, 1, false, 0, m_mainarea_sz_bytes};
    for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
        bbt::MarkBad(cells, out, m_bad_blk_list[s][i].bad_block);
    PageCode(out);
    ToDeviceLayout(out);
}

void BBMgr_ICERA::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                              ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block >= m_dwNumHeaderCpy)
        return;
    if (page < 2) {
        for (int s = 0; s < 4; ++s) {
            if (page == 0)
                BuildHeaderPage(s, block, data[s], m_pPage[s][0]);
            else
                BuildBitmapPage(s, m_pPage[s][1]);
            data[s] = m_pPage[s][page];
        }
        mode = DATA_MODE_PER_DUT;
    }
    if (m_dwMaxBBallowedWithinHeaderArea != 0)
        for (int s = 0; s < 4; ++s)
            if (Listed(s, block)) {
                mode = DATA_MODE_PER_DUT;
                data[s] = nullptr;
            }
}

int BBMgr_ICERA::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0)
        return base;
    const std::uint32_t H = m_dwNumHeaderCpy, F = m_dwImageFSStartBlock, n = N();
    for (int s = 0; s < 4; ++s) {
        const std::uint32_t U = SocketNumChange(s + 1);
        const BB_LIST_ENTRY* list = m_bad_blk_list[s];
        auto count = [&](std::uint64_t lo, std::uint64_t hi) {
            std::uint32_t c = 0;
            for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
                if (list[i].bad_block >= lo && list[i].bad_block < hi)
                    ++c;
            return c;
        };
        char line[128];
        line[0] = '\0';
        const std::uint32_t header = count(0, H), boot = count(H, F);
        if (header > m_dwMaxBBallowedWithinHeaderArea) {
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%u) within header copy area on DUT%u, only #%u BB allowed\n",
                          unsigned(header), unsigned(U), unsigned(m_dwMaxBBallowedWithinHeaderArea));
        } else if (boot > BootPadding()) {
            std::snprintf(
                line, sizeof line,
                "There are too many bad blocks(%u) within boot code copy area on DUT%u, only #%u BB allowed\n",
                unsigned(boot), unsigned(U), unsigned(BootPadding()));
        } else {
            for (int i = 0; i < kPartitions; ++i) {
                if (!(m_dwFSStart[i] < n && m_dwFSDataBlocks[i] > 0))
                    continue;
                const std::uint64_t lo = m_dwFSStart[i];
                const std::uint32_t c = count(lo, lo + m_dwFSDataBlocks[i] + m_dwFSAllowedBB[i]);
                if (c > m_dwFSAllowedBB[i]) {
                    std::snprintf(
                        line, sizeof line,
                        "There are too many bad blocks(%u) within FS partition(%d) on DUT%u, only #%u BB allowed\n",
                        unsigned(c), i, unsigned(U), unsigned(m_dwFSAllowedBB[i]));
                    break;
                }
            }
        }
        if (line[0]) {
            m_api_p->EvtLogPost(line);
            if (m_api_p->MisCompare(AlgorithmTypes::DEV_OP_E(6), std::uint8_t(1u << s), 0, 1) == 0)
                return 1;
        }
    }
    return 0;
}

bool BBMgr_ICERA::BBMDisturbBlankCheck()
{
    return m_dwMaxBBallowedWithinHeaderArea != 0;
}

BBMARK_STYLE_E BBMgr_ICERA::BB_QueryStyle()
{
    return BBMARK_TABLE;
}

int BBMgr_ICERA::BB_TableGetNumPages()
{
    return int(m_dwNumHeaderCpy);
}

int BBMgr_ICERA::BB_InitialHandleBBMark()
{
    if (m_BadBlockInfo_p)
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    m_iLastAnalysedPage = -1;
    return 1;
}

int BBMgr_ICERA::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || std::uint32_t(index) >= m_dwNumHeaderCpy)
        return 0;
    block = index;
    page = 1;
    return 1;
}

int BBMgr_ICERA::BB_TableAnalyzeResult(int index, std::uint16_t* cells[4])
{
    if (index < 0 || std::uint32_t(index) >= m_dwNumHeaderCpy || !m_BadBlockInfo_p)
        return 0;
    const std::uint16_t active = ActiveDUTMaskGet();
    std::vector<std::uint8_t> page(m_page_sz_bytes);
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s)) || !cells[s])
            continue;
        BBTable_Flexmemcpy(page.data(), reinterpret_cast<std::uint8_t*>(cells[s]), 0, 0);
        ToDeviceLayout(page.data());  // to the 8-bit layout
        if (!CodeMatches(index, s, page.data())) {
            m_api_p->EvtLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
            return 0;
        }
        for (std::uint32_t j = 0; j < m_mainarea_sz_bytes && 8 * j < m_dev_blocks; ++j)
            for (int k = 0; k < 8; ++k)
                if ((page[j] >> k) & 1u && 8 * j + k < m_dev_blocks)
                    m_BadBlockInfo_p[8 * j + k] |= std::uint8_t(1u << s);
    }
    m_iLastAnalysedPage = index;
    return 1;
}

bool BBMgr_ICERA::BB_GetBadBlockInfo(std::uint8_t* bb_bytes)
{
    if (!m_BadBlockInfo_p || m_iLastAnalysedPage != int(m_dwNumHeaderCpy) - 1)
        return false;
    std::memcpy(bb_bytes, m_BadBlockInfo_p, m_dev_blocks);
    return true;
}
