/*
 * Places a main table and a mirror on good blocks among the last four of each device, builds their
 * pages and recognises them on read-back. AfterSocketMap points the two highest logical blocks at
 * the chosen physical ones, and GetPreProgBlock and BuildPage then address the tables by those
 * logical numbers. The m_scan state decides when a mirror is accepted and when the search ends.
 */
#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX27_BBT.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

// Finds from the previous devices must be dropped, or AnalyzeAnswer would end the search before
// the new ones are read.
void BBMgr_GMPF_NFC_IMX27_BBT::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_scan.ForgetTables();
}

// The size test comes first because m_dev_blocks - 5 would wrap on a smaller device. With 1024
// blocks the last partition may end at 1019 at most.
void BBMgr_GMPF_NFC_IMX27_BBT::CheckTableLayout()
{
    // The four top blocks lie outside every partition.
    if (m_dev_blocks < 5 || m_dwPartEnd[m_dwPartCount - 1] > m_dev_blocks - 5)
        Raise(ERR_SETUP, __LINE__, "There are no enough blocks for BBTs.");
    BBMgr_GMPF_NFC_IMX_ECC_BBT::CheckTableLayout();
}

void BBMgr_GMPF_NFC_IMX27_BBT::AfterSocketMap(u32 d)
{
    // Main table, then mirror, on the first good blocks from the top; a
    // table without a good block among them is not mapped, so that it is
    // never written over a bad one.
    m_dwBlockMap[d][m_dev_blocks - 1] = mpf::kUnmapped;
    m_dwBlockMap[d][m_dev_blocks - 2] = mpf::kUnmapped;
    u32 found = 0;
    for (u32 k = 1; k <= 4 && k < m_dev_blocks && found < 2; ++k) {
        const u32 cand = m_dev_blocks - k;
        if (ListHolds(d, cand))
            continue;
        // With 1024 blocks and 1023 bad, logical 1023 goes to 1022 and logical 1022 to 1021.
        m_dwBlockMap[d][m_dev_blocks - 1 - found] = cand;
        ++found;
    }
    if (found == 2) {
        Log("SKT:%d BBT[0] mapped %d --> %d, BBT[1] mapped %d --> %d\n", static_cast<int>(4 - d),
            static_cast<int>(m_dev_blocks - 1), static_cast<int>(m_dwBlockMap[d][m_dev_blocks - 1]),
            static_cast<int>(m_dev_blocks - 2), static_cast<int>(m_dwBlockMap[d][m_dev_blocks - 2]));
        return;
    }
    Log("Too many bad (%d) blocks in BBTs reserved blocks on DUT%d", static_cast<int>(4 - found),
        static_cast<int>(4 - d));
    m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << d), 4 - found, 0x5555);
}

BBMgr_GMPF_NFC_IMX27_BBT::u32 BBMgr_GMPF_NFC_IMX27_BBT::GetPreProgBlock(u32 index, u32 phys[4])
{
    // Index 0 gives the main table's block; 1 and anything above give the mirror's.
    const u32 b = m_dev_blocks - (index > 1 ? 1 : index) - 1;
    BlockNumTranslate(b, phys);
    Log("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", static_cast<int>(b));
    return b;
}

void BBMgr_GMPF_NFC_IMX27_BBT::BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (block != m_dev_blocks - 1 && block != m_dev_blocks - 2)
        return;
    data[0] = nullptr;  // nothing but page 0 in the table blocks
    if (page != 0)
        return;
    mode = DATA_MODE_PER_DUT;
    const bool main = block == m_dev_blocks - 1;
    for (u32 d = 0; d < 4; ++d) {
        std::memset(m_pPageBuf[d], 0xFF, m_dev_page_sz_bytes);
        CompleteTablePage(d, main);
        data[d] = m_pPageBuf[d];
    }
}

// A main header is accepted at any time, a mirror only while the socket has shown no table, so a
// mirror never replaces a main table.
bool BBMgr_GMPF_NFC_IMX27_BBT::AcceptsTable(u32 d, const u8* page) const
{
    if (bbt::HasHeader(Table(), page, true))
        return true;
    return !m_scan.Has(d) && bbt::HasHeader(Table(), page, false);
}

// Returns 1 to read on, 0 when the page limit is reached or no active socket lacks a table.
int BBMgr_GMPF_NFC_IMX27_BBT::AnalyzeAnswer(int index) const
{
    if (index >= static_cast<int>(bbt::SearchedPages(Table())))
        return 0;
    return m_scan.Missing(ActiveDUTMaskGet()) ? 1 : 0;
}

BBM_REGISTER(270, "Generic MPF IMX27 BBT", BBMgr_GMPF_NFC_IMX27_BBT)
