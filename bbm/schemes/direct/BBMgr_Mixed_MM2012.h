// "BBM Mixed MM2012": a large-page layout whose first blocks hold up to
// three boot loader copies, each behind a generated boot header, followed
// by typed partitions declared in job settings.  Most blocks stay where
// they are; inside the RAW persistence area, the RSC windows and the ARM
// DSP windows bad blocks are skipped.  An information page with each
// socket's physical blocks goes into the last page of block 0 and the first
// page of the RAW area; the top of the device stays free.
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_Mixed_MM2012 : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Mixed_MM2012() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override { return true; }

    enum { kAttributes = 256, kMaxBoot = 3, kMaxRsc = 50, kMaxArmDsp = 2, kHeaderWords = 128 };

    // A declared partition.
    struct Part {
        u32 start = 0, start_page = 0, size = 0, pages = 0, end = 0, attr = 0;
    };

    u32 m_dwAttr[kAttributes] = {};
    u32 m_nBoot = 0, m_nRsc = 0, m_nArmA = 0, m_nArmB = 0;
    bool m_bRaw = false;
    Part m_boot[kMaxBoot];
    Part m_rsc[kMaxRsc];
    Part m_companion[kMaxRsc];
    Part m_armA[kMaxArmDsp];
    Part m_armB[kMaxArmDsp];
    u32 m_dwArmChecksum[kMaxArmDsp] = {};
    u32 m_dwRawStart = 0;   // X
    u32 m_dwReserved = 16;  // R
    u32 m_dwHeaderVersion = 0;
    u32 m_dwStartBootAddr = 0;
    u8* m_pHeader[kMaxBoot] = {};
    u32* m_dwBlockMap[4] = {};
    u32 m_rawStart[4] = {};
    u32 m_endRaw[4] = {};
    u32 m_endArmDsp[4] = {};
    u8* m_pInfo[4] = {};

private:
    // The steps of Initialize, in their order.
    void ReadAttributes();
    void AllocateBuffers();
    void ReadPartitions();
    void ReadReservedBlocks();
    void ReadBootSettings();
    void ReadPart(u32 n, Part& p, const char* over_text, bool check);
    void ReadRawStart(u32 n);
    bool MapBlocks(int s);
    void BuildHeaders();
    void BuildInfo(int s);
    bool Listed(int s, u32 block) const;
};
