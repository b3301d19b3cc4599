// "BroadCom XOR Remapping": the target sees the device in a 512 MiB window
// whose top is its reset vector, so the image address of a device block is
// its byte address XOR 0x1FC00000, moved down by a start offset that depends
// on the device size.  Partitions are given in image blocks; each socket's
// bad blocks are remapped into image numbering, skipped there, and every
// image block is mapped back to its device block.
#pragma once

#include "bbm/schemes/partition/partition_kit.h"

class BBMgr_BH200_Broadcom : public MpfSkeleton16 {
public:
    explicit BBMgr_BH200_Broadcom(const SchemeArgs& args);
    ~BBMgr_BH200_Broadcom() override;

    int BadBlocksReadNotify() override;

    // Block numbering of the window, for this device geometry.
    u32 DeviceToImage(u32 device_block) const;
    u32 ImageToDevice(u32 image_block) const;
    u32 StartOffset() const { return m_dwStartOffset; }

protected:
    void CheckLayout() override;
    void AllocateMaps() override;
    void BuildMarkTable() override {}
    const char* OverflowFormat() const override { return "Not enough blocks in partition %d on DUT%d \n"; }
    u32 BadCount(u32 s) const override { return m_bad_blk_num[s]; }
    u32 BadAt(u32 s, u32 j) const override { return m_dwRemapBadBlks[s][j]; }
    u32 PhysOf(u32 candidate, u32) const override { return ImageToDevice(candidate); }

    u32 BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_blk; }
    void ComputeStartOffset();

    u32* m_dwRemapBadBlks[4];  // per socket: bad blocks in image numbering, ascending
    u32 m_dwStartOffset;
};
