/*
 * Answers a load module's host calls from in-memory state and records what the module did. A test
 * sets up settings, image and policies first, then runs the module through RunOperation, which is
 * where an error thrown by ExceptionThrow stops. Waits move the shared simulated clock instead of
 * sleeping. Supplies, pins and sockets share one ordered text trace, while the allocator keeps its
 * own books until EndJob settles them. ClearLogs empties the records but leaves the programmer's
 * state as it stands.
 */
#include "sim/host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/mpc8xx.h"
#include "platform/ose.h"
#include "platform/regs.h"
#include "sim/clock.h"

namespace sim {

SimHost::SimHost(int board_type, int fpga_wait_states)
{
    // The controller's memory controller: the FPGA window on chip select 3
    // (board type 1) or 0 (board type 2); the other chip select maps flash.
    const platform::BusAddr immr = platform::ImmrBase();
    const std::uint32_t fpga_br = hostaddr::kFpgaWindow | 0x1;
    const std::uint32_t other_br = 0xFE000001u;
    // Only the low four bits of the wait states count, placed at bits 4 to 7: the default 3 gives
    // 0xFFFF0030.
    const std::uint32_t fpga_or = 0xFFFF0000u | (static_cast<std::uint32_t>(fpga_wait_states & 0xF) << 4);
    platform::Out32(immr + platform::kMcBr0, board_type == 2 ? fpga_br : other_br);
    platform::Out32(immr + platform::kMcOr0, board_type == 2 ? fpga_or : 0xFE000F44u);
    // A board type that is neither 1 nor 2 leaves chip select 3 zero and the FPGA window unmapped,
    // since chip select 0 then takes the other mapping.
    platform::Out32(immr + platform::kMcBr3, board_type == 1 ? fpga_br : 0);
    platform::Out32(immr + platform::kMcOr3, board_type == 1 ? fpga_or : 0);
    // Kernel delays pass on the simulated clock.
    platform::OseSetDelayHook([](OSTIME ms) { Clock().advance(static_cast<std::uint64_t>(ms) * 1000000u); });
}

SimHost::~SimHost()
{
    // Returns blocks still live when the host goes away without a last EndJob; after EndJob the
    // map is empty and nothing is freed twice.
    for (auto& kv : m_live)
        std::free(kv.first);
}

// ---- settings ----

void SimHost::SetValue(const std::string& name, std::uint32_t value)
{
    // Replaces the whole entry, so a name holds either a value or bytes: setting a value over a
    // byte array drops the array.
    m_settings[name] = Setting{false, value, {}};
}

void SimHost::SetData(const std::string& name, std::vector<std::uint8_t> bytes)
{
    m_settings[name] = Setting{true, 0, std::move(bytes)};
}

void SimHost::RemoveSetting(const std::string& name)
{
    m_settings.erase(name);
}

void SimHost::SetParam(int index, int value)
{
    m_params[index] = value;
}

bool SimHost::HasSetting(const std::string& name, bool* is_data) const
{
    auto it = m_settings.find(name);
    if (it == m_settings.end())
        return false;
    // The kind is written only for a setting that exists; for a missing one the caller's variable
    // keeps its old content.
    if (is_data)
        *is_data = it->second.is_data;
    return true;
}

int SimHost::SFValueGet(const char* name, std::uint32_t* value)
{
    if (!name)
        return 0;
    // Noted before the lookup, so that SettingQueries also shows names the job lacks or holds as
    // the other kind.
    m_queries[name].as_value = true;
    auto it = m_settings.find(name);
    if (it == m_settings.end() || it->second.is_data)
        return 0;
    if (value)
        *value = it->second.value;
    return 1;
}

std::uint32_t SimHost::DataFieldBytes(const std::string& name)
{
    static const struct {
        const char* name;
        std::uint32_t bytes;
    } kFields[] = {
        {"SIGNATURE", 32},  // the chip-ID signature
    };
    for (const auto& f : kFields)
        if (name == f.name)
            return f.bytes;
    return 0;
}

// Hands out a fresh copy on each call, taken from MemAlloc. The caller owns it and must give it
// back through MemFree, or EndJob lists it as a leak; it also counts against the memory limit.
int SimHost::SFDataGet(const char* name, void** data)
{
    if (!name)
        return 0;
    m_queries[name].as_data = true;
    auto it = m_settings.find(name);
    if (it == m_settings.end() || !it->second.is_data)
        return 0;
    // The value's bytes (a fixed-size field's whole field), then a
    // terminating zero byte, so that a text setting is read up to its end
    // and no further.
    std::vector<std::uint8_t> bytes = it->second.bytes;
    // A 4-byte SIGNATURE becomes 4 bytes and 28 of 0xFF; with the zero byte added below, the
    // buffer is 33 bytes.
    if (const std::uint32_t field = DataFieldBytes(name))
        bytes.resize(field, 0xFF);
    void* buf = MemAlloc(static_cast<std::uint32_t>(bytes.size() + 1));
    if (!buf)
        return 0;
    if (!bytes.empty())
        std::memcpy(buf, bytes.data(), bytes.size());
    static_cast<std::uint8_t*>(buf)[bytes.size()] = 0;
    // A caller that passes no place for the pointer only learns that the setting exists, so the
    // copy is released here rather than leaked.
    if (data)
        *data = buf;
    else
        MemFree(buf);
    return 1;
}

int SimHost::ParamGet(int index)
{
    auto it = m_params.find(index);
    if (it != m_params.end())
        return it->second;
    return index == 8 ? 1 : 0;  // 16-bit image data low byte first
}

const char* SimHost::ParamStrGet(int index)
{
    // The text lives in a member so that the returned pointer outlasts this call; the next
    // ParamStrGet overwrites it.
    m_param_str = index == 18 ? std::to_string(ImageBytes()) : std::string("0");
    return m_param_str.c_str();
}

// ---- image, work space, mass storage ----

void SimHost::SetImage(std::vector<std::uint8_t> image)
{
    // A new vector is made instead of filling the old one, so another owner from an earlier
    // ShareImage keeps its image unchanged.
    m_image = std::make_shared<std::vector<std::uint8_t>>(std::move(image));
    m_view = nullptr;
}

ImagePageInfo SimHost::Window(std::uint32_t first_block, std::uint32_t blocks, std::uint32_t block_bytes,
                              bool whole_image)
{
    ImagePageInfo info{};
    // Widened before the multiply, because block number times block size can pass 4 GiB; the
    // result is later split into low and high halves.
    const std::uint64_t off = static_cast<std::uint64_t>(first_block) * block_bytes;
    std::uint64_t len = static_cast<std::uint64_t>(blocks) * block_bytes;
    const std::uint64_t size = ImageBytes();
    if (off >= size)
        len = 0;
    else
        len = std::min<std::uint64_t>(len, size - off);
    std::uint8_t* base = size == 0 ? nullptr : ImageData() + std::min<std::uint64_t>(off, size);
    info.beg_data_p = base;
    // The end pointer is inclusive. Blocks 3 and 4 of 0x20000 bytes in a 0x70000-byte image start
    // at 0x60000 and are clipped to 0x10000 bytes, so the end is base + 0xFFFF; num_sectors still
    // says 2.
    info.end_data_p = len ? base + len - 1 : base;
    info.beg_offset_lo = static_cast<std::uint32_t>(off);
    info.beg_offset_hi = static_cast<std::uint32_t>(off >> 32);
    info.beg_sector = first_block;
    info.num_sectors = blocks;
    info.page_mode = whole_image ? PAGE_MODE_WHOLE_IMAGE : 0;
    info.sb_offset = SB_OFFSET_FROM_WINDOW;
    return info;
}

std::uint32_t SimHost::ImageBufGet(std::uint32_t offset, std::uint8_t** buffer, std::uint32_t length)
{
    if (!buffer || offset >= ImageBytes())
        return 0;
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, ImageBytes() - offset));
    // The caller's pointer selects the mode: non-null receives a copy, null is pointed straight
    // into the image, where writes change the image itself. Both are clipped at the image's end.
    if (*buffer)
        std::memcpy(*buffer, ImageData() + offset, n);
    else
        *buffer = ImageData() + offset;
    return n;
}

