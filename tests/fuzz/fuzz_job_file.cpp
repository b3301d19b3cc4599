// Fuzz target: the job-file reader.  Any text is either a job, which then
// converts into a programmer configuration, or refused with a JobError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nandjob/job_file.h"
#include "nandjob/runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const nandjob::JobSpec job = nandjob::ParseJob(text, "/fuzz/job.toml");
        (void)nandjob::ProgrammerConfigFor(job);
    } catch (const nandjob::JobError&) {
    }
    return 0;
}
