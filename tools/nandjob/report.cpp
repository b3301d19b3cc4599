/*
 * Turns a collected JobReport into the program's output, either lines for a person or one JSON
 * document, and derives the overall verdict from it. Both formatters read the report without
 * changing it and build a string; no state is kept between calls. They share FailureText,
 * ResultName, StatusName and Passed, so the two outputs agree on wording and verdict. They differ
 * in escaping: the text form sends job and module text through Shown, while the JSON form hands
 * strings to the library as they are. The report has to be complete before formatting, dump_error
 * included, because Passed reads it as well.
 */
#include "nandjob/report.h"

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <sstream>

namespace nandjob {

// The single source of the verdict: ExitCode and both formatters call it. An empty socket does not
// count against the job, so four empty sockets with no error set still give true. Incomplete and
// NotRun count as not passed, just like Fail.
bool JobReport::Passed() const
{
    if (setup_failed || refused || !dump_error.empty())
        return false;
    for (const SocketReport& s : sockets) {
        if (s.result != SocketReport::Result::Pass && s.result != SocketReport::Result::Empty)
            return false;
    }
    return true;
}

// These words go into the text report and also into the JSON field "result", so rewording one
// changes what a JSON reader sees.
const char* ResultName(SocketReport::Result r)
{
    switch (r) {
    case SocketReport::Result::Pass:
        return "pass";
    case SocketReport::Result::Fail:
        return "fail";
    case SocketReport::Result::Empty:
        return "empty";
    case SocketReport::Result::Incomplete:
        return "incomplete";
    case SocketReport::Result::NotRun:
        return "not run";
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, which
    // lets a compiler warn when a new enumerator is left out.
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

// `digits` is a minimum, not a limit: Hex(0xF1, 4) gives 0x00F1, and Hex(0x1234, 2) gives 0x1234.
// The widest use here, eight digits, takes 11 bytes with prefix and terminator and fits the
// buffer.
std::string Hex(std::uint32_t v, int digits)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*" PRIX32, digits, v);
    return buf;
}

// Text as the report prints it: control characters (C0, DEL, C1) and
// bytes that are no UTF-8 shown as escapes, so that no text of a job or
// the module breaks a line or drives the terminal.  With `indent`, a line
// feed starts a new line with that indentation instead.
std::string Shown(const std::string& text, const char* indent = nullptr)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n' && indent) {
            out += "\n";
            out += indent;
            continue;
        }
        // A CR LF pair counts as one line break: the CR is dropped here and the LF is handled on
        // the next turn. A CR on its own is still escaped below.
        if (c == '\r' && indent && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
            continue;
        }
        // A whole UTF-8 sequence of a printable character passes.
        const std::size_t len = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        // The length test comes first, so text[i + 1] is read only when the sequence lies inside
        // the string. C2 followed by 80 to 9F encodes a C1 control character, which must be
        // escaped although its encoding is well formed.
        bool whole = len && i + len <= text.size() && !(c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
        // Each following byte must have the form 10xxxxxx; the first that does not ends the loop.
        for (std::size_t k = 1; whole && k < len; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole) {
            out.append(text, i, len);
            // The loop's own ++i supplies the last step over the sequence.
            i += len - 1;
            continue;
        }
        // Only this one byte is escaped, and the next is examined afresh, so a broken sequence
        // does not swallow the text after it. Byte 0x1B becomes \x1B: Hex gives "0x1B" and
        // substr(2) drops its prefix.
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : "\\x" + Hex(c, 2).substr(2);
    }
    return out;
}

std::string BlockList(const std::vector<std::uint32_t>& blocks)
{
    if (blocks.empty())
        return "none";
    std::string s;
    for (std::uint32_t b : blocks)
        s += (s.empty() ? "" : ", ") + std::to_string(b);
    return s;
}

// Gives "socket 2", "sockets 1 and 3" or "sockets 1, 3 and 4". The test for the first element
// precedes the one for the last, so a single socket gets no "and". An empty list would give just
// "sockets ", so callers check for that first.
std::string SocketList(const std::vector<int>& sockets)
{
    std::string s;
    for (std::size_t i = 0; i < sockets.size(); ++i)
        s += (i == 0 ? "" : i + 1 == sockets.size() ? " and " : ", ") + std::to_string(sockets[i]);
    return (sockets.size() == 1 ? "socket " : "sockets ") + s;
}

// The attribute makes the compiler check the arguments against the format string. It sits on a
// separate declaration because GCC does not accept it in this place on a definition.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Output longer than 255 characters is cut off, so keep unbounded text out of the arguments.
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

