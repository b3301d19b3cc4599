#include "nandjob/runner.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "FlashAlg.h"
#include "FlashAlg64.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/codes/crc.h"
#include "frame/LM_Phapi.h"
#include "nand/StdNand.h"
#include "platform/dbgcon.h"
#include "nandjob/image.h"
#include "platform/ose.h"
#include "platform/regs.h"
#include "sim/loader.h"

namespace nandjob {
namespace {

// The setting that names the scheme (required).
const char* const kSchemeSetting = "Bad block handling type";

// The scheme the module built for the job (null before Initialize).
BadBlockMgr* JobScheme(CXAlgorithm* alg)
{
    auto* nand = dynamic_cast<StdNand*>(alg);
    return nand ? nand->m_bb_mgr_p : nullptr;
}

// The registered scheme's name; empty when the registry holds none.
std::string SchemeName(std::uint32_t id)
{
    for (const auto& [scheme, name] : RegisteredSchemes())
        if (scheme == id)
            return name;
    return "";
}

// How long the host waits for the module's answer to a hand-over signal.
constexpr OSTIME kSignalTimeoutMs = 10000;

// The operation codes the host puts in its operation info.
constexpr std::uint32_t kHostOpProgram = 3;
constexpr std::uint32_t kHostOpVerify = 10;

double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

const char* DevOpName(AlgorithmTypes::DEV_OP_E op)
{
    switch (op) {
    case AlgorithmTypes::ID_CHECK:
        return "ID_CHECK";
    case AlgorithmTypes::BLANK_CHECK:
        return "BLANK_CHECK";
    case AlgorithmTypes::ERASE:
        return "ERASE";
    case AlgorithmTypes::PROGRAM:
        return "PROGRAM";
    case AlgorithmTypes::VERIFY:
        return "VERIFY";
    case AlgorithmTypes::READ:
        return "READ";
    case AlgorithmTypes::BAD_BLOCK_CHECK:
        return "BAD_BLOCK_CHECK";
    case AlgorithmTypes::NO_OP:
        return "NO_OP";
    }
    return "OPERATION";
}

// How much of the debug console was written when the running call of the
// module began.
std::size_t g_console_mark = 0;

void MarkConsole()
{
    g_console_mark = platform::DebugConsoleText().size();
}

std::string ErrorText(const sim::HostException& e)
{
    std::string s = std::to_string(e.code);
    std::string t = e.has_text ? e.text : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    if (!t.empty())
        s += " " + t;
    s += " (" + e.file + " line " + std::to_string(e.line) + ")";
    if (t.empty()) {
        // An error without a text: the module's last line on the debug
        // console since the call began mostly gives the reason.
        const std::string console = platform::DebugConsoleText();
        std::string line;
        std::istringstream lines(console.substr(std::min(g_console_mark, console.size())));
        for (std::string l; std::getline(lines, l);) {
            while (!l.empty() && (l.back() == '\r' || l.back() == ' '))
                l.pop_back();
            if (!l.empty())
                line = l;
        }
        if (!line.empty())
            s += "; the debug console: \"" + line + "\"";
    }
    return s;
}

sim::NandFault FaultFor(const FaultSpec& f)
{
    sim::NandFault n{};
    n.block = f.any_block ? -1 : std::int64_t(f.block);
    n.page = f.any_page ? -1 : std::int64_t(f.page);
    switch (f.kind) {
    case FaultSpec::Kind::ProgramFail:
        n.kind = sim::NandFaultKind::ProgramFail;
        break;
    case FaultSpec::Kind::EraseFail:
        n.kind = sim::NandFaultKind::EraseFail;
        break;
    case FaultSpec::Kind::StuckBusy:
        n.kind = sim::NandFaultKind::StuckBusy;
        break;
    case FaultSpec::Kind::BitFlip:
        n.kind = sim::NandFaultKind::ReadBitFlip;
        n.offset = f.byte;
        n.mask = std::uint8_t(1u << (f.bit & 7));
        break;
    case FaultSpec::Kind::MarkChange:
        // The block wears out once the job has programmed a page of the device.
        n.kind = sim::NandFaultKind::MarkChange;
        n.page = -1;
        n.value = 0x00;
        n.after_programs = 1;
        break;
    }
    return n;
}

// The socket's factory bad blocks: the listed ones and, with a seed, a
// number of further distinct blocks (never block 0, which the maker
// guarantees good).
std::vector<std::uint32_t> FactoryBadBlocks(const SocketSpec& s, std::uint32_t blocks)
{
    std::set<std::uint32_t> bad(s.bad_blocks.begin(), s.bad_blocks.end());
    std::mt19937_64 rng(s.seed);
    std::uint32_t want = std::min<std::uint32_t>(s.random_bad_blocks, blocks > 1 ? blocks - 1 : 0);
    std::size_t target = bad.size() + want;
    while (bad.size() < target && bad.size() < blocks - 1)
        bad.insert(1 + std::uint32_t(rng() % (blocks - 1)));
    return {bad.begin(), bad.end()};
}

// A read's destination without a kept copy: zero-filled memory of the
// image's size that is taken as it is written, in large pages.  What lies
// before a point can be given back (it reads as zeros again and takes no
// memory), as a read moves through the image.
class ReadBackBuffer {
public:
    explicit ReadBackBuffer(std::uint64_t bytes) : m_bytes(bytes)
    {
        if (!bytes)
            return;
        m_mapped = bytes + kLarge;
        void* p = mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_map = static_cast<std::uint8_t*>(p);
        m_data = m_map + (kLarge - reinterpret_cast<std::uintptr_t>(m_map) % kLarge) % kLarge;
        madvise(m_map, m_mapped, MADV_HUGEPAGE);
    }
    ~ReadBackBuffer()
    {
        if (m_map)
            munmap(m_map, m_mapped);
    }
    ReadBackBuffer(const ReadBackBuffer&) = delete;
    ReadBackBuffer& operator=(const ReadBackBuffer&) = delete;

