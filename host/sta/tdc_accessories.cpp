/*
 * Implements the accessories object mostly by recording calls and returning preset answers. Three
 * methods reach further: the netlist getter and the analysis go through the database manager, and
 * Tcl text goes to the registered interpreter.
 */
#include "host/sta/tdc_accessories.h"

#include <tcl.h>

#include "host/sta/sta.h"
#include "host/ztcl/ztcl.h"

TDB_NETLIST* TDC_ACCESSORIES::get_tdb_netlist() const { return sta_get_db_mgr()->get_tdb_netlist(); }

int TDC_ACCESSORIES::evaluate_tcl(const std::string& script)
{
    // Stored before the interpreter is looked up, so a text that could not run is listed too.
    m_scripts.push_back(script);
    Tcl_Interp* interp = ztcl_get_interpreter();
    if (interp == nullptr) return TCL_ERROR;
    // The explicit length replaces a search for a terminating null, and the script runs at global
    // scope whatever procedure is active.
    return Tcl_EvalEx(interp, script.c_str(), static_cast<int>(script.size()), TCL_EVAL_GLOBAL);
}

TDC_ACCESSORIES* tdc_get_accessories()
{
    static TDC_ACCESSORIES s_accessories;
    return &s_accessories;
}

TDC_ATOM_NETLIST_TAINT_MANAGER* tdc_get_atom_netlist_taint_manager()
{
    static TDC_ATOM_NETLIST_TAINT_MANAGER s_taint_manager;
    return &s_taint_manager;
}

bool TDC_ACCESSORIES::perform_timing_analysis(bool, bool, bool, bool)
{
    // Counts attempts, including those that find no engine.
    ++m_num_timing_analyses;
    STA_TIMER_ENGINE* engine = sta_get_db_mgr()->get_timer_engine();
    if (engine == nullptr) return false;
    return engine->perform_analysis(static_cast<unsigned int>(STA_ANALYSIS_SETUP));
}

bool TDC_ACCESSORIES::prepare_atom_modification(CMP_FACADE* facade, CDB_ATOM_NETLIST* atoms,
                                                const TDC_ACCESSORIES_SETTINGS& settings, const void* reserved,
                                                bool flag)
{
    // Only whether the reserved pointer was null is kept, as 0 or 1.
    m_prepare_calls.push_back(SETUP_CALL{facade, atoms, settings, reserved == nullptr ? 0 : 1, flag});
    return m_prepare_result;
}

void TDC_ACCESSORIES::reinitialize_timing_structures(CMP_FACADE* facade, CDB_ATOM_NETLIST* atoms,
                                                     const TDC_ACCESSORIES_SETTINGS& settings, int value, bool flag)
{
    m_reinit_calls.push_back(SETUP_CALL{facade, atoms, settings, value, flag});
}

// Evaluated scripts, the analysis and synchronizer-list counters and the preset results stay.
void TDC_ACCESSORIES::clear_recorded_calls()
{
    m_post_compute_scripts.clear();
    m_prepare_calls.clear();
    m_reinit_calls.clear();
    m_num_resets = 0;
}

std::vector<TDC_SYNCHRONIZER_RECORD>* TDC_ACCESSORIES::get_synchronizer_list(bool)
{
    ++m_num_synchronizer_list_calls;
    // A separate flag tells an empty list from none: setting an empty list yields a new empty
    // vector, not null.
    if (!m_has_synchronizers) return nullptr;
    return new std::vector<TDC_SYNCHRONIZER_RECORD>(m_synchronizers);
}

void TDC_ACCESSORIES::set_synchronizer_list(const std::vector<TDC_SYNCHRONIZER_RECORD>& records)
{
    m_synchronizers = records;
    m_has_synchronizers = true;
}
