// Run-time statistics tree of the solvers: four levels (call, bin, thread,
// iteration), each with its own timer, an ordered list of child entries and
// an extra record. Every level sums the solver counters below it and renders
// summary rows, detail rows and their headers as tab-separated text.
//
// RTM_RACAD_RUNTIME_STATS is the top of the tree for the retiming-aware
// timing prediction; when the print flag of the last call is on, its
// destructor writes seven logs "racad_runtime_<n>_<kind>.log" into the
// current directory. Entries are only ever appended, so the tree (and the
// logs) cover every prediction call of the process.
//
// Concurrency: only concurrent_add_new_entry may run on several threads at
// once, on the same entry. The child it returns belongs to the calling thread
// from then on; the deque keeps it in place while other threads append.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <type_traits>

#include "host/msg/msg.h"
#include "rtm/config/rtm_spin_lock.h"
#include "rtm/config/rtm_stats.h"

// Extra record of a bin: what the per-super-clock-transfer solver saw,
// attempted and succeeded on.
struct ADDITIONAL_INFO_PER_BIN
{
    uint32_t num_sct = 0;
    uint32_t num_sct_enabled = 0;
    uint32_t num_sct_succeeded = 0;

    static constexpr bool s_is_empty = false;
    std::string get_str() const;
    static std::string get_str_header();
};

// Extra record of a call: its phases (laps) and the adapter build time.
struct ADDITIONAL_INFO_PER_CALL
{
    RTM_BF_RUNTIME_COMMON::LAP_TIMER<RTM_BF_RUNTIME_COMMON::RTM_NOW_WC_TIME> lap_timer;
    RTM_BF_RUNTIME_COMMON::TIMER<RTM_BF_RUNTIME_COMMON::RTM_NOW_WC_TIME> make_adapter;

    static constexpr bool s_is_empty = false;
    std::string get_str() const;
    static std::string get_str_header();
};

struct ADDITIONAL_INFO_EMPTY
{
    static constexpr bool s_is_empty = true;
    std::string get_str() const { return std::string(); }
    static std::string get_str_header() { return std::string(); }
};

template <class CHILD, class CLOCK, class NAME, class INFO>
class RTM_RUNTIME_HIERARCHY;

namespace rtm_runtime_detail {

template <class T>
struct IS_HIERARCHY : std::false_type
{};
template <class CHILD, class CLOCK, class NAME, class INFO>
struct IS_HIERARCHY<RTM_RUNTIME_HIERARCHY<CHILD, CLOCK, NAME, INFO>> : std::true_type
{};

inline RTM_BF_RUNTIME_COMMON::COMMON_STATS child_common_stats(const RTM_BF_SOLVER_ITER_STATS& record)
{
    return record.stats;
}
template <class T>
RTM_BF_RUNTIME_COMMON::COMMON_STATS child_common_stats(const T& entry)
{
    return entry.get_common_stats();
}

// Joins texts with one line break between neighbours; empty texts keep
// their place (and so leave empty lines).
class JOINER
{
public:
    void add(const std::string& text)
    {
        if (!m_first) m_out += '\n';
        m_first = false;
        m_out += text;
    }
    const std::string& str() const { return m_out; }

private:
    std::string m_out;
    bool m_first = true;
};

[[noreturn]] void unknown_level(const std::string& level, const char* file, int line);

}  // namespace rtm_runtime_detail

template <class CHILD, class CLOCK, class NAME, class INFO>
class RTM_RUNTIME_HIERARCHY
{
public:
    using COMMON_STATS = RTM_BF_RUNTIME_COMMON::COMMON_STATS;

    RTM_BF_RUNTIME_COMMON::TIMER<CLOCK> timer;
    std::deque<CHILD> entries;
    INFO info;
    // Guards the append of concurrent_add_new_entry only.
    RTM_SPIN_LOCK lock;

    RTM_RUNTIME_HIERARCHY() = default;
    RTM_RUNTIME_HIERARCHY(const RTM_RUNTIME_HIERARCHY&) = delete;
    RTM_RUNTIME_HIERARCHY& operator=(const RTM_RUNTIME_HIERARCHY&) = delete;

    // Appends a child under the spin lock.
    CHILD& concurrent_add_new_entry()
    {
        std::lock_guard<RTM_SPIN_LOCK> guard(lock);
        return entries.emplace_back();
    }

    // Appends n children without locking.
    void add_n_new_entries(size_t n)
    {
        for (size_t i = 0; i < n; ++i) entries.emplace_back();
    }

    // Sum of every iteration record below; recomputed at each call.
    COMMON_STATS get_common_stats() const
    {
        COMMON_STATS sum;
        for (const CHILD& child : entries) sum += rtm_runtime_detail::child_common_stats(child);
        return sum;
    }

    static std::string get_summary_str_header(const std::string& prefix)
    {
        std::string out = prefix + "duration\t" + COMMON_STATS::get_content_str_header();
        if (!INFO::s_is_empty) out += '\t' + INFO::get_str_header();
        return out;
    }

    // This entry's own summary row: its timer, the sums below it and its
    // extra record.
    std::string get_summary_str(const std::string& prefix) const
    {
        std::ostringstream os;
        os << prefix << timer << '\t' << get_common_stats().get_content_str();
        if (!INFO::s_is_empty) os << '\t' << info.get_str();
        return os.str();
    }

