// Host corner manager of a timing netlist: which timing models are loaded as
// corners of the netlist, the model of each corner, and the current corner.
//
// In the stand-in each corner of the netlist stands for one timing model of
// the device part, the model named after the corner, so the part's models are
// the netlist's corners. Every corner is loaded when the netlist is built; a
// corner unloaded with erase_corner keeps its place (and its delays) and can
// be loaded again.
//
// Calling thread only; the corner switch changes state every timing query of
// the netlist reads.
#pragma once

#include <vector>

#include "host/tdb/tdb_netlist.h"

class CMP_FACADE;

class TDB_CORNER_MANAGER
{
public:
    explicit TDB_CORNER_MANAGER(TDB_NETLIST* netlist) : m_netlist(netlist) {}

    TDB_NETLIST* get_netlist() const { return m_netlist; }

    // Models of the loaded corners, in corner order.
    std::vector<TDB_TIMING_MODEL> get_loaded_timing_models() const;
    // The loaded corner of the model, null when the model is not loaded.
    TDB_CORNER* get_internal_corner(const TDB_TIMING_MODEL& model) const;
    // The model a corner of this netlist stands for.
    TDB_TIMING_MODEL get_model_for_corner(const TDB_CORNER* corner) const;
    // Makes the loaded model's corner current; an unloaded model is an
    // internal error.
    void change_corner(const TDB_TIMING_MODEL& model);
    // The model of the current corner.
    TDB_TIMING_MODEL get_current_corner() const;
    // Unloads the model; the current corner may not be unloaded.
    void erase_corner(const TDB_TIMING_MODEL& model);

    // Loads a model of the part (the delay annotator's work); false when the
    // part has no such model.
    bool load_timing_model(const TDB_TIMING_MODEL& model);
    // Every model of the part, loaded or not, in corner order.
    std::vector<TDB_TIMING_MODEL> get_part_timing_models() const;

private:
    friend class TDB_DISK_COPY;
    TDB_CORNER* l_corner_of(const TDB_TIMING_MODEL& model) const;
    bool l_is_loaded(const TDB_CORNER* corner) const;

    TDB_NETLIST* m_netlist;
    // Per corner index: unloaded by erase_corner.
    std::vector<char> m_erased;
};

// The part's timing models of the current host netlist (sta_get_db_mgr); an
// empty list without one.
std::vector<TDB_TIMING_MODEL> tdb_get_list_of_all_timing_models();
// The project's default model of a kind: 0 the default slow model (the first
// corner's), 1 the second default model (the second corner's, else the
// first's). Without a current netlist, the models of the part the last
// netlist had (TDB_MANAGER); an internal error when there are none.
TDB_TIMING_MODEL tdb_create_default_timing_model(const CMP_FACADE* facade, int kind);
