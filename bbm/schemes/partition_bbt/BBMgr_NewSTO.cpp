#include "bbm/schemes/partition_bbt/BBMgr_NewSTO.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/hamming.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(313, "NewSTO MP With BBT", BBMgr_NewSTO)

namespace newsto {

namespace {

using codes::ParityBit;
using namespace codes::layout;

// Bits 0-7: code[0] (address bits 4-7), 8-15: code[1] (address bits 0-3),
// 16-23: code[2] (address bit 8, then the column parities); each pair
// "bit = 0" before "bit = 1".  Stored inverted.
constexpr ParityBit kLayout512[24] = {
    L(4, 0), L(4, 1), L(5, 0), L(5, 1), L(6, 0), L(6, 1), L(7, 0), L(7, 1), L(0, 0), L(0, 1), L(1, 0), L(1, 1),
    L(2, 0), L(2, 1), L(3, 0), L(3, 1), L(8, 0), L(8, 1), C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};
constexpr ParityBit kLayout256[24] = {
    L(4, 0), L(4, 1), L(5, 0), L(5, 1), L(6, 0), L(6, 1), L(7, 0), L(7, 1), L(0, 0), L(0, 1), L(1, 0), L(1, 1),
    L(2, 0), L(2, 1), L(3, 0), L(3, 1), Z,       Z,       C(0, 0), C(0, 1), C(1, 0), C(1, 1), C(2, 0), C(2, 1),
};

}  // namespace

void ECC_Marlowe_3BYTE(const std::uint8_t* data, std::uint32_t size, std::uint8_t code[3])
{
    std::uint8_t d[512];
    const std::uint32_t n = size == 256 ? 256 : 512;
    std::memcpy(d, data, n);
    codes::ReverseGroups32(d, n);
    const std::uint32_t v =
        ~codes::PackParities(codes::ComputeLineColumnParity(d, n), n == 256 ? kLayout256 : kLayout512, 24);
    code[0] = std::uint8_t(v);
    code[1] = std::uint8_t(v >> 8);
    code[2] = std::uint8_t(v >> 16);
}

}  // namespace newsto

namespace {
constexpr const char* kNoMemory = "No Enough memory allocated\n";
}

BBMgr_NewSTO::~BBMgr_NewSTO()
{
    auto release = [this](auto*& p) {
        if (p)
            m_api_p->MemFree(p);
        p = nullptr;
    };
    for (u32 s = 0; s < 4; ++s) {
        release(m_pBBTablePage[s]);
        release(m_pReadPageBuf[s]);
    }
    release(m_BadBlockInfo_p);
}

void BBMgr_NewSTO::ReadPartitionSettings()
{
    const mpf::NameTable16& names = NameTable();
    char name[48];
    for (u32 i = 0; i < 16; ++i) {
        m_szPartStartSF[i] = names[i][mpf::kStart];
        m_szPartEndSF[i] = names[i][mpf::kEnd];
        m_szPartLengthSF[i] = names[i][mpf::kLength];
        SFValueGetPrivate(m_szPartStartSF[i], &m_dwPartStart[i], __LINE__, m_src_file);
        SFValueGetPrivate(m_szPartEndSF[i], &m_dwPartEnd[i], __LINE__, m_src_file);
        SFValueGetPrivate(m_szPartLengthSF[i], &m_dwPartLength[i], __LINE__, m_src_file);
        std::snprintf(name, sizeof name, "QMP Partition %u Attribute", static_cast<unsigned>(i + 1));
        SFValueGetPrivate(name, &m_dwPartAttribute[i], __LINE__, m_src_file);
        m_dwPartSize[i] = m_dwPartEnd[i] - m_dwPartStart[i] + 1;
        // The mappings walk every block of the area up to End.
        if (m_dwPartEnd[i] != mpf::kUnused && m_dwPartEnd[i] >= m_dev_blocks)
            Raise(ERR_SETUP, __LINE__, "Partition End Address exceeds device size.");
    }
    SFValueGetPrivate("Version Number", &m_dwVersionNumber, __LINE__, m_src_file);
}

