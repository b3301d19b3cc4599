#include "bbm/schemes/reserved_area/BBMgr_Monahans.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/schemes/reserved_area/Monahans_BCH.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(108, "Monahans BBM", BBMgr_Monahans)

namespace {
// Pages below the table page that the force option leaves erased.
constexpr std::uint32_t kForcedPages = 23;
}  // namespace

const BBMgr_Monahans::Names BBMgr_Monahans::kMonahansNames = {"BBMgr_Monahans", "BBMgr_Monahans: dtor\n"};

// ---- Codes -------------------------------------------------------------------

void ECC_Monahans_6BYTE(const std::uint8_t* data, std::uint8_t code[6], std::uint32_t width)
{
    // Split the 256 little-endian words into their even-bit and odd-bit
    // streams of 256 bytes each.
    std::uint8_t stream[2][256];
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t w =
            width == 2 ? (data[2 * i] << 8) | data[2 * i + 1] : data[2 * i] | (data[2 * i + 1] << 8);
        std::uint8_t e = 0, o = 0;
        for (int b = 0; b < 8; ++b) {
            e |= static_cast<std::uint8_t>(((w >> (2 * b)) & 1u) << b);
            o |= static_cast<std::uint8_t>(((w >> (2 * b + 1)) & 1u) << b);
        }
        stream[0][i] = e;
        stream[1][i] = o;
    }
    // Address bit a = 1..3: column parity a - 1; a = 4..11: line parity a - 4.
    // Stream x, value v sits at bit 2(a - 1) + x + 22v.
    std::uint64_t v48 = 0;
    for (int x = 0; x < 2; ++x) {
        const codes::LineColumnParity p = codes::ComputeLineColumnParity(stream[x], 256);
        for (int a = 1; a <= 11; ++a)
            for (int v = 0; v < 2; ++v) {
                const unsigned bit = a <= 3 ? p.Column(a - 1, v) : p.Line(a - 4, v);
                v48 |= std::uint64_t(bit) << (2 * (a - 1) + x + 22 * v);
            }
    }
    for (int i = 0; i < 6; ++i)
        code[i] = static_cast<std::uint8_t>(v48 >> (8 * i));
}

void Compute256(const std::uint8_t* data, std::uint8_t code[3])
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, 256);
    std::uint32_t v = 0;
    // byte 0: LP(7..4, 1/0) from bit 7 down; byte 1: LP(3..0); byte 2: CP(2..0), 1 1.
    for (int k = 0; k < 8; ++k) {
        const int byte = k < 4 ? 1 : 0;
        const int shift = 2 * (k % 4);
        v |= (p.Line(k, 0) << shift | p.Line(k, 1) << (shift + 1)) << (8 * byte);
    }
    for (int k = 0; k < 3; ++k)
        v |= (p.Column(k, 0) << (2 + 2 * k) | p.Column(k, 1) << (3 + 2 * k)) << 16;
    v = ~v;
    code[0] = static_cast<std::uint8_t>(v);
    code[1] = static_cast<std::uint8_t>(v >> 8);
    code[2] = static_cast<std::uint8_t>((v >> 16) | 0x03);
}

void ECC_Monahans_2_3BByte(const std::uint8_t* data, std::uint8_t code[6])
{
    std::uint8_t half[256];
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 256; i += 2) {
            half[i] = data[256 * h + i + 1];
            half[i + 1] = data[256 * h + i];
        }
        Compute256(half, code + 3 * h);
    }
}

// ---- Set-up --------------------------------------------------------------------

void BBMgr_Monahans::Initialize()
{
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", m_names->cls, static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    ReadEarlySettings();
    if (m_spare_sz_bytes != 64)
        Raise(553, __LINE__, "Only Large page devices supportted by this BBM now");
    ReadAreaSettings();

    for (std::uint32_t b = m_dev_blocks - m_dwReservedBlocks; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();

    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pdwReplBlock[s])
            m_pdwReplBlock[s] =
                static_cast<std::uint32_t*>(m_api_p->MemAlloc(std::max<std::uint32_t>(4 * m_dwReservedBlocks, 4)));
        if (!m_pTablePage[s]) {
            m_pTablePage[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_dev_page_sz_bytes));
            if (m_pTablePage[s])
                std::memset(m_pTablePage[s], 0xFF, m_dev_page_sz_bytes);
        }
        if (!m_pdwReplBlock[s] || !m_pTablePage[s])
            Raise(553, __LINE__, "No Enough memory allocated\n");
    }
}

