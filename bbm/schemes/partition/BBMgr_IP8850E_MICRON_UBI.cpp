// "HUMAX IP8855E Ubi Style".
#include "bbm/schemes/partition/BBMgr_IP8850E_MICRON_UBI.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {
constexpr std::uint32_t kMainBytes = 2048;
constexpr std::uint32_t kSpareBytes = 64;              // the code ends at spare byte 63
constexpr std::uint32_t kImageBlockBytes = 64 * 2112;  // the target's image blocks
}  // namespace

BBMgr_IP8855E_MICRON_UBI::BBMgr_IP8855E_MICRON_UBI(const SchemeArgs& args)
    : UbiBlankScheme(args), m_pZeroPage{}, m_BootRecord{}, m_dwZeroBlock(0)
{
    m_hdr_next_block_off = true;
    m_first_part_block = 1;  // physical block 0 holds the boot record
}

BBMgr_IP8855E_MICRON_UBI::~BBMgr_IP8855E_MICRON_UBI()
{
    dbgprintf("BBMgr_HUMAXUBI: dtor\n");
    for (auto& p : m_pZeroPage)
        Release(p), p = nullptr;
}

void BBMgr_IP8855E_MICRON_UBI::BuildTemplate(std::uint8_t* page, std::uint32_t page_bytes, std::uint32_t main_bytes,
                                             const std::uint8_t seq[4])
{
    std::memset(page, 0xFF, page_bytes);
    ubi::BuildEcHeader(codes::Load32BE(seq), page);
    ubi::Ip8855eSpare(page, page + main_bytes, main_bytes);
}

void BBMgr_IP8855E_MICRON_UBI::InitializeMore()
{
    m_api_p->BlockEnableSet(1, m_dwZeroBlock, 1);
    m_api_p->BlockEnableCommit();
    for (auto& p : m_pZeroPage)
        if (!p && !(p = Alloc(m_page_sz_bytes, __LINE__)))
            return;
}

bool BBMgr_IP8855E_MICRON_UBI::CheckGeometry()
{
    // The page layout and the image block stride are the target's, fixed.
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kSpareBytes)
        Raise(553, __LINE__, "Page geometry does not fit the IP8855E layout (2048 + 64 bytes).");
    return true;
}

void BBMgr_IP8855E_MICRON_UBI::LoadTemplates()
{
    const std::uint32_t P = m_page_sz_bytes;
    for (std::uint32_t i = 0; i < m_num_partitions; ++i) {
        if (!IsUbiEntry(i))
            continue;
        std::uint64_t at = (std::uint64_t(m_PartInfo[i].LStart) + 1) * kImageBlockBytes + 24;
        std::uint8_t seq[4] = {0, 0, 0, 0};
        std::uint8_t* dst = seq;
        if (at > 0xFFFFFFFFu || m_api_p->ImageBufGet(std::uint32_t(at), &dst, 4) < 4)
            std::memset(seq, 0, sizeof seq);
        dbgprintf("UBI[%u]'s img_seq = %02X%02X%02X%02X\n", i, seq[0], seq[1], seq[2], seq[3]);
        if (m_pUbiPage[i])
            continue;
        if (!(m_pUbiPage[i] = Alloc(P, __LINE__)))
            return;
        BuildTemplate(m_pUbiPage[i], P, m_mainarea_sz_bytes, seq);
        if (m_dev_word_size == 2)
            codes::SwapPairs16(m_pUbiPage[i], P);
    }
}

void BBMgr_IP8855E_MICRON_UBI::MapSocketBegin(std::uint32_t s)
{
    std::uint8_t* page = m_pZeroPage[s];
    if (!page)
        return;
    std::memset(page, 0xFF, m_page_sz_bytes);
    auto below = [&](std::uint32_t e) {
        std::uint32_t n = 0;
        for (std::uint32_t j = 0; j < m_bad_blk_num[s]; ++j)
            if (m_bad_blk_list[s][j].bad_block < m_PartInfo[e].PStart)
                ++n;
        return n;
    };
    ubi::BuildBootRecord(m_BootRecord[s], m_PartInfo[1].PStart, below(1), m_PartInfo[2].PStart, below(2));
    std::memcpy(page, m_BootRecord[s], ubi::kBootRecordBytes);
    ubi::Ip8855eSpare(page, page + m_mainarea_sz_bytes, m_mainarea_sz_bytes);
}

void BBMgr_IP8855E_MICRON_UBI::MapSocketEnd(std::uint32_t s)
{
    m_dwBlockMap[s][m_dwZeroBlock] = 0;
}

void BBMgr_IP8855E_MICRON_UBI::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode,
                                           std::uint8_t* data[4], ImagePageInfo& window)
{
    if (block != m_dwZeroBlock) {
        UbiBlankScheme::PageDataGet(block, page, mode, data, window);
        return;
    }
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page == 0) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = m_pZeroPage[s];
    } else {
        AllDuts(mode, data, nullptr);
    }
}

BBM_REGISTER(253, "HUMAX IP8855E Ubi Style", BBMgr_IP8855E_MICRON_UBI)
