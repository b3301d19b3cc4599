#include "bbm/schemes/partition/qmp_v21_kit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "FlashProgAPI.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"

QmpV21Skeleton::QmpV21Skeleton(const SchemeArgs& args)
    : BBMgr_Qualcomm(args), m_dwPartStart(nullptr), m_dwPartEnd(nullptr), m_dwPartLength(nullptr),
      m_dwPartSize(nullptr), m_dwPartBadBlks{}, m_pSpecialBBmark(nullptr), m_dwBlockMap{}, m_num_partitions(0),
      m_data_offset(0), m_data_offset_blocks(0)
{}

QmpV21Skeleton::~QmpV21Skeleton()
{
    ReleaseArrays();
    for (auto& map : m_dwBlockMap) {
        if (map) {
            m_api_p->MemFree(map);
            map = nullptr;
        }
    }
    if (m_pSpecialBBmark) {
        m_api_p->MemFree(m_pSpecialBBmark);
        m_pSpecialBBmark = nullptr;
    }
}

void QmpV21Skeleton::ReleaseArrays()
{
    delete[] m_dwPartStart;
    delete[] m_dwPartEnd;
    delete[] m_dwPartLength;
    delete[] m_dwPartSize;
    m_dwPartStart = m_dwPartEnd = m_dwPartLength = m_dwPartSize = nullptr;
    for (auto& counts : m_dwPartBadBlks) {
        delete[] counts;
        counts = nullptr;
    }
}

void QmpV21Skeleton::Log(const char* fmt, ...)
{
    char buf[200];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    m_api_p->EvtLogPost(buf);
}

void QmpV21Skeleton::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    BeforePartitionSettings();
    const u32 count = ReadPartitionCount();
    SFValueGetPrivate("QMP Data Offset", &m_data_offset, __LINE__, m_src_file);
    DataOffsetRead(m_data_offset);
    AllocatePartitions(count);
    TakeDataOffset();
    for (u32 i = 0; i < count; ++i)
        ReadPartition(i);
    EnableDataBlocks();
    AllocateBlockMaps();
    BuildMarkTable();
}

// "QMP Max Partitions": at least one, and no more than the device has
// blocks, for every partition holds one at least (a larger count can only
// be a broken setting, and it sizes the partition arrays).
QmpV21Skeleton::u32 QmpV21Skeleton::ReadPartitionCount()
{
    u32 count = 0;
    SFValueGetPrivate("QMP Max Partitions", &count, __LINE__, m_src_file);
    PartitionCountRead(count);
    if (count == 0)
        Raise(553, __LINE__, "Image Error: Number of Partitions set to 0.");
    if (count > m_dev_blocks)
        Raise(553, __LINE__, "Image Error: Number of Partitions exceeds the device blocks.");
    return count;
}

// The partition arrays, every entry unused.
void QmpV21Skeleton::AllocatePartitions(u32 count)
{
    ReleaseArrays();
    m_num_partitions = count;
    m_dwPartStart = new (std::nothrow) u32[count];
    m_dwPartEnd = new (std::nothrow) u32[count];
    m_dwPartLength = new (std::nothrow) u32[count];
    m_dwPartSize = new (std::nothrow) u32[count];
    bool ok = m_dwPartStart && m_dwPartEnd && m_dwPartLength && m_dwPartSize;
    for (auto& counts : m_dwPartBadBlks) {
        counts = new (std::nothrow) u32[count]();
        ok = ok && counts;
    }
    if (!ok) {
        ReleaseArrays();
        m_num_partitions = 0;
        Raise(545, __LINE__, "Not enough memory for the partition table.");
    }
    for (u32 i = 0; i < count; ++i) {
        m_dwPartStart[i] = m_dwPartEnd[i] = m_dwPartLength[i] = m_dwPartSize[i] = kUnused;
    }
}

// The data offset in whole blocks, D, which are never programmed.
void QmpV21Skeleton::TakeDataOffset()
{
    const u32 block_words = (m_page_size + m_spare_sz) * m_pages_per_blk;
    if (block_words == 0 || m_data_offset % block_words != 0)
        Raise(553, __LINE__, "This algorithm only supports data beginning at a block offset.");
    m_data_offset_blocks = m_data_offset / block_words;
    const u32 D = m_data_offset_blocks;
    if (D > m_dev_blocks)
        Raise(553, __LINE__, "QMP Data Offset exceeds device size.");
    for (u32 b = 0; b < D; ++b)
        m_api_p->BlockEnableSet(1, b, 0);
}

