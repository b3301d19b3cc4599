// Partition skeleton of the v2.1 multiple-partition schemes.
//
// The job gives the number of partitions ("QMP Max Partitions") and each
// partition's first device block, last device block and number of data
// blocks, with settings numbered from 0.  The image may begin with a whole
// number of blocks ("QMP Data Offset") that precede the partition data: they
// are never programmed, and partition data are read from the image that many
// blocks further on.  Programming is enabled only for the data blocks of the
// partitions; inside each partition every socket skips its own bad blocks,
// so each socket gets its own block map.
//
// `QmpV21Skeleton` holds the record and the steps; the registered schemes
// (BBMgr_QualcommMPF_21 and its product variants) add their differences
// through the hooks below and their own destructor line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"

class QmpV21Skeleton : public BBMgr_Qualcomm {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    static constexpr u32 kUnused = 0xFFFFFFFFu;
    static constexpr u32 kUnmapped = 0xFFFFFFFFu;
    static constexpr u32 kMarkEntries = 64;  // mark table length, the last entry ends it

    explicit QmpV21Skeleton(const SchemeArgs& args);
    ~QmpV21Skeleton() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    int BadBlocksReadNotify() override;
    // The image page; a socket on which the block is not mapped gets none.
    void PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    bool HasSpecialBBmark() override { return m_pSpecialBBmark != nullptr; }
    u16* GetSpecialBBmark() override { return m_pSpecialBBmark; }

    bool IsPartitionUsed(u32 i) const { return m_dwPartStart && i < m_num_partitions && m_dwPartStart[i] != kUnused; }
    void MapBlocks();

    // Read-only views.
    u32 NumPartitions() const { return m_num_partitions; }
    u32 DataOffsetBlocks() const { return m_data_offset_blocks; }
    u32 PartBadBlocks(u32 s, u32 i) const { return m_dwPartBadBlks[s][i]; }
    const u32* BlockMap(u32 s) const { return m_dwBlockMap[s]; }

protected:
    // ---- hooks of Initialize -------------------------------------------------
    // Runs after the base set-up, before "QMP Max Partitions" is read.
    virtual void BeforePartitionSettings() {}
    virtual void PartitionCountRead(u32 /*count*/) {}
    virtual void DataOffsetRead(u32 /*offset*/) {}
    // The length of partition i as read; the result is stored.
    virtual u32 PartitionLengthRead(u32 /*i*/, u32 length) { return length; }
    // true: a 16-bit bus takes "BB Mark position" in words, not in bytes.
    virtual bool MarkPositionInWords() const { return false; }

    // ---- MapBlocks ----------------------------------------------------------
    // Builds the map of socket s; the map is already filled with kUnmapped.
    virtual void MapSocket(u32 s);

    // ---- helpers for the steps ----------------------------------------------
    void Log(const char* fmt, ...);
    // Listed bad blocks b of socket s with lo <= b <= hi.
    u32 CountBad(u32 s, u32 lo, u32 hi) const;
    bool IsListed(u32 s, u32 block) const;
    // Event-log line "Not enough blocks in partition %d on DUT%d" and the
    // socket's failure report.
    void ReportOverflow(u32 i, u32 s);
    // Reports socket s failed to the host; the answer is not used.
    void ReportSocket(u32 s);
    // Every data block of the partitions that socket s's map leaves without
    // a block: an event-log line naming the logical block and the block it
    // stays on when that one is bad, and one failure report for the socket
    // (READ, the first such logical block in the address's block field, its
    // bad block as the data).  Answers whether the socket lost any.
    bool ReportLostDataBlocks(u32 s);
    // The end and start assertions of a partition about to be mapped.
    void AssertPartition(u32 i);
    // Maps logical blocks start..end of partition i onto the good blocks from
    // start - D upward.  full_search: every candidate is looked up in the
    // whole list, and skipping stops once the list position has passed its
    // end.
    void SkipMap(u32 s, u32 i, bool full_search);

    u32* m_dwPartStart;
    u32* m_dwPartEnd;
    u32* m_dwPartLength;
    u32* m_dwPartSize;
    u32* m_dwPartBadBlks[4];
    u16* m_pSpecialBBmark;
    u32* m_dwBlockMap[4];
    u32 m_num_partitions;
    u32 m_data_offset;         // bus words of the image
    u32 m_data_offset_blocks;  // D

private:
    // The steps of Initialize, in their order.
    u32 ReadPartitionCount();
    void AllocatePartitions(u32 count);
    void TakeDataOffset();
    void ReadPartition(u32 i);
    void EnableDataBlocks();
    void AllocateBlockMaps();
    void BuildMarkTable();

    void ReleaseArrays();
};
