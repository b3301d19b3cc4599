// The host firmware's side of loading the module on the simulated kernel:
// it reads the module's records, starts the main process under the name
// the configuration gives, hands over its service object and, at the end,
// asks for the algorithm's destruction.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "CXAlgorithm.h"
#include "FlashProgAPI.h"
#include "frame/LmAlgInit.h"
#include "platform/ose.h"
#include "sim/host.h"

namespace sim {

// key=value lines of the module's records.
std::map<std::string, std::string> ReadConfiguration(const LmConfiguration& config);
// The signature record: "Identity" holds the identity text, the other keys
// its lines.
std::map<std::string, std::string> ReadSignature(const AlgoSignature& signature);

class ModuleLoader {
public:
    // Starts the module's main process (entry null: lm_alg_main).
    explicit ModuleLoader(std::function<void()> entry = nullptr);
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    PROCESS MainProcess() const { return m_main; }

    // Sends the service object (signal 3) and waits for the reply carrying
    // the algorithm object; null when none came within the timeout.
    CXAlgorithm* HandOver(ProgAPI* api, OSTIME timeout_ms = 5000);
    // Sends the destruction request (signal 4) and waits for its reply;
    // false when none came within the timeout.
    bool Destroy(OSTIME timeout_ms = 5000);
    // Sends a signal of the given number and size, nothing else in it.
    void SendRaw(SIGSELECT number, OSBUFSIZE size);
    // Waits for a reply of that number; its size, or 0 when none came.
    OSBUFSIZE WaitReply(SIGSELECT number, OSTIME timeout_ms, CXAlgorithm** algorithm = nullptr);

    // Size of the last reply received.
    std::size_t LastReplySize() const { return m_last_size; }

    // An error raised on the main process (at start-up or hand-over) ends
    // that process; the host keeps what it carried.
    std::optional<HostException> MainProcessError() const;

private:
    PROCESS m_main = 0;
    std::size_t m_last_size = 0;
    mutable std::mutex m_lock;
    std::optional<HostException> m_main_error;
};

}  // namespace sim