    std::uint8_t* data() const { return m_data; }
    std::uint64_t size() const { return m_bytes; }
    // Gives back the large pages wholly before `end` not yet given back
    // (at the end of the buffer, its last part page too).
    void ReleaseBelow(std::uint64_t end)
    {
        end = end >= m_bytes ? m_bytes : end / kLarge * kLarge;
        if (m_data && end > m_released)
            madvise(m_data + m_released, end - m_released, MADV_DONTNEED);
        m_released = std::max(m_released, end);
    }
    // Gives back everything: the buffer reads as zeros again.
    void Clear()
    {
        m_released = 0;
        ReleaseBelow(m_bytes);
        m_released = 0;
    }

private:
    static constexpr std::uint64_t kLarge = 2u << 20;
    std::uint8_t* m_map = nullptr;
    std::uint8_t* m_data = nullptr;
    std::uint64_t m_mapped = 0, m_bytes = 0, m_released = 0;
};

}  // namespace

sim::ProgrammerConfig ProgrammerConfigFor(const JobSpec& job)
{
    sim::ProgrammerConfig cfg;
    switch (job.controller) {
    case Controller::Standard:
        cfg = sim::ProgrammerConfig::Standard();
        break;
    case Controller::Accelerated:
        cfg = sim::ProgrammerConfig::Accelerated();
        break;
    case Controller::NandSB:
        cfg = sim::ProgrammerConfig::NandSB();
        break;
    }
    const DeviceSpec& d = job.device;
    cfg.geometry.id = d.id;
    cfg.timing.program_ns = std::uint64_t(d.program_us) * 1000;
    cfg.timing.read_ns = std::uint64_t(d.read_us) * 1000;
    cfg.timing.erase_ns = std::uint64_t(d.erase_us) * 1000;
    // The host hands its service object over itself, in signal 3.
    cfg.register_host = false;
    for (int socket = 1; socket <= 4; ++socket) {
        const SocketSpec& s = job.sockets[socket - 1];
        sim::SocketConfig& c = cfg.sockets[4 - socket];  // DUT = 5 - socket
        c.populated = s.populated;
        c.bad_blocks = FactoryBadBlocks(s, d.blocks);
        c.factory_mark = s.mark_style == MarkStyle::Datasheet ? sim::FactoryMark::Datasheet
                         : s.mark_style == MarkStyle::Spare   ? sim::FactoryMark::Spare
                                                              : sim::FactoryMark::Block;
        for (const FaultSpec& f : s.faults)
            c.faults.push_back(FaultFor(f));
    }
    return cfg;
}

// The scheme the job names; CheckJob has made sure it names one.
std::uint32_t SchemeOf(const JobSpec& job)
{
    std::uint32_t id = 0;
    for (const SettingSpec& s : job.settings)
        if (s.name == kSchemeSetting && std::holds_alternative<std::uint32_t>(s.value))
            id = std::get<std::uint32_t>(s.value);
    return id;
}

void CheckJob(const JobSpec& job)
{
    bool named = false;
    for (const SettingSpec& s : job.settings) {
        if (s.name != kSchemeSetting)
            continue;
        if (!std::holds_alternative<std::uint32_t>(s.value))
            throw JobError(job.path.string() + ": settings.\"" + kSchemeSetting +
                           "\": expected a scheme identifier, a number (`nandjob schemes` lists them)");
        named = true;
    }
    if (!named)
        throw JobError(job.path.string() + ": settings.\"" + kSchemeSetting +
                       "\": expected the scheme's identifier (the setting is required; `nandjob schemes` lists "
                       "them)");
    const std::uint32_t id = SchemeOf(job);
    if (SchemeName(id).empty())
        throw JobError(job.path.string() + ": settings.\"" + kSchemeSetting +
                       "\": expected a registered scheme identifier (`nandjob schemes` lists them), not " +
                       std::to_string(id));
}

Runner::Runner(const JobSpec& job, RunOptions options) : m_job(job), m_opt(std::move(options))
{
    CheckJob(m_job);
    // A default pattern waits for the scheme's program area.
    m_default_image = m_job.image.file.empty() && m_job.image.size == 0;
    if (!m_default_image)
        m_image = BuildImage(m_job);
    m_image_crc = ImageCrc();
}

std::uint32_t Runner::ImageCrc() const
{
    return codes::Crc32Update(0xFFFFFFFFu, m_image.data(), m_image.size());
}

Runner::~Runner()
{
    // Ends the module's main process and frees what the kernel still holds.
    m_loader.reset();
    platform::OseReset();
}

JobReport Runner::Run()
{
    if (m_ran)
        throw std::logic_error("a runner runs its job once");
    m_ran = true;
    JobReport report;
    report.job = m_job.path.string();
    report.controller = ControllerName(m_job.controller);
    report.scheme_id = SchemeOf(m_job);
    report.scheme_name = SchemeName(report.scheme_id);
    for (int socket = 1; socket <= 4; ++socket) {
        SocketReport& s = report.sockets[socket - 1];
        s.socket = socket;
        s.dut = 5 - socket;
        s.populated = m_job.sockets[socket - 1].populated;
        s.result = s.populated ? SocketReport::Result::Pass : SocketReport::Result::Empty;
    }

    const double cpu0 = ProcessCpuSeconds();
    platform::OseReset();
    m_prog = std::make_unique<sim::Programmer>(ProgrammerConfigFor(m_job));
    sim::ProgrammerHost& host = m_prog->host();
    host.SetWorkSpace(std::uint32_t(m_job.host.work_space));
    if (m_opt.setup)
        m_opt.setup(*m_prog);
    for (const SettingSpec& s : m_job.settings) {
        if (const auto* v = std::get_if<std::uint32_t>(&s.value))
            host.SetValue(s.name, *v);
        else
            host.SetData(s.name, std::get<std::vector<std::uint8_t>>(s.value));
    }
    host.ShareImage(m_image_p);
    const bool programs =
        std::find(m_job.operations.begin(), m_job.operations.end(), Operation::Program) != m_job.operations.end();
    host.SetJobType(programs ? 1 : 0);
    host.SetMisComparePolicy(m_job.stop_on_failure ? sim::MisComparePolicy::End : sim::MisComparePolicy::Continue);
    host.SetSysEvtHook([this] { Progress(m_progress_done + 1); });
    host.SetMisCompareHook([this](const sim::MisCompareCall& m) { Locate(m); });
    const std::uint64_t t0 = m_prog->now_ns();

    // The steps of the job: Initialize, the job's operations, and a
    // power-down whenever the devices were powered up, however the job
    // ended.  What a stop leaves out is listed as skipped.
    std::string stop;  // why the job stopped: the rest is skipped
    bool powered = false;
    if (Boot(report)) {
        OperationReport init;
        init.name = "initialize";
        MarkConsole();
        sim::OpResult r = host.RunOperation([&] { return int(m_alg->Initialize()); });
        init.result = r.failed() ? -1 : r.result;
        if (r.failed()) {
            // No device was touched: the job is refused, not the sockets.
            init.status = OperationReport::Status::Error;
            init.ok = init.completed = false;
            init.error = ErrorText(*r.error);
            report.refused = true;
            report.setup_error = init.error;
            stop = "the module refused the job at initialize";
        }
        report.operations.push_back(init);
    } else {
        stop = "the module was not started";
    }
    bool checked_area = false;
    const bool uses_image = programs || std::find(m_job.operations.begin(), m_job.operations.end(),
                                                  Operation::Verify) != m_job.operations.end();
    for (Operation op : m_job.operations) {
        if (stop.empty() && !SocketsLeft())
            stop = "no socket is left in the job";
        const bool power_down = op == Operation::PowerDown && powered;
        if (!stop.empty() && !power_down) {
            OperationReport skipped;
            skipped.name = OperationName(op);
            skipped.status = OperationReport::Status::Skipped;
            skipped.result = -1;
            skipped.note = stop;
            skipped.ok = skipped.completed = false;
            report.operations.push_back(skipped);
            continue;
        }
        const bool paged = op == Operation::Program || op == Operation::Verify || op == Operation::Read;
        if (paged)
            FitDefaultImage();
        OperationReport rep;
        if ((op == Operation::Program || op == Operation::Verify) && !checked_area) {
            // Data the scheme would leave out fails the job before it is walked.
            checked_area = true;
            rep.error = ImagePastProgramArea();
        }
        const bool runs = rep.error.empty();
        if (runs) {
            rep = RunOperation(op);
        } else {
            rep.name = OperationName(op);
            rep.status = OperationReport::Status::Error;
            rep.result = -1;
            rep.ok = rep.completed = false;
        }
        if (op == Operation::PowerUp) {
            powered = true;
            if (rep.error.empty())
                NoteBadBlocks();
            if (rep.ok && uses_image) {
                // The scheme knows its program area now: an image that does
                // not fit it ends the job before anything is written.
                FitDefaultImage();
                checked_area = true;
                const std::string past = ImagePastProgramArea();
                if (!past.empty() && stop.empty()) {
                    report.setup_failed = true;
                    report.setup_error = past;
                    stop = "the image does not fit the scheme's program area";
                }
            }
        } else if (op == Operation::PowerDown) {
            powered = false;
        } else if (op == Operation::Program && runs) {
            // The scheme's blocks to mark are written at the first program.
            for (int s = 0; s < 4; ++s) {
                m_marked[s].insert(m_to_mark[s].begin(), m_to_mark[s].end());
                m_to_mark[s].clear();
            }
        }
        report.operations.push_back(rep);
        // An error ends the job, and so does a failure the host was told to stop at.
        if (stop.empty() && (rep.status == OperationReport::Status::Error ||
                             (m_job.stop_on_failure && rep.status == OperationReport::Status::Fail)))
            stop = "the job stopped at " + rep.name;
    }
    if (powered) {
        OperationReport rep = RunOperation(Operation::PowerDown);
        rep.note += std::string(rep.note.empty() ? "" : "; ") + "run at the end of the job: the devices are never "
                                                                "left powered";
        report.operations.push_back(rep);
    }
    Shutdown(report);
    CollectResults(report);

    report.timing.device_us = (m_prog->now_ns() - t0) / 1000;
    const sim::BusCycleCounts& cpu = m_prog->cpu_cycles();
    const sim::BusCycleCounts& sm = m_prog->sm_cycles();
    report.timing.bus_cycles = {cpu.command + sm.command, cpu.address + sm.address, cpu.data_write + sm.data_write,
                                cpu.data_read + sm.data_read, cpu.status_poll + sm.status_poll};
    report.timing.host_cpu_s = ProcessCpuSeconds() - cpu0;
    return report;
}

void Runner::CollectFailures(JobReport& report)
{
    const auto& reports = m_prog->host().MisCompares();
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const sim::MisCompareCall& m = reports[i];
        for (int dut = 1; dut <= 4; ++dut) {
            if (!(m.dut_mask & (1u << (dut - 1))))
                continue;
            SocketReport& s = report.sockets[5 - dut - 1];
            FailureRecord f;
            f.operation = DevOpName(m.op);
            f.address = m.address;
            f.data = m.data;
            f.is_address = m.op == AlgorithmTypes::ERASE || m.op == AlgorithmTypes::PROGRAM ||
                           m.op == AlgorithmTypes::VERIFY || m.op == AlgorithmTypes::BLANK_CHECK;
            if (f.is_address) {
                f.block = m.address >> 12;
                f.page = m.address & 0xFFF;
            }
            const Location at = i < m_locations.size() ? m_locations[i][5 - dut - 1] : Location();
            if (f.is_address && at.known) {
                f.on_device = true;
                f.device_block = at.block;
                f.device_page = at.page;
                // The module may name the page after the one that failed (it
                // reads a page's status as it starts the next one, the
                // block's page 64 after its last): its block is the failing
                // page's only when the page is this one or the next.
                f.has_block = at.logical;
                if (m.op == AlgorithmTypes::PROGRAM)
                    f.has_block = f.page == at.page || f.page == at.page + 1;
                f.page = at.page;
            }
            s.failures.push_back(f);
            if (s.populated)
                s.result = SocketReport::Result::Fail;
        }
    }
    for (int socket = 1; socket <= 4; ++socket) {
        SocketReport& s = report.sockets[socket - 1];
        const auto& back = m_read_back_failures[socket - 1];
        s.failures.insert(s.failures.end(), back.begin(), back.end());
        if (!back.empty())
            s.result = SocketReport::Result::Fail;
    }
}

