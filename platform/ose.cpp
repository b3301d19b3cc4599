/*
 * Runs processes as threads over one Kernel record, whose single lock guards the process table,
 * the queues and the set of live buffers. A signal is a heap block with a header in front; send
 * moves it to the target's queue and wakes the target, and Receive hands out the first one
 * admitted. The sender's pointer is cleared on send, so a buffer has one holder at a time. Killing
 * sets a flag that Receive turns into an exception, caught at the top of the process's thread.
 * OseReset ends the processes and starts a new generation.
 */
#include "platform/ose.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <new>
#include <thread>

namespace {

// Header in front of every signal buffer.
struct alignas(16) Buffer {
    OSBUFSIZE size;
    PROCESS sender;
    PROCESS owner;
};

// Unwinds a killed process's thread out of receive.
struct ProcessKilled {};

struct Process {
    PROCESS id = 0;
    std::string name;
    std::deque<Buffer*> queue;
    std::condition_variable cv;
    bool killed = false;
    std::function<void()> entry;
    std::thread thread;
};

struct Kernel {
    std::mutex lock;
    std::map<PROCESS, std::unique_ptr<Process>> procs;
    PROCESS next = 1;
    // Raised by each OseReset, so that a thread whose t_self dates from before it gets a new
    // process at its next call.
    std::uint64_t generation = 1;
    int live_buffers = 0;
    std::set<Buffer*> buffers;  // every buffer not yet freed
};

Kernel& K()
{
    static Kernel k;
    return k;
}

struct Self {
    std::uint64_t generation = 0;
    PROCESS pid = 0;
};
thread_local Self t_self;

Buffer* Head(union SIGNAL* sig)
{
    // The 12 bytes of header fields are padded to 16, and the body starts right behind them, so
    // one Buffer back from the signal is its header. Only pointers that came from alloc may be
    // passed.
    return reinterpret_cast<Buffer*>(sig) - 1;
}
union SIGNAL* Body(Buffer* b)
{
    return reinterpret_cast<union SIGNAL*>(b + 1);
}

SIGSELECT Number(Buffer* b)
{
    SIGSELECT n;
    std::memcpy(&n, b + 1, sizeof n);
    return n;
}

bool Admits(const SIGSELECT* sel, SIGSELECT n)
{
    // A null selection admits everything, as a count of 0 does.
    if (!sel || sel[0] == 0)
        return true;
    for (SIGSELECT i = 1; i <= sel[0]; ++i) {
        if (sel[i] == n)
            return true;
    }
    return false;
}

Process* NewProcess(Kernel& k, const std::string& name)
{
    auto p = std::make_unique<Process>();
    p->id = k.next++;
    p->name = name;
    Process* raw = p.get();
    k.procs[raw->id] = std::move(p);
    return raw;
}

// The calling thread's process; kernel lock held.
Process* SelfLocked(Kernel& k)
{
    if (t_self.generation == k.generation) {
        auto it = k.procs.find(t_self.pid);
        if (it != k.procs.end())
            return it->second.get();
    }
    Process* p = NewProcess(k, "thread");
    t_self = {k.generation, p->id};
    return p;
}

union SIGNAL* Receive(const SIGSELECT* sel, bool timed, OSTIME timeout)
{
    Kernel& k = K();
    std::unique_lock<std::mutex> hold(k.lock);
    Process* self = SelfLocked(k);
    // Fixed before the loop, so that wake-ups by signals not admitted do not extend the wait. A
    // timeout of 0 still scans the queue once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        if (self->killed)
            throw ProcessKilled{};
        // Scans from the oldest signal after each wake-up: with 5, 7, 5 queued and the selection
        // {1, 7}, it takes the 7 and leaves both 5s in order.
        for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
            if (Admits(sel, Number(*it))) {
                Buffer* b = *it;
                self->queue.erase(it);
                b->owner = self->id;
                return Body(b);
            }
        }
        if (!timed) {
            self->cv.wait(hold);
        } else if (self->cv.wait_until(hold, deadline) == std::cv_status::timeout) {
            return nullptr;
        }
    }
}

}  // namespace

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo)
{
    // The body must at least hold the signal number: a request for 2 bytes reserves 4, while
    // sigsize still answers 2.
    OSBUFSIZE body = size < sizeof(SIGSELECT) ? sizeof(SIGSELECT) : size;
    void* raw = std::calloc(1, sizeof(Buffer) + body);
    if (!raw)
        std::abort();  // the kernel stops the system when its pool is empty
    auto* b = new (raw) Buffer{size, 0, 0};
    std::memcpy(b + 1, &signo, sizeof signo);
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    b->owner = SelfLocked(k)->id;
    ++k.live_buffers;
    k.buffers.insert(b);
    return Body(b);
}

