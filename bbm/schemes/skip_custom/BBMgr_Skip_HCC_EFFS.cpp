#include "bbm/schemes/skip_custom/BBMgr_Skip_HCC_EFFS.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(166, "Skip HCC EFFS", BBMgr_Skip_HCC_EFFS)

namespace {
const std::uint8_t kSignature[4] = {0x42, 0x23, 0x1A, 0xBB};
const std::uint8_t kSpareSignature[4] = {0x53, 0x74, 0x98, 0x78};
}  // namespace

BBMgr_Skip_HCC_EFFS::BBMgr_Skip_HCC_EFFS(const SchemeArgs& args)
    : BBMgr_Skip(args), m_dwPageBytes((m_dev_width / 8) * (m_page_size + m_spare_sz))
{}

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS()
{
    for (auto& buf : m_pPageBuf) {
        if (buf)
            m_api_p->MemFree(buf);
        buf = nullptr;
    }
    dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n");
}

std::uint32_t BBMgr_Skip_HCC_EFFS::CRC32Helper(const std::uint8_t* data, std::uint32_t bytes)
{
    std::uint32_t reg = 1;
    for (std::uint32_t i = 0; i < bytes; ++i)
        for (int b = 0; b < 8; ++b) {
            const std::uint32_t bit = (data[i] >> b) & 1u;
            reg = ((reg ^ bit) & 1u) ? (reg >> 1) ^ 0x84088000u : reg >> 1;
        }
    return reg;
}

std::uint32_t BBMgr_Skip_HCC_EFFS::CalculateECC_SpareArea(const std::uint8_t* data, std::uint32_t bytes)
{
    std::uint32_t code = 0;
    for (std::uint32_t i = 0; i < bytes; ++i)
        for (std::uint32_t b = 0; b < 8; ++b)
            if ((data[i] >> b) & 1u) {
                const std::uint32_t k = 8 * i + b;
                code ^= (k << 16) | (0xFFFFu - k);
            }
    return code;
}

void BBMgr_Skip_HCC_EFFS::Initialize()
{
    BadBlockMgr::Initialize();
    // The fixed layout needs 2060 bytes a page and room for the list.
    if (m_dwPageBytes < kLayoutBytes || 10 + 2 * m_blk_bad_max > kMainBytes)
        Raise(553, __LINE__, "Page size does not fit the bad-block page");
    for (auto& buf : m_pPageBuf) {
        if (!buf) {
            buf = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_dwPageBytes));
            if (!buf)
                Raise(553, __LINE__, "Out of memory");
        }
    }
}

void BBMgr_Skip_HCC_EFFS::BuildPage(int s)
{
    std::uint8_t* p = m_pPageBuf[s];
    std::memset(p, 0xFF, m_dwPageBytes);
    std::memcpy(p, kSignature, 4);
    const std::uint32_t n = m_bad_blk_num[s];
    codes::Store16LE(p + 8, static_cast<std::uint16_t>(n));
    for (std::uint32_t i = 0; i < n; ++i)
        codes::Store16LE(p + 10 + 2 * i, static_cast<std::uint16_t>(m_bad_blk_list[s][i].bad_block));
    codes::Store32LE(p + 4, CRC32Helper(p + 8, kMainBytes - 8));
    codes::Store32LE(p + 2052, CalculateECC_SpareArea(p, kMainBytes));
    std::memcpy(p + 2056, kSpareSignature, 4);
}

int BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        BuildPage(s);
    return result;
}

void BBMgr_Skip_HCC_EFFS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                      ImagePageInfo& window)
{
    if (block == 0 && page == m_pages_per_blk - 1) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_pPageBuf[s];
        return;
    }
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
}