void SimHost::SetWorkSpace(std::uint32_t bytes)
{
    // Zeroes the whole space and may move it, so a pointer from an earlier WorkSpaceGet must not
    // be used afterwards.
    m_work.assign(bytes, 0);
}

std::uint32_t SimHost::WorkSpaceGet(void** buffer)
{
    if (buffer)
        *buffer = m_work.empty() ? nullptr : m_work.data();
    return static_cast<std::uint32_t>(m_work.size());
}

int SimHost::MassStorageCtrl(int cmd, std::uint64_t* count, std::uint64_t* position, std::uint64_t* extra)
{
    switch (cmd) {
    case MS_QUERY:
        if (count)
            *count = m_stream_count;
        if (position)
            *position = m_stream_pos;
        if (extra)
            *extra = 0;
        return 1;
    case MS_REPORT_POSITION:
        if (position) {
            m_reported.push_back(*position);
            m_stream_pos = *position;
        }
        return 1;
    case MS_SEEK:
        // Counted before the checks, so SeekCount includes refused seeks; a refused seek leaves
        // the stream position alone.
        ++m_seeks;
        if (m_fail_seek || !position)
            return 0;
        m_stream_pos = *position;
        return 1;
    default:
        return 0;
    }
}

// ---- operations and errors ----

OpResult SimHost::RunOperation(const std::function<int()>& op)
{
    OpResult r;
    try {
        r.result = op();
    } catch (const HostException& e) {
        r.error = e;
    }
    return r;
}

