// Partitions of the multi bad block schemes.
//
// The job gives each partition (settings counted from 0) by start, length
// and size.  Programming is switched off outside the partitions' data (the
// program-disable pass of the partition kit).  Each partition is handled by
// a bad-block strategy chosen by its position; the first ones keep every
// good block in place and leave bad blocks out, so the product's boot code
// finds its data exactly where the image put it, with holes at the bad
// blocks.  A block left out on a socket is given no data there and is not
// blank-checked there; the other sockets program it normally.
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/partition_kit.h"

class MbbsSkeleton : public MpfSkeleton<16> {
public:
    using MpfSkeleton<16>::MpfSkeleton;
    ~MbbsSkeleton() override;

    void PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    bool BBMDisturbBlankCheck() override { return true; }

protected:
    // "ALG_MBBS: Partition %d Start/Length/Size": a partition is used only
    // when all three exist.
    void ReadPartitionSettings() override;
    // The settings already keep each partition from the second on above
    // its predecessor's blocks; this refuses the one layout left on which
    // the program-disable pass would count blocks from a negative
    // difference: partition 1 starting inside partition 0's data.
    void CheckLayout() override;
    // Reads "ALG_MBBS: BBS %d partition" into m_dwBBSPartition[n] (default
    // n), refusing an index beyond the partitions.
    void ReadStrategyBound(u32 n);
    void AllocateBadBytes();
    // The socket's bad blocks as one byte per device block.
    void FillBadBytes(u32 s);
    bool IsGood(u32 s, u32 block) const { return block < m_dev_blocks && !m_pbBadBlock[s][block]; }
    // "Not enough blocks in partition %d on SKT %d" and the socket's report.
    void ReportOverflow(u32 p, u32 s);
    // Skip inside each used partition first..15: the partitions' bad blocks
    // are counted (overflow reported, mapping goes on), then logical blocks
    // start..end go to the good blocks from start upward.
    void MapSkip(u32 s, u32 first);

    u32 m_dwBBSPartition[2] = {0, 1};
    u8* m_pbBadBlock[4] = {};
};
