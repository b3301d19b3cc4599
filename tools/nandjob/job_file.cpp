/*
 * Turns the TOML text of a job into a JobSpec, or throws a JobError that names the key and what
 * was expected there. LoadJob reads a bounded number of bytes and passes them to ParseJob, which
 * refuses unknown top-level keys and then lets one parser per table fill in the same JobSpec. A
 * table or key that is left out keeps its default, except where a parser demands it. The device
 * table must be parsed before the sockets, because its mark style is their default. The name
 * functions at the end also supply spellings that the parsers compare with or quote in errors.
 */
#include "nandjob/job_file.h"

#include "nandjob/file.h"

#include <CLI/Error.hpp>
#include <CLI/Validators.hpp>
#include <toml++/toml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <sstream>

namespace nandjob {
namespace {

// Carries the job file's name into the errors and holds the typed readers the table parsers share.
// An absent key gives the caller's default, while a value of the wrong type is an error and never
// falls back to it. `where` is a prefix with its dot, so "device." and "read_us" are reported as
// "device.read_us".
struct Ctx {
    std::string file;

    // Since this never returns, callers may use the checked value right after the test, and a
    // function such as ParseMarkStyle can end in it without a return value.
    [[noreturn]] void fail(const std::string& key, const std::string& expected) const
    {
        throw JobError(file + ": " + key + ": expected " + expected);
    }

    // Makes a misspelt key an error; otherwise its setting would silently keep the default. It
    // stops at the first unknown key it meets. For the root table `where` is empty.
    void only_keys(const toml::table& t, const std::string& where, std::initializer_list<const char*> keys) const
    {
        for (auto&& kv : t) {
            const std::string name(kv.first.str());
            if (std::none_of(keys.begin(), keys.end(), [&](const char* n) { return name == n; })) {
                std::string list;
                for (const char* n : keys)
                    list += (list.empty() ? "" : ", ") + std::string(n);
                fail(where + name, "one of the keys " + list);
            }
        }
    }

    // The type is tested first: toml++ converts a float to an integer
    // without a range check.
    std::uint64_t uint(const toml::node& n, const std::string& key, std::uint64_t max, std::uint64_t min = 0) const
    {
        // A node of another type becomes an empty optional, which the next test refuses together
        // with the values out of range.
        const std::optional<std::int64_t> v = n.is_integer() ? n.value<std::int64_t>() : std::nullopt;
        // The sign is tested before the casts, as -1 would turn into 2^64 - 1 there.
        if (!v || *v < 0 || std::uint64_t(*v) < min || std::uint64_t(*v) > max)
            fail(key, "an integer from " + std::to_string(min) + " to " + std::to_string(max));
        return std::uint64_t(*v);
    }

    // The cast loses nothing because `max` is itself a 32-bit value. The default is returned as it
    // is, without a range check.
    std::uint32_t u32(const toml::table& t, const char* name, const std::string& where, std::uint32_t dflt,
                      std::uint32_t min = 0, std::uint32_t max = std::numeric_limits<std::uint32_t>::max()) const
    {
        const toml::node* n = t.get(name);
        return n ? std::uint32_t(uint(*n, where + name, max, min)) : dflt;
    }

    bool boolean(const toml::table& t, const char* name, const std::string& where, bool dflt) const
    {
        const toml::node* n = t.get(name);
        if (!n)
            return dflt;
        // An integer such as 1 is refused here and not taken for true. After this test the
        // optional below surely holds a value.
        if (!n->is_boolean())
            fail(where + name, "true or false");
        return *n->value<bool>();
    }

    std::string str(const toml::table& t, const char* name, const std::string& where, const std::string& dflt) const
    {
        const toml::node* n = t.get(name);
        if (!n)
            return dflt;
        if (!n->is_string())
            fail(where + name, "a string");
        return *n->value<std::string>();
    }

