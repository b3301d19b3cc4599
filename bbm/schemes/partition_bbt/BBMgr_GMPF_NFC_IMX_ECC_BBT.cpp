#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "bbm/codes/soft_hamming.h"
#include "frame/LM_Phapi.h"

namespace {

// The image's table page starts with the main table's header: pattern,
// version 1 and an erased byte.
constexpr bbt::Descriptor kImageTable{bbt::Signature{bbt::kMainSig, bbt::kMirrorSig, 4, 0, 4, 1}, bbt::Cells{}, 0x01,
                                      bbt::Search{}};

}  // namespace

// Shared by every object of the class (one exists at a time): the
// partition count of the last Initialize and the job's debug level.
static int max_partitions = 0;
static int alg_debug = 0;

void BBMgr_GMPF_NFC_IMX_ECC_BBT::RefreshDebug()
{
    u32 v = static_cast<u32>(alg_debug);
    m_api_p->SFValueGet("Debug Messages in Eventlog", &v);
    alg_debug = static_cast<int>(v);
    m_dwDbgLevel = v;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::ReadSchemeSettings()
{
    Log(BuiltText(), __DATE__, __TIME__);
    m_dwBBTEnabled = 0;
    m_dwDbgLevel = static_cast<u32>(alg_debug);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::CheckTableLayout()
{
    // Cells below the signature; signature and codes inside the page; the
    // 512-byte code over the page's first bytes.
    if (m_dev_blocks / 4 > Q() || Q() + 11 > m_page_sz_bytes || m_page_sz_bytes < 512)
        Raise(ERR_SETUP, __LINE__, "The i.MX bad block table does not fit a quarter of the main area.");
    max_partitions = static_cast<int>(m_dwPartCount);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::EnablePlan()
{
    for (u32 b = 0; b < m_dev_blocks; ++b)
        DisableProgram(b);
    for (u32 k = 0; k < m_dwPartCount; ++k) {
        if (m_dwPartStart[k] == mpf::kUnused)
            continue;
        for (u32 n = 0; n < m_dwPartLength[k]; ++n)
            m_api_p->BlockEnableSet(1, m_dwPartStart[k] + n, 1);
    }
    EnableTableBlocks();
    m_api_p->BlockEnableCommit();
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    RefreshDebug();
    MapPartitions();
    RefreshDebug();
    if (alg_debug) {
        PrintPartitionTables();
        PrintAllMapped();
    }
    return 0;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PrintAllMapped()
{
    for (int d = 3; d >= 0; --d)
        PrintMappedBlocks(d, kUnmovedAsMapped);
}

BBMgr_GMPF_NFC_IMX_ECC_BBT::u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::GetPreProgBlock(u32, u32 phys[4])
{
    const u32 b = m_dev_blocks - 1;
    BlockNumTranslate(b, phys);
    Log("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", static_cast<int>(b));
    return b;
}

bbt::Descriptor BBMgr_GMPF_NFC_IMX_ECC_BBT::Table() const
{
    return bbt::Descriptor{bbt::Signature{bbt::kMainSig, bbt::kMirrorSig, 4, Q(), static_cast<int>(Q() + 4), 1},
                           bbt::Cells{}, 0x01, bbt::kNfcTable.search};
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::CompleteTablePage(u32 d, bool main)
{
    u8* p = m_pPageBuf[d];
    const u32 q = Q();
    std::memset(p, 0xFF, q);
    bbt::WriteTable(Table(), p, main, m_bad_blk_list[d], m_bad_blk_num[d]);
    if (m_dev_word_size == 2)
        SwapEndianBuff(p, m_page_sz_bytes);
    const u32 v = softecc::make_ecc_512byte(p);
    p[q + 6] = static_cast<u8>(v);
    p[q + 7] = static_cast<u8>(v >> 8);
    p[q + 8] = static_cast<u8>(v >> 16);
    const u32 w = softecc::make_ecc_3byte(p + q);
    p[q + 9] = static_cast<u8>(w);
    p[q + 10] = static_cast<u8>(w >> 8);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_ALL_DUTS;
    if (page != 0 || block != m_dev_blocks - 1)
        return;
    mode = DATA_MODE_PER_DUT;
    const u8* image = data[0];
    for (u32 d = 0; d < 4; ++d)
        std::memcpy(m_pPageBuf[d], image, m_page_sz_bytes);
    if (!bbt::HasHeader(kImageTable, image, true)) {
        Log("BB-TABLE not found in image.bin - %d", static_cast<int>(page));
        Raise(ERR_OPERATION, __LINE__, "Bbt0 Signature not found in image.bin");
    }
    for (u32 d = 0; d < 4; ++d) {
        CompleteTablePage(d, true);
        data[d] = m_pPageBuf[d];
    }
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::OwnBlockMarked(u32 d, int block, int index, u32)
{
    if (alg_debug == 1) {
        Log("BBmark found: s:%d b:%d i:%d, Disabling Erase & Program for BBTABLE block.", static_cast<int>(4 - d),
            block, index);
        SetTableBlockEnable(m_dev_blocks - 1, 0);
    } else if (alg_debug >= 2) {
        Log("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", static_cast<int>(4 - d), block,
            index);
        SetTableBlockEnable(m_dev_blocks - 1, 1);
    }
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::NoteSearch(int index, int)
{
    if (index == 0)
        Log("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index, static_cast<unsigned>(m_page_size));
    RefreshDebug();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::NoteFound(u32 d, int block, int index)
{
    if (alg_debug >= 2)
        Log("BB-Signature found in device: %d  block: %d  index: %d", static_cast<int>(4 - d), block, index);
}

BBM_REGISTER(173, "Generic MPF NFC_IMX_ECC & BBT", BBMgr_GMPF_NFC_IMX_ECC_BBT)
