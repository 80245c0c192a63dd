/*
 * Records register properties in a database it does not own: the last gid or atom-input entry for
 * a key wins, while don't-touch records are compared so that the greatest one stays.
 */
#include "rtm/report/rtm_nvd_database_builder.h"

#include "rtm/config/rtm_assert.h"

namespace {

// Overwrites the stored record unless it already is at least as great.
void l_keep_greater(NVD_RTM_DONT_TOUCH_INFO& stored, bool created, const NVD_RTM_DONT_TOUCH_INFO& info)
{
    // A newly created slot holds a blank record, so it is filled without a comparison. Otherwise a
    // tie keeps the first record, since replacing it needs info > stored.
    if (!created && !(info > stored)) return;
    stored.m_text = info.m_text;
    stored.m_caller_flag = info.m_caller_flag;
    stored.m_empty_slot = info.m_empty_slot;
}

}  // namespace

RTM_NVD_DATABASE_BUILDER::RTM_NVD_DATABASE_BUILDER(NVD_RTM_DATABASE* database) : m_database(database)
{
    RTM_ASSERT(m_database != nullptr);
}

void RTM_NVD_DATABASE_BUILDER::add_drix_re_reg(HDB_NAME_GUID name, unsigned int gid)
{
    m_database->m_re_regs[name] = gid;
}

void RTM_NVD_DATABASE_BUILDER::add_drix_iterm_reg(HDB_NAME_GUID name, const NVD_RTM_ITERM_INFO& info)
{
    NVD_RTM_ITERM_INFO& entry = m_database->m_iterm_regs[name];
    entry.m_atom_name = info.m_atom_name;
    entry.m_port_type = info.m_port_type;
    entry.m_port_index = info.m_port_index;
}

void RTM_NVD_DATABASE_BUILDER::add_re_dt_info(unsigned int gid, const NVD_RTM_DONT_TOUCH_INFO& info)
{
    // An existing record is left alone by emplace and returned with second false, which makes
    // l_keep_greater compare instead of overwrite.
    const auto inserted = m_database->m_re_dont_touch.emplace(gid, NVD_RTM_DONT_TOUCH_INFO());
    l_keep_greater(inserted.first->second, inserted.second, info);
}

void RTM_NVD_DATABASE_BUILDER::add_atom_dt_info(HDB_NAME_GUID name, const NVD_RTM_DONT_TOUCH_INFO& info)
{
    const auto inserted = m_database->m_atom_dont_touch.insert(name, NVD_RTM_DONT_TOUCH_INFO());
    l_keep_greater(inserted.first->second, inserted.second, info);
}

void RTM_NVD_DATABASE_BUILDER::add_required_reg(HDB_NAME_GUID name) { m_database->m_required_regs.insert(name); }
