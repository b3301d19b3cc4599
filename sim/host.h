// The simulated programmer's host firmware: the service object handed to
// the load module, with job settings, the data image, the event log, a
// tracking allocator and logs of every supply, pin, socket and block-enable
// call.  Its error service throws HostException, which RunOperation catches
// at the operation boundary and turns into a failed operation.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FlashProgAPI.h"

namespace sim {

// What the host's error service carries.
struct HostException {
    std::uint32_t code;
    std::uint16_t line;
    std::string file;
    std::string text;  // empty when the raiser gave none
    bool has_text;
};

// Outcome of one operation run through RunOperation.
struct OpResult {
    int result = 0;                      // the operation's answer (when not failed)
    std::optional<HostException> error;  // set when an error ended the operation
    bool failed() const { return error.has_value(); }
};

// Default bus addresses of the host-supplied registers.  The FPGA window
// sits on the chip select the memory controller decodes at 0xFA400000.
namespace hostaddr {
constexpr HostBusAddr kFpgaWindow = 0xFA400000u;
constexpr HostBusAddr kFpgaCtrl = kFpgaWindow + 0x00;     // id 4, 32-bit
constexpr HostBusAddr kModeCtrl = kFpgaWindow + 0x04;     // id 5, 16-bit
constexpr HostBusAddr kSocket = kFpgaWindow + 0x06;       // id 6, 16-bit
constexpr HostBusAddr kDutAddrEn = kFpgaWindow + 0x08;    // id 7, 16-bit
constexpr HostBusAddr kAuxCtrl = kFpgaWindow + 0x0A;      // id 9, 16-bit
constexpr HostBusAddr kScope = kFpgaWindow + 0x0C;        // socket register window + 0xC
constexpr HostBusAddr kDataPinCtrl = kFpgaWindow + 0x10;  // id 8, 32-bit
constexpr HostBusAddr kFpgaVersion = kFpgaWindow + 0x14;  // id 12, 32-bit
constexpr HostBusAddr kOsc = kFpgaWindow + 0x18;          // id 21
constexpr HostBusAddr kNandMode = kFpgaWindow + 0x1C;     // id 26, 16-bit
constexpr HostBusAddr kDutAddr0 = kFpgaWindow + 0x20;     // ids 0-3, 16-bit, 2 apart
constexpr HostBusAddr kDutData0 = kFpgaWindow + 0x28;     // ids 13-16, 16-bit, 2 apart
constexpr HostBusAddr kSingleSkt = kFpgaWindow + 0x40;    // single-socket data port
constexpr HostBusAddr kGangSkt = kFpgaWindow + 0x44;      // gang data port
constexpr HostBusAddr kCmpData = kFpgaWindow + 0x48;      // compare value
constexpr HostBusAddr kCmpMask = kFpgaWindow + 0x4C;      // compare mask
constexpr HostBusAddr kDevBase = kFpgaWindow + 0x60;      // device window
}  // namespace hostaddr

// How the host answers MisCompare.  Whatever the answer, the failing DUTs'
// sockets are out of the job from then on, as on a production programmer.
enum class MisComparePolicy {
    Continue,  // go on with the other DUTs
    End,       // end the operation
    EndAfter,  // go on for the first N reports, then end
};

// How the module asked for a job setting.
struct SettingQuery {
    bool as_value = false;  // SFValueGet
    bool as_data = false;   // SFDataGet
};

struct MisCompareCall {
    AlgorithmTypes::DEV_OP_E op;
    std::uint8_t dut_mask;
    std::uint32_t address;
    std::uint16_t data;
};

struct SupplyCall {
    int supply;  // 1..3
    std::uint16_t level;
    int apply;
};

struct PinCall {
    std::uint32_t pin;
    std::uint32_t level;
    int mode;  // -1 for PinSet, the mode for PinModeSet
};

struct BlockEnableCall {
    std::uint32_t kind;
    std::uint32_t block;
    std::uint32_t enable;
};

// Allocator findings at the end of a job.
struct AllocReport {
    std::vector<std::uint32_t> leaks;  // sizes of blocks never returned
    int double_frees = 0;
    int foreign_frees = 0;  // pointers the allocator never gave out
    std::uint64_t peak_bytes = 0;  // the most bytes live at one time
    bool clean() const { return leaks.empty() && double_frees == 0 && foreign_frees == 0; }
};

class SimHost : public FlashProgAPI {
public:
    // Sets up the controller board's memory controller for the given board
    // type (1: FPGA on chip select 3, 2: on chip select 0, 0: neither)
    // with the FPGA access wait states.
    explicit SimHost(int board_type = 1, int fpga_wait_states = 3);
    virtual ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // ---- job settings ----
    void SetValue(const std::string& name, std::uint32_t value);
    void SetData(const std::string& name, std::vector<std::uint8_t> bytes);
    void RemoveSetting(const std::string& name);
    void SetParam(int index, int value);  // ParamGet
    void SetJobType(int type) { m_job_type = type; }
    // Every setting name the module asked for since the last ClearLogs,
    // and how; whether the job defines it or not.
    const std::map<std::string, SettingQuery>& SettingQueries() const { return m_queries; }
    // The job's setting, or null: is_data tells a byte array from a value.
    bool HasSetting(const std::string& name, bool* is_data = nullptr) const;
    // The size of the field in which the host's settings database holds a
    // byte-array setting of fixed size ("SIGNATURE": 32 bytes); 0 for a
    // setting held at its value's own length.  SFDataGet delivers such a
    // setting at the field's size: a shorter value padded with 0xFF (an
    // unwritten field), a longer one cut.
    static std::uint32_t DataFieldBytes(const std::string& name);
    void SetOpInfo(std::uint32_t op) { m_op_info.op = op; }

