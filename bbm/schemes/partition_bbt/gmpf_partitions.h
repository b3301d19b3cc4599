// The partition layout shared by the GMPF-style table and boot-area schemes.
//
// Up to 16 partitions come from the "QMP Partition n Start|End|Length"
// settings and are checked strictly: each lies inside the device, starts at
// or before its end, holds its image blocks and starts above the previous
// one (so used partitions are numbered from 1 without holes).  Every socket
// gets an identity block map; partitions that skip bad blocks then move
// their logical blocks onto the good blocks from their start upward, while
// boot partitions keep every block at its physical place.
//
// A scheme derives from GmpfPartitions, runs its own set-up around
// SetUpPartitions(), chooses per partition whether it skips and may map a
// partition of its own (MapPartition).
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/partition_kit.h"

class GmpfPartitions : public MpfSkeleton16 {
public:
    using MpfSkeleton16::MpfSkeleton16;
    ~GmpfPartitions() override;

    // Map lookup; a block beyond the device is error 552.
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    using BBMgr_Skip::BlockNumTranslate;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool HasSpecialBBmark() override { return true; }
    BBMARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }

    u32 PartCount() const { return m_dwPartCount; }
    u32 DbgLevel() const { return m_dwDbgLevel; }

protected:
    enum PartitionError { kEndBeyondDevice, kStartAfterEnd, kLengthBeyondSize };

    // The set-up as its steps: the 16 partitions read and checked
    // (ReadPartitionSettings), counted, the scheme's own checks
    // (AfterPartitionSettings), the program-enable plan, the block maps
    // (AllocateMaps) and the mark table (BuildMarkTable, by default the
    // 64-entry template).
    void SetUpPartitions();
    void ReadPartitionSettings() override;
    // Refuses partition i as read: an End beyond the device, a Start after
    // the End, a Length beyond the size (LengthText), an overlap with the
    // partition before.
    virtual void CheckPartition(u32 i);
    virtual const char* LengthText() const { return "Partition length exceeds partition size."; }
    // Called before each of the first three partition errors.
    virtual void NotePartitionError(PartitionError, u32 /*index*/) {}
    // Default plan: every block off, then the image blocks of each
    // partition from its start on; one commit.
    virtual void EnablePlan();
    // The block maps still missing (BufferHost).
    void AllocateMaps() override;
    void BuildMarkTable() override { BuildGmpfMarkTemplate(); }

    // Per-socket maps from the current bad-block lists: each used
    // partition's bad blocks counted (a socket short of good blocks is
    // reported), then the partition mapped (MapPartition); AfterSocketMap
    // once the socket's partitions are mapped.
    void MapPartitions();
    // By default SkipMap.
    virtual void MapPartition(u32 s, u32 j) { SkipMap(s, j); }
    // Partition j of socket s from its start on: past each bad block where
    // the partition skips, over it (logged) where it does not.
    void SkipMap(u32 s, u32 j);
    virtual void AfterSocketMap(u32 /*s*/) {}
    virtual bool Skips(u32 /*partition*/) const { return true; }
    // Boot partitions fail a socket only when no good block is left, or
    // none of their data blocks is good.
    virtual bool BootPartition(u32 /*partition*/) const { return false; }
    // Debug level from which a bad block kept in place is logged.
    virtual u32 IgnoredLogLevel() const { return 1; }
    virtual const char* OverflowText() const { return "Not enough blocks in partition %d on DUT%d \n"; }
    virtual const char* EndAssertText() const { return "assert failed: endPart<m_dev_blocks"; }

    // Event-log printouts of the maps.
    void PrintPartitionTables();
    enum UnmovedLine { kUnmovedAsMapped, kUnmovedNotUsed, kUnmovedHidden };
    void PrintMappedBlocks(int dut, UnmovedLine unmoved);

    // Host memory or 553 "Malloc is not successful.".
    void* TakeHost(u32 bytes);
    // Host memory for the page buffers, the per-block bytes and the maps:
    // TakeHost, or null where the scheme lets a failure pass (ChecksAlloc).
    void* BufferHost(u32 bytes);
    virtual bool ChecksAlloc() const { return true; }
    // The page buffers and the per-block byte table, where still missing.
    void TakePageBuffers();
    bool ListHolds(u32 s, u32 block) const;
    // Reads an optional setting into *value (left alone when absent).
    void Optional(const char* name, u32* value) { m_api_p->SFValueGet(name, value); }

    void BuildGmpfMarkTemplate();
    // Refuses a "Bad Block Marker Offset" outside the template.
    [[noreturn]] virtual void RefuseMarkOffset(u32 offset);

    u8* m_pPageBuf[4] = {};
    u8* m_pBBInfo = nullptr;
    u32 m_dwPartCount = 0;
    u32 m_dwDbgLevel = 1;
};
