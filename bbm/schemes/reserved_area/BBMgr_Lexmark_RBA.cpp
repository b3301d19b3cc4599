#include "bbm/schemes/reserved_area/BBMgr_Lexmark_RBA.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/crc.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

BBM_REGISTER(222, "Lexmark RBA style", BBMgrLexmarkRBA)

namespace {
// Entries the read-back walks in the list page.
constexpr std::uint32_t kReadBackEntries = 64;
}  // namespace

void GenerateECCandCRC_512(const std::uint8_t* data, std::uint32_t* code, std::uint8_t* check)
{
    static const codes::Crc crctbl(codes::kCrc16Mcrf4xx);
    *check = static_cast<std::uint8_t>(crctbl.Compute(data, 512));
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, 512);
    std::uint32_t v = 0;
    for (int k = 0; k < 3; ++k)
        v |= p.Column(k, 1) << k | p.Column(k, 0) << (16 + k);
    for (int k = 0; k < 9; ++k)
        v |= p.Line(k, 1) << (3 + k) | p.Line(k, 0) << (19 + k);
    *code = v;
}

BBMgrLexmarkRBA::BBMgrLexmarkRBA(const SchemeArgs& args)
    : BadBlockMgr(args), m_dwReservedBlocks(m_blk_bad_max), m_dwNextReservedBlock(m_dev_blocks)
{
    dbgprintf("BBMgrLexmarkRBA: ctor\n");
}

BBMgrLexmarkRBA::~BBMgrLexmarkRBA()
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pHeaderPage[s])
            m_api_p->MemFree(m_pHeaderPage[s]);
        if (m_pdwReplBlock[s])
            m_api_p->MemFree(m_pdwReplBlock[s]);
        if (m_pPageCopy[s])
            m_api_p->MemFree(m_pPageCopy[s]);
    }
    if (m_BadBlockInfo_p)
        m_api_p->MemFree(m_BadBlockInfo_p);
    dbgprintf("BBMgrLexmarkRBA: dtor\n");
}

int BBMgrLexmarkRBA::ListPage() const
{
    if (m_mainarea_sz_bytes == 512)
        return 30;
    if (m_mainarea_sz_bytes == 2048)
        return 63;
    return -1;
}

void BBMgrLexmarkRBA::Store32(std::uint8_t* p, std::uint32_t v) const
{
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    static const int kOrder[3][4] = {{3, 2, 1, 0}, {2, 3, 0, 1}, {0, 1, 2, 3}};
    const int* order = m_dwSwapMode == 2 ? kOrder[2] : m_dwSwapMode == 1 ? kOrder[1] : kOrder[0];
    for (int i = 0; i < 4; ++i)
        p[i] = b[order[i]];
}

// ---- Set-up --------------------------------------------------------------------------

void BBMgrLexmarkRBA::Initialize()
{
    BadBlockMgr::Initialize();
    ReadDeviceIds();
    ReadReservedArea();
    ReadDataSettings();
    SetUpListPage();
    for (std::uint32_t b = m_dev_blocks - m_dwReservedBlocks; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
    AllocateBuffers();
}

// The IDs the header page carries, both required.
void BBMgrLexmarkRBA::ReadDeviceIds()
{
    if (!m_api_p->SFValueGet("Lex: Manufactory ID", &m_dwManufID))
        Raise(553, __LINE__, "Missed Special Feature 'Lex: Manufactory ID'");
    if (!m_api_p->SFValueGet("Lex: Device ID", &m_dwDeviceID))
        Raise(553, __LINE__, "Missed Special Feature 'Lex: Device ID'");
}

// R, the reserved blocks at the top (required), and the next block
// replacements are taken from, counting down from N - 1, R of them.
void BBMgrLexmarkRBA::ReadReservedArea()
{
    if (!m_api_p->SFValueGet("Lex: Number of Reserved blocks", &m_dwReservedBlocks))
        Raise(553, __LINE__, "Missed Special Feature 'Lex: Number of Reserved blocks'");
    const std::uint32_t R = m_dwReservedBlocks;
    // The header page holds the list from offset 176 and the list page from
    // its list start: both must fit into a page.
    if (R > m_dev_blocks || kHeaderList + 4ull * R > m_page_sz_bytes || ListStart() + 4ull * R > m_page_sz_bytes)
        Raise(553, __LINE__, "the value of 'Lex: Number of Reserved blocks' is over range!");
    m_api_p->SFValueGet("Lex: Next Block of Reserved Area", &m_dwNextReservedBlock);
    if (m_dwNextReservedBlock > m_dev_blocks || m_dwNextReservedBlock < R)
        Raise(553, __LINE__, "the value of 'Lex: Next Block of Reserved Area' is over range!");
}

// The data's byte swap and the error bits allowed: per block, and none in
// the no-error area.
void BBMgrLexmarkRBA::ReadDataSettings()
{
    m_api_p->SFValueGet("Lex: Data Swap Mode", &m_dwSwapMode);
    std::uint32_t v = static_cast<std::uint32_t>(m_lMaxErrBitsPerBlock);
    if (m_api_p->SFValueGet("Max Error Bits Per Block", &v))
        m_lMaxErrBitsPerBlock = static_cast<std::int32_t>(v);
    m_api_p->SFValueGet("No Error Bits Area: Start Block", &m_dwNoErrStart);
    m_api_p->SFValueGet("No Error Bits Area: Num Blocks", &m_dwNoErrBlocks);
    char line[96];
    int n = std::snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n",
                          static_cast<int>(m_lMaxErrBitsPerBlock));
    MgrLogMsg(line, n + 1);
    n = std::snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n",
                      static_cast<int>(m_dwNoErrBlocks), static_cast<int>(m_dwNoErrStart));
    MgrLogMsg(line, n + 1);
}

