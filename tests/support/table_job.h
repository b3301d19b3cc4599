// Production jobs of the table-writing schemes on the simulated programmer,
// with an image as large as the device (or as long as a job asks): the job
// runs through the module as the host runs it, and the test then reads the
// four devices' bytes.
//
// The image holds the counter pattern (nandjob::CounterByte) in the main
// area of the image blocks a job names and is erased (0xFF) elsewhere;
// "Skip Free Pages" keeps the erased pages from taking bus time.  Factory
// bad blocks carry 0x00 over the whole spare area of pages 0 and 1, so that
// a scheme finds them whichever spare byte it reads the mark from (or, on
// request, over the whole of those pages).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "job_bench.h"
#include "nandjob/image.h"
#include "nandjob/runner.h"

namespace tablejob {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using Bytes = std::vector<u8>;
using Lists = std::array<std::set<u32>, 4>;  // by socket number - 1

using jobbench::MbbsPart;
using jobbench::MbbsPartitions;
using jobbench::QmpPart;
using jobbench::QmpPartitions;

constexpr u32 kBlocks = 1024;
constexpr u32 kPages = 64;
constexpr u32 kMain = 2048;
constexpr u32 kPageBytes = 2176;

// What the pages of one physical block must hold: true when `got` is right
// for page `page`.
using PageCheck = std::function<bool(u32 page, const Bytes& got)>;
using Layout = std::map<u32, PageCheck>;  // by physical block

struct Job {
    u32 scheme = 0;
    std::vector<nandjob::SettingSpec> settings;  // besides the scheme and "Skip Free Pages"
    Lists bad;                                   // factory bad blocks, by socket number - 1
    std::set<u32> data_blocks;                   // image blocks that carry the pattern
    // Programmed, then powered up again as a device that comes back.
    std::vector<nandjob::Operation> operations = {nandjob::Operation::PowerUp, nandjob::Operation::Erase,
                                                  nandjob::Operation::Program, nandjob::Operation::PowerDown,
                                                  nandjob::Operation::PowerUp};
    u32 work_space = 0;  // bytes of host work space
    // Factory bad blocks read 0x00 over the whole of pages 0 and 1, for
    // schemes that look for the mark in the main area.
    bool zero_mark_pages = false;
    u32 image_blocks = kBlocks;  // the image's length
};

inline std::set<u32> Blocks(u32 first, u32 last)
{
    std::set<u32> s;
    for (u32 b = first; b <= last; ++b)
        s.insert(b);
    return s;
}

// An image page as the job's image holds it.
inline Bytes JobImagePage(const Job& job, u32 block, u32 page)
{
    Bytes p(kPageBytes, 0xFF);
    if (job.data_blocks.count(block))
        for (u32 i = 0; i < kMain; ++i)
            p[i] = nandjob::CounterByte(block, page, i);
    return p;
}

// The pages of image block `logical`, unchanged.
inline PageCheck ImageBlock(const Job& job, u32 logical)
{
    return [&job, logical](u32 page, const Bytes& got) { return got == JobImagePage(job, logical, page); };
}

class TableRun {
public:
    explicit TableRun(const Job& job) : m_job(job)
    {
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("table_job_" + std::to_string(job.scheme) + "_" +
                                            std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                                            std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".bin");
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            for (u32 b = 0; b < job.image_blocks; ++b)
                for (u32 p = 0; p < kPages; ++p) {
                    const Bytes page = JobImagePage(job, b, p);
                    out.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
                }
        }
        nandjob::JobSpec parsed = nandjob::ParseJob("[controller]\nkind = \"nand-sb\"\n[settings]\n[image]\nfile = \"" +
                                                        file.string() + "\"\n",
                                                    "table_job.toml");
        for (int s = 0; s < 4; ++s)
            parsed.sockets[s].bad_blocks.assign(job.bad[s].begin(), job.bad[s].end());
        parsed.settings.push_back({"Bad block handling type", job.scheme});
        parsed.settings.push_back({"Skip Free Pages", 1u});
        parsed.settings.insert(parsed.settings.end(), job.settings.begin(), job.settings.end());
        parsed.operations = job.operations;
        nandjob::RunOptions options;
        options.setup = [this](sim::Programmer& prog) {
            if (m_job.work_space)
                prog.host().SetWorkSpace(m_job.work_space);
            for (int socket = 1; socket <= 4; ++socket) {
                sim::NandDevice* dev = prog.device(jobbench::DutIndex(socket));
                for (u32 b : m_job.bad[socket - 1]) {
                    for (u32 p = 0; p < 2; ++p) {
                        Bytes page = dev->ReadPage(b, p);
                        std::fill(page.begin() + (m_job.zero_mark_pages ? 0 : kMain), page.end(), 0x00);
                        dev->WritePage(b, p, page);
                    }
                }
            }
            m_factory.RecordAll(prog, m_job.bad);
        };
        runner = std::make_unique<nandjob::Runner>(parsed, options);
        std::filesystem::remove(file);  // the runner holds the image now
        report = runner->Run();
    }

