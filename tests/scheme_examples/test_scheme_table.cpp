// Every row of the scheme tables in docs/job-file.md, run as the job the row
// describes: the settings the row gives and nothing more, a counter image of
// the standard job's 30 blocks (or the image in the scheme's own form), on
// both accelerated controller kinds.  Socket 3 has no bad block; each area
// the row's settings describe (a partition, a reserved area, a boot area,
// the image) gets a bad block on socket 1, 2 or 4 (on socket 4 all of the
// areas the row says a socket fails for), and every row also gets one in
// the device's last block, where many schemes keep their tables.
//
// A row passes when its job does what the row says: every socket passes
// but those the row names, which fail with the row's text; a scheme that
// refuses this device gives the row's error.  The devices are judged by
// their bytes: no factory bad block is written, the write guard found
// nothing, and of every image block that the socket without bad blocks
// holds a page of (its main area, anywhere on the device) every socket that
// passed holds a page too: a bad block never costs a block of the image.
#include "event_log.h"
#include "job_bench.h"
#include "mtkimages/mtk_images.h"
#include "nandjob/image.h"
#include "nandjob/runner.h"
#include "scheme_table.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

using namespace nandjob;
using schemetable::Row;
using testsupport::LoggedContaining;

namespace {

namespace fs = std::filesystem;
using u32 = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;

constexpr u32 kImageBlocks = 30;
constexpr u32 kDeviceBlocks = 1024;
constexpr u32 kPages = 64;
constexpr u32 kMainBytes = 2048;
constexpr u32 kPageBytes = DeviceSpec::page_bytes();
constexpr std::uint64_t kBlockBytes = DeviceSpec::block_bytes();
constexpr u32 kUnused = 0xFFFFFFFF;
constexpr int kCleanSocket = 3;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = schemetable::ReadRows(ReadText(DOCS_FILE));
    return rows;
}

// ---- the areas a row's settings describe --------------------------------

struct Area {
    std::string name;
    u32 first = 0, last = 0;  // device blocks
    u32 data = 0;             // blocks from `first` that hold image data
    // The block that gets the bad block: the area's last data block, or its
    // first block when it holds none.
    u32 Bad() const { return data ? std::min(last, first + data - 1) : first; }
};

const SettingSpec* Find(const Row& row, const std::string& name)
{
    for (const SettingSpec& s : row.settings)
        if (s.name == name)
            return &s;
    return nullptr;
}

u32 Value(const Row& row, const std::string& name, u32 absent = kUnused)
{
    const SettingSpec* s = Find(row, name);
    return s ? std::get<u32>(s->value) : absent;
}

// Bytes or pages per unit of a group's numbers, where they are not blocks.
u32 GroupUnit(const Row& row, const std::string& prefix)
{
    if (prefix == "SMP Partition" && (row.id == 66 || row.id == 120 || row.id == 149 || row.id == 215))
        return kPages;  // page-addressed partitions
    if ((prefix == "SMP Partition" && row.id == 197) || prefix == "SNS Partition" || prefix == "Partition")
        return kPages * kMainBytes;  // main-area bytes
    return 1;
}

// Settings that describe no area of the device.
const std::set<std::string> kNoArea = {
    "Disable Super-Boost", "Check BB Marker In DataFile", "Hardware ECC", "Version Number", "Skip Free Pages",
    "ECC store from", "Bad Block Marker Offset", "Bit Mask Table Size", "EPIAID", "EPIASize", "NumOfPartEntry",
    "LPCB location in image file", "Partition Table Format start size", "HiFFS Version",
    "ICERA: Max BB in Header Area", "Lex: Manufactory ID", "Lex: Device ID", "PMP: BootCode Parition MaxBB",
    "PMP: Tokens Parition MaxBB", "QMP Max Partitions", "QMP Data Offset", "SMP Partition Number",
    "MP BBT Totoal Partition:", "MBBS BCH4: Blocks Group for U-Boot", "Kernel Block #", "iMX FW Starting Block #",
    "iMX FCB Copies", "UBA area: Start block", "OS: Start block", "OS: Number of blocks", "bad block detection",
    "RBA area: Number of blocks", "Pantech_Skip: Data 1 Size (in blocks)", "PMP: OS Image Parition Physical Block starts",
    "Bad Block Table Size", "ICERA: Filesystem Start Block"};

