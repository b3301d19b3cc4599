#include "bbm/schemes/skip_custom/BBMgr_Skip_SNS.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(269, "Skip SNS", BBMgr_Skip_SNS)

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFF;

// Binary BCH, t = 12 over GF(2^14) with x^14 + x^10 + x^6 + x + 1; message
// bytes least significant bit first, the code from x^167 down, each byte
// filled from its least significant bit.
const codes::BchCode& Code()
{
    static const codes::BchCode code(codes::GaloisField(14, 0x4443), 12);
    return code;
}
}  // namespace

void BBMgr_Skip_SNS::iGenBch(const std::uint8_t* unit, std::uint8_t code[kCodeBytes])
{
    const codes::ParityLayout layout{true, codes::BitOrder::LsbFirst, false};
    Code().Encode(unit, kUnitData + 9, codes::BitOrder::LsbFirst, code, kCodeBytes, layout);
}

BBMgr_Skip_SNS::SnUpdateInfo BBMgr_Skip_SNS::Region(std::uint32_t start, std::uint32_t size) const
{
    const std::uint32_t W = m_page_size;
    const std::uint32_t P = m_pages_per_blk;
    if (start == kNone || size > W)
        return {kNone, kNone, kNone, kNone};
    const std::uint32_t block_bytes = W * P;
    SnUpdateInfo r;
    r.StartBlock = start / block_bytes;
    r.StartPage = (start - r.StartBlock * block_bytes) / W;
    r.EndBlock = r.StartBlock + size / block_bytes;
    r.EndPage = r.StartPage + (size % block_bytes) / W;
    while (r.EndPage >= P) {
        r.EndPage -= P;
        r.EndBlock += 1;
    }
    return r;
}

void BBMgr_Skip_SNS::Initialize()
{
    BadBlockMgr::Initialize();
    // Each unit of the rewritten page must lie inside the page.
    const std::uint32_t units = (m_mainarea_sz_bytes + kUnitData - 1) / kUnitData;
    if (units * kUnitBytes > m_page_sz_bytes)
        Raise(553, __LINE__, "Page size does not fit the 1024-byte code units");
    for (int i = 0; i < kRegions; ++i) {
        const std::string base = "SNS Partition " + std::to_string(i + 1);
        SFValueGetPrivate((base + " Start").c_str(), &m_dwStart[i], __LINE__, m_src_file);
        SFValueGetPrivate((base + " Size").c_str(), &m_dwSize[i], __LINE__, m_src_file);
    }
    for (int i = 0; i < kRegions; ++i) {
        SnUpdateinfo[i] = Region(m_dwStart[i], m_dwSize[i]);
        dbgprintf("SnUpdateinfo[%d].StartBlock = %X\n", i, static_cast<unsigned>(SnUpdateinfo[i].StartBlock));
        dbgprintf("SnUpdateinfo[%d].EndBlock = %X\n", i, static_cast<unsigned>(SnUpdateinfo[i].EndBlock));
        dbgprintf("SnUpdateinfo[%d].StartPage = %X\n", i, static_cast<unsigned>(SnUpdateinfo[i].StartPage));
        dbgprintf("SnUpdateinfo[%d].EndPage = %X\n", i, static_cast<unsigned>(SnUpdateinfo[i].EndPage));
    }
    for (const SnUpdateInfo& r : SnUpdateinfo)
        if (r.StartBlock != kNone)
            for (std::uint32_t b = r.StartBlock; b <= r.EndBlock; ++b)
                dbgprintf("PROGRAM_SECTOR_OP = %x\n", static_cast<unsigned>(b));
    m_api_p->BlockEnableCommit();

    if (!m_pPageBuf) {
        m_pPageBuf = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
        m_pBlankPage = static_cast<std::uint8_t*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_pPageBuf || !m_pBlankPage)
            Raise(553, __LINE__, "Out of memory");
    }
    std::memset(m_pPageBuf, 0xFF, m_page_sz_bytes);
    std::memset(m_pBlankPage, 0xFF, m_page_sz_bytes);
}

void BBMgr_Skip_SNS::SetSpareAreaValues(std::uint8_t* page)
{
    const std::uint32_t units = (m_mainarea_sz_bytes + kUnitData - 1) / kUnitData;
    for (std::uint32_t u = 0; u < units; ++u) {
        std::uint8_t* unit = page + u * kUnitBytes;
        std::memset(unit + kUnitData, 0xFF, kUnitBytes - kUnitData);
        iGenBch(unit, unit + kUnitData + 9);
    }
}

void BBMgr_Skip_SNS::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                 ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    for (const SnUpdateInfo& r : SnUpdateinfo) {
        if (r.StartBlock == kNone || block < r.StartBlock || block > r.EndBlock)
            continue;
        if ((block == r.StartBlock && page < r.StartPage) || (block == r.EndBlock && page > r.EndPage))
            continue;
        if (std::memcmp(data[0], m_pBlankPage, m_page_sz_bytes) == 0) {
            if (r.StartBlock == r.EndBlock)
                dbgprintf("SN Data is blank : block = %d, page = %d\n", static_cast<int>(block),
                          static_cast<int>(page));
            return;
        }
        dbgprintf("update ECC : block = %d, page = %d\n", static_cast<int>(block), static_cast<int>(page));
        std::memcpy(m_pPageBuf, data[0], m_page_sz_bytes);
        SetSpareAreaValues(m_pPageBuf);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_pPageBuf;
        return;
    }
}

BBMgr_Skip_SNS::~BBMgr_Skip_SNS()
{
    if (m_pPageBuf)
        m_api_p->MemFree(m_pPageBuf);
    if (m_pBlankPage)
        m_api_p->MemFree(m_pBlankPage);
    m_pPageBuf = m_pBlankPage = nullptr;
    dbgprintf("BBMgr_Skip: dtor\n");
}
