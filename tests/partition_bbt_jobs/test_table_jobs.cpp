// The table schemes in production jobs on four sockets of the accelerated
// programmer: a whole-device image is erased, programmed and verified, then
// the devices' bytes are read: each socket's table pages are present and
// correct where the scheme's layout puts them, no page was programmed twice,
// no factory bad block was touched.  Then the same devices are powered up
// again by a new job: each socket's bad-block list is its factory list.
// Every job has factory bad blocks in the last block and inside each table
// zone of its scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "job_bench.h"
#include "nandjob/image.h"
#include "nandjob/runner.h"
#include "table_pages.h"
#include "tests/partition_bbt_nfc/bbt_check.h"
#include "tests/partition_bbt_gmpf/table_support.h"

namespace {

using namespace nandjob;
using tablepages::Bytes;
using tablepages::u32;
using tablepages::u8;

constexpr u32 kBlocks = 1024;
constexpr u32 kPages = 64;
constexpr u32 kPageBytes = 2176;
constexpr u32 kMain = 2048;
constexpr u32 kUnused = 0xFFFFFFFF;

using Part = jobbench::QmpPart;
using Sockets = std::array<std::vector<u32>, 4>;  // factory bad blocks of sockets 1..4

struct Case;
// The devices after the job, by socket number 1..4.
struct Devices {
    Runner& runner;
    const std::vector<u8>& image;
    sim::NandDevice& operator()(int socket) const { return *runner.programmer().device(jobbench::DutIndex(socket)); }
    Bytes Page(int socket, u32 block, u32 page = 0) const { return (*this)(socket).ReadPage(block, page); }
};

struct Case {
    const char* name;
    u32 scheme;
    std::vector<Part> parts;
    std::vector<u32> attributes;  // "QMP Partition n Attribute"; empty: the scheme has none
    Sockets bad;
    std::vector<SettingSpec> settings;
    void (*image)(std::vector<u8>&) = nullptr;  // what the image must carry besides the counter pattern
    // Decodes one socket's table pages (and whatever else its layout fixes).
    void (*check)(const Devices&, const Case&, int socket) = nullptr;
    int refused_socket = 0;     // a socket the scheme must fail (0: none) ...
    std::uint16_t refusal = 0;  // ... with a READ failure carrying this data
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::set<u32> Bad(const Case& c, int socket)
{
    return {c.bad[socket - 1].begin(), c.bad[socket - 1].end()};
}

bool IsBad(const Case& c, int socket, u32 b)
{
    return Bad(c, socket).count(b) != 0;
}

// The good blocks of a socket from `from` downward.
std::vector<u32> GoodDown(const Case& c, int socket, u32 from, u32 count)
{
    std::vector<u32> out;
    for (u32 b = from + 1; b-- > 0 && out.size() < count;)
        if (!IsBad(c, socket, b))
            out.push_back(b);
    return out;
}

// Blocks of [lo, hi] whose page 0 holds `sig` at `at`.
std::vector<u32> Holding(const Devices& dev, int socket, u32 lo, u32 hi, const char* sig, u32 at)
{
    std::vector<u32> out;
    for (u32 b = lo; b <= hi; ++b) {
        const Bytes p = dev.Page(socket, b);
        if (std::memcmp(&p[at], sig, std::strlen(sig)) == 0)
            out.push_back(b);
    }
    return out;
}

std::string Where(int socket, u32 block)
{
    return "socket " + std::to_string(socket) + " block " + std::to_string(block);
}

// ---- table page decoders per layout ---------------------------------------------------

// The i.MX NFC layout: main table in the highest good block of the last
// partition, the mirror on the next good one, four Reed-Solomon sectors.
void CheckNfcTables(const Devices& dev, const Case& c, int socket)
{
    const Part last = c.parts.back();
    const std::vector<u32> top = GoodDown(c, socket, last.end, 2);
    EXPECT_EQ(Holding(dev, socket, last.start, last.end, "Bbt0\x01\xFF\xFF", 512), std::vector<u32>{top[0]})
        << "socket " << socket;
    EXPECT_EQ(Holding(dev, socket, last.start, last.end, "1tbB\x01\xFF\xFF", 512), std::vector<u32>{top[1]})
        << "socket " << socket;
    for (u32 b : top) {
        const Bytes p = dev.Page(socket, b);
        for (int sec = 0; sec < 4; ++sec)
            EXPECT_TRUE(bbtcheck::NfcSectorValid(&p[528 * sec])) << Where(socket, b) << " sector " << sec;
        EXPECT_EQ(bbtcheck::BadCells(p, kBlocks, bbtcheck::NfcOffset), Bad(c, socket)) << Where(socket, b);
    }
}

// The Xilinx and BCH24_45 layouts: cells from byte 0, signature and version
// at the controller's offset, Xilinx codes of every 512 bytes; the rest FF.
template <u32 kSig, bool kXilinx>
void CheckCtrlTables(const Devices& dev, const Case& c, int socket)
{
    const Part last = c.parts.back();
    const std::vector<u32> top = GoodDown(c, socket, last.end, 2);
    EXPECT_EQ(Holding(dev, socket, last.start, last.end, "Bbt0\x01", kSig), std::vector<u32>{top[0]}) << socket;
    EXPECT_EQ(Holding(dev, socket, last.start, last.end, "1tbB\x01", kSig), std::vector<u32>{top[1]}) << socket;
    for (u32 b : top) {
        const Bytes p = dev.Page(socket, b);
        EXPECT_EQ(tablepages::CellsWith(p, kBlocks, 0, tablepages::Linear), Bad(c, socket)) << Where(socket, b);
        Bytes rest = p;
        std::fill(rest.begin(), rest.begin() + kBlocks / 4, 0xFF);
        std::fill(rest.begin() + kSig, rest.begin() + kSig + 5, 0xFF);
        if (kXilinx) {
            for (u32 j = 0; 512 * (j + 1) <= kPageBytes; ++j) {
                const Bytes code = tablepages::Xilinx512(&p[512 * j]);
                EXPECT_TRUE(std::equal(code.begin(), code.end(), p.begin() + 2100 + 3 * j)) << Where(socket, b) << j;
                std::fill(rest.begin() + 2100 + 3 * j, rest.begin() + 2103 + 3 * j, 0xFF);
            }
        }
        EXPECT_EQ(rest, Bytes(kPageBytes, 0xFF)) << Where(socket, b);
    }
}

// The i.MX Hamming layout: cells from byte 0, signature at a quarter of the
// main area, the code of bytes 0..511 and of the signature's first three
// bytes behind it.
void CheckImxHammingPage(const Bytes& p, const Case& c, int socket, const char* sig, const std::string& where)
{
    EXPECT_EQ(tablepages::CellsWith(p, kBlocks, 0, tablepages::Linear), Bad(c, socket)) << where;
    EXPECT_EQ(std::memcmp(&p[512], sig, 6), 0) << where;
    const Bytes code = tablepages::Imx512(p.data()), sig_code = tablepages::Imx3(&p[512]);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), p.begin() + 518)) << where;
    EXPECT_TRUE(std::equal(sig_code.begin(), sig_code.end(), p.begin() + 521)) << where;
}

