#include "bbm/schemes/reserved_area/BBMgr_Datalight_v33.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/crc.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(206, "Datalight FlashFX Pro 3.3", BBMgrDatalight_v33)

namespace {
const char kSignature[] = "dBBM5.00";
}  // namespace

std::uint32_t NANDCalcSwEcc(const std::uint8_t* data, std::uint32_t length)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, length < 512 ? length : 512);
    std::uint32_t r = p.Column(0, 1) | p.Column(1, 1) << 1 | p.Column(2, 1) << 2 | p.Column(0, 0) << 12 |
                      p.Column(1, 0) << 13 | p.Column(2, 0) << 14;
    for (int j = 0; j < 9; ++j)
        r |= p.Line(j, 1) << (3 + j) | p.Line(j, 0) << (15 + j);
    return r;
}

void BBMgrDatalight_v33::Initialize()
{
    TakeReserveSettings(ReadReserveSettings());
    ReadVariantSettings();
    BadBlockMgr::Initialize();
    AllocateBuffers();
    const std::uint32_t header = HeaderLogical();
    PostReservedArea(header);
    EnableBlocks(header);
    m_api_p->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

BBMgrDatalight_v33::ReserveSettings BBMgrDatalight_v33::ReadReserveSettings() const
{
    ReserveSettings r{0, m_dwSerialNumber};
    r.has_max_allowed = m_api_p->SFValueGet("BB: max allowed", &r.max_allowed) != 0;
    m_api_p->SFValueGet("Serial Number", &r.serial_number);
    return r;
}

// The reserved blocks: "BB: max allowed" when below the device's blocks,
// else the variant's share of them; two more hold the header.
void BBMgrDatalight_v33::TakeReserveSettings(const ReserveSettings& r)
{
    m_dwReserved = m_dev_blocks * ReserveFactor() / 1024;
    if (r.has_max_allowed && r.max_allowed < m_dev_blocks)
        m_dwReserved = r.max_allowed;
    m_blk_bad_max = m_dwReserved;
    m_ReservedAreaBlocks = m_dwReserved + 2;
    dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", m_blk_bad_max, m_ReservedAreaBlocks);
    m_dwSerialNumber = r.serial_number;
    dbgprintf("Serial Number = 0x%X\n", m_dwSerialNumber);
}

// Each socket's header (with a page behind it) and page buffer.
void BBMgrDatalight_v33::AllocateBuffers()
{
    m_dwHeaderSize = 4 * (m_dwReserved + 2) + 48;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pHeaderBuf[s])
            m_pHeaderBuf[s] = new (std::nothrow) std::uint8_t[m_dwHeaderSize + m_dev_page_sz_bytes];
        if (!m_pPageBuf[s])
            m_pPageBuf[s] = new (std::nothrow) std::uint8_t[m_dev_page_sz_bytes];
        if (!m_pHeaderBuf[s] || !m_pPageBuf[s])
            Raise(553, __LINE__, "NO enough memory gotten\n");
        std::memset(m_pHeaderBuf[s], 0xFF, m_dwHeaderSize + m_dev_page_sz_bytes);
        std::memset(m_pPageBuf[s], 0xFF, m_dev_page_sz_bytes);
    }
}

// What the reserved area costs the image, in the job's log.
void BBMgrDatalight_v33::PostReservedArea(std::uint32_t header)
{
    char line[320];
    if (m_img_blocks < m_dev_blocks) {
        std::snprintf(line, sizeof line,
                      "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips "
                      "has #%d blocks, Please note the block#%dth within your data file have to be "
                      "empty, otherwise this BBM CANNOT work properly!\n",
                      static_cast<int>(m_img_blocks), static_cast<int>(m_dev_blocks), static_cast<int>(header));
        m_api_p->EvtLogPost(line);
    }
    std::snprintf(line, sizeof line,
                  "Please note the blocks from #%d to #%d of data file will be truncated as this "
                  "is bad block reserved area!\n",
                  static_cast<int>(m_dev_blocks - m_dwReserved), static_cast<int>(m_dev_blocks - 1));
    m_api_p->EvtLogPost(line);
}

// The image's blocks in the reserved area off, but the header's on.
void BBMgrDatalight_v33::EnableBlocks(std::uint32_t header)
{
    for (std::uint32_t b = m_dev_blocks - m_dwReserved; b < m_dev_blocks; ++b)
        if (b < m_img_blocks && b != header)
            m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableSet(1, header, 1);
    m_api_p->BlockEnableCommit();
}

BBMgrDatalight_v33::~BBMgrDatalight_v33()
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        delete[] m_pHeaderBuf[s];
        delete[] m_pPageBuf[s];
    }
    dbgprintf("%s", m_dtorText);
}

void BBMgrDatalight_v33::NewImageDataNotify() {}
std::uint32_t BBMgrDatalight_v33::NumBlocksProgGet()
{
    return m_img_blocks;
}
std::uint32_t BBMgrDatalight_v33::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

