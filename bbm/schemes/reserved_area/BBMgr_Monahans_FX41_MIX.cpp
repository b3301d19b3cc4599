#include "bbm/schemes/reserved_area/BBMgr_Monahans_FX41_MIX.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "bbm/schemes/reserved_area/BBMgr_Datalight_v3.h"
#include "platform/dbgcon.h"

BBM_REGISTER(236, "Monahans_FX41_MIX", BBMgr_Monahans_FX41_MIX)

namespace {
BBM_SOURCE_FILE(kFile);
constexpr int kMonahansId = 108;
constexpr int kFx41Id = 210;
}  // namespace

const std::uint8_t kFlashFxAreaTag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

int FlashFxAreaBlocksRead(BadBlockMgr* fx)
{
    return static_cast<BBMgrDatalight_v3*>(fx)->BMPBufferGenerate() ? 1 : 0;
}

BadBlockMgr* ConstructInnerScheme(FlashProgAPI* api, const char* file,
                                  BadBlockMgr::BB_SCHEME_PARAMS* params, int id)
{
    BadBlockMgr::BBQueryFunc query = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(id, &query)) {
        char text[48];
        std::snprintf(text, sizeof text, "Unsupported  ID=0x%2X", static_cast<unsigned>(id));
        api->ExceptionThrow(553, __LINE__, file, text);
        std::abort();
    }
    const char* name = nullptr;
    if (!BadBlockMgr::BBSchemeGetName(query, &name)) {
        api->ExceptionThrow(553, __LINE__, file, "Error, BBM not contructed");
        std::abort();
    }
    const std::string line = std::string("Bad blocking scheme = ") + name;
    api->EvtLogPost(line.c_str());
    BadBlockMgr* scheme = nullptr;
    if (!BadBlockMgr::BBSchemeContruct(query, params, &scheme)) {
        api->ExceptionThrow(553, __LINE__, file, "Error, BBM not contructed");
        std::abort();
    }
    return scheme;
}

BadBlockMgr::BB_SCHEME_PARAMS SchemeParamsOf(const BadBlockMgr& m)
{
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = m.m_dev_blocks;
    p.img_blocks = m.m_img_blocks;
    p.pages_per_blk = m.m_pages_per_blk;
    p.blk_bad_max = m.m_blk_bad_max;
    p.page_size = m.m_page_size;
    p.spare_sz = m.m_spare_sz;
    p.api_p = m.m_api_p;
    p.dev_width = static_cast<std::uint8_t>(m.m_dev_width);
    p.die_avail_start = m.m_die_avail_start;
    p.die_data_start = m.m_die_data_start;
    p.die_avail_end = m.m_die_avail_end;
    p.die_data_end = m.m_die_data_end;
    p.dev_avail_size = m.m_dev_avail_size;
    return p;
}

void BBMgr_Monahans_FX41_MIX::Fail(std::uint32_t code, std::uint16_t line, const char* text) const
{
    m_api_p->ExceptionThrow(code, line, kFile.text, text);
    std::abort();  // the host's error service does not return
}

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* p, int id)
{
    return ConstructInnerScheme(p->api_p, kFile.text, p, id);
}

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX()
{
    dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
    if (m_pFX41Mgr)
        m_pFX41Mgr->DeleteObj();
    if (m_pMonahansMgr)
        m_pMonahansMgr->DeleteObj();
}

std::uint32_t BBMgr_Monahans_FX41_MIX::FirstHeader()
{
    return m_pFX41Mgr->NumBlocksProgGet() + m_dwMonahansBlocks - 2;
}

