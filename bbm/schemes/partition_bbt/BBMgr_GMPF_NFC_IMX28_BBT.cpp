/*
 * Prepares the i.MX28 boot area: it checks the image's FCB, creates a DBBT header and table page
 * per socket and can add a chip-ID page. Initialize reads settings, allocates buffers and sets up
 * partitions; once bad blocks are read, BadBlocksReadNotify maps the partitions and builds the
 * DBBT pages in memory. PageDataGet later hands those pages out in place of image data and
 * withholds data for bad blocks. The BB_ methods do the reverse, reading header and table pages
 * back into one byte per block with a bit per socket.
 */
#include "bbm/schemes/partition_bbt/BBMgr_GMPF_NFC_IMX28_BBT.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "FlashProgAPI.h"
#include "bbm/codes/bch.h"
#include "bbm/codes/byteorder.h"
#include "bbm/codes/gf.h"
#include "bbm/registry.h"
#include "frame/LM_Phapi.h"

BBM_REGISTER(281, "Generic MPF NFC IMX28 BBT", BBMgr_GMPF_NFC_IMX28_BBT)

// Set when the image's FCB passed its check in the current operation; admits
// the chip-ID page.  Both flags are cleared whenever the maps are rebuilt.
static bool programming = false;
// Zero until the first DBBT parity line is logged, which limits that line to one per operation;
// ChipIdPage also counts its encoded pages here.
static unsigned once = 0;

// ---- i.MX28 page codes ------------------------------------------------------------

namespace imx28 {

namespace {

// The controller's BCH code: t = 8 over GF(2^13), x^13 + x^4 + x^3 + x + 1;
// 104 parity bits.  The first byte's bit 0 is the highest-degree message
// coefficient, and the parity continues that stream: byte q bit j holds the
// coefficient of x^(103 - 8q - j).
const codes::BchCode& Code()
{
    // Both objects are built on the first call and shared afterwards. The field comes first
    // because the code is constructed from it. 0x201B has bits 13, 4, 3, 1 and 0 set, the
    // exponents of the polynomial above.
    static const codes::GaloisField gf(13, 0x201B);
    static const codes::BchCode code(gf, 8);
    return code;
}

constexpr codes::ParityLayout kLayout{true, codes::BitOrder::LsbFirst, false};

}  // namespace

// The first chunk's parity also covers the metadata in front of it, so data must then point
// kMetaBytes into a page. data_offset serves only to tell the first chunk from the later ones; its
// size does not matter otherwise.
void EncodeChunk(const std::uint8_t* data, std::uint8_t* ecc, int data_offset)
{
    if (data_offset == 0)
        Code().Encode(data - kMetaBytes, kMetaBytes + kChunkData, codes::BitOrder::LsbFirst, ecc, kParityBytes,
                      kLayout);
    else
        Code().Encode(data, kChunkData, codes::BitOrder::LsbFirst, ecc, kParityBytes, kLayout);
}

// Dividing the whole page, spare included, by the data size can give too many chunks. The loop
// lowers the number until the metadata and all data-plus-parity strides fit. The result is 0 for a
// page too short for one chunk, so callers must not subtract 1 from it unchecked.
std::uint32_t ChunkCount(std::uint32_t page_bytes)
{
    std::uint32_t n = page_bytes / kChunkData;
    while (n && kMetaBytes + kChunkStride * n > page_bytes)
        --n;
    return n;
}

// Data and parity alternate within the page, and each parity field is written directly behind its
// chunk. Data must already be laid out with these gaps, since anything in a parity field is
// overwritten.
void EncodePage(std::uint8_t* page, std::uint32_t page_bytes)
{
    const std::uint32_t n = ChunkCount(page_bytes);
    for (std::uint32_t j = 0; j < n; ++j)
        EncodeChunk(page + kMetaBytes + kChunkStride * j, page + kMetaBytes + kChunkData + kChunkStride * j,
                    static_cast<int>(kChunkData * j));
}

// Stores the inverted byte sum, low byte first: bytes 1, 2, 3 add up to 6 and give 0xFFFFFFF9,
// stored as F9 FF FF FF. out may lie in the same page as long as it is outside the summed range,
// as the DBBT header does with its sum at 10 and its range from 14.
std::uint32_t CheckSum(const std::uint8_t* page, std::uint8_t* out, int pos, int count)
{
    std::uint32_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += page[pos + i];
    sum = ~sum;
    codes::Store32LE(out, sum);
    return sum;
}

// Each data bit enters three of the five parity bits, a different three for each, so a single
// flipped bit can be located. For example 0x01 sets p2, p3 and p4, giving 0x1C, and 0x00 gives
// 0x00. The upper three bits of the result stay clear.
std::uint8_t ByteParity(std::uint8_t d)
{
    auto bit = [d](int i) { return (d >> i) & 1u; };
    const unsigned p0 = bit(6) ^ bit(5) ^ bit(3) ^ bit(2);
    const unsigned p1 = bit(7) ^ bit(5) ^ bit(4) ^ bit(2) ^ bit(1);
    const unsigned p2 = bit(7) ^ bit(6) ^ bit(5) ^ bit(1) ^ bit(0);
    const unsigned p3 = bit(7) ^ bit(4) ^ bit(3) ^ bit(0);
    const unsigned p4 = bit(6) ^ bit(4) ^ bit(3) ^ bit(2) ^ bit(1) ^ bit(0);
    return static_cast<std::uint8_t>(p0 | p1 << 1 | p2 << 2 | p3 << 3 | p4 << 4);
}

}  // namespace imx28