// Partition i's first and last device block and its data blocks, each on
// the device, the start not below D.
void QmpV21Skeleton::ReadPartition(u32 i)
{
    char name[64];
    std::snprintf(name, sizeof name, "QMP Partition %u Start", unsigned(i));
    SFValueGetPrivate(name, &m_dwPartStart[i], __LINE__, m_src_file);
    std::snprintf(name, sizeof name, "QMP Partition %u End", unsigned(i));
    SFValueGetPrivate(name, &m_dwPartEnd[i], __LINE__, m_src_file);
    std::snprintf(name, sizeof name, "QMP Partition %u Length", unsigned(i));
    SFValueGetPrivate(name, &m_dwPartLength[i], __LINE__, m_src_file);
    m_dwPartLength[i] = PartitionLengthRead(i, m_dwPartLength[i]);
    m_dwPartSize[i] = m_dwPartEnd[i] - m_dwPartStart[i] + 1;
    if (m_dwPartEnd[i] != kUnused && m_dwPartEnd[i] >= m_dev_blocks)
        Raise(553, __LINE__, "Partition End Address exceeds device size.");
    if (m_dwPartStart[i] == kUnused)
        return;
    if (m_dwPartStart[i] >= m_dev_blocks)
        Raise(553, __LINE__, "Partition Start Address exceeds device size.");
    // The data of a partition come from D blocks further on in the image
    // and go to the device from the partition's start: an offset beyond the
    // start would place them below block 0.
    if (m_dwPartStart[i] < m_data_offset_blocks) {
        char text[100];
        std::snprintf(text, sizeof text, "QMP Data Offset exceeds the start of partition %u.", unsigned(i));
        Raise(553, __LINE__, text);
    }
}

// Programming stays enabled exactly for the data blocks of the partitions,
// start + D .. start + D + length - 1, whatever their order.
void QmpV21Skeleton::EnableDataBlocks()
{
    const u32 D = m_data_offset_blocks;
    for (u32 b = 0; b < m_dev_blocks; ++b) {
        bool data = false;
        if (b >= D) {
            for (u32 i = 0; i < m_num_partitions && !data; ++i) {
                const std::int64_t lo = std::int64_t(static_cast<std::int32_t>(m_dwPartStart[i])) + std::int64_t(D);
                const std::int64_t hi = lo + std::int64_t(static_cast<std::int32_t>(m_dwPartLength[i])) - 1;
                data = lo <= std::int64_t(b) && std::int64_t(b) <= hi;
            }
        }
        if (!data)
            m_api_p->BlockEnableSet(1, b, 0);
    }
    m_api_p->BlockEnableCommit();
}

void QmpV21Skeleton::AllocateBlockMaps()
{
    for (auto& map : m_dwBlockMap) {
        if (!map) {
            map = static_cast<u32*>(m_api_p->MemAlloc(4 * m_dev_blocks));
            if (!map)
                Raise(545, __LINE__, "Not enough memory for the block maps.");
            for (u32 b = 0; b < m_dev_blocks; ++b)
                map[b] = kUnmapped;
        }
    }
}

void QmpV21Skeleton::BuildMarkTable()
{
    if (m_pSpecialBBmark)
        return;
    m_pSpecialBBmark = static_cast<u16*>(m_api_p->MemAlloc(2 * kMarkEntries));
    if (!m_pSpecialBBmark)
        return;
    for (u32 k = 0; k + 1 < kMarkEntries; ++k)
        m_pSpecialBBmark[k] = BBMARK_IGNORE;
    m_pSpecialBBmark[kMarkEntries - 1] = BBMARK_END;

    const u32 d = (m_page_size == 512 && m_dev_word_size == 1) ? 5 : 0;
    u32 p = d;
    m_api_p->SFValueGet("BB Mark position", &p);
    u32 entry;
    u16 code;
    if (m_dev_word_size == 1)
        entry = p, code = BBMARK_LOW_GOOD;
    else if (m_dev_word_size == 2)
        entry = MarkPositionInWords() ? p : p / 2, code = BBMARK_WORD_GOOD;
    else
        Raise(553, __LINE__, "device data width specified niether 16 nor 8!?");
    // The last entry ends the table; a position there or beyond would
    // overwrite the end or memory past the table.
    if (entry >= kMarkEntries - 1)
        Raise(553, __LINE__, "BB Mark position is outside the spare area mark table.");
    m_pSpecialBBmark[d] = code;
    m_pSpecialBBmark[entry] = code;
}

void QmpV21Skeleton::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (u32 s = 0; s < 4; ++s)
        phys[s] = (m_dwBlockMap[s] && logical < m_dev_blocks) ? m_dwBlockMap[s][logical] : kUnmapped;
}

void QmpV21Skeleton::PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    BBMgr_Qualcomm::PageDataGet(logical, page, mode, data, window);
    // Data blocks above a partition's end (a length above the size less the
    // offset) are enabled but have no block: nothing may be written for them.
    // A socket out of the job (failed for such a block) takes no page, so
    // the others keep the one page of all sockets.
    u32 phys[4];
    BlockNumTranslate(logical, phys);
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < 4; ++s) {
        if (phys[s] == kUnmapped && (active & (1u << s))) {
            mode = DATA_MODE_PER_DUT;
            data[s] = nullptr;
        }
    }
}

int QmpV21Skeleton::BadBlocksReadNotify()
{
    const int result = BBMgr_Qualcomm::BadBlocksReadNotify();
    if (result == 0)
        MapBlocks();
    return result;
}