void Runner::CollectVerdicts(JobReport& report)
{
    // A module error in a device operation, or a failed operation that
    // named no socket, fails them all; the initialize's error is the job's.
    bool job_failed = false;
    const OperationReport* unfinished = nullptr;  // the first listed operation not completed
    bool started = false;                         // Initialize passed
    for (const OperationReport& o : report.operations) {
        if (o.name == "initialize") {
            started = o.ok;
            continue;
        }
        job_failed = job_failed || o.status == OperationReport::Status::Error ||
                     (o.status == OperationReport::Status::Fail && o.failed_sockets.empty());
        if (!o.completed && !unfinished)
            unfinished = &o;
    }
    for (SocketReport& s : report.sockets) {
        if (!s.populated)
            continue;
        std::set<std::uint32_t> bad = m_found_bad[s.socket - 1];
        bad.insert(m_to_mark[s.socket - 1].begin(), m_to_mark[s.socket - 1].end());
        for (std::uint32_t b : m_marked[s.socket - 1])
            bad.erase(b);
        s.bad_blocks.assign(bad.begin(), bad.end());
        s.marked_blocks.assign(m_marked[s.socket - 1].begin(), m_marked[s.socket - 1].end());
        if (s.result != SocketReport::Result::Pass)
            continue;
        if (!started) {
            s.result = SocketReport::Result::NotRun;
        } else if (job_failed) {
            s.result = SocketReport::Result::Fail;
        } else if (unfinished) {
            // A passed socket completed every operation of the job.
            s.result = SocketReport::Result::Incomplete;
            s.stopped_at = unfinished->name;
        }
    }
}