// 173: the image's table page completed in the highest good block; the
// image's blocks skip the socket's bad blocks.
void CheckImageTable(const Devices& dev, const Case& c, int socket)
{
    const u32 at = GoodDown(c, socket, kBlocks - 1, 1)[0];
    EXPECT_EQ(Holding(dev, socket, 0, kBlocks - 1, "Bbt0\x01\xFF", 512), std::vector<u32>{at}) << socket;
    const Bytes p = dev.Page(socket, at);
    CheckImxHammingPage(p, c, socket, "Bbt0\x01\xFF", Where(socket, at));
    const Bytes img = testsupport::ImagePage(dev.image, {kPages, kPageBytes}, kBlocks - 1, 0);
    EXPECT_TRUE(std::equal(p.begin() + 523, p.end(), img.begin() + 523)) << Where(socket, at);
    EXPECT_EQ(dev.Page(socket, at, 1), testsupport::ImagePage(dev.image, {kPages, kPageBytes}, kBlocks - 1, 1))
        << Where(socket, at);
    // Image block 7 on the socket's eighth good block.
    std::vector<u32> good;
    for (u32 b = 0; good.size() < 8; ++b)
        if (!IsBad(c, socket, b))
            good.push_back(b);
    EXPECT_EQ(dev.Page(socket, good[7], 3), testsupport::ImagePage(dev.image, {kPages, kPageBytes}, 7, 3)) << socket;
}