    // ---- data image ----
    void SetImage(std::vector<std::uint8_t> image);
    // The image held together with its other owner, not copied: what the
    // module writes into it (a read) lands there too.
    void ShareImage(std::shared_ptr<std::vector<std::uint8_t>> image)
    {
        m_image = std::move(image);
        m_view = nullptr;
    }
    // The image as a view of memory the caller keeps alive and owns (a
    // read's destination), until the next SetImage or ShareImage.
    void ViewImage(std::uint8_t* data, std::uint64_t bytes)
    {
        m_view = data;
        m_view_bytes = bytes;
    }
    // The image set or shared (not a view).
    std::vector<std::uint8_t>& Image() { return *m_image; }
    // A window over the image: blocks [first_block, first_block + blocks)
    // of block_bytes each (clipped to the image), as the host fills it.
    ImagePageInfo Window(std::uint32_t first_block, std::uint32_t blocks, std::uint32_t block_bytes,
                         bool whole_image = false);

    // ---- work space and mass storage ----
    void SetWorkSpace(std::uint32_t bytes);
    std::vector<std::uint8_t>& WorkSpace() { return m_work; }
    std::uint64_t StreamPosition() const { return m_stream_pos; }
    void SetStreamPosition(std::uint64_t pos) { m_stream_pos = pos; }
    void FailSeeks(bool fail) { m_fail_seek = fail; }
    void SetStreamCount(std::uint64_t count) { m_stream_count = count; }
    const std::vector<std::uint64_t>& ReportedPositions() const { return m_reported; }
    int SeekCount() const { return m_seeks; }

    // ---- operations ----
    // Runs one host operation; an error raised through ExceptionThrow ends
    // it and is returned instead of the operation's answer.
    OpResult RunOperation(const std::function<int()>& op);

    // ---- policies and trips ----
    void SetMisComparePolicy(MisComparePolicy policy, int n = 0);
    // SysEvtChk answers nonzero from the (n+1)th call on (n = 0: at once);
    // a negative n never trips.
    void TripSysEvtAfter(int n);
    // Called at every SysEvtChk: the module asks between blocks.
    void SetSysEvtHook(std::function<void()> hook) { m_sysevt_hook = std::move(hook); }
    // Called with each MisCompare as the module makes it, after it is
    // recorded (the host's harness notes where the devices stand).
    void SetMisCompareHook(std::function<void(const MisCompareCall&)> hook) { m_miscompare_hook = std::move(hook); }
    // The programmer's host gives a load module far less memory than a
    // test machine has: by default MemAlloc answers null once this much is
    // live, so that a request no programmer could serve is refused as the
    // host would refuse it.
    static constexpr std::uint64_t kDefaultMemLimit = std::uint64_t(64) << 20;
    // MemAlloc answers null once this many bytes are live (0 = no limit).
    void SetMemLimit(std::uint64_t bytes) { m_mem_limit = bytes; }
    void SetPinAvailable(std::uint32_t pin, bool available);
    void SetHWAddr(int id, HostBusAddr addr) { m_hwaddr[id] = addr; }

