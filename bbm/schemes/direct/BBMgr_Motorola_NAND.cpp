#include "bbm/schemes/direct/BBMgr_Motorola_NAND.h"

#include <algorithm>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/codes/hamming.h"
#include "bbm/mark_table.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

const char BBMgr_Motorola_NAND::NFI_MARKER[4] = {'f', 'N', '0', 'i'};
const char BBMgr_Motorola_NAND::BBT0_MARKER[4] = {'b', 'B', '0', 't'};
const char BBMgr_Motorola_NAND::BBT1_MARKER[4] = {'t', '1', 'B', 'b'};
const char BBMgr_Motorola_NAND::BBM0_MARKER[4] = {'b', 'B', '0', 'm'};
const char BBMgr_Motorola_NAND::BBM1_MARKER[4] = {'m', '1', 'B', 'b'};

namespace {

using codes::ParityBit;

constexpr std::uint32_t kTemplateEntries = 64;
constexpr std::uint32_t kCodeSpare = 40;  // spare byte of the first sector code
constexpr std::uint32_t kMaxBlocks = 8192;

// The code as a 24-bit value, code[0] in bits 0-7: column parities of bit
// index values 1, 2, 4 and 8, then line parities of word index values 1 to
// 128; primed (index bit clear) in code[0] and the low half of code[2].
// Word index bit k is byte-address bit k + 1; bit index value 8 is byte-
// address bit 0, set for the high byte of a word (width 1: the odd byte,
// width 2: the even byte).
struct Layout {
    ParityBit bits[24];
};

constexpr Layout MakeLayout(int width)
{
    Layout l{};
    const std::uint8_t hi = width == 1 ? 1 : 0;
    for (int sel = 0; sel < 2; ++sel) {
        const int base = sel ? 8 : 0;
        for (int k = 0; k < 3; ++k)
            l.bits[base + k] = {ParityBit::kColumn, std::uint8_t(k), std::uint8_t(sel)};
        l.bits[base + 3] = {ParityBit::kLine, 0, std::uint8_t(sel ? hi : 1 - hi)};
        for (int k = 0; k < 4; ++k)
            l.bits[base + 4 + k] = {ParityBit::kLine, std::uint8_t(k + 1), std::uint8_t(sel)};
        for (int k = 0; k < 4; ++k)
            l.bits[16 + (sel ? 4 : 0) + k] = {ParityBit::kLine, std::uint8_t(k + 5), std::uint8_t(sel)};
    }
    return l;
}

constexpr Layout kLayout8 = MakeLayout(1);
constexpr Layout kLayout16 = MakeLayout(2);

}  // namespace

BBMgr_Motorola_NAND::BBMgr_Motorola_NAND(const SchemeArgs& args)
    : BadBlockMgr(args), m_wMarkerLen(sizeof BBM1_MARKER), m_dwReserveTop(m_dev_blocks - m_blk_bad_max - 1)
{}

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND()
{
    if (m_pBlankPage)
        m_api_p->MemFree(m_pBlankPage);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pBBT[s])
            m_api_p->MemFree(m_pBBT[s]);
        if (m_pBBM[s])
            m_api_p->MemFree(m_pBBM[s]);
    }
    if (m_pSpecialBBmark)
        m_api_p->MemFree(m_pSpecialBBmark);
}

void BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(const u8* data, u8 code[3], int width)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, 512);
    const u32 v = codes::PackParities(p, (width == 2 ? kLayout16 : kLayout8).bits, 24);
    code[0] = static_cast<u8>(v);
    code[1] = static_cast<u8>(v >> 8);
    code[2] = static_cast<u8>(v >> 16);
}