void BBMgrLexmarkRBA::SetUpListPage()
{
    // The list page's spare group (16 bytes, at spare 32 of 2048-byte pages).
    if (ListPage() >= 0 && m_spare_sz_bytes < (m_mainarea_sz_bytes == 2048 ? 48u : 16u))
        Raise(553, __LINE__, "Spare area too small for the list page");
    if (m_mainarea_sz_bytes == 512)
        m_dwListOffset = 15360;
    else if (m_mainarea_sz_bytes == 2048)
        m_dwListOffset = 130048;
}

void BBMgrLexmarkRBA::AllocateBuffers()
{
    const std::uint32_t R = m_dwReservedBlocks;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pdwReplBlock[s])
            m_pdwReplBlock[s] = static_cast<std::uint32_t*>(m_api_p->MemAlloc(std::max(4 * R, 4u)));
        if (!m_pHeaderPage[s])
            m_pHeaderPage[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_pdwReplBlock[s] || !m_pHeaderPage[s])
            Raise(553, __LINE__, "No Enough memory allocated\n");
        std::memset(m_pHeaderPage[s], 0xFF, m_page_sz_bytes);
        if (!m_pPageCopy[s])
            m_pPageCopy[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
    }
    if (!m_BadBlockInfo_p)
        m_BadBlockInfo_p = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_dev_blocks));
    if (!m_BadBlockInfo_p)
        Raise(32, __LINE__, "assert failed: m_BadBlockInfo_p");
}

// ---- Reading the product's list back ----------------------------------------------------

BBMARK_STYLE_E BBMgrLexmarkRBA::BB_QueryStyle()
{
    return BBMARK_TABLE;
}

int BBMgrLexmarkRBA::BB_InitialHandleBBMark()
{
    for (auto& t : m_lTableRead)
        t = -1;
    if (m_BadBlockInfo_p)
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgrLexmarkRBA::BB_TableGetNumPages()
{
    return 1;
}

int BBMgrLexmarkRBA::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index != 0)
        return 0;
    block = 0;
    if (ListPage() >= 0)
        page = ListPage();
    return 1;
}

int BBMgrLexmarkRBA::BB_TableAnalyzeResult(int index, std::uint16_t* cells[4])
{
    if (index != 0)
        return 0;
    const std::uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)))
            continue;
        std::uint8_t* buf = m_pHeaderPage[s];
        std::memset(buf, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(buf, reinterpret_cast<std::uint8_t*>(cells[s]), m_page_size + m_spare_sz, 0);
        BBMgr_SwapEndian(buf, 0, nullptr, 0);
        for (std::uint32_t j = 0; j < kReadBackEntries; ++j) {
            const std::uint8_t* e = buf + ListStart() + 4 * j;
            if (e[2] == 0xFF && e[3] == 0xFF)
                continue;
            const std::uint32_t bad = e[2] | (e[3] << 8);
            // An entry naming a block beyond the device is not a block.
            if (bad < m_dev_blocks)
                m_BadBlockInfo_p[bad] |= static_cast<std::uint8_t>(1u << s);
        }
        m_lTableRead[s] = 0;
    }
    return 1;
}

bool BBMgrLexmarkRBA::BB_GetBadBlockInfo(std::uint8_t* bb_bytes)
{
    if (!bb_bytes)
        return false;
    const std::uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_lTableRead[s] == -1)
            return false;
    std::memcpy(bb_bytes, m_BadBlockInfo_p, m_dev_blocks);
    return true;
}

// ---- Relocation and pages ------------------------------------------------------------------

