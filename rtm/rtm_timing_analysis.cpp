/*
 * Runs the host's timing engine once with a chosen callback and reports whether slacks were
 * computed. The callback is swapped in through a scope object and put back on return. After a
 * successful run two optional steps follow in order: a node-id dump of the given netlist and a
 * post-compute script. A failed run returns before either of them.
 */
#include "rtm/rtm_timing_analysis.h"

#include <string>

#include "host/cfg/cfg.h"
#include "host/fio/fio_path.h"
#include "host/gen/gen_profile_bins.h"
#include "host/sta/sta_tdc.h"
#include "host/sta/tdc_accessories.h"
#include "host/tdb/tdb_netlist.h"
#include "rtm/rtm_assert.h"
#include "rtm/rtm_cfg.h"
#include "rtm/rtm_dbg.h"
#include "rtm/rtm_file_init.h"

RTM_FILE_INIT();

namespace {

// Numbers the node-id debug dumps of the process.
int s_tdb_node_id_dump_count = 0;

// Puts the previous timing-engine callback back on every way out.
class L_CALLBACK_SCOPE
{
public:
    // The initialiser reads the current pointer before the body replaces it; the other order would
    // save the new callback.
    explicit L_CALLBACK_SCOPE(TDC_ACCESSORIES_CALLBACK_INTERFACE* callbacks) : m_saved(sta_get_tdc_callback_pointer())
    {
        sta_set_tdc_callback_pointer(callbacks);
    }
    ~L_CALLBACK_SCOPE() { sta_set_tdc_callback_pointer(m_saved); }
    L_CALLBACK_SCOPE(const L_CALLBACK_SCOPE&) = delete;
    L_CALLBACK_SCOPE& operator=(const L_CALLBACK_SCOPE&) = delete;

private:
    TDC_ACCESSORIES_CALLBACK_INTERFACE* m_saved;
};

}  // namespace

bool RTM_TIMING_ANALYSIS::is_simultaneous_setup_hold_enabled() { return RTM_CFG::RTM_UNION_SETUP_HOLD.m_value; }

bool RTM_TIMING_ANALYSIS::perform_vanilla_timing_analysis(TDC_ACCESSORIES_CALLBACK_INTERFACE* callbacks, bool setup,
                                                          bool hold, TDB_NETLIST* netlist)
{
    GEN_SCOPED_PROFILE_BIN bin("perform_vanilla_timing_analysis", "RTM");
    L_CALLBACK_SCOPE callback_scope(callbacks);

    const bool ok = sta_kx2_compute_slack_for_tdc(setup, hold, nullptr, true, false, true, false);
    if (!ok) {
        RTM_DBG::msg("RTM_TDC_ANALYSIS::perform_timing_analysis() was not successful!!!");
        return false;
    }
    RTM_DBG::msg("RTM_TDC_ANALYSIS::perform_timing_analysis() was successful.");
    TDC_ACCESSORIES* tdc = tdc_get_accessories();
    // The accessories are fetched once the analysis has succeeded; the script step below runs
    // through them.
    RTM_ASSERT(tdc);

    if (netlist != nullptr && RTM_CFG::RTM_TDB_NODE_ID_DEBUG.m_value) {
        char name[64];
        // The counter rises after use, so the first dump of the process ends in 0 and the next in
        // 1.
        std::snprintf(name, sizeof(name), "rtm_tdb_netlist_scc_dump_%d", s_tdb_node_id_dump_count++);
        if (!netlist->dump_select_nodes_from_ini(name, netlist->get_current_internal_corner()))
            RTM_DBG::msg("Open failed: %s", name);
    }

    if (cfg_is_on("rtm_run_post_compute_slack_script", false)) {
        const std::string script = RTM_CFG::RTM_POST_COMPUTE_SLACK_SCRIPT_NAME;
        RTM_DBG::msg("Post-compute slack script: %s", FIO_PATH(script).fullpath().c_str());
        tdc->run_post_compute_slack_script(script);
    }
    return true;
}