// The areas of a row, or a text saying which setting the test cannot place.
std::vector<Area> Areas(const Row& row, std::string& unknown)
{
    std::vector<Area> areas;
    std::set<std::string> placed;
    for (const schemetable::Group& g : row.groups) {
        for (const auto& [field, v] : g.fields)
            placed.insert(g.prefix + " " + std::to_string(g.number) + " " + field);
        const auto field = [&](const char* f) {
            const auto it = g.fields.find(f);
            return it == g.fields.end() ? kUnused : it->second;
        };
        const u32 start = field("Start") != kUnused ? field("Start") : field("Physical Start");
        if (!g.used || start == kUnused)
            continue;
        const u32 unit = GroupUnit(row, g.prefix);
        const u32 length = field("Length") != kUnused ? field("Length")
                           : field("Data Size") != kUnused ? field("Data Size")
                                                           : field("Size");
        Area a;
        a.name = "partition " + std::to_string(g.number);
        a.first = start / unit;
        if (field("End") != kUnused)
            a.last = field("End") / unit;
        else if (field("Size") != kUnused && field("Size") != 0)
            a.last = (start + field("Size") - 1) / unit;
        else
            a.last = a.first + (length + unit - 1) / unit - 1;
        a.data = length == kUnused ? 0 : (length + unit - 1) / unit;
        if (a.last >= kDeviceBlocks)
            a.last = kDeviceBlocks - 1;
        areas.push_back(a);
    }
    // Scalar settings that place an area.
    const auto add = [&](const std::string& name, u32 first, u32 last, u32 data) {
        if (first <= last && last < kDeviceBlocks)
            areas.push_back({name, first, last, data});
    };
    const u32 rba = Value(row, "RBA area: Start block");
    if (rba != kUnused) {
        placed.insert("RBA area: Start block");
        const u32 n = Value(row, "RBA area: Number of blocks", kDeviceBlocks - rba);
        add("the reserved area", rba, rba + n - 1, 0);
        const u32 unlocked = Value(row, "Unlocked area: Start block");
        if (unlocked != kUnused) {
            placed.insert("Unlocked area: Start block");
            add("the locked area", 0, unlocked - 1, unlocked);
            add("the unlocked area", unlocked, rba - 1, kImageBlocks > unlocked ? kImageBlocks - unlocked : 0);
        }
    }
    if (const u32 n = Value(row, "Lex: Number of Reserved blocks"); n != kUnused) {
        placed.insert("Lex: Number of Reserved blocks");
        add("the reserved area", kDeviceBlocks - n, kDeviceBlocks - 1, 0);
    }
    if (const u32 fs_start = Value(row, "ICERA: Filesystem Start Block"); fs_start != kUnused) {
        add("the header area", 0, 3, 4);
        add("the file system", fs_start, kDeviceBlocks - 1, kImageBlocks - fs_start);
    }
    if (const u32 n = Value(row, "TI Partition: 1st Image Code Size (blocks)"); n != kUnused) {
        placed.insert("TI Partition: 1st Image Code Size (blocks)");
        add("the first image", 0, n - 1, std::min(n, kImageBlocks));
    }
    if (const u32 n = Value(row, "Pantech_Skip: Boot and DMSS Size (in blocks)"); n != kUnused) {
        placed.insert("Pantech_Skip: Boot and DMSS Size (in blocks)");
        add("the boot and DMSS partition", 0, n - 1, std::min(n, kImageBlocks));
        add("the data 1 partition", n, n + Value(row, "Pantech_Skip: Data 1 Size (in blocks)", 0) - 1, 0);
    }
    if (const u32 t = Value(row, "PMP: Tokens Parition Physical Block starts"); t != kUnused) {
        placed.insert("PMP: Tokens Parition Physical Block starts");
        const u32 os = Value(row, "PMP: OS Image Parition Physical Block starts", kDeviceBlocks);
        add("the boot code partition", 0, t - 1, std::min(t, kImageBlocks));
        add("the tokens partition", t, os - 1, 0);
        add("the OS image partition", os, kDeviceBlocks - 1, 0);
    }
    if (const u32 n = Value(row, "Phoenix FileSystem Partition Length"); n != kUnused) {
        placed.insert("Phoenix FileSystem Partition Length");
        add("the boot blocks", 0, 7, 4);
        add("the file system partition", 8, 8 + n - 1, n);
    }
    if (const u32 n = Value(row, "BootCode SizeBlock"); n != kUnused) {
        placed.insert("BootCode SizeBlock");
        add("the boot code", 0, n - 1, n);
    }
    if (const u32 n = Value(row, "Bad Block Table Size"); n != kUnused)
        add("the replacement blocks", kDeviceBlocks - n, kDeviceBlocks - 1, 0);
    for (const SettingSpec& s : row.settings)
        if (!placed.count(s.name) && !kNoArea.count(s.name))
            unknown += "\"" + s.name + "\" ";
    return areas;
}