    // ---- what the module did ----
    const std::vector<std::string>& EventLog() const { return m_evtlog; }
    const std::vector<HostException>& Errors() const { return m_errors; }
    const std::vector<MisCompareCall>& MisCompares() const { return m_miscompares; }
    const std::vector<SupplyCall>& SupplyCalls() const { return m_supply_calls; }
    std::uint16_t SupplyLevel(int supply) const { return m_supply[supply - 1]; }
    const std::vector<PinCall>& PinCalls() const { return m_pin_calls; }
    int SocketState(int socket) const { return m_socket_state[socket - 1]; }
    // Takes a socket (1-4) out of the job: it is off, and the module's
    // SocketStateSet cannot switch it on again.  The host does this to
    // every socket a MisCompare names; empty sockets are out from the start.
    void TakeSocketOut(int socket, bool empty = false);
    bool SocketOut(int socket) const { return m_socket_out[socket - 1] != SocketIn; }
    bool SocketFailed(int socket) const { return m_socket_out[socket - 1] == SocketFailedOut; }
    // A new device set: the sockets taken out after failures are on again.
    void RestoreSockets();
    const std::vector<std::pair<int, int>>& SocketStateCalls() const { return m_socket_calls; }
    const std::vector<BlockEnableCall>& BlockEnableCalls() const { return m_enable_calls; }
    int BlockEnableCommits() const { return m_commits; }
    bool BlockEnabled(std::uint32_t kind, std::uint32_t block) const;
    void ResetBlockEnables();
    // Every host call that changes the programmer's state, in order, as
    // "Name(arg,arg)" texts: supplies, pins, sockets, power, phases,
    // block enables, delays.
    const std::vector<std::string>& Trace() const { return m_trace; }
    void ClearLogs();

    // Ends the job: returns every block still live (counting it as a leak)
    // and what the allocator saw.
    AllocReport EndJob();
    std::uint64_t LiveBytes() const { return m_live_bytes; }
    // The most bytes live at one time since the job began.
    std::uint64_t PeakBytes() const { return m_peak_bytes; }

    // ---- the service object ----
    void Supply1Set(std::uint16_t level, int apply) override { SupplySet(1, level, apply); }
    void Supply2Set(std::uint16_t level, int apply) override { SupplySet(2, level, apply); }
    void Supply3Set(std::uint16_t level, int apply) override { SupplySet(3, level, apply); }
    void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
    int SysEvtChk() override;
    void PinModeSet(PIN_NAME_E pin, int mode, PIN_LEVEL_E level) override;
    void DelayLong(std::uint32_t count) override;
    void DelayShort(std::uint32_t count) override;
    HostBusAddr DevBaseAddrGet() override { return hostaddr::kDevBase; }
    HostBusAddr GangSktBaseAddrGet() override { return hostaddr::kGangSkt; }
    HostBusAddr CmpDataAddrGet() override { return hostaddr::kCmpData; }
    HostBusAddr CmpMaskAddrGet() override { return hostaddr::kCmpMask; }
    const char* ParamStrGet(int index) override;
    int ParamGet(int index) override;
    HostBusAddr SingleSktBaseAddrGet() override { return hostaddr::kSingleSkt; }
    void PinsInit(int count) override;
    std::uint8_t MisCompare(AlgorithmTypes::DEV_OP_E op, std::uint8_t dut_mask, std::uint32_t address,
                            std::uint16_t data) override;
    int BlockEnableGet(std::uint32_t kind, std::uint32_t block) override;
    void BlockEnableSet(std::uint32_t kind, std::uint32_t block, std::uint32_t enable) override;
    void AccessTimingSet(std::uint32_t value) override;
    void* MemAlloc(std::uint32_t bytes) override;
    void MemFree(void* p) override;
    int SFValueGet(const char* name, std::uint32_t* value) override;
    int SFDataGet(const char* name, void** data) override;
    void EvtLogPost(const char* text) override;
    int PinAvailableGet(PIN_NAME_E pin) override;
    void ExceptionThrow(std::uint32_t code, std::uint16_t line, const char* file, const char* text) override;
    void SocketStateSet(int state, int socket) override;
    HostOpInfo* OpInfoGet() override { return &m_op_info; }
    int SocketStateGet(int socket) override;
    std::uint32_t WorkSpaceGet(void** buffer) override;
    std::uint32_t ImageBufGet(std::uint32_t offset, std::uint8_t** buffer, std::uint32_t length) override;
    void ReadPhaseSet(int phase) override;
    HostBusAddr HWAddrGet(int id) override;
    void BBScanStateSet(int state) override;
    void PowerStateSet(int on) override;
    void BlockEnableCommit() override;
    int JobTypeGet() override { return m_job_type; }
    int MassStorageCtrl(int cmd, std::uint64_t* count, std::uint64_t* position, std::uint64_t* extra) override;

protected:
    // The set of sockets that are on changed without a SocketStateSet.
    virtual void SocketsChanged() {}

private:
    struct Setting {
        bool is_data;
        std::uint32_t value;
        std::vector<std::uint8_t> bytes;
    };

