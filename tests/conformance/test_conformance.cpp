// Every registered bad-block scheme through a standard production job
// (power-up, erase, program, verify, read back, power-down) on four sockets
// with factory bad blocks, written as a job file with the scheme's settings
// and nothing more.  A scheme passes when verify passes on every socket,
// the read back gives the image again through the scheme's translation, no
// factory bad block was written, and the host's allocator and the module's
// object buffer are balanced at the end.  The list comes from the registry,
// so every new scheme is picked up; one without an entry in the table below
// runs with nothing but its identifier set.  A scheme that needs an image
// in its own form gets it in a job of its own; a refusal is expected only
// where the scheme refuses this device.
#include "job_bench.h"
#include "mtkimages/mtk_images.h"
#include "nandjob/image.h"
#include "nandjob/runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace nandjob;

namespace {

// The standard job's image is 30 blocks; one partition holds it, from block
// 0 up to block 39, so that every socket's bad blocks fit in its spares.
constexpr std::uint32_t kImageBlocks = 30;
constexpr std::uint32_t kPartitionEnd = 39;
constexpr std::uint32_t kUnused = 0xFFFFFFFF;
constexpr std::uint64_t kBlockBytes = DeviceSpec::block_bytes();

struct SchemeSetup {
    std::vector<SettingSpec> settings;  // besides "Bad block handling type"
    // A scheme that refuses this device by design: the text of the error
    // it must give.
    const char* refusal = nullptr;
    bool clean_devices = false;          // the scheme ignores bad blocks by design
    bool zero_fills_bad_blocks = false;  // the scheme fills bad blocks with 0x00
    // Image pages (block, page) the scheme writes with its own contents.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> own_pages;
    // Image blocks that hold no image data on one socket only (socket 1-4).
    std::map<int, std::vector<std::uint32_t>> socket_own_blocks;
    // The image describes its partitions itself: image block 0 is a UBI
    // partition header (one partition, image blocks 1-29 on device
    // blocks 1-39) and is not programmed.
    bool ubi_header = false;
    bool ubi_partition = false;  // that partition is flagged as a UBI one
    // Blocks of the image; blocks past the standard job's 30 hold 0xFF.
    std::uint32_t image_blocks = kImageBlocks;
    // The counter image put in the scheme's own form (a boot structure, a
    // table page template), for a job of its own.
    void (*image_form)(std::vector<std::uint8_t>& image) = nullptr;
    // Not yet run through the standard job, and why (the test is skipped).
    const char* pending = nullptr;
    // The pages go out (and read back) as 528-byte sectors of 512 data and
    // 16 spare bytes.
    bool sector_pages = false;
};

SettingSpec Value(const std::string& name, std::uint32_t v)
{
    return {name, v};
}

// Numbered partitions "<prefix> Partition 1 Start" .. "<count> Length"
// (and "Attribute" where the scheme asks for one); only the first is used.
std::vector<SettingSpec> Partitions16(const std::string& prefix, int count = 16, bool attribute = false)
{
    std::vector<SettingSpec> v;
    for (int n = 1; n <= count; ++n) {
        const std::string p = prefix + " Partition " + std::to_string(n) + " ";
        v.push_back(Value(p + "Start", n == 1 ? 0 : kUnused));
        v.push_back(Value(p + "End", n == 1 ? kPartitionEnd : kUnused));
        v.push_back(Value(p + "Length", n == 1 ? kImageBlocks : 0));
        if (attribute)
            v.push_back(Value(p + "Attribute", 0));
    }
    return v;
}

// The v2.1 partition table: a count, the image offset of the data and the
// partitions counted from 0.
struct Partition {
    std::uint32_t start, end, length;
};

std::vector<SettingSpec> PartitionsV21(const std::vector<Partition>& parts = {{0, kPartitionEnd, kImageBlocks}})
{
    std::vector<SettingSpec> v = {Value("QMP Max Partitions", std::uint32_t(parts.size())),
                                  Value("QMP Data Offset", 0)};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string p = "QMP Partition " + std::to_string(i) + " ";
        v.push_back(Value(p + "Start", parts[i].start));
        v.push_back(Value(p + "End", parts[i].end));
        v.push_back(Value(p + "Length", parts[i].length));
    }
    return v;
}

// The multi-strategy layout: partition 0 keeps its blocks in place, 1 in
// pairs (both clear of the bad blocks), 2 skips bad blocks like the others.
std::vector<SettingSpec> PartitionsMbbs()
{
    return jobbench::MbbsPartitions({{0, 1, 1}, {1, 2, 2}, {3, kImageBlocks - 3, kPartitionEnd - 2}});
}

