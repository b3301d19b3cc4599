// "MTK WCT/SE2/CS5 Style V306": the WCT/SE2/CS5 layout for images with a
// B-Image (a boot image placed last among the code partitions) and a
// U-Image that may sit anywhere among them.  It differs from its base in
// the code-partition checks, an FMD 5 rotation of partitions flagged 0x40,
// the ex-header offsets, and the FOTA space and list pages of layout 1.
#pragma once

#include "bbm/schemes/mediatek/BBMgr_MTK_WCT.h"

class BBMgr_MTK_WCT_V306 : public BBMgr_MTK_WCT {
public:
    using BBMgr_MTK_WCT::BBMgr_MTK_WCT;
    ~BBMgr_MTK_WCT_V306() override;

    void NewDevicesNotify() override;
    int UImageIndex() const { return m_u_image; }

protected:
    void CheckCodeImageFlags() override;
    u32 InitialCodeCount() const override { return m_max_partitions; }
    bool CommitHeaderDisable() const override { return false; }
    bool AllocExHeaders() override;
    void AfterMaps() override {}
    void AfterFmd5Partition(int s, u32 p) override;
    void ExHeaderBytes(int s, u8* out) override;
    const u8* ExHeaderFor(int s, u32 block) override;
    SpaceRules SpacePageRules() const override;
    ListRules ListPageRules() const override;

private:
    bool BImage() const;
    u32 ListedEnd() const { return BImage() ? m_num_code_partitions - 1 : m_num_code_partitions; }
    bool UInside() const { return m_u_image > 0 && u32(m_u_image) < ListedEnd(); }

    int m_u_image = -1;
    mtk::HostArray<u8> m_ex;  // one ex-header for all sockets
};