using namespace imx28;

namespace {
// The signature sits at byte 14 of a header page, right behind the checksum at 10.
constexpr std::uint8_t kDbbt[4] = {'D', 'B', 'B', 'T'};
// Most table entries that end before the first parity field.
constexpr std::uint32_t kMaxDbbtEntries = (kMetaBytes + kChunkData - 18) / 4;
}  // namespace

// Pointers are cleared after being freed, and buffers that were never allocated are skipped, so
// this also works when Initialize stopped early.
BBMgr_GMPF_NFC_IMX28_BBT::~BBMgr_GMPF_NFC_IMX28_BBT()
{
    for (u32 s = 0; s < 4; ++s) {
        if (m_pDBBTPage[s])
            m_api_p->MemFree(m_pDBBTPage[s]);
        if (m_pBBTPage[s])
            m_api_p->MemFree(m_pBBTPage[s]);
        m_pDBBTPage[s] = m_pBBTPage[s] = nullptr;
    }
    if (m_pDBBTTemplate)
        m_api_p->MemFree(m_pDBBTTemplate);
    m_pDBBTTemplate = nullptr;
    // Encoder tables still held: the message bits, the log table and the
    // step matrix once the encoder is set up; bit 6 always.
    Log("IMX28 dtor %x", m_bEncoderReady ? 0x65u : 0x40u);
}

// Writes the details to the log and nothing more; i is the zero-based partition index.
void BBMgr_GMPF_NFC_IMX28_BBT::NotePartitionError(PartitionError e, u32 i)
{
    const int n = static_cast<int>(m_dev_blocks);
    switch (e) {
    case kEndBeyondDevice:
        Log("Partition Table Error: Partition End Address exceeds device size %x  %d %d ", static_cast<unsigned>(i), n,
            static_cast<int>(m_dwPartEnd[i]));
        break;
    case kStartAfterEnd:
        Log("Partition Table Error: Partition Start address exceeds end address %x  %d %d %d", static_cast<unsigned>(i),
            n, static_cast<int>(m_dwPartStart[i]), static_cast<int>(m_dwPartEnd[i]));
        break;
    case kLengthBeyondSize:
        Log("Partition Table Error: Partition length exceeds partition size %x  %d %d %d", static_cast<unsigned>(i), n,
            static_cast<int>(m_dwPartStart[i]), static_cast<int>(m_dwPartEnd[i]));
        break;
    }
}

// The order matters: the settings are needed by the buffers and the enable plan, and partition
// ends must be known before the DBBT limit can be taken from them.
void BBMgr_GMPF_NFC_IMX28_BBT::Initialize()
{
    TakeBootSettings(ReadBootSettings());
    ReadChipIdSignature();
    Log("BBMgr_IMX28_BBT built on %s %s - FW Blk:%d FCB:%x DBBT:%x %x %d %d dbg:%d", "Mar 12 2015", "17:36:04",
        static_cast<int>(m_dwFWStartBlock), static_cast<unsigned>(m_dwFCBCopies), static_cast<unsigned>(m_dwDBBTCopies),
        static_cast<unsigned>(m_dwDBBTCreate), static_cast<int>(m_dwChipIDProg), static_cast<int>(m_dwChipIDBlock),
        static_cast<int>(m_dwDbgLevel));

    BadBlockMgr::Initialize();
    Code();  // field and generator, once
    m_bEncoderReady = true;

    // The DBBT's bad-block limit names a partition by its number.
    if (m_dwDBBTLastPart > 16)
        Raise(ERR_SETUP, __LINE__, "iMX DBBT last partition included in DBBT names a partition beyond partition 16.");
    AllocateBuffers();
    SetUpPartitions();
    // The setting counts partitions from 1, so 2 takes the end of m_dwPartEnd[1]. A limit of 0
    // means that all bad blocks are listed.
    m_dwDBBTLimitBlock = m_dwDBBTLastPart ? m_dwPartEnd[m_dwDBBTLastPart - 1] : 0;
}

