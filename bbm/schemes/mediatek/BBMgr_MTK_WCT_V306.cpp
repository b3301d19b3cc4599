/*
 * Supplies the hooks through which the base scheme checks code partitions, places FMD 5 partitions
 * and fills the ex-header, space and list pages. CheckCodeImageFlags leaves the U-Image index in
 * m_u_image, and the space and list rules read it later, so it must be settled before a page is
 * built. The ex-header takes its values from the socket's block map, so it is meaningful only once
 * that map stands.
 */
#include "bbm/schemes/mediatek/BBMgr_MTK_WCT_V306.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "bbm/codes/byteorder.h"
#include "bbm/registry.h"

BBMgr_MTK_WCT_V306::~BBMgr_MTK_WCT_V306() = default;

void BBMgr_MTK_WCT_V306::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    // Replacements recorded for the previous devices must not be carried over to the next ones.
    if (m_fmd_version == kFmd5)
        for (int s = 0; s < 4; ++s) {
            m_RemapRecords[s].Fill(0xFF);
            m_remap_count[s] = 0;
        }
}

bool BBMgr_MTK_WCT_V306::BImage() const
{
    return m_num_code_partitions > 0 && (m_dwPartitionAttribute[m_num_code_partitions - 1] & kAttrBImage);
}

void BBMgr_MTK_WCT_V306::CheckCodeImageFlags()
{
    // The loop stops before the last code partition, so a U-Image in last place leaves -1, just as
    // having none does.
    m_u_image = -1;
    for (u32 i = 0; i + 1 < m_num_code_partitions; ++i) {
        if (m_dwPartitionAttribute[i] & kAttrBImage)
            Raise(553, __LINE__, "B-Image is not the last code image");
        if (m_dwPartitionAttribute[i] & kAttrUImage) {
            if (!BImage())
                Raise(553, __LINE__, "U-Image is not the last code image");
            m_u_image = static_cast<int>(i);
        }
    }
}

bool BBMgr_MTK_WCT_V306::AllocExHeaders()
{
    return m_ex.Alloc(m_api_p, 128, 0xFF);
}

void BBMgr_MTK_WCT_V306::AfterFmd5Partition(int s, u32 p)
{
    if (!(m_dwPartitionAttribute[p] & kAttrRotate) || m_dwPartitionSize[p] < 2)
        return;
    u32* map = m_dwBlockMap[s].get();
    u32* idx = m_dwMapTableIndex[s].get();
    const u32 first = m_dwPartitionStartBlock[p], n = m_dwPartitionSize[p];
    // A partition not given has no blocks to rotate; one given lies on the
    // device (CheckCodePartitions).
    if (first == 0xFFFFFFFFu)
        return;
    if (std::uint64_t(first) + n > m_dev_blocks)
        Raise(553, __LINE__, "Partition Address exceeds device size.");
    // Map and index turn together so that they keep describing the same block: 50, 51, 52 becomes
    // 51, 52, 50, which puts the first logical block at the end.
    std::rotate(map + first, map + first + 1, map + first + n);
    std::rotate(idx + first, idx + first + 1, idx + first + n);
}

void BBMgr_MTK_WCT_V306::ExHeaderBytes(int s, u8* out)
{
    const u32 F = m_ex_header0 != 0 ? m_dwPartitionStartBlock[1] : 0;
    const u32 last = m_dwPartitionStartBlock[1] + m_dwPartitionSize[1] - 1;
    // Ten values go to offsets 32, 40 and so on up to 104; a slot beyond partition 1's last block
    // keeps the image's bytes.
    for (u32 k = 0; k < 10; ++k)
        if (F + k <= last)
            codes::Store32LE(out + 32 + 8 * k, BlkValue(s, F + k));
    codes::Store32LE(out + 108, BlkValue(s, last));
}

const BBMgr_MTK_WCT_V306::u8* BBMgr_MTK_WCT_V306::ExHeaderFor(int s, u32 block)
{
    // Built afresh from the block being written, completed for the socket.
    GetExtBlkData(m_ex.get(), block);
    // ExHeaderBytes reads partition 1, so with a single partition the image bytes stay as they
    // are. All sockets share this buffer, and the next call overwrites it.
    if (m_max_partitions > 1)
        ExHeaderBytes(s, m_ex.get());
    return m_ex.get();
}

BBMgr_MTK_WCT_V306::SpaceRules BBMgr_MTK_WCT_V306::SpacePageRules() const
{
    const u32 count = m_num_code_partitions;
    SpaceRules r{};
    r.skip = -1;
    r.u_entry = -1;
    r.b_entry = BImage() ? int(count - 1) : -1;
    if (Layout() == 1) {
        r.first = 3;
        r.end = 17;
        r.listed_below = ListedEnd();
        // With 8 code partitions, a B-Image last and the U-Image at index 5, ListedEnd() is 7 and
        // the count is 7 - 3 - 1 = 3.
        r.listed = ListedEnd() - 3 - (UInside() ? 1 : 0);
        if (UInside()) {
            r.skip = m_u_image;
            r.u_entry = m_u_image;
        }
    } else {
        r.first = 2;
        r.end = 16;
        r.listed_below = count;
        r.listed = count - 2;
    }
    return r;
}

BBMgr_MTK_WCT_V306::ListRules BBMgr_MTK_WCT_V306::ListPageRules() const
{
    ListRules r = BBMgr_MTK_WCT::ListPageRules();
    if (Layout() == 1) {
        r.limit = ListedEnd();
        r.count = ListedEnd() - 2 - (UInside() ? 1 : 0);
        r.skip = UInside() ? m_u_image : -1;
    }
    return r;
}

BBM_REGISTER(185, "MTK WCT/SE2/CS5 Style V306", BBMgr_MTK_WCT_V306)