// The order of the tests matters. READ-BACK comes first because the runner leaves is_address unset
// in its own records, which would otherwise fall through to the generic form. Next come address
// reports with a known device place, then those without one, then ID checks. The result is not
// escaped here; FormatText does that.
std::string FailureText(const FailureRecord& f)
{
    std::string device;
    if (f.on_device) {
        device = Printf("device block %" PRIu32, f.device_block);
        // An erase works on whole blocks, so a page number would say nothing.
        if (f.operation != "ERASE")
            device += Printf(" page %" PRIu32, f.device_page);
    }
    if (f.operation == "READ-BACK") {
        // The device judges what it shifts out: its own place comes first.
        const std::string where = f.on_device ? device
                                              : Printf("block %" PRIu32 " page %" PRIu32, f.block, f.page);
        std::string s = Printf("READ-BACK %s differs from what was programmed at byte %" PRIu32, where.c_str(), f.byte);
        // The runner's read-back records set has_block to false, since the device knows only its
        // own block, and the suffix is then left out.
        if (f.on_device && f.has_block)
            s += Printf(" (image block %" PRIu32 ")", f.block);
        return s;
    }
    if (f.is_address && f.on_device)
        return f.operation + " " + device + (f.has_block ? Printf(" (image block %" PRIu32 ")", f.block) : "");
    // With no device place known, the raw address is printed beside its decoded parts: 0x0000C003
    // is block 12 page 3.
    if (f.is_address)
        return Printf("%s block %" PRIu32 " page %" PRIu32 " (address 0x%08" PRIX32 ", data 0x%04X)",
                      f.operation.c_str(), f.block, f.page, f.address, unsigned(f.data));
    if (f.operation == "ID_CHECK") {
        const std::string expected = "(expected " + Hex(f.data, 2) + ")";
        if (f.address == 0)
            return "ID_CHECK maker ID byte " + expected;
        if (f.address == 1)
            return "ID_CHECK device ID byte " + expected;
        // Counted from 1 for the reader: address 0xED02 is extra ID byte 3. An ID_CHECK address
        // outside the known ones falls through to the generic line below.
        if (f.address >= kExtraIdAddress && f.address < kExtraIdAddress + 10)
            return "ID_CHECK extra ID byte " + std::to_string(f.address - kExtraIdAddress + 1) + " " + expected;
    }
    return f.operation + " (value " + Hex(f.address, 8) + ", data " + Hex(f.data, 4) + ")";
}

std::string FormatText(const JobReport& r, TextOptions options)
{
    std::ostringstream os;
    if (!r.job.empty())
        os << "Job " << Shown(r.job) << "\n";
    if (!r.scheme_name.empty())
        os << "Scheme " << r.scheme_id << " \"" << Shown(r.scheme_name) << "\" on the " << r.controller
           << " controller\n";
    // Refusal is tested first because it also fills setup_error and needs its own wording.
    if (r.refused)
        os << "Job refused by the module before any device was touched: " << Shown(r.setup_error, "  ") << "\n";
    else if (r.setup_failed)
        os << "Job error: " << Shown(r.setup_error, "  ") << "\n";
    for (const SocketReport& s : r.sockets) {
        os << "Socket " << s.socket << " (DUT " << s.dut << "): " << ResultName(s.result);
        if (s.result == SocketReport::Result::Incomplete)
            os << " (stopped at " << s.stopped_at << ")";
        // These sockets have no findings to show, so their line ends after the result.
        if (s.result == SocketReport::Result::Empty || s.result == SocketReport::Result::NotRun) {
            os << "\n";
            continue;
        }
        os << "; bad blocks: " << BlockList(s.bad_blocks);
        if (!s.marked_blocks.empty())
            os << "; marked bad by the job: " << BlockList(s.marked_blocks);
        if (!s.failures.empty()) {
            os << "; " << s.failures.size() << (s.failures.size() == 1 ? " failure: " : " failures: ");
            for (std::size_t i = 0; i < s.failures.size() && i < kFailuresShown; ++i)
                os << (i ? ", " : "") << Shown(FailureText(s.failures[i]));
            // With 11 failures, eight are printed, followed by ", and 3 more".
            if (s.failures.size() > kFailuresShown)
                os << ", and " << s.failures.size() - kFailuresShown << " more";
        }
        os << "\n";
    }
    if (!r.operations.empty()) {
        os << "Operations:\n";
        for (const OperationReport& o : r.operations) {
            os << "  " << o.name << ": " << StatusName(o.status);
            // The most specific reason wins: an error's text, then the sockets that failed, and
            // the bare answer only when a failure names no socket.
            if (!o.error.empty())
                os << ": " << Shown(o.error, "    ");
            else if (o.status == OperationReport::Status::Fail && !o.failed_sockets.empty())
                os << ": " << SocketList(o.failed_sockets) << " failed";
            else if (o.status == OperationReport::Status::Fail)
                os << ": answer " << o.result;
            if (!o.note.empty())
                os << " (" << Shown(o.note, "    ") << ")";
            os << "\n";
        }
    }
    if (!r.warnings.empty()) {
        os << "Warnings:\n";
        for (const std::string& w : r.warnings)
            os << "  " << Shown(w) << "\n";
    }
    if (!r.dump_error.empty())
        os << "Dump: " << Shown(r.dump_error) << "\n";
    os << "Numbering: socket n (1-4, as printed on the programmer) is DUT 5 - n. The event log names sockets "
          "(\"Skt4\", \"SKT 4\" and \"DUT4\" are socket 4); \"Dut#k\" in its bit-error lines is DUT index k, "
          "socket 4 - k.\n";
    if (options.event_log) {
        os << "Event log:\n";
        for (const std::string& line : r.event_log)
            os << "  " << Shown(line, "    ") << "\n";
    }
    const BusCycles& c = r.timing.bus_cycles;
    // Whole microseconds are split by integer division, and %06 keeps the leading zeros of the
    // fraction: 1000050 prints as 1.000050.
    os << Printf("Timing: %" PRIu64 ".%06" PRIu64 " s of device time; bus cycles: %" PRIu64 " command, %" PRIu64
                 " address, %" PRIu64 " data write, %" PRIu64 " data read, %" PRIu64
                 " status poll; %.3f s of host CPU\n",
                 r.timing.device_us / 1000000, r.timing.device_us % 1000000, c.command, c.address, c.data_write,
                 c.data_read, c.status_poll, r.timing.host_cpu_s);
    // Why the job did not pass: the sockets by their result, the job's own error.
    std::string why;
    // A socket has one result, so it appears in at most one group. Failed sockets are listed
    // without a word of their own: "sockets 1 and 3; socket 4 incomplete".
    for (SocketReport::Result result :
         {SocketReport::Result::Fail, SocketReport::Result::Incomplete, SocketReport::Result::NotRun}) {
        std::vector<int> sockets;
        for (const SocketReport& s : r.sockets)
            if (s.result == result)
                sockets.push_back(s.socket);
        if (!sockets.empty())
            why += (why.empty() ? "" : "; ") + SocketList(sockets) +
                   (result == SocketReport::Result::Fail ? "" : std::string(" ") + ResultName(result));
    }
    if (r.refused || r.setup_failed)
        why += std::string(why.empty() ? "" : "; ") + (r.refused ? "the job was refused" : "a job error");
    if (!r.dump_error.empty())
        why += std::string(why.empty() ? "" : "; ") + "the dump was not written";
    os << "Result: " << (r.Passed() ? "pass" : "fail");
    if (!r.Passed() && !why.empty())
        os << " (" << why << ")";
    os << "\n";
    return os.str();
}