// ---- the row's job --------------------------------------------------------

std::string SettingLine(const SettingSpec& s)
{
    return "\"" + s.name + "\" = " + std::to_string(std::get<u32>(s.value)) + "\n";
}

// The counter image of the standard job, `blocks` blocks long (erased past
// its 30 blocks).
Bytes CounterImage(u32 blocks)
{
    Bytes image = BuildImage(ParseJob("[settings]\n[image]\npattern = \"counter\"\nsize = " +
                                          std::to_string(std::uint64_t(kImageBlocks) * kBlockBytes) + "\n",
                                      "counter.toml"));
    image.resize(std::size_t(blocks * kBlockBytes), 0xFF);
    return image;
}

void Put32LE(Bytes& image, std::size_t at, u32 v)
{
    for (int i = 0; i < 4; ++i)
        image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The image in a scheme's own form, as the document's "Schemes that need an
// image in their own form" describes it, and the area it adds.
Bytes OwnFormImage(const Row& row, std::vector<Area>& areas)
{
    switch (row.id) {
    case 250:
    case 253:
    case 260:
    case 282: {
        // A UBI partition header in block 0: one partition, image blocks
        // 1-29 in device blocks 1-39 (IP8855E: flagged as a UBI one).
        Bytes image = CounterImage(kImageBlocks);
        std::fill(image.begin(), image.begin() + kMainBytes, 0x00);
        Put32LE(image, 4, 1);
        const u32 entry[4] = {0, kImageBlocks - 1, 1, 39};  // LStart LSize PStart PSize
        for (int i = 0; i < 4; ++i)
            Put32LE(image, 512 + 4 * i, entry[i]);
        image[752] = row.id == 253 ? 1 : 0;
        areas.push_back({"the UBI partition", 1, 39, kImageBlocks - 1});
        return image;
    }
    case 134: {
        // The whole device, the i.MX31 boot structure in block 1020: its
        // signature and an empty block table.
        Bytes image = CounterImage(kDeviceBlocks);
        const auto at = image.begin() + std::ptrdiff_t(1020 * kBlockBytes);
        const std::uint8_t signature[4] = {0xB1, 0xB1, 0x0D, 0x40};
        std::copy(signature, signature + 4, at);
        for (u32 n = 0; n < 16; ++n) {
            const u32 d = 96 + 48 * n;
            const u32 flag = (d <= 512 ? d : d + 16) + 4;
            const std::uint8_t empty[4] = {0xFF, 0, 0, 0};
            std::copy(empty, empty + 4, at + flag);
        }
        areas.push_back({"the image", 0, kImageBlocks - 1, kImageBlocks});
        return image;
    }
    case 173: {
        // The table page template in page 0 of the device's last block.
        Bytes image = CounterImage(kDeviceBlocks);
        const std::uint8_t table[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};  // "Bbt0", version 1
        std::copy(table, table + 6, image.begin() + std::ptrdiff_t(1023 * kBlockBytes));
        return image;
    }
    default:
        ADD_FAILURE() << "scheme " << row.id << ": no image in its own form is known to the test";
        return CounterImage(kImageBlocks);
    }
}

// The MediaTek example job of a scheme and the image it names, built by
// the example-image tool's library.
struct MediaTekExample {
    fs::path job;
    std::string image_name;
};

MediaTekExample FindMediaTekExample(u32 id)
{
    for (const auto& entry : fs::directory_iterator(EXAMPLES_DIR)) {
        if (entry.path().extension() != ".toml")
            continue;
        const std::string text = ReadText(entry.path());
        if (text.find("\"Bad block handling type\" = " + std::to_string(id) + "\n") == std::string::npos)
            continue;
        const std::size_t at = text.find("file = \"");
        if (at == std::string::npos)
            continue;
        const std::size_t from = at + 8;
        return {entry.path(), text.substr(from, text.find('"', from) - from)};
    }
    return {};
}

Bytes MediaTekImage(const std::string& name)
{
    if (name == "mtk-im-file.bin")
        return mtkimages::ImFile().Build();
    if (name == "mtk-wct.bin")
        return mtkimages::WctImage().Build();
    if (name == "mtk-fdm.bin")
        return mtkimages::FdmImage().Build();
    ADD_FAILURE() << name << ": not an image of the example-image tool";
    return {};
}

void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Where the bad blocks go: socket 3 keeps none; the areas the row says a
// socket fails for go to socket 4, the others round the remaining sockets.
struct Plan {
    std::array<std::set<u32>, 4> bad;                  // by socket number - 1
    std::array<std::set<u32>, 4> left_out;             // bad blocks whose image block the row lets go
    std::array<std::vector<std::string>, 4> areas;     // what each socket's bad blocks stand for
    std::map<int, std::vector<std::string>> failing;   // socket -> the texts it fails with
    std::string error;
};

Plan PlanBadBlocks(const Row& row, std::vector<Area> areas)
{
    Plan plan;
    if (row.no_bad_blocks)
        return plan;
    areas.push_back({"the device's last block", kDeviceBlocks - 1, kDeviceBlocks - 1, 0});
    std::vector<int> others = {1, 2, 4};
    const auto named = [&](const std::string& area) {
        if (std::none_of(areas.begin(), areas.end(), [&](const Area& x) { return x.name == area; }))
            plan.error += "the row names \"" + area + "\", which its settings do not describe; ";
    };
    for (const std::string& area : row.left_out)
        named(area);
    for (const schemetable::FailingArea& f : row.failing) {
        named(f.area);
        others = {1, 2};
        plan.failing[4].push_back(f.text);
    }
    std::size_t next = 0;
    for (const Area& a : areas) {
        const bool fails = std::any_of(row.failing.begin(), row.failing.end(),
                                       [&](const schemetable::FailingArea& f) { return f.area == a.name; });
        const int socket = fails ? 4 : others[next++ % others.size()];
        plan.bad[socket - 1].insert(a.Bad());
        if (std::count(row.left_out.begin(), row.left_out.end(), a.name))
            plan.left_out[socket - 1].insert(a.Bad());
        plan.areas[socket - 1].push_back(a.name + " (block " + std::to_string(a.Bad()) + ")");
    }
    return plan;
}

std::string JobText(const Row& row, Controller kind, const Plan& plan, const fs::path& image)
{
    std::string text = std::string("[controller]\nkind = \"") + ControllerName(kind) + "\"\n";
    for (int s = 0; s < 4; ++s) {
        if (plan.bad[s].empty())
            continue;
        std::string list;
        for (u32 b : plan.bad[s])
            list += (list.empty() ? "" : ", ") + std::to_string(b);
        text += "[[socket]]\nnumber = " + std::to_string(s + 1) + "\nbad_blocks = [" + list + "]\n";
    }
    text += image.empty() ? "[image]\npattern = \"counter\"\nsize = " +
                                std::to_string(std::uint64_t(kImageBlocks) * kBlockBytes) + "\n"
                          : "[image]\nfile = \"" + image.string() + "\"\n";
    text += "[settings]\n\"Bad block handling type\" = " + std::to_string(row.id) + "\n";
    for (const SettingSpec& s : row.settings)
        text += SettingLine(s);
    return text + "[run]\noperations = [\"power-up\", \"erase\", \"program\", \"verify\", \"power-down\"]\n";
}

// ---- judging the devices ----------------------------------------------------

// Per socket: which image pages (index block * 64 + page) some page of
// the device holds in its main area, as the image has it or as the
// schemes that write 528-byte sectors lay it out.
class ImagePages {
public:
    explicit ImagePages(const Bytes& image)
    {
        for (std::size_t i = 0; i < image.size() / kPageBytes; ++i) {
            const Bytes page(image.begin() + std::ptrdiff_t(i * kPageBytes),
                             image.begin() + std::ptrdiff_t((i + 1) * kPageBytes));
            if (std::all_of(page.begin(), page.begin() + kMainBytes, [](std::uint8_t v) { return v == 0xFF; }))
                continue;
            for (const Bytes& form : {page, mtkimages::ToSectors(page)}) {
                m_forms.push_back(Bytes(form.begin(), form.begin() + kMainBytes));
                m_by_hash.emplace(Hash(m_forms.back().data()), std::make_pair(u32(i), m_forms.size() - 1));
            }
        }
        m_pages = u32(image.size() / kPageBytes);
    }
    std::vector<bool> Held(const sim::NandDevice& dev) const
    {
        std::vector<bool> held(m_pages, false);
        for (u32 b = 0; b < kDeviceBlocks; ++b) {
            for (u32 p = 0; p < kPages; ++p) {
                if (dev.PageErased(b, p))
                    continue;
                const Bytes page = dev.ReadPage(b, p);
                const auto [lo, hi] = m_by_hash.equal_range(Hash(page.data()));
                for (auto it = lo; it != hi; ++it)
                    if (std::equal(page.begin(), page.begin() + kMainBytes, m_forms[it->second.second].begin()))
                        held[it->second.first] = true;
            }
        }
        return held;
    }

private:
    static std::size_t Hash(const std::uint8_t* main)
    {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(main), kMainBytes));
    }
    u32 m_pages = 0;
    std::vector<Bytes> m_forms;  // main areas of the image pages in each form
    std::unordered_multimap<std::size_t, std::pair<u32, std::size_t>> m_by_hash;  // -> page, form
};

