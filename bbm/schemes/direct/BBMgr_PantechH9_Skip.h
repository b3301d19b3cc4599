// "Pantech Bad Block Management": a flash file system of three partitions
// at fixed block boundaries (boot and DMSS from block 0, data 1 from 384,
// data 2 from 1024).  Bad blocks are skipped partition by partition and
// listed in that partition's record; block 0 pages 0-7 carry the system
// block: the parameter area with the partition layout and the three
// records, in 528-byte sectors each protected by a Reed-Solomon code over
// GF(2^10).
#pragma once

#include <cstdint>

#include "bbm/BadBlockMgr.h"

class BBMgr_PantechH9_Skip : public BadBlockMgr {
public:
    using u8 = std::uint8_t;
    using u16 = std::uint16_t;
    using u32 = std::uint32_t;
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_PantechH9_Skip() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;

    // The 8 code bytes of one sector: `unit` holds the 520 protected bytes
    // in page order; `out` receives them as stored (each 4-byte group
    // reversed) followed by the code.
    static void shm_gen_ecc520(const u8* unit, u8* out);

    static const char* const m_sBootDMSSSize;
    static const char* const m_sData1Size;
    static const char* const m_sData2Size;
    static const char m_OKNFS_SYS_VER[];
    static const char m_nand_nfs_id[8];

    static constexpr u32 kSysPages = 8;
    static constexpr u32 kParamPage = 2048;
    static constexpr u32 kSector = 528;

    u32 m_dwPart1Start = 384;
    u32 m_dwPart2Start = 1024;
    u32 m_dwPartEnd = 2047;
    u32 m_dwBootDMSSSize = 0;
    u32 m_dwData1Size = 0;
    u32 m_dwData2Size = 0;
    u32* m_dwBlockMap[4] = {};
    u8* m_pSysParam[4] = {};
    u8* m_pSysImage[4] = {};
    u8* m_pCurSysParam = nullptr;

private:
    u32 ImagePageBytes() const;
    void init_system_block(int s);
    void fill_h9_system_parameters(int s);
    void MapBlocks(int s);
    void gen_nand_system_block_image(int s);
    void add_bad_block(u32 partition, u32 block);
    u32 getLogicalPartion(u32 block) const;
};
