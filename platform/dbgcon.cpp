/*
 * Formats each message to its exact length, then appends it under a lock to one in-memory text
 * that can be read back or cleared.
 */
#include "platform/dbgcon.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::mutex g_lock;
std::string g_text;

bool Echo()
{
    // Read once, at the first non-empty print; later changes to the environment have no effect.
    static const bool echo = std::getenv("NANDALGO_DEBUG_CONSOLE") != nullptr;
    return echo;
}

}  // namespace

int vdbgprintf(const char* format, va_list args)
{
    va_list copy;
    // Measuring uses up a va_list, so it runs on a copy and args stays fresh for the real print.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return n;
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, args);
    std::lock_guard<std::mutex> hold(g_lock);
    g_text.append(buf.data(), static_cast<size_t>(n));
    if (Echo())
        std::fputs(buf.data(), stderr);
    return n;
}

int dbgprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vdbgprintf(format, args);
    va_end(args);
    return n;
}

namespace platform {

std::string DebugConsoleText()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_text;
}

void DebugConsoleClear()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_text.clear();
}

}  // namespace platform
