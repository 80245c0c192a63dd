/*
 * Keeps the packed edge record consistent and turns it into text. The setters check a value before
 * narrowing it to its 16-bit field, and the slack writers preserve the kind, which shares one word
 * with the relationship. A retiming step goes through recalculate_weight, which moves the weight
 * by the difference of the two end values and then tests setup edges for plausibility. The dump
 * methods only read the record; the plausibility report reuses the one-line form.
 */
#include "rtm/constraint_graph/rtm_rbf_edge.h"

#include <atomic>
#include <sstream>

#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_dbg.h"
#include "rtm/dual_graph/rtm_domain_mgr.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/constraint_graph/rtm_rbf_edge_info.h"
#include "rtm/constraint_graph/rtm_retiming_solution.h"

RTM_FILE_INIT();

// Indexed by the numeric kind, so the order must follow EDGE_TYPE: entry 14 is "disabled" because
// DISABLED is 14. A new kind needs an entry here and in edge_colors; a missing initializer would
// leave a null pointer at the end.
const char* const RBF_EDGE::edge_types[RBF_EDGE::NUM_EDGE_TYPES] = {
    "basic",    "setup",       "h_setup", "arch",     "s_hold",        "d_hold", "!touch",
    "backward", "forward",     "bounded", "power_up", "latency",       "vlat",   "exception",
    "disabled", "ram_latency", "tied",    "restrict", "synch_fw_only",
};

// Colours are not unique: kinds 3, 4 and 16 are all green, so a drawn edge cannot be identified by
// colour alone.
const char* const RBF_EDGE::edge_colors[RBF_EDGE::NUM_EDGE_TYPES] = {
    "black",  "red",    "blue", "green", "green",   "purple", "gray50", "gray50", "cyan", "orange",
    "sienna", "yellow", "pink", "gray",  "magenta", "gray40", "green",  "cyan",   "navy",
};

namespace {

// Shared by every thread that re-bases weights: the warning block of the
// single-clock-RAM mode is posted once per process.
std::atomic<bool> s_hack_warning_posted{false};

void l_print_ratio(std::ostream& os, int32_t slack, uint32_t relationship)
{
    // A zero relationship prints the same sentinel that get_slack_ratio returns instead of
    // dividing by zero. Otherwise slack -50 over relationship 200 prints -0.25.
    if (relationship == 0)
        os << -2147483647;
    else
        os << static_cast<double>(slack) / static_cast<double>(relationship);
}

// The checks whose texts name the limits by their macro names.
void l_check(bool ok, const char* text, int line)
{
    if (!ok) MSG_INTERNAL_ERROR::report(text, "RTM", __FILE__, line);
}

}  // namespace

const char* RBF_EDGE::get_type_name(int type)
{
    // The lower bound matters too: get_int_type reads the kind byte as signed, so a byte of 0x80
    // or more arrives here as a negative number.
    return type >= 0 && type < NUM_EDGE_TYPES ? edge_types[type] : "<UNKNOWN_RBF_TYPE>";
}

void RBF_EDGE::set_weight(int weight)
{
    l_check(weight <= SHRT_MAX, "weight <= SHRT_MAX", __LINE__);
    l_check(weight >= SHRT_MIN, "weight >= SHRT_MIN", __LINE__);
    m_weight = static_cast<int16_t>(weight);
}

void RBF_EDGE::relax_weight()
{
    RTM_ASSERT(!has_relaxed_weight());
    // The sum is formed as int and range-checked by set_weight. Base weights from -8191 to 8191
    // survive the round trip: -8191 becomes 8192, just above the threshold, and 3 becomes 16386
    // and returns to 3.
    set_weight(static_cast<int>(m_weight) + RELAX_OFFSET);
}

int RBF_EDGE::unrelax_weight()
{
    RTM_ASSERT(has_relaxed_weight());
    set_weight(static_cast<int>(m_weight) - RELAX_OFFSET);
    return m_weight;
}

void RBF_EDGE::set_super_ct(int super_ct)
{
    // Both spellings of "every transfer" are accepted, the signed -1 and the unsigned 65535,
    // because the getters hand out both forms.
    if (super_ct == -1 || super_ct == ALL_CLOCK_TRANSFERS) {
        m_super_ct = ALL_CLOCK_TRANSFERS;
        return;
    }
    // Keeping real indexes at or below 32767 leaves the top bit clear, so the signed reading stays
    // non-negative and no index collides with ALL_CLOCK_TRANSFERS.
    l_check(super_ct <= SHRT_MAX, "super_ct <= SHRT_MAX", __LINE__);
    RTM_ASSERT(super_ct >= 0);
    m_super_ct = static_cast<uint16_t>(super_ct);
}

void RBF_EDGE::map_ct_to_super_ct(const RTM_DOMAIN_MGR& domain_mgr)
{
    // The same field holds the plain transfer before this call and the super transfer after it.
    // Call it once per edge: a second call would look up a super index as if it were a plain one.
    if (m_super_ct == ALL_CLOCK_TRANSFERS) return;
    // The domain manager reports "ct_index = %d size = %ld" for a transfer it
    // does not cover.
    const unsigned int super_ct = domain_mgr.find_super_ct_index(m_super_ct);
    l_check(super_ct <= SHRT_MAX, "super_ct <= SHRT_MAX", __LINE__);
    m_super_ct = static_cast<uint16_t>(super_ct);
}

RTM_SLACK RBF_EDGE::get_slack() const
{
    RTM_ASSERT(is_setup());
    return RTM_SLACK(m_slack, static_cast<int32_t>(get_relationship()));
}

