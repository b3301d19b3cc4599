// "Mixed style Multiple Partition": up to 16 partitions from the "QMP
// Partition n" settings, each with its own handling of bad blocks:
//   0 None         the block stays in place; a socket with it bad gets no data
//   1 skip bb      forward skip of bad blocks from the partition start
//   2 BB map skip  backward skip from the partition end (the image fills the
//                  top Length blocks of the area)
//   3 BB map none  as style 0
// Styles 2 and 3 carry a per-socket bad-block map in the first pages of
// every block (two bits per device block, "Bbt0"/"1tbB", a Reed-Solomon
// parity per 528-byte sector), read back when programmed devices return.
// While programming, logical block 0 and the highest map block change
// places, so that the map block is written first.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "bbm/schemes/mediatek/mtk_common.h"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    enum { kParts = 16, kNoPartition = 16 };
    static constexpr u32 kNone = 0xFFFFFFFFu;

    explicit BBMgr_MixedStyleMPF(const SchemeArgs& args);
    ~BBMgr_MixedStyleMPF() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override;
    BBMARK_STYLE_E BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16* cells[4]) override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_BBTablepages); }
    bool BB_GetBadBlockInfo(u8* bb_bytes) override;

    // Backward skip from `hi`: phys[s] = the c-th block below hi counted
    // over the good blocks of socket s.
    virtual void Skip_Rev(u32 candidate, u32 phys[4], u32 hi);

    u32 FindPartition(u32 block) const;
    bool IsPartitionUsed(u32 i) const
    {
        return m_dwPartStart[i] != kNone && m_dwPartLength[i] != 0 && m_dwPartLength[i] != kNone;
    }
    u32 DataStart(u32 i) const { return m_dwPartDataStart[i]; }
    u32 MaxBB(u32 i) const { return m_dwPartMaxBB[i]; }
    u32 BBMapBlock() const { return m_dwBBMapBlock; }

private:
    // A partition's settings: "QMP Partition <n> Start", "End", "Length",
    // and whether "Style" and "maxBB" are given as 0xFFFFFFFF, and the
    // "Attribute".
    struct PartitionSettings {
        u32 start = kNone, end = kNone, length = 0;
        bool style_none = false, max_bb_none = false;
        bool has_attr = false;
        u32 attr = 0;
    };
    // The steps of Initialize, in their order.
    void AllocatePageBuffers();
    PartitionSettings ReadPartition(u32 i) const;
    void TakePartition(u32 i, const PartitionSettings& p);
    void CloseUpUnpadded();
    void CheckAndPostPartitions();
    void EnableBlocks();
    void SetUpMarkAndMap();

    bool Exchanging();
    bool IsMapStyle(u32 i) const { return m_dwPartStyle[i] == 2 || m_dwPartStyle[i] == 3; }
    bool Listed(int s, u32 block) const;
    void BuildMapPage(int s, u8* buf, u32 page, u32 unskipped);

    u32 m_dwPartStart[kParts];
    u32 m_dwPartEnd[kParts];
    u32 m_dwPartLength[kParts];
    u32 m_dwPartStyle[kParts];
    u32 m_dwPartMaxBB[kParts];
    u32 m_dwPartDataStart[kParts];
    bool m_bNoPadding[kParts];
    u32 m_dwBBMapBlock;
    u32 m_BBTablepagesPerBlock;
    u32 m_BBTablepages;
    int m_BBTableLastPage[4];
    u32 m_mark_location;
    u16 m_bbmarkmask;
    int m_disturb;  // -1 until first asked
    mtk::HostArray<u8> m_pExchangePageBuf;
    mtk::HostArray<u8> m_pPageBuf[4];
    mtk::HostArray<u8> m_BadBlockInfo_p;
};
