// Whole production jobs of the MediaTek image schemes on the simulated
// programmer: an image built by the test, four sockets with their own
// factory bad blocks, then the devices' bytes as the job left them.
#pragma once

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mtkimages/mtk_images.h"
#include "nandjob/runner.h"

namespace mtkjob {

using Bytes = std::vector<std::uint8_t>;
using BadLists = std::array<std::vector<std::uint32_t>, 4>;  // by DUT index (socket 4 - index)

struct Result {
    nandjob::JobReport report;
    std::unique_ptr<nandjob::Runner> runner;
    // The pages of every factory bad block before the job, by (DUT index, block).
    std::map<std::pair<int, std::uint32_t>, std::vector<Bytes>> factory;

    sim::NandDevice& Device(int dut) { return *runner->programmer().device(dut); }
    // The error that ended the job ("553 text"), empty when none did.
    std::string Error() const
    {
        for (const auto& o : report.operations)
            if (!o.error.empty())
                return o.error.substr(0, o.error.rfind(" ("));
        return "";
    }
    // The job's settings the module never asked for.
    std::set<std::string> Unread() const
    {
        static const std::string kHead = "setting \"", kTail = "\" was never read by the module";
        std::set<std::string> names;
        for (const std::string& w : report.warnings)
            if (w.size() > kHead.size() + kTail.size() && w.compare(0, kHead.size(), kHead) == 0 &&
                w.compare(w.size() - kTail.size(), kTail.size(), kTail) == 0)
                names.insert(w.substr(kHead.size(), w.size() - kHead.size() - kTail.size()));
        return names;
    }
    bool AllPassed() const
    {
        for (const auto& s : report.sockets)
            if (s.result != nandjob::SocketReport::Result::Pass)
                return false;
        return Error().empty();
    }
    // No factory bad block was changed.
    bool BadBlocksKept()
    {
        for (const auto& [where, pages] : factory)
            for (std::uint32_t p = 0; p < pages.size(); ++p)
                if (Device(where.first).ReadPage(where.second, p) != pages[p])
                    return false;
        return true;
    }
    // Nothing was programmed or erased on any socket.
    bool Untouched()
    {
        for (int d = 0; d < 4; ++d)
            if (Device(d).counters().page_programs || Device(d).counters().block_erases)
                return false;
        return true;
    }
};

struct Options {
    bool stop = true;                            // the job ends at the first failure, else a failed socket is dropped
    std::vector<nandjob::Operation> operations;  // empty: power-up, erase, program, verify, power-down
    std::function<void(sim::Programmer&)> prepare;  // after the factory marks, before the job
};
inline Options GoOn()
{
    Options o;
    o.stop = false;
    return o;
}

// Runs the job with the image and the settings given.
inline Result Run(std::uint32_t scheme, const Bytes& image, const std::vector<mtkimages::Setting>& settings,
                  const BadLists& bad, Options opt = {})
{
    static std::atomic<int> serial{0};
    nandjob::JobSpec job =
        nandjob::ParseJob("[controller]\nkind = \"nand-sb\"\n[settings]\n[image]\npattern = \"ff\"\n", "mtk.toml");
    job.path = "scheme " + std::to_string(scheme);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("mtk_job_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".bin");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    job.image.file = file;
    for (int d = 0; d < 4; ++d)
        job.sockets[std::size_t(3 - d)].bad_blocks = bad[std::size_t(d)];
    job.settings.push_back({"Bad block handling type", scheme});
    for (const auto& s : settings)
        job.settings.push_back({s.name, s.value});
    job.operations = {nandjob::Operation::PowerUp, nandjob::Operation::Erase, nandjob::Operation::Program,
                      nandjob::Operation::Verify, nandjob::Operation::PowerDown};
    if (!opt.operations.empty())
        job.operations = opt.operations;
    job.stop_on_failure = opt.stop;

    Result r;
    nandjob::RunOptions options;
    options.setup = [&](sim::Programmer& prog) {
        for (int d = 0; d < 4; ++d)
            for (std::uint32_t b : bad[std::size_t(d)])
                for (std::uint32_t p = 0; p < mtkimages::kPpb; ++p)
                    r.factory[{d, b}].push_back(prog.device(d)->ReadPage(b, p));
        if (opt.prepare) {
            opt.prepare(prog);
            for (auto& [where, pages] : r.factory)
                for (std::uint32_t p = 0; p < pages.size(); ++p)
                    pages[p] = prog.device(where.first)->ReadPage(where.second, p);
        }
    };
    r.runner = std::make_unique<nandjob::Runner>(job, options);
    std::filesystem::remove(file);  // the runner holds the image now
    r.report = r.runner->Run();
    return r;
}

}  // namespace mtkjob
