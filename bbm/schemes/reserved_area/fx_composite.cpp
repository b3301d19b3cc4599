#include "bbm/schemes/reserved_area/fx_composite.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FlashProgAPI.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

const std::uint8_t kFlashFxAreaTag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

namespace {

constexpr int kFx41Id = 210;

// Finds and names (event log) registered scheme `id` for a composite;
// errors are raised with the composite's file name.
BBQueryFunc InnerSchemeQuery(FlashProgAPI* api, const char* file, int id)
{
    BadBlockMgr::BBQueryFunc query = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(id, &query)) {
        char text[48];
        std::snprintf(text, sizeof text, "Unsupported  ID=0x%2X", static_cast<unsigned>(id));
        RaiseError(api, 553, __LINE__, file, text);
        std::abort();
    }
    const char* name = nullptr;
    if (!BadBlockMgr::BBSchemeGetName(query, &name)) {
        RaiseError(api, 553, __LINE__, file, "Error, BBM not contructed");
        std::abort();
    }
    const std::string line = std::string("Bad blocking scheme = ") + name;
    api->EvtLogPost(line.c_str());
    return query;
}

// The FlashFX area: scheme 210 built as its own class, named in the event
// log and given its registered file name as a build through the registry
// would be.
BBMgrDatalight_v41* ConstructFxArea(FlashProgAPI* api, const char* file, BadBlockMgr::BB_SCHEME_PARAMS* params)
{
    const BBQueryFunc query = InnerSchemeQuery(api, file, kFx41Id);
    void* fx_file = nullptr;
    query(BadBlockMgr::BBQ_FILE_NAME, &fx_file);
    return new (BadBlockMgr::ALIGNED_BUF_POOL)
        BBMgrDatalight_v41(BadBlockMgr::SchemeArgs{*params, 0, static_cast<const char*>(fx_file)});
}

}  // namespace

BadBlockMgr* ConstructInnerScheme(FlashProgAPI* api, const char* file, BadBlockMgr::BB_SCHEME_PARAMS* params, int id)
{
    const BBQueryFunc query = InnerSchemeQuery(api, file, id);
    BadBlockMgr* scheme = nullptr;
    if (!BadBlockMgr::BBSchemeContruct(query, params, &scheme)) {
        RaiseError(api, 553, __LINE__, file, "Error, BBM not contructed");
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

FlashFxComposite::~FlashFxComposite()
{
    if (m_pFxMgr)
        m_pFxMgr->DeleteObj();
    if (m_pFrontMgr)
        m_pFrontMgr->DeleteObj();
}

std::uint32_t FlashFxComposite::FirstHeader()
{
    return m_pFxMgr->NumBlocksProgGet() + m_dwFxStart - 2;
}

void FlashFxComposite::BuildParts(int front_id, const char* front_missing)
{
    BB_SCHEME_PARAMS own = SchemeParamsOf(*this);
    if (!m_pFrontMgr)
        m_pFrontMgr = ConstructInnerScheme(m_api_p, m_src_file, &own, front_id);
    if (!m_pFxMgr) {
        BB_SCHEME_PARAMS inner = own;
        inner.dev_blocks = m_dev_blocks - m_dwFxTail - m_dwFxStart;
        inner.img_blocks = m_img_blocks - m_dwFxTail - m_dwFxStart;
        m_pFxMgr = ConstructFxArea(m_api_p, m_src_file, &inner);
    }
    if (!m_pFrontMgr)
        Raise(553, __LINE__, front_missing);
    m_pFrontMgr->Initialize();
    m_pFrontMgr->NewImageDataNotify();
    if (!m_pFxMgr)
        Raise(553, __LINE__, "FX41 not contructed");
    m_pFxMgr->Initialize();
    m_pFxMgr->NewImageDataNotify();

    const std::uint32_t h = FirstHeader();
    m_api_p->BlockEnableSet(1, h, 1);
    m_api_p->BlockEnableSet(1, h + 1, 1);
    m_api_p->BlockEnableCommit();
}

std::uint32_t FlashFxComposite::NumBlocksProgGet()
{
    if (!m_pFxMgr)  // not initialised: no blocks yet
        return 0;
    return std::min({m_pFxMgr->NumBlocksProgGet() + m_dwFxStart, m_dev_blocks, m_img_blocks});
}

std::uint32_t FlashFxComposite::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void FlashFxComposite::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = logical;
    const std::uint32_t X = m_dwFxStart;
    if (logical < X + m_dwFrontExtra) {
        m_pFrontMgr->BlockNumTranslate(logical, phys);
        return;
    }
    if (logical >= m_dev_blocks - m_dwFxTail)
        Raise(553, __LINE__, "BlockNumTranslate() blk over range!");
    // The headers sit at the area's top in both numberings; the blocks
    // below them follow the front scheme's extra blocks.
    const bool header = logical >= FirstHeader();
    const std::uint32_t shifted = header ? logical : logical - m_dwFrontExtra;
    m_pFxMgr->BlockNumTranslate(shifted - X, phys);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] += X;
    if (header)
        dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", static_cast<int>(shifted),
                  static_cast<int>(phys[0]));
}

void FlashFxComposite::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                   ImagePageInfo& window)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Raise(40, __LINE__, nullptr);
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block < FirstHeader() || page != 0) {
        m_pFrontMgr->PageDataGet(block, page, mode, data, window);
        return;
    }
    if (block >= m_dev_blocks - m_dwFxTail)
        Raise(553, __LINE__, "PageDataGet() block_num over range!");
    m_pFxMgr->PageDataGet(block - m_dwFxStart, 0, mode, data, window);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::uint8_t* d = mode == DATA_MODE_PER_DUT ? data[s] : data[0];
        if (d)
            std::memcpy(d + m_mainarea_sz_bytes, kFlashFxAreaTag, sizeof kFlashFxAreaTag);
    }
}

int FlashFxComposite::ReportBadBlock(std::uint16_t dut_mask, std::uint32_t block)
{
    const int base = BadBlockMgr::ReportBadBlock(dut_mask, block);
    if (base)
        return base;
    int front = 0;
    if (FrontSeesAllBlocks() || block < m_dwFxStart)
        front = m_pFrontMgr->ReportBadBlock(dut_mask, block);
    if (block >= m_dwFxStart && block < m_dev_blocks - m_dwFxTail)
        return m_pFxMgr->ReportBadBlock(dut_mask, block - m_dwFxStart);
    return front;
}

void FlashFxComposite::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_pFrontMgr->NewDevicesNotify();
    m_pFxMgr->NewDevicesNotify();
}

int FlashFxComposite::BadBlocksReadNotify()
{
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (!r)
        r = m_pFrontMgr->BadBlocksReadNotify();
    // The area's first block (device block m_dwFxStart) is a user block like
    // any other: the area builds its block maps without the device checks
    // (block 0, required good blocks) that the composite makes in device
    // numbering.  Nonzero when the host answered 0 to a socket report.
    if (!r)
        r = m_pFxMgr->BMPBufferGenerate() ? 1 : 0;
    return r;
}
