// "SONY Multiple Partition style".
#include "bbm/schemes/partition/BBMgr_SONY_MPF_BBT2.h"

#include <algorithm>
#include <cstring>

#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "bbm/schemes/partition/sony_bbt.h"
#include "platform/dbgcon.h"

BBMgr_SONY_MPF_BBT2::BBMgr_SONY_MPF_BBT2(const SchemeArgs& args)
    : MpfSkeleton16(args), m_pMirrorBBTPage{}, m_pMainBBTPage{}, m_location_mirror{}, m_location_main{},
      m_dwMirrorBBTLogBlock(m_dev_blocks - 2), m_dwMainBBTLogBlock(m_dev_blocks - 1)
{
    dbgprintf("BBMgr_SONY_MPF_BBT2: ctor\n");
    // Until the first set of devices is known the tables sit at the top.
    for (int s = 0; s < 4; ++s) {
        m_location_main[s] = m_dwMainBBTLogBlock;
        m_location_mirror[s] = m_dwMirrorBBTLogBlock;
    }
}

BBMgr_SONY_MPF_BBT2::~BBMgr_SONY_MPF_BBT2()
{
    dbgprintf("BBMgr_SONY_MPF_BBT2: dtor\n");
    for (int s = 0; s < 4; ++s) {
        delete[] m_pMirrorBBTPage[s];
        delete[] m_pMainBBTPage[s];
    }
}

void BBMgr_SONY_MPF_BBT2::AfterPartitionSettings()
{
    dbgprintf("BBMgr_SONY_MPF_BBT2: Initialize\n");
    // A table page holds one 540-byte unit per 2,048 blocks (three at most).
    const u32 units = sony::UnitsNeeded(std::min(m_dev_blocks, sony::kMaxTableBlocks));
    if (m_dev_blocks < 2 || units * sony::kUnitBytes > m_page_sz_bytes)
        Raise(ERR_SETUP, __LINE__, "Page too small for the bad block table of this device.");
    for (int s = 0; s < 4; ++s) {
        if (!m_pMainBBTPage[s]) {
            m_pMainBBTPage[s] = new u8[m_page_sz_bytes];
            sony::BuildBlankTable(m_pMainBBTPage[s], m_page_sz_bytes, false);
        }
        if (!m_pMirrorBBTPage[s]) {
            m_pMirrorBBTPage[s] = new u8[m_page_sz_bytes];
            sony::BuildBlankTable(m_pMirrorBBTPage[s], m_page_sz_bytes, true);
        }
    }
}

void BBMgr_SONY_MPF_BBT2::ProgramDisablePass()
{
    MpfSkeleton16::ProgramDisablePass();
    m_dwMirrorBBTLogBlock = m_dev_blocks - 2;
    m_dwMainBBTLogBlock = m_dev_blocks - 1;
    m_api_p->BlockEnableSet(1, m_dwMirrorBBTLogBlock, 1);
    m_api_p->BlockEnableSet(1, m_dwMainBBTLogBlock, 1);
    m_api_p->BlockEnableCommit();
}

int BBMgr_SONY_MPF_BBT2::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_SONY_MPF_BBT2: BadBlocksReadNotify\n");
    const int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0)
        return r;
    for (u32 s = 0; s < 4; ++s)
        BuildTables(s);
    MapBlocks();
    for (u32 s = 0; s < 4; ++s)
        FindTableBlocks(s);
    return r;
}

void BBMgr_SONY_MPF_BBT2::BuildTables(u32 s)
{
    u8* main = m_pMainBBTPage[s];
    u8* mirror = m_pMirrorBBTPage[s];
    sony::BuildBlankTable(main, m_page_sz_bytes, false);
    sony::BuildBlankTable(mirror, m_page_sz_bytes, true);
    for (u32 j = 0; j < m_bad_blk_num[s]; ++j) {
        const u32 b = m_bad_blk_list[s][j].bad_block;
        if (b >= sony::kMaxTableBlocks)
            Raise(ERR_SETUP, __LINE__,
                  "Can't find the location of Bad Block Marking in Bad Block Table. It would be "
                  "exceeded the range.");
        sony::MarkBad(main, b);
        sony::MarkBad(mirror, b);
    }
    sony::MakeSpare(main, m_dev_blocks);
    sony::MakeSpare(mirror, m_dev_blocks);
    if (m_dev_word_size == 2) {
        codes::SwapPairs16(main, m_page_sz_bytes);
        codes::SwapPairs16(mirror, m_page_sz_bytes);
    }
}

void BBMgr_SONY_MPF_BBT2::FindTableBlocks(u32 s)
{
    dbgprintf("Searching physical location of main,mirror BBT\n");
    // The main table goes to the highest block not listed bad, the mirror
    // to the highest such block below it; the list is ascending.
    u32 main = m_dev_blocks - 1, mirror = main - 1;
    bool main_set = false, mirror_set = false;
    for (u32 j = m_bad_blk_num[s]; j-- > 0 && !(main_set && mirror_set);) {
        const u32 b = m_bad_blk_list[s][j].bad_block;
        if (!main_set) {
            if (b == main) {
                --main, --mirror;
                continue;
            }
            main_set = true;
        }
        if (b == mirror)
            --mirror;
        else
            mirror_set = true;
    }
    m_location_main[s] = main;
    m_location_mirror[s] = mirror;
}

void BBMgr_SONY_MPF_BBT2::BlockNumTranslate(u32 logical, u32 phys[4])
{
    if (logical == m_dwMainBBTLogBlock)
        std::copy(m_location_main, m_location_main + 4, phys);
    else if (logical == m_dwMirrorBBTLogBlock)
        std::copy(m_location_mirror, m_location_mirror + 4, phys);
    else
        MpfSkeleton16::BlockNumTranslate(logical, phys);
}

void BBMgr_SONY_MPF_BBT2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    u8* const* tables = block == m_dwMainBBTLogBlock     ? m_pMainBBTPage
                        : block == m_dwMirrorBBTLogBlock ? m_pMirrorBBTPage
                                                         : nullptr;
    if (!tables)
        return;
    if (page == 0) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = tables[s];
    } else {
        for (int s = 0; s < 4; ++s)
            data[s] = nullptr;  // the rest of a table block stays erased
    }
}

BBM_REGISTER(308, "SONY Multiple Partition style", BBMgr_SONY_MPF_BBT2)
