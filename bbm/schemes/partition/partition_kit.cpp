#include "bbm/schemes/partition/partition_kit.h"

#include "bbm/mark_table.h"
#include "platform/dbgcon.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace mpf {

#define MPF_NAMES(P, n)                                                                                                \
    {                                                                                                                  \
        P " Partition " #n " Start", P " Partition " #n " End", P " Partition " #n " Length"                           \
    }
#define MPF_TABLE(P)                                                                                                   \
    {                                                                                                                  \
        MPF_NAMES(P, 1), MPF_NAMES(P, 2), MPF_NAMES(P, 3), MPF_NAMES(P, 4), MPF_NAMES(P, 5), MPF_NAMES(P, 6),          \
            MPF_NAMES(P, 7), MPF_NAMES(P, 8), MPF_NAMES(P, 9), MPF_NAMES(P, 10), MPF_NAMES(P, 11), MPF_NAMES(P, 12),   \
            MPF_NAMES(P, 13), MPF_NAMES(P, 14), MPF_NAMES(P, 15), MPF_NAMES(P, 16)                                     \
    }

NameTable16 kQmpNames = MPF_TABLE("QMP");
NameTable16 kMmpNames = MPF_TABLE("MMP");

#undef MPF_TABLE
#undef MPF_NAMES

const NameFormats kQmpFormats = {"QMP Partition %u Start", "QMP Partition %u End", "QMP Partition %u Length"};
const NameFormats kImpFormats = {"IMP Partition %u Start", "IMP Partition %u End", "IMP Partition %u Length"};

const FixedMarkRecord kWords0And5Record = {9, 6, {0, 5}, 2, 6, {0, 5}, 2};

bool FillFixedMarkRecord(std::uint16_t* table, const FixedMarkRecord& rec, std::uint32_t word_size)
{
    std::uint16_t end;
    const std::uint16_t* marks;
    std::uint8_t nmarks;
    std::uint16_t code;
    if (word_size == 1) {
        end = rec.end8, marks = rec.marks8, nmarks = rec.nmarks8, code = BBMARK_LOW_GOOD;
    } else if (word_size == 2) {
        end = rec.end16, marks = rec.marks16, nmarks = rec.nmarks16, code = BBMARK_WORD_GOOD;
    } else {
        return false;
    }
    for (std::uint32_t k = 0; k < rec.entries; ++k)
        table[k] = BBMARK_IGNORE;
    for (std::uint8_t k = 0; k < nmarks; ++k)
        table[marks[k]] = code;
    table[end] = BBMARK_END;
    return true;
}

bool PageSizeIn(std::uint32_t main_bytes, std::uint32_t set)
{
    switch (main_bytes) {
    case 512:
        return (set & kPages512) != 0;
    case 2048:
        return (set & kPages2048) != 0;
    case 4096:
        return (set & kPages4096) != 0;
    case 8192:
        return (set & kPages8192) != 0;
    default:
        return false;
    }
}

}  // namespace mpf

template <unsigned N>
MpfSkeleton<N>::MpfSkeleton(const SchemeArgs& args)
    : BBMgr_Qualcomm(args), m_dwPartStart{}, m_dwPartEnd{}, m_dwPartLength{}, m_dwPartSize{}, m_dwPartBadBlks{},
      m_pSpecialBBmark(nullptr), m_dwPartGap{}, m_dwBlockMap{}
{
    for (unsigned i = 0; i < N; ++i)
        m_dwPartStart[i] = mpf::kUnused;
}