std::string Join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += (s.empty() ? "" : ", ") + x;
    return s;
}

// The errors of the job: of its set-up and of its operations.
std::vector<std::string> Errors(const JobReport& r)
{
    std::vector<std::string> errors;
    if (r.setup_failed && !r.setup_error.empty())
        errors.push_back(r.setup_error);
    for (const OperationReport& o : r.operations)
        if (!o.error.empty())
            errors.push_back(o.error);
    return errors;
}

// "40 (..\\BBMgr_Skip_MX51 line 57)": error 40 with no text (the runner
// may add the debug console's last line, which is not the error's text).
bool ErrorWithoutText(std::string e, u32 code)
{
    const std::size_t console = e.find("; the debug console: ");
    if (console != std::string::npos)
        e.erase(console);
    const std::string head = std::to_string(code) + " (";
    return e.compare(0, head.size(), head) == 0 && e.back() == ')' && e.find(" line ") != std::string::npos &&
           e.find(") ") == std::string::npos;
}

// The lines of the write guard's findings in the event log.
std::vector<std::string> GuardFindings(const JobReport& r)
{
    std::vector<std::string> lines;
    for (const std::string& line : r.event_log)
        if (line.rfind("Write guard:", 0) == 0)
            lines.push_back(line);
    return lines;
}