void Runner::CollectResults(JobReport& report)
{
    CollectFailures(report);
    CollectVerdicts(report);
    sim::ProgrammerHost& host = m_prog->host();

    // Job settings the module did not take as the job gave them.
    const auto& asked = host.SettingQueries();
    for (const SettingSpec& s : m_job.settings) {
        const auto q = asked.find(s.name);
        const bool is_value = std::holds_alternative<std::uint32_t>(s.value);
        const std::string name = "setting \"" + s.name + "\"";
        if (q == asked.end())
            report.warnings.push_back(name + " was never read by the module");
        else if (!is_value && q->second.as_value && !q->second.as_data)
            report.warnings.push_back(name + ": the module asked for a number and found " +
                                      (s.text ? "a string" : "an array of bytes"));
        else if (is_value && q->second.as_data && !q->second.as_value)
            report.warnings.push_back(name + ": the module asked for a string or an array of bytes and found a number");
        else if (!is_value && q->second.as_data) {
            const std::size_t given = std::get<std::vector<std::uint8_t>>(s.value).size();
            const std::uint32_t field = sim::SimHost::DataFieldBytes(s.name);
            if (field && given < field)
                report.warnings.push_back(name + " holds " + std::to_string(given) + " bytes; the host fills its " +
                                          std::to_string(field) + "-byte field up with 0xFF");
            else if (field && given > field)
                report.warnings.push_back(name + " holds " + std::to_string(given) + " bytes; its field holds " +
                                          std::to_string(field) + ": the host delivers the first " +
                                          std::to_string(field));
        }
    }

    // One line per post; the module ends most of them with a line feed.
    for (std::string line : host.EventLog()) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        report.event_log.push_back(line);
    }
}

