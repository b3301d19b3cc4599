#include "bbm/schemes/skip_custom/BBMgr_Skip_With_Block0_BBT.h"

#include <algorithm>
#include <cstring>

#include "AlgorithmTypes.h"
#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(307, "Skip With Block0 BBT", BBMgr_Skip_With_Block0_BBT)

namespace {

constexpr std::uint8_t kBadByte = 0xA5;

// Binary BCH, t = 8 over GF(2^13) (x^13 + x^4 + x^3 + x + 1); message bytes
// least significant bit first, the code from x^103 down, each byte filled
// from its least significant bit.
const codes::BchCode& Code()
{
    static const codes::BchCode code(codes::GaloisField(13, 0x201B), 8);
    return code;
}
}  // namespace

void BBMgr_Skip_With_Block0_BBT::CalcBCH8m3ECC(const std::uint8_t* data, std::uint32_t len, std::uint8_t code[13])
{
    const codes::ParityLayout layout{true, codes::BitOrder::LsbFirst, false};
    Code().Encode(data, len, codes::BitOrder::LsbFirst, code, kCodeBytes, layout);
}

void BBMgr_Skip_With_Block0_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    m_api_p->BlockEnableSet(1, 0, 1);
    m_api_p->BlockEnableCommit();

    const std::uint32_t D = m_dev_blocks;
    const std::uint32_t MB = m_mainarea_sz_bytes;
    const std::uint32_t chunks = MB / kChunkBytes;
    // The sector layout must fill the main area and fit the page.
    if (chunks == 0 || MB % kChunkBytes != 0 || kMetaBytes + chunks * (kChunkBytes + kCodeBytes) > m_dev_page_sz_bytes)
        Raise(553, __LINE__, "Page size does not fit the sector layout");
    m_BBTPages = D < MB - kStreamMapOffset ? 1 : 1 + (D + kStreamMapOffset - MB + MB - 1) / MB;
    // The table pages must lie inside block 0.
    if (m_BBTPages > m_pages_per_blk)
        Raise(553, __LINE__, "Bad block map exceeds block 0");
    dbgprintf("m_BBTPages = %d\n", static_cast<int>(m_BBTPages));

    const std::uint32_t page_bytes = m_BBTPages * m_dev_page_sz_bytes + 100;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_pBBTMap[s]) {
            m_pBBTMap[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(D + 16));
            m_pBBTPage[s] = static_cast<std::uint8_t*>(m_api_p->MemAlloc(page_bytes));
            if (!m_pBBTMap[s] || !m_pBBTPage[s])
                Raise(553, __LINE__, "Out of memory");
        }
        std::memset(m_pBBTMap[s], 0xFF, D + 16);
        std::memset(m_pBBTPage[s], 0xFF, page_bytes);
    }
    m_bECC = true;
    dbgprintf("Alg Build date %s %s\n", __DATE__, __TIME__);
}

int BBMgr_Skip_With_Block0_BBT::BadBlocksReadNotify()
{
    int result = BadBlockMgr::BadBlocksReadNotify();
    // A socket without one good block among 1-4 cannot take the layout.
    std::uint8_t mask = 0;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        int found = 0;
        for (std::uint32_t b = 1; b <= 4; ++b)
            for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
                if (m_bad_blk_list[s][i].bad_block == b) {
                    ++found;
                    break;
                }
        if (found == 4)
            mask |= static_cast<std::uint8_t>(1u << s);
    }
    if (mask && m_api_p->MisCompare(AlgorithmTypes::READ, mask, 0, 1) == 0)
        result = 1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_pBBTMap[s], 0xFF, m_dev_blocks);
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i) {
            const std::uint32_t b = m_bad_blk_list[s][i].bad_block;
            if (b < m_dev_blocks)
                m_pBBTMap[s][b] = kBadByte;
        }
    }
    return result;
}

void BBMgr_Skip_With_Block0_BBT::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    if (logical == 0) {
        BlockNumTranslate(0, phys, 0);
        return;
    }
    BlockNumTranslate(logical + 4, phys, 5);
    if (logical == 1)
        dbgprintf("Logic 1 => 0x%X, 0x%X, 0x%X, 0x%X\n", static_cast<unsigned>(phys[0]), static_cast<unsigned>(phys[1]),
                  static_cast<unsigned>(phys[2]), static_cast<unsigned>(phys[3]));
}

void BBMgr_Skip_With_Block0_BBT::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                             std::uint8_t* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (block != 0 || page >= m_BBTPages)
        return;

    const std::uint32_t PB = m_dev_page_sz_bytes;
    const std::uint32_t MB = m_mainarea_sz_bytes;
    const std::uint32_t D = m_dev_blocks;
    const std::uint32_t chunks = MB / kChunkBytes;
    std::uint8_t* stream = static_cast<std::uint8_t*>(m_api_p->MemAlloc(PB));
    if (!stream)
        Raise(552, __LINE__, "no enough memory for buff");
    const std::uint8_t* image_page = data[0];
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* p = m_pBBTPage[s] + page * PB;
        std::memcpy(p, image_page, PB);
        for (std::uint32_t k = 0; k < chunks; ++k)
            std::memcpy(stream + k * kChunkBytes, p + kMetaBytes + k * (kChunkBytes + kCodeBytes), kChunkBytes);
        if (page == 0) {
            const std::uint32_t n = m_bad_blk_num[s];
            for (int i = 0; i < 4; ++i)
                stream[24 + i] = static_cast<std::uint8_t>(n >> (8 * i));
            std::memcpy(stream + kStreamMapOffset, m_pBBTMap[s], std::min(D, MB - kStreamMapOffset));
        } else {
            const std::uint32_t from = page * MB - kStreamMapOffset;
            std::memcpy(stream, m_pBBTMap[s] + from, std::min(MB, D - from));
        }
        for (std::uint32_t k = 0; k < chunks; ++k)
            std::memcpy(p + kMetaBytes + k * (kChunkBytes + kCodeBytes), stream + k * kChunkBytes, kChunkBytes);
        if (m_bECC) {
            CalcBCH8m3ECC(p, kMetaBytes + kChunkBytes, p + kMetaBytes + kChunkBytes);
            for (std::uint32_t k = 1; k < chunks; ++k) {
                std::uint8_t* chunk = p + kMetaBytes + k * (kChunkBytes + kCodeBytes);
                CalcBCH8m3ECC(chunk, kChunkBytes, chunk + kChunkBytes);
            }
        }
        data[s] = p;
    }
    m_api_p->MemFree(stream);
}

BBMgr_Skip_With_Block0_BBT::~BBMgr_Skip_With_Block0_BBT()
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_pBBTMap[s])
            m_api_p->MemFree(m_pBBTMap[s]);
        if (m_pBBTPage[s])
            m_api_p->MemFree(m_pBBTPage[s]);
        m_pBBTMap[s] = m_pBBTPage[s] = nullptr;
    }
    dbgprintf("BBMgr_Skip: dtor\n");
}