int BBMgrLexmarkRBA::BadBlocksReadNotify()
{
    for (bool& r : m_bRefused)
        r = false;
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base)
        return base;
    int result = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const std::uint32_t n = m_bad_blk_num[s];
        if (n > m_dwReservedBlocks) {
            m_bRefused[s] = true;
            char line[128];
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(n), static_cast<int>(SocketNumChange(s + 1)),
                          static_cast<int>(m_dwReservedBlocks));
            m_api_p->EvtLogPost(line);
            if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
                result = 1;
            continue;
        }
        std::uint8_t* h = m_pHeaderPage[s];
        std::memset(h, 0xFF, m_page_sz_bytes);
        Store32(h + 68, (m_dwManufID & 0xFF) | (m_dwDeviceID & 0xFF) << 8);
        Store32(h + 72, m_mainarea_sz * m_pages_per_blk);
        Store32(h + 76, m_dev_blocks * m_mainarea_sz * m_pages_per_blk);
        Store32(h + 104, m_blk_bad_max);
        Store32(h + 108, m_dwListOffset);
        Store32(h + 132, m_mainarea_sz_bytes);
        for (std::uint32_t j = 0; j < n; ++j) {
            m_pdwReplBlock[s][j] = m_dwNextReservedBlock - (j + 1);
            Store32(h + kHeaderList + 4 * j,
                    (m_bad_blk_list[s][j].bad_block & 0xFFFF) << 16 | (m_pdwReplBlock[s][j] & 0xFFFF));
        }
    }
    return result;
}

std::uint32_t BBMgrLexmarkRBA::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - m_dwReservedBlocks);
}

std::uint32_t BBMgrLexmarkRBA::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgrLexmarkRBA::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    BlockNumTranslate(logical, phys, 0);
}

void BBMgrLexmarkRBA::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t)
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A refused socket has no replacements; its pages are never supplied.
        if (m_bRefused[s]) {
            phys[s] = logical;
            continue;
        }
        const std::uint32_t n = std::min(m_bad_blk_num[s], m_dwReservedBlocks);
        std::uint32_t b = logical;
        // A replacement that is listed itself is followed on; a chain that
        // comes back to a listed block has no good block to end on.
        for (std::uint32_t step = 0;; ++step) {
            std::uint32_t j = 0;
            while (j < n && m_bad_blk_list[s][j].bad_block != b)
                ++j;
            if (j == n)
                break;
            if (step == n)
                Raise(40, __LINE__, nullptr);
            b = m_pdwReplBlock[s][j];
        }
        phys[s] = b;
        if (b >= m_dev_blocks)
            Raise(40, __LINE__, nullptr);
    }
}

void BBMgrLexmarkRBA::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                  ImagePageInfo& window)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Raise(40, __LINE__, nullptr);
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_bRefused[s]) {
            mode = DATA_MODE_PER_DUT;
            data[s] = nullptr;
        }
    }
    const int list_page = ListPage();
    if (block != 0 || list_page < 0 || (page != 0 && page != std::uint32_t(list_page)))
        return;
    const bool header = page == 0;
    const std::uint32_t mb = m_mainarea_sz_bytes;
    const std::uint32_t sector = header ? 0 : ListStart();
    const std::uint32_t group = header || mb == 512 ? 0 : 32;
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_bRefused[s])
            continue;
        if (!m_pPageCopy[s])
            m_pPageCopy[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_pPageCopy[s])
            Raise(553, __LINE__, "No Enough memory allocated\n");
        std::uint8_t* p = m_pPageCopy[s];
        const std::uint8_t* h = m_pHeaderPage[s];
        std::memcpy(p, data[s], m_page_sz_bytes);
        if (header) {
            std::memcpy(p + 68, h + 68, 12);
            std::memcpy(p + 104, h + 104, 8);
            std::memcpy(p + 132, h + 132, 4);
        } else {
            const std::uint32_t n = std::min(m_bad_blk_num[s], m_dwReservedBlocks);
            std::memcpy(p + ListStart(), h + kHeaderList, 4 * n);
        }
        std::uint8_t reversed[512];
        std::memcpy(reversed, p + sector, 512);
        codes::ReverseGroups32(reversed, 512);
        std::uint32_t code = 0;
        std::uint8_t check = 0;
        GenerateECCandCRC_512(reversed, &code, &check);
        std::uint8_t* g = p + mb + group;
        g[0] = 0x00;
        g[1] = g[2] = g[3] = check;
        for (int i = 0; i < 3; ++i)
            codes::Store32LE(g + 4 + 4 * i, code);
        data[s] = p;
    }
}

int BBMgrLexmarkRBA::ErrorBitsAllowedPerSector(int block)
{
    const std::int64_t start = static_cast<std::int32_t>(m_dwNoErrStart);
    if (block >= start && block < start + static_cast<std::int32_t>(m_dwNoErrBlocks))
        return 0;
    return ErrorBitsAllowedPerPage(block);
}

int BBMgrLexmarkRBA::TotallyErrorBitsAllowedInBlock(int)
{
    return m_lMaxErrBitsPerBlock;
}
