// Host memory tracker: sub-system registration.
//
// Each engine source file registers its sub-system when it is loaded (one
// static MEM_INITIALIZER per file). The tracker only counts registrations;
// the count is what the command-line host and the tests read back.
#pragma once

#include <cstdarg>
#include <ostream>
#include <string>
#include <vector>

class MEM_INITIALIZER
{
public:
    explicit MEM_INITIALIZER(const char* sub_system);
    MEM_INITIALIZER(const MEM_INITIALIZER&) = delete;
    MEM_INITIALIZER& operator=(const MEM_INITIALIZER&) = delete;
};

// The tracker's local debug channel: one formatted memory-debug line under
// the sub-system tag. Thread-safe; the lines are kept in order.
void mem_local_vdebug(const char* sub_system, const char* format, va_list args);
void mem_local_debug(const char* sub_system, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------------------
// Host-side API
// ---------------------------------------------------------------------------

// The local debug lines so far, as {tag, text}; and forgetting them.
std::vector<std::pair<std::string, std::string>> mem_local_debug_lines();
void mem_clear_local_debug_lines();

// How many times `sub_system` was registered in this process (0 if never).
int mem_registration_count(const std::string& sub_system);

// ---------------------------------------------------------------------------
// Process memory (mem_info.cpp)
// ---------------------------------------------------------------------------

// Virtual memory of the process in bytes: in use now, and the peak so far.
// Read from the system, unless a test has set figures of its own.
unsigned long long mem_info_get_process_current_virtual_used();
unsigned long long mem_info_get_process_peak_virtual_used();

// Gives the heap's free pages back to the system: for after a phase that
// freed much memory the next phase may not take from the heap again.
void mem_release_free_heap();

// A reserve of address space for the teardown after an allocation fails,
// held while the object lives (one at a time: an inner one shares the
// outer one's). When an allocation of
// any thread first fails, the reserve is given back and that allocation
// still throws std::bad_alloc; the destructors run as the exception goes
// (some allocate, in noexcept code) then find room. Without the reserve the
// process would end there. The failure handler in place before is restored.
class MEM_FAILURE_RESERVE
{
public:
    explicit MEM_FAILURE_RESERVE(size_t bytes = size_t{8} << 20);
    ~MEM_FAILURE_RESERVE();
    MEM_FAILURE_RESERVE(const MEM_FAILURE_RESERVE&) = delete;
    MEM_FAILURE_RESERVE& operator=(const MEM_FAILURE_RESERVE&) = delete;
    // Whether an allocation failed while the reserve was held.
    bool used() const;

private:
    bool m_owner = false;  // false inside another reserve's lifetime
};

// Allocation tracking: resets the tracked peak, and writes the per-source-line
// tracking report (the stand-in tracks nothing and writes a header only).
void mem_tbb_tracking_flush_peak();
void mem_dump_tbb_fileline_tracking(std::ostream& out);

// Host side, for tests: replaces the system's figures. The current use is
// `base` plus the bytes held by named owners (host services that release
// memory, such as "PTI" timing models and "KDL" route data, set theirs to 0
// when they release it); the peak is `peak`, or the current use when that is
// larger. mem_info_clear_test_usage returns to the system's figures and
// forgets the owners.
void mem_info_set_test_usage(unsigned long long base, unsigned long long peak);
void mem_info_set_owner_bytes(const std::string& owner, unsigned long long bytes);
void mem_info_clear_test_usage();
bool mem_info_is_test_usage();
// How many times the tracked peak was reset.
int mem_tbb_tracking_flush_count();
