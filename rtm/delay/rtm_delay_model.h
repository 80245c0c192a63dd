// The run's delay model: clock-to-output (tco), setup (tsu) and hold (th)
// delays at every loaded corner of a register in a register slot, at a
// device location or in a logic-block flip-flop input.
//
// Every register site is reduced to a delay class (DELAY_ENUM); each class
// owns one multi-corner tco record and one tsu/th record, built once by the
// constructor from the host's device timing models (host/fdi). A lookup is a
// classification and a table read. A tsu/th record holds the hold time in
// its minimum fields and the setup time in its maximum fields.
//
// Register-capable block input muxes (LEIMs) of the VK family take the class
// of the block entry they drive in the routed design (the LEIM map).
//
// Device element numbers are the host's (host/dygr DEV_ELEMENT_ENUM): the
// block input mux is DEV_ELEMENT_LEIM (282), the register-capable wire that
// enters a logic block DEV_ELEMENT_WIRE (281, class LAB_RE).
//
// The model is complete when the constructor returns and never changes.
// Getters only read: they take no lock and allocate nothing, so parallel
// loops may call them. A negative corner argument means the corner
// manager's default corner.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/dygr/dygr.h"
#include "host/fdi/fdi.h"
#include "ktl_hash_lite_sys.h"
#include "rtm/delay/rtm_mc_micro_delays.h"

class CDB_CHIP_DB_ENTRY;
class RTM_CORNER_MGR;
class RTM_DRIX_SLOT;
class RTM_DYGR;

class RTM_DELAY_MODEL
{
public:
    enum DELAY_ENUM : int
    {
        MEDIUM_EMB_RE = 0,
        LAB_RE = 1,
        MP_MAC_RE = 2,
        LEIM = 3,
        LSM_BLOCK_RE = 4,
        LEIM_WB = 5,
        H2 = 6,
        H4 = 7,
        H6 = 8,
        H10 = 9,
        H12 = 10,
        H24 = 11,
        V2 = 12,
        V3 = 13,
        V4 = 14,
        V8 = 15,
        V16 = 16,
        GAPH = 17,
        LAB_LINE = 18,
        SCLR_DRIX = 19,
        CLK_ENA_DRIX = 20,
        CARRY_DRIX = 21,
        FF_DATAIN = 22,
        FF_SCLEAR = 23,
        FF_CE = 24,
        FF_TDQ_DELTA = 25,
        GLOBAL = 26,
        NUM_DELAY_ENUMS = 27,
        UNKNOWN = 28,  // a name only
    };

    using FDI_MODELS = std::vector<std::shared_ptr<const FDI_TIMING_MODEL>>;

    // Builds every table. The corner manager and the device-graph wrapper
    // must outlive the model; the chip database entry is read only here.
    RTM_DELAY_MODEL(bool early_retiming, bool is_vk, const RTM_CORNER_MGR* corner_mgr, const RTM_DYGR* dygr,
                    const CDB_CHIP_DB_ENTRY* chip_db);
    RTM_DELAY_MODEL(const RTM_DELAY_MODEL&) = delete;
    RTM_DELAY_MODEL& operator=(const RTM_DELAY_MODEL&) = delete;

    // Old-delay mode: the INI key "rtm_delay_model_old_delays", read on the
    // first use and fixed for the process. No slot or gid is then examined.
    static bool is_old_delay_mode();

    // --- Classification ---------------------------------------------------------
    DELAY_ENUM slot_to_delay_enum(const RTM_DRIX_SLOT& slot) const;
    DELAY_ENUM gid_to_delay_enum(unsigned int gid) const;
    DELAY_ENUM iterm_to_delay_enum(DB_INPUT_PORT_TYPE port) const;
    // The class name; "DELAY_UNKNOWN" for a value without one.
    const char* delay_enum_string(DELAY_ENUM e) const;

    // --- Getters ------------------------------------------------------------------
    const MC_MICRO_DELAYS& get_mc_drix_tco(const RTM_DRIX_SLOT& slot) const;
    const MC_MICRO_DELAYS& get_mc_drix_tsu_th(const RTM_DRIX_SLOT& slot) const;
    const MC_MICRO_DELAYS& get_mc_drix_tco_gid(unsigned int gid) const;
    const MC_MICRO_DELAYS& get_mc_drix_tsu_th_gid(unsigned int gid) const;
    const MC_MICRO_DELAYS& get_mc_drix_tco() const;
    const MC_MICRO_DELAYS& get_mc_drix_tsu_th() const;