    // The pointer leads into the parsed root table and is valid only as long as that lives; null
    // means the table is absent. The error gives the bare name, which is the full key for a
    // top-level table.
    const toml::table* table(const toml::table& t, const char* name) const
    {
        const toml::node* n = t.get(name);
        if (!n)
            return nullptr;
        if (!n->is_table())
            fail(name, "a table");
        return n->as_table();
    }
};

// A size up to max bytes: an integer, or a text for ParseSizeText.
std::uint64_t ParseSize(const Ctx& c, const toml::node& n, const std::string& key, std::uint64_t max)
{
    const std::string expected = "a size up to " + std::to_string(max) + " bytes, such as 4096, \"64KiB\" or \"4MB\"";
    std::uint64_t v = 0;
    if (n.is_integer()) {
        const std::int64_t i = *n.value<std::int64_t>();
        if (i < 0)
            c.fail(key, expected);
        v = std::uint64_t(i);
    } else if (n.is_string()) {
        // ParseSizeText knows neither the key nor the limit, so its reason is put in brackets
        // behind the full expectation.
        try {
            v = ParseSizeText(*n.value<std::string>());
        } catch (const std::invalid_argument& e) {
            c.fail(key, expected + " (" + e.what() + ")");
        }
    } else {
        // A float, a boolean or an array ends up here; 4096.0 is not accepted for 4096.
        c.fail(key, expected);
    }
    // One bound serves both forms: with a limit of 256 MiB, "1GiB" is a valid text and fails only
    // here.
    if (v > max)
        c.fail(key, expected);
    return v;
}

// Compares with MarkStyleName, so the accepted words are the ones that function returns. A new
// style needs an entry in the list below as well as a name there, or job files cannot select it.
MarkStyle ParseMarkStyle(const Ctx& c, const toml::table& t, const std::string& where, MarkStyle dflt)
{
    const toml::node* n = t.get("mark_style");
    if (!n)
        return dflt;
    const std::string s = c.str(t, "mark_style", where, "");
    for (MarkStyle m : {MarkStyle::Datasheet, MarkStyle::Spare, MarkStyle::Block})
        if (s == MarkStyleName(m))
            return m;
    c.fail(where + "mark_style", "\"datasheet\", \"spare\" or \"block\"");
}

// Without the table JobSpec's own default stands, and a table without `kind` falls back to
// "nand-sb". The two defaults have to stay the same for both cases to mean the same controller.
void ParseController(const Ctx& c, const toml::table& root, JobSpec& job)
{
    const toml::table* t = c.table(root, "controller");
    if (!t)
        return;
    c.only_keys(*t, "controller.", {"kind"});
    std::string kind = c.str(*t, "kind", "controller.", "nand-sb");
    if (kind == "standard")
        job.controller = Controller::Standard;
    else if (kind == "accelerated")
        job.controller = Controller::Accelerated;
    else if (kind == "nand-sb")
        job.controller = Controller::NandSB;
    else
        c.fail("controller.kind", "\"standard\", \"accelerated\" or \"nand-sb\"");
}

// `mark_style` goes in as the default and comes out as the style for each socket that gives none
// of its own. It is not kept in the DeviceSpec, so ParseSockets gets it as an argument.
void ParseDevice(const Ctx& c, const toml::table& root, JobSpec& job, MarkStyle& mark_style)
{
    const toml::table* t = c.table(root, "device");
    if (!t)
        return;
    const std::string w = "device.";
    c.only_keys(*t, w,
                {"blocks", "pages_per_block", "main_bytes", "spare_bytes", "bus_width", "id", "program_us", "read_us",
                 "erase_us", "mark_style"});
    // The geometry is the module's own: a job may restate it, never change it.
    const std::pair<const char*, std::uint32_t> fixed[] = {
        {"blocks", DeviceSpec::blocks},         {"pages_per_block", DeviceSpec::pages_per_block},
        {"main_bytes", DeviceSpec::main_bytes}, {"spare_bytes", DeviceSpec::spare_bytes},
        {"bus_width", DeviceSpec::bus_width},
    };
    for (const auto& [name, value] : fixed) {
        const toml::node* n = t->get(name);
        // The type is tested before the value is read: blocks = 1024 passes, while 512 and 1024.0
        // are both refused.
        if (n && !(n->is_integer() && *n->value<std::int64_t>() == std::int64_t(value)))
            c.fail(w + name, std::to_string(value) +
                                 ": the module drives one NAND type, 1024 blocks of 64 pages of 2048 + 128 bytes "
                                 "on an 8-bit bus");
    }
    DeviceSpec& d = job.device;
    if (const toml::node* n = t->get("id")) {
        const std::string what = "an array of 2 to 8 ID bytes, such as [0x98, 0xF1, 0x80, 0x15, 0x72]";
        if (!n->is_array() || n->as_array()->size() < 2 || n->as_array()->size() > 8)
            c.fail(w + "id", what);
        // DeviceSpec starts with five default ID bytes; without the clear the job's bytes would be
        // appended to them.
        d.id.clear();
        for (const toml::node& b : *n->as_array())
            d.id.push_back(std::uint8_t(c.uint(b, w + "id", 255)));
    }
    // A second at most for a page, ten for a block erase.
    d.program_us = c.u32(*t, "program_us", w, d.program_us, 1, 1000000);
    // The present value is passed as the default, so a job without this key keeps 25. The lower
    // bound of 1 rules out a time of zero.
    d.read_us = c.u32(*t, "read_us", w, d.read_us, 1, 1000000);
    d.erase_us = c.u32(*t, "erase_us", w, d.erase_us, 1, 10000000);
    mark_style = ParseMarkStyle(c, *t, w, mark_style);
}

void ParseHost(const Ctx& c, const toml::table& root, JobSpec& job)
{
    const toml::table* t = c.table(root, "host");
    if (!t)
        return;
    c.only_keys(*t, "host.", {"work_space"});
    // The host's work space is a region of its memory, told in 32 bits.
    if (const toml::node* n = t->get("work_space"))
        job.host.work_space = ParseSize(c, *n, "host.work_space", 256ull << 20);
}

// `key` is the fault's full name, such as "socket[0].faults[1]", and its members are reported
// below it. The result records which of block and page were given, since their fallback of 0 is
// also a real number.
FaultSpec ParseFault(const Ctx& c, const toml::node& n, const std::string& key, const DeviceSpec& d)
{
    if (!n.is_table())
        c.fail(key, "a table such as { kind = \"erase-fail\", block = 40 }");
    const toml::table& t = *n.as_table();
    const std::string w = key + ".";
    c.only_keys(t, w, {"kind", "block", "page", "byte", "bit"});
    FaultSpec f;
    // A missing kind reads as an empty string, matches no name and is reported like a wrong one.
    std::string kind = c.str(t, "kind", w, "");
    if (kind == "program-fail")
        f.kind = FaultSpec::Kind::ProgramFail;
    else if (kind == "erase-fail")
        f.kind = FaultSpec::Kind::EraseFail;
    else if (kind == "bitflip")
        f.kind = FaultSpec::Kind::BitFlip;
    else if (kind == "stuck-busy")
        f.kind = FaultSpec::Kind::StuckBusy;
    else if (kind == "mark-change")
        f.kind = FaultSpec::Kind::MarkChange;
    else
        c.fail(w + "kind", "\"program-fail\", \"erase-fail\", \"bitflip\", \"stuck-busy\" or \"mark-change\"");
    // The limits are the last valid indices: block 1023, page 63, byte 2048 + 128 - 1 = 2175 (so
    // the spare area can be addressed too) and bit 7.
    f.block = c.u32(t, "block", w, 0, 0, d.blocks - 1);
    f.page = c.u32(t, "page", w, 0, 0, d.pages_per_block - 1);
    f.byte = c.u32(t, "byte", w, 0, 0, d.page_bytes() - 1);
    f.bit = c.u32(t, "bit", w, 0, 0, d.bus_width - 1);
    // Only stuck-busy may leave out the block, and then applies to every block. The test asks for
    // the key, not the value, so block = 0 counts as given.
    bool needs_block = f.kind != FaultSpec::Kind::StuckBusy;
    if (needs_block && !t.get("block"))
        c.fail(w + "block", "the block of the fault");
    if (f.kind == FaultSpec::Kind::BitFlip && !t.get("page"))
        c.fail(w + "page", "the page of the bit flip");
    f.any_block = !t.get("block");
    // A program-fail fault with block = 40 and no page gets any_page = true; its `page` stays 0
    // and does not mean page 0.
    f.any_page = !t.get("page");
    return f;
}

void ParseSockets(const Ctx& c, const toml::table& root, JobSpec& job, MarkStyle mark_style)
{
    // All four sockets get their number and the device's mark style first, so one the job does not
    // list is still complete. It also stays populated, as that is SocketSpec's default.
    for (int i = 0; i < 4; ++i) {
        job.sockets[i].number = i + 1;
        job.sockets[i].mark_style = mark_style;
    }
    const toml::node* n = root.get("socket");
    if (!n)
        return;
    // This guarantees that each element is a table, which the unchecked as_table() in the loop
    // relies on.
    if (!n->is_array_of_tables())
        c.fail("socket", "an array of tables ([[socket]])");
    bool seen[4] = {};
    int idx = 0;
    for (const toml::node& e : *n->as_array()) {
        const toml::table& t = *e.as_table();
        // The index counts the entries in file order from 0 and is not the socket number: the
        // first entry may have number = 3 and is still reported as "socket[0]".
        const std::string w = "socket[" + std::to_string(idx++) + "].";
        c.only_keys(t, w, {"number", "populated", "bad_blocks", "random_bad_blocks", "seed", "mark_style", "faults"});
        if (!t.get("number"))
            c.fail(w + "number", "the socket number, 1 to 4");
        std::uint32_t number = c.u32(t, "number", w, 0, 1, 4);
        // A second entry for a socket would add its bad blocks and faults to the first one's and
        // overwrite other values, so it is refused.
        if (seen[number - 1])
            c.fail(w + "number", "each socket listed once");
        seen[number - 1] = true;
        // A reference into the job, so the lines below change the socket in place; number 3 is
        // sockets[2].
        SocketSpec& s = job.sockets[number - 1];
        s.populated = c.boolean(t, "populated", w, s.populated);
        s.mark_style = ParseMarkStyle(c, t, w, s.mark_style);
        if (const toml::node* b = t.get("bad_blocks")) {
            if (!b->is_array())
                c.fail(w + "bad_blocks", "an array of block numbers");
            // Numbers are stored in the order given and repeats are kept, so [5, 5] gives two
            // entries.
            for (const toml::node& v : *b->as_array())
                s.bad_blocks.push_back(std::uint32_t(c.uint(v, w + "bad_blocks", job.device.blocks - 1)));
        }
        s.random_bad_blocks = c.u32(t, "random_bad_blocks", w, 0, 0, job.device.blocks);
        // TOML integers are signed 64-bit, so this maximum shuts out negative seeds only.
        if (const toml::node* sd = t.get("seed"))
            s.seed = c.uint(*sd, w + "seed", std::numeric_limits<std::int64_t>::max());
        if (const toml::node* f = t.get("faults")) {
            if (!f->is_array())
                c.fail(w + "faults", "an array of fault tables");
            int k = 0;
            for (const toml::node& v : *f->as_array())
                s.faults.push_back(ParseFault(c, v, w + "faults[" + std::to_string(k++) + "]", job.device));
        }
    }
}

// `path` is the job file's own path; a relative image name is resolved against its directory, not
// the working directory.
void ParseImage(const Ctx& c, const toml::table& root, JobSpec& job, const std::filesystem::path& path)
{
    const toml::table* t = c.table(root, "image");
    if (!t)
        return;
    const std::string w = "image.";
    c.only_keys(*t, w, {"file", "pattern", "size", "seed", "spare"});
    ImageSpec& im = job.image;
    if (t->get("file") && t->get("pattern"))
        c.fail("image", "either file or pattern, not both");
    // The file itself is opened once, when the image is built (BuildImage).
    if (t->get("file")) {
        const std::string file = c.str(*t, "file", w, "");
        if (file.empty())
            c.fail("image.file", "the name of an image file (leave file out for a pattern)");
        std::filesystem::path p(file);
        // For the job /jobs/a.toml the name "img.bin" becomes /jobs/img.bin.
        im.file = p.is_absolute() ? p : path.parent_path() / p;
    }
    // With a file given the pattern key is absent, so this sets the counter pattern, which
    // BuildImage ignores when `file` is not empty.
    std::string pattern = c.str(*t, "pattern", w, "counter");
    if (pattern == "counter")
        im.pattern = ImageSpec::Pattern::Counter;
    else if (pattern == "random")
        im.pattern = ImageSpec::Pattern::Random;
    else if (pattern == "ff")
        im.pattern = ImageSpec::Pattern::Ff;
    else
        c.fail("image.pattern", "\"counter\", \"random\" or \"ff\"");
    // Has to come before the size, whose limit depends on unit_bytes(): 1024 * 64 * 2176 =
    // 142606336 bytes with spare areas, 1024 * 64 * 2048 = 134217728 without.
    im.spare = c.boolean(*t, "spare", w, im.spare);
    if (const toml::node* n = t->get("size")) {
        im.size = ParseSize(c, *n, "image.size",
                            std::uint64_t(DeviceSpec::blocks) * DeviceSpec::pages_per_block * im.unit_bytes());
        // A size of 0 is ImageSpec's default; a job file asks for the
        // default by leaving size out.
        if (im.size == 0)
            c.fail("image.size", "a size of at least 1 byte (leave size out for the default)");
    }
    if (const toml::node* n = t->get("seed"))
        im.seed = c.uint(*n, "image.seed", std::numeric_limits<std::int64_t>::max());
}

// The table is required but may be empty. Names are taken over unchecked and in the table's
// iteration order; the TOML type decides whether a setting holds a 32-bit value or bytes.
void ParseSettings(const Ctx& c, const toml::table& root, JobSpec& job)
{
    const toml::table* t = c.table(root, "settings");
    if (!t)
        c.fail("settings", "a [settings] table");
    for (auto&& [k, v] : *t) {
        const std::string key = "settings.\"" + std::string(k.str()) + "\"";
        SettingSpec s;
        s.name = std::string(k.str());
        if (v.is_integer()) {
            // Accepts -2147483648 to 4294967295, the signed and the unsigned 32-bit range
            // together. The cast then turns -1 into 0xFFFFFFFF.
            auto i = v.value<std::int64_t>();
            // Negative values are taken as their 32-bit two's complement.
            if (*i < std::numeric_limits<std::int32_t>::min() || *i > std::int64_t(0xFFFFFFFF))
                c.fail(key, "a 32-bit value");
            s.value = std::uint32_t(*i);
        } else if (v.is_boolean()) {
            s.value = std::uint32_t(*v.value<bool>() ? 1 : 0);
        } else if (v.is_string()) {
            std::string str = *v.value<std::string>();
            // The characters are copied without a terminating zero, so "abc" gives three bytes.
            // The flag below is what tells it from an array of the same bytes.
            s.value = std::vector<std::uint8_t>(str.begin(), str.end());
            s.text = true;
        } else if (v.is_array()) {
            std::vector<std::uint8_t> bytes;
            for (const toml::node& b : *v.as_array())
                bytes.push_back(std::uint8_t(c.uint(b, key, 255)));
            s.value = bytes;
        } else {
            c.fail(key, "an integer, a string or an array of bytes");
        }
        job.settings.push_back(std::move(s));
    }
}

// Every operation that touches the devices runs on powered devices: after a
// power-up, with no power-down since.  Before the first power-up no socket
// has a bad-block list, so nothing keeps an erase or a program off its
// factory-bad blocks.
void CheckPowered(const Ctx& c, const std::vector<Operation>& operations)
{
    // The power-down that switched the devices off, as its place in the list
    // (1-based); 0: none yet.
    std::size_t off_at = 0;
    // Starts false, so the list must begin with a power-up. A further power-up while powered is
    // accepted and changes nothing.
    bool powered = false;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const Operation op = operations[i];
        if (op == Operation::PowerUp) {
            powered = true;
            continue;
        }
        // For power-up, power-down, read the error names operation 3 as the one refused and
        // operation 2 as the cause. A power-down without power is refused as well.
        if (!powered) {
            const std::string what = "\"power-up\" before \"" + std::string(OperationName(op)) + "\" (operation " +
                                     std::to_string(i + 1) + " of the list): ";
            c.fail("run.operations",
                   what + (off_at ? "\"power-down\" (operation " + std::to_string(off_at) +
                                        ") switched the devices off"
                                  : "the devices are not powered up yet"));
        }
        if (op == Operation::PowerDown) {
            powered = false;
            off_at = i + 1;
        }
    }
}

void ParseRun(const Ctx& c, const toml::table& root, JobSpec& job)
{
    // Serves as the table of names and, in this order, as the default list of operations.
    // Reordering the entries would change what a job without `operations` does.
    static const std::pair<const char*, Operation> ops[] = {
        {"power-up", Operation::PowerUp}, {"id-check", Operation::IdCheck},
        {"erase", Operation::Erase},      {"blank-check", Operation::BlankCheck},
        {"program", Operation::Program},  {"verify", Operation::Verify},
        {"read", Operation::Read},        {"power-down", Operation::PowerDown},
    };
    const toml::table* t = c.table(root, "run");
    if (!t || !t->get("operations")) {
        for (const auto& o : ops)
            job.operations.push_back(o.second);
    }
    // The default list needs no CheckPowered, as it starts with power-up and ends with its only
    // power-down.
    if (!t)
        return;
    c.only_keys(*t, "run.", {"operations", "on_failure"});
    if (const toml::node* n = t->get("operations")) {
        if (!n->is_array() || n->as_array()->empty())
            c.fail("run.operations", "an array of one or more operation names");
        for (const toml::node& e : *n->as_array()) {
            auto s = e.value<std::string>();
            // `s` is empty for an element that is not a string; testing it first avoids reading an
            // empty optional, and the search then ends without a match.
            auto it = std::find_if(std::begin(ops), std::end(ops), [&](const auto& o) { return s && *s == o.first; });
            if (!e.is_string() || it == std::end(ops))
                c.fail("run.operations", "operations among \"power-up\", \"id-check\", \"erase\", \"blank-check\", "
                                         "\"program\", \"verify\", \"read\", \"power-down\"");
            job.operations.push_back(it->second);
        }
    }
    std::string f = c.str(*t, "on_failure", "run.", "continue");
    if (f == "stop")
        job.stop_on_failure = true;
    else if (f != "continue")
        c.fail("run.on_failure", "\"continue\" or \"stop\"");
    // Runs on the finished list, so an unknown name anywhere in it is reported before a wrong
    // order.
    CheckPowered(c, job.operations);
}

}  // namespace