using Case = std::tuple<Row, Controller>;

}  // namespace

namespace schemetable {
void PrintTo(const Row& row, std::ostream* os)
{
    *os << "scheme " << row.id;
}
}  // namespace schemetable

namespace nandjob {
void PrintTo(Controller kind, std::ostream* os)
{
    *os << ControllerName(kind);
}
}  // namespace nandjob

namespace {

class SchemeTable : public ::testing::TestWithParam<Case> {};

TEST_P(SchemeTable, RowJobDoesWhatTheRowSays)
{
    const Row& row = std::get<0>(GetParam());
    const Controller kind = std::get<1>(GetParam());
    SCOPED_TRACE("docs/job-file.md line " + std::to_string(row.line) + ": " + row.needs);
    ASSERT_EQ(row.error, "");

    const fs::path dir = fs::temp_directory_path() / ("scheme_table_" + std::to_string(::getpid()) + "_" +
                                                      std::to_string(row.id) + "_" + ControllerName(kind));
    fs::create_directories(dir);
    struct Cleanup {
        fs::path dir;
        ~Cleanup() { fs::remove_all(dir); }
    } cleanup{dir};

    std::string unknown;
    std::vector<Area> areas = Areas(row, unknown);
    if (!row.Refuses()) {
        ASSERT_EQ(unknown, "") << "settings whose area the table test does not know";
    }
    JobSpec job;
    Plan plan;
    if (row.mediatek) {
        // The example job as it stands, on this controller kind.
        const MediaTekExample example = FindMediaTekExample(row.id);
        ASSERT_FALSE(example.job.empty()) << "no example job of scheme " << row.id << " in " << EXAMPLES_DIR;
        WriteFile(dir / example.image_name, MediaTekImage(example.image_name));
        fs::copy_file(example.job, dir / "job.toml");
        job = LoadJob(dir / "job.toml");
        job.controller = kind;
        job.sockets[kCleanSocket - 1].bad_blocks.clear();
        for (int s = 0; s < 4; ++s)
            plan.bad[s].insert(job.sockets[s].bad_blocks.begin(), job.sockets[s].bad_blocks.end());
    } else {
        fs::path image;
        if (row.own_form) {
            image = dir / "image.bin";
            WriteFile(image, OwnFormImage(row, areas));
        }
        if (areas.empty() && !row.Refuses())
            areas.push_back({"the image", 0, kImageBlocks - 1, kImageBlocks});
        if (!row.Refuses())
            plan = PlanBadBlocks(row, areas);
        ASSERT_EQ(plan.error, "");
        job = ParseJob(JobText(row, kind, plan, image), dir / "job.toml");
    }

    jobbench::FactoryPages factory;
    RunOptions options;
    options.setup = [&](sim::Programmer& prog) {
        for (int socket = 1; socket <= 4; ++socket)
            factory.Record(prog, socket, job.sockets[socket - 1].bad_blocks);
    };
    Runner runner(job, options);
    const JobReport r = runner.Run();
    std::string bad_text;
    for (int s = 0; s < 4; ++s)
        if (!plan.areas[s].empty())
            bad_text += "\n  socket " + std::to_string(s + 1) + ": " + Join(plan.areas[s]);
    SCOPED_TRACE("bad blocks:" + bad_text + "\n" + FormatText(r));

    const std::vector<std::string> errors = Errors(r);
    if (row.Refuses()) {
        const bool refused = std::any_of(errors.begin(), errors.end(), [&](const std::string& e) {
            return row.refusal_code ? ErrorWithoutText(e, row.refusal_code) : e.find(row.refusal) != std::string::npos;
        });
        EXPECT_TRUE(refused) << "the scheme must refuse the device as the row says";
        return;
    }
    EXPECT_TRUE(errors.empty()) << Join(errors);
    // The row gives the settings the scheme reads, and only those.
    EXPECT_TRUE(r.warnings.empty()) << Join(r.warnings);
    for (const SocketReport& s : r.sockets) {
        const auto failing = plan.failing.find(s.socket);
        if (failing == plan.failing.end()) {
            EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket;
            continue;
        }
        EXPECT_NE(s.result, SocketReport::Result::Pass) << "socket " << s.socket << " must fail";
        for (const std::string& text : failing->second)
            EXPECT_TRUE(LoggedContaining(r.event_log, text))
                << "socket " << s.socket << " must fail with \"" << text << "\"";
    }
    EXPECT_EQ(GuardFindings(r), std::vector<std::string>{}) << "the write guard refused writes of the scheme";
    factory.ExpectKept(runner.programmer());

    // A socket that passed holds a page of every image block that the
    // socket without bad blocks holds a page of (pages the scheme writes
    // per socket may differ; a block is never lost).
    const SocketReport& clean = r.sockets[kCleanSocket - 1];
    if (clean.result != SocketReport::Result::Pass)
        return;
    const ImagePages pages(runner.image());
    const std::vector<bool> reference = pages.Held(*runner.programmer().device(jobbench::DutIndex(kCleanSocket)));
    for (const SocketReport& s : r.sockets) {
        if (s.socket == kCleanSocket || s.result != SocketReport::Result::Pass)
            continue;
        const std::vector<bool> held = pages.Held(*runner.programmer().device(jobbench::DutIndex(s.socket)));
        std::vector<std::string> lost;
        for (std::size_t b = 0; b * kPages < held.size(); ++b) {
            if (plan.left_out[s.socket - 1].count(u32(b)))
                continue;  // a bad block kept in place, which the row lets go
            bool in_reference = false, in_socket = false;
            for (std::size_t i = b * kPages; i < (b + 1) * kPages; ++i)
                in_reference |= reference[i], in_socket |= held[i];
            if (in_reference && !in_socket)
                lost.push_back(std::to_string(b));
        }
        EXPECT_TRUE(lost.empty()) << "socket " << s.socket
                                  << " passed without any page of image blocks that socket 3 holds: " << Join(lost);
    }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    return "id" + std::to_string(std::get<0>(info.param).id) + "_" +
           (std::get<1>(info.param) == Controller::Accelerated ? "accelerated" : "nandsb");
}

INSTANTIATE_TEST_SUITE_P(Docs, SchemeTable,
                         ::testing::Combine(::testing::ValuesIn(Rows()),
                                            ::testing::Values(Controller::Accelerated, Controller::NandSB)),
                         CaseName);

// The tables hold every registered scheme once, under its registered name,
// and every row can be read.
TEST(SchemeTableRows, ListEveryRegisteredSchemeOnceAndCanBeRead)
{
    std::map<u32, std::string> docs;
    for (const Row& row : Rows()) {
        EXPECT_EQ(row.error, "") << "line " << row.line << ": " << row.needs;
        EXPECT_TRUE(docs.emplace(row.id, row.scheme).second) << "scheme " << row.id << " twice";
    }
    std::map<u32, std::string> registry;
    for (const auto& [id, name] : RegisteredSchemes())
        registry[id] = name;
    EXPECT_EQ(docs, registry);
}

// The judgement of a row sees the write guard's findings: a row's job
// whose erase comes before the power-up (no socket has a bad-block list
// yet) leaves one line per socket where the row test looks for them.
TEST(SchemeTableRows, WriteGuardFindingsAreSeenByTheRowJudgement)
{
    const auto row = std::find_if(Rows().begin(), Rows().end(), [](const Row& x) { return x.id == 1; });
    ASSERT_NE(row, Rows().end());
    Plan plan;
    plan.bad[0] = {5};
    for (const Controller kind : {Controller::Accelerated, Controller::NandSB}) {
        SCOPED_TRACE(ControllerName(kind));
        JobSpec job = ParseJob(JobText(*row, kind, plan, {}), "guard.toml");
        job.operations = {Operation::Erase, Operation::PowerUp, Operation::PowerDown};
        Runner runner(job, RunOptions{});
        const JobReport r = runner.Run();
        const std::vector<std::string> lines = GuardFindings(r);
        ASSERT_EQ(lines.size(), 4u) << FormatText(r);
        for (int socket = 1; socket <= 4; ++socket)
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.find("Skt" + std::to_string(socket) + ": no bad-block list") != std::string::npos;
            })) << "socket " << socket;
        // Without the early erase the same job leaves none.
        job.operations = {Operation::PowerUp, Operation::Erase, Operation::Program, Operation::PowerDown};
        Runner clean(job, RunOptions{});
        EXPECT_EQ(GuardFindings(clean.Run()), std::vector<std::string>{});
    }
}

