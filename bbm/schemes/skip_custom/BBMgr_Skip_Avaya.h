// "Skip Avaya": the plain skip layout with the gaps between the declared
// partitions left unprogrammed, and page 0 of block 0 replaced on every
// socket by a partition header giving the byte address of each of nine
// partitions on that socket, protected by a BCH code (t = 8 over GF(2^13))
// per 512-byte sector in the spare area.
#pragma once

#include <cstdint>

#include "bbm/schemes/direct/BBMgr_Skip.h"

class BBMgr_Skip_Avaya : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_Avaya() override;

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void PageDataGet(std::uint32_t block, std::uint32_t page, DATA_MODE_E& mode, std::uint8_t* data[4],
                     ImagePageInfo& window) override;

    // Binary BCH over GF(2^13) (x^13 + x^4 + x^3 + x + 1) correcting t
    // errors (8 or 12; any other t gives the t = 4 code), for a sector of
    // `len` bytes that leaves `nbytes` code bytes in a 4096-bit field:
    // len must be (4096 + 8 x nbytes - 13t) / 8 (rounded down), else -1 and nothing is
    // written.  Message bytes most significant bit first; the code from
    // the highest coefficient down, each byte from its top bit.
    static int bch_ecc(const std::uint8_t* data, std::uint32_t len, std::uint8_t* code, std::uint32_t nbytes, int t);
    // Reverses the byte order of every 32-bit word in place.
    static void SwapEndianBuff_4BYTE(std::uint8_t* buffer, std::uint32_t bytes);

    static constexpr std::uint32_t kHeaderBytes = 428;
    static constexpr std::uint32_t kEntries = 9;

private:
    // The steps of Initialize, in their order.
    void ReadPartitions();
    void DisableGaps();
    void CheckContiguous();
    void AllocateBuffers();

    void GenerateHead();

    std::uint32_t m_dwPartStart[16] = {};
    std::uint32_t m_dwPartEnd[16] = {};
    std::uint32_t m_dwPartLength[16] = {};
    std::uint32_t m_dwPartGap[16] = {};
    std::uint32_t m_blocksize = 0;
    std::uint8_t* m_pHeader = nullptr;  // four 428-byte headers
    std::uint8_t* m_pPageBuf[4] = {};
};