bool Runner::Boot(JobReport& report)
{
    // Every job is a fresh load of the module: its module-wide state (the
    // Super-Boost veto, the small-page mark table) starts from its load
    // values, whatever an earlier job in this process set.
    StdNandLoadReset();
    // The kernel starts the module's main process; the host, on its own
    // process, hands over its service object and waits for the algorithm.
    m_loader = std::make_unique<sim::ModuleLoader>();
    m_alg = m_loader->HandOver(static_cast<ProgAPI*>(&m_prog->host()), kSignalTimeoutMs);
    m_handed_over = m_alg != nullptr;
    if (!m_alg) {
        report.setup_failed = true;
        report.setup_error = "the module handed over no algorithm";
        if (auto e = m_loader->MainProcessError())
            report.setup_error += ": error " + ErrorText(*e);
        else if (platform::DebugConsoleText().find("Unable to create algorithm") != std::string::npos)
            report.setup_error += " (it could not create one)";
    }
    return m_handed_over;
}

void Runner::Shutdown(JobReport& report)
{
    if (!m_loader)
        return;
    m_destroyed = m_loader->Destroy(kSignalTimeoutMs);
    if (!m_destroyed && !report.setup_failed) {
        report.setup_failed = true;
        report.setup_error = "the module did not answer the request to destroy the algorithm";
    }
    m_alg = nullptr;
    m_objects_left = LM_Phapi::ObjectCount();
    m_alloc = m_prog->host().EndJob();
}

bool Runner::SocketsLeft() const
{
    for (int socket = 1; socket <= 4; ++socket)
        if (!m_prog->host().SocketOut(socket))
            return true;
    return false;
}

void Runner::Progress(std::uint64_t done)
{
    m_progress_done = std::min(done, m_progress_limit);
    if (m_opt.progress && m_progress_op)
        m_opt.progress(m_progress_op, m_progress_done, m_progress_total);
}

OperationReport Runner::RunOperation(Operation op)
{
    sim::ProgrammerHost& host = m_prog->host();
    OperationReport rep;
    rep.name = OperationName(op);
    const std::size_t reports = host.MisCompares().size();
    BadBlockMgr* scheme = JobScheme(m_alg);
    const std::uint32_t scheme_blocks = scheme ? scheme->NumBlocksProgGet() : 0;
    std::uint64_t total = 1;
    if (op == Operation::Erase)
        total = scheme && scheme->NeedBBMStyleErase() ? scheme_blocks : DeviceSpec::blocks;
    else if (op == Operation::BlankCheck)
        total = scheme_blocks;
    else if (op == Operation::Program || op == Operation::Verify || op == Operation::Read)
        total = m_image.size() / DeviceSpec::block_bytes();
    m_progress_op = rep.name.c_str();
    m_progress_total = total;
    m_progress_limit = total;
    Progress(0);
    MarkConsole();

    if (op == Operation::Program || op == Operation::Verify || op == Operation::Read) {
        Paged(op, rep);
        // The image is the host's and what the read back is judged
        // against: a module that wrote into it programmed or verified
        // bytes the job never gave.
        if (op != Operation::Read && rep.error.empty() && ImageCrc() != m_image_crc)
            rep.error = "the module wrote into the job's image";
    } else {
        auto* flash = dynamic_cast<FlashAlg*>(m_alg);
        sim::OpResult r = host.RunOperation([&]() -> int {
            switch (op) {
            case Operation::PowerUp:
                return int(m_alg->PowerUp());
            case Operation::PowerDown:
                return int(m_alg->PowerDown());
            case Operation::IdCheck:
                return int(flash->IDCheck());
            case Operation::Erase:
                return int(flash->Erase());
            case Operation::BlankCheck:
                return int(flash->BlankCheck());
            default:
                return 0;
            }
        });
        rep.result = r.failed() ? -1 : r.result;
        if (r.failed())
            rep.error = ErrorText(*r.error);
    }
    m_progress_limit = total;
    Progress(total);
    m_progress_op = nullptr;

    // The sockets this operation failed: the module's reports, and for a
    // read the runner's comparison.
    std::set<int> failed;
    for (std::size_t i = reports; i < host.MisCompares().size(); ++i)
        for (int dut = 1; dut <= 4; ++dut)
            if (host.MisCompares()[i].dut_mask & (1u << (dut - 1)))
                failed.insert(5 - dut);
    failed.insert(rep.failed_sockets.begin(), rep.failed_sockets.end());
    rep.failed_sockets.assign(failed.begin(), failed.end());
    // The ID check answers 1 when every die passed; the others answer 0.
    const int good = op == Operation::IdCheck ? 1 : 0;
    if (!rep.error.empty())
        rep.status = OperationReport::Status::Error;
    else if (rep.result != good || !rep.failed_sockets.empty())
        rep.status = OperationReport::Status::Fail;
    rep.ok = rep.status == OperationReport::Status::Pass;
    // An answer other than the good one ended the operation early.
    rep.completed = rep.error.empty() && rep.result == good;
    return rep;
}

void Runner::Paged(Operation op, OperationReport& rep)
{
    sim::ProgrammerHost& host = m_prog->host();
    host.SetOpInfo(op == Operation::Program ? kHostOpProgram : op == Operation::Verify ? kHostOpVerify : 0);
    if (op == Operation::Read)
        ReadBack(rep);
    else
        Walk(op, rep);
}

