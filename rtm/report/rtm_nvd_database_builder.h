// The one writer of the register-property database: the report's fill step
// and the atom manager record entries through it. Entries only accumulate.
//
// Threads: single-threaded; nothing is locked.
#pragma once

#include "host/hdb/hdb.h"
#include "host/nvd/nvd_rtm_database.h"

class RTM_NVD_DATABASE_BUILDER
{
public:
    // The database is not owned and must outlive the builder.
    explicit RTM_NVD_DATABASE_BUILDER(NVD_RTM_DATABASE* database);

    // A register placed in routing element gid, under the new register's
    // instance name; a later call for the same name overwrites the gid.
    void add_drix_re_reg(HDB_NAME_GUID name, unsigned int gid);
    // A register placed at an atom input; a later call for the same name
    // overwrites the three values (the host word of the entry stays).
    void add_drix_iterm_reg(HDB_NAME_GUID name, const NVD_RTM_ITERM_INFO& info);
    // Don't-touch texts: for each key the greatest record offered stays
    // (NVD_RTM_DONT_TOUCH_INFO::operator>); among records none of which is
    // greater, the first offered.
    void add_re_dt_info(unsigned int gid, const NVD_RTM_DONT_TOUCH_INFO& info);
    void add_atom_dt_info(HDB_NAME_GUID name, const NVD_RTM_DONT_TOUCH_INFO& info);
    void add_required_reg(HDB_NAME_GUID name);

    NVD_RTM_DATABASE* database() const { return m_database; }

private:
    NVD_RTM_DATABASE* m_database;
};
