// The scheme table of docs/job-file.md ("Example jobs by scheme family") as
// data: every row's scheme, the settings its job needs, the error a scheme
// gives that refuses this device, and what the row says of sockets that
// fail by design.  The table test builds each row's job from this alone,
// so the document cannot drift from what the test runs.
//
// "The job needs" column: items separated by "; " (outside parentheses):
//   nothing beyond its identifier
//   "Name" = 12                          one setting (decimal or 0x hex)
//   "QMP Partition 1..16 Start/End/Length" (1: Start 0, End 39, Length 30; the others unused)
//                                        numbered settings "QMP Partition n Start" ...;
//                                        an unused one has Start, End and Attribute
//                                        0xFFFFFFFF and its other fields 0
//   refuses this device: "text"          the error the scheme gives (or
//   refuses this device (why): error 40 without a text), optionally
//                                        followed by "; settings used: ..."
//   a socket with a bad block in <area> fails with "text"
//   a bad block in <area> is left out: why  the socket passes without that
//                                        block's data (copies, a product that
//                                        skips bad blocks itself)
//   devices without bad blocks           the job's sockets have none
//   a MediaTek image in its own form ... see its example job above
//   anything else starting with a lower-case letter is a note for the reader
// and a trailing "(and an image in its own form, see below)".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "nandjob/job_file.h"

namespace schemetable {

// Numbered settings of one group ("QMP Partition 3 Start", "... End", ...).
struct Group {
    std::string prefix;  // "QMP Partition"
    std::uint32_t number = 0;
    std::map<std::string, std::uint32_t> fields;  // "Start" -> 0
    bool used = false;                            // listed in the row, not "unused"
};

struct FailingArea {
    std::string area;  // as the row names it: "partition 0"
    std::string text;  // a part of the event-log line that says why
};

struct Row {
    std::uint32_t id = 0;
    std::string scheme;  // the name in the row
    std::string needs;   // the row's "The job needs" column as written
    int line = 0;        // in the document

    std::vector<nandjob::SettingSpec> settings;  // besides "Bad block handling type"
    std::vector<Group> groups;                   // the numbered settings among them
    std::string refusal;                         // the refusal's text ("" none)
    std::uint32_t refusal_code = 0;              // "error N without a text"
    bool own_form = false;                       // an image in the scheme's own form
    bool mediatek = false;                       // see the MediaTek example job
    bool no_bad_blocks = false;
    std::vector<FailingArea> failing;
    std::vector<std::string> left_out;  // areas whose bad block loses its data by design
    std::vector<std::string> notes;
    std::string error;  // why the row cannot be read ("" when it can)

    bool Refuses() const { return !refusal.empty() || refusal_code != 0; }
};

// The rows of the scheme tables of the document's text, in order.
std::vector<Row> ReadRows(const std::string& markdown);

// One row's "The job needs" column into `row` (row.error on a fault).
void ParseNeeds(Row& row);

}  // namespace schemetable