// Never returns to the module: the error is recorded first, so Errors() keeps it even if the
// caller drops the OpResult, and then thrown.
void SimHost::ExceptionThrow(std::uint32_t code, std::uint16_t line, const char* file, const char* text)
{
    HostException e{code, line, file ? file : "", text ? text : "", text != nullptr};
    m_errors.push_back(e);
    throw e;
}

void SimHost::SetMisComparePolicy(MisComparePolicy policy, int n)
{
    m_policy = policy;
    m_policy_n = n;
}

std::uint8_t SimHost::MisCompare(AlgorithmTypes::DEV_OP_E op, std::uint8_t dut_mask, std::uint32_t address,
                                 std::uint16_t data)
{
    m_miscompares.push_back({op, dut_mask, address, data});
    // The hook runs before the failing sockets are taken out, so it sees them as they were during
    // the compare.
    if (m_miscompare_hook)
        m_miscompare_hook(m_miscompares.back());
    for (int i = 0; i < 4; ++i)
        if (dut_mask & (1u << i))
            TakeSocketOut(4 - i);
    switch (m_policy) {
    case MisComparePolicy::Continue:
        return 1;
    case MisComparePolicy::End:
        return 0;
    case MisComparePolicy::EndAfter:
        // The current report is already in the list: with n = 2 the first two answer 1 and the
        // third answers 0. ClearLogs empties the list and so restarts this count.
        return static_cast<int>(m_miscompares.size()) <= m_policy_n ? 1 : 0;
    }
    return 1;
}

void SimHost::TripSysEvtAfter(int n)
{
    m_sysevt_after = n;
    m_sysevt_calls = 0;
}

int SimHost::SysEvtChk()
{
    // Called even when no trip is set, and before the trip is judged, so a hook may itself call
    // TripSysEvtAfter and affect this answer.
    if (m_sysevt_hook)
        m_sysevt_hook();
    if (m_sysevt_after < 0)
        return 0;
    // Compares the count before this call: n = 2 answers 0, 0 and then 1 from the third call on.
    return m_sysevt_calls++ >= m_sysevt_after ? 1 : 0;
}

// ---- event log ----

void SimHost::EvtLogPost(const char* text)
{
    m_evtlog.emplace_back(text ? text : "");
}

// ---- allocator ----

void* SimHost::MemAlloc(std::uint32_t bytes)
{
    // The running total is 64-bit, so adding a 32-bit request cannot wrap past the check. Reaching
    // the limit exactly is still allowed.
    if (m_mem_limit && m_live_bytes + bytes > m_mem_limit)
        return nullptr;
    // A request for zero bytes still gets a real block with its own address, which can be tracked
    // and freed; it adds nothing to the live total.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        return nullptr;
    // malloc may hand out an address that was freed earlier. It must leave the freed set, as it is
    // a live block again.
    m_freed.erase(p);
    m_live[p] = bytes;
    m_live_bytes += bytes;
    m_peak_bytes = std::max(m_peak_bytes, m_live_bytes);
    return p;
}

void SimHost::MemFree(void* p)
{
    if (!p)
        return;
    auto it = m_live.find(p);
    // A pointer that is not live is only counted, never passed to free, so a module's mistake
    // shows up in the report without damaging the heap.
    if (it == m_live.end()) {
        if (m_freed.count(p))
            ++m_double_frees;
        else
            ++m_foreign_frees;
        return;
    }
    m_live_bytes -= it->second;
    m_live.erase(it);
    m_freed.insert(p);
    std::free(p);
}

