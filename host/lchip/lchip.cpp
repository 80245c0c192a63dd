#include "host/lchip/lchip.h"

#include "host/msg/msg.h"

namespace {
[[noreturn]] void l_not_built(const char* name)
{
    MSG_INTERNAL_ERROR::report_varg("RTM", __FILE__, __LINE__, "not built yet: %s", name);
}
}  // namespace

LCHIP_DRIX_MANAGER::LCHIP_DRIX_MANAGER(const CDB_CHIP_DB_ENTRY* chip) : m_chip(chip) {}

void LCHIP_DRIX_MANAGER::unplace_all()
{
    m_by_gid.clear();
    m_next_order = 0;
}

void LCHIP_DRIX_MANAGER::initialize(bool, bool, bool) { l_not_built("LCHIP_DRIX_MANAGER::initialize"); }

void LCHIP_DRIX_MANAGER::place(unsigned int, const CDB_ATOM_OTERM*, bool, bool)
{
    l_not_built("LCHIP_DRIX_MANAGER::place");
}

std::vector<LCHIP_DRIX_CONFLICT> LCHIP_DRIX_MANAGER::get_illegal_drix_re_gids() const
{
    l_not_built("LCHIP_DRIX_MANAGER::get_illegal_drix_re_gids");
}

const char* LCHIP_DRIX_MANAGER::describe_conflict_type(LCHIP_DRIX_CONFLICT::TYPE type)
{
    switch (type) {
        case LCHIP_DRIX_CONFLICT::TYPE_NONE:
            return "no conflict";
        case LCHIP_DRIX_CONFLICT::TYPE_TAPOFF_BLOCK_CLOCK_OVERUSE:
            return "too many clocks for the row-clock tap-off block";
    }
    return "unknown conflict type";
}

int LCHIP_DRIX_MANAGER::l_region_of(unsigned int) const { l_not_built("LCHIP_DRIX_MANAGER::l_region_of"); }
