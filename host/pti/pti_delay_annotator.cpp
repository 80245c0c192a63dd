#include "host/pti/pti_delay_annotator.h"

#include "host/sta/sta.h"
#include "host/tdb/tdb_corner_manager.h"

PTI_DELAY_ANNOTATOR::PTI_DELAY_ANNOTATOR(CMP_FACADE* facade, bool) : m_facade(facade) {}

bool PTI_DELAY_ANNOTATOR::start(INVOKE_MODE, bool, const TDB_TIMING_MODEL* model, bool)
{
    TDB_NETLIST* netlist = sta_get_db_mgr()->get_tdb_netlist();
    if (m_facade == nullptr || netlist == nullptr || model == nullptr) return false;
    return netlist->get_corner_manager()->load_timing_model(*model);
}