BBMgr_NewSTO::u32 BBMgr_NewSTO::DataStart(u32 i) const
{
    return HasAttribute(i) ? m_dwPartEnd[i] + 1 - m_dwPartLength[i] : m_dwPartStart[i];
}

BBMgr_NewSTO::u32 BBMgr_NewSTO::DataEnd(u32 i) const
{
    return HasAttribute(i) ? m_dwPartEnd[i] + 1 : m_dwPartStart[i] + m_dwPartLength[i];
}

void BBMgr_NewSTO::ProgramDisablePass()
{
    // Partitions are used from 1 upward without holes (the layout check
    // refuses others), so partition n - 1 is used wherever n is.
    auto off = [this](u32 from, u32 to) {  // [from, to), highest first
        for (u32 b = to; b-- > from;)
            DisableProgram(b);
    };
    for (u32 n = 16; n-- > 0;) {
        const bool used = IsPartitionUsed(n);
        if (!used && n > 0 && IsPartitionUsed(n - 1)) {
            off(DataEnd(n - 1), m_dev_blocks);
        } else if (used && n == 15) {
            off(DataEnd(15), m_dev_blocks);
            off(DataEnd(14), DataStart(15));
        } else if (used && n > 0) {
            off(DataEnd(n - 1), DataStart(n));
        } else if (used) {
            off(0, DataStart(0));
        }
        m_api_p->BlockEnableCommit();
    }
    // The two table blocks are written wherever the partitions end.
    m_api_p->BlockEnableSet(1, m_dev_blocks - 1, 1);
    m_api_p->BlockEnableSet(1, m_dev_blocks - 2, 1);
    m_api_p->BlockEnableCommit();
}

bool BBMgr_NewSTO::InData(u32 logical) const
{
    for (u32 i = 0; i < 16; ++i)
        if (IsPartitionUsed(i) && logical >= DataStart(i) && logical < DataEnd(i))
            return true;
    return false;
}

void BBMgr_NewSTO::Initialize()
{
    MpfSkeleton16::Initialize();
    if (!m_BadBlockInfo_p) {
        m_BadBlockInfo_p = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (!m_BadBlockInfo_p)
            Raise(ERR_ASSERT, __LINE__, "assert failed: m_BadBlockInfo_p");
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
    m_scan.Use(m_BadBlockInfo_p, m_dev_blocks);
    for (u32 s = 0; s < 4; ++s) {
        if (!m_pBBTablePage[s])
            m_pBBTablePage[s] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_pReadPageBuf[s])
            m_pReadPageBuf[s] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_pBBTablePage[s] || !m_pReadPageBuf[s])
            Raise(ERR_SETUP, __LINE__, kNoMemory);
        std::memset(m_pBBTablePage[s], 0xFF, m_page_sz_bytes);
    }
    // The table is written as one page; the signature and version sit in
    // the spare after the code of the first sector.
    if (m_mainarea_sz_bytes % 512 || m_mainarea_sz_bytes * 4 < m_dev_blocks ||
        m_spare_sz_bytes < 16 * (m_mainarea_sz_bytes / 512) || m_spare_sz_bytes < 13)
        Raise(ERR_SETUP, __LINE__, "The bad block table does not fit this page size.");
}

void BBMgr_NewSTO::NoWideBus()
{
    Debug("16 bit width is not supported in BBMgr_NewSTO at this version!!!");
    Raise(ERR_SETUP, __LINE__, "16 bit width is not supported!");
}

int BBMgr_NewSTO::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) {
        MapNewSTOBlocks();
        CreateBBT();
    }
    return result;
}