    const MICRO_DELAYS& get_drix_tco(const RTM_DRIX_SLOT& slot, int corner) const;
    const MICRO_DELAYS& get_drix_tco_gid(unsigned int gid, int corner) const;
    const MICRO_DELAYS& get_drix_tco(int corner) const;
    const MICRO_DELAYS& get_drix_tsu_th(const RTM_DRIX_SLOT& slot, int corner) const;
    const MICRO_DELAYS& get_drix_tsu_th_gid(unsigned int gid, int corner) const;
    const MICRO_DELAYS& get_drix_tsu_th(int corner) const;

    int get_drix_min_tco(const RTM_DRIX_SLOT& slot, int corner) const { return get_drix_tco(slot, corner).min_rise; }
    int get_drix_min_tco_gid(unsigned int gid, int corner) const { return get_drix_tco_gid(gid, corner).min_rise; }
    int get_drix_min_tco(int corner) const { return get_drix_tco(corner).min_rise; }
    int get_drix_max_tco(const RTM_DRIX_SLOT& slot, int corner) const { return get_drix_tco(slot, corner).max_rise; }
    int get_drix_max_tco_gid(unsigned int gid, int corner) const { return get_drix_tco_gid(gid, corner).max_rise; }
    int get_drix_max_tco(int corner) const { return get_drix_tco(corner).max_rise; }
    int get_drix_th(const RTM_DRIX_SLOT& slot, int corner) const { return get_drix_tsu_th(slot, corner).min_rise; }
    int get_drix_th_gid(unsigned int gid, int corner) const { return get_drix_tsu_th_gid(gid, corner).min_rise; }
    int get_drix_th(int corner) const { return get_drix_tsu_th(corner).min_rise; }
    int get_drix_tsu(const RTM_DRIX_SLOT& slot, int corner) const { return get_drix_tsu_th(slot, corner).max_rise; }
    int get_drix_tsu_gid(unsigned int gid, int corner) const { return get_drix_tsu_th_gid(gid, corner).max_rise; }
    int get_drix_tsu(int corner) const { return get_drix_tsu_th(corner).max_rise; }

    // Without the old-delay switch.
    const MC_MICRO_DELAYS& get_mc_bypass_ff_delta() const { return m_tco_table[FF_TDQ_DELTA]; }
    const MC_MICRO_DELAYS& get_mc_ble_ff_tsu_th(DB_INPUT_PORT_TYPE port) const;
    const MC_MICRO_DELAYS& get_mc_ble_ff_tco(DB_INPUT_PORT_TYPE port) const;
    const MC_MICRO_DELAYS& get_mc_pre_drix_tco_delta_gid(unsigned int gid) const;

    // --- Table views (diagnostics and tests) ---------------------------------------
    const MC_MICRO_DELAYS& tsu_th_entry(DELAY_ENUM e) const { return m_tsu_th_table.at(static_cast<size_t>(e)); }
    const MC_MICRO_DELAYS& tco_entry(DELAY_ENUM e) const { return m_tco_table.at(static_cast<size_t>(e)); }
    const MC_MICRO_DELAYS& no_drix_wire_entry(DELAY_ENUM e) const
    {
        return m_no_drix_wire_table.at(static_cast<size_t>(e));
    }
    const MC_MICRO_DELAYS& drix_wire_entry(DELAY_ENUM e) const { return m_drix_wire_table.at(static_cast<size_t>(e)); }
    const MC_MICRO_DELAYS& tco_delta_entry(DELAY_ENUM e) const { return m_tco_delta_table.at(static_cast<size_t>(e)); }
    const MC_MICRO_DELAYS& pre_tco_delta_entry(DELAY_ENUM e) const
    {
        return m_pre_tco_delta_table.at(static_cast<size_t>(e));
    }
    const std::array<float, 4>& wire_scaling_ratio(unsigned long corner) const
    {
        return m_wire_scaling_ratios.at(corner);
    }
    bool has_fake_timing_data() const { return m_fake_timing_data; }
    int first_fully_sampled_model() const { return m_first_fully_sampled_model; }
    const KTL_HASH_LITE<unsigned int, DELAY_ENUM>& leim_gid_to_delay_enum_map() const
    {
        return m_leim_gid_to_delay_enum_map;
    }
    const KTL_HASH_LITE<int, int>& delay_enum_to_fdi_tco_enum_map() const { return m_delay_enum_to_fdi_tco_enum_map; }
    const KTL_HASH_LITE<int, int>& delay_enum_to_fdi_tsu_enum_map() const { return m_delay_enum_to_fdi_tsu_enum_map; }

