// "Voicemate2" (identifier 51) and its language-count variant (65): fixed
// block regions with absolute block addresses inside the data.  Every
// logical block lies inside the region that holds its own number, each
// region absorbing its own bad blocks; image blocks that must lie on
// consecutive good blocks go to runs chosen per socket; a management page
// (page 0 of blocks 0 and 65) records the chosen addresses and the bad
// blocks; and the block-pointer words inside a few image blocks are
// rewritten per socket to the blocks their targets really got, each with a
// fresh 4-byte parity word in a companion block.
//
// A block number is stored as its byte address b x W (W = main bytes per
// block), most significant byte first.
#pragma once

#include <cstdint>

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Voicemate2 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    ~BBMgr_Voicemate2() override;

    void Initialize() override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(std::uint32_t logical, std::uint32_t phys[4]) override;
    std::uint32_t NumBlocksProgGet() override { return m_dev_blocks; }
    std::uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    // Line-and-column parity word of n bytes (128, or 4 for one pointer).
    static std::uint32_t tools_calculate_ecc(const std::uint8_t* data, std::uint32_t n);

    static constexpr std::uint32_t kAreaBlocks = 398;

protected:
    struct Region {
        std::uint32_t first, last;  // skip from `first`, results capped at `last`
    };

    // ---- what the two variants set differently ----
    virtual std::uint32_t Areas() const { return 3; }
    virtual std::uint32_t FirstAreaStart() const { return m_dev_blocks - 1524; }
    // Lowest device size that holds every region.
    virtual std::uint32_t MinDevBlocks() const { return 513 + 1524; }
    virtual const char* DtorText() const { return "BBMgr_Voicemate2: dtor\n"; }
    virtual std::uint32_t FixedLast() const { return 192; }
    // Skip regions besides the fixed runs and the areas.
    virtual int Regions(Region out[6]) const;
    // Physical block of a logical block of the fixed-run region.
    virtual std::uint32_t FixedTranslate(int s, std::uint32_t logical) const;
    // Entries below 100 written for a new set of devices, and from the
    // socket's bad blocks (these also fill m_dwFixedRun).
    virtual void NewDeviceEntries(int s);
    virtual void RunEntries(int s);
    // Fixed blocks whose pointers all go to one block of the runs.
    struct FixedPointers {
        std::uint32_t block, companion;
        int run;  // index into m_dwFixedRun
    };
    virtual int PointerBlocks(FixedPointers out[2]) const;
    virtual std::uint32_t Slots() const { return 100; }
    // Work-space slot of an image block (socket -1) or of a socket's copy
    // of it; -1 for a block without one.
    virtual int Slot(std::uint32_t block, int s) const;
    virtual void ReadSettings() {}

    // ---- shared routines ----
    int AreaSlot(std::uint32_t base, std::uint32_t block, int s) const;
    std::uint32_t Search_Valid_Block(int s, std::uint32_t block) const;
    std::uint32_t Assign_Dynamic_Region(int s, std::uint32_t block, std::uint32_t count) const;
    void Store_Address_Into_Managment_Block(int s, std::uint32_t entry, std::uint32_t block);
    void Store_ECC_Into_Managment_Block(int s, int half, std::uint32_t ecc);
    std::uint8_t* SlotBlock(int slot) const { return m_pWorkSpace + std::size_t(slot) * BlockBytes(); }
    std::uint32_t BlockBytes() const { return m_dwPageBytes * m_pages_per_blk; }
    std::uint32_t AddressUnit() const { return m_dwMainBytes * m_pages_per_blk; }
    bool Listed(int s, std::uint32_t block) const;
    std::uint32_t Translate(int s, std::uint32_t logical) const;
    // Rewrites the pointers of socket 0's copy of `block` for every socket
    // whose target moved; `to` gives the socket's target block of a pointer.
    template <class Target>
    void Relocate(std::uint32_t block, std::uint32_t companion, Target to);

    std::uint8_t* m_pManagmentBlock[4] = {};
    std::uint32_t m_dwMainBytes = m_page_size * m_dev_word_size;
    std::uint32_t m_dwSpareBytes = m_spare_sz * m_dev_word_size;
    std::uint32_t m_dwPageBytes = m_dwMainBytes + m_dwSpareBytes;
    std::uint8_t* m_pWorkSpace = nullptr;
    std::uint32_t m_dwFixedRun[4][10] = {};
    std::uint32_t m_dwAreaRun[4][5][2] = {};
};
