// The run's timing-corner manager: which of the device's timing models the
// retimer analyses for setup and for hold, the host corners they are loaded
// as, and switching the host's current corner.
//
// Corner index i is entry i of the corner list and of the model list, and
// record i of every MC_MICRO_DELAYS value. The model lists are chosen once,
// at construction; the corner list is rebuilt by every init() (after the host
// timing netlist was rebuilt). After construction and after every init() the
// host's current corner is the default corner.
//
// Calling thread only; the lists are read-only for parallel readers once
// built.
#pragma once

#include <string>
#include <vector>

#include "host/sta/sta.h"
#include "host/tdb/tdb_netlist.h"
#include "ktl_small_vector.h"

class CMP_FACADE;
class RTM_KSF;
class TDB_CORNER_MANAGER;

class RTM_CORNER_MGR
{
public:
    // Builds the model lists and the corner list for the host's current
    // timing netlist; `single_corner` loads exactly one model.
    RTM_CORNER_MGR(CMP_FACADE* facade, bool single_corner, RTM_KSF* ksf);
    // Releases the lists only: host corners stay loaded and the current
    // corner stays as it is.
    ~RTM_CORNER_MGR() = default;
    RTM_CORNER_MGR(const RTM_CORNER_MGR&) = delete;
    RTM_CORNER_MGR& operator=(const RTM_CORNER_MGR&) = delete;

    // Re-binds to the current host timing netlist and rebuilds the corner
    // list; the model lists stay.
    void init();

    // --- Model selection ------------------------------------------------------
    void build_model_list();
    void build_model_list_for_setup_hold();
    void build_model_list_for_n_corners(int n);
    void build_model_list_for_sta();
    // Types: bit 0 long path, bit 1 short path; both give the analysis list,
    // one alone the setup or the hold list; neither is an internal error.
    const std::vector<TDB_TIMING_MODEL>& model_list_for_sta(unsigned int types) const;

    // The selection rule: clears and fills both lists.
    static void get_setup_and_hold_models(std::vector<TDB_TIMING_MODEL>& setup, std::vector<TDB_TIMING_MODEL>& hold,
                                          CMP_FACADE* facade, RTM_KSF* ksf);
    // Appends the models named by the INI keys "rtm_setup_models" and
    // "rtm_hold_models" (comma-separated names, nothing trimmed).
    static void get_model_ini_overrides(std::vector<TDB_TIMING_MODEL>& setup, std::vector<TDB_TIMING_MODEL>& hold,
                                        CMP_FACADE* facade);
    // The default slow model at the temperature of the second default model.
    static TDB_TIMING_MODEL get_slow_cold(CMP_FACADE* facade);
    // Every model of the project's part, each followed by its VID variant
    // when the part has a VID voltage for it that the list does not hold.
    static std::vector<TDB_TIMING_MODEL> get_all_models_with_vid(CMP_FACADE* facade);
    // VID corners exist for the current device's part (never for the
    // generic part).
    static bool is_vid_enabled();
    // Turns the model into its VID variant ("Using VID corner for %s"), or
    // leaves it ("VID is requested but not found for %s").
    static void set_vid(TDB_TIMING_MODEL& model, int part);

    // --- Corner list ------------------------------------------------------------
    void build_corner_list();

    unsigned long get_num_corners() const { return m_corners.size(); }
    TDB_CORNER* get_corner(unsigned long i) const;
    const TDB_TIMING_MODEL& get_model(unsigned long i) const;
    // Position of a corner of the list; an internal error for any other.
    unsigned long get_corner_index(const TDB_CORNER* corner) const;
    unsigned long get_model_index(const TDB_TIMING_MODEL& model) const;

    const std::vector<TDB_CORNER*>& get_corners() const { return m_corners; }
    const std::vector<TDB_TIMING_MODEL>& get_models() const { return m_models; }
    const std::vector<TDB_TIMING_MODEL>& get_setup_models() const { return m_setup_models; }
    const std::vector<TDB_TIMING_MODEL>& get_hold_models() const { return m_hold_models; }
    const std::vector<TDB_TIMING_MODEL>& get_sta_models() const { return m_sta_models; }
    const KTL_SMALL_VECTOR<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS>& get_sta_analysis_types() const
    {
        return m_sta_analysis_types;
    }
    const TDB_TIMING_MODEL& get_setup_model() const { return m_setup_model; }
    const TDB_TIMING_MODEL& get_hold_model() const { return m_hold_model; }
    const TDB_TIMING_MODEL& get_default_model() const { return m_default_model; }
    TDB_CORNER* get_setup_corner() const { return m_setup_corner; }
    TDB_CORNER* get_hold_corner() const { return m_hold_corner; }
    TDB_CORNER* get_default_corner() const { return m_default_corner; }
    unsigned long get_setup_corner_index() const { return m_setup_corner_index; }
    unsigned long get_hold_corner_index() const { return m_hold_corner_index; }
    unsigned long get_default_corner_index() const { return m_default_corner_index; }
    bool is_single_corner() const { return m_single_corner; }

    // --- Corner switching ---------------------------------------------------------
    void change_corner(const TDB_TIMING_MODEL& model);
    void change_corner(unsigned long model_index);
    void change_corner(TDB_CORNER* corner);
    TDB_CORNER* get_current_corner() const;
    TDB_TIMING_MODEL get_current_model() const;
    // Saves the current corner and switches to the default corner.
    void push_default_corner();
    // Switches back to the most recently saved corner.
    void restore_corner();

    // --- Diagnostics --------------------------------------------------------------
    void dump() const;
    // Writes the file "rtm_corner_list".
    void dump_to_disk() const;

private:
    // The current device's part; the generic part without a device.
    static int l_project_part();
    void l_bind_and_build();
    void l_compare_corner_delays() const;

    bool m_single_corner;
    std::vector<TDB_CORNER*> m_corners;
    std::vector<TDB_TIMING_MODEL> m_models;
    std::vector<TDB_TIMING_MODEL> m_setup_models;
    std::vector<TDB_TIMING_MODEL> m_hold_models;
    TDB_TIMING_MODEL m_setup_model;
    TDB_TIMING_MODEL m_hold_model;
    TDB_TIMING_MODEL m_default_model;
    TDB_CORNER* m_setup_corner = nullptr;
    TDB_CORNER* m_hold_corner = nullptr;
    TDB_CORNER* m_default_corner = nullptr;
    unsigned long m_setup_corner_index = 0;
    unsigned long m_hold_corner_index = 0;
    unsigned long m_default_corner_index = 0;
    CMP_FACADE* m_facade;
    RTM_KSF* m_ksf;
    TDB_NETLIST* m_tdb_netlist = nullptr;
    TDB_CORNER_MANAGER* m_corner_mgr = nullptr;
    std::vector<TDB_TIMING_MODEL> m_sta_models;
    KTL_SMALL_VECTOR<STA_DO_LONG_OR_SHORT_PATH_ANALYSIS> m_sta_analysis_types;
    std::vector<TDB_CORNER*> m_saved_corners;
};
