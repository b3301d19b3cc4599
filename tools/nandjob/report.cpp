#include "nandjob/report.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <sstream>

namespace nandjob {

bool JobReport::Passed() const
{
    if (setup_failed)
        return false;
    for (const SocketReport& s : sockets) {
        if (s.result == SocketReport::Result::Fail)
            return false;
    }
    return true;
}

const char* ResultName(SocketReport::Result r)
{
    switch (r) {
    case SocketReport::Result::Pass:
        return "pass";
    case SocketReport::Result::Fail:
        return "fail";
    case SocketReport::Result::Empty:
        return "empty";
    }
    return "?";
}

const char* StatusName(OperationReport::Status s)
{
    switch (s) {
    case OperationReport::Status::Pass:
        return "pass";
    case OperationReport::Status::Fail:
        return "fail";
    case OperationReport::Status::Error:
        return "error";
    case OperationReport::Status::Skipped:
        return "skipped";
    }
    return "?";
}

namespace {

// A person reads the first few failures of a socket; JSON has them all.
constexpr std::size_t kFailuresShown = 8;

// The module's first ID-check address for the extra ID bytes.
constexpr std::uint32_t kExtraIdAddress = 0xED00;

std::string BlockList(const std::vector<std::uint32_t>& blocks)
{
    if (blocks.empty())
        return "none";
    std::string s;
    for (std::uint32_t b : blocks)
        s += (s.empty() ? "" : ", ") + std::to_string(b);
    return s;
}

std::string SocketList(const std::vector<int>& sockets)
{
    std::string s;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        s += (i == 0 ? "" : i + 1 == sockets.size() ? " and " : ", ") + std::to_string(sockets[i]);
    return (sockets.size() == 1 ? "socket " : "sockets ") + s;
}

std::string Hex(std::uint32_t v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*" PRIX32, digits, v);
    return buf;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Printf(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

}  // namespace

std::string FailureText(const FailureRecord& f)
{
    if (f.operation == "READ-BACK")
        return Printf("READ-BACK block %" PRIu32 " page %" PRIu32 " differs from what was programmed at byte %" PRIu32,
                      f.block, f.page, f.byte);
    if (f.is_address)
        return Printf("%s block %" PRIu32 " page %" PRIu32 " (address 0x%08" PRIX32 ", data 0x%04X)",
                      f.operation.c_str(), f.block, f.page, f.address, unsigned(f.data));
    if (f.operation == "ID_CHECK") {
        const std::string expected = "(expected " + Hex(f.data, 2) + ")";
        if (f.address == 0)
            return "ID_CHECK maker ID byte " + expected;
        if (f.address == 1)
            return "ID_CHECK device ID byte " + expected;
        if (f.address >= kExtraIdAddress && f.address < kExtraIdAddress + 10)
            return "ID_CHECK extra ID byte " + std::to_string(f.address - kExtraIdAddress + 1) + " " + expected;
    }
    return f.operation + " (value " + Hex(f.address, 8) + ", data " + Hex(f.data, 4) + ")";
}

std::string FormatText(const JobReport& r, TextOptions options)
{
    std::ostringstream os;
    if (!r.job.empty())
        os << "Job " << r.job << "\n";
    if (!r.scheme_name.empty() || r.scheme_id)
        os << "Scheme " << r.scheme_id << " \"" << r.scheme_name << "\" on the " << r.controller << " controller\n";
    if (r.setup_failed)
        os << "Job not run: " << r.setup_error << "\n";
    bool program_failures = false;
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
                os << (i ? ", " : "") << FailureText(s.failures[i]);
            if (s.failures.size() > kFailuresShown)
                os << ", and " << s.failures.size() - kFailuresShown << " more";
        }
        for (const FailureRecord& f : s.failures)
            program_failures = program_failures || f.operation == "PROGRAM";
        os << "\n";
    }
    if (!r.operations.empty()) {
        os << "Operations:\n";
        for (const OperationReport& o : r.operations) {
            os << "  " << o.name << ": " << StatusName(o.status);
            if (!o.error.empty())
                os << ": " << o.error;
            else if (o.status == OperationReport::Status::Fail && !o.failed_sockets.empty())
                os << ": " << SocketList(o.failed_sockets) << " failed";
            else if (o.status == OperationReport::Status::Fail)
                os << ": answer " << o.result;
            if (!o.note.empty())
                os << " (" << o.note << ")";
            os << "\n";
        }
    }
    if (!r.warnings.empty()) {
        os << "Warnings:\n";
        for (const std::string& w : r.warnings)
            os << "  " << w << "\n";
    }
    os << "Numbering: socket n (1-4, as printed on the programmer) is DUT 5 - n. The event log names sockets "
          "(\"Skt4\", \"SKT 4\" and \"DUT4\" are socket 4); \"Dut#k\" in its bit-error lines is DUT index k, "
          "socket 4 - k.\n";
    if (program_failures)
        os << "Program status: the module reads a page's status when it starts the next page, so a PROGRAM "
              "failure at page n is a failure of page n - 1 (page 64: the block's last page; page 0: the last "
              "page of the block before; address 0: the status at the end of the pass).\n";
    if (options.event_log) {
        os << "Event log:\n";
        for (const std::string& line : r.event_log)
            os << "  " << line << "\n";
    }
    const BusCycles& c = r.timing.bus_cycles;
    os << Printf("Timing: %" PRIu64 ".%06" PRIu64 " s of device time; bus cycles: %" PRIu64 " command, %" PRIu64
                 " address, %" PRIu64 " data write, %" PRIu64 " data read, %" PRIu64
                 " status poll; %.3f s of host CPU\n",
                 r.timing.device_us / 1000000, r.timing.device_us % 1000000, c.command, c.address, c.data_write,
                 c.data_read, c.status_poll, r.timing.host_cpu_s);
    std::vector<int> failed;
    for (const SocketReport& s : r.sockets)
        if (s.result == SocketReport::Result::Fail)
            failed.push_back(s.socket);
    os << "Result: " << (r.Passed() ? "pass" : "fail");
    if (!failed.empty())
        os << " (" << SocketList(failed) << ")";
    os << "\n";
    return os.str();
}

std::string FormatJson(const JobReport& r)
{
    using nlohmann::json;
    json sockets = json::array();
    for (const SocketReport& s : r.sockets) {
        json failures = json::array();
        for (const FailureRecord& f : s.failures) {
            json j = {{"operation", f.operation}, {"text", FailureText(f)}};
            if (f.operation == "READ-BACK") {
                j["block"] = f.block;
                j["page"] = f.page;
                j["byte"] = f.byte;
            } else {
                j["address"] = f.address;
                j["data"] = f.data;
                if (f.is_address) {
                    j["block"] = f.block;
                    j["page"] = f.page;
                }
            }
            failures.push_back(j);
        }
        sockets.push_back({{"socket", s.socket},
                           {"dut", s.dut},
                           {"populated", s.populated},
                           {"result", ResultName(s.result)},
                           {"failures", failures},
                           {"bad_blocks", s.bad_blocks}});
    }
    json ops = json::array();
    for (const OperationReport& o : r.operations) {
        json op = {{"name", o.name},
                   {"result", StatusName(o.status)},
                   {"answer", o.result},
                   {"failed_sockets", o.failed_sockets}};
        if (!o.error.empty())
            op["error"] = o.error;
        if (!o.note.empty())
            op["note"] = o.note;
        ops.push_back(op);
    }
    const BusCycles& c = r.timing.bus_cycles;
    json doc = {{"job", r.job},
                {"result", r.Passed() ? "pass" : "fail"},
                {"scheme", {{"id", r.scheme_id}, {"name", r.scheme_name}}},
                {"controller", r.controller},
                {"sockets", sockets},
                {"operations", ops},
                {"warnings", r.warnings},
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