std::string FormatJson(const JobReport& r)
{
    using nlohmann::json;
    // Made an array explicitly: a default-constructed json value is null, and an empty list would
    // then print as null instead of [].
    json sockets = json::array();
    for (const SocketReport& s : r.sockets) {
        json failures = json::array();
        // All failures are written, without the limit of the text report.
        for (const FailureRecord& f : s.failures) {
            // The library turns a braced list of pairs that each start with a string into an
            // object; an element of another shape would make the whole list an array.
            json j = {{"operation", f.operation}, {"text", FailureText(f)}};
            // A read-back is the runner's own finding and carries no address or data word from the
            // module, so the keys are omitted instead of showing zeros.
            if (f.operation != "READ-BACK") {
                j["address"] = f.address;
                j["data"] = f.data;
            }
            // Block and page mean something only for these records. An unknown image block is left
            // out, so a reader must not take a missing "block" for block 0.
            if (f.is_address || f.operation == "READ-BACK") {
                if (f.has_block)
                    j["block"] = f.block;
                j["page"] = f.page;
            }
            if (f.operation == "READ-BACK")
                j["byte"] = f.byte;
            if (f.on_device) {
                j["device_block"] = f.device_block;
                j["device_page"] = f.device_page;
            }
            failures.push_back(j);
        }
        json socket = {{"socket", s.socket},
                       {"dut", s.dut},
                       {"populated", s.populated},
                       {"result", ResultName(s.result)},
                       {"failures", failures},
                       {"bad_blocks", s.bad_blocks},
                       {"marked_blocks", s.marked_blocks}};
        if (s.result == SocketReport::Result::Incomplete)
            socket["stopped_at"] = s.stopped_at;
        sockets.push_back(socket);
    }
    json ops = json::array();
    for (const OperationReport& o : r.operations) {
        json op = {{"name", o.name},
                   {"result", StatusName(o.status)},
                   {"answer", o.result},
                   {"completed", o.completed},
                   {"failed_sockets", o.failed_sockets}};
        if (!o.error.empty())
            op["error"] = o.error;
        if (!o.note.empty())
            op["note"] = o.note;
        ops.push_back(op);
    }
    const BusCycles& c = r.timing.bus_cycles;
    // The library's default object type sorts its keys, so the output does not follow the order
    // written here.
    json doc = {{"format_version", kReportFormatVersion},
                {"job", r.job},
                {"result", r.Passed() ? "pass" : "fail"},
                {"exit_code", r.ExitCode()},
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
    // Both keys are absent from a job without such an error; a reader has to test for their
    // presence.
    if (r.setup_failed || r.refused) {
        doc["error"] = r.setup_error;
        doc["refused"] = r.refused;
    }
    if (!r.dump_error.empty())
        doc["dump_error"] = r.dump_error;
    // Event-log text is the module's; keep invalid bytes from breaking the dump.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace nandjob
