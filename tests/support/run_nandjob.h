// Runs the nandjob program as a person or a script does: its exit code,
// standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace nandjob_test {

struct Output {
    int code = -1;
    std::string out, err;
};

// `exe` with `args`; standard error goes through `err_file`.  `input`, when
// given, is a shell command whose output is the program's standard input.
inline Output RunNandjob(const std::string& exe, const std::string& args, const std::filesystem::path& err_file,
                         const std::string& input = "")
{
    Output o;
    const std::string cmd = (input.empty() ? "" : input + " | ") + exe + " " + args + " 2>" + err_file.string();
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return o;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        o.out.append(buf, n);
    const int status = ::pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(err_file);
    o.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    return o;
}

}  // namespace nandjob_test
