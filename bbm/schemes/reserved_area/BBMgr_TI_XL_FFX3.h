// "TI X-Loader and FFX3.0": two boot images at fixed blocks, each followed
// by padding blocks that absorb its bad blocks (skipped per socket), then
// a FlashFX Pro 3.0 area from block F to the device end whose reserved
// area (the job's bad-block maximum) and BMP page describe that area only.
#pragma once

#include "bbm/schemes/reserved_area/BBMgr_Datalight_v3.h"

class BBMgr_TI_XL_FFX3 : public BBMgrDatalight_v3 {
public:
    using BBMgrDatalight_v3::BBMgrDatalight_v3;

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    int BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    bool BMPBufferGenerate() override;
    ~BBMgr_TI_XL_FFX3() override;

    // Per socket, the blocks below F: image blocks on the next good blocks
    // of their region, padding blocks 0.
    void MapBlocks();

    std::uint32_t m_dwImg1Start = 0;
    std::uint32_t m_dwImg2Start = 53;
    std::uint32_t m_dwFSStart = 165;
    std::uint32_t m_dwImg1Size = 52;
    std::uint32_t m_dwImg2Size = 56;
    std::uint32_t m_dwImg1Pad = 0;
    std::uint32_t m_dwImg2Pad = 0;
    const char* const* m_pszSettingName = kSettingNames;
    std::uint32_t* m_pdwBlockMap[4] = {};

    static const char* const kSettingNames[5];

private:
    // The images' start blocks, the file system's, and the images' sizes,
    // each with its default when not given.
    struct ImageSettings {
        std::uint32_t img1_start = 0, img2_start = 53, fs_start = 165, img1_size = 52, img2_size = 56;
    };
    // The steps of Initialize, in their order.
    ImageSettings ReadImageSettings() const;
    void TakeImageSettings(const ImageSettings& s);
    void AllocateMaps();
};