// A setting not given keeps the value before it; the debug level is 1
// unless given.
BBMgr_GMPF_NFC_IMX28_BBT::BootSettings BBMgr_GMPF_NFC_IMX28_BBT::ReadBootSettings()
{
    // The initialisers follow the field order of BootSettings, with the current members as
    // defaults, so a new field must be added at the same place in both.
    BootSettings b{1,
                   m_dwFWStartBlock,
                   m_dwFCBCopies,
                   m_dwDBBTCreate,
                   m_dwDBBTCopies,
                   m_dwDBBTLastPart,
                   m_dwChipIDProg,
                   m_dwChipIDBlock};
    Optional("Debug Messages in Eventlog", &b.debug_level);
    Optional("iMX FW Starting Block #", &b.fw_start_block);
    Optional("iMX FCB Copies", &b.fcb_copies);
    Optional("iMX DBBT Create?", &b.dbbt_create);
    Optional("iMX DBBT Copies (if enabled)", &b.dbbt_copies);
    Optional("iMX DBBT last partition included in DBBT", &b.dbbt_last_part);
    Optional("ChipID-Programming", &b.chip_id_prog);
    Optional("ChipID-Sector", &b.chip_id_block);
    return b;
}

void BBMgr_GMPF_NFC_IMX28_BBT::TakeBootSettings(const BootSettings& b)
{
    m_dwDbgLevel = b.debug_level;
    m_dwFWStartBlock = b.fw_start_block;
    m_dwFCBCopies = b.fcb_copies;
    m_dwDBBTCreate = b.dbbt_create;
    m_dwDBBTCopies = b.dbbt_copies;
    m_dwDBBTLastPart = b.dbbt_last_part;
    m_dwChipIDProg = b.chip_id_prog;
    m_dwChipIDBlock = b.chip_id_block;
}

// The chip ID page's signature, 0xFF bytes when not given; with one given,
// chip ID programming is on in its second form.
void BBMgr_GMPF_NFC_IMX28_BBT::ReadChipIdSignature()
{
    // 0xFF in the first two bytes is how ChipIdPage recognises that no signature was given.
    std::memset(m_byChipIDSig, 0xFF, sizeof m_byChipIDSig);
    // The host keeps the signature in a 32-byte field and delivers it whole.
    void* sig = nullptr;
    // The buffer delivered here belongs to this method, which copies it and then frees it.
    if (m_api_p->SFDataGet("SIGNATURE", &sig) && sig) {
        const u8* b = static_cast<const u8*>(sig);
        if (b[0] != 0xFF)
            Log("BBMgr_CHIP_ID Signature found blk#: %d  %x %x %x...%x", static_cast<int>(m_dwChipIDBlock), b[0], b[1],
                b[2], b[30]);
        std::memcpy(m_byChipIDSig, b, sizeof m_byChipIDSig);
        m_api_p->MemFree(sig);
        // A setting of 0 stays 0, so a signature alone does not turn chip-ID programming on. Later
        // code tests the value just for nonzero; the 2 shows up in the log.
        if (m_dwChipIDProg)
            m_dwChipIDProg = 2;
    }
}

// Each socket's page, DBBT header and table pages, the DBBT template (read
// from the image when the DBBT is created) and the blocks' bad-block bytes.
void BBMgr_GMPF_NFC_IMX28_BBT::AllocateBuffers()
{
    // Buffers are taken only where the pointer is still null, so a repeated Initialize reuses
    // them.
    for (u32 s = 0; s < 4; ++s) {
        if (!m_pPageBuf[s])
            m_pPageBuf[s] = static_cast<u8*>(TakeHost(m_page_sz_bytes));
        if (!m_pDBBTPage[s])
            m_pDBBTPage[s] = static_cast<u8*>(TakeHost(m_page_sz_bytes));
        if (!m_pBBTPage[s])
            m_pBBTPage[s] = static_cast<u8*>(TakeHost(m_page_sz_bytes));
    }
    if (!m_pDBBTTemplate)
        m_pDBBTTemplate = static_cast<u8*>(TakeHost(m_page_sz_bytes));
    // Clearing comes before loading, so that when the device page is shorter than the buffer the
    // rest is zero. CreateDBBTPage compares the last chunk's parity with fixed values and depends
    // on this.
    std::memset(m_pDBBTTemplate, 0, m_page_sz_bytes);
    if (m_dwDBBTCreate)
        LoadDbbtTemplate();
    // One byte per device block, in which bit d stands for socket index d.
    if (!m_pBBInfo)
        m_pBBInfo = static_cast<u8*>(TakeHost(m_dev_blocks));
}

