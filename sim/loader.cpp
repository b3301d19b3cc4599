#include "sim/loader.h"

#include <cstring>

#include "frame/lm_signals.h"

namespace sim {
namespace {

std::map<std::string, std::string> ParseLines(const char* text, std::size_t bytes)
{
    std::map<std::string, std::string> out;
    std::string all(text, strnlen(text, bytes));
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find('\n', pos);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(pos, end - pos);
        std::size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
        pos = end + 1;
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> ReadConfiguration(const LmConfiguration& config)
{
    return ParseLines(config.text, sizeof config.text);
}

std::map<std::string, std::string> ReadSignature(const AlgoSignature& signature)
{
    auto out =
        ParseLines(signature.bytes + kAlgoSignatureIdentityBytes, kAlgoSignatureBytes - kAlgoSignatureIdentityBytes);
    out["Identity"] = std::string(signature.bytes, strnlen(signature.bytes, kAlgoSignatureIdentityBytes));
    return out;
}

ModuleLoader::ModuleLoader(std::function<void()> entry)
{
    if (!entry)
        entry = lm_alg_main;
    const auto config = ReadConfiguration(lm_configuration);
    auto it = config.find("OSE_LM_MAIN_NAME");
    m_main = create_process(it != config.end() ? it->second : "lm_main", [this, entry] {
        try {
            entry();
        } catch (const HostException& e) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_main_error = e;
        }
    });
    start(m_main);
}

ModuleLoader::~ModuleLoader()
{
    kill_proc(m_main);
}

std::optional<HostException> ModuleLoader::MainProcessError() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_main_error;
}

void ModuleLoader::SendRaw(SIGSELECT number, OSBUFSIZE size)
{
    union SIGNAL* sig = alloc(size, number);
    send(&sig, m_main);
}

OSBUFSIZE ModuleLoader::WaitReply(SIGSELECT number, OSTIME timeout_ms, CXAlgorithm** algorithm)
{
    const SIGSELECT selection[] = {1, number};
    union SIGNAL* reply = receive_w_tmo(timeout_ms, selection);
    if (!reply)
        return 0;
    OSBUFSIZE size = sigsize(&reply);
    m_last_size = size;
    if (algorithm)
        *algorithm = size >= sizeof(AlgPtrSig) ? reply->alg_ptr.algorithm : nullptr;
    free_buf(&reply);
    return size;
}

CXAlgorithm* ModuleLoader::HandOver(ProgAPI* api, OSTIME timeout_ms)
{
    union SIGNAL* sig = alloc(sizeof(ProgApiPtrSig), PROG_API_PTR_SIG);
    sig->prog_api_ptr.prog_api = api;
    send(&sig, m_main);
    CXAlgorithm* algorithm = nullptr;
    WaitReply(ALG_PTR_SIG, timeout_ms, &algorithm);
    return algorithm;
}

bool ModuleLoader::Destroy(OSTIME timeout_ms)
{
    SendRaw(ALG_DESTRUCT_SIG, sizeof(AlgDestructSig));
    return WaitReply(ALG_DESTRUCT_SIG, timeout_ms) == sizeof(AlgDestructSig);
}

}  // namespace sim
