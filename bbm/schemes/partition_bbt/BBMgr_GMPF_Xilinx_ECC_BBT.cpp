// "Generic MPF NFC BBT ECC", Xilinx controller layout, and the page builder
// its MPC8313 and BCH24_45 relatives share.
#include "bbm/schemes/partition_bbt/BBMgr_GMPF_Xilinx_ECC_BBT.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "bbm/codes/soft_hamming.h"
#include "frame/LM_Phapi.h"

namespace {

const CtrlTableLayout kXilinx = {"BBMgr_GMPF_Xilinx_ECC_BBT", 2056, 2100, softecc::Compute512_Xil, true};

}  // namespace

const CtrlTableLayout& BBMgr_GMPF_Xilinx_ECC_BBT::Layout() const
{
    return kXilinx;
}

void BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(u8* buf, u8* ecc, int offset)
{
    softecc::Compute512_Xil(buf, ecc, offset);
}

void BBMgr_GMPF_Xilinx_ECC_BBT::ReadSchemeSettings()
{
    m_dwBBTEnabled = 0;
    m_api_p->SFValueGet("BBT Enabled", &m_dwBBTEnabled);
    m_dwDbgLevel = 1;
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_dwDbgLevel);
    Log("%s was built on %s %s    Bbt-P?:%d dbg:%d", Layout().name, __DATE__, __TIME__,
        static_cast<int>(m_dwBBTEnabled), static_cast<int>(m_dwDbgLevel));
}

void BBMgr_GMPF_Xilinx_ECC_BBT::CheckTableLayout()
{
    // Cells from byte 0 up to the signature; signature, version and the
    // codes of every 512 bytes of the page inside the page.
    const CtrlTableLayout& l = Layout();
    u32 end = l.sig + 5;
    if (l.ecc >= 0) {
        const u32 code_end = static_cast<u32>(l.ecc) + 3 * (m_page_sz_bytes / 512);
        if (code_end > end)
            end = code_end;
    }
    if (m_page_sz_bytes < end || m_dev_blocks / 4 > l.sig)
        Raise(ERR_SETUP, __LINE__, "The page does not hold this controller's bad block table layout.");
}

void BBMgr_GMPF_Xilinx_ECC_BBT::BuildPage(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BuildPageLoggingRequests(block, page, mode, data, window);
}

bbt::Descriptor BBMgr_GMPF_Xilinx_ECC_BBT::Table() const
{
    const u32 at = Layout().sig;
    return bbt::Descriptor{bbt::Signature{bbt::kMainSig, bbt::kMirrorSig, 4, at, static_cast<int>(at + 4)}, bbt::Cells{},
                           0x01, bbt::kNfcTable.search};
}

void BBMgr_GMPF_Xilinx_ECC_BBT::BuildTablePage(u32 d, u32 logical)
{
    const CtrlTableLayout& l = Layout();
    u8* p = m_pPageBuf[d];
    const bbt::Descriptor table = Table();
    bbt::PutHeader(table, p, logical == m_dev_blocks - 1);
    bbt::MarkListed(table.cells, p, m_bad_blk_list[d], m_bad_blk_num[d], [&](u32 b, u32 at) {
        if (m_dwDbgLevel > 1)
            Log("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", static_cast<unsigned>(4 - d),
                static_cast<unsigned>(m_dev_blocks - logical), static_cast<int>(b), static_cast<unsigned>(at), p[at],
                static_cast<unsigned>(b % 4));
    });
    if (m_dev_word_size == 2 && (l.always_swap || m_api_p->ParamGet(8) == 0))
        SwapEndianBuff(p, m_page_sz_bytes);
    if (l.ecc >= 0) {
        for (u32 j = 0; 512 * (j + 1) <= m_page_sz_bytes; ++j) {
            u8 ecc[3];
            l.code(p, ecc, static_cast<int>(512 * j));
            std::memcpy(p + l.ecc + 3 * j, ecc, 3);
            if (m_dwDbgLevel)
                Log("ecc-tbl0Check %X %X %X %X   %X %X %X", p[0], p[1], p[2], p[3], ecc[0], ecc[1], ecc[2]);
        }
    }
}

BBM_REGISTER(289, "Generic MPF NFC BBT ECC", BBMgr_GMPF_Xilinx_ECC_BBT)