template <unsigned N>
MpfSkeleton<N>::~MpfSkeleton()
{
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

template <unsigned N>
void MpfSkeleton<N>::Debug(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vdbgprintf(fmt, ap);
    va_end(ap);
}

template <unsigned N>
void MpfSkeleton<N>::Log(const char* fmt, ...)
{
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    m_api_p->EvtLogPost(buf);
}

template <unsigned N>
void MpfSkeleton<N>::DisableProgram(u32 block)
{
    m_api_p->BlockEnableSet(1, block, 0);
}

template <unsigned N>
void MpfSkeleton<N>::Initialize()
{
    BadBlockMgr::Initialize();
    ReadPartitionSettings();
    CheckLayout();
    AfterPartitionSettings();
    ProgramDisablePass();
    AllocateMaps();
    BuildMarkTable();
}

template <unsigned N>
const char* MpfSkeleton<N>::PartSettingName(mpf::PartField f, u32 i, char* buf, std::size_t len)
{
    const char* fmt = f == mpf::kStart ? mpf::kQmpFormats.start
                      : f == mpf::kEnd ? mpf::kQmpFormats.end
                                       : mpf::kQmpFormats.length;
    std::snprintf(buf, len, fmt, static_cast<unsigned>(i + 1));
    return buf;
}

template <unsigned N>
void MpfSkeleton<N>::ReadPartitionSettings()
{
    char name[48];
    for (u32 i = 0; i < N; ++i) {
        SFValueGetPrivate(PartSettingName(mpf::kStart, i, name, sizeof name), &m_dwPartStart[i], __LINE__, m_src_file);
        SFValueGetPrivate(PartSettingName(mpf::kEnd, i, name, sizeof name), &m_dwPartEnd[i], __LINE__, m_src_file);
        SFValueGetPrivate(PartSettingName(mpf::kLength, i, name, sizeof name), &m_dwPartLength[i], __LINE__,
                          m_src_file);
        m_dwPartSize[i] = m_dwPartEnd[i] - m_dwPartStart[i] + 1;
        if (m_dwPartEnd[i] != mpf::kUnused && m_dwPartEnd[i] >= m_dev_blocks)
            Raise(ERR_SETUP, __LINE__, "Partition End Address exceeds device size.");
        // An end below the start would wrap the size: the partition's data
        // blocks would stay enabled for programming but never be mapped.
        if (m_dwPartStart[i] != mpf::kUnused && m_dwPartEnd[i] < m_dwPartStart[i]) {
            char text[80];
            std::snprintf(text, sizeof text, "Partition %u End is below its Start.", static_cast<unsigned>(i + 1));
            Raise(ERR_SETUP, __LINE__, text);
        }
    }
}

template <unsigned N>
void MpfSkeleton<N>::CheckLayout()
{
    // The gap pass works on differences between neighbouring partitions; it
    // is sound only for partitions 1 .. k used in ascending order, each one's
    // data inside its range and below the next partition.
    char text[120];
    u32 used = 0;
    u32 data_end = 0;  // first block above the data of the previous used partition
    for (u32 i = 0; i < N; ++i) {
        if (m_dwPartStart[i] == mpf::kUnused)
            continue;
        const u32 start = m_dwPartStart[i];
        const unsigned n = static_cast<unsigned>(i + 1);
        if (used != i) {
            std::snprintf(text, sizeof text, "Partition %u is used after an unused partition.", n);
            Raise(ERR_SETUP, __LINE__, text);
        }
        if (start < data_end) {
            std::snprintf(text, sizeof text, "Partition %u starts inside the data of partition %u.", n, n - 1);
            Raise(ERR_SETUP, __LINE__, text);
        }
        if (start >= m_dev_blocks || m_dwPartLength[i] > m_dev_blocks - start) {
            std::snprintf(text, sizeof text, "Partition %u data exceed the device size.", n);
            Raise(ERR_SETUP, __LINE__, text);
        }
        if (m_dwPartEnd[i] != mpf::kUnused && m_dwPartLength[i] > m_dwPartSize[i]) {
            std::snprintf(text, sizeof text, "Partition %u Length exceeds the partition size.", n);
            Raise(ERR_SETUP, __LINE__, text);
        }
        data_end = start + m_dwPartLength[i];
        ++used;
    }
    if (used == 0)
        Raise(ERR_SETUP, __LINE__, "No partition is used.");
}

template <unsigned N>
void MpfSkeleton<N>::ProgramDisablePass()
{
    for (u32 i = N; i-- > 0;) {
        const bool used = m_dwPartStart[i] != mpf::kUnused;
        const bool prev_used = i > 0 && m_dwPartStart[i - 1] != mpf::kUnused;
        const u32 prev_data_end = prev_used ? m_dwPartStart[i - 1] + m_dwPartLength[i - 1] : 0;
        u32 gap = 0;
        u32 top = 0;
        if (used) {
            const u32 start = m_dwPartStart[i];
            if (i == N - 1 && PassHasTopRun()) {
                for (u32 b = m_dev_blocks; b-- > start + m_dwPartLength[i];)
                    DisableProgram(b);
            }
            gap = i == 0 ? start : start - prev_data_end;
            top = start;
        } else if (prev_used) {
            gap = m_dev_blocks - prev_data_end;
            top = m_dev_blocks;
        }
        m_dwPartGap[i] = gap;
        PassSlotNote(i, used, gap);
        for (u32 k = 1; k <= gap; ++k)
            DisableProgram(top - k);
        if (PassCommits())
            m_api_p->BlockEnableCommit();
    }
}

template <unsigned N>
void MpfSkeleton<N>::AllocateMaps()
{
    for (auto& map : m_dwBlockMap) {
        if (map)
            continue;
        map = static_cast<u32*>(m_api_p->MemAlloc(4 * m_dev_blocks));
        if (!map)
            Raise(ERR_SCHEME_MEMORY, __LINE__, "Not enough host memory for the block maps.");
        for (u32 b = 0; b < m_dev_blocks; ++b)
            map[b] = mpf::kUnmapped;
    }
}

template <unsigned N>
typename MpfSkeleton<N>::u16* MpfSkeleton<N>::AllocTable(u32 entries)
{
    auto* table = static_cast<u16*>(m_api_p->MemAlloc(2 * entries));
    if (!table)
        Raise(ERR_SCHEME_MEMORY, __LINE__, "Not enough host memory for the bad-block mark table.");
    return table;
}

template <unsigned N>
typename MpfSkeleton<N>::u32 MpfSkeleton<N>::MarkTableEntries()
{
    if (!mpf::PageSizeIn(m_page_size * m_dev_word_size, MarkPageSizes()))
        Raise(ERR_SETUP, __LINE__, "Page Size is not supported");
    return m_spare_sz * m_dev_word_size;
}

template <unsigned N>
void MpfSkeleton<N>::BuildMarkTable()
{
    const u32 entries = MarkTableEntries();
    if (entries != 0)
        BuildSettingsMarkTable(entries);
}

template <unsigned N>
void MpfSkeleton<N>::BuildSettingsMarkTable(u32 n)
{
    if (m_pSpecialBBmark)
        return;  // the table of an earlier Initialize stays
    const MarkTableSettings marks = ReadMarkTableSettings(m_api_p);
    // The offset names an entry of the table; the last entry ends it.
    // Summed wide: an offset of 0xFFFFFFFF must not wrap into the table.
    if (marks.valid && std::uint64_t(marks.offset) + 1 >= n) {
        char text[120];
        std::snprintf(text, sizeof text, "Bad Block Marker Offset %u is outside the bad block mark table (%u entries).",
                      static_cast<unsigned>(marks.offset), static_cast<unsigned>(n));
        Raise(ERR_SETUP, __LINE__, text);
    }
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_SETUP, __LINE__, "device data width specified niether 16 nor 8!?");
    u16* table = AllocTable(n);
    FillMarkTable(table, n, m_dev_word_size, m_page_size, marks);
    m_pSpecialBBmark = table;
}