void BBMgr_GMPF_NFC_IMX28_BBT::EnablePlan()
{
    // The boot area and each partition's image blocks are programmed, and
    // nothing else: a skipped partition's logical blocks past its image
    // map beyond its end, onto blocks of the next one.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_api_p->BlockEnableSet(1, b, b < m_dwFWStartBlock ? 1 : 0);
    for (u32 k = 0; k < m_dwPartCount; ++k)
        if (m_dwPartStart[k] != mpf::kUnused)
            for (u32 b = m_dwPartStart[k]; b < m_dwPartStart[k] + m_dwPartLength[k]; ++b)
                m_api_p->BlockEnableSet(1, b, 1);
    // This has to follow the loops above, since the first of them would disable the chip-ID block
    // again.
    if (m_dwChipIDProg) {
        m_api_p->BlockEnableSet(1, m_dwChipIDBlock, 1);
        Log("iMX28 - Enabled CHIP_ID Block: %d", static_cast<int>(m_dwChipIDBlock));
    }
    m_api_p->BlockEnableCommit();
}

void BBMgr_GMPF_NFC_IMX28_BBT::LoadDbbtTemplate()
{
    // The template is the first page behind the FCB blocks: 4 copies of 64 pages with 4320 bytes
    // each give offset 1105920. The product is formed in 64 bits so that the range check below
    // sees an overflow before the cast cuts it off.
    const std::uint64_t offset = std::uint64_t(m_dwFCBCopies) * m_pages_per_blk * m_dev_page_sz_bytes;
    const u32 bytes = std::min(m_dev_page_sz_bytes, m_page_sz_bytes);
    Debug("BBMgr_GMPF_NFC_IMX28_BBT::Initialize: loading %d bytes from offset %08X\n", static_cast<int>(bytes),
          static_cast<unsigned>(offset));
    u8* buf = m_pDBBTTemplate;
    if (offset > 0xFFFFFFFFu || m_api_p->ImageBufGet(static_cast<u32>(offset), &buf, bytes) < bytes)
        Raise(ERR_SETUP, __LINE__, "ImageBufGet failed");
    // ImageBufGet takes the address of the pointer and may redirect it to a buffer of its own; the
    // bytes are then copied over.
    if (buf != m_pDBBTTemplate)
        std::memcpy(m_pDBBTTemplate, buf, bytes);
    if (std::memcmp(m_pDBBTTemplate + 14, kDbbt, 4) != 0)
        Raise(ERR_SETUP, __LINE__, "Image: DBBT signature incorrect");
}

// A chip-ID block beyond the device extends the count so that programming reaches it: block 1030
// on a 1024-block device gives 1031.
BBMgr_GMPF_NFC_IMX28_BBT::u32 BBMgr_GMPF_NFC_IMX28_BBT::NumBlocksProgGet()
{
    if (m_dwChipIDProg && m_dwChipIDBlock >= m_dev_blocks)
        return m_dwChipIDBlock + 1;
    return m_dev_blocks;
}

// Rebuilds everything that depends on the bad block lists. The flags are cleared first, so an FCB
// accepted in an earlier operation cannot admit a chip-ID page in this one. An error from the base
// class ends the call before any map is touched.
int BBMgr_GMPF_NFC_IMX28_BBT::BadBlocksReadNotify()
{
    const int result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    once = 0;
    programming = false;
    MapPartitions();
    CreateDBBTPage();
    if (m_dwDbgLevel >= 2) {
        PrintPartitionTables();
        for (int d = 3; d >= 0; --d)
            PrintMappedBlocks(d, kUnmovedNotUsed);
    }
    return 0;
}

