/*
 * Holds the process-wide root with its one current design, and finds an instance's partition by
 * walking from the instance up through its parents. reset replaces the design object, so pointers
 * from get_design do not survive it.
 */
#include "host/khd/khd.h"

#include "host/hdb/hdb.h"
#include "host/khd/khd_partition.h"

KHD_ROOT::KHD_ROOT() : m_current_design(std::make_unique<KHD_DESIGN>()) {}

KHD_ROOT* KHD_ROOT::get()
{
    static KHD_ROOT s_root;
    return &s_root;
}

KHD_DESIGN* KHD_ROOT::get_design(const std::string& name) { return name.empty() ? m_current_design.get() : nullptr; }

void KHD_ROOT::reset()
{
    m_current_design = std::make_unique<KHD_DESIGN>();
    m_preparations.clear();
    m_prepare_result = true;
}

bool KHD_ROOT::prepare_model_service(const std::string& first, const std::string& second, const std::string& third,
                                     const std::string& fourth)
{
    m_preparations.push_back({first, second, third, fourth});
    return m_prepare_result;
}

bool KHD_DESIGN_UTILS::has_pr_partition(const KHD_DESIGN* design)
{
    return design != nullptr && design->has_pr_partition();
}

KHD_PARTITION* KHD_DESIGN::get_partition_for_instance(const HDB_INSTANCE_NAME* instance) const
{
    const std::vector<KHD_PARTITION*>& partitions = KHD_ROOT::get()->get_partitions();
    // Levels form the outer loop so that the nearest one wins over list order: for a/b/c, a
    // partition rooted at a/b beats an earlier one rooted at a.
    for (const HDB_INSTANCE_NAME* level = instance; level != nullptr; level = level->get_parent())
        for (KHD_PARTITION* p : partitions)
            if (p->holds_instance_root(level)) return p;
    return nullptr;
}
