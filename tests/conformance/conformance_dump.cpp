// Test-only tool: runs the conformance run's standard job of every scheme
// (or of the identifiers given) and writes, per scheme, what a refactoring
// must leave unchanged: each socket's raw device contents as one hash per
// block (erased blocks left out) and the report's texts (socket results,
// failures, operation results and errors, warnings, the event log).
//
//     conformance_dump OUTDIR [id...]
//
// compare_dumps.sh compares two such directories.  The jobs are the
// conformance test's own: its source is compiled into this tool so that the
// two can never drift apart.
#include "test_conformance.cpp"

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes, std::uint64_t h)
{
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

void WriteScheme(const std::filesystem::path& dir, std::uint32_t id, const std::string& name)
{
    SchemeSetup setup;
    if (auto it = Setups().find(id); it != Setups().end())
        setup = it->second;
    std::ofstream out(dir / (std::to_string(id) + ".txt"), std::ios::trunc);
    out << "scheme " << id << " " << name << "\n";
    if (setup.pending) {
        out << "pending\n";
        return;
    }
    const JobSpec job = StandardJob(id, setup);
    RunOptions options;
    options.read_socket = kEverySocket;
    Runner runner(job, options);
    if (!job.image.file.empty())
        std::filesystem::remove(job.image.file);
    const JobReport r = runner.Run();

    for (const SocketReport& s : r.sockets) {
        out << "socket " << s.socket << " " << ResultName(s.result) << " bad:";
        for (std::uint32_t b : s.bad_blocks)
            out << " " << b;
        out << "\n";
        for (const FailureRecord& f : s.failures)
            out << "  failure " << FailureText(f) << "\n";
    }
    for (const OperationReport& o : r.operations)
        out << "op " << o.name << " " << StatusName(o.status) << " " << o.result << " error=" << o.error
            << " note=" << o.note << "\n";
    if (r.setup_failed)
        out << "setup-error " << r.setup_error << "\n";
    for (const std::string& w : r.warnings)
        out << "warning " << w << "\n";
    for (const std::string& e : r.event_log)
        out << "log " << e << "\n";
    for (int socket = 1; socket <= 4; ++socket) {
        const sim::NandDevice* dev = runner.programmer().device(4 - socket);
        if (!dev)
            continue;
        const sim::NandGeometry& g = dev->geometry();
        std::uint64_t whole = 0xCBF29CE484222325ull;
        for (std::uint32_t b = 0; b < g.blocks; ++b) {
            std::uint64_t h = 0xCBF29CE484222325ull;
            bool erased = true;
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                const std::vector<std::uint8_t> page = dev->ReadPage(b, p);
                erased = erased && std::all_of(page.begin(), page.end(), [](std::uint8_t v) { return v == 0xFF; });
                h = Fnv1a(page, h);
            }
            whole = Fnv1a(
                std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&h), reinterpret_cast<std::uint8_t*>(&h) + 8),
                whole);
            if (!erased) {
                char line[64];
                std::snprintf(line, sizeof line, "block %d %u %016llx\n", socket, b,
                              static_cast<unsigned long long>(h));
                out << line;
            }
        }
        char line[64];
        std::snprintf(line, sizeof line, "device %d %016llx\n", socket, static_cast<unsigned long long>(whole));
        out << line;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [id...]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    std::set<std::uint32_t> only;
    for (int i = 2; i < argc; ++i)
        only.insert(std::uint32_t(std::strtoul(argv[i], nullptr, 0)));
    for (const auto& [id, name] : RegisteredSchemes())
        if (only.empty() || only.count(id))
            WriteScheme(dir, id, name);
    return 0;
}