// 270: both copies synthesised in the first two good blocks among the last
// four; the rest of the page FF, the other pages erased.
void CheckTwoCopies(const Devices& dev, const Case& c, int socket)
{
    const std::vector<u32> top = GoodDown(c, socket, kBlocks - 1, 2);
    ASSERT_GE(top[1], kBlocks - 4);
    const char* sigs[2] = {"Bbt0\x01\xFF", "1tbB\x01\xFF"};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Holding(dev, socket, kBlocks - 4, kBlocks - 1, sigs[k], 512), std::vector<u32>{top[k]}) << socket;
        const Bytes p = dev.Page(socket, top[k]);
        CheckImxHammingPage(p, c, socket, sigs[k], Where(socket, top[k]));
        EXPECT_TRUE(std::all_of(p.begin() + 523, p.end(), [](u8 v) { return v == 0xFF; })) << Where(socket, top[k]);
        EXPECT_TRUE(dev(socket).PageErased(top[k], 1)) << Where(socket, top[k]);
    }
}

// NewSTO: primary and mirror in the two highest good blocks; cells 10 for a
// bad block; the three code bytes of each sector in its spare group.
void CheckNewStoTables(const Devices& dev, const Case& c, int socket)
{
    const std::vector<u32> top = GoodDown(c, socket, kBlocks - 1, 2);
    const char* sigs[2] = {"Bbt0\x01", "1tbB\x01"};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Holding(dev, socket, kBlocks - 24, kBlocks - 1, sigs[k], kMain + 8), std::vector<u32>{top[k]})
            << socket;
        const Bytes p = dev.Page(socket, top[k]);
        const std::string where = Where(socket, top[k]);
        EXPECT_EQ(tablepages::CellsWith(p, kBlocks, 2, tablepages::Linear), Bad(c, socket)) << where;
        Bytes rest = p;
        std::fill(rest.begin(), rest.begin() + kBlocks / 4, 0xFF);
        std::fill(rest.begin() + kMain + 8, rest.begin() + kMain + 13, 0xFF);
        for (u32 j = 0; j < 4; ++j) {
            const Bytes code = tablepages::NewSto512(&p[512 * j]);
            EXPECT_TRUE(std::equal(code.begin(), code.end(), p.begin() + kMain + 16 * j + 2)) << where << j;
            std::fill(rest.begin() + kMain + 16 * j + 2, rest.begin() + kMain + 16 * j + 5, 0xFF);
        }
        EXPECT_EQ(rest, Bytes(kPageBytes, 0xFF)) << where;
        EXPECT_TRUE(dev(socket).PageErased(top[k], 1)) << where;
    }
}

// ZIMG: primary and mirror in the two highest good blocks, cells 00 for a
// bad block, "AFM" behind every sector's code.
void CheckZimgTables(const Devices& dev, const Case& c, int socket)
{
    const std::vector<u32> top = GoodDown(c, socket, kBlocks - 1, 2);
    const char* sigs[2] = {"Bbt0\x01", "1tbB\x01"};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(Holding(dev, socket, kBlocks - 4, kBlocks - 1, sigs[k], kMain + 8), std::vector<u32>{top[k]})
            << socket;
        const Bytes p = dev.Page(socket, top[k]);
        EXPECT_EQ(tablepages::CellsWith(p, kBlocks, 0, tablepages::Linear), Bad(c, socket)) << Where(socket, top[k]);
        for (u32 j = 0; j < 4; ++j)
            EXPECT_EQ(std::memcmp(&p[kMain + 32 * j + 3], "AFM", 3), 0) << Where(socket, top[k]) << j;
    }
}

