#include "bbm/schemes/reserved_area/BBMgr_RBA_LGE25.h"

#include <cstdio>
#include <cstring>

#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

BBM_REGISTER(275, "RBALGE25", BBMgrRBALGE25)

namespace {

// Generator of the 4-bit BCH code over GF(2^14) (x^14 + x^12 + x^11 + x + 1):
// the product of the minimal polynomials of alpha, alpha^3, alpha^5, alpha^7.
const codes::BchCode& Bch14()
{
    static const codes::BchCode code(codes::BchCode::GeneratorFromMask(0x1B98B3A06375B75ull));
    return code;
}
}  // namespace

BBMgrRBALGE25::~BBMgrRBALGE25()
{
    dbgprintf("%s", DtorText());
    for (int s = 0; s < 4; ++s) {
        Free(m_pPageBuf[s]);
        Free(m_dwBlockMap[s]);
        m_pPageBuf[s] = nullptr;
        m_dwBlockMap[s] = nullptr;
    }
    Free(m_PBankpage);
    m_PBankpage = nullptr;
}

void BBMgrRBALGE25::SetConstants()
{
    m_usRBAStart = 1984;
    m_usRBABlkAmount = m_dev_blocks - 1984;
    m_usUBAStartNo = 0;
    m_dwUserBlocks = 1976;
    m_dwBBTBlock = 1976;
    m_dwBBTDupBlock = 1977;
}

void BBMgrRBALGE25::PostAreaLines(bool with_rba_amount)
{
    char line[96];
    if (with_rba_amount)
        std::snprintf(line, sizeof line, "Device Total Blocks=%u, Reserved Area Blocks = %u", unsigned(m_dev_blocks),
                      unsigned(m_usRBABlkAmount));
    else
        std::snprintf(line, sizeof line, "Device Total Blocks=%u, Reserved Area Blocks", unsigned(m_dev_blocks));
    m_api_p->EvtLogPost(line);
    std::snprintf(line, sizeof line, "User Block Start=%u", unsigned(m_usUBAStartNo));
    m_api_p->EvtLogPost(line);
}

void BBMgrRBALGE25::CheckLayout()
{
    if (m_dev_blocks < m_img_blocks)
        Raise(553, __LINE__, "Image blks exceed device blks");
    if (m_usUBAStartNo >= m_dev_blocks)
        Raise(553, __LINE__, "UBA area exceeds device size.");
    if (std::uint64_t(m_dev_blocks) < std::uint64_t(m_usRBAStart) + m_usRBABlkAmount)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    if (m_usRBAStart <= m_usUBAStartNo &&
        std::uint64_t(m_usUBAStartNo) <= std::uint64_t(m_usRBAStart) + m_usRBABlkAmount)
        Raise(553, __LINE__, "UBA start block is in RBA area.");
}

void BBMgrRBALGE25::CheckFits(std::uint32_t first_table_block, std::uint32_t pair_limit, std::uint32_t spare_needed)
{
    // A device that ends inside the table area or the RBA's start leaves
    // the fixed layout without blocks (the RBA size would wrap).
    if (m_dev_blocks <= m_usRBAStart || first_table_block >= m_usRBAStart)
        Raise(553, __LINE__, "RBA area exceeds device size.");
    if (m_spare_sz_bytes < spare_needed)
        Raise(553, __LINE__, "Spare area too small for the RBA table code.");
    // Every relocation of a socket must fit the table page.
    if (std::uint64_t(12) + std::uint64_t(PairBytes()) * pair_limit > m_mainarea_sz_bytes)
        Raise(553, __LINE__, "Too many bad blocks allowed for the RBA table page.");
}

std::uint8_t* BBMgrRBALGE25::Alloc(std::uint32_t bytes, const char* what)
{
    void* p = m_api_p->MemAlloc(bytes);
    if (!p) {
        char text[96];
        std::snprintf(text, sizeof text, "No enough space for malloc %s.", what);
        Raise(553, __LINE__, text);
    }
    return static_cast<std::uint8_t*>(p);
}

void BBMgrRBALGE25::Free(void* p)
{
    if (p)
        m_api_p->MemFree(p);
}

