// What a job did: per socket, per operation, the event log and the time it
// took, as the runner collected it.  Printed for a person or as JSON.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nandjob {

// One failure the module reported for a socket.
struct FailureRecord {
    std::string operation;  // "PROGRAM", "VERIFY", ...
    std::uint32_t block = 0;
    std::uint32_t page = 0;
    std::uint32_t address = 0;  // block in bits 31-12, page in bits 11-0
    std::uint16_t data = 0;
};

struct SocketReport {
    enum class Result { Pass, Fail, Empty };
    int socket = 0;  // as printed on the programmer
    int dut = 0;     // 5 - socket
    bool populated = true;
    Result result = Result::Pass;
    std::vector<FailureRecord> failures;
    std::vector<std::uint32_t> bad_blocks;  // blocks that carry a bad-block mark after the job
};

struct OperationReport {
    std::string name;   // "program"
    int result = 0;     // the operation's answer; -1 when an error ended it
    std::string error;  // "553 Missing parameter: ..." when an error ended it
    std::string note;   // what the runner found besides (read back against the image)
    bool ok = true;     // the answer means success (ID check: 1, the others: 0)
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
    std::array<SocketReport, 4> sockets;  // by socket number - 1
    std::vector<OperationReport> operations;
    std::vector<std::string> event_log;
    TimingReport timing;
    bool setup_failed = false;  // the job never reached its operations
    std::string setup_error;

    // 0 every populated socket passed, 1 some socket failed.
    int ExitCode() const;
};

const char* ResultName(SocketReport::Result r);

// The report for a person: one line per socket, the event log, the timing.
std::string FormatText(const JobReport& report);
// The report as one JSON document.
std::string FormatJson(const JobReport& report);

}  // namespace nandjob
