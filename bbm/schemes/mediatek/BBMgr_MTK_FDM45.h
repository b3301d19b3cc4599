// "MTK NAND FDM 4.5": the earlier generation of the MediaTek handset
// layout.  Sixteen mandatory partition settings give the code partitions
// and, by the first one whose code flag is 0, the file-system partition;
// the file system follows the FMD 4 region rules (256-block regions of 244
// data blocks, each led by a pattern block) with its map table stored in
// the image right behind the pattern blocks.
//
// The page builders and the FMD 4 placement are those of the WCT design;
// this class states how its settings map onto them and what differs.
#pragma once

#include "bbm/schemes/mediatek/BBMgr_MTK_WCT.h"

class BBMgr_MTK_FDM45 : public BBMgr_MTK_WCT {
public:
    using BBMgr_MTK_WCT::BBMgr_MTK_WCT;
    ~BBMgr_MTK_FDM45() override;

    void Initialize() override;
    bool IsPartitionUsed(u32 i) const { return m_dwPartitionStartBlock[i] != 0xFFFFFFFFu; }

    u32 CodePartitions() const { return m_Codepart_num; }
    u32 FsStart() const { return m_FS_Start; }

protected:
    // A partition's settings: those of the partition table and its code
    // and map flags.
    struct Fdm45Partition : PartitionSettings {
        u32 code_flag = 0, mr_flag = 0;
    };
    // The partition settings; the FDM 4.5 form has five per partition.
    virtual void ReadPartitionSettings(Fdm45Partition (&parts)[kMaxParts]);
    // The feature and version settings (absent in the first generation).
    virtual void ReadFeatureSettings();
    int MapBlocks() override;
    u32 FsMapEntry(u32 j) override;
    bool SwapPages() const override { return false; }
    PageKind Classify(u32 block, u32 page, u32& arg, u32& arg2) override;
    void BuildPage(PageKind kind, u8* buf, int s, u32 block, u32 page, u32 arg, u32 arg2) override;
    SpaceRules SpacePageRules() const override;

    // The steps of Initialize, in their order, after the settings are read.
    void TakeFdm45Partition(u32 i, const Fdm45Partition& p);
    void FindFileSystem();
    void EnableBlocks();

    bool OneBlockLayout() const { return (m_fdm_feature & 1) != 0; }

    u32 m_code_flag[kMaxParts] = {};
    u32 m_mr_flag[kMaxParts] = {};
    u32 m_fdm_feature = 0;
    u32 m_Codepart_num = 0;
    u32 m_FS_Start = 0;
};
