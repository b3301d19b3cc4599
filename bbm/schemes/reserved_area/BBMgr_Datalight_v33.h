// "Datalight FlashFX Pro 3.3": the top R = floor(D x 24 / 1024) blocks of
// the device take the replacements of bad blocks; one good block at the
// top (the header block, logical block I - 2) carries the "dBBM5.00"
// header with a CRC-32 and a table naming, for every block of the
// reserved area and the two header blocks, what it holds:
//
//     0 "dBBM5.00"   8 serial   12 12   16 pages/block   18 log2 page size
//     20 R + 2   24 D - (R + 2)   28 R + 2   32 1   36 next header block
//     44 CRC-32 (over 0 .. H - 1 with 40 .. 47 zero)
//     44 + 4k  entry of block D - k, k = 1 .. R + 2
//
// all little-endian, pair-exchanged on a 16-bit device.  The image covers
// the reserved area too; its blocks there are not programmed.
#pragma once

#include "bbm/BadBlockMgr.h"

// 24-bit software Hamming code of a 512-byte block (line parities of nine
// address bits, column parities), uncomplemented.
std::uint32_t NANDCalcSwEcc(const std::uint8_t* data, std::uint32_t length);

class BBMgrDatalight_v33 : public BadBlockMgr {
public:
    explicit BBMgrDatalight_v33(const SchemeArgs& a) : BadBlockMgr(a)
    {
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_HeaderPhyBlock[s] = m_dev_blocks - 2;
            m_HeaderPhyBlockNext[s] = m_dev_blocks - 1;
        }
    }

    void Initialize() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override;
    std::uint32_t NumBlocksReadGet() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    void NewImageDataNotify() override;
    ~BBMgrDatalight_v33() override;

    // Builds every socket's header; 0 when built.
    virtual std::uint32_t BMPBufferGenerate();

    std::uint32_t m_dwHeaderSize = 0;
    std::uint8_t* m_pHeaderBuf[4] = {};
    std::uint8_t* m_pPageBuf[4] = {};
    std::uint32_t m_ReservedAreaBlocks = 0;
    std::uint32_t m_dwSerialNumber = 0;
    std::uint32_t m_HeaderPhyBlock[4];
    std::uint32_t m_HeaderPhyBlockNext[4];

protected:
    std::uint8_t& At(std::uint8_t* page, std::uint32_t at) const { return page[m_dev_word_size == 2 ? (at ^ 1u) : at]; }

    // ---- variant hooks ----
    virtual std::uint32_t ReserveFactor() const { return 24; }
    virtual std::uint32_t HeaderLogical() const { return m_img_blocks - 2; }
    // Whether the programmed header block is the highest good block (else
    // the one below it).
    virtual bool HeaderIsHighest() const { return false; }
    virtual void ReadVariantSettings() {}
    // Spare-area additions of a header page being handed out.
    virtual void FinishHeaderPage(std::uint8_t* /*page*/) {}

    // "BB: max allowed", whether it was given, and "Serial Number".
    struct ReserveSettings {
        std::uint32_t max_allowed, serial_number;
        bool has_max_allowed = false;
    };
    // The steps of Initialize, in their order.
    ReserveSettings ReadReserveSettings() const;
    void TakeReserveSettings(const ReserveSettings& r);
    void AllocateBuffers();
    void PostReservedArea(std::uint32_t header);
    void EnableBlocks(std::uint32_t header);

    // Sector codes of the main area at spare offset `from` + 3k.
    void WriteSectorCodes(std::uint8_t* page, std::uint32_t from);

    std::uint32_t m_dwReserved = 0;  // R
    const char* m_dtorText = "BBMgrDatalight_v33: dtor\n";
};
