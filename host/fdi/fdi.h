// Host device timing models (FDI): per timing corner the cell delays of the
// device's delay types, the wire delay records of its element kinds and the
// model's scaling factor, all single-precision seconds. The open design
// registers one model per corner; tests register their own through the
// host-side API.
//
// A delay of exactly -3.0e38 marks a missing value; a cell type or element
// kind that a model does not hold answers it in every entry.
//
// Queries are safe from several threads once the models are registered;
// registering and clearing happen on the host's calling thread.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "host/dygr/dygr.h"

using FDI_CELL_DELAY_TYPE = int;
using FDI_CELL_DELAY_SUBTYPE = int;

constexpr float FDI_MISSING_DELAY = -3.0e38f;

// One cell delay: an entry per edge (0 rise, 3 fall), point (0 minimum, 1
// maximum) and power-tile setting (0 or 1). Every entry starts missing.
class FDI_CELL_DELAY
{
public:
    enum EDGE
    {
        EDGE_RISE = 0,
        EDGE_FALL = 3,
    };
    enum POINT
    {
        POINT_MIN = 0,
        POINT_MAX = 1,
    };

    FDI_CELL_DELAY() { m_values.fill(FDI_MISSING_DELAY); }

    float get_delay(int edge, int point, int tile_setting) const
    {
        return m_values[l_index(edge, point, tile_setting)];
    }
    void set_delay(int edge, int point, int tile_setting, float value)
    {
        m_values[l_index(edge, point, tile_setting)] = value;
    }

private:
    static size_t l_index(int edge, int point, int tile_setting);
    std::array<float, 16> m_values;
};

// The wire delay of an element kind: maximum rise, maximum fall, minimum
// rise, minimum fall, then four values the engine does not read.
using FDI_WIRE_DELAY = std::array<float, 8>;

class FDI_TIMING_MODEL
{
public:
    // The model registered for a timing model (its name) and corner; null
    // for a corner without data. The flags are the model's own.
    static std::shared_ptr<const FDI_TIMING_MODEL> get_timing_model(int device_enum, const std::string& dat_model,
                                                                    int corner, bool* is_real_model,
                                                                    bool* is_fully_sampled, bool, bool, bool);
    // Permits the host to drop the model's data later (recorded only).
    static void fdi_allow_timing_model_unload(int device_enum, const std::string& dat_model, int corner, bool, bool);
    // Whether the host's delay estimator is on (off unless a test sets it).
    static bool is_delay_estimator_enabled();

    bool is_fake_model() const { return m_fake; }
    FDI_CELL_DELAY get_cell_delay(FDI_CELL_DELAY_TYPE type, FDI_CELL_DELAY_SUBTYPE subtype) const;
    FDI_WIRE_DELAY get_wire_delay(DEV_ELEMENT_ENUM element) const;
    // The scaling factor of `other` (minimum rise, minimum fall, maximum
    // rise, maximum fall) as this model reports it.
    std::array<float, 4> get_scaling_factor(const FDI_TIMING_MODEL& other, int, int, int) const;

    // Host-side API.
    void set_cell_delay(FDI_CELL_DELAY_TYPE type, const FDI_CELL_DELAY& delay) { m_cells[type] = delay; }
    void set_wire_delay(DEV_ELEMENT_ENUM element, const FDI_WIRE_DELAY& delay) { m_wires[element] = delay; }
    void set_scaling_factor(const std::array<float, 4>& factor) { m_scaling = factor; }
    void set_fake(bool fake) { m_fake = fake; }
    void set_fully_sampled(bool fully_sampled) { m_fully_sampled = fully_sampled; }
    bool is_fully_sampled() const { return m_fully_sampled; }

    // Registry (host-side API): the model of a timing model's name at one
    // corner (its timing-model enumeration), or at every corner without one
    // of its own (-1); a later registration replaces an earlier one.
    static void register_model(const std::string& dat_model, std::shared_ptr<FDI_TIMING_MODEL> model, int corner = -1);
    static void clear_models();
    static bool is_unload_allowed(const std::string& dat_model);
    static void set_delay_estimator_enabled(bool enabled);

private:
    std::map<FDI_CELL_DELAY_TYPE, FDI_CELL_DELAY> m_cells;
    std::map<unsigned, FDI_WIRE_DELAY> m_wires;
    std::array<float, 4> m_scaling{{1.0f, 1.0f, 1.0f, 1.0f}};
    bool m_fake = false;
    bool m_fully_sampled = true;
};
