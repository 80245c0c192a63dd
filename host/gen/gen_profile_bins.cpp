/*
 * Adds up wall and CPU seconds per named bin and reports opens and closes to one optional
 * listener. A single state maps each name to its record and a stack of start times: opening pushes
 * a start, closing pops the latest and adds the time since to the record. The mutex guards this
 * map but not the listener, which is called after the lock is released and only on the thread that
 * set it.
 */
#include "host/gen/gen_profile_bins.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "host/gen/gen_profile_bins_listener.h"

#include "host/gen/gen_stopwatch.h"
#include "host/msg/msg.h"

namespace {

using CLOCK = std::chrono::steady_clock;

struct SINCE
{
    CLOCK::time_point wall;
    double cpu;
};

// open_since has one start for each open not yet closed, so its size equals opened minus closed.
// Nested opens of one name each add their full time: 5 s outside with 2 s inside makes 7 s.
struct BIN
{
    GEN_PROFILE_BIN_RECORD record;
    std::vector<SINCE> open_since;
};

struct STATE
{
    std::mutex mutex;
    std::map<std::string, BIN> bins;
    // Set and read on the listener's own thread only; the other threads
    // read the thread id alone.
    GEN_PROFILE_BIN_LISTENER listener;
    // The default id belongs to no running thread, so the comparison in l_tell fails while no
    // listener is set.
    std::atomic<std::thread::id> listener_thread{std::thread::id()};
};

STATE& l_state()
{
    static STATE s;
    return s;
}

void l_open(const char* name, const char* tag)
{
    MSG_CHECK_IN(name != nullptr, "RTM", __FILE__);
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    BIN& b = s.bins[name];
    // A plain open passes null and keeps an earlier tag; a tagged open replaces it.
    if (tag != nullptr) b.record.tag = tag;
    ++b.record.opened;
    b.open_since.push_back(SINCE{CLOCK::now(), gen_process_cpu_seconds()});
}

void l_tell(const char* name, bool opened)
{
    STATE& s = l_state();
    // The id is compared first, so other threads do not touch the unguarded listener. Relaxed
    // order is enough: a thread can only match an id that it stored itself.
    if (std::this_thread::get_id() == s.listener_thread.load(std::memory_order_relaxed) && s.listener)
        s.listener(name, opened);
}

}  // namespace

void GEN_PROFILE_BINS::open_with_tag(const char* name, const char* tag, unsigned int, const char*)
{
    l_open(name, tag);
    // Called after l_open has released the mutex, so a listener can use the bins itself without a
    // deadlock.
    l_tell(name, true);
}

void GEN_PROFILE_BINS::open(const char* name, unsigned int)
{
    l_open(name, nullptr);
    l_tell(name, true);
}

namespace {

// The bin's open entry; the caller holds the lock.
BIN& l_open_bin(STATE& s, const char* name)
{
    MSG_CHECK_IN(name != nullptr, "RTM", __FILE__);
    // Uses find rather than [], which would add an empty bin for an unknown name.
    auto it = s.bins.find(name);
    if (it == s.bins.end() || it->second.open_since.empty())
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Profile bin %s is not open", name);
    return it->second;
}

}  // namespace

void GEN_PROFILE_BINS::close(const char* name)
{
    STATE& s = l_state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        BIN& b = l_open_bin(s, name);
        b.record.seconds += std::chrono::duration<double>(CLOCK::now() - b.open_since.back().wall).count();
        b.record.cpu_seconds += gen_process_cpu_seconds() - b.open_since.back().cpu;
        b.open_since.pop_back();
        ++b.record.closed;
    }
    l_tell(name, false);
}

void GEN_PROFILE_BINS::get_open_seconds(const char* name, double& wall_seconds, double& cpu_seconds)
{
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const BIN& b = l_open_bin(s, name);
    // Measures from the latest open and leaves it open, so the record does not change.
    wall_seconds = std::chrono::duration<double>(CLOCK::now() - b.open_since.back().wall).count();
    cpu_seconds = gen_process_cpu_seconds() - b.open_since.back().cpu;
}

// Closes all bins still open, adding their time to the records, without telling the listener. A
// later close of such a bin finds it not open.
void GEN_PROFILE_BINS::finalize(const char* top)
{
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // One reading serves all bins, so they end at the same moment however long the loop takes.
    const CLOCK::time_point now = CLOCK::now();
    const double cpu = gen_process_cpu_seconds();
    for (auto& entry : s.bins) {
        BIN& b = entry.second;
        // Must run before the loop below empties open_since, which is what shows that the bin was
        // still open; a tag given earlier is kept.
        if (!b.open_since.empty() && b.record.tag.empty() && top != nullptr) b.record.tag = top;
        while (!b.open_since.empty()) {
            b.record.seconds += std::chrono::duration<double>(now - b.open_since.back().wall).count();
            b.record.cpu_seconds += cpu - b.open_since.back().cpu;
            b.open_since.pop_back();
            ++b.record.closed;
        }
    }
}

GEN_PROFILE_BIN_RECORD GEN_PROFILE_BINS::get_record(const std::string& name)
{
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.bins.find(name);
    return it == s.bins.end() ? GEN_PROFILE_BIN_RECORD() : it->second.record;
}

void GEN_PROFILE_BINS::clear_records()
{
    STATE& s = l_state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Drops open bins too, so closing one afterwards finds it not open.
    s.bins.clear();
}

void gen_profile_bins_set_listener(GEN_PROFILE_BIN_LISTENER listener)
{
    STATE& s = l_state();
    // The id is cleared first and set again only once the new listener is in place; the calling
    // thread becomes the one that is told, and a null listener leaves the id cleared.
    s.listener_thread.store(std::thread::id(), std::memory_order_relaxed);
    s.listener = std::move(listener);
    if (s.listener) s.listener_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
}