void Runner::ReadBack(OperationReport& rep)
{
    sim::ProgrammerHost& host = m_prog->host();
    // A read copies one socket's device into the image: the one the host
    // names, or each socket of the job in turn.
    std::vector<int> sockets;
    if (m_opt.read_socket == kEverySocket) {
        for (int s = 1; s <= 4; ++s)
            if (!host.SocketOut(s))
                sockets.push_back(s);
    } else if (m_opt.read_socket >= 1 && m_opt.read_socket <= 4) {
        sockets.push_back(m_opt.read_socket);
    } else {
        // The controller's choice: the DUT in socket register bits 8-9.
        sockets.push_back(4 - ((platform::In16(sim::hostaddr::kSocket) >> 8) & 3));
    }
    BadBlockMgr* scheme = JobScheme(m_alg);
    const std::uint64_t image_blocks = m_image.size() / DeviceSpec::block_bytes();
    // Blocks past what the scheme reads hold nothing of the image (the
    // program checked that they are erased in it).
    const std::uint64_t blocks = std::min<std::uint64_t>(image_blocks, scheme ? scheme->NumBlocksReadGet() : 0);
    // Without a kept copy the read goes into memory that is taken as the
    // module writes it and given back window by window once looked at.
    std::unique_ptr<ReadBackBuffer> buffer;
    if (!m_opt.keep_read_back)
        buffer = std::make_unique<ReadBackBuffer>(m_image.size());
    std::string notes;
    std::vector<int> matching;
    for (int socket : sockets) {
        const std::uint8_t* back = nullptr;
        if (buffer) {
            host.ViewImage(buffer->data(), buffer->size());
            back = buffer->data();
        } else {
            host.SetImage(std::vector<std::uint8_t>(m_image.size(), 0x00));
            back = host.Image().data();
        }
        // The single-socket port reads the DUT in socket register bits 8-9.
        const std::uint16_t reg = platform::In16(sim::hostaddr::kSocket);
        platform::Out16(sim::hostaddr::kSocket, std::uint16_t((reg & ~0x0300u) | unsigned(4 - socket) << 8));
        // The device judges every byte it shifts out during the pass.
        sim::NandDevice* dev = m_prog->device(4 - socket);
        if (dev)
            dev->JudgeReads(true);
        // The main areas against the image, as each window arrives: what
        // differs is noted (a scheme's own pages, pages it leaves out, or
        // what the device's judgement finds).
        std::uint64_t unlike = 0;
        FailureRecord first_unlike;
        const auto window = [&](std::uint32_t first, std::uint32_t n) {
            for (std::uint64_t b = first; b < std::min<std::uint64_t>(first + n, blocks); ++b) {
                if (UnprogrammedBlank(std::uint32_t(b)))
                    continue;
                for (std::uint32_t p = 0; p < DeviceSpec::pages_per_block; ++p) {
                    const std::uint64_t at = (b * DeviceSpec::pages_per_block + p) * DeviceSpec::page_bytes();
                    const std::uint8_t* got = back + at;
                    const std::uint8_t* want = m_image.data() + at;
                    if (std::memcmp(got, want, DeviceSpec::main_bytes) == 0)
                        continue;
                    if (unlike++ == 0) {
                        first_unlike.block = std::uint32_t(b);
                        first_unlike.page = p;
                        first_unlike.byte =
                            std::uint32_t(std::mismatch(got, got + DeviceSpec::main_bytes, want).first - got);
                    }
                }
            }
            if (buffer)
                buffer->ReleaseBelow(std::uint64_t(first + n) * DeviceSpec::block_bytes());
        };
        m_progress_name = "read socket " + std::to_string(socket);
        m_progress_op = m_progress_name.c_str();
        Walk(Operation::Read, rep, window);
        sim::NandDevice::ReadJudgement judged;
        if (dev) {
            judged = dev->read_judgement();
            dev->JudgeReads(false);
        }
        if (buffer) {
            buffer->Clear();
        } else {
            // The socket's image moves out of the host: the next socket
            // reads into an image of its own.
            m_read_back[socket - 1] = std::move(host.Image());
        }
        if (!rep.error.empty() || rep.result != 0)
            break;
        std::ostringstream os;
        if (judged.bytes) {
            os << "socket " << socket << " reads back " << judged.pages << (judged.pages == 1 ? " page" : " pages")
               << " unlike what was programmed there, the first block " << judged.block << " page " << judged.page
               << " at byte " << judged.byte;
        }
        if (unlike) {
            os << (judged.bytes ? "; " : "") << "socket " << socket << " reads back " << unlike
               << (unlike == 1 ? " page" : " pages") << " unlike the image, the first block " << first_unlike.block
               << " page " << first_unlike.page << " at byte " << first_unlike.byte;
        }
        if (!judged.bytes && !unlike) {
            matching.push_back(socket);
            continue;
        }
        notes += (notes.empty() ? "" : "; ") + os.str();
        if (m_opt.judge_read_back && judged.bytes) {
            FailureRecord f;
            f.operation = "READ-BACK";
            f.has_block = false;  // the device knows its own place only
            f.on_device = true;
            f.device_block = judged.block;
            f.device_page = judged.page;
            f.page = judged.page;
            f.byte = judged.byte;
            m_read_back_failures[socket - 1].push_back(f);
            rep.failed_sockets.push_back(socket);
            host.TakeSocketOut(socket);
        }
    }
    host.ShareImage(m_image_p);
    if (!matching.empty()) {
        std::string list;
        for (int s : matching)
            list += (list.empty() ? "" : ", ") + std::to_string(s);
        notes = (matching.size() == 1 ? "socket " : "sockets ") + list + " read back the image" +
                (notes.empty() ? "" : "; ") + notes;
    }
    rep.note = notes;
}

