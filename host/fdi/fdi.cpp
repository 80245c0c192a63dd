#include "host/fdi/fdi.h"

#include <atomic>
#include <mutex>
#include <set>
#include <utility>

#include "host/msg/msg.h"

namespace {

struct L_REGISTRY
{
    std::mutex lock;
    // By (timing model name, corner); corner -1 stands for every corner.
    std::map<std::pair<std::string, int>, std::shared_ptr<const FDI_TIMING_MODEL>> models;
    std::set<std::string> unload_allowed;
};

L_REGISTRY& l_registry()
{
    static L_REGISTRY s_registry;
    return s_registry;
}

std::atomic<bool> s_delay_estimator{false};

}  // namespace

size_t FDI_CELL_DELAY::l_index(int edge, int point, int tile_setting)
{
    if ((edge != EDGE_RISE && edge != EDGE_FALL) || point < 0 || point > 1 || tile_setting < 0 || tile_setting > 1)
        MSG_INTERNAL_ERROR::report("valid cell delay entry", "FDI", __FILE__, __LINE__);
    return static_cast<size_t>((edge == EDGE_FALL ? 4 : 0) + point * 2 + tile_setting);
}

std::shared_ptr<const FDI_TIMING_MODEL> FDI_TIMING_MODEL::get_timing_model(int, const std::string& dat_model,
                                                                           int corner, bool* is_real_model,
                                                                           bool* is_fully_sampled, bool, bool, bool)
{
    L_REGISTRY& r = l_registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.models.find({dat_model, corner});
    if (it == r.models.end()) it = r.models.find({dat_model, -1});
    if (it == r.models.end()) return nullptr;
    if (is_real_model != nullptr) *is_real_model = !it->second->is_fake_model();
    if (is_fully_sampled != nullptr) *is_fully_sampled = it->second->is_fully_sampled();
    return it->second;
}

void FDI_TIMING_MODEL::fdi_allow_timing_model_unload(int, const std::string& dat_model, int, bool, bool)
{
    L_REGISTRY& r = l_registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.unload_allowed.insert(dat_model);
}

bool FDI_TIMING_MODEL::is_delay_estimator_enabled() { return s_delay_estimator.load(); }

void FDI_TIMING_MODEL::set_delay_estimator_enabled(bool enabled) { s_delay_estimator.store(enabled); }

FDI_CELL_DELAY FDI_TIMING_MODEL::get_cell_delay(FDI_CELL_DELAY_TYPE type, FDI_CELL_DELAY_SUBTYPE) const
{
    const auto it = m_cells.find(type);
    return it == m_cells.end() ? FDI_CELL_DELAY() : it->second;
}

FDI_WIRE_DELAY FDI_TIMING_MODEL::get_wire_delay(DEV_ELEMENT_ENUM element) const
{
    const auto it = m_wires.find(element);
    if (it != m_wires.end()) return it->second;
    FDI_WIRE_DELAY missing;
    missing.fill(FDI_MISSING_DELAY);
    return missing;
}

std::array<float, 4> FDI_TIMING_MODEL::get_scaling_factor(const FDI_TIMING_MODEL& other, int, int, int) const
{
    return other.m_scaling;
}

void FDI_TIMING_MODEL::register_model(const std::string& dat_model, std::shared_ptr<FDI_TIMING_MODEL> model, int corner)
{
    L_REGISTRY& r = l_registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.models[{dat_model, corner}] = std::move(model);
    r.unload_allowed.erase(dat_model);
}

void FDI_TIMING_MODEL::clear_models()
{
    L_REGISTRY& r = l_registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.models.clear();
    r.unload_allowed.clear();
}

bool FDI_TIMING_MODEL::is_unload_allowed(const std::string& dat_model)
{
    L_REGISTRY& r = l_registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.unload_allowed.count(dat_model) != 0;
}