// The settings each scheme needs for the standard job.
const std::map<std::uint32_t, SchemeSetup>& Setups()
{
    static const std::map<std::uint32_t, SchemeSetup> table = [] {
        std::map<std::uint32_t, SchemeSetup> t;
        // RBA table schemes.  RBALGE25 and RBALGE22 keep their table area
        // and RBA at fixed blocks beyond this 1024-block device.  RBALGE14
        // writes its table and filler pages into block 0 and File System
        // style its pairs into page 0 of block 0, per socket.
        t[275].refusal = "RBA area exceeds device size.";
        t[280].refusal = "RBA area exceeds device size.";
        for (std::uint32_t id : {11, 277})
            t[id].settings.push_back(Value("Disable Super-Boost", 1));
        t[11].own_pages = {{0, 0}};
        // RBALGE14's 528-byte sectors put sector data where the image's
        // mark check looks.
        t[277].settings.push_back(Value("Check BB Marker In DataFile", 0));
        // The Windows CE table counts 16-bit cells per bus word.
        t[16].refusal = "Samsung Windows CE style needs a 16-bit device.";
        // ICERA: per-socket header and bitmap pages in pages 0 and 1 of the
        // four header blocks; the file system from block 11, after three
        // blocks of boot padding (never programmed) that take socket 4's
        // bad boot-area blocks; a bad header block is left out.
        for (std::uint32_t id : {152, 240}) {
            t[id].settings = {Value("Disable Super-Boost", 1), Value("ICERA: Max BB in Header Area", 1),
                              Value("ICERA: Filesystem Start Block", 11)};
            for (std::uint32_t b = 0; b < 4; ++b)
                t[id].own_pages.insert(t[id].own_pages.end(), {{b, 0}, {b, 1}});
            for (std::uint32_t b = 8; b < 11; ++b)
                for (std::uint32_t p = 0; p < 64; ++p)
                    t[id].own_pages.push_back({b, p});
            // Socket 1's header block 3 is bad: its read back has no data there.
            for (std::uint32_t p = 2; p < 64; ++p)
                t[id].own_pages.push_back({3, p});
        }
        for (std::uint32_t p = 0; p < 64; ++p)
            t[277].own_pages.push_back({0, p});
        // None erases and programs every block, bad or not: it runs on
        // devices without bad blocks.
        t[0].clean_devices = true;
        for (std::uint32_t id :
             {26, 86, 105, 114, 116, 129, 153, 154, 190, 217, 219, 221, 231, 237, 259, 261, 295, 308, 311})
            t[id].settings = Partitions16("QMP");
        t[136].settings = Partitions16("IMP");
        t[237].settings = Partitions16("QMP", 16, true);
        // The socket's bad-block list and status record in pages 0-3,
        // built in the host's work space.
        t[237].own_pages = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
        for (std::uint32_t id : {265, 276})
            t[id].settings = Partitions16("QMP", 256);
        // Page 0 carries a boot map of the socket's blocks and its own
        // code in the spare area, which the image's mark check would refuse.
        t[261].settings.push_back(Value("Check BB Marker In DataFile", 0));
        t[261].own_pages = {{0, 0}};
        t[117].settings = Partitions16("SMP");
        t[283].settings = Partitions16("MMP");
        for (std::uint32_t id : {115, 298, 306})
            t[id].settings = PartitionsV21();
        // Partition 0 is mapped one to one, bad blocks and its end block
        // left out: it holds the two blocks below the first bad block.
        t[182].settings = PartitionsV21({{0, 2, 2}, {2, kPartitionEnd, kImageBlocks - 2}});
        t[129].zero_fills_bad_blocks = true;
        for (std::uint32_t id : {243, 249})
            t[id].settings = PartitionsMbbs();
        t[249].settings.push_back(Value("MBBS BCH4: Blocks Group for U-Boot", 1));
        // Pages that differ from socket to socket cannot stream from the
        // host's mass storage: these schemes' jobs run without Super-Boost.
        for (std::uint32_t id : {237, 253, 261, 284})
            t[id].settings.push_back(Value("Disable Super-Boost", 1));
        for (std::uint32_t id : {250, 253, 260, 282}) {
            t[id].ubi_header = true;
            for (std::uint32_t p = 0; p < 64; ++p)
                t[id].own_pages.push_back({0, p});
        }
        // IP8855E keeps logical block 1 for itself unless a UBI partition's
        // data start there.
        t[253].ubi_partition = true;
        // GBBM2 family: a reserved area from block 34 to the device end, so
        // that the special blocks follow the image.  GBBM2 and GBBM2 XSR
        // serve no special page of this device's 2048-byte pages: their
        // special blocks are placed inside the image (it fits their 27
        // blocks of program area).
        t[33].settings = {Value("Unlocked area: Start block", 10),
                          Value("RBA area: Start block", 24),
                          Value("RBA area: Number of blocks", 1000),
                          Value("UBA area: Start block", 0),
                          Value("OS: Start block", 0),
                          Value("OS: Number of blocks", 0)};
        t[33].refusal = "Under development.";
        t[33].image_blocks = 27;
        t[262].settings = {Value("Unlocked area: Start block", 10), Value("RBA area: Start block", 24),
                           Value("RBA area: Number of blocks", 1000), Value("UBA area: Start block", 0),
                           Value("Partition Table Format start size", 0)};
        t[262].refusal = "Under development.";
        t[262].image_blocks = 27;
        t[28].settings = {Value("Unlocked area: Start block", 10),
                          Value("RBA area: Start block", 34),
                          Value("RBA area: Number of blocks", 990),
                          Value("UBA area: Start block", 0),
                          Value("OS: Start block", 0),
                          Value("OS: Number of blocks", 0),
                          Value("LPCB location in image file", 0)};
        t[77].settings = {Value("Unlocked area: Start block", 10), Value("RBA area: Start block", 34),
                          Value("RBA area: Number of blocks", 990), Value("UBA area: Start block", 0),
                          Value("Partition Table Format start size", 0)};
        // MediaTek group: the mixed-style scheme skips inside partition 1
        // (no Attribute: style 1); MTK_MTD_MP places the image's blocks of
        // main data from block 0; WSP keeps 20 replacement blocks and its
        // table pages in the last two good blocks.
        t[156].settings = Partitions16("QMP");
        t[213].settings = {Value("Partition 0 Physical Start", 0),
                           Value("Partition 0 Data Size", kImageBlocks * 64 * 2048)};
        t[148].settings = {Value("Bad Block Table Size", 20), Value("Bit Mask Table Size", 128)};
        // The MediaTek image schemes, each on an image in its own form with
        // its layout settings (tools/mtkimages; tests/mediatek decodes what
        // they write).  Their own pages: the pages rewritten per socket and
        // the blocks no partition or image holds.
        {
            auto mtk = [&](std::uint32_t id, void (*form)(std::vector<std::uint8_t>&),
                           const std::vector<mtkimages::Setting>& settings,
                           std::vector<std::pair<std::uint32_t, std::uint32_t>> pages,
                           std::vector<std::uint32_t> blocks) {
                std::vector<std::uint8_t> image;
                form(image);
                t[id].image_blocks = std::uint32_t(image.size() / kBlockBytes);
                t[id].image_form = form;
                for (const mtkimages::Setting& v : settings)
                    t[id].settings.push_back(Value(v.name, v.value));
                for (std::uint32_t b : blocks)
                    for (std::uint32_t p = 0; p < 64; ++p)
                        pages.push_back({b, p});
                t[id].own_pages = std::move(pages);
            };
            mtk(232, [](std::vector<std::uint8_t>& im) { im = mtkimages::ImFile().Build(); },
                mtkimages::ImFile::Settings(), {{1, 1}, {4, 0}, {4, 2}, {4, 3}, {6, 0}, {9, 0}, {13, 0}, {13, 1}},
                {0, 11, 12});
            t[232].sector_pages = true;
            const std::vector<std::pair<std::uint32_t, std::uint32_t>> wct_pages = {
                {2, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {5, 2}, {9, 1}, {14, 0}};
            mtkimages::WctImage v306;
            v306.v306 = true;
            mtk(178, [](std::vector<std::uint8_t>& im) { im = mtkimages::WctImage().Build(); },
                mtkimages::WctImage().Settings(), wct_pages, {0, 1, 13});
            mtk(185, [](std::vector<std::uint8_t>& im) { im = mtkimages::WctImage().Build(); }, v306.Settings(),
                wct_pages, {0, 1, 13});
            std::vector<std::uint32_t> gap;  // blocks between the code and the file system
            for (std::uint32_t b = 12; b < 40; ++b)
                gap.push_back(b);
            gap.push_back(53);  // the map table, read, not written
            mtkimages::FdmImage trans;
            trans.file_trans = true;
            mtk(
                157, [](std::vector<std::uint8_t>& im) { im = mtkimages::FdmImage().Build(); },
                mtkimages::FdmImage().Settings(), {{0, 0}, {3, 0}, {3, 1}, {3, 2}, {5, 0}, {52, 0}}, gap);
            mtk(
                99, [](std::vector<std::uint8_t>& im) { im = mtkimages::FdmImage().Build(); }, trans.Settings(),
                {{0, 0}, {3, 63}, {5, 0}, {52, 0}}, gap);
        }
        // Partition schemes with boot areas and on-flash tables.
        t[257].settings = Partitions16("QMP");
        // DaVinci keeps its first two partitions and the blocks below the
        // kernel block in place: blocks 0 and 1 (good on every socket) as
        // partitions 1 and 2, the rest skipped in partition 3.
        t[284].settings = Partitions16("QMP");
        for (SettingSpec& v : t[284].settings) {
            const std::pair<const char*, std::uint32_t> kept[] = {
                {"QMP Partition 1 End", 0},
                {"QMP Partition 1 Length", 1},
                {"QMP Partition 2 Start", 1},
                {"QMP Partition 2 End", 1},
                {"QMP Partition 2 Length", 1},
                {"QMP Partition 3 Start", 2},
                {"QMP Partition 3 End", kPartitionEnd},
                {"QMP Partition 3 Length", kImageBlocks - 2},
            };
            for (const auto& [name, value] : kept)
                if (v.name == name)
                    v.value = value;
        }
        t[284].settings.push_back(Value("Kernel Block #", 2));
        // i.MX28 boot area: no FCB or DBBT blocks, partition 1 (kept in
        // place) = block 0, partition 2 (skipped) = blocks 1..40 with the
        // image's other blocks.
        t[281].settings = Partitions16("QMP");
        for (SettingSpec& s : t[281].settings) {
            if (s.name == "QMP Partition 1 End")
                s.value = 0u;
            if (s.name == "QMP Partition 1 Length")
                s.value = 1u;
            if (s.name == "QMP Partition 2 Start")
                s.value = 1u;
            if (s.name == "QMP Partition 2 End")
                s.value = 40u;
            if (s.name == "QMP Partition 2 Length")
                s.value = kImageBlocks - 1;
        }
        t[281].settings.push_back(Value("iMX FW Starting Block #", 0));
        t[281].settings.push_back(Value("iMX FCB Copies", 0));
        // Table schemes with the table in the last partition: the image in
        // partition 1, partition 2 = the device's top 24 blocks holding the
        // table blocks.
        t[220].settings = Partitions16("QMP");
        for (SettingSpec& s : t[220].settings) {
            if (s.name == "QMP Partition 2 Start")
                s.value = 1000u;
            if (s.name == "QMP Partition 2 End")
                s.value = 1023u;
            if (s.name == "QMP Partition 2 Length")
                s.value = 2u;
        }
        // The controller-layout and IMX25 table schemes: the same partitions.
        for (std::uint32_t id : {289u, 304u, 291u, 252u})
            t[id].settings = t[220].settings;
        // MPF MECC: the same partitions; its table code is Hamming-type.
        t[234].settings = t[220].settings;
        t[184].settings = Partitions16("QMP");
        t[270].settings = Partitions16("QMP");
        // 173 completes a table page that the image carries in page 0 of
        // its last block: partition 1 is the whole device, its first 30
        // blocks programmed, the last one the table block.
        t[173].settings = Partitions16("QMP");
        for (SettingSpec& v : t[173].settings)
            if (v.name == "QMP Partition 1 End")
                v.value = 1023u;
        t[173].image_blocks = 1024;
        t[173].image_form = [](std::vector<std::uint8_t>& image) {
            const std::uint8_t table[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};  // "Bbt0", version 1
            std::copy(table, table + 6, image.begin() + std::ptrdiff_t(1023 * kBlockBytes));
        };
        for (std::uint32_t p = 0; p < 64; ++p)
            t[173].own_pages.push_back({1023, p});
        // 160 judges the marks at spare bytes 0 and 53 and fills bad blocks
        // with zeros.
        t[160].settings = Partitions16("QMP");
        t[160].zero_fills_bad_blocks = true;
        // The MPC8313 table page is one 512-byte sector with its spare.
        t[291].refusal = "The MPC8313 bad block table needs 528-byte pages.";
        // ZIMG table pages start their spare with the sector code, which is
        // 00 for an erased-looking sector: the algorithm refuses to write
        // what reads as a bad-block mark.
        t[75].settings = Partitions16("QMP");
        t[75].settings.push_back(Value("Check BB Marker In DataFile", 0));
        // GXO: the table page in block 0, the IPL blocks 1-2, the image's
        // other blocks in the replacement range, whose bad blocks take
        // spares from block 41 on.
        {
            const std::uint32_t gxo[16][4] = {
                {0, 0, 1, 0x4D42}, {1, 2, 2, 0}, {3, 39, 27, 0x534F}, {40, 40, 0, 0x524F}, {41, 60, 0, 0}};
            auto& v = t[300].settings;
            for (int n = 1; n <= 16; ++n) {
                const std::string p = "GXO Partition " + std::to_string(n) + " ";
                const bool used = n <= 5;
                v.push_back(Value(p + "Start", used ? gxo[n - 1][0] : kUnused));
                v.push_back(Value(p + "End", used ? gxo[n - 1][1] : kUnused));
                v.push_back(Value(p + "Size", used ? gxo[n - 1][2] : 0));
                v.push_back(Value(p + "ID", used ? gxo[n - 1][3] : 0));
            }
            // Only page 0 of a table block is written.
            for (std::uint32_t page = 0; page < 64; ++page)
                t[300].own_pages.push_back({0, page});
            t[300].settings.push_back(Value("Disable Super-Boost", 1));
        }
        // NewSTO: partitions without an Attribute (forward skipping); the
        // tables go to the top blocks, outside the image.
        {
            auto& v = t[313].settings;
            v = Partitions16("QMP", 16, true);
            for (auto& s : v)
                if (s.name.find("Attribute") != std::string::npos)
                    s = Value(s.name, kUnused);
            v.push_back(Value("Version Number", 1));
        }
        // GBBM v2.2: the reserved area of 77, an EPIA page and no partitions.
        for (std::uint32_t id : {95u, 112u})
            t[id].settings = {Value("Unlocked area: Start block", 10),
                              Value("RBA area: Start block", 34),
                              Value("RBA area: Number of blocks", 990),
                              Value("UBA area: Start block", 0),
                              Value("EPIAID", 1),
                              Value("EPIASize", 0),
                              Value("NumOfPartEntry", 0)};
        // XSR with ADI: four blocks of boot code, skipped over the boot
        // area's bad blocks, the rest of blocks 0-7 left unprogrammed; the
        // reserved area of 77.
        t[172].settings = {Value("Unlocked area: Start block", 10), Value("RBA area: Start block", 34),
                           Value("RBA area: Number of blocks", 990), Value("BootCode SizeBlock", 4),
                           Value("Partition Table Format start size", 0)};
        for (std::uint32_t b = 4; b < 8; ++b)
            for (std::uint32_t p = 0; p < 64; ++p)
                t[172].own_pages.push_back({b, p});
        // The image holds the 34 user blocks and then the special blocks
        // (3 of UPCB, 6 of the PIA, GBBM v2.2 and ADI layouts), which the
        // scheme writes with pages of its own, per socket: not through
        // Super-Boost.
        for (const auto& [id, specials] : {std::pair<std::uint32_t, std::uint32_t>{28, 3}, {77, 6}, {95, 6}, {112, 6},
                                           {172, 6}}) {
            t[id].image_blocks = 34 + specials;
            t[id].settings.push_back(Value("Disable Super-Boost", 1));
            for (std::uint32_t b = 34; b < 34 + specials; ++b)
                for (std::uint32_t p = 0; p < 64; ++p)
                    t[id].own_pages.push_back({b, p});
        }
        // Direct schemes.  Mark templates that accept a block when any of
        // their positions is erased (60: spare words 0 and 5, 84: 0 and 53,
        // 146: 0, 1 and 5, 150: 5 alone) see the factory marks of whole
        // blocks of 0x00, as real parts have them.
        t[60].settings = {Value("Bad Block Marker Offset", 0)};
        t[183].refusal = "Only 4K page devices supported by this BBM";
        // MM2012 reads its 256 partition declarations before the page check.
        for (int n = 1; n <= 256; ++n)
            t[287].settings.push_back(Value("MM2012 Partition " + std::to_string(n) + " Attribute", kUnused));
        t[287].refusal = "Only Large page devices supportted by this BBM now";
        // Large-page devices of 64 spare bytes only.
        for (std::uint32_t id : {88, 94, 107})
            t[id].refusal = "Only Large page devices supportted by this BBM now";
        // MLC: pages of logical block 0 left erased.
        t[98].own_pages = {{0, 2}, {0, 3}, {0, 4}, {0, 5}};
        for (std::uint32_t id : {138, 176, 186})
            t[id].own_pages = {{0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}};
        // PalmOne: the socket's bad-block list in page 15 of block 0.
        t[39].own_pages = {{0, 15}};
        // Pantech: partitions of 380 and 620 blocks; the system block in
        // pages 0-7 of block 0.
        t[118].settings = {Value("Pantech_Skip: Boot and DMSS Size (in blocks)", 380),
                           Value("Pantech_Skip: Data 1 Size (in blocks)", 620)};
        for (std::uint32_t p = 0; p < 8; ++p)
            t[118].own_pages.push_back({0, p});
        // Pages left out or built per socket do not stream from the host's
        // mass storage.
        for (std::uint32_t id : {39, 98, 118, 138, 139, 140, 176, 186, 273})
            t[id].settings.push_back(Value("Disable Super-Boost", 1));
        t[93].settings = {Value("PMP: BootCode Parition MaxBB", 4), Value("PMP: Tokens Parition MaxBB", 4),
                          Value("PMP: Tokens Parition Physical Block starts", 100),
                          Value("PMP: OS Image Parition Physical Block starts", 200)};
        // Bad blocks left out by design: None_IgnoreBB leaves each
        // socket's bad blocks out of its read back, the read-back scheme
        // keeps the image as it was where any socket has one.
        for (std::uint32_t p = 0; p < 64; ++p) {
            for (std::uint32_t b : {3, 5, 6, 9, 17, 20}) {
                t[273].own_pages.push_back({b, p});
                t[140].own_pages.push_back({b, p});
            }
        }
        // Skip-derived fixed-table, ECC and customer-layout schemes.
        for (std::uint32_t id : {167, 256, 292, 294, 296})
            t[id].settings = Partitions16("QMP");
        for (std::uint32_t id : {266, 293})
            t[id].settings = PartitionsV21();
        // Four blocks in blocks 0..7, the file system of 26 blocks after them.
        t[203].settings = {Value("Phoenix FileSystem Partition Length", kImageBlocks - 4)};
        // Block 0 alone is programmed.
        for (std::uint32_t b = 1; b < kImageBlocks; ++b)
            for (std::uint32_t p = 0; p < 64; ++p)
                t[209].own_pages.push_back({b, p});
        // Block 0 holds the socket's block table.
        for (std::uint32_t p = 0; p < 64; ++p)
            t[247].own_pages.push_back({0, p});
        t[307].own_pages = {{0, 0}};   // the bad-block byte map
        t[166].own_pages = {{0, 63}};  // the file system's bad-block page
        // The partition header names nine contiguous partitions; the image
        // lies in the first.
        for (std::uint32_t n = 1; n <= 9; ++n) {
            const std::string p = "QMP Partition " + std::to_string(n) + " ";
            const std::uint32_t start = n == 1 ? 0 : kPartitionEnd + 1 + 10 * (n - 2);
            t[267].settings.push_back(Value(p + "Start", start));
            t[267].settings.push_back(Value(p + "End", n == 1 ? kPartitionEnd : start + 9));
            t[267].settings.push_back(Value(p + "Length", n == 1 ? kImageBlocks : 0));
        }
        t[267].own_pages = {{0, 0}};
        // One serial-number region (block 2, page 5): the spare bytes of its
        // two 1056-byte code units (the first inside the device's main
        // area) are rebuilt.
        for (std::uint32_t n = 1; n <= 8; ++n) {
            const std::string p = "SNS Partition " + std::to_string(n) + " ";
            t[269].settings.push_back(Value(p + "Start", n == 1 ? 2 * 64 * 2048 + 5 * 2048 : kUnused));
            t[269].settings.push_back(Value(p + "Size", n == 1 ? 16 : 0));
        }
        t[269].own_pages = {{2, 5}};
        // Voicemate2 places its areas 1524 (or 398 per language) blocks
        // below the device end, above fixed regions up to block 512.
        t[51].refusal = "Device too small for the Voicemate2 layout";
        t[65].settings = {Value("Voicemate2 - language cnt", 4)};
        t[65].refusal = "Device too small for the Voicemate2 layout";
        // Pages of their own: the Super-Boost path streams the image alone.
        for (std::uint32_t id : {53, 72, 166, 238, 247, 267, 269, 307, 310})
            t[id].settings.push_back(Value("Disable Super-Boost", 1));
        // Reserved-area schemes.  The Monahans table family serves 64-byte
        // spare areas only (the composite 236 builds scheme 108 inside).
        for (std::uint32_t id : {108, 201, 230, 233, 248, 286, 236}) {
            t[id].settings = {Value("MON: Number of Reserved blocks", 24)};
            t[id].refusal = "Only Large page devices supportted by this BBM now";
        }
        // ADI HiFFS: two map copies below the device end (programmed before
        // the image); boot code in blocks 0..3, the padding blocks 4..7
        // behind it are not programmed.
        t[163].settings = {Value("HiFFS Version", 0), Value("BootCode SizeBlock", 4)};
        for (std::uint32_t b = 4; b < 8; ++b)
            for (std::uint32_t p = 0; p < 64; ++p)
                t[163].own_pages.push_back({b, p});
        // PocketMory writes its system-block page into page 126 of a bank's
        // first block, which this device's 64-page blocks do not have.
        t[111].refusal = "Samsung PocketMory needs blocks of 127 pages or more: its system-block page is page 126.";
        t[225].settings = {Value("RBA area: Number of blocks", 24)};
        t[225].refusal = "Only Large page devices supportted by this BBM now";
        // The TI layout's first image gets 13 padding blocks for the bad
        // blocks; 279 keeps blocks 0..99 for partition 0 and gives the rest
        // to its FlashFX area.
        t[141].settings = {Value("TI Partition: 1st Image Code Size (blocks)", 40)};
        t[263].settings = {Value("ECC store from", 8)};
        t[279].settings = PartitionsV21({{0, 99, 40}, {100, 1023, 900}});
        // Lexmark rewrites pages 0 and 63 of block 0 per socket; their spare
        // groups start with 0x00, which the image's mark check would refuse.
        t[222].settings = {Value("Lex: Manufactory ID", 0x98), Value("Lex: Device ID", 0xF1),
                           Value("Lex: Number of Reserved blocks", 24), Value("Disable Super-Boost", 1),
                           Value("Check BB Marker In DataFile", 0)};
        t[222].own_pages = {{0, 0}, {0, 63}};
        // SG bad-block tables: the two table copies in the top good blocks
        // (beyond the image) built in the host's work space; the mark is
        // read at spare byte 48.
        t[227].settings = {Value("Hardware ECC", 0)};
        t[244].settings = Partitions16("QMP", 16, true);
        t[244].settings.push_back(Value("Hardware ECC", 0));
        // SMP partitions, in pages: the image in partition 1 (blocks 0..39).
        // The OMAP variant copies image block 0 over partition 1 but its
        // last block: partition 1 = blocks 0..1 (block 1 left erased), the
        // rest of the image in partition 2 = blocks 2..39.
        for (std::uint32_t id : {66u, 149u, 215u})
            t[id].settings = {Value("SMP Partition Number", 1), Value("SMP Partition 1 Start", 0),
                              Value("SMP Partition 1 End", kPartitionEnd * 64 + 63),
                              Value("SMP Partition 1 Length", kImageBlocks * 64)};
        t[120].settings = {Value("SMP Partition Number", 2),
                           Value("SMP Partition 1 Start", 0),
                           Value("SMP Partition 1 End", 2 * 64 - 1),
                           Value("SMP Partition 1 Length", 64),
                           Value("SMP Partition 2 Start", 2 * 64),
                           Value("SMP Partition 2 End", kPartitionEnd * 64 + 63),
                           Value("SMP Partition 2 Length", (kImageBlocks - 2) * 64)};
        t[120].settings.push_back(Value("Disable Super-Boost", 1));
        for (std::uint32_t p = 0; p < 64; ++p)
            t[120].own_pages.push_back({1, p});
        // The MTK8636 mark positions are served on 2048 + 64-byte pages only.
        t[290].refusal = "Current only support 2048+64 8bit.";
        // The i.MX31 boot structure comes from image block 1020 (the first
        // of the four top blocks, each on a top good block of its socket):
        // its signature and an empty block table; its first eight pages are
        // completed per socket.  Erased pages are not programmed.
        t[134].image_blocks = 1024;
        t[134].image_form = [](std::vector<std::uint8_t>& image) {
            const auto at = image.begin() + std::ptrdiff_t(1020 * kBlockBytes);
            const std::uint8_t signature[4] = {0xB1, 0xB1, 0x0D, 0x40};
            std::copy(signature, signature + 4, at);
            for (std::uint32_t n = 0; n < 16; ++n) {
                const std::uint32_t d = 96 + 48 * n;
                const std::uint32_t flag = (d <= 512 ? d : d + 16) + 4;
                const std::uint8_t empty[4] = {0xFF, 0, 0, 0};
                std::copy(empty, empty + 4, at + flag);
            }
        };
        t[134].settings = {Value("Skip Free Pages", 1)};
        for (std::uint32_t b = 1020; b < 1024; ++b)
            for (std::uint32_t p = 0; p < 8; ++p)
                t[134].own_pages.push_back({b, p});
        // SG tables with BCH pages and their table-less twins: the image in
        // QMP partition 1; the mark is read at spare byte 48 (not by BCH8).
        for (std::uint32_t id : {272u, 303u, 309u, 314u})
            t[id].settings = Partitions16("QMP", 16, true);
        // The BCH code of a V2 table page covers spare byte 48, the
        // scheme's own mark byte, which the image's mark check would refuse.
        for (std::uint32_t id : {272u, 303u})
            t[id].settings.push_back(Value("Check BB Marker In DataFile", 0));
        // ST U-Boot tables: main and mirror in the two top good blocks,
        // programmed before the image, beyond it.
        t[285].settings = {Value("Disable Super-Boost", 1)};
        // i.MX51 2 KB pages: partitions in bytes (131072 main bytes a block).
        t[197].settings = {Value("SMP Partition Number", 1), Value("SMP Partition 1 Start", 0),
                           Value("SMP Partition 1 End", (kPartitionEnd + 1) * 131072 - 1),
                           Value("SMP Partition 1 Length", kImageBlocks * 131072)};
        // Replacement pool with a 12-bit BCH table page: the image skips
        // bad blocks in partition 3 (blocks 0 up to 40, End exclusive),
        // partition 4 replaces from the pool above it; the table takes page
        // 0 of blocks 1 and 2 and leaves their other pages erased.
        t[302].settings = {Value("MP BBT Totoal Partition:", 5), Value("Disable Super-Boost", 1)};
        for (const auto& [n, p] : std::map<int, Partition>{
                 {2, {kUnused, 0, 0}}, {3, {0, kPartitionEnd + 1, kImageBlocks}}, {4, {kPartitionEnd + 1, 973, 0}}}) {
            const std::string q = "MP BBT Partition " + std::to_string(n) + " ";
            t[302].settings.insert(t[302].settings.end(), {Value(q + "Attribute", 0), Value(q + "Start", p.start),
                                                           Value(q + "End", p.end), Value(q + "Length", p.length)});
        }
        for (std::uint32_t b : {1u, 2u})
            for (std::uint32_t p = 0; p < 64; ++p)
                t[302].own_pages.push_back({b, p});
        // Boot pages and bad-block lists in blocks 0 to 3: 2048 + 64-byte pages only.
        t[305].refusal = "Current only support 2048+64 8bit.";
        // The i.MX51 boot structure needs 4096 + 224-byte pages: error 40
        // without a text.
        t[177].refusal = "40 (..\\BBMgr_Skip_MX51 line";
        return t;
    }();
    return table;
}

// Factory bad blocks per socket (1-4), all inside the image.
const std::vector<std::uint32_t> kBadBlocks[4] = {{3, 17}, {20}, {}, {5, 6, 9}};

// A setting as a job file writes it.
std::string SettingLine(const SettingSpec& s)
{
    std::string line = "\"" + s.name + "\" = ";
    if (const auto* v = std::get_if<std::uint32_t>(&s.value))
        return line + std::to_string(*v) + "\n";
    std::string bytes;
    for (std::uint8_t b : std::get<std::vector<std::uint8_t>>(s.value))
        bytes += (bytes.empty() ? "" : ", ") + std::to_string(b);
    return line + "[" + bytes + "]\n";
}

// The standard job of a scheme as a job file: the controller, the
// sockets' bad blocks, the image (a counter pattern, or a file in the
// scheme's own form), the scheme's settings and the operations.
using BadBlocks = std::vector<std::uint32_t>[4];

std::string JobText(std::uint32_t id, const SchemeSetup& setup, const std::filesystem::path& image_file,
                    const BadBlocks& bad)
{
    std::string text = "[controller]\nkind = \"nand-sb\"\n";
    for (int s = 0; s < 4 && !setup.clean_devices; ++s) {
        std::string list;
        for (std::uint32_t b : bad[s])
            list += (list.empty() ? "" : ", ") + std::to_string(b);
        text += "[[socket]]\nnumber = " + std::to_string(s + 1) + "\nbad_blocks = [" + list + "]\n";
    }
    text += image_file.empty() ? "[image]\npattern = \"counter\"\nsize = " +
                                     std::to_string(std::uint64_t(setup.image_blocks) * kBlockBytes) + "\n"
                               : "[image]\nfile = \"" + image_file.string() + "\"\n";
    text += "[settings]\n\"Bad block handling type\" = " + std::to_string(id) + "\n";
    for (const SettingSpec& v : setup.settings)
        text += SettingLine(v);
    return text + "[run]\noperations = [\"power-up\", \"erase\", \"program\", \"verify\", \"read\", \"power-down\"]\n";
}

// The image of a scheme's job: the standard job's 30 blocks of the counter
// pattern and erased blocks up to its size, with a UBI header or in the
// scheme's own form.
std::vector<std::uint8_t> SchemeImage(const SchemeSetup& setup)
{
    JobSpec counter = ParseJob("[settings]\n[image]\npattern = \"counter\"\nsize = " +
                                   std::to_string(std::uint64_t(kImageBlocks) * kBlockBytes) + "\n",
                               "counter.toml");
    std::vector<std::uint8_t> image = BuildImage(counter);
    image.resize(std::size_t(setup.image_blocks * kBlockBytes), 0xFF);
    if (setup.ubi_header) {
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                image[at + i] = std::uint8_t(v >> (8 * i));  // little-endian fields
        };
        std::fill(image.begin(), image.begin() + 2048, 0x00);
        put32(4, 1);                                                             // partitions in use
        const std::uint32_t entry[4] = {0, kImageBlocks - 1, 1, kPartitionEnd};  // LStart LSize PStart PSize
        for (int i = 0; i < 4; ++i)
            put32(512 + 4 * i, entry[i]);
        image[752] = setup.ubi_partition ? 1 : 0;  // a plain or a UBI partition
    }
    if (setup.image_form)
        setup.image_form(image);
    return image;
}

