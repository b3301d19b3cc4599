// Every registered bad-block scheme through a standard production job
// (power-up, erase, program, verify, read back, power-down) on four sockets
// with factory bad blocks.  A scheme passes when verify passes on every
// socket, the read back gives the image again through the scheme's
// translation, no factory bad block was written, and the host's allocator
// and the module's object buffer are balanced at the end.  The list comes
// from the registry, so every new scheme is picked up; one without an entry
// in the table below runs with nothing but its identifier set.
#include "nandjob/runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace nandjob;

namespace {

struct SchemeSetup {
    std::vector<SettingSpec> settings;  // besides "Bad block handling type"
    // A scheme that refuses this device or job by design: the text of the
    // error it must give.
    const char* refusal = nullptr;
};

SettingSpec Value(const char* name, std::uint32_t v) { return {name, v}; }

// Partition schemes: partition 1 = blocks 0..39 holding the image's 31
// blocks, the other `count` - 1 partitions unused; `extra` after them.
SchemeSetup Partitions(const char* prefix, unsigned count = 16, std::vector<SettingSpec> extra = {})
{
    SchemeSetup setup;
    for (unsigned n = 1; n <= count; ++n) {
        const std::string base = std::string(prefix) + " Partition " + std::to_string(n);
        setup.settings.push_back({base + " Start", n == 1 ? 0u : 0xFFFFFFFFu});
        setup.settings.push_back({base + " End", n == 1 ? 39u : 0xFFFFFFFFu});
        setup.settings.push_back({base + " Length", n == 1 ? 31u : 0u});
    }
    setup.settings.insert(setup.settings.end(), extra.begin(), extra.end());
    return setup;
}

// Table schemes with the table in the last partition: the image in
// partition 1 as above, partition 2 = the device's top 24 blocks holding
// the table blocks; `extra` after them.
SchemeSetup TablePartitions(std::vector<SettingSpec> extra = {})
{
    SchemeSetup setup = Partitions("QMP", 16, std::move(extra));
    for (SettingSpec& s : setup.settings) {
        if (s.name == "QMP Partition 2 Start") s.value = std::uint32_t{1000};
        if (s.name == "QMP Partition 2 End") s.value = std::uint32_t{1023};
        if (s.name == "QMP Partition 2 Length") s.value = std::uint32_t{2};
    }
    return setup;
}

// i.MX28 boot area: no FCB or DBBT blocks, partition 1 (kept in place) =
// block 0, partition 2 (skipped) = blocks 1..40 with the other 30 blocks.
SchemeSetup BootAreaPartitions()
{
    SchemeSetup setup = Partitions("QMP");
    for (SettingSpec& s : setup.settings) {
        if (s.name == "QMP Partition 1 End") s.value = 0u;
        if (s.name == "QMP Partition 1 Length") s.value = 1u;
        if (s.name == "QMP Partition 2 Start") s.value = 1u;
        if (s.name == "QMP Partition 2 End") s.value = 40u;
        if (s.name == "QMP Partition 2 Length") s.value = 30u;
    }
    setup.settings.push_back({"iMX FW Starting Block #", 0u});
    setup.settings.push_back({"iMX FCB Copies", 0u});
    return setup;
}

// The settings each scheme needs for the standard job.
const std::map<std::uint32_t, SchemeSetup>& Setups()
{
    static const std::map<std::uint32_t, SchemeSetup> table = {
        {0, {}},
        {1, {}},
        // Partition schemes.  105, 129, 136 and 283 judge a factory mark by
        // all of their mark positions (spare bytes 0 and 5, 0 and 53, 0, 52
        // and 53, 0 and 90): a block marked in spare byte 0 alone reads good.
        {26, Partitions("QMP")},   {231, Partitions("QMP")}, {217, Partitions("QMP")},
        {105, Partitions("QMP")},  {311, Partitions("QMP")}, {295, Partitions("QMP")},
        {219, Partitions("QMP")},  {259, Partitions("QMP")}, {153, Partitions("QMP")},
        {86, Partitions("QMP")},   {265, Partitions("QMP", 256)},
        {276, Partitions("QMP", 256)}, {116, Partitions("QMP")}, {114, Partitions("QMP")},
        {129, Partitions("QMP")},  {136, Partitions("IMP")}, {190, Partitions("QMP")},
        // GBBM2 family: a reserved area from block 34 to the device end, so
        // that the special blocks follow the image.  GBBM2 and GBBM2 XSR
        // serve no special page of this device's 2048-byte pages: their
        // special blocks are placed inside the image.  The ADI XSR scheme
        // leaves the boot blocks behind its boot code unprogrammed, so its
        // read back cannot give the whole image.
        {33, {{Value("Unlocked area: Start block", 10), Value("RBA area: Start block", 24),
               Value("RBA area: Number of blocks", 1000), Value("UBA area: Start block", 0),
               Value("OS: Start block", 0), Value("OS: Number of blocks", 0)},
              "Under development."}},
        {262, {{Value("Unlocked area: Start block", 10), Value("RBA area: Start block", 24),
                Value("RBA area: Number of blocks", 1000), Value("UBA area: Start block", 0),
                Value("Partition Table Format start size", 0)},
               "Under development."}},
        {28, {{Value("Unlocked area: Start block", 10), Value("RBA area: Start block", 34),
               Value("RBA area: Number of blocks", 990), Value("UBA area: Start block", 0),
               Value("OS: Start block", 0), Value("OS: Number of blocks", 0),
               Value("LPCB location in image file", 0)}}},
        {77, {{Value("Unlocked area: Start block", 10), Value("RBA area: Start block", 34),
               Value("RBA area: Number of blocks", 990), Value("UBA area: Start block", 0),
               Value("Partition Table Format start size", 0)}}},
        {221, Partitions("QMP")},  {283, Partitions("MMP")}, {154, Partitions("QMP")},
        // MediaTek group: the mixed-style scheme skips inside partition 1
        // (no Attribute: style 1); MTK_MTD_MP places 31 blocks of data
        // (bytes of main data) from block 0; WSP keeps 20 replacement blocks
        // and its table pages in the last two good blocks.
        {156, Partitions("QMP")},
        {213, {{Value("Partition 0 Physical Start", 0), Value("Partition 0 Data Size", 31u * 64 * 2048)}}},
        {148, {{Value("Bad Block Table Size", 20), Value("Bit Mask Table Size", 128)}}},
        // The MediaTek image schemes need a MediaTek image and its layout
        // settings, which the standard job's counter image is not: they
        // refuse it (tests/mediatek runs them on MediaTek images).
        {178, {{}, "Missing parameter: Feature set"}},
        {185, {{}, "Missing parameter: Feature set"}},
        {157, {{}, "Missing parameter: MTK Partition 1 Start"}},
        {99, {{}, "Missing parameter: MTK Partition 1 Start"}},
        {232, {{}, "IM File is not supported"}},
        // Partition schemes with boot areas and on-flash tables.
        {257, Partitions("QMP")},
        // A socket's bad boot block gets no data (per-socket pages), which
        // the Super-Boost stream of the standard job cannot carry.
        {284, [] { SchemeSetup s = Partitions("QMP"); s.refusal = "SB not compatible with this BBM"; return s; }()},
        {281, BootAreaPartitions()},
        // Table schemes of the partition_bbt group.
        {220, TablePartitions()},
        // ZIMG table pages start their spare with the sector code, which is
        // 00 for an erased-looking sector: the algorithm refuses to write
        // what reads as a bad-block mark.
        {75, [] { SchemeSetup s = Partitions("QMP"); s.refusal = "m_bUse8BitBadBlockMarking = 0"; return s; }()},
    };
    return table;
}

// Factory bad blocks per socket (1-4), all inside the image.
const std::vector<std::uint32_t> kBadBlocks[4] = {{3, 17}, {20}, {}, {5, 6, 7}};

JobSpec StandardJob(std::uint32_t id, const SchemeSetup& setup)
{
    JobSpec job = ParseJob("[settings]\n[image]\npattern = \"counter\"\nsize = \"4MiB\"\n", "conformance.toml");
    job.path = "scheme " + std::to_string(id);
    for (int s = 0; s < 4; ++s)
        job.sockets[s].bad_blocks = kBadBlocks[s];
    job.settings.push_back(Value("Bad block handling type", id));
    job.settings.insert(job.settings.end(), setup.settings.begin(), setup.settings.end());
    job.operations = {Operation::PowerUp, Operation::Erase,  Operation::Program,
                      Operation::Verify,  Operation::Read,   Operation::PowerDown};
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

class Conformance : public ::testing::TestWithParam<Scheme> {};

TEST_P(Conformance, StandardJobOnFourSockets)
{
    const auto& [id, name] = GetParam();
    SchemeSetup setup;
    if (auto it = Setups().find(id); it != Setups().end())
        setup = it->second;
    const JobSpec job = StandardJob(id, setup);
    Runner runner(job);
    const JobReport r = runner.Run();
    SCOPED_TRACE(name);

    if (setup.refusal) {
        EXPECT_NE(Errors(r).find(setup.refusal), std::string::npos) << FormatText(r);
    } else {
        ASSERT_EQ(Errors(r), "") << FormatText(r);
        for (const OperationReport& o : r.operations)
            EXPECT_EQ(o.result, 0) << o.name;
        for (const SocketReport& s : r.sockets)
            EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket << "\n" << FormatText(r);

        // The read back gives the image's main areas again.
        const std::vector<std::uint8_t>& image = runner.image();
        const std::vector<std::uint8_t>& back = runner.read_back();
        ASSERT_EQ(back.size(), image.size());
        const DeviceSpec& d = job.device;
        std::size_t bad_pages = 0;
        std::uint64_t first_bad = 0;
        for (std::uint64_t off = 0; off < image.size(); off += d.page_bytes()) {
            if (!std::equal(image.begin() + off, image.begin() + off + d.main_bytes, back.begin() + off)) {
                if (bad_pages++ == 0)
                    first_bad = off / d.page_bytes();
            }
        }
        EXPECT_EQ(bad_pages, 0u) << "first differing image page: block " << first_bad / d.pages_per_block
                                 << " page " << first_bad % d.pages_per_block;
    }

    // No factory bad block was written: each still reads as it left the factory.
    for (int socket = 1; socket <= 4; ++socket) {
        sim::NandDevice* dev = runner.programmer().device(4 - socket);
        ASSERT_NE(dev, nullptr);
        for (std::uint32_t b : kBadBlocks[socket - 1]) {
            for (std::uint32_t p = 0; p < job.device.pages_per_block; ++p) {
                std::vector<std::uint8_t> page = dev->ReadPage(b, p);
                std::vector<std::uint8_t> factory(page.size(), 0xFF);
                if (p < 2)
                    factory[dev->geometry().mark_offset] = 0x00;
                EXPECT_EQ(page, factory) << "socket " << socket << " bad block " << b << " page " << p;
                if (page != factory)
                    break;
            }
        }
    }
    EXPECT_TRUE(runner.handed_over());
    EXPECT_TRUE(runner.destroyed());
    EXPECT_TRUE(runner.alloc().clean()) << runner.alloc().leaks.size() << " blocks never returned, "
                                        << runner.alloc().double_frees << " double frees, "
                                        << runner.alloc().foreign_frees << " foreign frees";
    EXPECT_EQ(runner.objects_left(), 0u);
}

std::string SchemeTestName(const ::testing::TestParamInfo<Scheme>& info)
{
    return "id" + std::to_string(info.param.first);
}

INSTANTIATE_TEST_SUITE_P(Registry, Conformance, ::testing::ValuesIn(RegisteredSchemes()), SchemeTestName);

}  // namespace
