// Clock names of the clock utility: the names the design's constraints give.
#include <string>

#include "host/sta/sta.h"

std::string STA_CLOCK_UTIL::get_clock_name(int clock_id) const
{
    if (m_engine == nullptr || clock_id < 0) return std::string();
    const std::vector<STA_CLOCK>& clocks = m_engine->get_constraints().clocks;
    if (clock_id >= static_cast<int>(clocks.size())) return std::string();
    return clocks[static_cast<size_t>(clock_id)].name;
}
