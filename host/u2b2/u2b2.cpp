#include "host/u2b2/u2b2.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "host/dmgr/dmgr.h"
#include "host/dygr/dygr.h"
#include "host/msg/msg.h"

const std::string U2B2_MAPPING_MODEL::s_model_type_string = "u2b2_mapping";

namespace {

// The bundle's database; never destroyed (engine code may still hold copies
// at process exit).
U2B2_PORT_MAP_DB& l_bundle_db()
{
    static U2B2_PORT_MAP_DB* db = new U2B2_PORT_MAP_DB();
    return *db;
}

}  // namespace

U2B2_PORT_MAP_DB* DBCM_BUNDLE::get_u2b2_port_map_db() const { return &l_bundle_db(); }

const std::vector<std::string>* U2B2_PORT_MAP_DB::find_map(int map_id) const
{
    auto it = m_maps.find(map_id);
    return it == m_maps.end() ? nullptr : &it->second;
}

void U2B2_PORT_MAP_DB::unload_maps(const KTL_HASH_SET_LITE<int>& keep)
{
    for (auto it = m_maps.begin(); it != m_maps.end();) {
        if (keep.exists(it->first))
            ++it;
        else
            it = m_maps.erase(it);
    }
    m_loaded = false;
}

void U2B2_PORT_MAP_DB::reload_maps(const U2B2_PORT_MAP_DB* saved)
{
    if (saved == nullptr) MSG_INTERNAL_ERROR::report("saved != nullptr", "U2B2", __FILE__, __LINE__);
    for (const auto& map : saved->m_maps) m_maps[map.first] = map.second;
    m_loaded = true;
}

void U2B2_PORT_MAP_DB::write_to_pdb(const U2B2_PORT_MAP_DB* db, const std::string& path)
{
    if (db == nullptr) MSG_INTERNAL_ERROR::report("db != nullptr", "U2B2", __FILE__, __LINE__);
    std::ofstream out(path, std::ios::trunc);
    for (const auto& map : db->m_maps) {
        out << map.first << ' ' << map.second.size();
        for (const std::string& port : map.second) out << ' ' << port.size() << ':' << port;
        out << '\n';
    }
    out.flush();
    if (!out) MSG_INTERNAL_ERROR::report_varg("U2B2", __FILE__, __LINE__, "Cannot write port maps to %s", path.c_str());
}

U2B2_PORT_MAP_DB* U2B2_PORT_MAP_DB::read_from_pdb(const std::string& path)
{
    std::ifstream in(path);
    if (!in) return nullptr;
    auto db = std::make_unique<U2B2_PORT_MAP_DB>();
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int id = 0;
        size_t count = 0;
        if (!(fields >> id >> count)) return nullptr;
        std::vector<std::string> ports;
        for (size_t i = 0; i < count; ++i) {
            size_t length = 0;
            char colon = 0;
            if (!(fields >> length) || !fields.get(colon) || colon != ':') return nullptr;
            std::string port(length, '\0');
            if (!fields.read(&port[0], static_cast<std::streamsize>(length))) return nullptr;
            ports.push_back(std::move(port));
        }
        db->m_maps[id] = std::move(ports);
    }
    return db.release();
}

void U2B2_PORT_MAP_DB::add_map(int map_id, std::vector<std::string> ports) { m_maps[map_id] = std::move(ports); }

void U2B2_PORT_MAP_DB::clear()
{
    m_maps.clear();
    m_loaded = true;
}

std::unique_ptr<U2B2_TIMING_UTIL> U2B2_TIMING_UTIL::create_util(int family)
{
    return std::unique_ptr<U2B2_TIMING_UTIL>(new U2B2_TIMING_UTIL(family));
}

int U2B2_TIMING_UTIL::find_lab_drix_gid(const std::string& port, int x, int y) const
{
    const DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
    if (device == nullptr || device->get_family_enum() != m_family) return -1;
    const unsigned int gid = device->find_lab_reg_site_on_port(x, y, port);
    return gid == DEV_ILLEGAL_GLOBAL_ID ? -1 : static_cast<int>(gid);
}
