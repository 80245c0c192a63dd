// Host IP catalogue.
#include "host/hdb/hdb_ip.h"

#include <map>
#include <memory>

#include "host/hdb/hdb.h"

namespace {

// Keyed by the instance's process-unique serial number, so that a freed
// name whose memory is reused never inherits an entry.
std::map<unsigned int, std::unique_ptr<HDB_IP_BASIC_INFO>>& l_catalogue()
{
    static std::map<unsigned int, std::unique_ptr<HDB_IP_BASIC_INFO>> catalogue;
    return catalogue;
}

const HDB_IP_BASIC_INFO* l_find(const HDB_INSTANCE_NAME* iname, bool include_children)
{
    for (const HDB_INSTANCE_NAME* n = iname; n != nullptr; n = include_children ? n->get_parent() : nullptr) {
        auto it = l_catalogue().find(n->get_serial());
        if (it != l_catalogue().end()) return it->second.get();
    }
    return nullptr;
}

}  // namespace

bool HDB_IP::is_iname_ip_instance(const HDB_INSTANCE_NAME* iname, bool include_children)
{
    return l_find(iname, include_children) != nullptr;
}

const HDB_IP_BASIC_INFO* HDB_IP::get_basic_ip_info(const HDB_INSTANCE_NAME* iname, bool include_children)
{
    return l_find(iname, include_children);
}

void HDB_IP::set_ip_instance(const HDB_INSTANCE_NAME* iname, const HDB_IP_BASIC_INFO& info)
{
    if (iname == nullptr) return;
    l_catalogue()[iname->get_serial()] = std::make_unique<HDB_IP_BASIC_INFO>(info);
}

void HDB_IP::remove_ip_instance(const HDB_INSTANCE_NAME* iname)
{
    if (iname != nullptr) l_catalogue().erase(iname->get_serial());
}

void HDB_IP::clear() { l_catalogue().clear(); }
