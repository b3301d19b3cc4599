// "Skip with DPS": the direct skip layout whose last four image blocks,
// the DPS blocks, go to the four highest good blocks of each socket.  The
// first page of each DPS block names blocks of the device; the scheme
// rewrites them per socket to the socket's physical blocks, stores the
// socket's bad-block count and recomputes the 3-byte code of every
// 528-byte sector of the page.
#pragma once

#include "bbm/schemes/direct/BBMgr_Thales_Nav_Skip.h"

class BBMgr_Skip_DPS : public DirectSkip {
public:
    using DirectSkip::DirectSkip;
    ~BBMgr_Skip_DPS() override;

    void Initialize() override;
    using DirectSkip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override;
    // The DPS blocks are not read back.
    u32 NumBlocksReadGet() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;

    // Hamming-type code over 256 16-bit words (bit b of word m is bit b % 8
    // of data byte 2m + b / 8), complemented: bits 0-15 the word-index
    // parity pairs, 16-23 the bit-position parity pairs.
    static u32 make_ecc_256word(const u8* data);

    u8* m_pDPSPage[4] = {};

    // Page layout: four sectors of 512 data and 16 spare bytes.
    static constexpr u32 kSector = 528;
    static constexpr u32 kDpsPageBytes = 4 * kSector;

protected:
    void PatchPage(int s, const u8* image);
};