template <unsigned N>
void MpfSkeleton<N>::BuildFixedMarkTable(const mpf::FixedMarkRecord& rec)
{
    if (m_dev_word_size != 1 && m_dev_word_size != 2)
        Raise(ERR_SETUP, __LINE__, "device data width specified niether 16 nor 8!?");
    if (m_pSpecialBBmark)
        return;
    auto* table = static_cast<u16*>(m_api_p->MemAlloc(2u * rec.entries));
    if (!table)
        return;  // no record: the scheme offers none
    mpf::FillFixedMarkRecord(table, rec, m_dev_word_size);
    m_pSpecialBBmark = table;
}

template <unsigned N>
void MpfSkeleton<N>::BlockNumTranslate(u32 logical, u32 phys[4])
{
    for (u32 s = 0; s < 4; ++s)
        phys[s] = logical < m_dev_blocks ? m_dwBlockMap[s][logical] : mpf::kUnmapped;
}

template <unsigned N>
int MpfSkeleton<N>::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0)
        MapBlocks();
    return result;
}

template <unsigned N>
typename MpfSkeleton<N>::u32 MpfSkeleton<N>::BadCount(u32 s) const
{
    return m_bad_blk_num[s];
}

template <unsigned N>
typename MpfSkeleton<N>::u32 MpfSkeleton<N>::BadAt(u32 s, u32 j) const
{
    return m_bad_blk_list[s][j].bad_block;
}

