// Searches of an event log (the host's, or a job report's): whether a line
// is a given text whole, or holds it somewhere.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

// Whether a line of `log` is `line`, whole.
inline bool LoggedLine(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

// The number of lines of `log` that are `line`, whole.
inline int LoggedLineCount(const std::vector<std::string>& log, const std::string& line)
{
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

// Whether a line of `log` holds `text`.
inline bool LoggedContaining(const std::vector<std::string>& log, const std::string& text)
{
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace testsupport
