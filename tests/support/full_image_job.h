// The full-image job on four sockets: a random 128 MiB image programmed and
// verified on the Super-Boost path, with factory bad blocks on two sockets.
// The runner's tests run it; bench_job holds it to its CPU bound.
#pragma once

namespace jobbench {

inline const char* const kFullImageJob = R"(
[controller]
kind = "nand-sb"
[[socket]]
number = 1
bad_blocks = [3, 200]
[[socket]]
number = 3
random_bad_blocks = 10
[image]
pattern = "random"
size = "128MiB"
[settings]
"Bad block handling type" = 1
[run]
operations = ["power-up", "program", "verify", "power-down"]
)";

}  // namespace jobbench
