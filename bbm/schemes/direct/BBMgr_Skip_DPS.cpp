#include "bbm/schemes/direct/BBMgr_Skip_DPS.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {

using codes::ParityBit;
using namespace codes::layout;

// The 24 code bits: word-index bit j is byte-address bit j + 1, bit
// position bits 0-2 are the column bits and bit 3 is byte-address bit 0.
constexpr ParityBit kWordLayout[24] = {
    L(1, 0), L(1, 1), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1), L(6, 0), L(6, 1),
    L(7, 0), L(7, 1), L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1), L(0, 0), L(0, 1),
};

// Data offsets of the block-number fields; page offset = data offset plus
// 16 spare bytes for every sector before it.
constexpr std::uint32_t kRootField = 52;
constexpr std::uint32_t kCountField = 68;
constexpr std::uint32_t kTopField = 824;

std::uint32_t PageOffset(std::uint32_t data_offset)
{
    return data_offset + 16 * (data_offset / 512);
}

std::uint32_t TableOffset(int j)
{
    return PageOffset(104 + 48 * std::uint32_t(j));
}

}  // namespace

BBMgr_Skip_DPS::~BBMgr_Skip_DPS()
{
    for (u8* p : m_pDPSPage)
        if (p)
            m_api_p->MemFree(p);
    dbgprintf("BBMgr_Skip_DPS: dtor\n");
}

BBMgr_Skip_DPS::u32 BBMgr_Skip_DPS::make_ecc_256word(const u8* data)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, 512);
    return ~codes::PackParities(p, kWordLayout, 24) & 0xFFFFFF;
}

void BBMgr_Skip_DPS::Initialize()
{
    BadBlockMgr::Initialize();
    if (!m_pSpecialBBmark) {
        if (m_dev_word_size != 1)
            Raise(553, __LINE__, "device data width specified niether 16 nor 8!?");
        // 0xFF at spare byte 0 or 53 accepts the image page.
        m_pSpecialBBmark = NewTemplate(56);
        if (m_pSpecialBBmark) {
            m_pSpecialBBmark[0] = BBMARK_LOW_GOOD;
            m_pSpecialBBmark[53] = BBMARK_LOW_GOOD;
            m_pSpecialBBmark[54] = BBMARK_END;
        }
    }
    // The DPS page is patched as four 528-byte sectors.
    if (m_page_sz_bytes < kDpsPageBytes)
        Raise(553, __LINE__, "DPS page needs 2112 bytes per page");
    for (u8*& p : m_pDPSPage) {
        if (!p)
            p = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!p)
            Raise(553, __LINE__, "Allocation of DPS Failed.");
    }
}

BBMgr_Skip_DPS::u32 BBMgr_Skip_DPS::NumBlocksReadGet()
{
    const u32 p = NumBlocksProgGet();
    return p >= 4 ? p - 4 : 0;
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 logical, u32 phys[4], u32 start)
{
    const u32 p = NumBlocksProgGet();
    if (p < 4 || logical < p - 4 || logical >= p) {
        DirectSkip::BlockNumTranslate(logical, phys, start);
        return;
    }
    // DPS block d (1 = the last image block) on the d-th good block from
    // the top: pass the listed blocks at or above the current candidate.
    const u32 d = p - logical;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 block = m_dev_blocks - d;
        for (u32 i = m_bad_blk_num[s]; i-- > 0;) {
            if (m_bad_blk_list[s][i].bad_block < block)
                break;
            --block;
        }
        phys[s] = block;
    }
}

void BBMgr_Skip_DPS::PatchPage(int s, const u8* image)
{
    u8* page = m_pDPSPage[s];
    std::memcpy(page, image, m_page_sz_bytes);
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const u32 count = m_bad_blk_num[s];

    // The root block: logical, moved past the bad blocks up to it.
    u32 v = codes::Load32LE(page + PageOffset(kRootField));
    for (u32 i = 0; i < count && list[i].bad_block <= v; ++i)
        ++v;
    codes::Store32LE(page + PageOffset(kRootField), v);
    codes::Store32LE(page + PageOffset(kCountField), count);

    // The block table: its ascending head is translated.
    u32 t[15];
    for (int j = 0; j < 15; ++j)
        t[j] = codes::Load32LE(page + TableOffset(j));
    int n = 14;
    for (int i = 1; i < 15; ++i)
        if (t[i] <= t[i - 1]) {
            n = i;
            break;
        }
    for (u32 k = 0; k < count; ++k)
        for (int i = 0; i < n; ++i)
            if (list[k].bad_block <= t[i])
                ++t[i];
    for (int j = 0; j < n; ++j)
        codes::Store32LE(page + TableOffset(j), t[j]);

    // A block counted from the top moves down past the bad blocks above it.
    u32 top = codes::Load32LE(page + PageOffset(kTopField));
    for (u32 k = count; k-- > 0;)
        if (list[k].bad_block >= top)
            --top;
    codes::Store32LE(page + PageOffset(kTopField), top);

    for (u32 k = 0; k < 4; ++k) {
        const u32 c = make_ecc_256word(page + kSector * k);
        page[kSector * k + 518] = static_cast<u8>(c);
        page[kSector * k + 519] = static_cast<u8>(c >> 8);
        page[kSector * k + 520] = static_cast<u8>(c >> 16);
    }
}

void BBMgr_Skip_DPS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    const u32 p = NumBlocksProgGet();
    if (page != 0 || p < 4 || block < p - 4 || block >= p)
        return;
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        PatchPage(s, image);
        data[s] = m_pDPSPage[s];
    }
}

BBM_REGISTER(84, "Skip with DPS", BBMgr_Skip_DPS)
