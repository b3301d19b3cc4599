#include "bbm/schemes/reserved_area/BBMgr_QualcommMPF_21_FlashFX_Pro_4.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(279, "Qualcomm V2.1 FlashFXPro 4", BBMgr_QualcommMPF_21_FX4)

namespace {
constexpr int kQmpId = 115;
}  // namespace

BBMgr_QualcommMPF_21_FX4::~BBMgr_QualcommMPF_21_FX4()
{
    dbgprintf("BBMgr_QualcommMPF_21_FX4: dtor\n");
}

void BBMgr_QualcommMPF_21_FX4::Initialize()
{
    dbgprintf("BBMgr_QualcommMPF_21_FX4::Initialize () m_dev_word_size = #%dByte\n", static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048)
        Raise(553, __LINE__, "Only 2048 page devices supportted by this BBM now");
    std::uint32_t parts = 0;
    SFValueGetPrivate("QMP Max Partitions", &parts, __LINE__, m_src_file);
    char name[48];
    std::snprintf(name, sizeof name, "QMP Partition %d Start", static_cast<int>(parts) - 1);
    SFValueGetPrivate(name, &m_dwFxStart, __LINE__, m_src_file);
    std::uint32_t data_offset = 0;
    SFValueGetPrivate("QMP Data Offset", &data_offset, __LINE__, m_src_file);
    // The FlashFX area begins at X and must not be empty.
    if (m_dwFxStart >= m_dev_blocks || m_dwFxStart >= m_img_blocks) {
        char text[80];
        std::snprintf(text, sizeof text, "the value of '%s' is over range!", name);
        Raise(553, __LINE__, text);
    }
    m_dwFrontExtra = data_offset / ((m_page_size + m_spare_sz) * m_pages_per_blk);
    char line[64];
    std::snprintf(line, sizeof line, "m_FXstartBlock= #%d \n", static_cast<int>(m_dwFxStart));
    m_api_p->EvtLogPost(line);
    dbgprintf("m_dev_blocks= %d\n", static_cast<int>(m_dev_blocks));
    BuildParts(kQmpId, "QualcommMPF V2.1 not contructed");
}

int BBMgr_QualcommMPF_21_FX4::BadBlocksReadNotify()
{
    const int r = FlashFxComposite::BadBlocksReadNotify();
    if (r)
        return r;
    for (const std::uint32_t b : {1792u, 2048u}) {
        if (b >= m_dev_blocks)
            continue;
        std::uint32_t phys[4] = {};
        BlockNumTranslate(b, phys);
        dbgprintf("blk %d, translated_block_nums[3] %d\n", static_cast<int>(b), static_cast<int>(phys[3]));
    }
    return 0;
}

std::uint8_t BBMgr_QualcommMPF_21_FX4::QueryExpOnChipECCState(int)
{
    return 0;
}
