/*
 * Translates between timing models and the corners of a netlist, and tracks which of those corners
 * are loaded. A model carries a corner index, which l_corner_of uses to find the corner before
 * comparing the whole model. The loaded state lives in m_erased alone: erase_corner sets a flag
 * there, load_timing_model clears it, and the lookups for loaded models consult it. The two free
 * functions at the end reach the same model list through the current netlist or through
 * TDB_MANAGER.
 */
#include "host/tdb/tdb_corner_manager.h"

#include "host/msg/msg.h"
#include "host/sta/sta.h"
#include "host/tdb/tdb_manager.h"

#define TDB_CHECK(expr) MSG_CHECK_IN(expr, "RTM", __FILE__)

TDB_CORNER* TDB_CORNER_MANAGER::l_corner_of(const TDB_TIMING_MODEL& model) const
{
    TDB_CORNER* c = m_netlist->get_corner(model.get_corner());
    // The index alone is not enough: a model with a valid index but another process, temperature
    // or voltage must not pick this corner.
    return (c != nullptr && get_model_for_corner(c) == model) ? c : nullptr;
}

bool TDB_CORNER_MANAGER::l_is_loaded(const TDB_CORNER* corner) const
{
    const size_t i = static_cast<size_t>(corner->get_index());
    // m_erased grows only as far as the highest index erased, so an index past its end means
    // loaded.
    return i >= m_erased.size() || m_erased[i] == 0;
}

std::vector<TDB_TIMING_MODEL> TDB_CORNER_MANAGER::get_loaded_timing_models() const
{
    std::vector<TDB_TIMING_MODEL> out;
    for (int i = 0; i < m_netlist->get_num_corners(); ++i) {
        const TDB_CORNER* c = m_netlist->get_corner(i);
        if (l_is_loaded(c)) out.push_back(get_model_for_corner(c));
    }
    return out;
}

TDB_CORNER* TDB_CORNER_MANAGER::get_internal_corner(const TDB_TIMING_MODEL& model) const
{
    TDB_CORNER* c = l_corner_of(model);
    return (c != nullptr && l_is_loaded(c)) ? c : nullptr;
}

TDB_TIMING_MODEL TDB_CORNER_MANAGER::get_model_for_corner(const TDB_CORNER* corner) const
{
    TDB_CHECK(corner != nullptr);
    return TDB_TIMING_MODEL(corner->get_index(), corner->get_process(), 1, corner->get_temperature(),
                            corner->get_voltage());
}

void TDB_CORNER_MANAGER::change_corner(const TDB_TIMING_MODEL& model)
{
    TDB_CORNER* c = get_internal_corner(model);
    // The lookup gives null both for an unknown model and for an unloaded one, so either fails
    // here.
    TDB_CHECK(c != nullptr);
    m_netlist->set_current_corner(c);
}

TDB_TIMING_MODEL TDB_CORNER_MANAGER::get_current_corner() const
{
    return get_model_for_corner(m_netlist->get_current_internal_corner());
}

void TDB_CORNER_MANAGER::erase_corner(const TDB_TIMING_MODEL& model)
{
    TDB_CORNER* c = get_internal_corner(model);
    TDB_CHECK(c != nullptr);
    // Refusing the current corner keeps it loaded, so get_current_corner names a loaded model.
    TDB_CHECK(c != m_netlist->get_current_internal_corner());
    const size_t i = static_cast<size_t>(c->get_index());
    if (m_erased.size() <= i) m_erased.resize(i + 1, 0);
    m_erased[i] = 1;
}

bool TDB_CORNER_MANAGER::load_timing_model(const TDB_TIMING_MODEL& model)
{
    TDB_CORNER* c = l_corner_of(model);
    if (c == nullptr) return false;
    const size_t i = static_cast<size_t>(c->get_index());
    if (i < m_erased.size()) m_erased[i] = 0;
    return true;
}

std::vector<TDB_TIMING_MODEL> TDB_CORNER_MANAGER::get_part_timing_models() const
{
    std::vector<TDB_TIMING_MODEL> out;
    for (int i = 0; i < m_netlist->get_num_corners(); ++i)
        out.push_back(get_model_for_corner(m_netlist->get_corner(i)));
    return out;
}

std::vector<TDB_TIMING_MODEL> tdb_get_list_of_all_timing_models()
{
    TDB_NETLIST* nl = sta_get_db_mgr()->get_tdb_netlist();
    if (nl == nullptr) return {};
    return nl->get_corner_manager()->get_part_timing_models();
}

TDB_TIMING_MODEL tdb_create_default_timing_model(const CMP_FACADE*, int kind)
{
    // Without a current netlist the project still has its part.
    const std::vector<TDB_TIMING_MODEL> all = TDB_MANAGER::get()->get_part_timing_models();
    TDB_CHECK(!all.empty());
    TDB_CHECK(kind == 0 || kind == 1);
    return all[kind == 1 && all.size() > 1 ? 1 : 0];
}