void BBMgr_Motorola_NAND::Initialize()
{
    BadBlockMgr::Initialize();
    const u32 mb = MainBytes();
    const u32 pb = m_page_sz_bytes;
    // The layout needs the reserve and the five table blocks below the
    // device top, and room in the spare area for the codes and the marker.
    if (m_dev_blocks <= m_blk_bad_max + 5 || mb < 512 || m_spare_sz_bytes < kCodeSpare + 3 * (mb / 512) + m_wMarkerLen)
        Raise(553, __LINE__, "Device geometry does not hold the BBT and BBM table blocks");
    m_dwBBTPages = (m_dev_blocks + 4 * mb - 1) / (4 * mb);
    const u32 q = (2 * m_dev_blocks) / mb;
    m_dwBBMPages = q + ((q < 1024 && m_page_size > 512) ? 1 : 0);
    if (!m_pBlankPage)
        m_pBlankPage = static_cast<u8*>(m_api_p->MemAlloc(pb));
    if (!m_pBlankPage)
        Raise(553, __LINE__, "Unable to allocate Blank Page memory");
    std::memset(m_pBlankPage, 0xFF, pb);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pBBM[s])
            m_pBBM[s] = static_cast<u8*>(m_api_p->MemAlloc(m_dwBBMPages * pb));
        if (!m_pBBM[s])
            Raise(553, __LINE__, "Unable to allocate BBM table memory");
        if (!m_pBBT[s])
            m_pBBT[s] = static_cast<u8*>(m_api_p->MemAlloc(m_dwBBTPages * pb));
        if (!m_pBBT[s])
            Raise(553, __LINE__, "Unable to allocate BBT table memory");
    }
    if (m_img_blocks > m_dev_blocks)
        Raise(553, __LINE__, "Image blks exceed device blks");
    if (m_pSpecialBBmark)
        return;
    const MarkTableSettings marks = ReadMarkTableSettings(m_api_p);
    // The offset indexes the template, whose last entry is its end.
    if (marks.valid && marks.offset >= kTemplateEntries - 1)
        Raise(553, __LINE__, "the value of 'Bad Block Marker Offset' is over range!");
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(553, __LINE__, "device data width specified niether 16 nor 8!?");
    u16* t = static_cast<u16*>(m_api_p->MemAlloc(2 * kTemplateEntries));
    if (!t)
        Raise(553, __LINE__, "Unable to allocate the bad block mark table");
    FillMarkTable(t, kTemplateEntries, m_dev_word_size, m_page_size, marks);
    m_pSpecialBBmark = t;
}

BBMgr_Motorola_NAND::u32 BBMgr_Motorola_NAND::NumBlocksProgGet()
{
    return std::min(m_img_blocks, m_dev_blocks - std::min(m_dev_blocks, m_blk_bad_max));
}

bool BBMgr_Motorola_NAND::Listed(int s, u32 block) const
{
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

BBMgr_Motorola_NAND::u32 BBMgr_Motorola_NAND::TopGood(int s, u32 n) const
{
    u32 b = m_dev_blocks;
    for (u32 found = 0; b-- > 0;)
        if (!Listed(s, b) && found++ == n)
            return b;
    return 0;
}

int BBMgr_Motorola_NAND::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) {
        const u32 l = m_img_blocks - std::min(m_img_blocks, m_blk_bad_max);
        if (l >= 5)
            for (u32 b = l - 5; b < l; ++b)
                m_api_p->BlockEnableSet(1, b, 1);
        for (u32 b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
            m_api_p->BlockEnableSet(0, b, 1);
            m_api_p->BlockEnableSet(1, b, 0);
        }
        MapTableGenerate();
    }
    m_api_p->BlockEnableCommit();
    return result;
}

void BBMgr_Motorola_NAND::MapTableGenerate()
{
    if (m_dev_blocks > kMaxBlocks)
        Raise(553, __LINE__, "BBM table is larger than one block");
    const u32 pb = m_page_sz_bytes;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_pBBM[s], 0xFF, m_dwBBMPages * pb);
        std::memset(m_pBBT[s], 0xFF, m_dwBBTPages * pb);
        for (u32 j = 0; j < m_bad_blk_num[s]; ++j) {
            const u32 e = m_bad_blk_list[s][j].bad_block;
            UPDATE_BBT(e, m_pBBT[s]);
            if (e + 6 <= m_dev_blocks - m_blk_bad_max) {
                const u32 r = FindReplacement(e, static_cast<u16>(j), s);
                m_bad_blk_list[s][j].repl_block = r;
                UPDATE_BBM(e, m_pBBM[s], r);
            }
        }
    }
}

