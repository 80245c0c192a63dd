#include "host/khd/khd.h"

KHD_ROOT::KHD_ROOT() : m_current_design(std::make_unique<KHD_DESIGN>()) {}

KHD_ROOT* KHD_ROOT::get()
{
    static KHD_ROOT s_root;
    return &s_root;
}

KHD_DESIGN* KHD_ROOT::get_design(const std::string& name)
{
    return name.empty() ? m_current_design.get() : nullptr;
}

void KHD_ROOT::reset() { m_current_design = std::make_unique<KHD_DESIGN>(); }

bool KHD_DESIGN_UTILS::has_pr_partition(const KHD_DESIGN* design)
{
    return design != nullptr && design->has_pr_partition();
}
