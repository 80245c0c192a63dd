// Host timing-driven-compile accessories: the timing engine's helper object
// through which the engine reaches the timing netlist in use and has Tcl
// text evaluated by the timing engine.
//
// Calling thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDB_NETLIST;
class CMP_FACADE;
class CDB_ATOM_NETLIST;

// The settings record of the accessories' set-up calls: a value, a flag and
// three values (their meaning is the host's; the stand-in records them).
struct TDC_ACCESSORIES_SETTINGS
{
    int m_first = 1000;
    bool m_flag = false;
    int m_values[3] = {1000, 1000, 1000};
};

// One entry of the timing engine's synchronizer list: the register's timing
// node id and whether it is the first register of its chain (non-zero).
// Entries are 8 bytes apart.
struct TDC_SYNCHRONIZER_RECORD
{
    int32_t m_tdb_node_id = -1;
    uint8_t m_is_first = 0;
};
static_assert(sizeof(TDC_SYNCHRONIZER_RECORD) == 8, "synchronizer records are 8 bytes apart");

class TDC_ACCESSORIES
{
public:
    // The registers of the metastability synchronizer chains the timing
    // engine found, as a new heap vector the caller deletes; null when the
    // host has no list. The flag is the host's (the stand-in records it).
    std::vector<TDC_SYNCHRONIZER_RECORD>* get_synchronizer_list(bool flag);
    // Host side: the list to hand out (a copy per call); clearing it makes
    // get_synchronizer_list answer null again.
    void set_synchronizer_list(const std::vector<TDC_SYNCHRONIZER_RECORD>& records);
    void clear_synchronizer_list()
    {
        m_has_synchronizers = false;
        m_synchronizers.clear();
    }
    int get_num_synchronizer_list_calls() const { return m_num_synchronizer_list_calls; }

    // The timing netlist of the current analysis (sta_get_db_mgr), null
    // when none is open.
    TDB_NETLIST* get_tdb_netlist() const;

    // Evaluates the Tcl text in the host's interpreter and returns the Tcl
    // result code (TCL_ERROR while no interpreter is registered). Every text
    // is recorded, whatever its result.
    int evaluate_tcl(const std::string& script);

    // Whether the compile is timing driven (true unless the host says not).
    bool is_timing_driven_compile_on() const { return m_timing_driven_compile; }

    // Hands over the name of the script to run after a slack computation.
    // The stand-in records the name and never runs the script.
    void run_post_compute_slack_script(const std::string& file_name) { m_post_compute_scripts.push_back(file_name); }

    // Sets up atom modification for the facade and the atom netlist; the
    // call is recorded and the answer is the host's (true unless set).
    bool prepare_atom_modification(CMP_FACADE* facade, CDB_ATOM_NETLIST* atoms,
                                   const TDC_ACCESSORIES_SETTINGS& settings, const void* reserved, bool flag);
    // Before a timing-netlist rebuild, and after it (recorded).
    void reset_timing_structures() { ++m_num_resets; }
    void reinitialize_timing_structures(CMP_FACADE* facade, CDB_ATOM_NETLIST* atoms,
                                        const TDC_ACCESSORIES_SETTINGS& settings, int value, bool flag);

    // Runs the timing engine's analysis over the current netlist; its setup
    // slacks are left on the netlist's edges as their worst-case slacks.
    // The four flags are the host's (recorded); false when no engine is
    // open or the analysis fails.
    bool perform_timing_analysis(bool flag1, bool flag2, bool flag3, bool flag4);
    int get_num_timing_analyses() const { return m_num_timing_analyses; }

    // Host side: the recorded calls.
    struct SETUP_CALL
    {
        CMP_FACADE* facade = nullptr;
        CDB_ATOM_NETLIST* atoms = nullptr;
        TDC_ACCESSORIES_SETTINGS settings;
        int value = 0;  // the reserved pointer (0 or 1) or the integer argument
        bool flag = false;
    };
    const std::vector<std::string>& get_post_compute_slack_scripts() const { return m_post_compute_scripts; }
    const std::vector<SETUP_CALL>& get_prepare_atom_modification_calls() const { return m_prepare_calls; }
    const std::vector<SETUP_CALL>& get_reinitialize_calls() const { return m_reinit_calls; }
    int get_num_resets() const { return m_num_resets; }
    void set_prepare_atom_modification_result(bool ok) { m_prepare_result = ok; }
    // Forgets the recorded calls (not the settings of the host side).
    void clear_recorded_calls();

    // Host side: the texts evaluated so far, oldest first.
    const std::vector<std::string>& get_evaluated_scripts() const { return m_scripts; }
    void clear_evaluated_scripts() { m_scripts.clear(); }
    void set_timing_driven_compile(bool on) { m_timing_driven_compile = on; }

private:
    std::vector<std::string> m_scripts;
    bool m_timing_driven_compile = true;
    std::vector<std::string> m_post_compute_scripts;
    std::vector<SETUP_CALL> m_prepare_calls;
    std::vector<SETUP_CALL> m_reinit_calls;
    int m_num_resets = 0;
    int m_num_timing_analyses = 0;
    bool m_prepare_result = true;
    std::vector<TDC_SYNCHRONIZER_RECORD> m_synchronizers;
    bool m_has_synchronizers = false;
    int m_num_synchronizer_list_calls = 0;
};

// The process-wide accessories; never null.
TDC_ACCESSORIES* tdc_get_accessories();

// The host's record of the atoms a step changed: the timing engine updates
// what depends on them before its next analysis. The stand-in keeps the ids
// in call order, repeats included.
class TDC_ATOM_NETLIST_TAINT_MANAGER
{
public:
    void indicate_that_atom_netlist_is_modified(int atom_id) { m_modified.push_back(atom_id); }

    // Host side.
    const std::vector<int>& get_modified_atom_ids() const { return m_modified; }
    void clear() { m_modified.clear(); }

private:
    std::vector<int> m_modified;
};

// The process-wide taint manager; never null.
TDC_ATOM_NETLIST_TAINT_MANAGER* tdc_get_atom_netlist_taint_manager();