void Runner::Walk(Operation op, OperationReport& rep,
                  const std::function<void(std::uint32_t first, std::uint32_t blocks)>& window)
{
    sim::ProgrammerHost& host = m_prog->host();
    auto* paged = dynamic_cast<AlgImagePaging*>(m_alg);
    const std::uint64_t block_bytes = m_job.device.block_bytes();
    const auto blocks = std::uint32_t(m_image.size() / block_bytes);
    const std::uint32_t step = m_opt.window_blocks ? m_opt.window_blocks : blocks;
    for (std::uint32_t first = 0; first < blocks; first += step) {
        const std::uint32_t n = std::min(step, blocks - first);
        ImagePageInfo info = host.Window(first, n, std::uint32_t(block_bytes), true);
        m_progress_limit = first + n;
        Progress(first);
        sim::OpResult r = host.RunOperation([&]() -> int {
            switch (op) {
            case Operation::Program:
                return int(paged->Program(info));
            case Operation::Verify:
                return int(paged->Verify(info));
            default:
                return int(paged->Read(info));
            }
        });
        Progress(first + n);
        if (window)
            window(first, n);
        if (r.failed()) {
            rep.result = -1;
            rep.error = ErrorText(*r.error);
            return;
        }
        rep.result = r.result;
        if (r.result != 0)
            return;
    }
}

bool Runner::UnprogrammedBlank(std::uint32_t block) const
{
    // A block the scheme switched off for programming is not the image's on
    // the device; with nothing of the image in it, nothing is lost there.
    // One that holds data is judged, so that it never goes missing unseen.
    if (m_prog->host().BlockEnabled(1, block))
        return false;
    const auto begin = m_image.begin() + std::ptrdiff_t(std::uint64_t(block) * DeviceSpec::block_bytes());
    return std::all_of(begin, begin + std::ptrdiff_t(DeviceSpec::block_bytes()),
                       [](std::uint8_t v) { return v == 0xFF; });
}

std::string Runner::ImagePastProgramArea()
{
    BadBlockMgr* scheme = JobScheme(m_alg);
    if (!scheme)
        return "";
    const std::uint64_t area = scheme->NumBlocksProgGet();
    const std::uint64_t block_bytes = DeviceSpec::block_bytes();
    for (std::uint64_t b = area; b < m_image.size() / block_bytes; ++b) {
        const auto begin = m_image.begin() + std::ptrdiff_t(b * block_bytes);
        if (std::all_of(begin, begin + std::ptrdiff_t(block_bytes), [](std::uint8_t v) { return v == 0xFF; }))
            continue;
        return "image block " + std::to_string(b) + " holds data past the scheme's program area of " +
               std::to_string(area) + " blocks (image blocks 0 to " + std::to_string(area ? area - 1 : 0) +
               "; blocks past it must be erased, all 0xFF)";
    }
    return "";
}

void Runner::FitDefaultImage()
{
    BadBlockMgr* scheme = JobScheme(m_alg);
    if (!m_default_image || !scheme)
        return;
    m_default_image = false;
    // Whole blocks of the pattern over the image blocks the scheme
    // programs; a block it switched off for programming stays erased, and
    // so the image ends at the last block programmed.
    const sim::ProgrammerHost& host = m_prog->host();
    std::uint64_t blocks = std::min<std::uint64_t>(scheme->NumBlocksProgGet(), DeviceSpec::blocks);
    while (blocks && !host.BlockEnabled(1, std::uint32_t(blocks - 1)))
        --blocks;
    JobSpec job = m_job;
    job.image.size = blocks * DeviceSpec::pages_per_block * job.image.unit_bytes();
    if (blocks)
        m_image = BuildImage(job);
    for (std::uint64_t b = 0; b < blocks; ++b)
        if (!host.BlockEnabled(1, std::uint32_t(b)))
            std::fill_n(m_image.begin() + std::ptrdiff_t(b * DeviceSpec::block_bytes()), DeviceSpec::block_bytes(),
                        std::uint8_t(0xFF));
    m_image_crc = ImageCrc();
}

void Runner::NoteBadBlocks()
{
    auto* nand = dynamic_cast<StdNand*>(m_alg);
    if (!nand || !nand->m_PrimaryBadBlockInfo_p)
        return;
    // The module's table holds what it found and, when the scheme asked
    // for them, the blocks it marks bad at the first program; it keeps a
    // copy of what it found.
    const std::uint8_t* table = nand->m_PrimaryBadBlockInfo_p;
    const std::uint8_t* found = nand->m_pBadBlockInfoCopy ? nand->m_pBadBlockInfoCopy : table;
    const bool marks = nand->m_MarkBadResult == 0;
    for (int s = 0; s < 4; ++s) {
        // Blocks to mark that no program wrote are known bad, not marked.
        m_found_bad[s].insert(m_to_mark[s].begin(), m_to_mark[s].end());
        m_to_mark[s].clear();
    }
    for (std::uint32_t b = 0; b < nand->m_DevBlocks; ++b) {
        for (int dut = 1; dut <= 4; ++dut) {
            const std::uint8_t bit = std::uint8_t(1u << (dut - 1));
            if (found[b] & bit)
                m_found_bad[4 - dut].insert(b);
            else if (table[b] & bit)
                (marks ? m_to_mark : m_found_bad)[4 - dut].insert(b);
        }
    }
}

