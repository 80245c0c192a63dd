// Slack-calculator analysis selection by timing model.
#include <vector>

#include "host/sta/sta.h"
#include "host/tdb/tdb_corner_manager.h"

// Maps each model to its corner in the engine's netlist and passes the list on. Models without a
// corner are dropped: three models with one unknown give two corners. Without an engine or netlist
// the list goes on empty.
bool STA_SLACK_CALCULATOR::set_analysis_types(unsigned int type, const std::vector<TDB_TIMING_MODEL>& models,
                                              bool reserved)
{
    std::vector<const TDB_CORNER*> corners;
    const TDB_NETLIST* netlist = m_engine != nullptr ? m_engine->get_netlist() : nullptr;
    if (netlist != nullptr) {
        const TDB_CORNER_MANAGER* corner_mgr = netlist->get_corner_manager();
        for (const TDB_TIMING_MODEL& model : models) {
            const TDB_CORNER* corner = corner_mgr->get_internal_corner(model);
            if (corner != nullptr) corners.push_back(corner);
        }
    }
    return l_set_analysis_types(type, corners, reserved);
}