    void SupplySet(int supply, std::uint16_t level, int apply);
    void Log(std::string entry);

    std::map<std::string, Setting> m_settings;
    std::map<std::string, SettingQuery> m_queries;
    std::map<int, int> m_params;
    std::string m_param_str;
    int m_job_type = 1;
    HostOpInfo m_op_info{};

    std::shared_ptr<std::vector<std::uint8_t>> m_image = std::make_shared<std::vector<std::uint8_t>>();
    std::uint8_t* m_view = nullptr;
    std::uint64_t m_view_bytes = 0;
    // The image the module sees: the view, else the image.
    std::uint8_t* ImageData() const { return m_view ? m_view : m_image->data(); }
    std::uint64_t ImageBytes() const { return m_view ? m_view_bytes : m_image->size(); }
    std::vector<std::uint8_t> m_work;
    std::uint64_t m_stream_pos = 0;
    std::uint64_t m_stream_count = 1;
    bool m_fail_seek = false;
    int m_seeks = 0;
    std::vector<std::uint64_t> m_reported;

    MisComparePolicy m_policy = MisComparePolicy::Continue;
    int m_policy_n = 0;
    int m_sysevt_after = -1;
    int m_sysevt_calls = 0;
    std::function<void()> m_sysevt_hook;
    std::function<void(const MisCompareCall&)> m_miscompare_hook;
    std::uint64_t m_mem_limit = kDefaultMemLimit;
    std::set<std::uint32_t> m_unavailable_pins;
    std::map<int, HostBusAddr> m_hwaddr;

    std::vector<std::string> m_evtlog;
    std::vector<HostException> m_errors;
    std::vector<MisCompareCall> m_miscompares;
    std::vector<SupplyCall> m_supply_calls;
    std::uint16_t m_supply[3] = {0, 0, 0};
    std::uint16_t m_supply_pending[3] = {0, 0, 0};
    bool m_supply_deferred[3] = {false, false, false};
    std::vector<PinCall> m_pin_calls;
    int m_socket_state[4] = {1, 1, 1, 1};
    enum SocketOutState : std::uint8_t { SocketIn, SocketEmpty, SocketFailedOut };
    SocketOutState m_socket_out[4] = {SocketIn, SocketIn, SocketIn, SocketIn};
    std::vector<std::pair<int, int>> m_socket_calls;
    std::vector<BlockEnableCall> m_enable_calls;
    std::vector<std::uint8_t> m_disabled[2];  // per kind: 1 = disabled
    int m_commits = 0;
    std::vector<std::string> m_trace;

    std::map<void*, std::uint32_t> m_live;
    std::set<void*> m_freed;  // kept until the job ends, so a second free is seen
    std::uint64_t m_live_bytes = 0;
    std::uint64_t m_peak_bytes = 0;
    int m_double_frees = 0;
    int m_foreign_frees = 0;
};

}  // namespace sim
