#include "nandjob/runner.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

// The setting that names the scheme, and the module's default for it.
const char* const kSchemeSetting = "Bad block handling type";
constexpr std::uint32_t kDefaultScheme = 1;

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

std::string ErrorText(const sim::HostException& e)
{
    std::string s = std::to_string(e.code);
    if (e.has_text && !e.text.empty()) {
        std::string t = e.text;
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
            t.pop_back();
        s += " " + t;
    }
    s += " (" + e.file + " line " + std::to_string(e.line) + ")";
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

void CheckJob(const JobSpec& job)
{
    // The module's own default when the job names no scheme.
    std::uint32_t id = kDefaultScheme;
    for (const SettingSpec& s : job.settings) {
        if (s.name != kSchemeSetting)
            continue;
        const auto* v = std::get_if<std::uint32_t>(&s.value);
        if (!v)
            throw JobError(job.path.string() + ": settings.\"" + kSchemeSetting +
                           "\": expected a scheme identifier, a number (`nandjob schemes` lists them)");
        id = *v;
    }
    if (SchemeName(id).empty())
        throw JobError(job.path.string() + ": settings.\"" + kSchemeSetting +
                       "\": expected a registered scheme identifier (`nandjob schemes` lists them), not " +
                       std::to_string(id));
}

Runner::Runner(const JobSpec& job, RunOptions options) : m_job(job), m_opt(std::move(options))
{
    CheckJob(m_job);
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
    report.scheme_id = kDefaultScheme;
    for (const SettingSpec& s : m_job.settings)
        if (s.name == kSchemeSetting)
            report.scheme_id = std::get<std::uint32_t>(s.value);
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
    const std::uint64_t t0 = m_prog->now_ns();

    // The steps of the job: Initialize, the job's operations, and a
    // power-down whenever the devices were powered up, however the job
    // ended.  What a stop leaves out is listed as skipped.
    std::string stop;  // why the job stopped: the rest is skipped
    bool powered = false;
    if (Boot(report)) {
        OperationReport init;
        init.name = "initialize";
        sim::OpResult r = host.RunOperation([&] { return int(m_alg->Initialize()); });
        init.result = r.failed() ? -1 : r.result;
        if (r.failed()) {
            init.status = OperationReport::Status::Error;
            init.ok = false;
            init.error = ErrorText(*r.error);
            stop = "the job stopped at initialize";
        }
        report.operations.push_back(init);
    } else {
        stop = "the module was not started";
    }
    bool checked_area = false;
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
            skipped.ok = false;
            report.operations.push_back(skipped);
            continue;
        }
        OperationReport rep;
        if ((op == Operation::Program || op == Operation::Verify) && !checked_area) {
            // Data the scheme would leave out fails the job before it is walked.
            checked_area = true;
            rep.error = ImagePastProgramArea();
        }
        if (rep.error.empty()) {
            rep = RunOperation(op);
        } else {
            rep.name = OperationName(op);
            rep.status = OperationReport::Status::Error;
            rep.result = -1;
            rep.ok = false;
        }
        if (op == Operation::PowerUp)
            powered = true;
        else if (op == Operation::PowerDown)
            powered = false;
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

void Runner::CollectResults(JobReport& report)
{
    sim::ProgrammerHost& host = m_prog->host();
    // Per-socket results from what the module reported to the host.
    for (const sim::MisCompareCall& m : host.MisCompares()) {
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
    // An error, or a failed operation that named no socket, fails them all.
    bool job_failed = report.setup_failed;
    for (const OperationReport& o : report.operations)
        job_failed = job_failed || o.status == OperationReport::Status::Error ||
                     (o.status == OperationReport::Status::Fail && o.failed_sockets.empty());
    for (SocketReport& s : report.sockets) {
        if (!s.populated)
            continue;
        s.bad_blocks = MarkedBadBlocks(s.socket);
        if (job_failed)
            s.result = SocketReport::Result::Fail;
    }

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
            f.block = judged.block;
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

std::vector<std::uint32_t> Runner::MarkedBadBlocks(int socket) const
{
    std::vector<std::uint32_t> bad;
    const sim::NandDevice* dev = m_prog ? m_prog->device(4 - socket) : nullptr;
    if (!dev)
        return bad;
    for (std::uint32_t b = 0; b < dev->geometry().blocks; ++b) {
        if (dev->MarkByte(b, 0) != 0xFF || dev->MarkByte(b, 1) != 0xFF)
            bad.push_back(b);
    }
    return bad;
}

void Runner::Dump(const std::filesystem::path& dir) const
{
    std::filesystem::create_directories(dir);
    for (int socket = 1; socket <= 4; ++socket) {
        const sim::NandDevice* dev = m_prog ? m_prog->device(4 - socket) : nullptr;
        if (!dev)
            continue;
        const std::filesystem::path file = dir / ("socket" + std::to_string(socket) + ".bin");
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const sim::NandGeometry& g = dev->geometry();
        for (std::uint32_t b = 0; b < g.blocks; ++b) {
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                std::vector<std::uint8_t> page = dev->ReadPage(b, p);
                out.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
            }
        }
        if (!out)
            throw std::runtime_error(file.string() + ": cannot be written");
    }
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