void BBMgr_NewSTO::MapNewSTOBlocks()
{
    // The forward partitions and the overflow reports of every partition
    // come from the skip mapping; partitions with an Attribute are then
    // mapped from their end downward.
    MapBlocks();
    for (u32 s = 0; s < 4; ++s) {
        u32* map = m_dwBlockMap[s];
        const u32 nbad = m_bad_blk_num[s];
        for (u32 i = 0; i < 16; ++i) {
            if (!IsPartitionUsed(i) || !HasAttribute(i))
                continue;
            const u32 start = m_dwPartStart[i];
            const u32 end = m_dwPartEnd[i];
            if (static_cast<std::int32_t>(start) < 0)
                Raise(ERR_ASSERT, __LINE__, "assert failed: startBlock >= 0");
            if (!(end < m_dev_blocks))
                Raise(ERR_ASSERT, __LINE__, "assert failed: logBlock < m_dev_blocks");
            for (u32 b = start; b <= end; ++b)
                map[b] = mpf::kUnmapped;
            // Bad blocks at or below the candidate, highest first.
            u32 j = nbad;
            while (j > 0 && m_bad_blk_list[s][j - 1].bad_block > end)
                --j;
            std::int64_t cand = end;
            for (std::int64_t logical = end; logical >= std::int64_t(start); --logical) {
                while (j > 0 && std::int64_t(m_bad_blk_list[s][j - 1].bad_block) == cand) {
                    --cand;
                    --j;
                }
                if (cand < 0)
                    break;  // no block left below the area
                map[logical] = static_cast<u32>(cand);
                --cand;
            }
        }
        PlaceTables(s);
    }
}

void BBMgr_NewSTO::PlaceTables(u32 s)
{
    // A table block among a partition's image blocks stays where its
    // partition maps it.  Otherwise it goes to the highest good block that
    // no image block of the socket reaches, among the top blocks that the
    // read-back visits.
    u32* map = m_dwBlockMap[s];
    std::vector<bool> taken(m_dev_blocks, false);
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_bad_blk_list[s][i].bad_block < m_dev_blocks)
            taken[m_bad_blk_list[s][i].bad_block] = true;
    for (u32 i = 0; i < 16; ++i)
        if (IsPartitionUsed(i))
            for (u32 k = DataStart(i); k < DataEnd(i) && k < m_dev_blocks; ++k)
                if (map[k] < m_dev_blocks)
                    taken[map[k]] = true;
    const u32 lowest = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    u32 missing = 0;
    for (u32 t = 1; t <= 2; ++t) {
        const u32 logical = m_dev_blocks - t;
        if (InData(logical) && map[logical] < m_dev_blocks)
            continue;
        map[logical] = mpf::kUnmapped;
        for (u32 c = m_dev_blocks; c-- > lowest;) {
            if (!taken[c]) {
                map[logical] = c;
                taken[c] = true;
                break;
            }
        }
        if (map[logical] == mpf::kUnmapped)
            ++missing;
    }
    if (missing) {
        Log("Not enough good blocks for the BB tables on SKT %d \n", static_cast<int>(SocketNumChange(s + 1)));
        m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), missing, 0x5555);
    }
}

bbt::Descriptor BBMgr_NewSTO::Table() const
{
    return bbt::Descriptor{bbt::SpareSignature(m_mainarea_sz_bytes), bbt::Cells{2, 2, false, 0, m_mainarea_sz_bytes},
                           static_cast<u8>(m_dwVersionNumber),
                           bbt::Search{m_blk_bad_max < m_dev_blocks ? m_blk_bad_max : m_dev_blocks}};
}

void BBMgr_NewSTO::CreateBBT()
{
    if (m_dev_word_size != 1)
        NoWideBus();
    for (u32 s = 0; s < 4; ++s) {
        u8* t = m_pBBTablePage[s];
        std::memset(t, 0xFF, m_page_sz_bytes);
        bbt::MarkListed(Table().cells, t, m_bad_blk_list[s], m_bad_blk_num[s]);
    }
}