// Diagnostics only: the sum is logged from level 2 and the parity of the bytes from level 3, with
// nothing changed in the page.
void BBMgr_GMPF_NFC_IMX28_BBT::PostChecksum(const u8* page, const u8 sum[4], int pos, int count)
{
    if (m_dwDbgLevel >= 2)
        Log("CheckSum32 : %4x %2x %2x %2x %2x ", static_cast<unsigned>(codes::Load32LE(sum)), sum[0], sum[1], sum[2],
            sum[3]);
    if (m_dwDbgLevel >= 3) {
        for (int o = 0; o < count; o += 10) {
            const u8* q = page + pos + o;
            u8 p[16];
            for (int i = 0; i < 16; ++i)
                p[i] = ByteParity(q[i]);
            Log("Partity : %4x %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x", 0, p[0], p[1], p[2],
                p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
        }
    }
}

// With a limit block of 511, a list of 5, 90 and 700 counts as 2. CreateDBBTPage uses the result
// as the number of leading list entries to write, so the list must be in ascending order for the
// two to agree.
BBMgr_GMPF_NFC_IMX28_BBT::u32 BBMgr_GMPF_NFC_IMX28_BBT::DbbtCount(u32 s) const
{
    u32 n = 0;
    for (u32 i = 0; i < m_bad_blk_num[s]; ++i)
        if (m_dwDBBTLimitBlock == 0 || m_bad_blk_list[s][i].bad_block <= m_dwDBBTLimitBlock)
            ++n;
    return n;
}

// Builds both pages for every socket, active or not. Within a page the steps depend on each other:
// fields first, then the checksum over them, then the parity over both, and the byte swap last.
void BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage()
{
    if (!m_dwDBBTCreate)
        return;
    const std::clock_t started = std::clock();
    const u32 chunks = ChunkCount(m_page_sz_bytes);
    // Offset of the last chunk's parity; the test for 0 keeps chunks - 1 from wrapping on a very
    // short page.
    const u32 last_parity = kMetaBytes + kChunkData + kChunkStride * (chunks ? chunks - 1 : 0);
    for (u32 s = 0; s < 4; ++s) {
        const u32 n = DbbtCount(s);
        // Without this bound the entries would run into the first parity field, and EncodePage
        // would overwrite them.
        if (n > kMaxDbbtEntries)
            Raise(ERR_OPERATION, __LINE__, "DBBT: more bad blocks than one table page holds.");

        u8* hdr = m_pDBBTPage[s];
        std::memcpy(hdr, m_pDBBTTemplate, m_page_sz_bytes);
        if (std::memcmp(hdr + 14, kDbbt, 4) != 0)
            Raise(ERR_OPERATION, __LINE__, "DBBT->ECC Signature error!");
        // The socket's count goes to 22, where BB_TableAnalyzeResult reads it back. The value at
        // 26 is derived from the table's size: 3 entries take 12 bytes, and 12 / 2048 + 1 is 1.
        codes::Store32LE(hdr + 22, n);
        codes::Store32LE(hdr + 26, (4 * n) / 2048 + 1);
        CheckSum(hdr, hdr + 10, 14, 508);
        PostChecksum(hdr, hdr + 10, 14, 508);
        EncodePage(hdr, m_page_sz_bytes);
        const u8* e = hdr + last_parity;
        if (once == 0) {
            once = 1;
            Log("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ", 0,
                hdr[10], hdr[11], hdr[12], hdr[13], e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10],
                e[11], e[12]);
        }
        // The last chunk of the template is zero but for the factory mark
        // position, so its parity is known: a check of the encoder.
        if (e[0] != 0x92 || e[1] != 0x2A || e[2] != 0xBD || e[10] != 0x22 || e[11] != 0x28 || e[12] != 0x92)
            Raise(ERR_OPERATION, __LINE__, "DBBT->ECC Generation error!");
        // Swapping waits until the parity has been compared, as the expected bytes are in
        // unswapped order.
        if (m_dev_word_size == 2)
            codes::SwapPairs16(hdr, m_page_sz_bytes);

        u8* tbl = m_pBBTPage[s];
        // The table page starts as zeros with 0xFF metadata. Byte 0 is then cleared, and bytes 10
        // to 13 remain zero; the read-back requires both before it accepts the page.
        std::memset(tbl, 0, m_page_sz_bytes);
        std::memset(tbl, 0xFF, kMetaBytes);
        tbl[0] = 0x00;
        tbl[m_page_size] = 0xFF;
        // The count is at 14 and entry i at 18 + 4 * i, so the third block number is at 26. The
        // count must equal the header's, or the read-back rejects the table.
        codes::Store32LE(tbl + 14, n);
        for (u32 i = 0; i < n; ++i)
            codes::Store32LE(tbl + 18 + 4 * i, m_bad_blk_list[s][i].bad_block);
        EncodePage(tbl, m_page_sz_bytes);
        if (m_dev_word_size == 2)
            codes::SwapPairs16(tbl, m_page_sz_bytes);
    }
    Debug("BBMgr_GMPF_NFC_IMX28_BBT::CreateDBBTPage() took %04d ms\n",
          static_cast<int>((std::clock() - started) / 1000));
}