void BBMgrRBALGE25::AllocateSocketBuffers(std::uint8_t fill)
{
    for (int s = 0; s < 4; ++s) {
        if (!m_dwBlockMap[s])
            m_dwBlockMap[s] = reinterpret_cast<std::uint32_t*>(Alloc(4 * m_dev_blocks, "m_dwBlockMap"));
        std::memset(m_dwBlockMap[s], 0xFF, 4 * std::size_t(m_dev_blocks));
        if (!m_pPageBuf[s])
            m_pPageBuf[s] = Alloc(PageBytes(), "m_pPageBuf");
        std::memset(m_pPageBuf[s], fill, PageBytes());
    }
}

void BBMgrRBALGE25::Initialize()
{
    SetConstants();
    PostAreaLines(true);
    CheckLayout();
    CheckFits(m_dwBBTBlock, m_usRBABlkAmount < m_blk_bad_max ? m_usRBABlkAmount : m_blk_bad_max, ChunkSpareBytes());
    if (m_usRBABlkAmount < m_blk_bad_max)
        m_blk_bad_max = m_usRBABlkAmount;
    BadBlockMgr::Initialize();

    AllocateSocketBuffers(0x00);
    if (!m_PBankpage)
        m_PBankpage = Alloc(PageBytes(), "m_PBankpage");
    std::memset(m_PBankpage, 0x00, m_mainarea_sz_bytes);
    std::memset(m_PBankpage + m_mainarea_sz_bytes, 0xFF, PageBytes() - m_mainarea_sz_bytes);
    SpareCode(m_PBankpage);

    for (std::uint32_t b = m_dwBBTBlock; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
    m_api_p->BlockEnableCommit();
    m_api_p->BlockEnableSet(1, m_dwBBTBlock, 1);
    dbgprintf("%u devices set enabled for BBT program\n", unsigned(m_dwBBTBlock));
    m_api_p->BlockEnableSet(1, m_dwBBTDupBlock, 1);
    dbgprintf("%u devices set enabled for BBT duplicate program\n", unsigned(m_dwBBTDupBlock));
    m_api_p->BlockEnableCommit();
}

int BBMgrRBALGE25::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) {
        MapBlocks();
        BMPBufferGenerate();
    }
    return result;
}

bool BBMgrRBALGE25::Listed(int s, std::uint32_t block) const
{
    for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block == block)
            return true;
    return false;
}

std::uint32_t BBMgrRBALGE25::Replace(int s, const Search& how, std::uint32_t* next, bool* exhausted)
{
    BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const std::uint32_t n = m_bad_blk_num[s];
    const std::uint32_t U = SocketNumChange(s + 1);
    auto usable = [&](std::uint32_t j) {
        return j != 0xFFFFFFFFu && (how.floor_included ? j >= how.floor : j > how.floor);
    };
    auto ends = [&](std::uint32_t bad) { return how.limit_included ? bad >= how.limit : bad > how.limit; };
    std::uint32_t cnt = 0;
    std::uint32_t j = how.top;
    *exhausted = false;
    for (std::uint32_t k = 0; k < n; ++k) {
        if (ends(list[k].bad_block))
            break;  // ascending list: the rest lie in the RBA
        while (usable(j) && Listed(s, j)) {
            --j;
            ++cnt;
        }
        if (!usable(j)) {
            // No good RBA block is left for this one: it keeps no
            // replacement, and the socket cannot take the layout.
            *exhausted = true;
            break;
        }
        list[k].repl_block = j;
        dbgprintf("Skt#%u: fill a Replace Block of Invalid Block:: InvalidBlock#%u, RelocatedBlock#%u\n", unsigned(U),
                  unsigned(list[k].bad_block), unsigned(j));
        --j;
        if (how.count_replacements)
            ++cnt;
    }
    *next = j;
    return cnt;
}

void BBMgrRBALGE25::ReportSocket(int s, const char* line)
{
    m_api_p->EvtLogPost(line);
    m_api_p->MisCompare(AlgorithmTypes::DEV_OP_E(6), std::uint8_t(1u << s), 0, 1);
}

void BBMgrRBALGE25::PostNotEnoughReserved(int s)
{
    char line[96];
    std::snprintf(line, sizeof line, "Not enough blocks for reserved %u on DUT%u \n", unsigned(SocketNumChange(s + 1)),
                  unsigned(m_bad_blk_num[s]));
    ReportSocket(s, line);
}