void BBMgr_Monahans::ReadAreaSettings()
{
    if (!m_api_p->SFValueGet("MON: Number of Reserved blocks", &m_dwReservedBlocks))
        Raise(553, __LINE__, "Missed Special Feature 'MON: Number of Reserved blocks'");
    if (m_dwReservedBlocks > m_dev_blocks)
        Raise(553, __LINE__, "the value of 'MON: Number of Reserved blocks' is over range!");
    if (4ull * m_dwReservedBlocks + 4 >= m_mainarea_sz_bytes)
        Raise(553, __LINE__, "No Enough space for the BB table\n");
    dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_dwReservedBlocks));

    std::uint32_t spare = 0;
    m_api_p->SFValueGet(m_spec_func_spare_area_type, &spare);
    if (spare) {
        m_bUpdateEcc = true;
        dbgprintf("Need to Update ECC field\n");
    }
    std::uint32_t force = 0;
    if (m_api_p->SFValueGet("MON: Force filling FF to reserved bad block tables", &force))
        m_bForceFillFF = force == 1;
    m_api_p->SFValueGet("MON: Next Block of Reserved Area", &m_dwNextReservedBlock);
    // The reserve ends at N and holds R blocks: it must lie on the device.
    if (m_dwNextReservedBlock > m_dev_blocks || m_dwNextReservedBlock < m_dwReservedBlocks)
        Raise(553, __LINE__, "the value of 'MON: Next Block of Reserved Area' is over range!");
}

BBMgr_Monahans::~BBMgr_Monahans()
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pdwReplBlock[s])
            m_api_p->MemFree(m_pdwReplBlock[s]);
        if (m_pTablePage[s])
            m_api_p->MemFree(m_pTablePage[s]);
    }
    dbgprintf("%s", m_names->dtor);
}

// ---- Bad blocks ----------------------------------------------------------------

std::uint32_t BBMgr_Monahans::CountListed(int s, std::int64_t lo, std::int64_t hi) const
{
    std::uint32_t n = 0;
    for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j) {
        const std::int64_t b = m_bad_blk_list[s][j].bad_block;
        if (b >= lo && b < hi)
            ++n;
    }
    return n;
}

std::uint32_t BBMgr_Monahans::Replacement(int s, std::uint32_t k) const
{
    // The k-th block below N not listed for the socket, N - 1 counting first.
    const std::int64_t top = m_dwNextReservedBlock;
    std::int64_t t = top - k;
    for (;;) {
        const std::int64_t next = top - k - CountListed(s, t, top);
        if (next == t)
            break;
        t = next;
    }
    return t < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(t);
}

void BBMgr_Monahans::BuildTable(int s)
{
    const std::uint32_t n = m_bad_blk_num[s];
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t b = m_bad_blk_list[s][j].bad_block;
        const std::uint32_t k = CountListed(s, 0, std::int64_t(b) + 1);
        m_pdwReplBlock[s][j] = Replacement(s, k);
    }
    std::uint8_t* page = m_pTablePage[s];
    std::memset(page, 0xFF, m_dev_page_sz_bytes);
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        if (BadWidthIsError())
            Raise(553, __LINE__, "Not Supportted A\n");
        dbgprintf("Not Supportted A\n");
        return;
    }
    auto put16 = [&](std::uint32_t at, std::uint32_t v) {
        At(page, at) = static_cast<std::uint8_t>(v);
        At(page, at + 1) = static_cast<std::uint8_t>(v >> 8);
    };
    At(page, 0) = 'N';
    At(page, 1) = 'R';
    put16(2, n);
    const std::int64_t unused_from = std::int64_t(m_dwNextReservedBlock) - m_dwReservedBlocks;
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t b = m_bad_blk_list[s][j].bad_block;
        put16(4 + 4 * j, b);
        put16(6 + 4 * j, b >= unused_from ? 0xFFFF : m_pdwReplBlock[s][j]);
    }
}

int BBMgr_Monahans::BadBlocksReadNotify()
{
    const int base = BadBlockMgr::BadBlocksReadNotify();
    if (base)
        return base;
    int result = PreCheckSockets() ? 1 : 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        SocketPassBegins(s);
        if (m_bad_blk_num[s] > m_dwReservedBlocks) {
            char line[128];
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(m_bad_blk_num[s]), static_cast<int>(SocketNumChange(s + 1)),
                          static_cast<int>(m_dwReservedBlocks));
            m_api_p->EvtLogPost(line);
            if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<std::uint8_t>(1u << s), 0, 1) == 0)
                result = 1;
            // No table for this socket: its blocks stay where they are.
            for (std::uint32_t j = 0; j < m_dwReservedBlocks; ++j)
                m_pdwReplBlock[s][j] = m_bad_blk_list[s][j].bad_block;
            continue;
        }
        BuildTable(s);
    }
    return result;
}