BBMgr_Motorola_NAND::u32 BBMgr_Motorola_NAND::FindReplacement(u32 /*block*/, u16 index, int socket)
{
    u32 count = 0;
    for (u32 b = ReserveStart(); b < m_dev_blocks; ++b)
        if (!Listed(socket, b) && ++count == u32(index) + 1)
            return b;
    Raise(553, __LINE__, "No replacement block left in the reserve");
}

void BBMgr_Motorola_NAND::UPDATE_BBT(u32 block, u8* table)
{
    // Two-bit cells, 00 bad, over the table's pages: each page's main area
    // holds the cells of the next 4 * mb blocks.
    bbt::Cells cells;
    cells.swap16 = m_dev_word_size != 1;
    const u32 per_page = bbt::CellsPerByte(cells) * MainBytes();
    const u32 page = block / per_page;
    if (page >= m_dwBBTPages)
        Raise(553, __LINE__, "Bad BBT table");
    bbt::MarkBad(cells, table + page * m_page_sz_bytes, block % per_page);
}

void BBMgr_Motorola_NAND::UPDATE_BBM(u32 block, u8* table, u32 replacement)
{
    const u32 mb = MainBytes();
    u8* entry = table + (block / (mb / 2)) * m_page_sz_bytes + (2 * block) % mb;
    const u32 v = replacement - ReserveStart();
    if (m_dev_word_size == 1) {
        entry[0] = static_cast<u8>(v);
        entry[1] = static_cast<u8>(v >> 8);
    } else {
        entry[0] = static_cast<u8>(v >> 8);
        entry[1] = static_cast<u8>(v);
    }
}

void BBMgr_Motorola_NAND::InsertTableMarker(u32 logical, u8* page)
{
    static const char* const kMarkers[5] = {NFI_MARKER, BBT0_MARKER, BBT1_MARKER, BBM0_MARKER, BBM1_MARKER};
    page[MainBytes() + 1] = 0x00;
    std::memcpy(page + m_page_sz_bytes - m_wMarkerLen, kMarkers[logical - FirstTableBlock()], m_wMarkerLen);
}

void BBMgr_Motorola_NAND::WriteCodes(u8* page) const
{
    const u32 sectors = MainBytes() / 512;
    u8* spare = page + MainBytes() + kCodeSpare;
    if (m_dev_word_size == 1) {
        for (u32 j = 0; j < sectors; ++j)
            ECC_Hamming_3BYTE(page + 512 * j, spare + 3 * j, 1);
        return;
    }
    // Sector pairs; the six code bytes as bus words stored high byte first.
    for (u32 j = 0; j + 1 < sectors; j += 2) {
        u8 a[3], b[3];
        ECC_Hamming_3BYTE(page + 512 * j, a, 2);
        ECC_Hamming_3BYTE(page + 512 * (j + 1), b, 2);
        const u8 out[6] = {a[1], a[0], b[0], a[2], b[2], b[1]};
        std::memcpy(spare + 3 * j, out, 6);
    }
}

void BBMgr_Motorola_NAND::BlockNumTranslate(u32 logical, u32 phys[4])
{
    const u32 first = m_img_blocks >= m_blk_bad_max + 5 ? FirstTableBlock() : 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = logical;
        if (logical < first) {
            for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
                if (m_bad_blk_list[s][i].bad_block == logical) {
                    phys[s] = m_bad_blk_list[s][i].repl_block;
                    break;
                }
        } else if (logical < first + 5 && m_img_blocks >= m_blk_bad_max + 5) {
            phys[s] = TopGood(s, logical - first);
        }
        // Blocks between the table blocks and the program range stay in place.
    }
}

void BBMgr_Motorola_NAND::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (m_img_blocks < m_blk_bad_max + 5 || block < FirstTableBlock() || block >= FirstTableBlock() + 5) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        return;
    }
    const bool bbm = block >= FirstTableBlock() + 3;
    const u32 pages = bbm ? m_dwBBMPages : m_dwBBTPages;
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (page >= pages) {
            data[s] = m_pBlankPage;
            continue;
        }
        u8* p = (bbm ? m_pBBM[s] : m_pBBT[s]) + page * m_page_sz_bytes;
        WriteCodes(p);
        if (page == 0)
            InsertTableMarker(block, p);
        data[s] = p;
    }
}

BBM_REGISTER(174, "Motorola NAND", BBMgr_Motorola_NAND)