int BBMgrDatalight_v33::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base)
        return base;
    const std::int64_t D = m_dev_blocks;
    const std::int64_t reserve = D - m_dwReserved;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        auto listed = [&](std::int64_t b) {
            for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j)
                if (m_bad_blk_list[s][j].bad_block == b)
                    return true;
            return false;
        };
        auto report = [&](const char* fmt) {
            char line[64];
            std::snprintf(line, sizeof line, fmt, s);
            m_api_p->EvtLogPost(line);
            return m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0;
        };
        std::int64_t first = D - 1;
        while (first > 0 && listed(first))
            --first;
        if (first <= reserve && report("FAILED to found m_HeaderPhyBlockNext at dut%d"))
            return 1;
        std::int64_t second = first - 1;
        while (second > 0 && listed(second))
            --second;
        if (second < reserve && report("FAILED to found m_HeaderPhyBlock at dut%d"))
            return 1;
        const std::uint32_t hi = static_cast<std::uint32_t>(first);
        const std::uint32_t lo = static_cast<std::uint32_t>(second < 0 ? 0 : second);
        m_HeaderPhyBlockNext[s] = HeaderIsHighest() ? lo : hi;
        m_HeaderPhyBlock[s] = HeaderIsHighest() ? hi : lo;

        std::int64_t cursor = D - 1;
        for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j) {
            BB_LIST_ENTRY& e = m_bad_blk_list[s][j];
            if (e.bad_block > reserve) {
                e.repl_block = e.bad_block;
                continue;
            }
            while (cursor >= 0 && (cursor == hi || cursor == lo || listed(cursor)))
                --cursor;
            e.repl_block = cursor < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(cursor);
            --cursor;
        }
    }
    return BMPBufferGenerate() ? 1 : 0;
}

std::uint32_t BBMgrDatalight_v33::BMPBufferGenerate()
{
    const std::uint32_t H = m_dwHeaderSize;
    const std::uint32_t entries = m_dwReserved + 2;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* h = m_pHeaderBuf[s];
        if (!h)
            Raise(553, __LINE__, "NO enough memory gotten\n");
        std::memset(h, 0xFF, H);
        std::memcpy(h, kSignature, 8);
        codes::Store32LE(h + 8, m_dwSerialNumber);
        codes::Store32LE(h + 12, 12);
        codes::Store16LE(h + 16, static_cast<std::uint16_t>(m_pages_per_blk));
        std::uint8_t log2 = 0;
        while ((1u << log2) < m_mainarea_sz_bytes)
            ++log2;
        h[18] = log2;
        h[19] = 0;
        codes::Store16LE(h + 20, static_cast<std::uint16_t>(entries));
        codes::Store16LE(h + 22, 0);
        codes::Store32LE(h + 24, m_dev_blocks - entries);
        codes::Store32LE(h + 28, entries);
        codes::Store32LE(h + 32, 1);
        codes::Store32LE(h + 36, m_HeaderPhyBlockNext[s] & 0xFFFFFF);
        codes::Store32LE(h + 40, 0);
        codes::Store32LE(h + 44, 0);
        // Entry of block D - k; a block outside the table is not named.
        auto put = [&](std::uint32_t block, std::uint32_t v) {
            const std::uint32_t k = m_dev_blocks - block;
            if (block < m_dev_blocks && k >= 1 && k <= entries)
                codes::Store32LE(h + 44 + 4 * k, v);
        };
        for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j)
            put(m_bad_blk_list[s][j].repl_block, m_bad_blk_list[s][j].bad_block & 0x0FFFFFFF);
        put(m_HeaderPhyBlock[s], 0x10000000 | (m_HeaderPhyBlock[s] & 0x0FFFFFFF));
        put(m_HeaderPhyBlockNext[s], 0x10000000 | (m_HeaderPhyBlockNext[s] & 0x0FFFFFFF));
        static const codes::Crc crc(codes::kCrc32);
        codes::Store32LE(h + 44, crc.Compute(h, H));
        if (m_dev_word_size == 2)
            codes::SwapPairs16(h, H);
    }
    return 0;
}

void BBMgrDatalight_v33::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    if (logical == HeaderLogical()) {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = m_HeaderPhyBlock[s];
        dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
                  static_cast<int>(m_HeaderPhyBlock[0]), static_cast<int>(m_HeaderPhyBlock[1]),
                  static_cast<int>(m_HeaderPhyBlock[2]), static_cast<int>(m_HeaderPhyBlock[3]));
        return;
    }
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = logical;
        for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j)
            if (m_bad_blk_list[s][j].bad_block == logical) {
                phys[s] = m_bad_blk_list[s][j].repl_block;
                break;
            }
    }
}

void BBMgrDatalight_v33::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                     ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const std::uint32_t mb = m_mainarea_sz_bytes;
    if (block != HeaderLogical() || std::uint64_t(page) * mb >= m_dwHeaderSize)
        return;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* p = m_pPageBuf[s];
        std::memcpy(p, data[s], m_dev_page_sz_bytes);
        std::memcpy(p, m_pHeaderBuf[s] + page * mb, mb);
        FinishHeaderPage(p);
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_pPageBuf[s];
}

void BBMgrDatalight_v33::WriteSectorCodes(std::uint8_t* page, std::uint32_t from)
{
    const std::uint32_t mb = m_mainarea_sz_bytes;
    for (std::uint32_t k = 0; k < mb / 512; ++k) {
        const std::uint32_t c = ~NANDCalcSwEcc(page + 512 * k, 512);
        for (std::uint32_t i = 0; i < 3; ++i)
            if (from + 3 * k + i < m_spare_sz_bytes)
                At(page, mb + from + 3 * k + i) = static_cast<std::uint8_t>(c >> (8 * i));
    }
}
