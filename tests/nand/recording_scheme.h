// A test scheme: "Skip Bad Blocks" that records the notifications the
// algorithm gives it and answers a mark style the test chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"

namespace nandtest {

constexpr std::uint32_t kRecordingSchemeId = 900;

struct RecordingLog {
    std::vector<std::string> calls;
    std::uint32_t style = BBMARK_DEFAULT;
};
RecordingLog& Recording();

}  // namespace nandtest
