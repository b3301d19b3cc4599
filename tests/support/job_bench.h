// Production jobs of one scheme on the simulated programmer, built in code
// the way a job file would give them: four sockets with their factory bad
// blocks, a counter image, the scheme's settings and the operations.  A
// second job can start from the devices a first one left (a second
// power-up of the same devices), with or without their factory marks.
// Also the partition settings of the partition schemes, and a record of
// the factory bad blocks that a job must leave as it found them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "nandjob/runner.h"
#include "image_page.h"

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

// One partition of the "QMP Partition n" settings: its first and last
// device block and the image blocks it holds.
struct QmpPart {
    u32 start, end, length;
};

// "QMP Partition 1" .. "QMP Partition 16" Start, End and Length: `parts`
// first, the rest unused (0xFFFFFFFF, 0xFFFFFFFF, 0).  With `attributes`,
// each partition also gets its "Attribute", 0xFFFFFFFF past the list.
inline std::vector<nandjob::SettingSpec> QmpPartitions(const std::vector<QmpPart>& parts,
                                                       const std::vector<u32>& attributes = {})
{
    constexpr u32 kUnused = 0xFFFFFFFF;
    std::vector<nandjob::SettingSpec> v;
    for (u32 n = 1; n <= 16; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n) + " ";
        const QmpPart q = n <= parts.size() ? parts[n - 1] : QmpPart{kUnused, kUnused, 0};
        v.push_back({p + "Start", q.start});
        v.push_back({p + "End", q.end});
        v.push_back({p + "Length", q.length});
        if (!attributes.empty())
            v.push_back({p + "Attribute", n <= attributes.size() ? attributes[n - 1] : kUnused});
    }
    return v;
}

// One partition of the "ALG_MBBS: Partition i" settings: its first device
// block, the image blocks it holds and the device blocks it spans.
struct MbbsPart {
    u32 start, length, size;
};

// "ALG_MBBS: Partition 0" .. Start, Length and Size, one set per part.
inline std::vector<nandjob::SettingSpec> MbbsPartitions(const std::vector<MbbsPart>& parts)
{
    std::vector<nandjob::SettingSpec> v;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string p = "ALG_MBBS: Partition " + std::to_string(i) + " ";
        v.push_back({p + "Start", parts[i].start});
        v.push_back({p + "Length", parts[i].length});
        v.push_back({p + "Size", parts[i].size});
    }
    return v;
}

// Every page of each socket's factory bad blocks as the job's set-up found
// them (record from RunOptions::setup), to check after the job that none
// of them was written.
class FactoryPages {
public:
    using Pages = std::vector<Bytes>;

    // Records the blocks `bad` of socket `socket`'s device.
    template <class Blocks>
    void Record(sim::Programmer& prog, int socket, const Blocks& bad)
    {
        const sim::NandDevice* dev = prog.device(DutIndex(socket));
        for (u32 b : bad) {
            Pages& pages = m_pages[{socket, b}];
            pages.clear();
            for (u32 p = 0; p < 64; ++p)
                pages.push_back(dev->ReadPage(b, p));
        }
    }
    // The same for every socket: `bad` by socket number - 1.
    template <class BySocket>
    void RecordAll(sim::Programmer& prog, const BySocket& bad)
    {
        for (int socket = 1; socket <= 4; ++socket)
            Record(prog, socket, bad[socket - 1]);
    }

    // The pages recorded for a block, or nullptr when it was not recorded.
    const Pages* Find(int socket, u32 block) const
    {
        const auto it = m_pages.find({socket, block});
        return it == m_pages.end() ? nullptr : &it->second;
    }
    // The first page of a recorded block that `dev` now holds otherwise;
    // -1 when the block is unchanged.
    int ChangedPage(const sim::NandDevice& dev, int socket, u32 block) const
    {
        const Pages& pages = m_pages.at({socket, block});
        for (u32 p = 0; p < pages.size(); ++p)
            if (dev.ReadPage(block, p) != pages[p])
                return int(p);
        return -1;
    }

    // Every recorded page is unchanged on `prog`'s devices.
    void ExpectKept(sim::Programmer& prog) const
    {
        for (const auto& [where, pages] : m_pages)
            for (u32 p = 0; p < pages.size(); ++p)
                EXPECT_EQ(prog.device(DutIndex(where.first))->ReadPage(where.second, p), pages[p])
                    << "socket " << where.first << " bad block " << where.second << " page " << p;
    }

private:
    std::map<std::pair<int, u32>, Pages> m_pages;
};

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

// The layout of a counter job image.
constexpr testsupport::PageLayout kImageLayout{64, kPageBytes};

inline Bytes Slice(const Bytes& b, u32 at, u32 n)
{
    return Bytes(b.begin() + at, b.begin() + at + n);
}

}  // namespace jobbench
