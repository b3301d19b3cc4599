// Partition kit: the common working of the multiple-partition skip schemes.
//
// A partition is a range of physical blocks [start, end]; its data are the
// first `length` image blocks counted from the start, and the rest of the
// range are spares that absorb bad blocks.  Image and device blocks share one
// numbering, so a bad block only shifts data inside its own partition.  Every
// socket gets its own block map, rebuilt for each new set of devices.
//
// `MpfSkeleton<N>` holds the partition record of N partitions and the steps
// every scheme of the family runs: reading the partition settings, the
// program-disable pass with its commits, the map allocation, the mark-table
// build, the per-socket skip mapping with the partition overflow report and
// the translation.  Each step is virtual so that a scheme states only how it
// differs; the helpers below the steps (setting names, fixed mark records,
// the spare-sized mark table) are shared by all of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FlashProgAPI.h"
#include "bbm/schemes/partition/BBMgr_Qualcomm.h"

namespace mpf {

constexpr std::uint32_t kUnused = 0xFFFFFFFFu;  // partition start of an unused partition
constexpr std::uint32_t kUnmapped = 0xFFFFFFFFu;

enum PartField { kStart = 0, kEnd = 1, kLength = 2 };

// The 48 literal setting names of 16 partitions: names[i][field] belongs to
// partition i + 1.
using NameTable16 = const char* const[16][3];
extern NameTable16 kQmpNames;  // "QMP Partition 1 Start" ...
extern NameTable16 kMmpNames;  // "MMP Partition 1 Start" ...

// Formats ("%u" = partition number from 1) for the schemes that build their
// setting names at run time.
struct NameFormats {
    const char* start;
    const char* end;
    const char* length;
};
extern const NameFormats kQmpFormats;  // "QMP Partition %u Start" ...
extern const NameFormats kImpFormats;  // "IMP Partition %u Start" ...

// A mark record of fixed size that does not depend on the page size or on
// the mark settings: the mark positions and the end entry for each bus width.
struct FixedMarkRecord {
    std::uint16_t entries;    // entries allocated
    std::uint16_t end8;       // entry holding BBMARK_END on an 8-bit bus
    std::uint16_t marks8[3];  // BBMARK_LOW_GOOD positions on an 8-bit bus
    std::uint8_t nmarks8;
    std::uint16_t end16;       // entry holding BBMARK_END on a 16-bit bus
    std::uint16_t marks16[3];  // BBMARK_WORD_GOOD positions on a 16-bit bus
    std::uint8_t nmarks16;
};

// Fills `table` (rec.entries entries) for the given bus word size; returns
// false for a word size other than 1 or 2.  Entries past the end entry are
// cleared.
// Spare words 0 and 5 carry the mark; nine entries, the last two unused.
extern const FixedMarkRecord kWords0And5Record;

bool FillFixedMarkRecord(std::uint16_t* table, const FixedMarkRecord& rec, std::uint32_t word_size);

// Main-area sizes in bytes accepted by a spare-sized mark table.
enum PageSizeSet : std::uint32_t {
    kPages512 = 1u << 0,
    kPages2048 = 1u << 1,
    kPages4096 = 1u << 2,
    kPages8192 = 1u << 3,
    kPagesUpTo4096 = kPages512 | kPages2048 | kPages4096,
    kPagesAll = kPagesUpTo4096 | kPages8192,
};
bool PageSizeIn(std::uint32_t main_bytes, std::uint32_t set);

}  // namespace mpf

template <unsigned N>
class MpfSkeleton : public BBMgr_Qualcomm {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    static constexpr unsigned kParts = N;

    explicit MpfSkeleton(const SchemeArgs& args);
    ~MpfSkeleton() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    int BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return m_pSpecialBBmark != nullptr; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark; }

    void MapBlocks();
    bool IsPartitionUsed(u32 i) const { return i < N && m_dwPartStart[i] != mpf::kUnused; }

    // Read-only views for callers and tests.
    u32 PartStart(u32 i) const { return m_dwPartStart[i]; }
    u32 PartEnd(u32 i) const { return m_dwPartEnd[i]; }
    u32 PartLength(u32 i) const { return m_dwPartLength[i]; }
    u32 PartSize(u32 i) const { return m_dwPartSize[i]; }
    u32 PartGap(u32 i) const { return m_dwPartGap[i]; }
    u32 PartBadBlocks(u32 s, u32 i) const { return m_dwPartBadBlks[s][i]; }
    const u32* BlockMap(u32 s) const { return m_dwBlockMap[s]; }