// The sum over bytes 16 to 523 is compared with the one stored at 12. A mismatch returns quietly
// and leaves programming false, so no chip-ID page is made. After a match a wrong parity byte is
// an error.
void BBMgr_GMPF_NFC_IMX28_BBT::CheckFcb(u32 block, u32 page, const u8* img)
{
    u8 sum[4];
    CheckSum(img, sum, 16, 508);
    PostChecksum(img, sum, 16, 508);
    if (std::memcmp(sum, img + 12, 4) != 0)
        return;
    programming = true;
    const int sz = static_cast<int>(m_page_sz_bytes);
    Log("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X recalculated & matched image.", static_cast<int>(block),
        static_cast<int>(page), sz, sum[0], sum[1], sum[2], sum[3]);
    // Each of the bytes 12 to 523, checksum included, has its parity byte 512 places further on:
    // the one for byte 112 is at 624.
    for (u32 i = 0; i < 512; ++i) {
        const u8 parity = ByteParity(img[12 + i]);
        if (parity != img[524 + i]) {
            Log("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", static_cast<int>(block),
                static_cast<int>(page), sz, img[524 + i], parity);
            Raise(ERR_OPERATION, __LINE__, "FCB ECC error in Image!");
        }
    }
    Log("FCB  Blk:%d P:%d S:%x ECC-SED: recalculated & Verified with image.", static_cast<int>(block),
        static_cast<int>(page), sz);
}

// Starts every socket from the image's page, puts the signature over its first 32 bytes if there
// is one, and moves those bytes behind the metadata before encoding. Data pointers are set for
// active sockets only.
void BBMgr_GMPF_NFC_IMX28_BBT::ChipIdPage(u32 block, u32 page, u8* data[4], ImagePageInfo& window)
{
    Log("CHIP-ID - blk: %d %d %x %x %x", static_cast<int>(block), static_cast<int>(m_dwChipIDProg), m_byChipIDSig[0],
        m_byChipIDSig[1], static_cast<unsigned>(page));
    // The window holds at most one page (checked by the caller); what it
    // lacks of a page stays erased.
    const u32 have = static_cast<u32>(window.end_data_p - window.beg_data_p + 1);
    for (u32 s = 0; s < 4; ++s) {
        std::memset(m_pPageBuf[s], 0xFF, m_page_sz_bytes);
        std::memcpy(m_pPageBuf[s], window.beg_data_p, std::min(have, m_page_sz_bytes));
    }
    const u32 chunks = ChunkCount(m_page_sz_bytes);
    const u32 last_parity = kMetaBytes + kChunkData + kChunkStride * (chunks ? chunks - 1 : 0);
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < 4; ++s) {
        if (!(active & (1u << s)))
            continue;
        u8* buf = m_pPageBuf[s];
        // One byte other than 0xFF among the first two is enough to count as a signature;
        // otherwise the image's own bytes are kept.
        if (m_byChipIDSig[0] != 0xFF || m_byChipIDSig[1] != 0xFF)
            std::memcpy(buf, m_byChipIDSig, 32);
        // Decides on the 32 bytes after the signature was applied. If all are 0xFF the page is not
        // encoded, so no parity is written onto an erased page.
        bool blank = true;
        for (int i = 0; i < 32; ++i)
            blank = blank && buf[i] == 0xFF;
        if (!blank) {
            Log("CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X", static_cast<int>(block),
                static_cast<int>(page), 10, buf[0], buf[1], buf[2], buf[3]);
            // The ranges may overlap, which memmove allows and memcpy does not. The metadata is
            // reset afterwards, because the start of the ID was still there.
            std::memmove(buf + kMetaBytes, buf, 32);
            std::memset(buf, 0xFF, kMetaBytes);
            EncodePage(buf, m_page_sz_bytes);
            ++once;
            const u8* d = buf + kMetaBytes;
            const u8* e = buf + last_parity;
            Log("CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X %2X%2X%2X%2X  "
                "%2X%2X%2X%2X %2X ",
                static_cast<int>(block), static_cast<int>(page), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8],
                d[9], d[10], d[11], e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12]);
        }
        if (m_dev_word_size == 2)
            codes::SwapPairs16(buf, m_page_sz_bytes);
        data[s] = buf;
    }
}

