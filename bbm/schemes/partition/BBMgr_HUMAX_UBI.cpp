// "HUMAX UBI Style".
#include "bbm/schemes/partition/BBMgr_HUMAX_UBI.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBMgr_HUMAXUBI::BBMgr_HUMAXUBI(const SchemeArgs& args) : UbiBlankScheme(args) {}

BBMgr_HUMAXUBI::~BBMgr_HUMAXUBI()
{
    dbgprintf("BBMgr_HUMAXUBI: dtor\n");
}

void BBMgr_HUMAXUBI::BuildTemplate(std::uint8_t* page, std::uint32_t page_bytes, std::uint32_t main_bytes,
                                   const std::uint8_t seq[4])
{
    std::memset(page, 0xFF, page_bytes);
    // The header is built in UBI's order and then stored word-reversed, so
    // the sequence number's bytes land in the order the image holds them.
    ubi::BuildEcHeader(codes::Load32LE(seq), page);
    codes::ReverseGroups32(page, ubi::kEcHeaderBytes);
    ubi::HumaxSpare(page, page + main_bytes, main_bytes);
}

bool BBMgr_HUMAXUBI::CheckGeometry()
{
    const std::uint32_t sectors = ubi::SectorsOf(m_mainarea_sz_bytes);
    if (m_mainarea_sz_bytes < ubi::kEcHeaderBytes || 512 * sectors > m_page_sz_bytes ||
        ubi::kHumaxChunkBytes * sectors > m_spare_sz_bytes)
        Raise(553, __LINE__, "Page geometry does not fit the UBI template page.");
    return true;
}

void BBMgr_HUMAXUBI::LoadTemplates()
{
    const std::uint32_t P = m_page_sz_bytes, M = m_mainarea_sz_bytes;
    for (std::uint32_t i = 0; i < m_num_partitions; ++i) {
        if (!IsUbiEntry(i)) {
            dbgprintf("UBIFSNONE[%u]\n", i);
            continue;
        }
        std::uint64_t at = (std::uint64_t(m_PartInfo[i].LStart) + 1) * P * m_pages_per_blk + 24;
        std::uint8_t seq[4] = {0, 0, 0, 0};
        std::uint8_t* dst = seq;
        // A short read leaves the number 0.
        if (at > 0xFFFFFFFFu || m_api_p->ImageBufGet(std::uint32_t(at), &dst, 4) < 4)
            std::memset(seq, 0, sizeof seq);
        dbgprintf("UBI[%u]'s img_seq = %02X%02X%02X%02X\n", i, seq[0], seq[1], seq[2], seq[3]);
        if (m_pUbiPage[i])
            continue;  // built once, at the first Initialize
        if (!(m_pUbiPage[i] = Alloc(P, __LINE__)))
            return;
        BuildTemplate(m_pUbiPage[i], P, M, seq);
        if (m_dev_word_size == 2)
            codes::SwapPairs16(m_pUbiPage[i], P);
    }
}

BBM_REGISTER(250, "HUMAX UBI Style", BBMgr_HUMAXUBI)