    // Header and rows of the summaries of every entry at `level` ("call",
    // "bin" or "thd") below this one, each row led by the index of every
    // level on the way.
    static std::string get_summary_str_at_hierarchy_header(const std::string& prefix, const std::string& level)
    {
        const std::string p = prefix + NAME::s_name + '\t';
        if constexpr (rtm_runtime_detail::IS_HIERARCHY<CHILD>::value) {
            if (level == NAME::s_name) return CHILD::get_summary_str_header(p);
            return CHILD::get_summary_str_at_hierarchy_header(p, level);
        } else {
            rtm_runtime_detail::unknown_level(level, __FILE__, __LINE__);
        }
    }

    std::string get_summary_str_at_hierarchy(const std::string& prefix, const std::string& level) const
    {
        if constexpr (rtm_runtime_detail::IS_HIERARCHY<CHILD>::value) {
            rtm_runtime_detail::JOINER joiner;
            size_t i = 0;
            for (const CHILD& child : entries) {
                const std::string p = prefix + std::to_string(i++) + '\t';
                joiner.add(level == NAME::s_name ? child.get_summary_str(p)
                                                 : child.get_summary_str_at_hierarchy(p, level));
            }
            return joiner.str();
        } else {
            rtm_runtime_detail::unknown_level(level, __FILE__, __LINE__);
        }
    }

    // Header and rows of every iteration record below, each row led by the
    // index of every level.
    static std::string get_content_str_header(const std::string& prefix)
    {
        return CHILD::get_content_str_header(prefix + NAME::s_name + '\t');
    }

    std::string get_content_str(const std::string& prefix) const
    {
        rtm_runtime_detail::JOINER joiner;
        size_t i = 0;
        for (const CHILD& child : entries) joiner.add(child.get_content_str(prefix + std::to_string(i++) + '\t'));
        return joiner.str();
    }
};

// Child labels of the prediction's levels (also the index column names of
// the logs and the level names the summaries accept).
struct RTM_RACAD_HIER_NAME_ITER
{
    static constexpr const char* s_name = "iter";
};
struct RTM_RACAD_HIER_NAME_THD
{
    static constexpr const char* s_name = "thd";
};
struct RTM_RACAD_HIER_NAME_BIN
{
    static constexpr const char* s_name = "bin";
};
struct RTM_RACAD_HIER_NAME_CALL
{
    static constexpr const char* s_name = "call";
};

// One Bellman-Ford search for one super clock transfer (thread CPU time).
using RTM_RACAD_THD_STATS =
    RTM_RUNTIME_HIERARCHY<RTM_BF_SOLVER_ITER_STATS, RTM_BF_RUNTIME_COMMON::THREAD_CPU_TIME, RTM_RACAD_HIER_NAME_ITER,
                          RTM_BF_RUNTIME_COMMON::ADDITIONAL_INFO_PER_THD>;
// One solving phase of a call (wall clock).
using RTM_RACAD_BIN_STATS = RTM_RUNTIME_HIERARCHY<RTM_RACAD_THD_STATS, RTM_BF_RUNTIME_COMMON::RTM_NOW_WC_TIME,
                                                  RTM_RACAD_HIER_NAME_THD, ADDITIONAL_INFO_PER_BIN>;
// One host call of the prediction (wall clock); opened with three bins.
using RTM_RACAD_CALL_STATS = RTM_RUNTIME_HIERARCHY<RTM_RACAD_BIN_STATS, RTM_BF_RUNTIME_COMMON::RTM_NOW_WC_TIME,
                                                   RTM_RACAD_HIER_NAME_BIN, ADDITIONAL_INFO_PER_CALL>;
// The process (wall clock, summing all calls).
using RTM_RACAD_TOP_STATS = RTM_RUNTIME_HIERARCHY<RTM_RACAD_CALL_STATS, RTM_BF_RUNTIME_COMMON::RTM_NOW_WC_TIME,
                                                  RTM_RACAD_HIER_NAME_CALL, ADDITIONAL_INFO_EMPTY>;

class RTM_RACAD_RUNTIME_STATS : public RTM_RACAD_TOP_STATS
{
public:
    using HIER_NAME_ITER = RTM_RACAD_HIER_NAME_ITER;
    using HIER_NAME_THD = RTM_RACAD_HIER_NAME_THD;
    using HIER_NAME_BIN = RTM_RACAD_HIER_NAME_BIN;
    using HIER_NAME_CALL = RTM_RACAD_HIER_NAME_CALL;

    // The number in the log names; incremented after each dump.
    std::atomic<uint32_t> m_dump_counter{0};
    // Set by every prediction call; the logs are written at destruction
    // when it is on.
    bool m_print_runtime_info = false;

    RTM_RACAD_RUNTIME_STATS() = default;
    ~RTM_RACAD_RUNTIME_STATS();

    // Each writes one log file "racad_runtime_<m_dump_counter><suffix>". A
    // file that cannot be created is reported by one debug-log line.
    void print_racad_summary() const;          // "_total.log"
    void print_per_call_summary() const;       // "_per_call.log"
    void print_per_call_lap_times();           // "_per_call_lap_times.log"
    void print_aggregate_bin_summary() const;  // "_per_bin_aggregate.log"
    void print_per_bin_summary() const;        // "_per_bin.log"
    void print_per_thread_summary() const;     // "_per_thd.log"
    void print_per_iter_summary() const;       // "_per_iter.log"

private:
    std::string log_name(const char* suffix) const;
};

// The prediction calls of the process; each call appends one record.
extern RTM_RACAD_RUNTIME_STATS racad_runtime_stats;