    sim::NandDevice& Device(int socket) { return *runner->programmer().device(jobbench::DutIndex(socket)); }
    Bytes Page(int socket, u32 block, u32 page) { return Device(socket).ReadPage(block, page); }

    bool Passed(int socket) const { return report.sockets[socket - 1].result == nandjob::SocketReport::Result::Pass; }
    // The errors that ended operations, one line each.
    std::string Errors() const
    {
        std::string s;
        for (const nandjob::OperationReport& o : report.operations)
            if (!o.error.empty())
                s += o.name + ": " + o.error + "\n";
        return s;
    }

    // The bad-block lists the module posted at its n-th power-up (from 0):
    // "Skt<socket> bad blocks= <count> b, b," (a long line comes in pieces
    // of 85 characters, cut anywhere).
    Lists PowerUpLists(int n) const
    {
        Lists lists;
        int seen[4] = {};
        const auto& log = report.event_log;
        for (std::size_t i = 0; i < log.size(); ++i) {
            int socket = 0;
            if (std::sscanf(log[i].c_str(), "Skt%d bad blocks=", &socket) != 1 || socket < 1 || socket > 4)
                continue;
            if (seen[socket - 1]++ != n)
                continue;
            std::string l = log[i];
            while (i + 1 < log.size() && !log[i + 1].empty() &&
                   log[i + 1].find_first_not_of("0123456789, ") == std::string::npos)
                l += log[++i];
            const std::size_t close = l.find('>');
            std::size_t at = close == std::string::npos ? l.size() : close + 1;
            while (at < l.size()) {
                const std::size_t comma = l.find(',', at);
                if (comma == std::string::npos)
                    break;
                lists[socket - 1].insert(u32(std::stoul(l.substr(at, comma - at))));
                at = comma + 1;
            }
        }
        return lists;
    }

    // Every power-up of the job found each socket's factory bad blocks; a
    // socket that failed has left the job, so the later power-ups do not
    // scan it.
    void ExpectFactoryLists() const
    {
        const auto power_ups =
            std::count(m_job.operations.begin(), m_job.operations.end(), nandjob::Operation::PowerUp);
        for (int n = 0; n < power_ups; ++n) {
            Lists expected = m_job.bad;
            for (int s = 1; s <= 4 && n > 0; ++s)
                if (runner->programmer().host().SocketFailed(s))
                    expected[s - 1].clear();
            EXPECT_EQ(PowerUpLists(n), expected) << "power-up " << n;
        }
    }

    // Checks a socket's whole device against the layout: `expect` judges
    // every page of each block the layout programs; all other blocks are
    // erased, and the factory bad blocks still hold what they held when
    // they left the factory.
    void ExpectDevice(int socket, const Layout& expect)
    {
        SCOPED_TRACE("socket " + std::to_string(socket));
        sim::NandDevice& dev = Device(socket);
        int reported = 0;
        for (u32 b = 0; b < kBlocks && reported < 8; ++b) {
            const bool bad = m_factory.Find(socket, b) != nullptr;
            const auto it = expect.find(b);
            if (bad && it != expect.end())
                ADD_FAILURE() << "the layout puts data into factory bad block " << b << (++reported, "");
            if (bad) {
                if (const int p = m_factory.ChangedPage(dev, socket, b); p >= 0) {
                    ADD_FAILURE() << "factory bad block " << b << " page " << p << " was written";
                    ++reported;
                }
                continue;
            }
            for (u32 p = 0; p < kPages; ++p) {
                if (it == expect.end()) {
                    if (!dev.PageErased(b, p)) {
                        ADD_FAILURE() << "block " << b << " page " << p << " is outside the layout but programmed";
                        ++reported;
                        break;
                    }
                } else if (!it->second(p, dev.ReadPage(b, p))) {
                    ADD_FAILURE() << "block " << b << " page " << p << " differs from the layout";
                    ++reported;
                    break;
                }
            }
        }
    }

    std::unique_ptr<nandjob::Runner> runner;
    nandjob::JobReport report;

private:
    Job m_job;
    jobbench::FactoryPages m_factory;
};

// The n-th good block (from 0) counted up from `from`, skipping `bad`.
inline u32 GoodUp(const std::set<u32>& bad, u32 from, u32 n)
{
    u32 b = from;
    for (;;) {
        while (bad.count(b))
            ++b;
        if (n-- == 0)
            return b;
        ++b;
    }
}

// The n-th good block (from 0) counted down from `from`.
inline u32 GoodDown(const std::set<u32>& bad, u32 from, u32 n)
{
    u32 b = from;
    for (;;) {
        while (bad.count(b))
            --b;
        if (n-- == 0)
            return b;
        --b;
    }
}

}  // namespace tablejob