AllocReport SimHost::EndJob()
{
    AllocReport r;
    for (auto& kv : m_live) {
        r.leaks.push_back(kv.second);
        std::free(kv.first);
    }
    m_live.clear();
    m_live_bytes = 0;
    // Addresses freed in this job are forgotten, so freeing one of them in a later job counts as
    // foreign, not double.
    m_freed.clear();
    r.double_frees = m_double_frees;
    r.foreign_frees = m_foreign_frees;
    r.peak_bytes = m_peak_bytes;
    m_peak_bytes = 0;
    m_double_frees = 0;
    m_foreign_frees = 0;
    return r;
}

// ---- supplies, pins, sockets, block enables ----

void SimHost::Log(std::string entry)
{
    m_trace.push_back(std::move(entry));
}

void SimHost::SupplySet(int supply, std::uint16_t level, int apply)
{
    m_supply_calls.push_back({supply, level, apply});
    Log("Supply" + std::to_string(supply) + "Set(" + std::to_string(level) + "," + std::to_string(apply) + ")");
    const int i = supply - 1;
    m_supply_pending[i] = level;
    m_supply_deferred[i] = true;
    // Applying one supply also brings in every level still waiting on the others: supply 1 set to
    // 100 with apply 0, then supply 2 set to 200 with apply 1, change together at the second call.
    // Of several waiting levels for one supply, the last wins.
    if (apply) {
        for (int k = 0; k < 3; ++k) {
            if (m_supply_deferred[k])
                m_supply[k] = m_supply_pending[k];
            m_supply_deferred[k] = false;
        }
    }
}

void SimHost::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level, int, int)
{
    m_pin_calls.push_back({pin, level, -1});
    Log("PinSet(" + std::to_string(pin) + "," + std::to_string(level) + ")");
}

void SimHost::PinModeSet(PIN_NAME_E pin, int mode, PIN_LEVEL_E level)
{
    m_pin_calls.push_back({pin, level, mode});
    Log("PinModeSet(" + std::to_string(pin) + "," + std::to_string(mode) + "," + std::to_string(level) + ")");
}

void SimHost::PinsInit(int count)
{
    Log("PinsInit(" + std::to_string(count) + ")");
}

void SimHost::SetPinAvailable(std::uint32_t pin, bool available)
{
    if (available)
        m_unavailable_pins.erase(pin);
    else
        m_unavailable_pins.insert(pin);
}

int SimHost::PinAvailableGet(PIN_NAME_E pin)
{
    return m_unavailable_pins.count(pin) ? 0 : 1;
}

void SimHost::DelayLong(std::uint32_t count)
{
    Log("DelayLong(" + std::to_string(count) + ")");
    // One count is 1000 ns, so a count of 250 moves the clock on by 250000 ns without real
    // waiting.
    Clock().advance(static_cast<std::uint64_t>(count) * 1000);
}

void SimHost::DelayShort(std::uint32_t count)
{
    Log("DelayShort(" + std::to_string(count) + ")");
    Clock().advance(static_cast<std::uint64_t>(count) * 1000);
}

void SimHost::AccessTimingSet(std::uint32_t value)
{
    Log("AccessTimingSet(" + std::to_string(value) + ")");
}
void SimHost::ReadPhaseSet(int phase)
{
    Log("ReadPhaseSet(" + std::to_string(phase) + ")");
}
void SimHost::BBScanStateSet(int state)
{
    Log("BBScanStateSet(" + std::to_string(state) + ")");
}
void SimHost::PowerStateSet(int on)
{
    Log("PowerStateSet(" + std::to_string(on) + ")");
}

void SimHost::SocketStateSet(int state, int socket)
{
    m_socket_calls.emplace_back(state, socket);
    Log("SocketStateSet(" + std::to_string(state) + "," + std::to_string(socket) + ")");
    // Only state 1 switches a socket on, and not when it is out of the job; the call is logged as
    // asked either way.
    if (socket >= 1 && socket <= 4)
        m_socket_state[socket - 1] = state == 1 && !SocketOut(socket) ? 1 : 0;
}

