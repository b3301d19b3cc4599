#include "nandjob/job_file.h"

#include <CLI/CLI.hpp>

#include <iostream>

int main(int argc, char** argv)
{
    CLI::App app{"Runs a production job on the simulated NAND programmer"};
    std::string job_path;
    app.add_option("job", job_path, "job file (TOML)")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    try {
        nandjob::JobSpec job = nandjob::LoadJob(job_path);
        (void)job;
    } catch (const nandjob::JobError& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
    return 0;
}
