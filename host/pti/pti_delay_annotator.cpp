#include "host/pti/pti_delay_annotator.h"

#include <algorithm>

#include "host/design/design_session.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_manager.h"

PTI_DELAY_ANNOTATOR::PTI_DELAY_ANNOTATOR(CMP_FACADE* facade, bool) : m_facade(facade) {}

bool PTI_DELAY_ANNOTATOR::start(INVOKE_MODE mode, bool, const TDB_TIMING_MODEL* model, bool)
{
    if (m_facade == nullptr || model == nullptr) return false;
    const std::vector<TDB_TIMING_MODEL> part = TDB_MANAGER::get()->get_part_timing_models();
    if (std::find(part.begin(), part.end(), *model) == part.end()) return false;

    TDB_NETLIST* netlist = TDB_MANAGER::get()->get_tdb_netlist();
    TDB_CORNER_MANAGER* corners = netlist == nullptr ? nullptr : netlist->get_corner_manager();
    DESIGN_SESSION* session = DESIGN_SESSION::get_open();
    const bool rebuild = mode != INVOKE_MODE_INCREMENTAL && session != nullptr && &session->facade() == m_facade &&
                         (corners == nullptr || corners->get_internal_corner(*model) != nullptr);
    if (!rebuild) return corners != nullptr && corners->load_timing_model(*model);

    // A full annotation of a loaded model: a fresh netlist from the atom
    // netlist, made current without an engine.
    DESIGN_TIMING timing = design_build_timing(session->design());
    timing.engine.reset();
    timing.netlist->set_retimer_mode(m_retimer_mode);
    TDB_MANAGER::get()->install_tdb_netlist(std::move(timing.netlist));
    return true;
}
