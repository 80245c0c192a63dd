#include "host/dspf/dspf.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "host/dev/dev_operating_conditions.h"
#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"
#include "host/tdb/tdb_corner_manager.h"
#include "host/tdb/tdb_netlist.h"

#define DSPF_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

namespace {

constexpr float l_unset = std::numeric_limits<float>::quiet_NaN();

float* l_place(DSPF_DELAY& d, int place)
{
    switch (place) {
        case 0:
            return &d.min_rise;
        case 1:
            return &d.min_fall;
        case 2:
            return &d.max_rise;
        case 3:
            return &d.max_fall;
    }
    return nullptr;
}

}  // namespace

DSPF_DELAY DSPF_DELAY_CORNER::get_routing_delay_by_gid(unsigned int from, unsigned int to, bool, int data_mode) const
{
    DSPF_CHECK(data_mode == DSPF_DATA_MODE_ROUTING);
    DESIGN_SESSION* session = DESIGN_SESSION::get_open();
    DSPF_CHECK(session != nullptr);
    const DESIGN& design = session->design();
    DSPF_CHECK(m_corner_index >= 0 && m_corner_index < static_cast<int>(design.corners.size()));
    const DEV_DEVICE& device = *design.device;

    DSPF_DELAY out;
    // max rise, min rise, max fall, min fall
    const std::array<int, 4>* d =
        design_find_clock_last_hop_delay(design.corners[static_cast<size_t>(m_corner_index)], device, from, to);
    if (d == nullptr) {
        out.min_rise = out.min_fall = out.max_rise = out.max_fall = DSPF_ILLEGAL_DELAY;
    } else {
        out.max_rise = static_cast<float>((*d)[0]);
        out.min_rise = static_cast<float>((*d)[1]);
        out.max_fall = static_cast<float>((*d)[2]);
        out.min_fall = static_cast<float>((*d)[3]);
    }
    auto it = m_planted.find({from, to});
    if (it != m_planted.end()) {
        DSPF_DELAY planted = it->second;
        for (int p = 0; p < 4; ++p)
            if (!std::isnan(*l_place(planted, p))) *l_place(out, p) = *l_place(planted, p);
    }
    return out;
}

void DSPF_DELAY_CORNER::plant_marker(unsigned int from, unsigned int to, float value, int place)
{
    DSPF_CHECK(place >= -1 && place < 4);
    auto ins = m_planted.insert({{from, to}, DSPF_DELAY{l_unset, l_unset, l_unset, l_unset}});
    for (int p = 0; p < 4; ++p)
        if (place < 0 || place == p) *l_place(ins.first->second, p) = value;
}

DSPF_DELAY_CORNER_MANAGER* DSPF_DELAY_CORNER_MANAGER::get_dspf_delay_corner_manager()
{
    static DSPF_DELAY_CORNER_MANAGER s_manager;
    return &s_manager;
}

void DSPF_DELAY_CORNER_MANAGER::l_ensure_corners() const
{
    if (m_built) return;
    DESIGN_SESSION* session = DESIGN_SESSION::get_open();
    if (session == nullptr) return;
    // The timing models of the design's netlist (one per design corner, in
    // corner order), else the design's corners as models.
    std::vector<TDB_TIMING_MODEL> models;
    const DESIGN& design = session->design();
    if (session->timing().netlist != nullptr)
        models = session->timing().netlist->get_corner_manager()->get_part_timing_models();
    if (models.size() != design.corners.size()) {
        models.clear();
        for (size_t i = 0; i < design.corners.size(); ++i)
            models.emplace_back(static_cast<int>(i), design_corner_process(design.corners[i]), 1,
                                design.corners[i].temperature, design.corners[i].voltage);
    }
    m_corners.clear();
    for (const TDB_TIMING_MODEL& model : models) {
        CORNER_ENTRY e;
        e.speed_grade = model.get_speed_grade();
        e.grade_revision = DMGR_UTILITY::get_grade_revision_enum_for_model(model);
        e.corner = std::make_unique<DSPF_DELAY_CORNER>(model.get_corner());
        m_corners.push_back(std::move(e));
    }
    m_built = true;
}

const DSPF_DELAY_CORNER_MANAGER::CORNER_ENTRY*
DSPF_DELAY_CORNER_MANAGER::l_find(int speed_grade, int voltage, int temperature, int grade_revision) const
{
    l_ensure_corners();
    for (const CORNER_ENTRY& e : m_corners) {
        int v = 0, t = 0;
        if (e.speed_grade == speed_grade && e.grade_revision == grade_revision &&
            DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(e.corner->get_corner_index(), v, t) &&
            v == voltage && t == temperature)
            return &e;
    }
    return nullptr;
}

bool DSPF_DELAY_CORNER_MANAGER::check_corner(int speed_grade, int voltage, int temperature, int grade_revision) const
{
    const CORNER_ENTRY* e = l_find(speed_grade, voltage, temperature, grade_revision);
    return e != nullptr && !e->removed;
}

const DSPF_DELAY_CORNER* DSPF_DELAY_CORNER_MANAGER::get_corner(int speed_grade, int voltage, int temperature,
                                                               int grade_revision) const
{
    const CORNER_ENTRY* e = l_find(speed_grade, voltage, temperature, grade_revision);
    return e != nullptr && !e->removed ? e->corner.get() : nullptr;
}

void DSPF_DELAY_CORNER_MANAGER::remove_model_data(int corner_index)
{
    l_ensure_corners();
    bool found = false;
    for (CORNER_ENTRY& e : m_corners)
        if (e.corner->get_corner_index() == corner_index) found = e.removed = true;
    DSPF_CHECK(found);
}

void DSPF_DELAY_CORNER_MANAGER::remove_model_data(const TDB_TIMING_MODEL& model)
{
    remove_model_data(model.get_corner());
}

void DSPF_DELAY_CORNER_MANAGER::plant_marker(unsigned int from, unsigned int to, float value, int corner_index,
                                             int place)
{
    l_ensure_corners();
    bool found = false;
    for (CORNER_ENTRY& e : m_corners)
        if (corner_index < 0 || e.corner->get_corner_index() == corner_index) {
            e.corner->plant_marker(from, to, value, place);
            found = true;
        }
    DSPF_CHECK(found);
}

void DSPF_DELAY_CORNER_MANAGER::reset()
{
    m_built = false;
    m_corners.clear();
}

void DSPF_DELAY_CORNER_MANAGER::print_loaded_corners(std::ostream& out) const
{
    l_ensure_corners();
    if (m_corners.empty()) {
        out << "No DSPF corners loaded\n";
        return;
    }
    // The corners exist only while their session is open.
    DESIGN_SESSION* session = DESIGN_SESSION::get_open();
    DSPF_CHECK(session != nullptr);
    const std::vector<DESIGN_CORNER_TIMING>& corners = session->design().corners;
    for (const CORNER_ENTRY& e : m_corners) {
        const int index = e.corner->get_corner_index();
        DSPF_CHECK(index >= 0 && index < static_cast<int>(corners.size()));
        const std::string& name = corners[static_cast<size_t>(index)].name;
        int voltage = 0, temperature = 0;
        DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(index, voltage, temperature);
        out << "DSPF corner " << index << ": " << name << ", speed grade " << e.speed_grade << ", " << voltage
            << " mV, " << temperature << " C, grade revision " << e.grade_revision
            << (e.removed ? ", data removed" : "") << "\n";
    }
}