// The note of 284's row: a boot partition of two copies with a bad copy on
// a socket needs "Disable Super-Boost" = 1 on "nand-sb"; without it the job
// ends with the real reason, not with the image's signature.
TEST(SchemeTableRows, DavinciBootCopiesOnNandSbNeedSuperBoostOff)
{
    std::string settings = "[settings]\n\"Bad block handling type\" = 284\n\"Kernel Block #\" = 2\n";
    const u32 parts[][3] = {{0, 1, 2}, {2, 39, 28}};
    for (u32 n = 1; n <= 16; ++n) {
        const bool used = n <= 2;
        const std::string p = "\"QMP Partition " + std::to_string(n);
        settings += p + " Start\" = " + std::to_string(used ? parts[n - 1][0] : kUnused) + "\n" + p +
                    " End\" = " + std::to_string(used ? parts[n - 1][1] : kUnused) + "\n" + p +
                    " Length\" = " + std::to_string(used ? parts[n - 1][2] : 0) + "\n";
    }
    const std::string head = "[controller]\nkind = \"nand-sb\"\n[[socket]]\nnumber = 2\nbad_blocks = [1]\n"
                             "[image]\npattern = \"counter\"\nsize = " +
                             std::to_string(std::uint64_t(kImageBlocks) * kBlockBytes) + "\n";
    const std::string ops = "[run]\noperations = [\"power-up\", \"erase\", \"program\", \"verify\", \"power-down\"]\n";

    Runner streaming(ParseJob(head + settings + ops, "davinci.toml"), RunOptions{});
    const JobReport r = streaming.Run();
    const std::string errors = Join(Errors(r));
    EXPECT_NE(errors.find("552 SB not compatible with this BBM"), std::string::npos) << FormatText(r);
    EXPECT_EQ(errors.find("Signature missing"), std::string::npos) << FormatText(r);

    Runner off(ParseJob(head + settings + "\"Disable Super-Boost\" = 1\n" + ops, "davinci.toml"), RunOptions{});
    const JobReport passed = off.Run();
    EXPECT_EQ(Join(Errors(passed)), "");
    for (const SocketReport& s : passed.sockets)
        EXPECT_EQ(s.result, SocketReport::Result::Pass) << "socket " << s.socket << "\n" << FormatText(passed);
}