JobSpec ParseJob(const std::string& text, const std::filesystem::path& path)
{
    Ctx c{path.string()};
    toml::table root;
    try {
        // The path only labels the source for the parser; nothing is read from it here.
        root = toml::parse(text, path.string());
    } catch (const toml::parse_error& e) {
        std::ostringstream os;
        // A syntax error has no key to name, so the line number takes its place in the message.
        os << path.string() << ": line " << e.source().begin.line << ": expected valid TOML (" << e.description()
           << ")";
        throw JobError(os.str());
    }
    c.only_keys(root, "", {"controller", "device", "host", "socket", "image", "settings", "run"});
    JobSpec job;
    job.path = path;
    MarkStyle mark_style = MarkStyle::Block;
    ParseController(c, root, job);
    ParseDevice(c, root, job, mark_style);
    ParseHost(c, root, job);
    ParseSockets(c, root, job, mark_style);
    // Sockets are populated by default, so this fails only when the job sets populated = false for
    // all four.
    if (std::none_of(job.sockets.begin(), job.sockets.end(), [](const SocketSpec& s) { return s.populated; }))
        c.fail("socket", "at least one populated socket");
    ParseImage(c, root, job, path);
    ParseSettings(c, root, job);
    ParseRun(c, root, job);
    return job;
}