// ---- Translation and pages -------------------------------------------------------

std::uint32_t BBMgr_Monahans::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - m_dwReservedBlocks);
}

std::uint32_t BBMgr_Monahans::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgr_Monahans::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_Monahans::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4], std::uint32_t /*start*/)
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = logical;
        // The replacement list holds R entries.
        const std::uint32_t n = std::min(m_bad_blk_num[s], m_dwReservedBlocks);
        for (std::uint32_t j = 0; j < n; ++j) {
            if (m_bad_blk_list[s][j].bad_block == logical) {
                phys[s] = m_pdwReplBlock[s] ? m_pdwReplBlock[s][j] : logical;
                break;
            }
        }
        if (phys[s] >= m_dev_blocks)
            Raise(40, __LINE__, nullptr);
    }
}

void BBMgr_Monahans::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                 ImagePageInfo& window)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Raise(40, __LINE__, nullptr);
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    const std::uint32_t last = m_pages_per_blk - 1;
    if (block != 0 || page + kForcedPages + 1 < m_pages_per_blk)
        return;
    if (page == last) {
        mode = DATA_MODE_PER_DUT;
        const std::uint32_t from = 4 + 4 * m_dwReservedBlocks;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            std::uint8_t* table = m_pTablePage[s];
            if (from < m_dev_page_sz_bytes)
                std::memcpy(table + from, data[s] + from, m_dev_page_sz_bytes - from);
            WriteTableCode(table);
            data[s] = table;
        }
        return;
    }
    if (LeaveBelowTableErased()) {
        mode = DATA_MODE_ALL_DUTS;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = nullptr;
    }
}

// ---- Table-page codes --------------------------------------------------------------

void BBMgr_Monahans::WriteTableCode(std::uint8_t* page)
{
    if (m_bUpdateEcc)
        WriteSixByteCodes(page);
}

// Sectors whose code of `bytes` bytes at spare offset first + step * k still
// fits into the spare area; a main area above 2048 bytes has more sectors
// than the 64-byte spare area holds codes for.
static std::uint32_t CodedSectors(std::uint32_t main, std::uint32_t spare, std::uint32_t first, std::uint32_t step,
                                  std::uint32_t bytes)
{
    std::uint32_t k = 0;
    while (k < main / 512 && first + step * k + bytes <= spare)
        ++k;
    return k;
}

void BBMgr_Monahans::WriteSixByteCodes(std::uint8_t* page)
{
    const std::uint32_t n = CodedSectors(m_mainarea_sz_bytes, m_spare_sz_bytes, 40, 6, 6);
    for (std::uint32_t k = 0; k < n; ++k) {
        std::uint8_t code[6];
        ECC_Monahans_6BYTE(page + 512 * k, code, m_dev_word_size);
        for (std::uint32_t i = 0; i < 6; ++i)
            At(page, m_mainarea_sz_bytes + 40 + 6 * k + i) = code[i];
    }
}

void BBMgr_Monahans::WriteOnChipRoom(std::uint8_t* page)
{
    const std::uint32_t n = CodedSectors(m_mainarea_sz_bytes, m_spare_sz_bytes, 8, 16, 8);
    for (std::uint32_t k = 0; k < n; ++k)
        for (std::uint32_t i = 8; i < 16; ++i)
            At(page, m_mainarea_sz_bytes + 16 * k + i) = 0xFF;
}

void BBMgr_Monahans::WriteBootRomCode(std::uint8_t* page, const std::uint8_t* data)
{
    // The code covers the first 2,080 bytes of the page.
    if (m_dev_page_sz_bytes < BCH::kDataBytes)
        Raise(553, __LINE__, "Page too small for the boot ROM code");
    std::uint8_t code[BCH::kParityBytes];
    CalBootRomEcc(data, code);
    for (std::uint32_t i = 0; i < BCH::kParityBytes; ++i)
        At(page, m_mainarea_sz_bytes + 32 + i) = code[BCH::kParityBytes - 1 - i];
}