// What the reader of a row may get wrong is refused, not run.
TEST(SchemeTableRows, MalformedRowsAreRefused)
{
    const char* bad[] = {
        "\"QMP Partition 1..16 Start/End/Length\" (1: Start 0, End 39; the others unused)",  // a field missing
        "\"QMP Partition 1..16 Start/End/Length\" (1: Start 0, End 39, Length 30)",  // the others not given
        "\"QMP Partition 1..16 Start/End/Length\" (17: Start 0, End 39, Length 30; the others unused)",
        "\"QMP Partition 1 Start/End\" (1: Start 0, Size 4)",  // not one of its fields
        "\"Disable Super-Boost\" = yes",
        "\"Disable Super-Boost\" = 0x100000000",
        "Disable Super-Boost = 1",
        "a socket with a bad block in partition 1 fails",
        "\"Disable Super-Boost\" = 1; refuses this device: \"text\"",
        "settings used: \"A\" = 1",
        "\"A\" = 1; ; \"B\" = 2",
    };
    for (const char* needs : bad) {
        Row row;
        row.needs = needs;
        schemetable::ParseNeeds(row);
        EXPECT_NE(row.error, "") << needs;
    }
    Row row;
    row.needs = "\"MP BBT Partition 2..3 Attribute/Start\" (2: Attribute 0, Start 0xFFFFFFFF; 3: Attribute 1, Start "
                "7); \"X\" = 0x10; a socket with a bad block in partition 3 fails with \"why\"; a note for the reader";
    schemetable::ParseNeeds(row);
    ASSERT_EQ(row.error, "");
    std::vector<std::pair<std::string, u32>> settings;
    for (const SettingSpec& s : row.settings)
        settings.push_back({s.name, std::get<u32>(s.value)});
    EXPECT_EQ(settings, (std::vector<std::pair<std::string, u32>>{{"MP BBT Partition 2 Attribute", 0},
                                                                  {"MP BBT Partition 2 Start", kUnused},
                                                                  {"MP BBT Partition 3 Attribute", 1},
                                                                  {"MP BBT Partition 3 Start", 7},
                                                                  {"X", 16}}));
    ASSERT_EQ(row.failing.size(), 1u);
    EXPECT_EQ(row.failing[0].area, "partition 3");
    EXPECT_EQ(row.failing[0].text, "why");
    EXPECT_EQ(row.notes, std::vector<std::string>{"a note for the reader"});
}

}  // namespace