// Checks the type and size of the opened file before reading, then checks the length actually
// read, because a pipe does not tell its length in advance.
JobSpec LoadJob(const std::filesystem::path& path)
{
    const std::string where = path.string() + ": file: expected ";
    // A pipe or a device is read too (a job may come from a process), never
    // past the bound.
    OpenFile file(path);
    if (file.error())
        throw JobError(where + "a readable job file");
    // A directory can be opened for reading on POSIX systems, so a successful open does not rule
    // one out.
    if (S_ISDIR(file.status().st_mode))
        throw JobError(where + "a job file, not a directory");
    const std::string too_large = where + "a job file of at most " + std::to_string(kJobFileMaxBytes) + " bytes";
    if (S_ISREG(file.status().st_mode) && std::uint64_t(file.status().st_size) > kJobFileMaxBytes)
        throw JobError(too_large);
    std::vector<std::uint8_t> text;
    // Asks for one byte more than allowed to tell a full file from one too long: 1048576 bytes
    // pass, and a 1048577th shows that the limit is exceeded. Reading stops there even if a pipe
    // would go on.
    if (!file.Read(kJobFileMaxBytes + 1, text))
        throw JobError(where + "a readable job file (" + std::strerror(file.error()) + ")");
    // Catches pipes and devices, and also a regular file that grew after its size was taken.
    if (text.size() > kJobFileMaxBytes)
        throw JobError(too_large);
    return ParseJob(std::string(text.begin(), text.end()), path);
}

