// The job's data image as the host holds it: the device's pages in order,
// main then spare area of each, padded with 0xFF to whole blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "nandjob/job_file.h"

namespace nandjob {

// Builds the image from the job's file or pattern.  A file holds whole pages
// (main then spare area), or with [image] spare = false main areas alone,
// whose spare areas the host fills with 0xFF.  Patterns fill the main area
// and leave the spare area erased (0xFF), so that no page of the image
// carries a bad-block mark:
//   counter: every main-area byte tells its block, page and offset (bytes
//            0-3 the block, 4-7 the page, big-endian; then a running count);
//   random:  bytes of a seeded generator;
//   ff:      nothing programmed.
// A file that does not fit the device, is empty or is not a whole number of
// pages (main areas) is a JobError.
std::vector<std::uint8_t> BuildImage(const JobSpec& job);

// The counter pattern's byte at offset i of the main area of (block, page).
std::uint8_t CounterByte(std::uint32_t block, std::uint32_t page, std::uint32_t i);

}  // namespace nandjob
