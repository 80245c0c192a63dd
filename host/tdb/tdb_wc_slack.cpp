// The worst-case slack field of an edge.
#include "host/tdb/tdb_netlist.h"

void TDB_EDGE::set_wc_slack(int slack)
{
    m_wc_slack = slack;
    if (TDB_NETLIST* netlist = get_netlist()) ++netlist->m_wc_slack_writes;
}
