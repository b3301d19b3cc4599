// "L5000 Multiple Partition style".
#include "bbm/schemes/partition/BBMgr_L5000_MPF_BBT.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "bbm/schemes/partition/l5000_bbt.h"
#include "platform/dbgcon.h"

namespace {

#define SMP_NAMES(n)                                                                                                   \
    {                                                                                                                  \
        "SMP Partition " #n " Start", "SMP Partition " #n " End", "SMP Partition " #n " Length"                        \
    }
mpf::NameTable16 kSmpNames = {SMP_NAMES(1),  SMP_NAMES(2),  SMP_NAMES(3),  SMP_NAMES(4),  SMP_NAMES(5),  SMP_NAMES(6),
                              SMP_NAMES(7),  SMP_NAMES(8),  SMP_NAMES(9),  SMP_NAMES(10), SMP_NAMES(11), SMP_NAMES(12),
                              SMP_NAMES(13), SMP_NAMES(14), SMP_NAMES(15), SMP_NAMES(16)};
#undef SMP_NAMES

}  // namespace

BBMgr_L5000_MPF_BBT::BBMgr_L5000_MPF_BBT(const SchemeArgs& args)
    : MpfSkeleton16(args), m_pSignaturePage(nullptr), m_pBBTablePage{}
{
    dbgprintf("BBMgr_L5000_MPF_BBT: ctor\n");
}

BBMgr_L5000_MPF_BBT::~BBMgr_L5000_MPF_BBT()
{
    dbgprintf("BBMgr_L5000_MPF_BBT: dtor\n");
    delete[] m_pSignaturePage;
    for (auto* p : m_pBBTablePage)
        delete[] p;
}

const mpf::NameTable16& BBMgr_L5000_MPF_BBT::NameTable() const
{
    return kSmpNames;
}

void BBMgr_L5000_MPF_BBT::AfterPartitionSettings()
{
    dbgprintf("BBMgr_L5000_MPF_BBT: Initialize\n");
    // The table pages cover 2,112 bytes and two bytes for each of at most
    // 1,024 blocks.
    if (m_page_sz_bytes < l5000::kLayoutBytes)
        Raise(ERR_SETUP, __LINE__, "Page too small for the L5000 bad block table (2112 bytes).");
    if (m_dev_blocks > l5000::kMaxTableBlocks || m_dev_blocks < 4)
        Raise(ERR_SETUP, __LINE__, "The L5000 bad block table describes devices of 4 to 1024 blocks.");
    if (!m_pSignaturePage) {
        dbgprintf("Write the signature in the 1st page of the last block.\n");
        m_pSignaturePage = new u8[m_page_sz_bytes];
        l5000::BuildSignaturePage(m_pSignaturePage, m_page_sz_bytes);
        // Stored with the bytes of every bus word exchanged; only once, so a
        // second Initialize keeps the page as it is.
        if (m_dev_word_size == 2)
            codes::SwapPairs16(m_pSignaturePage, m_page_sz_bytes);
    }
    for (u32 s = 0; s < 4; ++s) {
        if (!m_pBBTablePage[s]) {
            m_pBBTablePage[s] = new u8[m_page_sz_bytes];
            l5000::BuildTablePage(m_pBBTablePage[s], m_page_sz_bytes, nullptr, 0);
        }
    }
    dbgprintf("Write the signature in the 2nd page of the last block.\n");
}

void BBMgr_L5000_MPF_BBT::ProgramDisablePass()
{
    MpfSkeleton16::ProgramDisablePass();
    m_api_p->BlockEnableSet(1, m_dev_blocks - 1, 1);
    m_api_p->BlockEnableCommit();
}

int BBMgr_L5000_MPF_BBT::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_L5000_MPF_BBT: BadBlocksReadNotify\n");
    int r = BadBlockMgr::BadBlocksReadNotify();
    if (r != 0)
        return r;
    // The target cannot live with four bad blocks in a row.
    for (u32 s = 0; s < 4; ++s) {
        const BB_LIST_ENTRY* list = m_bad_blk_list[s];
        for (u32 j = 0; j + 3 < m_bad_blk_num[s]; ++j) {
            if (list[j + 3].bad_block - list[j].bad_block != 3)
                continue;
            Log("There are 4 bad blocks straight on SKT %d \n", int(SocketNumChange(s + 1)));
            if (m_api_p->MisCompare(AlgorithmTypes::READ, u8(1u << s), 0, 1) == 0)
                r = 1;
            break;
        }
    }
    if (r == 0) {
        dbgprintf("BBMgr_L5000_MPF_BBT: MapBlocks\n");
        for (u32 s = 0; s < 4; ++s)
            BuildTablePage(s);
        MapBlocks();
        for (u32 s = 0; s < 4; ++s)
            PlaceTable(s);
    }
    return r;
}

void BBMgr_L5000_MPF_BBT::BuildTablePage(u32 s)
{
    u8* page = m_pBBTablePage[s];
    std::vector<u32> blocks(m_bad_blk_num[s]);
    for (u32 j = 0; j < m_bad_blk_num[s]; ++j)
        blocks[j] = m_bad_blk_list[s][j].bad_block;
    l5000::BuildTablePage(page, m_page_sz_bytes, blocks.data(), u32(blocks.size()));
    if (m_dev_word_size == 2)
        codes::SwapPairs16(page, m_page_sz_bytes);
}

void BBMgr_L5000_MPF_BBT::PlaceTable(u32 s)
{
    // The highest good block at the top of the device; a device whose top
    // four blocks are bad is reported.
    u32 t = m_dev_blocks - 1;
    for (u32 j = m_bad_blk_num[s]; j-- > 0 && m_bad_blk_list[s][j].bad_block == t;) {
        --t;
        if (t < m_dev_blocks - 4) {
            Log("There is no block for the bad block table on SKT %d. \n", int(SocketNumChange(s + 1)));
            m_api_p->MisCompare(AlgorithmTypes::READ, u8(1u << s), 0, 1);
        }
    }
    m_dwBlockMap[s][m_dev_blocks - 1] = t;
}

void BBMgr_L5000_MPF_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != m_dev_blocks - 1)
        return;
    if (page == 0) {
        dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 1st page\n");
        mode = DATA_MODE_ALL_DUTS;
        for (int s = 0; s < 4; ++s)
            data[s] = m_pSignaturePage;
    } else if (page == 1) {
        dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 2nd page\n");
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = m_pBBTablePage[s];
    }
}

BBM_REGISTER(117, "L5000 Multiple Partition style", BBMgr_L5000_MPF_BBT)
