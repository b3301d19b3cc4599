// Runs a job on the simulated programmer as the host firmware would: the
// module is started, handed the host's service object (signal 3) and hands
// back its algorithm object; the host then calls Initialize and the job's
// operations from its own process, window by window of the image for the
// paged ones, and ends with signal 4.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "sim/host.h"
#include "sim/loader.h"
#include "sim/programmer.h"

class CXAlgorithm;

namespace nandjob {

struct RunOptions {
    // Blocks of the image the host hands over per call of a paged operation.
    std::uint32_t window_blocks = 64;
    // Called before the first and after every window of a paged operation.
    std::function<void(const char* operation, std::uint64_t done, std::uint64_t total)> progress;
    // Called once the programmer is built with the job's devices, before
    // the module is started (a test may prepare the devices further).
    std::function<void(sim::Programmer&)> setup;
};

// The programmer configuration a job asks for.
sim::ProgrammerConfig ProgrammerConfigFor(const JobSpec& job);

class Runner {
public:
    explicit Runner(const JobSpec& job, RunOptions options = RunOptions());
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Runs the whole job once.
    JobReport Run();

    // After the run: the programmer with its devices as the job left them.
    sim::Programmer& programmer() { return *m_prog; }
    const std::vector<std::uint8_t>& image() const { return m_image; }
    // What the last read operation delivered into the image (empty: no read).
    const std::vector<std::uint8_t>& read_back() const { return m_read_back; }
    // The host allocator at the end of the job, after the module was destroyed.
    const sim::AllocReport& alloc() const { return m_alloc; }
    // Blocks of the module's object buffer still taken after destruction.
    std::uint32_t objects_left() const { return m_objects_left; }
    // Whether the hand-over and the destruction signals were answered.
    bool handed_over() const { return m_handed_over; }
    bool destroyed() const { return m_destroyed; }

    // Writes socket1.bin .. socket4.bin into dir: each populated socket's
    // raw contents, main then spare area of every page, pages in order.
    void Dump(const std::filesystem::path& dir) const;

    // Bad-block marks on a socket's device now (socket 1-4).
    std::vector<std::uint32_t> MarkedBadBlocks(int socket) const;

private:
    bool Boot(JobReport& report);
    void Shutdown(JobReport& report);
    void RunOperation(Operation op, JobReport& report);
    OperationReport Paged(Operation op);

    JobSpec m_job;
    RunOptions m_opt;
    std::unique_ptr<sim::Programmer> m_prog;
    std::unique_ptr<sim::ModuleLoader> m_loader;
    std::vector<std::uint8_t> m_image;
    std::vector<std::uint8_t> m_read_back;
    sim::AllocReport m_alloc;
    std::uint32_t m_objects_left = 0;
    bool m_handed_over = false;
    bool m_destroyed = false;
    bool m_ran = false;
    CXAlgorithm* m_alg = nullptr;
};

// Builds the runner, runs the job and answers its report.
JobReport RunJob(const JobSpec& job, RunOptions options = RunOptions());

// The registered schemes in registration order, as (identifier, name).
std::vector<std::pair<std::uint32_t, std::string>> RegisteredSchemes();

}  // namespace nandjob
