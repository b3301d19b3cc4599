#include "bbm/schemes/partition/BBMgr_Skip_ECC_BL.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(261, "Skip ECC BL", BBMgr_Skip_ECC_BL)

namespace {

using codes::ParityBit;
using namespace codes::layout;

// Bits 0..23 of the packed code = ecc2 bits 0..7, ecc1 bits 0..7, ecc3 bits
// 0..7, before inversion.
const ParityBit kSmartMediaLayout[24] = {
    L(0, 0), L(0, 1), L(1, 0), L(1, 1), L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(4, 0), L(4, 1), L(5, 0), L(5, 1),
    L(6, 0), L(6, 1), L(7, 0), L(7, 1), Z,       Z,       C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};

constexpr std::uint32_t kChunk = 256;     // bytes of data per code
constexpr std::uint32_t kMapAt = 8;       // first map byte in the page
constexpr std::uint32_t kMapInPage = 32;  // map entries carried by the page

}  // namespace

void SmartMediaEcc21(const std::uint8_t* data, std::uint8_t* ecc1, std::uint8_t* ecc2, std::uint8_t* ecc3)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, kChunk);
    const std::uint32_t v = ~codes::PackParities(p, kSmartMediaLayout, 24);
    *ecc2 = std::uint8_t(v);
    *ecc1 = std::uint8_t(v >> 8);
    *ecc3 = std::uint8_t(v >> 16);
}

BBMgr_Skip_ECC_BL::~BBMgr_Skip_ECC_BL()
{
    dbgprintf("BBMgr_Skip_ECC_BL: dtor\n");
    for (u32 s = 0; s < 4; ++s) {
        for (u8** buf : {&m_pBootMap[s], &m_pBootPage[s]}) {
            if (*buf) {
                m_api_p->MemFree(*buf);
                *buf = nullptr;
            }
        }
    }
}

void BBMgr_Skip_ECC_BL::Initialize()
{
    MpfSkeleton16::Initialize();
    for (u32 s = 0; s < 4; ++s) {
        if (!m_pBootMap[s]) {
            m_pBootMap[s] = static_cast<u8*>(m_api_p->MemAlloc(kMapEntries));
            if (!m_pBootMap[s])
                Raise(545, __LINE__, "Not enough host memory for the boot map.");
            std::memset(m_pBootMap[s], 0xFF, kMapEntries);
        }
        if (!m_pBootPage[s]) {
            m_pBootPage[s] = static_cast<u8*>(m_api_p->MemAlloc(m_dev_page_sz_bytes + 100));
            if (!m_pBootPage[s])
                Raise(545, __LINE__, "Not enough host memory for the boot page.");
            std::memset(m_pBootPage[s], 0xFF, m_dev_page_sz_bytes + 100);
        }
    }
}

int BBMgr_Skip_ECC_BL::BadBlocksReadNotify()
{
    const int result = MpfSkeleton16::BadBlocksReadNotify();
    for (u32 i = 0; i + 1 < kMapEntries; ++i) {
        for (u32 s = 0; s < 4; ++s)
            m_pBootMap[s][i] = u8(m_dwBlockMap[s][i + 1]);
    }
    return result;
}

void BBMgr_Skip_ECC_BL::PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(logical, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (logical != 0 || page != 0)
        return;
    // One code for every 256 bytes of the main area, four spare bytes each;
    // a page without room for the map or the codes keeps the image's bytes.
    const u32 main = m_mainarea_sz_bytes;
    u32 chunks = main / kChunk;
    if (chunks > m_spare_sz_bytes / 4)
        chunks = m_spare_sz_bytes / 4;
    if (main < kMapAt + kMapInPage)
        return;
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < 4; ++s) {
        u8* boot = m_pBootPage[s];
        std::memset(boot, 0xFF, m_dev_page_sz_bytes);
        std::memcpy(boot, image, main);
        std::memcpy(boot + kMapAt, m_pBootMap[s], kMapInPage);
        for (u32 j = 0; j < chunks; ++j) {
            u8 ecc1, ecc2, ecc3;
            SmartMediaEcc21(boot + kChunk * j, &ecc1, &ecc2, &ecc3);
            boot[main + 4 * j] = ecc2;
            boot[main + 4 * j + 1] = ecc1;
            boot[main + 4 * j + 2] = ecc3;
        }
        data[s] = boot;
    }
}