// i.MX28: every good DBBT block holds the socket's header page (page 0) and
// table page (page 4), each chunk a BCH codeword.
void CheckDbbt(const Devices& dev, const Case& c, int socket)
{
    const std::set<u32> bad = Bad(c, socket);
    for (u32 b = 4; b < 8; ++b) {
        if (bad.count(b))
            continue;
        const std::string where = Where(socket, b);
        const Bytes h = dev.Page(socket, b, 0), t = dev.Page(socket, b, 4);
        auto le = [](const Bytes& p, u32 at) {
            return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | u32(p[at + 3]) << 24;
        };
        u32 sum = 0;
        for (u32 i = 14; i < 522; ++i)
            sum += h[i];
        EXPECT_EQ(std::memcmp(&h[14], "DBBT", 4), 0) << where;
        EXPECT_EQ(le(h, 10), ~sum) << where;
        EXPECT_EQ(le(h, 22), bad.size()) << where;
        EXPECT_EQ(le(h, 26), 4 * bad.size() / 2048 + 1) << where;
        EXPECT_TRUE(table_tests::PageCodewordsValid(h.data())) << where;
        EXPECT_EQ(t[0], 0x00) << where;
        EXPECT_EQ(le(t, 10), 0u) << where;
        EXPECT_EQ(le(t, 14), bad.size()) << where;
        std::vector<u32> listed;
        for (u32 i = 0; i < bad.size(); ++i)
            listed.push_back(le(t, 18 + 4 * i));
        EXPECT_EQ(listed, std::vector<u32>(bad.begin(), bad.end())) << where;
        EXPECT_EQ(t[kMain], 0xFF) << where;
        EXPECT_TRUE(table_tests::PageCodewordsValid(t.data())) << where;
    }
}

// ---- the job ------------------------------------------------------------------------

SettingSpec Value(const std::string& name, u32 v)
{
    return {name, v};
}

JobSpec MakeJob(const Case& c, std::vector<Operation> ops)
{
    JobSpec job = ParseJob(
        "[controller]\nkind = \"accelerated\"\n[settings]\n[image]\npattern = \"counter\"\nsize = \"136MiB\"\n",
        "table-job.toml");
    job.path = c.name;
    for (int s = 0; s < 4; ++s)
        job.sockets[s].bad_blocks = c.bad[s];
    job.settings.push_back(Value("Bad block handling type", c.scheme));
    const std::vector<SettingSpec> parts = jobbench::QmpPartitions(c.parts, c.attributes);
    job.settings.insert(job.settings.end(), parts.begin(), parts.end());
    job.settings.push_back(Value("bad block detection", 2));
    job.settings.insert(job.settings.end(), c.settings.begin(), c.settings.end());
    job.operations = std::move(ops);
    return job;
}

std::string Errors(const JobReport& r)
{
    std::string s = r.setup_error;
    for (const OperationReport& o : r.operations)
        if (!o.error.empty())
            s += o.name + ": " + o.error + "\n";
    return s;
}

// The module's bad-block list of each socket as the last power-up posted it.
std::map<int, std::set<u32>> PostedLists(const JobReport& r)
{
    std::map<int, std::set<u32>> out;
    for (const std::string& line : r.event_log) {
        int socket = 0, n = 0;
        if (std::sscanf(line.c_str(), "Skt%d bad blocks= <%d>", &socket, &n) != 2)
            continue;
        std::set<u32> blocks;
        std::istringstream rest(line.substr(line.find('>') + 1));
        std::string item;
        while (std::getline(rest, item, ','))
            if (item.find_first_not_of(' ') != std::string::npos)
                blocks.insert(u32(std::stoul(item)));
        out[socket] = blocks;
    }
    return out;
}