// Picks the source of a page in three steps: the chip-ID block's window or the base class, then
// the boot area or chip-ID replacement, and finally the removal of data for bad or inactive
// sockets. The last step must stay last, since the earlier ones fill all four pointers again.
void BBMgr_GMPF_NFC_IMX28_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& window)
{
    // The chip-ID block may lie beyond the device, so its page is taken straight from the window
    // and does not go through the base class.
    if (block == m_dwChipIDBlock) {
        if (window.end_data_p < window.beg_data_p ||
            static_cast<std::uint64_t>(window.end_data_p - window.beg_data_p) + 1 > m_page_sz_bytes)
            Raise(ERR_ASSERT, __LINE__, "assert failed: img_page_sz <= m_page_sz_bytes");
        if (window.num_sectors != 1)
            Raise(ERR_ASSERT, __LINE__, "assert failed: img_page_info.num_sectors == 1");
        mode = DATA_MODE_ALL_DUTS;
        for (u32 s = 0; s < 4; ++s)
            data[s] = window.beg_data_p;
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, window);
    }

    if (block < m_dwFWStartBlock) {
        // With 4 FCB copies and firmware from block 8, blocks 0 to 3 hold FCBs and 4 to 7 DBBTs.
        // Only the first FCB page is checked, and it has to pass through here before the chip-ID
        // page, because CheckFcb sets the flag that page needs.
        if (block < m_dwFCBCopies) {
            if (block == 0 && page == 0)
                CheckFcb(block, page, data[0]);
        } else if (m_dwDBBTCreate && (page == 0 || page == 4)) {
            mode = DATA_MODE_PER_DUT;
            for (u32 s = 0; s < 4; ++s)
                data[s] = page == 0 ? m_pDBBTPage[s] : m_pBBTPage[s];
        }
    } else if (block == m_dwChipIDBlock && page == 0 && programming && m_dwChipIDProg) {
        mode = DATA_MODE_PER_DUT;
        ChipIdPage(block, page, data, window);
    }
    // A block kept at its place is not written on a socket where it is
    // bad, in the boot area and in a partition that does not skip alike.
    // A socket out of the job takes no page, so that the others keep the
    // one page of all sockets.
    if (block >= m_dev_blocks)
        return;
    const u16 active = ActiveDUTMaskGet();
    for (u32 s = 0; s < 4; ++s) {
        const u32 phys = m_dwBlockMap[s][block];
        // Keeps the data when the socket is active and the mapped block exists and is not listed
        // as bad. An unmapped block fails the range test and gets no data.
        if (!(active & (1u << s)) || (phys < m_dev_blocks && !ListHolds(s, phys)))
            continue;
        // In the all-sockets mode data[0] serves everyone, so it is copied to the other three
        // before one pointer can be cleared. The mode changes with it, so this happens at most
        // once per page.
        if (mode == DATA_MODE_ALL_DUTS) {
            for (u32 k = 1; k < 4; ++k)
                data[k] = data[0];
            mode = DATA_MODE_PER_DUT;
        }
        data[s] = nullptr;
        if (page == 0 && m_dwDbgLevel >= 1)
            Log("PageDataGet-Device bad block igored DUT %x block: %x", 4 - s, static_cast<unsigned>(block));
    }
}

// ---- DBBT read-back ---------------------------------------------------------------

int BBMgr_GMPF_NFC_IMX28_BBT::BB_InitialHandleBBMark()
{
    // -1 means that no header has been found; the first one raises it to 0, so the value is one
    // less than the number of headers.
    m_iDBBTHeaders = -1;
    for (u32 d = 0; d < 4; ++d) {
        m_dwDBBTBadCnt[d] = 0;
        m_bDBBTHeader[d] = m_bDBBTTable[d] = false;
    }
    if (m_pBBInfo)
        std::memset(m_pBBInfo, 0, m_dev_blocks);
    return 1;
}

// Two pages per DBBT block: with 4 FCB copies and firmware from block 8 the answer is 8. It is 0
// when no block lies between the FCBs and the firmware.
int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableGetNumPages()
{
    // Pages 0 (header) and 4 (table) of every DBBT block, as written.
    const u32 end = std::min(m_dwFWStartBlock, m_dev_blocks);
    return end > m_dwFCBCopies ? static_cast<int>(2 * (end - m_dwFCBCopies)) : 0;
}

// Even indexes are header pages and odd ones table pages of the same block: with 4 FCB copies,
// index 5 is block 6, page 4. Every header is thus read just before its table, which
// BB_TableAnalyzeResult depends on.
int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableQueryPage(int index, int& block, int& page)
{
    if (index < 0 || index >= BB_TableGetNumPages())
        return 0;
    block = static_cast<int>(m_dwFCBCopies) + index / 2;
    page = index % 2 ? 4 : 0;
    if (m_dwDbgLevel >= 3)
        Log("TableQuery  pI, bchkI, pchkI  %d %d %d", index, block, page);
    return 1;
}

