#include "bbm/schemes/mediatek/BBMgr_MTK.h"

#include <cstdio>

#include "FlashProgAPI.h"
#include "bbm/registry.h"

BBMgr_MTK::~BBMgr_MTK() = default;

void BBMgr_MTK::ReadPartitionSettings(Fdm45Partition (&parts)[kMaxParts])
{
    static const char* const kFields[4] = {"Start", "Size", "CodeFlag", "MFlag"};
    char name[64];
    for (u32 i = 0; i < kMaxParts; ++i) {
        Fdm45Partition& p = parts[i];
        u32 mflag = 0;
        u32* dst[4] = {&p.start, &p.size, &p.code_flag, &mflag};
        for (int f = 0; f < 4; ++f) {
            std::snprintf(name, sizeof name, "MTK Partition %u %s", unsigned(i + 1), kFields[f]);
            SFValueGetPrivate(name, dst[f], __LINE__, m_src_file);
        }
        // A code partition's flag marks its block map; the file-system
        // partition's gives its blocks in the image.
        if (p.code_flag == 0) {
            p.max_blocks = mflag;
            p.mr_flag = 0;
        } else {
            p.max_blocks = 0;
            p.mr_flag = mflag == 1 ? 1 : 0;
        }
    }
}

void BBMgr_MTK::ReadFeatureSettings()
{
    m_ecc_version = 1;
    m_fdm_feature = 1;  // the whole code area is skip-mapped
}

void BBMgr_MTK::BuildPage(PageKind kind, u8* buf, int s, u32 block, u32 page, u32 arg, u32 arg2)
{
    if (kind != kList) {
        BBMgr_MTK_FDM45::BuildPage(kind, buf, s, block, page, arg, arg2);
        return;
    }
    // The count after the records is 16 bits wide here.
    const u8 keep[2] = {buf[162], buf[163]};
    BBMgr_MTK_FDM45::BuildPage(kind, buf, s, block, page, arg, arg2);
    buf[162] = keep[0];
    buf[163] = keep[1];
    SetSpare(buf, false, 0);
}

BBM_REGISTER(99, "MTK File Trans format", BBMgr_MTK)
