// Production jobs of one scheme on the simulated programmer, built in code
// the way a job file would give them: four sockets with their factory bad
// blocks, a counter image, the scheme's settings and the operations.  A
// second job can start from the devices a first one left (a second
// power-up of the same devices), with or without their factory marks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "nandjob/runner.h"

namespace jobbench {

using u32 = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;
// Factory bad blocks by socket number - 1 (socket 1 = DUT 4).
using BadBySocket = std::array<std::vector<u32>, 4>;

constexpr u32 kPageBytes = 2176;
constexpr u32 kBlockBytes = kPageBytes * 64;

inline int DutIndex(int socket)
{
    return 4 - socket;
}

// A job of the given scheme: counter image of `image_blocks` blocks, the
// settings, power-up, erase, program, verify and power-down.
inline nandjob::JobSpec Job(u32 scheme, const BadBySocket& bad, u32 image_blocks,
                            const std::vector<nandjob::SettingSpec>& settings)
{
    nandjob::JobSpec job =
        nandjob::ParseJob("[controller]\nkind = \"nand-sb\"\n[settings]\n[image]\npattern = \"counter\"\nsize = " +
                              std::to_string(std::uint64_t(image_blocks) * kBlockBytes) + "\n",
                          "job.toml");
    for (int s = 0; s < 4; ++s)
        job.sockets[s].bad_blocks = bad[s];
    job.settings.push_back({"Bad block handling type", scheme});
    job.settings.insert(job.settings.end(), settings.begin(), settings.end());
    using nandjob::Operation;
    job.operations = {Operation::PowerUp, Operation::Program, Operation::Verify, Operation::PowerDown};
    return job;
}

inline std::string Errors(const nandjob::JobReport& r)
{
    std::string s;
    for (const auto& o : r.operations)
        if (!o.error.empty())
            s += o.name + ": " + o.error + "\n";
    return s;
}

// Every operation without error and every socket passed, nothing reported.
inline void ExpectAllPassed(const nandjob::JobReport& r)
{
    EXPECT_EQ(Errors(r), "") << nandjob::FormatText(r);
    for (const auto& o : r.operations)
        EXPECT_TRUE(o.ok) << o.name << "\n" << nandjob::FormatText(r);
    for (const auto& s : r.sockets) {
        EXPECT_EQ(s.result, nandjob::SocketReport::Result::Pass) << "socket " << s.socket;
        EXPECT_TRUE(s.failures.empty()) << "socket " << s.socket << "\n" << nandjob::FormatText(r);
    }
}

inline bool Logged(const nandjob::JobReport& r, const std::string& text)
{
    return std::any_of(r.event_log.begin(), r.event_log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// Options whose set-up gives each device what `from` holds: every page
// that is not erased, except those of the blocks in `unmarked` (by socket
// number - 1), which are left erased (a bad block without its mark).
inline nandjob::RunOptions SameDevices(nandjob::Runner& from, const BadBySocket& unmarked = {})
{
    nandjob::RunOptions o;
    o.setup = [&from, unmarked](sim::Programmer& to) {
        sim::Programmer& src = from.programmer();
        for (int socket = 1; socket <= 4; ++socket) {
            const int dut = DutIndex(socket);
            const sim::NandDevice* dev = src.device(dut);
            const auto& skip = unmarked[socket - 1];
            for (u32 b = 0; b < 1024; ++b) {
                if (std::find(skip.begin(), skip.end(), b) != skip.end())
                    continue;
                for (u32 p = 0; p < 64; ++p)
                    if (!dev->PageErased(b, p))
                        to.WritePage(dut, b, p, dev->ReadPage(b, p));
            }
        }
    };
    return o;
}

// The image page (block, page) of a counter job image.
inline Bytes ImagePage(const std::vector<std::uint8_t>& image, u32 block, u32 page)
{
    const auto at = image.begin() + (std::size_t(block) * 64 + page) * kPageBytes;
    return Bytes(at, at + kPageBytes);
}

inline Bytes Slice(const Bytes& b, u32 at, u32 n)
{
    return Bytes(b.begin() + at, b.begin() + at + n);
}

}  // namespace jobbench
