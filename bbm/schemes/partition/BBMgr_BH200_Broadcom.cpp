#include "bbm/schemes/partition/BBMgr_BH200_Broadcom.h"

#include <algorithm>

#include "FlashProgAPI.h"
#include "bbm/registry.h"
#include "platform/dbgcon.h"

namespace {
constexpr std::uint32_t kWindowXor = 0x1FC00000u;
constexpr std::uint32_t kWindowBytes = 0x20000000u;
}  // namespace

BBMgr_BH200_Broadcom::BBMgr_BH200_Broadcom(const SchemeArgs& args)
    : MpfSkeleton16(args), m_dwRemapBadBlks{}, m_dwStartOffset(0)
{}

BBMgr_BH200_Broadcom::~BBMgr_BH200_Broadcom()
{
    dbgprintf("BBMgr_BH200_Broadcom: dtor\n");
    for (auto& list : m_dwRemapBadBlks) {
        if (list) {
            m_api_p->MemFree(list);
            list = nullptr;
        }
    }
}

void BBMgr_BH200_Broadcom::ComputeStartOffset()
{
    // In 64 bits, so that devices of 4 GiB and more count as large.
    const unsigned long long dev_bytes = 1ull * BlockBytes() * m_dev_blocks;
    if (dev_bytes <= 0x8000000u)
        m_dwStartOffset = 0x18000000u;
    else if (dev_bytes <= 0x10000000u)
        m_dwStartOffset = 0x10000000u;
    else
        m_dwStartOffset = 0;
}

BBMgr_BH200_Broadcom::u32 BBMgr_BH200_Broadcom::DeviceToImage(u32 d) const
{
    const u32 b = BlockBytes();
    return ((d * b ^ kWindowXor) - m_dwStartOffset) / b;
}

BBMgr_BH200_Broadcom::u32 BBMgr_BH200_Broadcom::ImageToDevice(u32 l) const
{
    const u32 b = BlockBytes();
    return ((l * b + m_dwStartOffset) ^ kWindowXor) / b;
}

void BBMgr_BH200_Broadcom::CheckLayout()
{
    MpfSkeleton16::CheckLayout();
    m_dwStartOffset = 0;
    ComputeStartOffset();
    dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
              static_cast<unsigned>(m_dwStartOffset));
    // Only blocks inside the window have an image address.
    const unsigned long long window_blocks = kWindowBytes / BlockBytes();
    for (u32 i = 0; i < kParts; ++i) {
        if (IsPartitionUsed(i) && m_dwPartEnd[i] >= window_blocks)
            Raise(ERR_SETUP, __LINE__, "Partition lies outside the 512 MiB address window.");
    }
}

void BBMgr_BH200_Broadcom::AllocateMaps()
{
    MpfSkeleton16::AllocateMaps();
    for (auto& list : m_dwRemapBadBlks) {
        if (list)
            continue;
        list = static_cast<u32*>(m_api_p->MemAlloc(4 * m_blk_bad_max));
        if (!list)
            Raise(ERR_SCHEME_MEMORY, __LINE__, "Not enough host memory for the bad block lists.");
    }
}

int BBMgr_BH200_Broadcom::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0)
        return result;
    ComputeStartOffset();
    for (u32 s = 0; s < 4; ++s) {
        const u32 n = m_bad_blk_num[s];  // at most m_blk_bad_max after the base check
        for (u32 j = 0; j < n; ++j)
            m_dwRemapBadBlks[s][j] = DeviceToImage(m_bad_blk_list[s][j].bad_block);
        std::sort(m_dwRemapBadBlks[s], m_dwRemapBadBlks[s] + n);
    }
    MapBlocks();
    return 0;
}

BBM_REGISTER(86, "BroadCom XOR Remapping", BBMgr_BH200_Broadcom)