    // --- LEIM map and development checks ---------------------------------------------
    // Classes the design's register-capable LEIMs by the block entry they
    // drive (the last fanout decides). Fanouts are read in the routing's view
    // without routing-register pairs.
    void populate_leim_gid_to_delay_enum_map(const CDB_CHIP_DB_ENTRY* chip_db);
    // The same for every register-capable LEIM of the device's route graph;
    // the first block-entry fanout decides.
    void populate_all_leim_gid_to_delay_enum_map();
    // The device's LEIM port names: route index i of kind 282 is the LEIM
    // type i mod 8 numbered i / 8 ("leim_type_string == port" otherwise).
    void check_leim_mapping() const;
    // Classes every register site of the device's placement blocks and every
    // register-capable routing element, and reports ("ERROR: ..." lines, then
    // "SUCCESS" or "FAILURE") each class without a name, a tco entry or a tsu
    // entry in the maps. Only reports; false when an entry is missing.
    bool check_all_valid_gids(const KTL_HASH_LITE<int, int>& tco_map, const KTL_HASH_LITE<int, int>& tsu_map) const;

    // --- Dumps ------------------------------------------------------------------------
    void dump() const;
    void dump_all_cell_delays(const FDI_MODELS& fdi) const;
    // Per corner "%4d/%4d  %4d/%4d", corners joined by four spaces.
    std::string get_mc_delay_string(const MC_MICRO_DELAYS& d) const;

private:
    DELAY_ENUM l_block_entry_class(DEV_ELEMENT_ENUM fanout) const;
    unsigned long l_corner(int corner) const;

    void set_wire_delay_scaling_ratios(const FDI_MODELS& fdi);
    void set_wire_delays(const FDI_MODELS& fdi);
    FDI_WIRE_DELAY get_no_drix_wire_delay_from_enum(FDI_CELL_DELAY_TYPE wire_type, unsigned long corner,
                                                    const FDI_MODELS& fdi) const;
    FDI_CELL_DELAY get_tsu_cell_delay(const FDI_MODELS& fdi, unsigned long corner, DELAY_ENUM e,
                                      FDI_CELL_DELAY_SUBTYPE subtype) const;
    FDI_CELL_DELAY get_tco_cell_delay(const FDI_MODELS& fdi, unsigned long corner, DELAY_ENUM e,
                                      FDI_CELL_DELAY_SUBTYPE subtype) const;
    const char* l_model_name(unsigned long corner) const;

    MC_MICRO_DELAYS m_old_tsu_th;
    MC_MICRO_DELAYS m_old_tco;
    std::vector<MC_MICRO_DELAYS> m_tsu_th_table;
    std::vector<MC_MICRO_DELAYS> m_tco_table;
    bool m_early_retiming;
    bool m_is_vk;
    bool m_fake_timing_data = false;
    std::vector<bool> m_is_real_model;
    std::vector<bool> m_is_fully_sampled;
    int m_first_fully_sampled_model = -1;
    // Per corner, in scaling-factor order: minimum rise, minimum fall,
    // maximum rise, maximum fall.
    std::vector<std::array<float, 4>> m_wire_scaling_ratios;
    std::vector<MC_MICRO_DELAYS> m_no_drix_wire_table;
    std::vector<MC_MICRO_DELAYS> m_drix_wire_table;
    std::vector<MC_MICRO_DELAYS> m_tco_delta_table;
    std::vector<MC_MICRO_DELAYS> m_pre_tco_delta_table;
    KTL_HASH_LITE<unsigned int, DELAY_ENUM> m_dev_delay_map;
    KTL_HASH_LITE<int, const char*> m_delay_enum_to_string_map;
    KTL_HASH_LITE<int, unsigned int> m_fdi_wire_enum_to_dev_enum_map;
    KTL_HASH_LITE<int, int> m_fdi_tco_enum_to_fdi_wire_enum_map;
    KTL_HASH_LITE<int, int> m_delay_enum_to_fdi_tco_enum_map;
    KTL_HASH_LITE<int, int> m_delay_enum_to_fdi_tsu_enum_map;
    KTL_HASH_LITE<unsigned int, DELAY_ENUM> m_leim_gid_to_delay_enum_map;
    const RTM_CORNER_MGR* m_rtm_corner_mgr;
    const RTM_DYGR* m_dygr;
    const DYGR_DIE_INFO* m_die_info = nullptr;
    std::unique_ptr<DRIX::UTIL> m_drix_util;
};