void BBMgrRBALGE25::MapWithReplacements(int s, std::uint32_t shift, std::uint32_t below, const char* dbg)
{
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    const std::uint32_t n = m_bad_blk_num[s];
    for (std::uint32_t b = 0; b < m_dev_blocks; ++b) {
        const std::uint32_t p = b + shift;
        m_dwBlockMap[s][b] = p;
        for (std::uint32_t i = 0; i < n; ++i)
            if (list[i].bad_block == p && p < below && list[i].repl_block) {
                m_dwBlockMap[s][b] = list[i].repl_block;
                dbgprintf(dbg, unsigned(SocketNumChange(s + 1)), unsigned(p), unsigned(list[i].repl_block));
            }
    }
}

void BBMgrRBALGE25::DumpBadBlockCounts() const
{
    dbgprintf("MapBlocks()\n");
    for (int s = 0; s < 4; ++s)
        dbgprintf("BadBlockNum[%d] = %u\n", s, unsigned(m_bad_blk_num[s]));
    dbgprintf("m_usRBAStart#%u\n", unsigned(m_usRBAStart));
}

void BBMgrRBALGE25::StartSocket(int s, std::uint32_t signature)
{
    m_stBadBlkInfo[s].dwSignature = signature;
    for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
        m_bad_blk_list[s][i].repl_block = 0;
    if (m_bad_blk_num[s] > m_blk_bad_max)
        PostNotEnoughReserved(s);
}

void BBMgrRBALGE25::ReportBadBlockZero(int s)
{
    if (!Listed(s, 0))
        return;
    char line[96];
    std::snprintf(line, sizeof line, "0 block is bad block on DUT%u \n", unsigned(SocketNumChange(s + 1)));
    ReportSocket(s, line);
}

std::uint32_t BBMgrRBALGE25::CountListedBelow(int s, std::uint32_t end) const
{
    std::uint32_t cnt = 0;
    for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block < end)
            ++cnt;
    return cnt;
}

void BBMgrRBALGE25::ReplaceIntoHeader(int s, const Search& how, std::uint32_t counted)
{
    std::uint32_t j = 0;
    bool exhausted = false;
    const std::uint32_t cnt = counted + Replace(s, how, &j, &exhausted);
    if (exhausted)
        PostNotEnoughReserved(s);
    m_stBadBlkInfo[s].dwBadBlkCnt = cnt;
    m_stBadBlkInfo[s].dwReDirectBlkIdx = j;
    dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", unsigned(cnt), unsigned(m_bad_blk_num[s]));
    dbgprintf("m_stBadBlkInfo[skt].dwReDirectBlkIdx : %4X (%4X)\n", unsigned(j), unsigned(j));
}

void BBMgrRBALGE25::MapBlocks()
{
    DumpBadBlockCounts();
    for (int s = 0; s < 4; ++s) {
        StartSocket(s, 0x8192A5A7);
        ReportBadBlockZero(s);
        ReplaceIntoHeader(s, {m_dev_blocks - 1, m_usRBAStart, true, m_usRBAStart, true, false},
                          CountListedBelow(s, m_dwBBTBlock));

        MapWithReplacements(s, m_usUBAStartNo, m_usRBAStart, "Skt#%u: Reserved alloc Blk#%u to Blk#%u\n");

        std::uint32_t primary = 0xFFFFFFFFu, dup = 0xFFFFFFFFu;
        for (std::uint32_t b = m_dwBBTBlock; b + 2 <= m_usRBAStart; ++b)
            if (!Listed(s, b)) {
                primary = b;
                break;
            }
        if (primary != 0xFFFFFFFFu)
            for (std::uint32_t b = m_usRBAStart - 1; b > primary; --b)
                if (!Listed(s, b)) {
                    dup = b;
                    break;
                }
        if (primary == 0xFFFFFFFFu || dup == 0xFFFFFFFFu)
            Raise(553, __LINE__, ".");
        m_dwBlockMap[s][m_dwBBTBlock] = primary;
        m_dwBlockMap[s][m_dwBBTDupBlock] = dup;
        dbgprintf("%u ==> %u\n", unsigned(m_dwBBTBlock), unsigned(primary));
        dbgprintf("%u ==> %u\n", unsigned(m_dwBBTDupBlock), unsigned(dup));
        dbgprintf("fill a dwBlockMap End\n");
    }
}

