#include "host/lutil/lutil_atom.h"

#include <cstdlib>
#include <string>

#include "host/cdb/cdb_atom.h"

namespace {
int l_region(const CDB_ATOM_NODE* atom, const char* key)
{
    if (atom == nullptr) return -1;
    const std::string* text = atom->find_param(key);
    if (text == nullptr || text->empty()) return -1;
    char* end = nullptr;
    const long value = std::strtol(text->c_str(), &end, 10);
    return end != nullptr && *end == '\0' ? static_cast<int>(value) : -1;
}
}  // namespace

int LUTIL_ATOM::get_floating_region_id(const CDB_ATOM_NODE* atom) { return l_region(atom, "floating_region"); }

int LUTIL_ATOM::get_fixed_region_id(const CDB_ATOM_NODE* atom) { return l_region(atom, "fixed_region"); }