protected:
    // ---- steps of Initialize, in their order -------------------------------
    // Name of one partition setting; buf (len bytes) may hold a formatted one.
    virtual const char* PartSettingName(mpf::PartField f, u32 i, char* buf, std::size_t len);
    virtual void ReadPartitionSettings();
    // Refuses, before any block enable is touched, a layout on which the
    // gap pass would derive a block count from a negative difference.
    virtual void CheckLayout();
    virtual void AfterPartitionSettings() {}
    virtual void ProgramDisablePass();
    virtual void AllocateMaps();
    virtual void BuildMarkTable();

    // ---- knobs of the gap pass ---------------------------------------------
    virtual bool PassHasTopRun() const { return true; }  // last slot disables above its data
    virtual bool PassCommits() const { return true; }    // one commit per slot
    virtual void PassSlotNote(u32 /*slot*/, bool /*used*/, u32 /*gap*/) {}

    // ---- knobs of the mark-table build -------------------------------------
    // Entries of the spare-sized table (raises "Page Size is not supported"
    // where the scheme accepts no such page); 0 = no table at all.
    virtual u32 MarkTableEntries();
    // Main-area sizes the spare-sized table accepts.
    virtual u32 MarkPageSizes() const { return mpf::kPagesAll; }

    // ---- knobs of MapBlocks ------------------------------------------------
    virtual const char* OverflowFormat() const { return "Not enough blocks in partition %d on SKT %d \n"; }
    virtual bool PartitionChecked(u32 /*i*/) const { return true; }
    // false: stop mapping a partition once its good blocks are used up.
    virtual bool MapsPastEnd(u32 /*i*/) const { return true; }
    virtual void NoteUnmapped(u32 /*s*/, u32 /*i*/, u32 /*logical*/, u32 /*candidate*/) {}
    // The socket's bad blocks in the numbering of the partitions, ascending.
    virtual u32 BadCount(u32 s) const;
    virtual u32 BadAt(u32 s, u32 j) const;
    // Device block that holds the candidate block of partition i.
    virtual u32 PhysOf(u32 candidate, u32 /*i*/) const { return candidate; }

    // ---- shared helpers ----------------------------------------------------
    void Debug(const char* fmt, ...);
    void Log(const char* fmt, ...);
    void DisableProgram(u32 block);
    // Allocates and fills the spare-sized (or fixed-length) table with the
    // mark positions of the three mark settings.
    void BuildSettingsMarkTable(u32 entries);
    // Allocates (once) and fills a fixed record; on a failed allocation the
    // scheme has no record.
    void BuildFixedMarkTable(const mpf::FixedMarkRecord& rec);
    u16* AllocTable(u32 entries);

    u32 m_dwPartStart[N];
    u32 m_dwPartEnd[N];
    u32 m_dwPartLength[N];
    u32 m_dwPartSize[N];
    u32 m_dwPartBadBlks[4][N];
    u16* m_pSpecialBBmark;
    u32 m_dwPartGap[N];
    u32* m_dwBlockMap[4];
};

// The 16-partition skeleton whose setting names are fixed literals, kept in
// the three name members.
class MpfSkeleton16 : public MpfSkeleton<16> {
public:
    using MpfSkeleton<16>::MpfSkeleton;

protected:
    virtual const mpf::NameTable16& NameTable() const { return mpf::kQmpNames; }
    const char* PartSettingName(mpf::PartField f, u32 i, char* buf, std::size_t len) override;
    void ReadPartitionSettings() override;

    const char* m_szPartLengthSF[16] = {};
    const char* m_szPartStartSF[16] = {};
    const char* m_szPartEndSF[16] = {};
};

extern template class MpfSkeleton<16>;
extern template class MpfSkeleton<256>;