void send(union SIGNAL** sig, PROCESS to)
{
    Buffer* b = Head(*sig);
    *sig = nullptr;
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    b->sender = SelfLocked(k)->id;
    auto it = k.procs.find(to);
    if (it == k.procs.end()) {
        // A signal to a process that does not exist is lost.
        k.buffers.erase(b);
        std::free(b);
        --k.live_buffers;
        return;
    }
    b->owner = to;
    it->second->queue.push_back(b);
    it->second->cv.notify_all();
}

union SIGNAL* receive(const SIGSELECT* selection)
{
    return Receive(selection, false, 0);
}

union SIGNAL* receive_w_tmo(OSTIME timeout, const SIGSELECT* selection)
{
    return Receive(selection, true, timeout);
}

PROCESS sender(union SIGNAL** sig)
{
    // A buffer not yet sent answers 0, which is no process's id, as ids start at 1.
    return Head(*sig)->sender;
}

OSBUFSIZE sigsize(union SIGNAL** sig)
{
    return Head(*sig)->size;
}

void free_buf(union SIGNAL** sig)
{
    if (!sig || !*sig)
        return;
    Buffer* b = Head(*sig);
    *sig = nullptr;
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    k.buffers.erase(b);
    std::free(b);
    --k.live_buffers;
}

namespace {
std::atomic<void (*)(OSTIME)> g_delay_hook{nullptr};
}

void delay(OSTIME ms)
{
    // There is no real sleep: without a hook the call only yields, whereas receive_w_tmo waits by
    // the host's clock.
    if (auto hook = g_delay_hook.load())
        hook(ms);
    std::this_thread::yield();
}

PROCESS current_process()
{
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    return SelfLocked(k)->id;
}

PROCESS create_process(const std::string& name, std::function<void()> entry)
{
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    Process* p = NewProcess(k, name);
    p->entry = std::move(entry);
    return p->id;
}

void start(PROCESS pid)
{
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    auto it = k.procs.find(pid);
    // A finished thread stays joinable until it is joined, so a second start is ignored and entry
    // runs once. Processes made by SelfLocked have no entry to run.
    if (it == k.procs.end() || it->second->thread.joinable() || !it->second->entry)
        return;
    Process* p = it->second.get();
    const std::uint64_t gen = k.generation;
    p->thread = std::thread([p, gen] {
        // Must come before entry: otherwise SelfLocked would register the thread as a further
        // process, and signals sent to the created id would not reach it.
        t_self = {gen, p->id};
        try {
            p->entry();
        } catch (const ProcessKilled&) {
        }
    });
}

void kill_proc(PROCESS pid)
{
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    auto it = k.procs.find(pid);
    if (it == k.procs.end())
        return;
    // The flag is seen only in Receive, so a process busy elsewhere runs on until its next
    // receive. Its record stays in the table until OseReset.
    it->second->killed = true;
    it->second->cv.notify_all();
}

namespace platform {

void OseSetDelayHook(void (*hook)(OSTIME ms))
{
    g_delay_hook.store(hook);
}

void OseReset()
{
    Kernel& k = K();
    std::map<PROCESS, std::unique_ptr<Process>> procs;
    {
        std::lock_guard<std::mutex> hold(k.lock);
        for (auto& kv : k.procs) {
            kv.second->killed = true;
            kv.second->cv.notify_all();
        }
    }
    // Join outside the lock: the dying threads need it to leave receive.
    for (;;) {
        std::thread t;
        {
            std::lock_guard<std::mutex> hold(k.lock);
            for (auto& kv : k.procs) {
                if (kv.second->thread.joinable()) {
                    // Moving the thread out lets it be joined after the lock is released. An entry
                    // that never calls receive has to return by itself, or the join keeps waiting.
                    t = std::move(kv.second->thread);
                    break;
                }
            }
        }
        if (!t.joinable())
            break;
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
    // Queued signals and those the ended processes still held.
    std::lock_guard<std::mutex> hold(k.lock);
    for (Buffer* b : k.buffers)
        std::free(b);
    k.buffers.clear();
    k.live_buffers = 0;
    // Comes after the joins, because destroying a std::thread that is still joinable terminates
    // the program. The id counter is not reset, so ids from before do not name new processes.
    k.procs.clear();
    ++k.generation;
}

int OseQueuedSignals(PROCESS pid)
{
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    auto it = k.procs.find(pid);
    return it == k.procs.end() ? 0 : static_cast<int>(it->second->queue.size());
}

int OseLiveBuffers()
{
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    return k.live_buffers;
}

std::string OseProcessName(PROCESS pid)
{
    Kernel& k = K();
    std::lock_guard<std::mutex> hold(k.lock);
    auto it = k.procs.find(pid);
    return it == k.procs.end() ? std::string() : it->second->name;
}

}  // namespace platform
