#include "rtm/hold/rtm_dynamic_hold.h"

#include <algorithm>
#include <tuple>

#include "rtm/config/rtm_dbg.h"
#include "rtm/config/rtm_file_init.h"

RTM_FILE_INIT();

namespace {

long long l_key(int src_id, int dst_id)
{
    return static_cast<long long>(static_cast<unsigned long long>(static_cast<unsigned int>(src_id)) << 32 |
                                  static_cast<unsigned int>(dst_id));
}

}  // namespace

void RTM_DYNAMIC_HOLD::clear_for_new_timing_analysis()
{
    RTM_DBG::msg("clear_for_new_timing_analysis");
    m_num_failures = 0;
    m_failures.clear();
    m_failure_keys.clear();
}

void RTM_DYNAMIC_HOLD::add_hold_failure(int slack, int src_id, const std::string& src_name, int dst_id,
                                        const std::string& dst_name)
{
    ++m_num_failures;
    if (m_failure_keys.exists(l_key(src_id, dst_id))) {
        for (HOLD_FAILURE& f : m_failures)
            if (f.m_src_id == src_id && f.m_dst_id == dst_id) f.m_slack = std::min(f.m_slack, slack);
        return;
    }
    m_failure_keys.insert(l_key(src_id, dst_id));
    m_failures.push_back(HOLD_FAILURE{slack, src_id, src_name, dst_id, dst_name});
}

void RTM_DYNAMIC_HOLD::dump_hold_failures() const
{
    std::vector<const HOLD_FAILURE*> sorted;
    sorted.reserve(m_failures.size());
    for (const HOLD_FAILURE& f : m_failures) sorted.push_back(&f);
    std::sort(sorted.begin(), sorted.end(), [](const HOLD_FAILURE* a, const HOLD_FAILURE* b) {
        return std::tie(a->m_slack, a->m_src_id, a->m_dst_id) < std::tie(b->m_slack, b->m_src_id, b->m_dst_id);
    });
    RTM_DBG::msg("Hold failures:");
    for (const HOLD_FAILURE* f : sorted)
        RTM_DBG::msg("slack %d : %d:%s => %d:%s", f->m_slack, f->m_src_id, f->m_src_name.c_str(), f->m_dst_id,
                     f->m_dst_name.c_str());
}