void BBMgr_NewSTO::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Raise(ERR_BLOCK_RANGE, __LINE__, nullptr);
    mode = DATA_MODE_ALL_DUTS;
    const bool table = block == m_dev_blocks - 1 || block == m_dev_blocks - 2;
    // The table pages need no image behind them.
    if (!table) {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
        LeaveOutUnmapped(block, mode, data);
        return;
    }
    if (page != 0) {
        for (int s = 0; s < 4; ++s)
            data[s] = nullptr;
        return;
    }
    mode = DATA_MODE_PER_DUT;
    const u32 m = m_mainarea_sz_bytes;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < 4; ++s) {
        if (!(active & (1u << s)))
            continue;
        u8* t = m_pBBTablePage[s];
        bbt::PutHeader(Table(), t, block == m_dev_blocks - 1);
        u8* work = static_cast<u8*>(m_api_p->MemAlloc(m_page_size));
        if (!work)
            Raise(ERR_SETUP, __LINE__, kNoMemory);
        if (m_dev_word_size != 1) {
            m_api_p->MemFree(work);
            NoWideBus();
        }
        for (u32 j = 0; j < m / 512; ++j) {
            std::memcpy(work, t + 512 * j, 512);
            codes::ReverseGroups32(work, 512);
            u8 code[3];
            newsto::ECC_Marlowe_3BYTE(work, 512, code);
            u8* at = t + m + 16 * j + 2;
            at[0] = code[1];
            at[1] = code[0];
            at[2] = code[2];
        }
        m_api_p->MemFree(work);
        data[s] = t;
    }
    LeaveOutUnmapped(block, mode, data);
}

void BBMgr_NewSTO::LeaveOutUnmapped(u32 block, DATA_MODE_E& mode, u8* data[4]) const
{
    // A socket whose map gives the block no place on its device gets no
    // data for it.
    for (u32 s = 0; s < 4; ++s) {
        if (m_dwBlockMap[s][block] < m_dev_blocks)
            continue;
        if (mode == DATA_MODE_ALL_DUTS) {
            for (u32 k = 1; k < 4; ++k)
                data[k] = data[0];
            mode = DATA_MODE_PER_DUT;
        }
        data[s] = nullptr;
    }
}

BBMgr_NewSTO::u32 BBMgr_NewSTO::GetPreProgBlock(u32 index, u32 phys[4])
{
    const u32 logical = TopTablePreProgBlock(index, phys);
    Log("PreProgram (BB-table) Block # %d ", static_cast<int>(logical));
    return logical;
}

// ---- table read-back --------------------------------------------------------------

int BBMgr_NewSTO::BB_InitialHandleBBMark()
{
    m_scan.Restart();
    return 1;
}

int BBMgr_NewSTO::BB_TableQueryPage(int index, int& block, int& page)
{
    return bbt::SearchedPage(Table(), m_dev_blocks, index, block, page) ? 1 : 0;
}

int BBMgr_NewSTO::BB_TableAnalyzeResult(int index, std::uint16_t* cells[4])
{
    if (static_cast<u32>(index) >= m_blk_bad_max)
        return 0;
    const bbt::Descriptor table = Table();
    const u32 block = m_dev_blocks - 1 - static_cast<u32>(index);
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < 4; ++s) {
        if (!(active & (1u << s)) || !cells[s])
            continue;
        u8* b = m_pReadPageBuf[s];
        std::memset(b, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(b, reinterpret_cast<u8*>(cells[s]), m_page_size + m_spare_sz, 0);
        BBMgr_SwapEndian(b, 0, nullptr, 0);
        // Either pattern, whatever the version written.
        if (!bbt::HasEitherPattern(table, b))
            continue;
        // The table's own block counts like any other.
        m_scan.Take(table.cells, b, m_page_sz_bytes, m_dev_blocks, s, block, index,
                    [&](u32 bb) { m_scan.Mark(s, bb); });
    }
    return 1;
}

bool BBMgr_NewSTO::BB_GetBadBlockInfo(std::uint8_t* out)
{
    if (!out || !m_scan.AnyFound())
        return false;
    std::memcpy(out, m_BadBlockInfo_p, m_dev_blocks);
    return true;
}
