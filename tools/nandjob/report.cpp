#include "nandjob/report.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace nandjob {

int JobReport::ExitCode() const
{
    for (const SocketReport& s : sockets) {
        if (s.result == SocketReport::Result::Fail)
            return 1;
    }
    return setup_failed ? 1 : 0;
}

const char* ResultName(SocketReport::Result r)
{
    switch (r) {
    case SocketReport::Result::Pass: return "pass";
    case SocketReport::Result::Fail: return "fail";
    case SocketReport::Result::Empty: return "empty";
    }
    return "?";
}

namespace {

// A person reads the first few failures of a socket; JSON has them all.
constexpr std::size_t kFailuresShown = 8;

std::string BlockList(const std::vector<std::uint32_t>& blocks)
{
    if (blocks.empty())
        return "none";
    std::string s;
    for (std::uint32_t b : blocks)
        s += (s.empty() ? "" : ", ") + std::to_string(b);
    return s;
}

std::string Failure(const FailureRecord& f)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s block %" PRIu32 " page %" PRIu32 " (address 0x%08" PRIX32 ", data 0x%04X)",
                  f.operation.c_str(), f.block, f.page, f.address, unsigned(f.data));
    return buf;
}

}  // namespace

std::string FormatText(const JobReport& r)
{
    std::ostringstream os;
    if (!r.job.empty())
        os << "Job " << r.job << "\n";
    if (r.setup_failed)
        os << "Job not run: " << r.setup_error << "\n";
    for (const SocketReport& s : r.sockets) {
        os << "Socket " << s.socket << " (DUT " << s.dut << "): " << ResultName(s.result);
        if (s.result == SocketReport::Result::Empty) {
            os << "\n";
            continue;
        }
        os << "; bad blocks: " << BlockList(s.bad_blocks);
        if (!s.failures.empty()) {
            os << "; " << s.failures.size() << (s.failures.size() == 1 ? " failure: " : " failures: ");
            for (std::size_t i = 0; i < s.failures.size() && i < kFailuresShown; ++i)
                os << (i ? ", " : "") << Failure(s.failures[i]);
            if (s.failures.size() > kFailuresShown)
                os << ", and " << s.failures.size() - kFailuresShown << " more";
        }
        os << "\n";
    }
    if (!r.operations.empty()) {
        os << "Operations:\n";
        for (const OperationReport& o : r.operations) {
            os << "  " << o.name << ": ";
            if (!o.error.empty())
                os << "error " << o.error;
            else
                os << "result " << o.result << (o.ok ? "" : ", failed");
            if (!o.note.empty())
                os << " (" << o.note << ")";
            os << "\n";
        }
    }
    os << "Event log:\n";
    for (const std::string& line : r.event_log) {
        std::string l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        os << "  " << l << "\n";
    }
    const BusCycles& c = r.timing.bus_cycles;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "Timing: %" PRIu64 ".%06" PRIu64 " s of device time; bus cycles: %" PRIu64 " command, %" PRIu64
                  " address, %" PRIu64 " data write, %" PRIu64 " data read, %" PRIu64
                  " status poll; %.3f s of host CPU\n",
                  r.timing.device_us / 1000000, r.timing.device_us % 1000000, c.command, c.address,
                  c.data_write, c.data_read, c.status_poll, r.timing.host_cpu_s);
    os << buf;
    return os.str();
}

std::string FormatJson(const JobReport& r)
{
    using nlohmann::json;
    json sockets = json::array();
    for (const SocketReport& s : r.sockets) {
        json failures = json::array();
        for (const FailureRecord& f : s.failures)
            failures.push_back({{"operation", f.operation},
                                {"block", f.block},
                                {"page", f.page},
                                {"address", f.address},
                                {"data", f.data}});
        sockets.push_back({{"socket", s.socket},
                           {"dut", s.dut},
                           {"populated", s.populated},
                           {"result", ResultName(s.result)},
                           {"failures", failures},
                           {"bad_blocks", s.bad_blocks}});
    }
    json ops = json::array();
    for (const OperationReport& o : r.operations) {
        json op = {{"name", o.name}, {"result", o.result}};
        if (!o.error.empty())
            op["error"] = o.error;
        if (!o.note.empty())
            op["note"] = o.note;
        ops.push_back(op);
    }
    const BusCycles& c = r.timing.bus_cycles;
    json doc = {{"sockets", sockets},
                {"operations", ops},
                {"event_log", r.event_log},
                {"timing",
                 {{"device_us", r.timing.device_us},
                  {"host_cpu_s", r.timing.host_cpu_s},
                  {"bus_cycles",
                   {{"command", c.command},
                    {"address", c.address},
                    {"data_write", c.data_write},
                    {"data_read", c.data_read},
                    {"status_poll", c.status_poll}}}}}};
    if (r.setup_failed)
        doc["error"] = r.setup_error;
    // Event-log text is the module's; keep invalid bytes from breaking the dump.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace nandjob
