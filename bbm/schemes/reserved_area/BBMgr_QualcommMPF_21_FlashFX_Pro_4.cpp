#include "bbm/schemes/reserved_area/BBMgr_QualcommMPF_21_FlashFX_Pro_4.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "bbm/schemes/reserved_area/BBMgr_Monahans_FX41_MIX.h"
#include "platform/dbgcon.h"

BBM_REGISTER(279, "Qualcomm V2.1 FlashFXPro 4", BBMgr_QualcommMPF_21_FX4)

namespace {
BBM_SOURCE_FILE(kFile);
constexpr int kQmpId = 115;
constexpr int kFx41Id = 210;
}  // namespace

void BBMgr_QualcommMPF_21_FX4::Fail(std::uint32_t code, std::uint16_t line, const char* text) const
{
    m_api_p->ExceptionThrow(code, line, kFile.text, text);
    std::abort();  // the host's error service does not return
}

BadBlockMgr* BBMgr_QualcommMPF_21_FX4::Construct(BB_SCHEME_PARAMS* p, int id)
{
    return ConstructInnerScheme(p->api_p, kFile.text, p, id);
}

BBMgr_QualcommMPF_21_FX4::~BBMgr_QualcommMPF_21_FX4()
{
    dbgprintf("BBMgr_QualcommMPF_21_FX4: dtor\n");
    if (m_pFxBBM)
        m_pFxBBM->DeleteObj();
    if (m_pQmpBBM)
        m_pQmpBBM->DeleteObj();
}

std::uint32_t BBMgr_QualcommMPF_21_FX4::FirstHeader()
{
    return m_pFxBBM->NumBlocksProgGet() + m_FXstartBlock - 2;
}

void BBMgr_QualcommMPF_21_FX4::Initialize()
{
    dbgprintf("BBMgr_QualcommMPF_21_FX4::Initialize () m_dev_word_size = #%dByte\n",
              static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048)
        Fail(553, __LINE__, "Only 2048 page devices supportted by this BBM now");
    std::uint32_t parts = 0;
    SFValueGetPrivate("QMP Max Partitions", &parts, __LINE__, kFile.text);
    char name[48];
    std::snprintf(name, sizeof name, "QMP Partition %d Start", static_cast<int>(parts) - 1);
    SFValueGetPrivate(name, &m_FXstartBlock, __LINE__, kFile.text);
    SFValueGetPrivate("QMP Data Offset", &m_dwDataOffset, __LINE__, kFile.text);
    // The FlashFX area begins at X and must not be empty.
    if (m_FXstartBlock >= m_dev_blocks || m_FXstartBlock >= m_img_blocks) {
        char text[80];
        std::snprintf(text, sizeof text, "the value of '%s' is over range!", name);
        Fail(553, __LINE__, text);
    }
    m_dwDataOffsetBlocks = m_dwDataOffset / ((m_page_size + m_spare_sz) * m_pages_per_blk);
    char line[64];
    std::snprintf(line, sizeof line, "m_FXstartBlock= #%d \n", static_cast<int>(m_FXstartBlock));
    m_api_p->EvtLogPost(line);
    dbgprintf("m_dev_blocks= %d\n", static_cast<int>(m_dev_blocks));

    BB_SCHEME_PARAMS own = SchemeParamsOf(*this);
    if (!m_pQmpBBM)
        m_pQmpBBM = Construct(&own, kQmpId);
    if (!m_pFxBBM) {
        BB_SCHEME_PARAMS inner = own;
        inner.dev_blocks = m_dev_blocks - m_FXstartBlock;
        inner.img_blocks = m_img_blocks - m_FXstartBlock;
        m_pFxBBM = Construct(&inner, kFx41Id);
    }
    if (!m_pQmpBBM)
        Fail(553, __LINE__, "QualcommMPF V2.1 not contructed");
    m_pQmpBBM->Initialize();
    m_pQmpBBM->NewImageDataNotify();
    if (!m_pFxBBM)
        Fail(553, __LINE__, "FX41 not contructed");
    m_pFxBBM->Initialize();
    m_pFxBBM->NewImageDataNotify();

    const std::uint32_t h = FirstHeader();
    m_api_p->BlockEnableSet(1, h, 1);
    m_api_p->BlockEnableSet(1, h + 1, 1);
    m_api_p->BlockEnableCommit();
}

std::uint32_t BBMgr_QualcommMPF_21_FX4::NumBlocksProgGet()
{
    if (!m_pFxBBM)  // not initialised: no blocks yet
        return 0;
    return std::min({m_pFxBBM->NumBlocksProgGet() + m_FXstartBlock, m_dev_blocks, m_img_blocks});
}

std::uint32_t BBMgr_QualcommMPF_21_FX4::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_QualcommMPF_21_FX4::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = logical;
    const std::uint32_t X = m_FXstartBlock;
    if (logical < X + m_dwDataOffsetBlocks) {
        m_pQmpBBM->BlockNumTranslate(logical, phys);
        return;
    }
    if (logical >= m_dev_blocks)
        Fail(553, __LINE__, "BlockNumTranslate() blk over range!");
    const bool header = logical >= FirstHeader();
    const std::uint32_t shifted = header ? logical : logical - m_dwDataOffsetBlocks;
    m_pFxBBM->BlockNumTranslate(shifted - X, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] += X;
    if (header)
        dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n",
                  static_cast<int>(shifted), static_cast<int>(phys[0]));
}

void BBMgr_QualcommMPF_21_FX4::PageDataGet(std::uint32_t block, std::uint32_t page,
                                           DATA_MODE_E& mode, std::uint8_t* data[4],
                                           ImagePageInfo& window)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Fail(40, __LINE__, nullptr);
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block < FirstHeader() || page != 0) {
        m_pQmpBBM->PageDataGet(block, page, mode, data, window);
        return;
    }
    m_pFxBBM->PageDataGet(block - m_FXstartBlock, 0, mode, data, window);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* d = mode == DATA_MODE_PER_DUT ? data[s] : data[0];
        if (d)
            std::memcpy(d + m_mainarea_sz_bytes, kFlashFxAreaTag, sizeof kFlashFxAreaTag);
    }
}

int BBMgr_QualcommMPF_21_FX4::ReportBadBlock(std::uint16_t dut_mask, std::uint32_t block)
{
    const int base = BadBlockMgr::ReportBadBlock(dut_mask, block);
    if (base)
        return base;
    if (block < m_FXstartBlock)
        return m_pQmpBBM->ReportBadBlock(dut_mask, block);
    if (block < m_dev_blocks)
        return m_pFxBBM->ReportBadBlock(dut_mask, block - m_FXstartBlock);
    return 0;
}

void BBMgr_QualcommMPF_21_FX4::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_pQmpBBM->NewDevicesNotify();
    m_pFxBBM->NewDevicesNotify();
}

int BBMgr_QualcommMPF_21_FX4::BadBlocksReadNotify()
{
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (!r)
        r = m_pQmpBBM->BadBlocksReadNotify();
    if (!r)
        r = FlashFxAreaBlocksRead(m_pFxBBM);  // device block X is the area's block 0
    if (r)
        return r;
    for (const std::uint32_t b : {1792u, 2048u}) {
        if (b >= m_dev_blocks)
            continue;
        std::uint32_t phys[4] = {};
        BlockNumTranslate(b, phys);
        dbgprintf("blk %d, translated_block_nums[3] %d\n", static_cast<int>(b),
                  static_cast<int>(phys[3]));
    }
    return 0;
}

std::uint8_t BBMgr_QualcommMPF_21_FX4::QueryExpOnChipECCState(int) { return 0; }