// Pages now holding data in the good blocks of a socket.
std::uint64_t WrittenPages(sim::NandDevice& d, const std::set<u32>& bad)
{
    std::uint64_t n = 0;
    for (u32 b = 0; b < kBlocks; ++b)
        if (!bad.count(b))
            for (u32 p = 0; p < kPages; ++p)
                n += d.PageErased(b, p) ? 0 : 1;
    return n;
}

class TableJob : public ::testing::TestWithParam<Case> {};

TEST_P(TableJob, TablesOnTheDevicesAndFoundAgainAtTheNextPowerUp)
{
    const Case& c = GetParam();
    JobSpec job =
        MakeJob(c, {Operation::PowerUp, Operation::Erase, Operation::Program, Operation::Verify, Operation::PowerDown});
    // The second job powers up only; the first blocks of the image are all
    // that its set-up may read.
    JobSpec again = MakeJob(c, {Operation::PowerUp});
    const std::string stem = "table_job_" + std::to_string(::getpid()) + "_";
    const std::filesystem::path file = std::filesystem::temp_directory_path() / (stem + "1.bin");
    const std::filesystem::path head = std::filesystem::temp_directory_path() / (stem + "2.bin");
    {
        std::vector<u8> image = BuildImage(job);
        if (c.image)
            c.image(image);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        std::ofstream(head, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(8 * kPages * kPageBytes));
    }
    job.image.file = file;
    again.image.file = head;
    struct Remove {
        std::filesystem::path a, b;
        ~Remove()
        {
            std::error_code e;
            std::filesystem::remove(a, e);
            std::filesystem::remove(b, e);
        }
    } remove_files{file, head};
    jobbench::FactoryPages factory;
    RunOptions first;
    first.setup = [&](sim::Programmer& prog) { factory.RecordAll(prog, c.bad); };
    Runner runner(job, first);
    const JobReport r = runner.Run();
    ASSERT_EQ(Errors(r), "") << FormatText(r);
    for (const SocketReport& s : r.sockets) {
        const bool refused = s.socket == c.refused_socket;
        EXPECT_EQ(s.result, refused ? SocketReport::Result::Fail : SocketReport::Result::Pass)
            << "socket " << s.socket << "\n"
            << FormatText(r);
        if (refused) {
            EXPECT_TRUE(std::any_of(s.failures.begin(), s.failures.end(), [&](const FailureRecord& f) {
                return f.operation == "READ" && f.data == c.refusal;
            })) << FormatText(r);
        }
    }

    // The device algorithm's write guard found nothing to refuse.  A socket
    // the scheme refused stays on in this host: the table it could not
    // place is the only thing it may be found short of.
    const std::string refused = "Skt" + std::to_string(c.refused_socket) + ": ";
    for (const std::string& line : r.event_log) {
        if (line.find("Write guard:") == std::string::npos)
            continue;
        EXPECT_TRUE(c.refused_socket && line.find(refused) != std::string::npos &&
                    line.find("named for pre-programming") != std::string::npos)
            << line;
    }

    const Devices dev{runner, runner.image()};
    for (int socket = 1; socket <= 4; ++socket) {
        // No factory bad block touched; every page programmed once.
        for (u32 b : c.bad[socket - 1])
            if (const int p = factory.ChangedPage(dev(socket), socket, b); p >= 0)
                ADD_FAILURE() << Where(socket, b) << " page " << p << " was written";
        EXPECT_EQ(dev(socket).counters().page_programs, WrittenPages(dev(socket), Bad(c, socket)))
            << "socket " << socket << ": a page was programmed twice";
        if (socket != c.refused_socket && c.check)
            c.check(dev, c, socket);
    }

    // The devices in a new job, powered up: each socket knows its own bad
    // blocks again from what the first job left on it.
    RunOptions second;
    second.setup = [&](sim::Programmer& prog) {
        for (int socket = 1; socket <= 4; ++socket)
            for (u32 b = 0; b < kBlocks; ++b)
                for (u32 p = 0; p < kPages; ++p)
                    if (!dev(socket).PageErased(b, p))
                        prog.device(jobbench::DutIndex(socket))->WritePage(b, p, dev.Page(socket, b, p));
    };
    const JobReport r2 = RunJob(again, second);
    ASSERT_EQ(Errors(r2), "") << FormatText(r2);
    const auto lists = PostedLists(r2);
    for (int socket = 1; socket <= 4; ++socket) {
        if (socket == c.refused_socket)
            continue;
        EXPECT_EQ(r2.sockets[socket - 1].result, SocketReport::Result::Pass) << "socket " << socket << "\n"
                                                                             << FormatText(r2);
        ASSERT_TRUE(lists.count(socket)) << FormatText(r2);
        EXPECT_EQ(lists.at(socket), Bad(c, socket)) << "socket " << socket;
    }
}