void BBMgr_Monahans_FX41_MIX::Initialize()
{
    dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n",
              static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048)
        Fail(553, __LINE__, "Only 2048 page devices supportted by this BBM now");
    m_dwMonahansBlocks = 6;
    m_api_p->SFValueGet("MONFX41_MIX: Monahans blocks", &m_dwMonahansBlocks);
    m_dwReservedBlocks = m_dwMonahansBlocks - 1;
    m_api_p->SFValueGet("MON: Number of Reserved blocks", &m_dwReservedBlocks);
    const std::uint32_t M = m_dwMonahansBlocks, R = m_dwReservedBlocks;
    // The FlashFX area lies between the two: it must not be empty.
    if (std::uint64_t(M) + R >= m_dev_blocks || std::uint64_t(M) + R >= m_img_blocks)
        Fail(553, __LINE__, "the value of 'MONFX41_MIX: Monahans blocks' is over range!");
    char line[200];
    std::snprintf(line, sizeof line,
                  "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved "
                  "#%d blocks for BB(at the end of the chip)\n",
                  static_cast<int>(M), static_cast<int>(R));
    m_api_p->EvtLogPost(line);

    BB_SCHEME_PARAMS own = SchemeParamsOf(*this);
    if (!m_pMonahansMgr)
        m_pMonahansMgr = Construct(&own, kMonahansId);
    if (!m_pFX41Mgr) {
        BB_SCHEME_PARAMS inner = own;
        inner.dev_blocks = m_dev_blocks - R - M;
        inner.img_blocks = m_img_blocks - R - M;
        m_pFX41Mgr = Construct(&inner, kFx41Id);
    }
    if (!m_pMonahansMgr)
        Fail(553, __LINE__, "Monahans not contructed");
    m_pMonahansMgr->Initialize();
    m_pMonahansMgr->NewImageDataNotify();
    if (!m_pFX41Mgr)
        Fail(553, __LINE__, "FX41 not contructed");
    m_pFX41Mgr->Initialize();
    m_pFX41Mgr->NewImageDataNotify();

    const std::uint32_t h = FirstHeader();
    m_api_p->BlockEnableSet(1, h, 1);
    m_api_p->BlockEnableSet(1, h + 1, 1);
    m_api_p->BlockEnableCommit();
}

std::uint32_t BBMgr_Monahans_FX41_MIX::NumBlocksProgGet()
{
    if (!m_pFX41Mgr)  // not initialised: no blocks yet
        return 0;
    return std::min({m_pFX41Mgr->NumBlocksProgGet() + m_dwMonahansBlocks, m_dev_blocks, m_img_blocks});
}

std::uint32_t BBMgr_Monahans_FX41_MIX::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = logical;
    const std::uint32_t M = m_dwMonahansBlocks;
    if (logical < M) {
        m_pMonahansMgr->BlockNumTranslate(logical, phys);
        return;
    }
    if (logical >= m_dev_blocks - m_dwReservedBlocks)
        Fail(553, __LINE__, "BlockNumTranslate() blk over range!");
    m_pFX41Mgr->BlockNumTranslate(logical - M, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] += M;
    if (logical >= FirstHeader())
        dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n",
                  static_cast<int>(logical), static_cast<int>(phys[0]));
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(std::uint32_t block, std::uint32_t page,
                                          DATA_MODE_E& mode, std::uint8_t* data[4],
                                          ImagePageInfo& window)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Fail(40, __LINE__, nullptr);
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block < FirstHeader() || page != 0) {
        m_pMonahansMgr->PageDataGet(block, page, mode, data, window);
        return;
    }
    if (block >= m_dev_blocks - m_dwReservedBlocks)
        Fail(553, __LINE__, "PageDataGet() block_num over range!");
    m_pFX41Mgr->PageDataGet(block - m_dwMonahansBlocks, 0, mode, data, window);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* d = mode == DATA_MODE_PER_DUT ? data[s] : data[0];
        if (d)
            std::memcpy(d + m_mainarea_sz_bytes, kFlashFxAreaTag, sizeof kFlashFxAreaTag);
    }
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(std::uint16_t dut_mask, std::uint32_t block)
{
    const int base = BadBlockMgr::ReportBadBlock(dut_mask, block);
    if (base)
        return base;
    const int mon = m_pMonahansMgr->ReportBadBlock(dut_mask, block);
    if (block >= m_dwMonahansBlocks && block < m_dev_blocks - m_dwReservedBlocks)
        return m_pFX41Mgr->ReportBadBlock(dut_mask, block - m_dwMonahansBlocks);
    return mon;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_pMonahansMgr->NewDevicesNotify();
    m_pFX41Mgr->NewDevicesNotify();
}

int BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify()
{
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (!r)
        r = m_pMonahansMgr->BadBlocksReadNotify();
    if (!r)
        r = FlashFxAreaBlocksRead(m_pFX41Mgr);
    return r;
}

std::uint8_t BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int block)
{
    return static_cast<std::uint32_t>(block) < m_dwMonahansBlocks ? 0 : 15;
}