JobSpec StandardJob(std::uint32_t id, const SchemeSetup& setup, const BadBlocks& bad = kBadBlocks)
{
    std::filesystem::path file;
    if (setup.ubi_header || setup.image_form) {
        const std::vector<std::uint8_t> image = SchemeImage(setup);
        file = std::filesystem::temp_directory_path() /
               ("conformance_" + std::to_string(id) + "_" + std::to_string(::getpid()) + ".bin");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    }
    JobSpec job = ParseJob(JobText(id, setup, file, bad), "scheme " + std::to_string(id) + ".toml");
    return job;
}

std::string Errors(const JobReport& r)
{
    std::string s;
    for (const OperationReport& o : r.operations)
        if (!o.error.empty())
            s += o.name + ": " + o.error + "\n";
    return s;
}

using Scheme = std::pair<std::uint32_t, std::string>;

SchemeSetup SetupOf(std::uint32_t id)
{
    const auto it = Setups().find(id);
    return it != Setups().end() ? it->second : SchemeSetup{};
}

// Runs a scheme's job and judges it.  `failing` names the sockets the
// scheme must fail for their bad blocks, each with the event-log line that
// gives the reason; every other socket must pass.  (A file that reuses the
// jobs without judging them leaves it unused.)
[[maybe_unused]] void RunAndJudge(const std::string& name, const SchemeSetup& setup, const JobSpec& job,
                 const std::map<int, std::string>& failing = {},
                 const std::function<void(Runner&, const JobReport&)>& inspect = nullptr)
{
    RunOptions options;
    options.read_socket = kEverySocket;
    // The runner judges every socket's read back by what the module
    // programmed there; its placement of the image is checked here too,
    // knowing the pages a scheme writes itself.
    options.judge_read_back = true;
    options.keep_read_back = true;
    // The factory bad blocks as the job finds them, to compare at the end.
    std::map<std::pair<int, std::uint32_t>, std::vector<std::vector<std::uint8_t>>> factory;
    options.setup = [&](sim::Programmer& prog) {
        for (int socket = 1; socket <= 4; ++socket) {
            sim::NandDevice* dev = prog.device(4 - socket);
            for (std::uint32_t b : job.sockets[socket - 1].bad_blocks) {
                for (std::uint32_t p = 0; p < job.device.pages_per_block; ++p)
                    factory[{socket, b}].push_back(dev->ReadPage(b, p));
            }
        }
    };
    Runner runner(job, options);
    if (!job.image.file.empty())
        std::filesystem::remove(job.image.file);  // the runner holds the image now
    const JobReport r = runner.Run();
    SCOPED_TRACE(name);

    if (setup.refusal) {
        EXPECT_NE(Errors(r).find(setup.refusal), std::string::npos) << FormatText(r);
    } else {
        ASSERT_EQ(Errors(r), "") << FormatText(r);
        for (const OperationReport& o : r.operations)
            EXPECT_TRUE(o.result == 0 || !failing.empty()) << o.name;
        for (const SocketReport& s : r.sockets) {
            const auto refused = failing.find(s.socket);
            if (refused == failing.end()) {
                EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket << "\n" << FormatText(r);
                continue;
            }
            EXPECT_EQ(s.result, SocketReport::Result::Fail) << "socket " << s.socket << "\n" << FormatText(r);
            EXPECT_TRUE(
                std::any_of(r.event_log.begin(), r.event_log.end(),
                            [&](const std::string& line) { return line.find(refused->second) != std::string::npos; }))
                << "socket " << s.socket << " must fail with " << refused->second << "\n"
                << FormatText(r);
        }

        // Every socket's read back gives the image's main areas again,
        // each through that socket's own translation.
        const std::vector<std::uint8_t>& image = runner.image();
        const DeviceSpec& d = job.device;
        for (int socket = 1; socket <= 4; ++socket) {
            if (failing.count(socket))
                continue;
            const std::vector<std::uint8_t>& back = runner.read_back(socket);
            ASSERT_EQ(back.size(), image.size()) << "socket " << socket;
            std::size_t bad_pages = 0;
            std::uint64_t first_bad = 0;
            for (std::uint64_t off = 0; off < image.size(); off += d.page_bytes()) {
                const std::uint64_t index = off / d.page_bytes();
                const std::pair<std::uint32_t, std::uint32_t> where(std::uint32_t(index / d.pages_per_block),
                                                                    std::uint32_t(index % d.pages_per_block));
                if (std::find(setup.own_pages.begin(), setup.own_pages.end(), where) != setup.own_pages.end())
                    continue;
                if (const auto own = setup.socket_own_blocks.find(socket);
                    own != setup.socket_own_blocks.end() &&
                    std::count(own->second.begin(), own->second.end(), where.first))
                    continue;
                if (runner.UnprogrammedBlank(where.first))
                    continue;
                std::vector<std::uint8_t> want(image.begin() + off, image.begin() + off + d.page_bytes());
                if (setup.sector_pages)
                    want = mtkimages::ToSectors(want);
                if (!std::equal(want.begin(), want.begin() + d.main_bytes, back.begin() + off)) {
                    if (bad_pages++ == 0)
                        first_bad = index;
                }
            }
            EXPECT_EQ(bad_pages, 0u) << "socket " << socket << ": first differing image page: block "
                                     << first_bad / d.pages_per_block << " page " << first_bad % d.pages_per_block;
        }
    }

    // The device algorithm's write guard found no block reached twice, no
    // listed block reached and no named block left out.
    for (const std::string& line : r.event_log)
        EXPECT_EQ(line.rfind("Write guard:", 0), std::string::npos) << line;

    // No factory bad block was written: each still reads as it left the factory.
    for (const auto& [where, pages] : factory) {
        sim::NandDevice* dev = runner.programmer().device(4 - where.first);
        for (std::uint32_t p = 0; p < pages.size(); ++p) {
            std::vector<std::uint8_t> page = dev->ReadPage(where.second, p);
            if (setup.zero_fills_bad_blocks) {
                // Zeros over the factory contents are the scheme's own marking.
                for (std::size_t i = 0; i < page.size(); ++i)
                    if (page[i] == 0x00)
                        page[i] = pages[p][i];
            }
            if (page != pages[p]) {
                std::string diff;
                for (std::size_t i = 0; i < page.size() && diff.size() < 120; ++i)
                    if (page[i] != pages[p][i])
                        diff += " [" + std::to_string(i) + "]=" + std::to_string(page[i]);
                ADD_FAILURE() << "socket " << where.first << " bad block " << where.second << " page " << p
                              << " was written:" << diff;
                break;
            }
        }
    }
    if (inspect)
        inspect(runner, r);
    EXPECT_TRUE(runner.handed_over());
    EXPECT_TRUE(runner.destroyed());
    // An error ends its operation where it stands; the buffers that
    // operation held are the host's to reclaim, so only a job that ran
    // through must give everything back.
    const sim::AllocReport& alloc = runner.alloc();
    if (!setup.refusal) {
        EXPECT_TRUE(alloc.clean()) << alloc.leaks.size() << " blocks never returned";
    }
    EXPECT_EQ(alloc.double_frees, 0);
    EXPECT_EQ(alloc.foreign_frees, 0);
    EXPECT_EQ(runner.objects_left(), 0u);
}

#ifndef CONFORMANCE_JOBS_ONLY
class Conformance : public ::testing::TestWithParam<Scheme> {};

TEST_P(Conformance, StandardJobOnFourSockets)
{
    const auto& [id, name] = GetParam();
    const SchemeSetup setup = SetupOf(id);
    if (setup.pending)
        GTEST_SKIP() << name << ": " << setup.pending;
    RunAndJudge(name, setup, StandardJob(id, setup));
}
#endif

// "id1_Skip_Bad_Blocks": the identifier and the name, in the letters and
// digits a test name may hold.
std::string SchemeTestName(const ::testing::TestParamInfo<Scheme>& info)
{
    std::string name = "id" + std::to_string(info.param.first) + "_";
    for (char c : info.param.second) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
        else if (name.back() != '_')
            name += '_';
    }
    while (name.back() == '_')
        name.pop_back();
    return name;
}

#ifndef CONFORMANCE_JOBS_ONLY
INSTANTIATE_TEST_SUITE_P(Registry, Conformance, ::testing::ValuesIn(RegisteredSchemes()), SchemeTestName);
#endif

}  // namespace