void BBMgrRBALGE25::BMPBufferGenerate()
{
    dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    for (int s = 0; s < 4; ++s) {
        dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
        std::uint8_t* page = m_pPageBuf[s];
        std::memset(page, 0x00, m_mainarea_sz_bytes);
        codes::Store32BE(page + 0, m_stBadBlkInfo[s].dwSignature);
        codes::Store32BE(page + 4, m_stBadBlkInfo[s].dwBadBlkCnt);
        codes::Store32BE(page + 8, m_stBadBlkInfo[s].dwReDirectBlkIdx);
        std::uint8_t* out = page + 12;
        for (std::uint32_t i = 0; i < m_bad_blk_num[s]; ++i) {
            const BB_LIST_ENTRY& e = m_bad_blk_list[s][i];
            if (e.bad_block >= TableEnd())
                continue;
            codes::Store32BE(out, e.bad_block);
            codes::Store32BE(out + 4, e.repl_block);
            out += 8;
        }
        std::memset(page + m_mainarea_sz_bytes, 0xFF, PageBytes() - m_mainarea_sz_bytes);
        SpareCode(page);
    }
}

void BBMgrRBALGE25::SetSpareAreaValues(std::uint8_t* main, std::uint8_t* spare)
{
    const std::uint32_t chunks = (m_mainarea_sz_bytes + 511) / 512;
    const codes::ParityLayout layout{true, codes::BitOrder::MsbFirst, false};
    for (std::uint32_t i = 0; i < chunks; ++i) {
        std::uint8_t message[521];
        std::memset(message, 0x00, 512);
        const std::uint32_t bytes = m_mainarea_sz_bytes - 512 * i < 512 ? m_mainarea_sz_bytes - 512 * i : 512;
        std::memcpy(message, main + 512 * i, bytes);
        std::memcpy(message + 512, spare + 16 * i, 9);
        Bch14().Encode(message, sizeof message, codes::BitOrder::MsbFirst, spare + 16 * i + 9, 7, layout);
    }
}

void BBMgrRBALGE25::BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4])
{
    for (int s = 0; s < 4; ++s)
        phys[s] = logical < m_dev_blocks ? m_dwBlockMap[s][logical] : 0xFFFFFFFFu;
}

std::uint32_t BBMgrRBALGE25::NumBlocksProgGet()
{
    return m_dwUserBlocks + 2;
}

std::uint32_t BBMgrRBALGE25::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void BBMgrRBALGE25::PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                                ImagePageInfo& window)
{
    mode = DATA_MODE_ALL_DUTS;
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    if (block != m_dwBBTBlock && block != m_dwBBTDupBlock)
        return;
    if (page == 0) {
        mode = DATA_MODE_PER_DUT;
        for (int s = 0; s < 4; ++s)
            data[s] = m_pPageBuf[s];
        dbgprintf("Map Block = %u\n", unsigned(block));
    } else if (FillerPages()) {
        mode = DATA_MODE_ALL_DUTS;
        for (int s = 0; s < 4; ++s)
            data[s] = m_PBankpage;
    }
}

void BBMgrRBALGE25::DumpMaps() const
{
    dbgprintf("============Bad Block ReAlocate Debug Log============\n");
    for (int s = 0; s < 4; ++s) {
        dbgprintf("SOCKET = %d\n", s);
        for (std::uint32_t b = 0; b < m_dev_blocks; ++b)
            if (m_dwBlockMap[s][b] != b)
                dbgprintf("Log Block#%u\t Phy Block#%u\n", unsigned(b), unsigned(m_dwBlockMap[s][b]));
        dbgprintf("-------------------------\n");
    }
}

void BBMgrRBALGE25::DumpPage(const std::uint8_t* p, std::uint32_t bytes, const char* title) const
{
    dbgprintf("%s", title);
    for (std::uint32_t i = 0; i < bytes; i += 16) {
        char line[128];
        int o = std::snprintf(line, sizeof line, "0x%8Xh : ", unsigned(i));
        for (std::uint32_t k = i; k < i + 16 && k < bytes && o < 120; ++k)
            o += std::snprintf(line + o, sizeof line - std::size_t(o), "%3X ", unsigned(p[k]));
        dbgprintf("%s\n", line);
    }
    dbgprintf("================================================================\n");
}
