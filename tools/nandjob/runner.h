// Runs a job on the simulated programmer as the host firmware would: the
// module is started, handed the host's service object (signal 3) and hands
// back its algorithm object; the host then calls Initialize and the job's
// operations from its own process, window by window of the image for the
// paged ones, and ends with signal 4.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nandjob/job_file.h"
#include "nandjob/report.h"
#include "sim/host.h"
#include "sim/loader.h"
#include "sim/programmer.h"

class CXAlgorithm;

namespace nandjob {

constexpr int kEverySocket = -1;

struct RunOptions {
    // Blocks of the image the host hands over per call of a paged operation.
    std::uint32_t window_blocks = 64;
    // Called as each operation starts (done 0), after every block it
    // walked and at its end (done = total).
    std::function<void(const char* operation, std::uint64_t done, std::uint64_t total)> progress;
    // Called once the programmer is built with the job's devices, before
    // the module is started (a test may prepare the devices further).
    std::function<void(sim::Programmer&)> setup;
    // The socket (1-4) whose device a read operation copies back; 0 leaves
    // the controller's choice; kEverySocket reads each socket in the job.
    int read_socket = kEverySocket;
    // A socket whose read back differs from what the module programmed on
    // it fails: a byte the device shifted out during the socket's read that
    // is not what was programmed there.  Pages unlike the image (a scheme's
    // own pages, pages it leaves out, image data in a block the scheme
    // switched off) are noted, not judged.  Off, every finding is only
    // noted.
    bool judge_read_back = true;
    // Keeps each socket's read back for read_back(), a device-sized copy
    // per socket.  Off, the read back is looked at window by window as it
    // arrives and not kept.
    bool keep_read_back = false;
};

// Refuses, as a JobError, what no run of the job can serve: no "Bad block
// handling type" or one the registry does not hold (nothing has run yet).
void CheckJob(const JobSpec& job);

// The programmer configuration a job asks for.
sim::ProgrammerConfig ProgrammerConfigFor(const JobSpec& job);

class Runner {
public:
    // Checks the job (CheckJob) and builds its image: a JobError when
    // either cannot be served.  A default pattern (no file, no size) is
    // built at the first power-up: it fills the scheme's program area.
    explicit Runner(const JobSpec& job, RunOptions options = RunOptions());
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Runs the whole job once.
    JobReport Run();

    // After the run: the programmer with its devices as the job left them.
    sim::Programmer& programmer() { return *m_prog; }
    const std::vector<std::uint8_t>& image() const { return m_image; }
    // What the last read operation delivered into the image (empty: no
    // read, or the read back was not kept): from the socket given (1-4), or
    // the only read with no socket.
    const std::vector<std::uint8_t>& read_back(int socket = 0) const
    {
        return m_read_back[socket >= 1 && socket <= 4 ? socket - 1 : 0];
    }
    // The host allocator at the end of the job, after the module was destroyed.
    const sim::AllocReport& alloc() const { return m_alloc; }
    // Blocks of the module's object buffer still taken after destruction.
    std::uint32_t objects_left() const { return m_objects_left; }
    // Whether the hand-over and the destruction signals were answered.
    bool handed_over() const { return m_handed_over; }
    bool destroyed() const { return m_destroyed; }

    // Writes socket1.bin .. socket4.bin into dir: each populated socket's
    // raw contents, main then spare area of every page, pages in order.
    // Each file is written under a temporary name and renamed; a socket
    // file left from an earlier run is removed for a socket not dumped.
    // Answers what could not be written (empty: every file was).
    std::string Dump(const std::filesystem::path& dir) const;

    // Whether an image block is left out of the read-back judgement: the
    // scheme switched its programming off and the image holds nothing there.
    bool UnprogrammedBlank(std::uint32_t block) const;

private:
    // Where a module's failure report is on each socket's device (by socket - 1).
    struct Location {
        bool known = false;
        std::uint32_t block = 0, page = 0;
        bool logical = true;  // the report's block is an image block (not so for a whole-device erase)
    };
    using Locations = std::array<Location, 4>;

    bool Boot(JobReport& report);
    void Shutdown(JobReport& report);
    OperationReport RunOperation(Operation op);
    void Paged(Operation op, OperationReport& rep);
    void ReadBack(OperationReport& rep);
    // One pass of a paged operation over the image, window by window;
    // `window` is called after each window with its first block and blocks.
    void Walk(Operation op, OperationReport& rep,
              const std::function<void(std::uint32_t first, std::uint32_t blocks)>& window = nullptr);
    // The first image block holding data past what the scheme programs, as
    // the text of the error; empty when the image fits.
    std::string ImagePastProgramArea();
    // Builds a default pattern to the scheme's program area, once.
    void FitDefaultImage();
    // After a power-up: the socket's bad blocks as the module found them.
    void NoteBadBlocks();
    // Called at each of the module's failure reports.
    void Locate(const sim::MisCompareCall& m);
    void CollectFailures(JobReport& report);
    void CollectVerdicts(JobReport& report);
    // CRC-32 of the job's image; the module gets pointers into the image and
    // must leave it as the job built it.
    std::uint32_t ImageCrc() const;
    // Sockets of the job not yet taken out after a failure.
    bool SocketsLeft() const;
    void Progress(std::uint64_t done);
    void CollectResults(JobReport& report);

    JobSpec m_job;
    RunOptions m_opt;
    std::unique_ptr<sim::Programmer> m_prog;
    std::unique_ptr<sim::ModuleLoader> m_loader;
    // The job's image, held with the host's service object (one copy).
    std::shared_ptr<std::vector<std::uint8_t>> m_image_p = std::make_shared<std::vector<std::uint8_t>>();
    std::vector<std::uint8_t>& m_image = *m_image_p;
    std::array<std::vector<std::uint8_t>, 4> m_read_back;
    sim::AllocReport m_alloc;
    std::uint32_t m_objects_left = 0;
    bool m_handed_over = false;
    bool m_destroyed = false;
    bool m_ran = false;
    std::uint32_t m_image_crc = 0;
    CXAlgorithm* m_alg = nullptr;
    std::array<std::vector<FailureRecord>, 4> m_read_back_failures;
    bool m_default_image = false;  // the image is a default pattern not yet built
    // By socket - 1: bad blocks found at power-up, those the scheme asked
    // to mark at the last one (marked at the first program), those marked.
    std::array<std::set<std::uint32_t>, 4> m_found_bad, m_to_mark, m_marked;
    // Per failure report of the module, in the host's order.
    std::vector<Locations> m_locations;
    std::array<std::size_t, 4> m_failed_ops_seen{};  // of each socket's device record
    // Progress of the running operation: its name, the blocks of the
    // window being walked and the blocks in all.
    const char* m_progress_op = nullptr;
    std::string m_progress_name;  // "read socket 2"
    std::uint64_t m_progress_done = 0, m_progress_limit = 0, m_progress_total = 0;
};

// Builds the runner, runs the job and answers its report.
JobReport RunJob(const JobSpec& job, RunOptions options = RunOptions());

// The registered schemes in identifier order, as (identifier, name).
std::vector<std::pair<std::uint32_t, std::string>> RegisteredSchemes();

}  // namespace nandjob