template <unsigned N>
void MpfSkeleton<N>::MapBlocks()
{
    for (u32 s = 0; s < 4; ++s) {
        u32* map = m_dwBlockMap[s];
        for (u32 b = 0; b < m_dev_blocks; ++b)
            map[b] = mpf::kUnmapped;
        for (u32 i = 0; i < N; ++i)
            m_dwPartBadBlks[s][i] = 0;

        const u32 nbad = BadCount(s);
        for (u32 i = 0; i < N; ++i) {
            const u32 start = m_dwPartStart[i];
            const u32 end = m_dwPartEnd[i];
            if (start == mpf::kUnused)
                continue;

            u32 count = 0;
            for (u32 j = 0; j < nbad; ++j) {
                const u32 b = BadAt(s, j);
                if (b >= start && b <= end)
                    ++count;
            }
            m_dwPartBadBlks[s][i] = count;
            if (PartitionChecked(i) && count > m_dwPartSize[i] - m_dwPartLength[i]) {
                Log(OverflowFormat(), static_cast<int>(i), static_cast<int>(SocketNumChange(s + 1)));
                m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
            }

            if (!(end < m_dev_blocks))
                Raise(ERR_ASSERT, __LINE__, "assert failed: endPart<m_dev_blocks");
            if (static_cast<std::int32_t>(start) < 0)
                Raise(ERR_ASSERT, __LINE__, "assert failed: logBlock>=0");

            u32 cand = start;
            u32 j = 0;
            while (j < nbad && BadAt(s, j) < start)
                ++j;
            const bool past_end = MapsPastEnd(i);
            for (u32 logical = start; logical <= end; ++logical) {
                while (j < nbad && BadAt(s, j) == cand) {
                    ++cand;
                    ++j;
                }
                if (!past_end && cand > end) {
                    NoteUnmapped(s, i, logical, cand);
                    continue;
                }
                map[logical] = PhysOf(cand, i);
                ++cand;
            }
        }
    }
}

const char* MpfSkeleton16::PartSettingName(mpf::PartField f, u32 i, char*, std::size_t)
{
    return f == mpf::kStart ? m_szPartStartSF[i] : f == mpf::kEnd ? m_szPartEndSF[i] : m_szPartLengthSF[i];
}

void MpfSkeleton16::ReadPartitionSettings()
{
    const mpf::NameTable16& names = NameTable();
    for (u32 i = 0; i < 16; ++i) {
        m_szPartStartSF[i] = names[i][mpf::kStart];
        m_szPartEndSF[i] = names[i][mpf::kEnd];
        m_szPartLengthSF[i] = names[i][mpf::kLength];
    }
    MpfSkeleton<16>::ReadPartitionSettings();
}

template class MpfSkeleton<16>;
template class MpfSkeleton<256>;
