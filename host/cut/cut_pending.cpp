// Atom queries of the stand-in host that are not built yet: each raises
// "not built yet: NAME".
#include <string>

#include "host/cut/cut_atom_util.h"
#include "host/msg/msg.h"

namespace {

[[noreturn]] void l_not_built(const char* name)
{
    const std::string text = std::string("not built yet: ") + name;
    MSG_INTERNAL_ERROR::report(text.c_str(), "CUT", __FILE__, __LINE__);
}

}  // namespace

bool CUT_DRIX_UTIL::is_ram_with_unpipelined_ecc(const CDB_ATOM_NODE* /*atom*/)
{
    l_not_built("CUT_DRIX_UTIL::is_ram_with_unpipelined_ecc");
}
