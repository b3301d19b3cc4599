#include "nandjob/runner.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "FlashAlg.h"
#include "FlashAlg64.h"
#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/dbgcon.h"
#include "nandjob/image.h"
#include "platform/ose.h"
#include "sim/loader.h"

namespace nandjob {
namespace {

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
    case AlgorithmTypes::ID_CHECK: return "ID_CHECK";
    case AlgorithmTypes::BLANK_CHECK: return "BLANK_CHECK";
    case AlgorithmTypes::ERASE: return "ERASE";
    case AlgorithmTypes::PROGRAM: return "PROGRAM";
    case AlgorithmTypes::VERIFY: return "VERIFY";
    case AlgorithmTypes::READ: return "READ";
    case AlgorithmTypes::BAD_BLOCK_CHECK: return "BAD_BLOCK_CHECK";
    case AlgorithmTypes::NO_OP: return "NO_OP";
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
    case FaultSpec::Kind::ProgramFail: n.kind = sim::NandFaultKind::ProgramFail; break;
    case FaultSpec::Kind::EraseFail: n.kind = sim::NandFaultKind::EraseFail; break;
    case FaultSpec::Kind::StuckBusy: n.kind = sim::NandFaultKind::StuckBusy; break;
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

}  // namespace

sim::ProgrammerConfig ProgrammerConfigFor(const JobSpec& job)
{
    sim::ProgrammerConfig cfg;
    switch (job.controller) {
    case Controller::Standard: cfg = sim::ProgrammerConfig::Standard(); break;
    case Controller::Accelerated: cfg = sim::ProgrammerConfig::Accelerated(); break;
    case Controller::NandSB: cfg = sim::ProgrammerConfig::NandSB(); break;
    }
    const DeviceSpec& d = job.device;
    cfg.geometry.blocks = d.blocks;
    cfg.geometry.pages_per_block = d.pages_per_block;
    cfg.geometry.main_bytes = d.main_bytes;
    cfg.geometry.spare_bytes = d.spare_bytes;
    cfg.geometry.bus_width = int(d.bus_width);
    cfg.geometry.mark_offset = d.main_bytes;
    // The host hands its service object over itself, in signal 3.
    cfg.register_host = false;
    for (int socket = 1; socket <= 4; ++socket) {
        const SocketSpec& s = job.sockets[socket - 1];
        sim::SocketConfig& c = cfg.sockets[4 - socket];  // DUT = 5 - socket
        c.populated = s.populated;
        c.bad_blocks = FactoryBadBlocks(s, d.blocks);
        for (const FaultSpec& f : s.faults)
            c.faults.push_back(FaultFor(f));
    }
    return cfg;
}

Runner::Runner(const JobSpec& job, RunOptions options) : m_job(job), m_opt(std::move(options))
{
    m_image = BuildImage(m_job);
}

Runner::~Runner()
{
    // Ends the module's main process and frees what the kernel still holds.
    m_loader.reset();
    platform::OseReset();
}

JobReport Runner::Run()
{
    JobReport report;
    report.job = m_job.path.string();
    for (int socket = 1; socket <= 4; ++socket) {
        SocketReport& s = report.sockets[socket - 1];
        s.socket = socket;
        s.dut = 5 - socket;
        s.populated = m_job.sockets[socket - 1].populated;
        s.result = s.populated ? SocketReport::Result::Pass : SocketReport::Result::Empty;
    }
    if (m_ran)
        throw std::logic_error("a runner runs its job once");
    m_ran = true;

    const double cpu0 = ProcessCpuSeconds();
    platform::OseReset();
    m_prog = std::make_unique<sim::Programmer>(ProgrammerConfigFor(m_job));
    if (m_opt.setup)
        m_opt.setup(*m_prog);
    sim::ProgrammerHost& host = m_prog->host();
    for (const SettingSpec& s : m_job.settings) {
        if (const auto* v = std::get_if<std::uint32_t>(&s.value))
            host.SetValue(s.name, *v);
        else
            host.SetData(s.name, std::get<std::vector<std::uint8_t>>(s.value));
    }
    host.SetImage(m_image);
    const bool programs = std::find(m_job.operations.begin(), m_job.operations.end(), Operation::Program) !=
                          m_job.operations.end();
    host.SetJobType(programs ? 1 : 0);
    host.SetMisComparePolicy(m_job.stop_on_failure ? sim::MisComparePolicy::End
                                                   : sim::MisComparePolicy::Continue);
    const std::uint64_t t0 = m_prog->now_ns();

    if (Boot(report)) {
        OperationReport init;
        init.name = "initialize";
        sim::OpResult r = host.RunOperation([&] { return int(m_alg->Initialize()); });
        init.result = r.failed() ? -1 : r.result;
        init.ok = !r.failed() && r.result == 0;
        if (r.failed())
            init.error = ErrorText(*r.error);
        report.operations.push_back(init);
        if (!r.failed()) {
            for (Operation op : m_job.operations) {
                RunOperation(op, report);
                const OperationReport& last = report.operations.back();
                // An error ends the job, and so does a failure the host was
                // told to stop at.
                if (!last.error.empty() || (m_job.stop_on_failure && !last.ok))
                    break;
            }
        }
    }
    Shutdown(report);

    // Per-socket results from what the module reported to the host.
    for (const sim::MisCompareCall& m : host.MisCompares()) {
        for (int dut = 1; dut <= 4; ++dut) {
            if (!(m.dut_mask & (1u << (dut - 1))))
                continue;
            SocketReport& s = report.sockets[5 - dut - 1];
            FailureRecord f;
            f.operation = DevOpName(m.op);
            f.address = m.address;
            f.block = m.address >> 12;
            f.page = m.address & 0xFFF;
            f.data = m.data;
            s.failures.push_back(f);
            if (s.populated)
                s.result = SocketReport::Result::Fail;
        }
    }
    // An error, or a failed operation that named no socket, fails them all.
    bool job_failed = report.setup_failed;
    for (const OperationReport& o : report.operations)
        job_failed = job_failed || !o.error.empty() || (!o.ok && host.MisCompares().empty());
    for (SocketReport& s : report.sockets) {
        if (!s.populated)
            continue;
        s.bad_blocks = MarkedBadBlocks(s.socket);
        if (job_failed && s.failures.empty())
            s.result = SocketReport::Result::Fail;
    }

    // One line per post; the module ends most of them with a line feed.
    for (std::string line : host.EventLog()) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        report.event_log.push_back(line);
    }
    report.timing.device_us = (m_prog->now_ns() - t0) / 1000;
    const sim::BusCycleCounts& cpu = m_prog->cpu_cycles();
    const sim::BusCycleCounts& sm = m_prog->sm_cycles();
    report.timing.bus_cycles = {cpu.command + sm.command, cpu.address + sm.address, cpu.data_write + sm.data_write,
                                cpu.data_read + sm.data_read, cpu.status_poll + sm.status_poll};
    report.timing.host_cpu_s = ProcessCpuSeconds() - cpu0;
    return report;
}

