// A small stand-in for the OSE real-time kernel: processes run as threads,
// signals are buffers handed from process to process, and receive takes
// the first queued signal that the selection admits, leaving the others
// queued.  The application defines union SIGNAL; every signal begins with
// its SIGSELECT number.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

using SIGSELECT = std::uint32_t;
using OSBUFSIZE = std::uint32_t;
using PROCESS = std::uint32_t;
using OSTIME = std::uint32_t;  // milliseconds

union SIGNAL;

// A selection is {n, signo 1, ..., signo n}; n = 0 admits any signal.
union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
void send(union SIGNAL** sig, PROCESS to);
union SIGNAL* receive(const SIGSELECT* selection);
// As receive, but gives up after timeout milliseconds of real time and
// answers null.
union SIGNAL* receive_w_tmo(OSTIME timeout, const SIGSELECT* selection);
PROCESS sender(union SIGNAL** sig);
OSBUFSIZE sigsize(union SIGNAL** sig);
void free_buf(union SIGNAL** sig);
// Waits the given milliseconds (of the time the delay hook keeps).
void delay(OSTIME ms);
// The calling process; a thread the kernel did not start becomes a process
// on its first call.
PROCESS current_process();
// Creates a process, stopped, that runs entry once started.
PROCESS create_process(const std::string& name, std::function<void()> entry);
void start(PROCESS pid);
// Ends a process: a process blocked in receive leaves it and its thread
// ends.
void kill_proc(PROCESS pid);

namespace platform {

// Kills every process, joins their threads and frees every signal buffer.
void OseReset();
// Signals queued for a process, not yet received.
int OseQueuedSignals(PROCESS pid);
// Signal buffers allocated and not yet freed.
int OseLiveBuffers();
std::string OseProcessName(PROCESS pid);
// What delay() does with the time: the simulator advances its clock.
void OseSetDelayHook(void (*hook)(OSTIME ms));

}  // namespace platform