// ---- the jobs -----------------------------------------------------------------------

// The "Bbt0" page that the i.MX Hamming scheme completes, in the image's
// last block.
void TableTemplate(std::vector<u8>& image)
{
    u8* p = image.data() + std::size_t(kBlocks - 1) * kPages * kPageBytes;
    std::memcpy(p, "Bbt0\x01\xFF", 6);
}

// The i.MX28 DBBT header template in block 4: "DBBT" at 14, the last data
// chunk zero but for the factory mark byte.
void DbbtTemplate(std::vector<u8>& image)
{
    u8* p = image.data() + std::size_t(4) * kPages * kPageBytes;
    std::fill(p, p + kPageBytes, 0x00);
    std::memcpy(p + 14, "DBBT", 4);
    p[kMain] = 0xFF;
}

const std::vector<Part> kTopPartition = {{0, 99, 30}, {1000, 1023, 3}};
// Socket 3's four top blocks are bad: its tables lie below them.
const Sockets kTopBad = {{{1023, 20}, {1022}, {1020, 1021, 1022, 1023}, {1010, 1021}}};

const Case kCases[] = {
    {"ImageTablePage173", 173, {{0, 1023, 30}}, {}, {{{5, 6}, {1023}, {}, {1000}}}, {}, TableTemplate, CheckImageTable},
    {"NewStoFullImage313",
     313,
     {{0, 99, 30}, {100, 199, 20}},
     {kUnused, 1},
     {{{5}, {1023}, {199, 1022}, {150}}},
     {Value("Version Number", 1)},
     nullptr,
     CheckNewStoTables},
    {"NfcMirror220", 220, kTopPartition, {}, kTopBad, {}, nullptr, CheckNfcTables},
    {"XilinxMirror289", 289, kTopPartition, {}, kTopBad, {}, nullptr, CheckCtrlTables<2056, true>},
    {"Bch24Mirror304", 304, kTopPartition, {}, kTopBad, {}, nullptr, CheckCtrlTables<2059, false>},
    {"Imx27TwoCopies270",
     270,
     {{0, 99, 30}, {100, 1019, 60}},
     {},
     {{{1023}, {}, {1021, 1022}, {1020, 500}}},
     {},
     nullptr,
     CheckTwoCopies},
    {"Imx27RefusesThreeBadTopBlocks270",
     270,
     {{0, 99, 30}, {100, 1019, 60}},
     {},
     {{{}, {1021, 1022, 1023}, {}, {}}},
     {},
     nullptr,
     CheckTwoCopies,
     2,
     0x5555},
    {"Imx28Dbbt281",
     281,
     {{0, 7, 8}, {8, 99, 60}, {100, 999, 100}, {1000, 1023, 10}},
     {},
     {{{2, 500}, {5, 998, 999}, {}, {1023, 50}}},
     {Value("iMX DBBT Create?", 1)},
     DbbtTemplate,
     CheckDbbt},
    {"ZimgTopBlocks75",
     75,
     {{0, 99, 30}, {100, 199, 20}, {200, 299, 20}},
     {},
     {{{1023}, {1022, 1023}, {101}, {500}}},
     {Value("Check BB Marker In DataFile", 0)},
     nullptr,
     CheckZimgTables},
};

INSTANTIATE_TEST_SUITE_P(Schemes, TableJob, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