// CheckPowered quotes these names in its errors, so they have to match the spellings ParseRun
// accepts. The "?" is reached only by a value outside the enumeration.
const char* OperationName(Operation op)
{
    switch (op) {
    case Operation::PowerUp:
        return "power-up";
    case Operation::IdCheck:
        return "id-check";
    case Operation::Erase:
        return "erase";
    case Operation::BlankCheck:
        return "blank-check";
    case Operation::Program:
        return "program";
    case Operation::Verify:
        return "verify";
    case Operation::Read:
        return "read";
    case Operation::PowerDown:
        return "power-down";
    }
    return "?";
}

// Changing a string here also changes what ParseMarkStyle accepts in job files.
const char* MarkStyleName(MarkStyle s)
{
    switch (s) {
    case MarkStyle::Datasheet:
        return "datasheet";
    case MarkStyle::Spare:
        return "spare";
    case MarkStyle::Block:
        return "block";
    }
    return "?";
}

std::uint64_t ParseSizeText(const std::string& text)
{
    std::string s = text;
    try {
        // CLI11 rewrites `s` in place as a plain number of bytes, "64KiB" becoming "65536";
        // `false` makes "kb" count as 1024 too. Failure may come as a returned text or as an
        // exception, and both leave here as std::invalid_argument.
        const std::string error = CLI::AsSizeValue(false)(s);
        if (!error.empty())
            throw std::invalid_argument(error);
    } catch (const CLI::ValidationError& e) {
        throw std::invalid_argument(e.what());
    }
    // The parser leaves a plain number as it was: it must be digits alone.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        throw std::invalid_argument(text + " is not a size");
    // strtoull sets errno on overflow but does not clear it on success, so an older ERANGE would
    // be mistaken for a failure.
    errno = 0;
    // The digit test above has kept out signs and blanks, which strtoull would accept. On overflow
    // it returns the largest value, which is also a valid result, so only errno tells:
    // 99999999999999999999 is refused that way.
    const unsigned long long v = std::strtoull(s.c_str(), nullptr, 10);
    if (errno == ERANGE)
        throw std::invalid_argument(text + " is too large");
    return v;
}

// Returns the same spellings that ParseController compares with, but that function has its own
// copies, so a changed name has to be changed in both.
const char* ControllerName(Controller c)
{
    switch (c) {
    case Controller::Standard:
        return "standard";
    case Controller::Accelerated:
        return "accelerated";
    case Controller::NandSB:
        return "nand-sb";
    }
    return "?";
}

}  // namespace nandjob
