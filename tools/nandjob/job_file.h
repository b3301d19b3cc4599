// A job file: what a production job on the simulated programmer runs.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace nandjob {

// A fault injected into one socket's device.
struct FaultSpec {
    enum class Kind { ProgramFail, EraseFail, BitFlip, StuckBusy, MarkChange };
    Kind kind = Kind::ProgramFail;
    std::uint32_t block = 0;
    std::uint32_t page = 0;
    std::uint32_t byte = 0;
    std::uint32_t bit = 0;
    bool any_block = false;  // no block given (stuck-busy): every block
    bool any_page = true;    // no page given: every page of the block
};

struct SocketSpec {
    int number = 0;                 // 1-4 as printed on the programmer
    bool populated = true;
    std::vector<std::uint32_t> bad_blocks;
    std::uint32_t random_bad_blocks = 0;
    std::uint64_t seed = 1;
    std::vector<FaultSpec> faults;
};

struct DeviceSpec {
    std::uint32_t blocks = 1024;
    std::uint32_t pages_per_block = 64;
    std::uint32_t main_bytes = 2048;
    std::uint32_t spare_bytes = 128;
    std::uint32_t bus_width = 8;

    std::uint64_t main_size() const
    {
        return std::uint64_t(blocks) * pages_per_block * main_bytes;
    }
    std::uint32_t page_bytes() const { return main_bytes + spare_bytes; }
    std::uint64_t block_bytes() const { return std::uint64_t(pages_per_block) * page_bytes(); }
    // Every page with its spare area: the most an image can hold.
    std::uint64_t size() const { return blocks * block_bytes(); }
};

struct ImageSpec {
    enum class Pattern { Counter, Random, Ff };
    std::filesystem::path file;     // absolute once loaded; empty: a pattern
    Pattern pattern = Pattern::Counter;
    // Bytes of image, laid out as the device's pages (main then spare area
    // of each page); 0: as many bytes as the device's main area holds.
    std::uint64_t size = 0;
    std::uint64_t seed = 1;
};

// A job setting by its exact name: a 32-bit value or a byte array.
struct SettingSpec {
    std::string name;
    std::variant<std::uint32_t, std::vector<std::uint8_t>> value;
};

enum class Controller { Standard, Accelerated, NandSB };

enum class Operation { PowerUp, IdCheck, Erase, BlankCheck, Program, Verify, Read, PowerDown };

struct JobSpec {
    std::filesystem::path path;
    Controller controller = Controller::NandSB;
    DeviceSpec device;
    std::array<SocketSpec, 4> sockets;  // index = socket number - 1
    ImageSpec image;
    std::vector<SettingSpec> settings;
    std::vector<Operation> operations;
    bool stop_on_failure = false;
};

// A job file that cannot be run.  what() is the one line for the user:
// "<file>: <key>: expected <what>".
class JobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

JobSpec LoadJob(const std::filesystem::path& path);
// The same from text, as if read from `path` (relative image files resolve
// against its directory).
JobSpec ParseJob(const std::string& text, const std::filesystem::path& path);

const char* OperationName(Operation op);
const char* ControllerName(Controller c);

}  // namespace nandjob