void RBF_EDGE::set_slack(const RTM_SLACK& slack)
{
    RTM_ASSERT(is_setup());
    set_raw_slack(slack.m_slack, slack.m_relationship);
}

int RBF_EDGE::get_hold_slack() const
{
    RTM_ASSERT(is_hold());
    return m_slack;
}

void RBF_EDGE::set_hold_slack(int slack)
{
    RTM_ASSERT(is_hold());
    // The relationship bits stay as they were; only setup kinds give them a meaning through
    // get_slack.
    m_slack = slack;
}

void RBF_EDGE::set_illegal_slack()
{
    set_raw_slack(RTM_SLACK::ILLEGAL_SLACK.m_slack, RTM_SLACK::ILLEGAL_SLACK.m_relationship);
}

void RBF_EDGE::set_raw_slack(int32_t slack, int32_t relationship)
{
    // Compared unsigned: a negative relationship is stored as the maximum.
    const uint32_t rel = static_cast<uint32_t>(relationship);
    m_slack = slack;
    // The mask keeps the kind in bits 24-31, and the clamp stops a large relationship from
    // spilling into it: 0x1000000 is stored as 0xFFFFFF instead of changing the kind.
    m_rel_and_type = (m_rel_and_type & ~MAX_RELATIONSHIP) | (rel < MAX_RELATIONSHIP ? rel : MAX_RELATIONSHIP);
}

double RBF_EDGE::get_slack_ratio() const
{
    const uint32_t rel = get_relationship();
    return rel == 0 ? -2147483647.0 : static_cast<double>(m_slack) / static_cast<double>(rel);
}

void RBF_EDGE::recalculate_weight(const RTM_RETIMING_SOLUTION& solution)
{
    const int r_src = solution.get_r(m_src);
    const int r_dst = solution.get_r(m_dst);
    // Summed in 64 bits so that extreme retiming values cannot overflow before the range checks.
    // Weight 2 with r_src 1 and r_dst 3 becomes 0.
    const int64_t new_weight = static_cast<int64_t>(m_weight) + r_src - r_dst;
    l_check(new_weight <= SHRT_MAX, "weight <= SHRT_MAX", __LINE__);
    l_check(new_weight >= SHRT_MIN, "weight >= SHRT_MIN", __LINE__);
    // Stored before the plausibility test below, so the text that dump builds for the error shows
    // the new weight.
    m_weight = static_cast<int16_t>(new_weight);

    // A setup constraint that was still valid must not have been violated by
    // the step: its weight may reach -1 (one register short is what the
    // constraint stated), never less.
    if (!is_setup() || m_super_ct == ALL_CLOCK_TRANSFERS || m_slack == 0x7FFFFFFF ||
        m_slack == RTM_SLACK::ILLEGAL_SLACK.m_slack || m_weight >= -1)
        return;
    if (!RTM_CFG::RTM_ENABLE_VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS.m_value)
        MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "Unexpected edge weight of %d: %s",
                                        static_cast<int>(m_weight), dump(nullptr).c_str());
    RTM_DBG::msg("CRITICAL WARNING: edge's slack is %d and new weight is %d (r_src = %d, r_dst = %d)", m_slack,
                 static_cast<int>(m_weight), static_cast<int>(m_src), static_cast<int>(m_dst));
    bool expected = false;
    // The exchange lets exactly one of several concurrent tasks see false and post the block; the
    // others find true and skip it.
    if (s_hack_warning_posted.compare_exchange_strong(expected, true)) {
        rtm_hack_warning(__FILE__, __LINE__, 1u,
                         "important error check is disabled because it interferes with "
                         "VERY_HACKY_SH_OF_SINGLE_CLOCK_RAMS");
    }
}

void RBF_EDGE::dump(std::ostream& os, bool newline, const RBF_EDGE_INFO_MGR* info) const
{
    // Each piece leaves its last parenthesis open and the next one closes it, so the optional
    // parts can drop out. A setup edge reads "1 --> 2  edge1(5) edge2(6)  w(0) slack((-50, -0.25))
    // super_ct(3) type(setup)".
    os << m_src << " --> " << m_dst << "  edge1(" << m_edge1 << ") edge2(" << m_edge2 << ")  w(" << m_weight;
    if (is_setup()) {
        os << ") slack("
           << "(" << m_slack << ", ";
        l_print_ratio(os, m_slack, get_relationship());
        os << ")"
           << ") super_ct(" << get_signed_super_ct();
    } else if (is_hold()) {
        os << ") slack(" << m_slack;
    }
    os << ") type(" << get_type_name(get_int_type());
    if (info != nullptr && !info->empty()) {
        const RBF_EDGE_INFO* entry = info->find(static_cast<int>(m_id));
        if (entry != nullptr) os << " " << entry->get_string();
    }
    os << ")";
    if (newline) os << std::endl;
}

std::string RBF_EDGE::dump(const RBF_EDGE_INFO_MGR* info) const
{
    std::ostringstream os;
    dump(os, false, info);
    return os.str();
}

void RBF_EDGE::dump_dot(std::ostream& os) const
{
    const int type = get_int_type();
    os << "    " << m_src << " -> " << m_dst << " ["
       << "color=" << (type >= 0 && type < NUM_EDGE_TYPES ? edge_colors[type] : "black") << ", "
       << "label=\"" << m_edge1 << ", " << m_weight;
    if (is_setup()) {
        os << ", "
           << "(" << m_slack << ", ";
        l_print_ratio(os, m_slack, get_relationship());
        os << ")"
           << ", dom: " << get_signed_super_ct();
    }
    os << "\""
       << "]" << std::endl;
}
