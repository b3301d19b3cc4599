// Boot/code and file-system (EFS) layout of the Qualcomm EFS schemes.
//
// The image has two areas: boot/code from device block 0, and the EFS,
// which the phone's file system expects at one fixed device block whatever
// the bad blocks below it.  Bad blocks are skipped in each area; the good
// blocks between the end of the boot/code data and the EFS start are padding
// that absorbs the bad blocks below the EFS.
//
//   logical 0 .. B-1          boot/code, on the good blocks from block 0
//   logical B .. I-1          padding, never programmed
//   logical max(B,I) .. n-1   EFS, on the good blocks from block E
//
// with B = "EFS: Boot/Code Partition Size", I = "EFS: Image Start block",
// E = "EFS: Device Start block" and n = NumBlocksProgGet().
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/BBMgr_Qualcomm.h"

class EfsSkeleton : public BBMgr_Qualcomm {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;

    static constexpr u32 kUnmapped = 0xFFFFFFFFu;

    explicit EfsSkeleton(const SchemeArgs& args);
    ~EfsSkeleton() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    int BadBlocksReadNotify() override;
    // The image page; a socket on which the block is not mapped gets none.
    void PageDataGet(u32 logical, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    u32 PadBlocks() const { return m_dwEFSPadBlocks; }
    const u32* BlockMap(u32 s) const { return m_dwBlockMap[s]; }

protected:
    // The bad-block rule of the scheme for socket s: writes the event-log
    // line into text and returns false when the socket breaks it.
    virtual bool SocketFits(u32 s, char* text, std::size_t len) const = 0;
    // Builds all four maps.
    virtual void MapBlocks();

    // The device's and the image's EFS start blocks and the boot/code size,
    // under the scheme's setting names.
    struct EfsSettings {
        u32 device_efs_start, image_efs_start, boot_code_size;
    };
    // The steps of Initialize, in their order.
    EfsSettings ReadEfsSettings() const;
    void TakeEfsSettings(const EfsSettings& s);
    void CheckEfsAreas();
    void AllocateMaps();

    // Listed bad blocks of socket s below `limit`.
    u32 CountBadBelow(u32 s, u32 limit) const;
    bool IsListed(u32 s, u32 block) const;
    // The boot/code area of socket s; returns the physical candidate after
    // it, j the list position.
    u32 MapBootArea(u32 s, u32& j);
    // The EFS area of socket s, from device block E, with list position j.
    void MapEfsArea(u32 s, u32 j);

    u32 m_dwImageEFSStart;   // I
    u32 m_dwDeviceEFSStart;  // E
    u32 m_dwEFSPadBlocks;    // E - B
    u32 m_dwBootCodeSize;    // B
    const char* m_szDeviceEFSStartSF;
    const char* m_szImageEFSStartSF;
    const char* m_szBootCodeSizeSF;
    u32* m_dwBlockMap[4];
};