void SimHost::TakeSocketOut(int socket, bool empty)
{
    if (socket < 1 || socket > 4)
        return;
    // The first reason is kept: an empty socket named in a mask stays empty, so RestoreSockets
    // will not switch it on later.
    if (m_socket_out[socket - 1] == SocketIn)
        m_socket_out[socket - 1] = empty ? SocketEmpty : SocketFailedOut;
    m_socket_state[socket - 1] = 0;
    SocketsChanged();
}

void SimHost::RestoreSockets()
{
    for (int k = 0; k < 4; ++k) {
        // Empty sockets stay out, and a socket the module merely switched off stays off, since it
        // was never marked as failed.
        if (m_socket_out[k] != SocketFailedOut)
            continue;
        m_socket_out[k] = SocketIn;
        m_socket_state[k] = 1;
    }
    SocketsChanged();
}

int SimHost::SocketStateGet(int socket)
{
    return socket >= 1 && socket <= 4 ? m_socket_state[socket - 1] : 0;
}

bool SimHost::BlockEnabled(std::uint32_t kind, std::uint32_t block) const
{
    if (kind > 1)
        return true;
    const auto& v = m_disabled[kind];
    // Blocks beyond the stored list count as enabled, so an empty list means that all are enabled.
    return block >= v.size() || !v[block];
}

int SimHost::BlockEnableGet(std::uint32_t kind, std::uint32_t block)
{
    return BlockEnabled(kind, block) ? 1 : 0;
}

void SimHost::BlockEnableSet(std::uint32_t kind, std::uint32_t block, std::uint32_t enable)
{
    m_enable_calls.push_back({kind, block, enable});
    if (kind > 1)
        return;
    auto& v = m_disabled[kind];
    if (block >= v.size()) {
        // Enabling a block beyond the list changes nothing, so the list grows only to disable:
        // disabling block 5 first makes it six entries long.
        if (enable)
            return;
        v.resize(static_cast<std::size_t>(block) + 1, 0);
    }
    v[block] = enable ? 0 : 1;
}

void SimHost::BlockEnableCommit()
{
    // Block enables already took effect in BlockEnableSet; a commit is only counted and traced.
    ++m_commits;
    Log("BlockEnableCommit()");
}

void SimHost::ResetBlockEnables()
{
    m_disabled[0].clear();
    m_disabled[1].clear();
}

HostBusAddr SimHost::HWAddrGet(int id)
{
    // An address given through SetHWAddr wins over the defaults below, even for an id they do not
    // know.
    auto it = m_hwaddr.find(id);
    if (it != m_hwaddr.end())
        return it->second;
    switch (id) {
    case HW_DUT1_ADDR:
    case HW_DUT2_ADDR:
    case HW_DUT3_ADDR:
    case HW_DUT4_ADDR:
        return hostaddr::kDutAddr0 + 2u * static_cast<HostBusAddr>(id);
    case HW_FPGA_CTRL:
        return hostaddr::kFpgaCtrl;
    case HW_MODE_CTRL:
        return hostaddr::kModeCtrl;
    case HW_SOCKET:
        return hostaddr::kSocket;
    case HW_DUT_ADDR_EN:
        return hostaddr::kDutAddrEn;
    case HW_DATA_PIN_CTRL:
        return hostaddr::kDataPinCtrl;
    case HW_AUX_CTRL:
        return hostaddr::kAuxCtrl;
    case HW_FPGA_VERSION:
        return hostaddr::kFpgaVersion;
    case HW_DUT1_DATA:
    case HW_DUT2_DATA:
    case HW_DUT3_DATA:
    case HW_DUT4_DATA:
        // Data ports lie 2 bytes apart from the first id: the third DUT's is 0xFA400028 + 4 =
        // 0xFA40002C.
        return hostaddr::kDutData0 + 2u * static_cast<HostBusAddr>(id - HW_DUT1_DATA);
    case HW_OSC:
        return hostaddr::kOsc;
    case HW_NAND_MODE:
        return hostaddr::kNandMode;
    default:
        return 0;
    }
}

// Settings, sockets, supply levels, block enables, allocator books and the SysEvtChk trip count
// are not touched, so this can be called between operations of one job.
void SimHost::ClearLogs()
{
    m_evtlog.clear();
    m_errors.clear();
    m_miscompares.clear();
    m_queries.clear();
    m_supply_calls.clear();
    m_pin_calls.clear();
    m_socket_calls.clear();
    m_enable_calls.clear();
    m_commits = 0;
    m_trace.clear();
    m_reported.clear();
    m_seeks = 0;
}

}  // namespace sim
