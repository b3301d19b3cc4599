// Fuzz target: whole production jobs through the job runner on the
// simulated programmer, the device algorithm included.  The input chooses a
// registered scheme with the settings the conformance run gives it, and
// then makes the job hostile: settings changed, dropped or borrowed from
// other schemes (partitions that overlap, run past the device, are empty),
// factory bad blocks and their mark styles per socket, empty sockets, the
// controller kind, a small image (a few blocks of the counter pattern, or
// the scheme's own image form) and the operations after the first
// power-up.  Every job is built as a job-file text and read back as one, so
// that a finding is a job a user can run.
//
// After each job, from the devices' raw pages and the report:
//   - every factory bad block reads as it left the factory (not for None,
//     which programs over bad blocks; zeros only for the schemes that fill
//     bad blocks with zeros);
//   - no page holds the AND of two different image pages (a page
//     programmed twice without an erase);
//   - no physical block holds pages of two different image blocks;
//   - a socket that passed a job whose last program no erase followed
//     holds every page of the image (but those the scheme puts its own
//     pages in place of, the blocks it switched off for programming and
//     those it leaves out by design), so that no block goes missing
//     unseen;
//   - every socket a "Write guard:" line names failed;
//   - no socket passed that did not complete every operation of the job;
//   - the module was destroyed and gave back its memory.
// A broken rule prints the job file and the report and ends the program.
//
// Input layout (missing bytes read as 0):
//   0-1  scheme identifier, big-endian (one the registry does not hold:
//        the (n % count)th registered scheme)
//   2    controller: % 3 = nand-sb, accelerated, standard
//   3    bit 0: on_failure = "stop"; bit 1: the scheme's own image form
//        (where its conformance job has one)
//   4    image blocks: % 4 + 1 (own form: % 9, 0 = the whole image)
//   5    image pages past the whole blocks: % 64 (counter pattern only)
//   6    operations after the first power-up: % 8, then one byte each
//        (% 8: power-up, id-check, erase, blank-check, program, verify,
//        read, power-down; no blank check on the standard controller,
//        where it reads the whole program area with the CPU)
//   then per socket 1-4: one byte (bits 0-1 % 3 mark style: block,
//        spare, datasheet; bit 2 with bit 3: empty socket; bits 4-6 % 5
//        bad blocks) and one byte per bad block (< 192: block % 32, else
//        block 1023 - % 64)
//   then the number of setting changes (% 16), six bytes each: which
//        setting (big-endian 16 bits; past the scheme's own settings: a
//        setting of another scheme, added), what to do (% 8: keep, drop,
//        small, near, none, scaled, device end, raw) and 32 bits of value
// The conformance run's source without its tests: its scheme settings,
// image forms and job-file lines (what this target leaves unused is no
// fault).
#define CONFORMANCE_JOBS_ONLY
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "test_conformance.cpp"
#pragma GCC diagnostic pop

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint16_t U16()
    {
        const std::uint16_t hi = U8();
        return std::uint16_t(hi << 8 | U8());
    }
    std::uint32_t U32()
    {
        const std::uint32_t hi = U16();
        return hi << 16 | U16();
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

[[noreturn]] void Finding(const std::string& what, const std::string& job, const JobReport* report)
{
    std::fprintf(stderr, "fuzz check failed: %s\n---- job file ----\n%s", what.c_str(), job.c_str());
    if (report)
        std::fprintf(stderr, "---- report ----\n%s", FormatText(*report).c_str());
    std::fflush(stderr);
    std::abort();
}

const std::vector<Scheme>& Schemes()
{
    static const std::vector<Scheme> schemes = RegisteredSchemes();
    return schemes;
}

// Every setting name the conformance jobs give some scheme, each with the
// first value given: what a job may borrow for another scheme.
const std::vector<SettingSpec>& SettingPool()
{
    static const std::vector<SettingSpec> pool = [] {
        std::vector<SettingSpec> v;
        std::set<std::string> seen;
        for (const auto& [id, setup] : Setups())
            for (const SettingSpec& s : setup.settings)
                if (seen.insert(s.name).second)
                    v.push_back(s);
        return v;
    }();
    return pool;
}

// An own-form image only where it stays small enough for the fuzzer.
constexpr std::uint32_t kMaxOwnFormBlocks = 64;

// The scheme's own image form as a file (written once per process).
const std::filesystem::path& OwnFormFile(std::uint32_t id, const SchemeSetup& setup)
{
    struct Files {
        std::map<std::uint32_t, std::filesystem::path> paths;
        ~Files()
        {
            std::error_code ec;
            for (const auto& [id, p] : paths)
                std::filesystem::remove(p, ec);
        }
    };
    static Files files;
    auto it = files.paths.find(id);
    if (it != files.paths.end())
        return it->second;
    const std::vector<std::uint8_t> image = SchemeImage(setup);
    const std::filesystem::path p = std::filesystem::temp_directory_path() /
                                    ("fuzz_job_run_" + std::to_string(id) + "_" + std::to_string(::getpid()) + ".bin");
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return files.paths[id] = p;
}

std::uint32_t Value(std::uint8_t op, std::uint32_t base, std::uint32_t raw)
{
    switch (op % 8) {
    case 2:
        return raw % 48;  // inside the few blocks the image takes
    case 3:
        return base + std::uint32_t(std::int32_t(std::int8_t(raw)));
    case 4:
        return 0xFFFFFFFFu;  // the "unused" value
    case 5:
        return std::uint32_t(std::uint64_t(base) * (raw % 33) / 16);
    case 6:
        return 1000 + raw % 40;  // around the device's end
    case 7:
        return raw;
    default:
        return base;
    }
}

const char* const kMarkStyles[3] = {"block", "spare", "datasheet"};
const char* const kControllers[3] = {"nand-sb", "accelerated", "standard"};

struct Job {
    std::string text;
    std::uint32_t scheme = 0;
    SchemeSetup setup;
};

// The job-file text of one input.
Job Decode(const std::uint8_t* data, std::size_t size)
{
    Input in(data, size);
    Job job;
    const std::vector<Scheme>& schemes = Schemes();
    const std::uint16_t want = in.U16();
    job.scheme = schemes[want % schemes.size()].first;
    for (const Scheme& s : schemes)
        if (s.first == want)
            job.scheme = want;
    job.setup = SetupOf(job.scheme);
    const SchemeSetup& setup = job.setup;

    std::string& t = job.text;
    const int controller = in.U8() % 3;
    t = "[controller]\nkind = \"" + std::string(kControllers[controller]) + "\"\n";
    const std::uint8_t flags = in.U8();
    const bool stop = flags & 1;
    const bool own_form = (flags & 2) && (setup.ubi_header || setup.image_form) &&
                          setup.image_blocks <= kMaxOwnFormBlocks;
    const std::uint8_t blocks = in.U8();
    const std::uint8_t pages = in.U8();
    std::string image = "[image]\n";
    if (own_form) {
        t = "# the image: the conformance job's image of scheme " + std::to_string(job.scheme) + "\n" + t;
        image += "file = \"" + OwnFormFile(job.scheme, setup).string() + "\"\n";
        if (blocks % 9)
            image += "size = " + std::to_string(std::uint64_t(blocks % 9) * kBlockBytes) + "\n";
    } else {
        image += "pattern = \"counter\"\nsize = " +
                 std::to_string((std::uint64_t(blocks % 4 + 1) * 64 + pages % 64) * DeviceSpec::page_bytes()) + "\n";
    }

    static const char* const kOps[8] = {"power-up", "id-check", "erase",  "blank-check",
                                        "program",  "verify",   "read",   "power-down"};
    std::string ops = "\"power-up\"";
    for (int n = in.U8() % 8; n > 0; --n) {
        const char* op = kOps[in.U8() % 8];
        // On the standard controller the CPU reads every page of the
        // program area for a blank check: seconds a job, too slow to fuzz.
        if (!(controller == 2 && std::strcmp(op, "blank-check") == 0))
            ops += std::string(", \"") + op + "\"";
    }

    struct Socket {
        bool empty;
        const char* mark_style;
        std::set<std::uint32_t> bad;
    } sockets[4];
    for (Socket& s : sockets) {
        const std::uint8_t b = in.U8();
        s.empty = (b & 0x0C) == 0x0C;
        s.mark_style = kMarkStyles[(b & 3) % 3];
        for (int n = (b >> 4 & 7) % 5; n > 0; --n) {
            const std::uint8_t v = in.U8();
            s.bad.insert(v < 192 ? v % 32u : 1023u - v % 64u);
        }
    }
    if (std::all_of(std::begin(sockets), std::end(sockets), [](const Socket& s) { return s.empty; }))
        sockets[0].empty = false;  // a job has a populated socket
    for (int n = 1; n <= 4; ++n) {
        const Socket& s = sockets[n - 1];
        std::string list;
        for (std::uint32_t blk : s.bad)
            list += (list.empty() ? "" : ", ") + std::to_string(blk);
        t += "[[socket]]\nnumber = " + std::to_string(n) + "\n" + (s.empty ? "populated = false\n" : "") +
             "mark_style = \"" + s.mark_style + "\"\nbad_blocks = [" + list + "]\n";
    }
    t += image;

    // The settings: the scheme's own, then the changes.
    std::vector<SettingSpec> settings = setup.settings;
    std::vector<bool> dropped(settings.size(), false);
    const std::vector<SettingSpec>& pool = SettingPool();
    for (int n = in.U8() % 16; n > 0; --n) {
        const std::uint16_t which = in.U16();
        const std::uint8_t op = in.U8();
        const std::uint32_t raw = in.U32();
        SettingSpec* s = nullptr;
        if (which < settings.size()) {
            s = &settings[which];
        } else if (!pool.empty()) {
            const SettingSpec& borrowed = pool[(which - settings.size()) % pool.size()];
            auto same = std::find_if(settings.begin(), settings.end(),
                                     [&](const SettingSpec& x) { return x.name == borrowed.name; });
            if (same == settings.end()) {
                settings.push_back(borrowed);
                dropped.push_back(false);
                same = settings.end() - 1;
            }
            s = &*same;
        }
        if (!s)
            continue;
        const std::size_t i = std::size_t(s - settings.data());
        dropped[i] = op % 8 == 1;
        if (const auto* v = std::get_if<std::uint32_t>(&s->value))
            s->value = Value(op, *v, raw);
    }
    t += "[settings]\n\"Bad block handling type\" = " + std::to_string(job.scheme) + "\n";
    for (std::size_t i = 0; i < settings.size(); ++i)
        if (!dropped[i])
            t += SettingLine(settings[i]);
    t += "[run]\noperations = [" + ops + "]\n";
    if (stop)
        t += "on_failure = \"stop\"\n";
    return job;
}

// ---- the checks ----

using PageBytes = std::vector<std::uint8_t>;

std::uint64_t Hash(const std::uint8_t* p, std::size_t n)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

bool All(const std::uint8_t* p, std::size_t n, std::uint8_t v)
{
    return std::all_of(p, p + n, [v](std::uint8_t b) { return b == v; });
}

std::uint64_t Head(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The main areas of the image's pages that say where they belong: every
// page holding data (not all 0xFF or all 0x00) whose main area no other
// page of the image holds.
class ImagePages {
public:
    explicit ImagePages(const std::vector<std::uint8_t>& image) : m_image(image)
    {
        const std::uint64_t pages = image.size() / DeviceSpec::page_bytes();
        std::unordered_map<std::uint64_t, int> seen;
        for (std::uint64_t i = 0; i < pages; ++i) {
            const std::uint8_t* m = Main(i);
            if (All(m, DeviceSpec::main_bytes, 0xFF) || All(m, DeviceSpec::main_bytes, 0x00))
                continue;
            ++seen[Hash(m, DeviceSpec::main_bytes)];
        }
        for (const auto& [h, n] : seen)
            m_any.insert(h);
        for (std::uint64_t i = 0; i < pages; ++i) {
            const std::uint8_t* m = Main(i);
            if (All(m, DeviceSpec::main_bytes, 0xFF) || All(m, DeviceSpec::main_bytes, 0x00))
                continue;
            const std::uint64_t h = Hash(m, DeviceSpec::main_bytes);
            if (seen[h] == 1) {
                m_by_hash[h] = i;
                m_unique.insert(i);
                m_heads.push_back({Head(m), i});
            }
        }
    }
    const std::uint8_t* Main(std::uint64_t page) const { return m_image.data() + page * DeviceSpec::page_bytes(); }
    std::uint64_t Pages() const { return m_image.size() / DeviceSpec::page_bytes(); }
    // Whether the page is one of those that say where they belong.
    bool Unique(std::uint64_t page) const { return m_unique.count(page) != 0; }

    // The image page whose main area `m` is; -1 when none is.
    std::int64_t Find(const std::uint8_t* m) const
    {
        const auto it = m_by_hash.find(Hash(m, DeviceSpec::main_bytes));
        if (it == m_by_hash.end() || std::memcmp(Main(it->second), m, DeviceSpec::main_bytes) != 0)
            return -1;
        return std::int64_t(it->second);
    }
    // Whether some image page (unique or not) holds `m`'s main area (by
    // its hash).
    bool Holds(const std::uint8_t* m) const { return m_any.count(Hash(m, DeviceSpec::main_bytes)) != 0; }
    // Two or more image pages whose AND is `m` (as a page programmed with
    // each of them in turn reads): their indexes, empty when there are none.
    std::vector<std::uint64_t> AndOf(const std::uint8_t* m) const
    {
        const std::uint64_t head = Head(m);
        std::vector<std::uint64_t> cover;
        std::vector<std::uint8_t> acc(DeviceSpec::main_bytes, 0xFF);
        for (const auto& [h, i] : m_heads) {
            if ((h & head) != head)
                continue;
            const std::uint8_t* x = Main(i);
            std::uint32_t k = 8;
            while (k < DeviceSpec::main_bytes && (x[k] & m[k]) == m[k])
                ++k;
            if (k < DeviceSpec::main_bytes)
                continue;
            cover.push_back(i);
            for (k = 0; k < DeviceSpec::main_bytes; ++k)
                acc[k] &= x[k];
        }
        if (cover.size() < 2 || std::memcmp(acc.data(), m, DeviceSpec::main_bytes) != 0)
            cover.clear();
        return cover;
    }

private:
    const std::vector<std::uint8_t>& m_image;
    std::unordered_map<std::uint64_t, std::uint64_t> m_by_hash;
    std::set<std::uint64_t> m_any;
    std::set<std::uint64_t> m_unique;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_heads;
};

std::string Where(std::uint64_t image_page)
{
    return "image block " + std::to_string(image_page / 64) + " page " + std::to_string(image_page % 64);
}

// The blocks the module knew bad on each socket (1-4), by any power-up:
// those it found and those it marked.
std::map<int, std::set<std::uint32_t>> ListedBad(const JobReport& r)
{
    std::map<int, std::set<std::uint32_t>> listed;
    for (const SocketReport& s : r.sockets) {
        listed[s.socket].insert(s.bad_blocks.begin(), s.bad_blocks.end());
        listed[s.socket].insert(s.marked_blocks.begin(), s.marked_blocks.end());
    }
    return listed;
}

// Whether the scheme leaves an image block out of a socket's device by
// design: the read-back scheme (140) gives no page of a block that any
// socket lists as bad, to the program as to the read; None programs over
// the socket's bad blocks, whose factory zeros no program can raise.
bool LeftOut(const Job& job, const JobReport& r, int socket, std::uint32_t block)
{
    const auto lists = [block](const SocketReport& s) {
        return std::count(s.bad_blocks.begin(), s.bad_blocks.end(), block) != 0;
    };
    if (job.scheme == 140)
        return std::any_of(r.sockets.begin(), r.sockets.end(), lists);
    return job.setup.clean_devices && lists(r.sockets[socket - 1]);
}

void CheckDevices(Runner& runner, const Job& job, const JobSpec& parsed, const JobReport& r,
                  const std::map<std::pair<int, std::uint32_t>, std::vector<PageBytes>>& factory)
{
    // Factory bad blocks as they left the factory.  A block with no more
    // than the datasheet's mark is left out where no power-up listed it:
    // the schemes that read their marks elsewhere (mark templates, spare
    // byte 48) do not see it by design.
    const auto listed = ListedBad(r);
    if (!job.setup.clean_devices) {
        for (const auto& [where, pages] : factory) {
            const auto l = listed.find(where.first);
            if (parsed.sockets[where.first - 1].mark_style == MarkStyle::Datasheet &&
                (l == listed.end() || !l->second.count(where.second)))
                continue;
            const sim::NandDevice* dev = runner.programmer().device(4 - where.first);
            for (std::uint32_t p = 0; p < pages.size(); ++p) {
                PageBytes page = dev->ReadPage(where.second, p);
                if (job.setup.zero_fills_bad_blocks)
                    for (std::size_t i = 0; i < page.size(); ++i)
                        if (page[i] == 0x00)
                            page[i] = pages[p][i];
                if (page != pages[p])
                    Finding("socket " + std::to_string(where.first) + ": factory bad block " +
                                std::to_string(where.second) + " page " + std::to_string(p) + " was written",
                            job.text, &r);
            }
        }
    }

    // Whether the image's pages are to be on the devices at the end: the
    // job programs, and erases nothing after its last program.
    const auto last_program = std::find(parsed.operations.rbegin(), parsed.operations.rend(), Operation::Program);
    const bool programmed = last_program != parsed.operations.rend() &&
                            std::find(parsed.operations.rbegin(), last_program, Operation::Erase) == last_program;

    const ImagePages image(runner.image());
    for (int socket = 1; socket <= 4; ++socket) {
        if (!parsed.sockets[socket - 1].populated)
            continue;
        const sim::NandDevice* dev = runner.programmer().device(4 - socket);
        const std::string skt = "socket " + std::to_string(socket) + ": ";
        std::vector<bool> found(image.Pages(), false);
        for (std::uint32_t b = 0; b < DeviceSpec::blocks; ++b) {
            std::int64_t owner = -1;
            for (std::uint32_t p = 0; p < DeviceSpec::pages_per_block; ++p) {
                if (dev->PageErased(b, p))
                    continue;
                const PageBytes page = dev->ReadPage(b, p);
                const std::uint8_t* m = page.data();
                const std::string at = "block " + std::to_string(b) + " page " + std::to_string(p);
                const std::int64_t i = image.Find(m);
                if (i >= 0) {
                    found[std::size_t(i)] = true;
                    const std::int64_t logical = i / 64;
                    if (owner >= 0 && owner != logical)
                        Finding(skt + "block " + std::to_string(b) + " holds image blocks " + std::to_string(owner) +
                                    " and " + std::to_string(logical) + " (" + at + " is " + Where(i) + ")",
                                job.text, &r);
                    owner = logical;
                    continue;
                }
                if (All(m, DeviceSpec::main_bytes, 0x00) || All(m, DeviceSpec::main_bytes, 0xFF) || image.Holds(m))
                    continue;
                const std::vector<std::uint64_t> cover = image.AndOf(m);
                if (!cover.empty()) {
                    std::string list;
                    for (std::uint64_t c : cover)
                        list += (list.empty() ? "" : ", ") + Where(c);
                    Finding(skt + at + " holds the AND of " + list + ": programmed twice", job.text, &r);
                }
            }
        }
        // A socket that passed a program holds every page of the image
        // somewhere, but those the scheme puts its own pages in place of
        // and those of the image blocks it switched off for programming
        // (outside its partitions: left out by design, whatever they hold).
        if (!programmed || r.sockets[socket - 1].result != SocketReport::Result::Pass || job.setup.sector_pages)
            continue;
        const sim::ProgrammerHost& host = runner.programmer().host();
        for (std::uint64_t i = 0; i < image.Pages(); ++i) {
            const std::pair<std::uint32_t, std::uint32_t> where(std::uint32_t(i / 64), std::uint32_t(i % 64));
            if (found[i] || !image.Unique(i) || !host.BlockEnabled(1, where.first) ||
                LeftOut(job, r, socket, where.first) ||
                std::count(job.setup.own_pages.begin(), job.setup.own_pages.end(), where))
                continue;
            Finding(skt + "passed without " + Where(i) + " anywhere on its device", job.text, &r);
        }
    }
}

void CheckReport(Runner& runner, const Job& job, const JobReport& r)
{
    // Every socket the write guard names failed.
    for (const std::string& line : r.event_log) {
        if (line.rfind("Write guard:", 0) != 0)
            continue;
        const std::size_t at = line.find("\", Skt");
        if (at == std::string::npos || at + 6 >= line.size())
            Finding("a write guard line names no socket: " + line, job.text, &r);
        const int socket = line[at + 6] - '0';
        if (socket < 1 || socket > 4 || r.sockets[socket - 1].result != SocketReport::Result::Fail)
            Finding("the write guard refused socket " + std::to_string(socket) + ", which did not fail: " + line,
                    job.text, &r);
    }
    // A socket passes only where every operation ran through: one that
    // stopped short is incomplete (or not run), never a pass, and so is
    // the job.
    std::string unfinished = r.setup_failed ? "the set-up" : "";
    for (const OperationReport& o : r.operations)
        if (unfinished.empty() && (!o.completed || o.status == OperationReport::Status::Skipped ||
                                   o.status == OperationReport::Status::Error))
            unfinished = o.name + " (" + StatusName(o.status) + ")";
    for (const SocketReport& s : r.sockets) {
        const std::string skt = "socket " + std::to_string(s.socket);
        if (!unfinished.empty() && s.result == SocketReport::Result::Pass)
            Finding(skt + " passed; the job did not complete " + unfinished, job.text, &r);
        if (s.populated == (s.result == SocketReport::Result::Empty))
            Finding(skt + " is " + ResultName(s.result) + (s.populated ? " but populated" : " but empty"), job.text,
                    &r);
        if (s.result == SocketReport::Result::Incomplete && s.stopped_at.empty())
            Finding(skt + " is incomplete and names no operation it stopped at", job.text, &r);
    }
    const bool all_passed = std::all_of(r.sockets.begin(), r.sockets.end(), [](const SocketReport& s) {
        return !s.populated || s.result == SocketReport::Result::Pass;
    });
    if (r.Passed() && (!all_passed || !unfinished.empty()))
        Finding("the job passed with a socket that did not, or an operation not completed", job.text, &r);

    if (!runner.handed_over() || !runner.destroyed())
        Finding("the module was not handed over or not destroyed", job.text, &r);
    const sim::AllocReport& alloc = runner.alloc();
    if (alloc.double_frees || alloc.foreign_frees)
        Finding("a host block freed twice or never given", job.text, &r);
    if (runner.objects_left())
        Finding(std::to_string(runner.objects_left()) + " object-buffer blocks not returned", job.text, &r);
    // An error ends its operation where it stands and the host reclaims
    // what it held: only a job without errors must give everything back.
    const bool errors = std::any_of(r.operations.begin(), r.operations.end(), [](const OperationReport& o) {
        return o.status == OperationReport::Status::Error;
    });
    if (!errors && !r.setup_failed && !alloc.leaks.empty())
        Finding(std::to_string(alloc.leaks.size()) + " host blocks never returned", job.text, &r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Job job = Decode(data, size);
    if (job.setup.pending)
        return 0;
    JobSpec parsed;
    try {
        parsed = ParseJob(job.text, "/fuzz/job.toml");
    } catch (const JobError& e) {
        return 0;  // a job the runner refuses: nothing to judge
    }
    std::map<std::pair<int, std::uint32_t>, std::vector<PageBytes>> factory;
    RunOptions options;
    const sim::ProgrammerConfig cfg = ProgrammerConfigFor(parsed);
    options.setup = [&](sim::Programmer& prog) {
        for (int socket = 1; socket <= 4; ++socket) {
            const sim::NandDevice* dev = prog.device(4 - socket);
            if (!dev)
                continue;
            for (std::uint32_t b : cfg.sockets[4 - socket].bad_blocks)
                for (std::uint32_t p = 0; p < DeviceSpec::pages_per_block; ++p)
                    factory[{socket, b}].push_back(dev->ReadPage(b, p));
        }
    };
    std::unique_ptr<Runner> runner;
    try {
        runner = std::make_unique<Runner>(parsed, options);
    } catch (const JobError&) {
        return 0;
    }
    const JobReport r = runner->Run();
    // FUZZ_JOB_RUN_SHOW=1 prints each job and its report (to read a
    // finding's or a seed's job).
    if (const char* show = std::getenv("FUZZ_JOB_RUN_SHOW"); show && *show == '1')
        std::fprintf(stderr, "---- job file ----\n%s---- report ----\n%s", job.text.c_str(), FormatText(r).c_str());
    CheckDevices(*runner, job, parsed, r, factory);
    CheckReport(*runner, job, r);
    return 0;
}
