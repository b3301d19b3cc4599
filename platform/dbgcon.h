// The board's debug console: developer output, not shown to the operator.
// Here the text is kept so that tests can read it, and echoed to stderr
// when NANDALGO_DEBUG_CONSOLE is set in the environment.
#pragma once

#include <cstdarg>
#include <string>

#if defined(__GNUC__)
#define NANDALGO_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define NANDALGO_PRINTF(f, a)
#endif

// Formatted print to the debug console; answers the characters written.
int dbgprintf(const char* format, ...) NANDALGO_PRINTF(1, 2);
int vdbgprintf(const char* format, va_list args);

namespace platform {

// Everything printed since the last clear.
std::string DebugConsoleText();
void DebugConsoleClear();

}  // namespace platform