void Runner::Locate(const sim::MisCompareCall& m)
{
    // Where the report is on each socket's device, as the device itself
    // has it: for a program or an erase its latest failure since the last
    // report; for a verify or a blank check the page it read last.  A
    // refusal of the write guard touched no device: the block the module
    // aimed at.
    auto* nand = dynamic_cast<StdNand*>(m_alg);
    const std::uint32_t logical = m.address >> 12, page = m.address & 0xFFF;
    const bool writes = m.op == AlgorithmTypes::PROGRAM || m.op == AlgorithmTypes::ERASE;
    Locations at;
    for (int dut = 1; dut <= 4; ++dut) {
        const sim::NandDevice* dev = m_prog->device(dut - 1);
        if (!(m.dut_mask & (1u << (dut - 1))) || !dev)
            continue;
        Location& l = at[4 - dut];
        if (writes) {
            const auto& failed = dev->failed_ops();
            std::size_t& seen = m_failed_ops_seen[4 - dut];
            for (std::size_t i = failed.size(); i > seen && !l.known; --i)
                if (failed[i - 1].erase == (m.op == AlgorithmTypes::ERASE))
                    l = {true, failed[i - 1].at.block, failed[i - 1].at.page, true};
            seen = failed.size();
            if (!l.known && nand && nand->m_Guard.AimedAt(logical))
                l = {true, nand->m_Guard.AimedBlock(dut - 1), page, true};
            // An erase of the whole device names device blocks.
            if (m.op == AlgorithmTypes::ERASE)
                l.logical =
                    nand && nand->m_bb_mgr_p &&
                    ((nand->GetDevParms()->option_flags & OF_ERASE_BY_SCHEME) || nand->m_bb_mgr_p->NeedBBMStyleErase());
        } else if (m.op == AlgorithmTypes::VERIFY || m.op == AlgorithmTypes::BLANK_CHECK) {
            sim::NandDevice::PageAt read;
            if (dev->LastRead(read))
                l = {true, read.block, read.page, true};
        }
    }
    m_locations.push_back(at);
}

std::string Runner::Dump(const std::filesystem::path& dir) const
{
    std::string errors;
    auto fail = [&](const std::filesystem::path& file, const std::string& why) {
        errors += (errors.empty() ? "" : "; ") + file.string() + ": cannot be written (" + why + ")";
    };
    std::error_code ec;
    // A socket file of an earlier run goes (a directory of that name is none).
    auto remove_stale = [&](const std::filesystem::path& file) {
        if (!std::filesystem::is_directory(file, ec))
            std::filesystem::remove(file, ec);
    };
    std::filesystem::create_directories(dir, ec);
    for (int socket = 1; socket <= 4; ++socket) {
        const sim::NandDevice* dev = m_prog ? m_prog->device(4 - socket) : nullptr;
        const std::filesystem::path file = dir / ("socket" + std::to_string(socket) + ".bin");
        if (!dev) {
            remove_stale(file);
            if (ec)
                fail(file, "a socket file of an earlier run cannot be removed: " + ec.message());
            continue;
        }
        // Written whole under a temporary name, then renamed.
        const std::filesystem::path part = dir / ("socket" + std::to_string(socket) + ".bin.part");
        errno = 0;
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        const sim::NandGeometry& g = dev->geometry();
        for (std::uint32_t b = 0; b < g.blocks && out; ++b) {
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                std::vector<std::uint8_t> page = dev->ReadPage(b, p);
                out.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
            }
        }
        out.close();
        if (!out) {
            fail(file, errno ? std::strerror(errno) : "the write failed");
            std::filesystem::remove(part, ec);
            remove_stale(file);
            continue;
        }
        std::filesystem::rename(part, file, ec);
        if (ec) {
            fail(file, ec.message());
            std::filesystem::remove(part, ec);
        }
    }
    return errors;
}

JobReport RunJob(const JobSpec& job, RunOptions options)
{
    Runner runner(job, std::move(options));
    return runner.Run();
}

std::vector<std::pair<std::uint32_t, std::string>> RegisteredSchemes()
{
    // The registry lists itself in registration order on the debug console;
    // the names are then asked of each scheme, as the listing pads them.
    platform::DebugConsoleClear();
    BadBlockMgr::GetAllBBSchemes();
    std::istringstream listing(platform::DebugConsoleText());
    platform::DebugConsoleClear();
    std::vector<std::pair<std::uint32_t, std::string>> out;
    std::string line;
    while (std::getline(listing, line)) {
        const std::size_t at = line.find("\tID=0x");
        if (at == std::string::npos)
            continue;
        const auto id = std::uint32_t(std::stoul(line.substr(at + 6), nullptr, 16));
        BBQueryFunc query = nullptr;
        const char* name = nullptr;
        if (BadBlockMgr::GetBBSchemeCallBack(int(id), &query) && BadBlockMgr::BBSchemeGetName(query, &name))
            out.emplace_back(id, name);
    }
    // Registration order follows the link order of the scheme files; the
    // identifiers give an order that does not move with them.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace nandjob