// Takes the first valid header and the first matching table of each active socket and ignores
// later copies. The answer is 1 for every index in range, so the search runs through all DBBT
// blocks even after each socket has its table.
int BBMgr_GMPF_NFC_IMX28_BBT::BB_TableAnalyzeResult(int index, std::uint16_t* cells[4])
{
    const int pages = BB_TableGetNumPages();
    if (m_dwDbgLevel >= 1 && index == 0)
        Log("Searching DBBT pageindex:#%d MaxBlk#:%d Psize:%X", index, pages, static_cast<unsigned>(m_page_size));
    if (m_dwDbgLevel >= 3 && index < 10)
        Log("Searching DBBT pageindex:#%d MaxBlk#:%x Psize:%X", index, static_cast<unsigned>(m_dev_blocks),
            static_cast<unsigned>(m_page_size));
    if (index < 0 || index >= pages)
        return 0;
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        if (!(active & (1u << d)) || !cells[d])
            continue;
        u8* b = m_pPageBuf[d];
        // Works on a copy in the socket's page buffer, with the byte order put right, so the
        // offsets match those used when writing.
        BBTable_Flexmemcpy(b, reinterpret_cast<u8*>(cells[d]), m_page_size + m_spare_sz, 0);
        BBMgr_SwapEndian(b, 0, nullptr, 0);
        if (m_dwDbgLevel >= 2)
            Log("Dut:%d Indx:%d, p_size:%x Active_dut:%x dut:%x, Adr:%x data: %x %x %x %x", static_cast<int>(4 - d),
                index, static_cast<unsigned>(m_page_size), active, static_cast<unsigned>(d), 14, b[14], b[15], b[16],
                b[17]);
        if (index % 2 == 0) {
            // A header page as CreateDBBTPage writes it: "DBBT" under its
            // checksum, the socket's count of listed blocks at 22.
            u8 sum[4];
            // Later headers are skipped once one is accepted, which keeps the expected count fixed
            // for the table that follows.
            if (m_bDBBTHeader[d] || std::memcmp(b + 14, kDbbt, 4) != 0)
                continue;
            CheckSum(b, sum, 14, 508);
            if (std::memcmp(sum, b + 10, 4) != 0)
                continue;
            m_bDBBTHeader[d] = true;
            m_dwDBBTBadCnt[d] = codes::Load32LE(b + 22);
            ++m_iDBBTHeaders;
            if (m_dwDbgLevel >= 1)
                Log("DBBT-Signature found-      Dut:%d  indx:%d  Adr: %x BB Countt: %x", static_cast<int>(4 - d), index,
                    22, static_cast<unsigned>(m_dwDBBTBadCnt[d]));
            continue;
        }
        // A table page: the count of its header at 14, the blocks from 18.
        const u32 count = m_dwDBBTBadCnt[d];
        // A table cannot be judged without its header's count, so a table page read before a valid
        // header is passed over.
        if (!m_bDBBTHeader[d] || m_bDBBTTable[d])
            continue;
        if (m_dwDbgLevel >= 2)
            Log("Searching DBBT table-      Dut %d  indx: %d  count: %x adr:0x0 BB Count: %x %x %x %x ",
                static_cast<int>(4 - d), index, static_cast<unsigned>(count), b[14], b[15], b[16], b[17]);
        // Tests the fixed zero bytes, the count against the header's and the upper limit. The
        // limit keeps the loop below within the first chunk even if the device returns a damaged
        // count.
        if (b[0] != 0x00 || codes::Load32LE(b + 10) != 0 || codes::Load32LE(b + 14) != count || count > kMaxDbbtEntries)
            continue;
        m_bDBBTTable[d] = true;
        Log("DBBT-Table found in Dut: %d  indx: %d  BB Count: %x", static_cast<int>(4 - d), index,
            static_cast<unsigned>(count));
        for (u32 i = 0; i < count; ++i) {
            const u32 blk = codes::Load32LE(b + 18 + 4 * i);
            // A table entry names a device block or nothing.
            if (blk < m_dev_blocks)
                m_pBBInfo[blk] |= static_cast<u8>(1u << d);
            if (m_dwDbgLevel >= 2)
                Log("  Tables here: DUT:  %x %x BB-cnt %d   BB-Blk#: %d %d", static_cast<unsigned>(4 - d),
                    static_cast<unsigned>(i), static_cast<int>(count), static_cast<int>(blk), b[18 + 4 * i],
                    b[19 + 4 * i]);
        }
    }
    return 1;
}

// Returns false as long as no socket has shown a header, so dst is not touched. Otherwise dst must
// have room for one byte per device block.
bool BBMgr_GMPF_NFC_IMX28_BBT::BB_GetBadBlockInfo(std::uint8_t* dst)
{
    if (!dst || m_iDBBTHeaders == -1)
        return false;
    // A socket without a whole DBBT (header and table) is a fresh device
    // among reprogrammed ones: its bad blocks are not known.
    const u16 active = ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
        if (!(active & (1u << d)) || m_bDBBTTable[d])
            continue;
        Log("Fresh and Reprogram devices are mixed  skt:%x badDUT:%x %x", static_cast<unsigned>(4 - d), 1u << d,
            static_cast<unsigned>(m_iDBBTHeaders));
        // The socket is reported as a mismatch, but the loop goes on and the result is still
        // copied, so the other sockets keep the bad blocks found for them.
        m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << d), 0x4242, 1);
    }
    std::memcpy(dst, m_pBBInfo, m_dev_blocks);
    return true;
}
