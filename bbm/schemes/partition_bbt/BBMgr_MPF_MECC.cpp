// "MPF MECC": the NFC table scheme with a Hamming-type table page code.
#include "bbm/schemes/partition_bbt/BBMgr_MPF_MECC.h"

#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

namespace {

using namespace codes::layout;

// Bit i = bit i of the 12-bit word: the three column parities, then the
// line parities of address bits 0..8; one word per selector.
const codes::ParityBit kWord0[12] = {C(0, 0), C(1, 0), C(2, 0), L(0, 0), L(1, 0), L(2, 0),
                                     L(3, 0), L(4, 0), L(5, 0), L(6, 0), L(7, 0), L(8, 0)};
const codes::ParityBit kWord1[12] = {C(0, 1), C(1, 1), C(2, 1), L(0, 1), L(1, 1), L(2, 1),
                                     L(3, 1), L(4, 1), L(5, 1), L(6, 1), L(7, 1), L(8, 1)};

constexpr std::uint32_t kSectorBytes = 528;
constexpr std::uint32_t kCodeAt = 519;      // code in the sector's spare bytes
constexpr std::uint32_t kCodedSectors = 2;  // the sectors that can hold table bytes
constexpr std::uint32_t kMaxCells = 1024;   // table bytes inside those sectors

}  // namespace

void BBMgr_MPF_MECC::ComputeECC_V1(const u8* data, u8* ecc, int)
{
    const codes::LineColumnParity p = codes::ComputeLineColumnParity(data, 512);
    const u32 w0 = codes::PackParities(p, kWord0, 12);
    const u32 w1 = codes::PackParities(p, kWord1, 12);
    ecc[0] = static_cast<u8>(~(w1 >> 8));
    ecc[1] = static_cast<u8>(~w1);
    ecc[2] = static_cast<u8>(~(w0 >> 8));
    ecc[3] = static_cast<u8>(~w0);
}

void BBMgr_MPF_MECC::ReadSchemeSettings()
{
    m_dwBBTEnabled = 0;
    m_api_p->SFValueGet("BBT Enabled", &m_dwBBTEnabled);
    m_dwDbgLevel = 1;
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_dwDbgLevel);
    Log("BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d", __DATE__, __TIME__, static_cast<int>(m_dwBBTEnabled),
        static_cast<int>(m_dwDbgLevel));
}

void BBMgr_MPF_MECC::CheckTableLayout()
{
    if (m_page_sz_bytes < kCodedSectors * kSectorBytes || m_dev_blocks / 4 > kMaxCells)
        Raise(ERR_SETUP, __LINE__, "The MECC bad block table needs pages of 1056 bytes and at most 4096 blocks.");
}

void BBMgr_MPF_MECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BuildPageLoggingRequests(block, page, mode, data, window);
}

void BBMgr_MPF_MECC::BuildTablePage(u32 d, u32 logical)
{
    u8* p = m_pPageBuf[d];
    const bool main = logical == m_dev_blocks - 1;
    bbt::PutHeader(Table(), p, main);
    bbt::MarkListed(Table().cells, p, m_bad_blk_list[d], m_bad_blk_num[d], [&](u32 b, u32 at) {
        if (m_dwDbgLevel >= 2)
            Log("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", static_cast<unsigned>(4 - d),
                static_cast<unsigned>(main ? 1 : 2), static_cast<int>(b), static_cast<unsigned>(at), p[at],
                static_cast<unsigned>(b % 4));
    });
    if (m_dev_word_size == 2)
        SwapEndianBuff(p, m_page_sz_bytes);
    static const u32 kLevel[kCodedSectors] = {2, 1};
    for (u32 sec = 0; sec < kCodedSectors; ++sec) {
        u8* sector = p + sec * kSectorBytes;
        u8* f = sector + kCodeAt;
        ComputeECC_V1(sector, f);
        if (m_dwDbgLevel >= kLevel[sec])
            Log("ecc-tbl%uCheck %X %X %X %X %X %X %X %X %X", static_cast<unsigned>(sec), f[0], f[1], f[2], f[3], f[4],
                f[5], f[6], f[7], f[8]);
    }
}

void BBMgr_MPF_MECC::OwnBlockMarked(u32 d, int block, int index, u32)
{
    if (m_dwDbgLevel < 1)
        return;
    Log("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.", static_cast<int>(4 - d), block,
        index);
    SetTableBlockEnable(m_dev_blocks - 1, 1);
}

BBM_REGISTER(234, "MPF MECC", BBMgr_MPF_MECC)
