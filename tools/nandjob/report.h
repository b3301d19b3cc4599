// What a job did: per socket, per operation, the event log and the time it
// took, as the runner collected it.  Printed for a person or as JSON.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nandjob {

// One failure of a socket: reported by the module, or found by the runner
// when the socket's read back differs from what was programmed on it.
struct FailureRecord {
    std::string operation;      // "PROGRAM", "VERIFY", ... as reported; "READ-BACK" for the runner's own
    std::uint32_t block = 0;    // the image block the failure is in (has_block)
    std::uint32_t page = 0;     // the page that failed
    std::uint32_t address = 0;  // as the module reported it
    std::uint16_t data = 0;     // the module's data word (expected value or status)
    // The address is an image block (bits 31-12) and page (bits 11-0): so it
    // is for erase, program, verify and blank check.  Other reports carry a
    // value (an ID byte's index, a scheme's code) that is shown as it is.
    bool is_address = false;
    bool has_block = true;  // false: the failing page's image block is not known
    // Where the failure is on the socket's own device: the block and page
    // the device failed (its record of programs and erases that ended with
    // the fail bit), the page it read last (verify, blank check), or the
    // block the module aimed at (a write-guard refusal); for a read back,
    // the first page it shifted out unlike what was programmed there.
    bool on_device = false;
    std::uint32_t device_block = 0;
    std::uint32_t device_page = 0;
    std::uint32_t byte = 0;  // READ-BACK: the first differing byte of the device's page
};

struct SocketReport {
    // incomplete: no failure, but some listed operation did not run to its
    // end on the socket; not run: the job ended before its operations.
    enum class Result { Pass, Fail, Empty, Incomplete, NotRun };
    int socket = 0;  // as printed on the programmer
    int dut = 0;     // 5 - socket
    bool populated = true;
    Result result = Result::Pass;
    std::string stopped_at;  // incomplete: the first listed operation it did not complete
    std::vector<FailureRecord> failures;
    // The socket's bad blocks as the module knows them: found at power-up
    // (its marks or the scheme's table), and apart those the job marked.
    std::vector<std::uint32_t> bad_blocks;
    std::vector<std::uint32_t> marked_blocks;
};

struct OperationReport {
    enum class Status { Pass, Fail, Error, Skipped };
    std::string name;  // "program"
    Status status = Status::Pass;
    int result = 0;                   // the operation's answer; -1 when an error ended it or it was skipped
    std::string error;                // "553 Missing parameter: ..." when an error ended it
    std::string note;                 // what the runner adds (read back against the image, why it was skipped)
    std::vector<int> failed_sockets;  // sockets that failed in this operation
    bool ok = true;                   // status is Pass
    // The operation ran to its end for the sockets it did not fail (a
    // failure the host was told to stop at ends it early for all).
    bool completed = true;
};

struct BusCycles {
    std::uint64_t command = 0, address = 0, data_write = 0, data_read = 0, status_poll = 0;
};

struct TimingReport {
    std::uint64_t device_us = 0;  // simulated time on the programmer
    double host_cpu_s = 0;        // CPU time of this process for the run
    BusCycles bus_cycles;
};

struct JobReport {
    std::string job;  // the job file
    std::uint32_t scheme_id = 0;
    std::string scheme_name;
    std::string controller;               // "standard", "accelerated", "nand-sb"
    std::array<SocketReport, 4> sockets;  // by socket number - 1
    std::vector<OperationReport> operations;
    std::vector<std::string> warnings;  // job settings the module never read or read as another type
    std::vector<std::string> event_log;
    TimingReport timing;
    // The job's own error, not one socket's: the module not started or not
    // destroyed, the image past the scheme's program area, or (refused) the
    // module's error before any device was touched.
    bool setup_failed = false;
    bool refused = false;
    std::string setup_error;
    std::string dump_error;  // --dump: what could not be written

    // Every populated socket passed, the job ran and its dump was written.
    bool Passed() const;
    // 0 every populated socket passed, 1 some socket did not or the run
    // failed, 2 the module refused the job before touching a device.
    int ExitCode() const { return refused ? 2 : Passed() ? 0 : 1; }
};

// The report's JSON format: raised when a field changes its meaning or goes.
constexpr int kReportFormatVersion = 1;

const char* ResultName(SocketReport::Result r);
const char* StatusName(OperationReport::Status s);

// How the report prints a failure: "PROGRAM device block 13 page 3 (image
// block 12)", "ID_CHECK device ID byte (expected 0xF1)".
std::string FailureText(const FailureRecord& f);

struct TextOptions {
    bool event_log = true;  // false: --quiet
};

// The report for a person: the scheme, one line per socket, each
// operation's result, the numbering legend, warnings, the event log, the
// timing and the overall result.
std::string FormatText(const JobReport& report, TextOptions options = TextOptions());
// The report as one JSON document.
std::string FormatJson(const JobReport& report);

}  // namespace nandjob
