#include "bbm/schemes/partition_bbt/BBMgr_NFC_GMPF_LinBBT.h"

#include <cstring>
#include <new>

#include "FlashProgAPI.h"
#include "bbm/bbt_table.h"
#include "bbm/registry.h"
#include "bbm/schemes/partition_bbt/imx_nfc_ecc.h"
#include "platform/dbgcon.h"

namespace {

constexpr std::uint32_t kMarkEntries = 64;

// The table: "Bbt0" and version 1 in sector 0's spare bytes (on a 16-bit
// bus each word high byte first, the erased byte behind the version part
// of the header), plain two-bit cells from page byte 0.
constexpr bbt::Descriptor kTable8{bbt::kSector0Signature, bbt::Cells{}, 0x01, bbt::Search{}};
constexpr bbt::Descriptor kTable16{bbt::Signature{bbt::kMainSig, bbt::kMirrorSig, 4, 512, 516, 1, true},
                                   bbt::Cells{}, 0x01, bbt::Search{}};

}  // namespace

BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(const SchemeArgs& args)
    : MpfSkeleton16(args), m_pMarkTemplate(nullptr), m_dwBBTStartBlock(m_dev_blocks), m_pPageBuf{}
{
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_SETUP, __LINE__, "device data width specified niether 16 nor 8!?");
    m_pMarkTemplate = new u16[kMarkEntries]();
    if (m_dev_word_size == 1) {
        m_pMarkTemplate[0] = BBMARK_LOW_GOOD;
        m_pMarkTemplate[53] = BBMARK_LOW_GOOD;
        m_pMarkTemplate[54] = BBMARK_END;
    } else {
        m_pMarkTemplate[0] = BBMARK_WORD_GOOD;
        m_pMarkTemplate[5] = BBMARK_WORD_GOOD;
        m_pMarkTemplate[6] = BBMARK_END;
    }
}

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT()
{
    dbgprintf("BBMgr_NFC_GMPF_LinBBT: dtor\n");
    for (auto& p : m_pPageBuf) {
        if (p)
            m_api_p->MemFree(p);
        p = nullptr;
    }
    delete[] m_pMarkTemplate;
}

void BBMgr_NFC_GMPF_LinBBT::CheckLayout()
{
    // The table's cells lie in the data of sector 0: 512 bytes for 2048
    // blocks, the header and check bytes behind them.
    if (m_dev_blocks > 4 * imxnfc::kSectorData || m_dev_word_size * (m_page_size + m_spare_sz) < imxnfc::kSectorBytes)
        Raise(ERR_SETUP, __LINE__, "The NFC table page describes devices of at most 2048 blocks.");
}

void BBMgr_NFC_GMPF_LinBBT::ProgramDisablePass()
{
    for (u32 b = 0; b < m_dev_blocks; ++b)
        DisableProgram(b);
    for (u32 i = 0; i < kParts; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        const u32 start = m_dwPartStart[i];
        const u32 data_end = start + m_dwPartLength[i];
        if (static_cast<std::int32_t>(start) < 0 || start > m_dev_blocks)
            Raise(ERR_SETUP, __LINE__, "Partition Start Address is invalid value.");
        if (static_cast<std::int32_t>(data_end) < 0 || data_end > m_dev_blocks || data_end < start)
            Raise(ERR_SETUP, __LINE__, "Partition Length is invalid value.");
        for (u32 b = start; b < data_end; ++b)
            m_api_p->BlockEnableSet(1, b, 1);
        m_dwBBTStartBlock = start;
    }
    if (m_dwBBTStartBlock == m_dwPartStart[0])
        m_dwBBTStartBlock = m_dev_blocks;
}

void BBMgr_NFC_GMPF_LinBBT::AllocateMaps()
{
    const u32 page_bytes = m_dev_word_size * (m_page_size + m_spare_sz);
    for (u32 s = 0; s < 4; ++s) {
        if (!m_dwBlockMap[s])
            m_dwBlockMap[s] = static_cast<u32*>(m_api_p->MemAlloc(4 * m_dev_blocks));
        if (!m_pPageBuf[s])
            m_pPageBuf[s] = static_cast<u8*>(m_api_p->MemAlloc(page_bytes));
        if (!m_dwBlockMap[s] || !m_pPageBuf[s])
            Raise(ERR_SETUP, __LINE__, "No Enough memory allocated\n");
        for (u32 b = 0; b < m_dev_blocks; ++b)
            m_dwBlockMap[s][b] = mpf::kUnmapped;
    }
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32 phys[4])
{
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32 phys[4], u32)
{
    for (u32 s = 0; s < 4; ++s) {
        phys[s] = logical < m_dev_blocks ? m_dwBlockMap[s][logical] : mpf::kUnmapped;
        if (phys[s] >= m_dev_blocks)
            Raise(ERR_BLOCK_RANGE, __LINE__, nullptr);
    }
}

void BBMgr_NFC_GMPF_LinBBT::BuildTablePage(u32 s)
{
    u8* p = m_pPageBuf[s];
    std::memset(p, 0xFF, m_dev_word_size * (m_page_size + m_spare_sz));
    // The constructor takes 8- and 16-bit devices only.
    bbt::WriteTable(m_dev_word_size == 2 ? kTable16 : kTable8, p, true, m_bad_blk_list[s], m_bad_blk_num[s]);
    imxnfc::SectorEcc(p, p + imxnfc::kEccOffset);
    dbgprintf("\n ECC for Socket# %d: ", static_cast<int>(4 - s));
    for (u32 k = 0; k < imxnfc::kEccBytes; ++k)
        dbgprintf("%02X ", p[imxnfc::kEccOffset + k]);
}

int BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()
{
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    for (u32 s = 0; s < 4; ++s) {
        // The list is cut at the limit; the reported count tells the rest.
        if (m_bad_blk_found[s] > m_blk_bad_max) {
            Log("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", static_cast<int>(m_bad_blk_found[s]),
                static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(m_blk_bad_max));
            if (m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) == 0)
                result = 1;
            continue;
        }
        BuildTablePage(s);
    }
    dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    MapBlocks();
    return result;
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Raise(ERR_BLOCK_RANGE, __LINE__, nullptr);
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (page != 0 || block < m_dwBBTStartBlock)
        return;
    dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block), static_cast<int>(page));
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < 4; ++s)
        data[s] = m_pPageBuf[s];
}

BBM_REGISTER(160, "Multi-Partition w NFC an BBT", BBMgr_NFC_GMPF_LinBBT)