void QmpV21Skeleton::MapBlocks()
{
    for (u32 s = 0; s < 4; ++s) {
        if (!m_dwBlockMap[s])
            continue;
        for (u32 b = 0; b < m_dev_blocks; ++b)
            m_dwBlockMap[s][b] = kUnmapped;
        MapSocket(s);
    }
}

void QmpV21Skeleton::MapSocket(u32 s)
{
    for (u32 i = 0; i < m_num_partitions; ++i)
        m_dwPartBadBlks[s][i] = 0;
    for (u32 i = 0; i < m_num_partitions; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        m_dwPartBadBlks[s][i] = CountBad(s, m_dwPartStart[i], m_dwPartEnd[i]);
        // Compared signed: a length above the size overflows without any
        // bad block.
        if (static_cast<std::int32_t>(m_dwPartBadBlks[s][i]) >
            static_cast<std::int32_t>(m_dwPartSize[i] - m_dwPartLength[i]))
            ReportOverflow(i, s);
        AssertPartition(i);
        SkipMap(s, i, false);
    }
}

QmpV21Skeleton::u32 QmpV21Skeleton::CountBad(u32 s, u32 lo, u32 hi) const
{
    u32 n = 0;
    for (u32 j = 0; j < m_bad_blk_num[s]; ++j) {
        const u32 b = m_bad_blk_list[s][j].bad_block;
        if (lo <= b && b <= hi)
            ++n;
    }
    return n;
}

bool QmpV21Skeleton::IsListed(u32 s, u32 block) const
{
    for (u32 j = 0; j < m_bad_blk_num[s]; ++j) {
        if (m_bad_blk_list[s][j].bad_block == block)
            return true;
    }
    return false;
}

void QmpV21Skeleton::ReportSocket(u32 s)
{
    m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

bool QmpV21Skeleton::ReportLostDataBlocks(u32 s)
{
    const u32 D = m_data_offset_blocks;
    bool lost = false;
    u32 first = kUnmapped, first_phys = kUnmapped;
    for (u32 i = 0; i < m_num_partitions; ++i) {
        if (!IsPartitionUsed(i))
            continue;
        // Data blocks start + D .. start + D + length - 1, the blocks whose
        // programming stays enabled.
        const std::uint64_t lo = std::uint64_t(m_dwPartStart[i]) + D;
        const std::uint64_t hi = std::min<std::uint64_t>(lo + m_dwPartLength[i], m_dev_blocks);
        u32 none_from = kUnmapped, none_to = 0;
        for (std::uint64_t b = lo; b < hi; ++b) {
            const u32 L = static_cast<u32>(b);
            if (m_dwBlockMap[s][L] != kUnmapped)
                continue;
            // A block kept in place that is bad names itself; any other
            // has no block of the partition at all.
            const u32 phys = L - D;
            const bool bad = L < m_dwPartEnd[i] && IsListed(s, phys);
            if (bad)
                Log("Block %u is bad on DUT%d: logical block %u of partition %u cannot be kept in place \n",
                    unsigned(phys), int(SocketNumChange(s + 1)), unsigned(L), unsigned(i));
            else if (none_from == kUnmapped)
                none_from = L;
            if (!bad)
                none_to = L;
            if (!lost) {
                first = L;
                first_phys = bad ? phys : kUnmapped;
            }
            lost = true;
        }
        if (none_from != kUnmapped)
            Log("Logical blocks %u to %u of partition %u have no block on DUT%d \n", unsigned(none_from),
                unsigned(none_to), unsigned(i), int(SocketNumChange(s + 1)));
    }
    if (lost)
        m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), first << 12,
                            static_cast<u16>(first_phys));
    return lost;
}

void QmpV21Skeleton::ReportOverflow(u32 i, u32 s)
{
    Log("Not enough blocks in partition %d on DUT%d \n", int(i), int(SocketNumChange(s + 1)));
    ReportSocket(s);
}

void QmpV21Skeleton::AssertPartition(u32 i)
{
    if (!(m_dwPartEnd[i] < m_dev_blocks))
        Raise(32, __LINE__, "assert failed: endPart<m_dev_blocks");
    if (!(static_cast<std::int32_t>(m_dwPartStart[i]) >= 0))
        Raise(32, __LINE__, "assert failed: logBlock>=0");
}

void QmpV21Skeleton::SkipMap(u32 s, u32 i, bool full_search)
{
    const u32 start = m_dwPartStart[i];
    const u32 end = m_dwPartEnd[i];
    const u32 num = m_bad_blk_num[s];
    const BB_LIST_ENTRY* list = m_bad_blk_list[s];
    u32 P = start - m_data_offset_blocks;
    u32 j = 0;
    while (j < num && list[j].bad_block < start)
        ++j;
    for (u32 L = start; L <= end && L < m_dev_blocks; ++L) {
        if (full_search) {
            if (j < num) {
                while (IsListed(s, P)) {
                    ++P;
                    ++j;
                }
            }
        } else {
            while (j < num && list[j].bad_block == P) {
                ++P;
                ++j;
            }
        }
        m_dwBlockMap[s][L] = P;
        ++P;
    }
}
