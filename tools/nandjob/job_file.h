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

// How a socket's factory bad blocks read (see docs/job-file.md).
enum class MarkStyle {
    Datasheet,  // spare byte 0 of pages 0 and 1 is 0x00, the rest erased
    Spare,      // the whole spare area of pages 0 and 1 is 0x00
    Block,      // every byte of the block is 0x00 (most real parts)
};

struct SocketSpec {
    int number = 0;  // 1-4 as printed on the programmer
    bool populated = true;
    std::vector<std::uint32_t> bad_blocks;
    std::uint32_t random_bad_blocks = 0;
    std::uint64_t seed = 1;
    MarkStyle mark_style = MarkStyle::Block;
    std::vector<FaultSpec> faults;
};

// The module drives one NAND type; the job's device may differ from it only
// in what the module does not fix: its timings and its READ ID answer.
struct DeviceSpec {
    static constexpr std::uint32_t blocks = 1024;
    static constexpr std::uint32_t pages_per_block = 64;
    static constexpr std::uint32_t main_bytes = 2048;
    static constexpr std::uint32_t spare_bytes = 128;
    static constexpr std::uint32_t bus_width = 8;

    std::vector<std::uint8_t> id = {0x98, 0xF1, 0x80, 0x15, 0x72};
    std::uint32_t program_us = 300;
    std::uint32_t read_us = 25;
    std::uint32_t erase_us = 2500;

    static constexpr std::uint64_t main_size() { return std::uint64_t(blocks) * pages_per_block * main_bytes; }
    static constexpr std::uint32_t page_bytes() { return main_bytes + spare_bytes; }
    static constexpr std::uint64_t block_bytes() { return std::uint64_t(pages_per_block) * page_bytes(); }
    // Every page with its spare area: the most an image can hold.
    static constexpr std::uint64_t size() { return blocks * block_bytes(); }
};

// What the host lends the module besides the image.
struct HostSpec {
    // Bytes of work space (some schemes build tables and boot areas in it);
    // the default serves every scheme of the library.
    std::uint64_t work_space = 32ull << 20;
};

struct ImageSpec {
    enum class Pattern { Counter, Random, Ff };
    std::filesystem::path file;  // absolute once loaded; empty: a pattern
    Pattern pattern = Pattern::Counter;
    // Bytes of image; 0 (a job file that gives no size): a file's whole
    // size, a pattern's default size.
    std::uint64_t size = 0;
    std::uint64_t seed = 1;
    // true: the image holds whole pages (main then spare area of each);
    // false: main areas only, each page's spare area is erased (0xFF).
    bool spare = true;

    // Bytes of the image per device page.
    std::uint32_t unit_bytes() const { return spare ? DeviceSpec::page_bytes() : DeviceSpec::main_bytes; }
};

// A job setting by its exact name: a 32-bit value or a byte array.
struct SettingSpec {
    std::string name;
    std::variant<std::uint32_t, std::vector<std::uint8_t>> value;
    bool text = false;  // the bytes were given as a string
};

enum class Controller { Standard, Accelerated, NandSB };

enum class Operation { PowerUp, IdCheck, Erase, BlankCheck, Program, Verify, Read, PowerDown };

struct JobSpec {
    std::filesystem::path path;
    Controller controller = Controller::NandSB;
    DeviceSpec device;
    HostSpec host;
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

// The most a job file may hold; a longer one is refused unread.
constexpr std::uint64_t kJobFileMaxBytes = 1u << 20;

// Reads and parses the job file at `path`: a regular file, a pipe or a
// device, at most kJobFileMaxBytes long (a directory or a longer file is a
// JobError).
JobSpec LoadJob(const std::filesystem::path& path);
// The same from text, as if read from `path` (relative image files resolve
// against its directory).  Besides every key and value it refuses an
// operation list that touches the devices while they are not powered (see
// docs/job-file.md, [run]).  A JobSpec built or changed in code is not
// checked: the runner drives a module in whatever order it is given, so
// that tests can see how the module itself copes with it.
JobSpec ParseJob(const std::string& text, const std::filesystem::path& path);

const char* OperationName(Operation op);
const char* ControllerName(Controller c);
const char* MarkStyleName(MarkStyle s);

// A size as the job file and the command line write it: a number of bytes,
// or a number with a unit ("64KiB", "4MB", "1 MiB", "4k"; every unit counts
// in 1024s).  Throws std::invalid_argument with the reason.
std::uint64_t ParseSizeText(const std::string& text);

}  // namespace nandjob
