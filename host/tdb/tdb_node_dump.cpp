// Text dump of INI-selected timing nodes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/tdb/tdb_netlist.h"

namespace {

// The ids of "tdb_dump_select_node_ids"; empty when the key is unset.
// Entries that are not numbers are ignored.
std::vector<int> l_selected_ids()
{
    std::vector<int> ids;
    const std::string text = cfg_get_value("tdb_dump_select_node_ids");
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(pos, end - pos);
        char* stop = nullptr;
        const long id = std::strtol(item.c_str(), &stop, 10);
        // strtol stops at the first non-digit, so "5,,12x,-3" yields 5 and 12: the empty item
        // consumes nothing and -3 is out of range. The upper bound is tested before the value is
        // narrowed to int.
        if (stop != item.c_str() && id >= 0 && id <= 0x7FFFFFFF) ids.push_back(static_cast<int>(id));
        pos = end + 1;
    }
    return ids;
}

}  // namespace

bool TDB_NETLIST::dump_select_nodes_from_ini(const std::string& path, const TDB_CORNER* corner) const
{
    // The fallback corner may itself be null, which is why it is tested again before delays are
    // read.
    if (corner == nullptr) corner = get_current_internal_corner();
    std::vector<int> ids = l_selected_ids();
    // A key that is set but holds no usable id also ends up here and selects by node count.
    if (ids.empty())
        for (int i = 0; i < get_node_count(); ++i) ids.push_back(i);

    FILE* fp = std::fopen(path.c_str(), "w");
    if (fp == nullptr) return false;
    for (const int id : ids) {
        const TDB_NODE* node = get_node(id);
        // A selected id with no node is skipped and leaves no line in the file.
        if (node == nullptr) continue;
        std::fprintf(fp, "node %d %s flags=0x%x\n", id, node->get_name().c_str(), node->get_flags());
        for (TDB_EDGE_ITER it = node->begin_fanin(); it.m_edge_id != -1; ++it) {
            const TDB_EDGE* e = *it;
            // Without a corner these zeros are what gets printed.
            int max_rise = 0, min_rise = 0, max_fall = 0, min_fall = 0;
            if (corner != nullptr) e->get_4_delays(max_rise, min_rise, max_fall, min_fall, corner);
            std::fprintf(fp, "  fanin %d from %d type=%d delays=%d,%d,%d,%d\n", it.m_edge_id, e->get_src_id(),
                         static_cast<int>(e->get_fanin_type()), max_rise, min_rise, max_fall, min_fall);
        }
    }
    // Closing writes out text still buffered, so a failure at that point also makes the result
    // false.
    return std::fclose(fp) == 0;
}
