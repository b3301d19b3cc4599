// "BBM GXO": up to 16 partitions laid out like the multiple-partition skip
// schemes, each with an identifier.  Every block of the table partition
// (identifier 0x4D42) carries in page 0 a per-socket table page: a "BBM"
// header, a one-byte-per-block bad-block table (BBT) and a spare-block table
// (SBT) for blocks 0..339.  Bad blocks of the replacement range (from the
// partition with identifier 0x534F up to the spare area) are not skipped but
// replaced one by one by good blocks of the spare area, the partition after
// the one with identifier 0x524F.
#pragma once

#include <cstdint>

#include "bbm/schemes/partition/partition_kit.h"

namespace gxo {

constexpr std::uint32_t kEntries = 340;  // blocks described by the tables
constexpr std::uint32_t kBbtOffset = 32;
constexpr std::uint32_t kSbtOffset = 372;
constexpr std::uint32_t kTablesEnd = 1052;  // header and both tables
constexpr std::uint32_t kIdBbt = 0x4D42;
constexpr std::uint32_t kIdReplStart = 0x534F;
constexpr std::uint32_t kIdBeforeSbt = 0x524F;

// Byte sum, kept in 32 bits.
std::uint32_t CalcCS(const unsigned char* data, unsigned long n);
// Reverses a field of width 2 or 4 in place; other widths are left alone.
void BS_swap(void* field, unsigned long width);

}  // namespace gxo

class BBMgr_BBM_GXO : public MpfSkeleton<16> {
public:
    using MpfSkeleton<16>::MpfSkeleton;
    ~BBMgr_BBM_GXO() override;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window) override;
    int BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return false; }
    u16* GetSpecialBBmark() override { return nullptr; }

    // Views for callers and tests.
    const u8* TablePage(u32 s) const { return m_pPageBuf[s]; }
    int BbtPartition() const { return m_iBBTPartition; }
    int IplPartition() const { return m_iIPLPartition; }
    int ReplStartPartition() const { return m_iReplStartPartition; }
    int SbtPartition() const { return m_iSBTPartition; }
    u32 PartID(u32 i) const { return m_dwPartID[i]; }

protected:
    const char* PartSettingName(mpf::PartField f, u32 i, char* buf, std::size_t len) override;
    void ReadPartitionSettings() override;
    void AfterPartitionSettings() override;
    void BuildMarkTable() override {}

private:
    int MakeBBTSBTAndMap();
    void GenBBTPage();
    u8 CheckIPLIsBad();

    u32 m_dwPartID[16] = {};
    int m_iBBTPartition = -1;
    int m_iIPLPartition = -1;
    int m_iReplStartPartition = -1;
    int m_iSBTPartition = -1;
    u8* m_pPageBuf[4] = {};
    u16 m_SBT[4][gxo::kEntries] = {};  // native values; stored least significant byte first
};
