#include "host/rdb/rdb.h"

#include <algorithm>

#include "host/msg/msg.h"

namespace {

std::string l_rule(const std::vector<size_t>& widths)
{
    std::string out = "+";
    for (size_t w : widths) out += std::string(w + 2, '-') + "+";
    return out + "\n";
}

}  // namespace

void RDB_TABLE_OBJECT::add_row(const std::vector<RDB_TABLE_ELEMENT*>& cells)
{
    ROW row;
    row.reserve(cells.size());
    for (RDB_TABLE_ELEMENT* cell : cells) row.emplace_back(cell);
    MSG_CHECK_IN(is_writable(), "RDB", __FILE__);
    if (!m_rows.empty() && row.size() != m_column_count)
        MSG_INTERNAL_ERROR::report("Error: Column count of the inserted row is different from the table defined value.",
                                   "RDB", __FILE__, __LINE__);
    if (m_rows.empty()) m_column_count = row.size();
    m_rows.push_back(std::move(row));
}

std::string RDB_TABLE_OBJECT::get_cell_text(size_t row, size_t column) const
{
    const RDB_TABLE_ELEMENT* cell = m_rows.at(row).at(column).get();
    return cell ? cell->get_text() : std::string();
}

std::string RDB_TABLE_OBJECT::to_text() const
{
    std::vector<size_t> widths(m_column_count, 0);
    for (size_t r = 0; r < m_rows.size(); ++r)
        for (size_t c = 0; c < m_column_count; ++c) widths[c] = std::max(widths[c], get_cell_text(r, c).size());

    std::string out = "; " + get_name() + " ;\n";
    if (m_rows.empty()) return out;
    const std::string rule = l_rule(widths);
    out += rule;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        out += ";";
        for (size_t c = 0; c < m_column_count; ++c) {
            const std::string text = get_cell_text(r, c);
            out += " " + text + std::string(widths[c] - text.size(), ' ') + " ;";
        }
        out += "\n";
        if (r == 0) out += rule;
    }
    return out + rule;
}

void RDB_FOLDER_OBJECT::append(RDB_OBJECT* object)
{
    MSG_CHECK_IN(object != nullptr, "RDB", __FILE__);
    m_objects.emplace_back(object);
}

std::string RDB_FOLDER_OBJECT::to_text() const
{
    std::string out = "+ " + get_name() + "\n";
    for (const std::unique_ptr<RDB_OBJECT>& object : m_objects) out += object->to_text();
    return out;
}

RDB_TCL_TABLE_OBJECT* rdb_create_rdb_tcl_table(const char* name) { return new RDB_TCL_TABLE_OBJECT(name ? name : ""); }
