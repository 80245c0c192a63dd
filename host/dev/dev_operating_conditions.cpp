#include "host/dev/dev_operating_conditions.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/tdb/tdb_manager.h"

namespace {
std::mutex s_lock;
std::map<int, std::pair<int, int>> s_overrides;
}  // namespace

bool DEV_OPERATING_CONDITIONS::get_vt_from_timing_model_enum(int corner, int& voltage, int& temperature)
{
    if (corner < 0) return false;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        auto it = s_overrides.find(corner);
        if (it != s_overrides.end()) {
            voltage = it->second.first;
            temperature = it->second.second;
            return true;
        }
    }
    const std::vector<TDB_TIMING_MODEL> models = TDB_MANAGER::get()->get_part_timing_models();
    if (static_cast<size_t>(corner) < models.size()) {
        voltage = models[static_cast<size_t>(corner)].get_voltage();
        temperature = models[static_cast<size_t>(corner)].get_temperature();
    } else {
        voltage = DEV_OPERATING_CONDITIONS_VOLTAGE_MV;
        temperature = 85 - 85 * corner;
    }
    return true;
}

void DEV_OPERATING_CONDITIONS::set_vt_for_timing_model_enum(int corner, int voltage, int temperature)
{
    std::lock_guard<std::mutex> hold(s_lock);
    s_overrides[corner] = {voltage, temperature};
}

void DEV_OPERATING_CONDITIONS::clear_vt_overrides()
{
    std::lock_guard<std::mutex> hold(s_lock);
    s_overrides.clear();
}
