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
// SetUpPartitions() and chooses per partition whether it skips.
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

    // Reads and checks the 16 partitions, counts them, runs the program-
    // enable plan, takes the block maps and builds the 64-entry mark
    // template.
    void SetUpPartitions();
    // Called before each of the first three partition errors.
    virtual void NotePartitionError(PartitionError, u32 /*index*/) {}
    // Default plan: every block off, then the image blocks of each
    // partition from its start on; one commit.
    virtual void EnablePlan();

    // Per-socket maps from the current bad-block lists.
    void MapPartitions();
    virtual bool Skips(u32 /*partition*/) const { return true; }
    // Boot partitions fail a socket only when no good block is left, or
    // none of their data blocks is good.
    virtual bool BootPartition(u32 /*partition*/) const { return false; }
    // Debug level from which a bad block kept in place is logged.
    virtual u32 IgnoredLogLevel() const { return 1; }

    // Event-log printouts of the maps.
    void PrintPartitionTables();
    enum UnmovedLine { kUnmovedAsMapped, kUnmovedNotUsed, kUnmovedHidden };
    void PrintMappedBlocks(int dut, UnmovedLine unmoved);

    // Host memory or 553 "Malloc is not successful.".
    void* TakeHost(u32 bytes);
    // The page buffers and the per-block byte table, where still missing.
    void TakePageBuffers();
    bool ListHolds(u32 s, u32 block) const;
    // Reads an optional setting into *value (left alone when absent).
    void Optional(const char* name, u32* value) { m_api_p->SFValueGet(name, value); }

    void BuildGmpfMarkTemplate();

    u8* m_pPageBuf[4] = {};
    u8* m_pBBInfo = nullptr;
    u32 m_dwPartCount = 0;
    u32 m_dwDbgLevel = 1;
};