bool Runner::Boot(JobReport& report)
{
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

void Runner::RunOperation(Operation op, JobReport& report)
{
    sim::ProgrammerHost& host = m_prog->host();
    OperationReport rep;
    rep.name = OperationName(op);
    if (op == Operation::Program || op == Operation::Verify || op == Operation::Read) {
        report.operations.push_back(Paged(op));
        return;
    }
    auto* flash = dynamic_cast<FlashAlg*>(m_alg);
    if (m_opt.progress)
        m_opt.progress(rep.name.c_str(), 0, 1);
    sim::OpResult r = host.RunOperation([&]() -> int {
        switch (op) {
        case Operation::PowerUp: return int(m_alg->PowerUp());
        case Operation::PowerDown: return int(m_alg->PowerDown());
        case Operation::IdCheck: return int(flash->IDCheck());
        case Operation::Erase: return int(flash->Erase());
        case Operation::BlankCheck: return int(flash->BlankCheck());
        default: return 0;
        }
    });
    if (m_opt.progress)
        m_opt.progress(rep.name.c_str(), 1, 1);
    rep.result = r.failed() ? -1 : r.result;
    if (r.failed())
        rep.error = ErrorText(*r.error);
    // The ID check answers 1 when every die passed; the others answer 0.
    rep.ok = !r.failed() && rep.result == (op == Operation::IdCheck ? 1 : 0);
    report.operations.push_back(rep);
}

OperationReport Runner::Paged(Operation op)
{
    sim::ProgrammerHost& host = m_prog->host();
    OperationReport rep;
    rep.name = OperationName(op);
    auto* paged = dynamic_cast<AlgImagePaging*>(m_alg);
    const std::uint64_t block_bytes = m_job.device.block_bytes();
    const auto blocks = std::uint32_t(m_image.size() / block_bytes);
    const std::uint32_t step = m_opt.window_blocks ? m_opt.window_blocks : blocks;
    host.SetOpInfo(op == Operation::Program ? kHostOpProgram : op == Operation::Verify ? kHostOpVerify : 0);
    if (op == Operation::Read)
        host.SetImage(std::vector<std::uint8_t>(m_image.size(), 0x00));

    if (m_opt.progress)
        m_opt.progress(rep.name.c_str(), 0, blocks);
    for (std::uint32_t first = 0; first < blocks; first += step) {
        const std::uint32_t n = std::min(step, blocks - first);
        ImagePageInfo info = host.Window(first, n, std::uint32_t(block_bytes), true);
        sim::OpResult r = host.RunOperation([&]() -> int {
            switch (op) {
            case Operation::Program: return int(paged->Program(info));
            case Operation::Verify: return int(paged->Verify(info));
            default: return int(paged->Read(info));
            }
        });
        if (m_opt.progress)
            m_opt.progress(rep.name.c_str(), first + n, blocks);
        if (r.failed()) {
            rep.result = -1;
            rep.error = ErrorText(*r.error);
            break;
        }
        rep.result = r.result;
        if (r.result != 0)
            break;
    }

    rep.ok = rep.error.empty() && rep.result == 0;
    if (op == Operation::Read) {
        m_read_back = host.Image();
        host.SetImage(m_image);
        if (rep.error.empty() && rep.result == 0) {
            auto diff = std::mismatch(m_read_back.begin(), m_read_back.end(), m_image.begin());
            if (diff.first == m_read_back.end()) {
                rep.note = "read back matches the image";
            } else {
                const std::uint64_t at = std::uint64_t(diff.first - m_read_back.begin());
                const std::uint64_t page = at / m_job.device.page_bytes();
                std::ostringstream os;
                os << "read back differs from the image at byte " << at << " (block "
                   << page / m_job.device.pages_per_block << " page " << page % m_job.device.pages_per_block
                   << " offset " << at % m_job.device.page_bytes() << ")";
                rep.note = os.str();
            }
        }
    }
    return rep;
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
    return out;
}

}  // namespace nandjob
