#include "host/rdb/rdb_render.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/fio/fio_file_system.h"
#include "host/fio/fio_temporaries.h"
#include "host/rdb/rdb.h"

namespace {

// ---------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------

void l_footer_text(const RDB_OBJECT& object, std::string& out)
{
    const std::string& footer = object.get_footer();
    if (footer.empty()) return;
    out += footer;
    if (footer.back() != '\n') out += '\n';
}

void l_rule(const std::vector<size_t>& widths, std::string& out)
{
    out += '+';
    for (size_t w : widths) {
        out.append(w + 2, '-');
        out += '+';
    }
    out += '\n';
}

void l_table_text(const RDB_TABLE_OBJECT& table, std::string& out)
{
    out += "; " + table.get_name() + " ;\n";
    const size_t columns = table.get_number_of_columns();
    if (table.get_number_of_rows() > 0) {
        std::vector<size_t> widths(columns, 0);
        for (const RDB_TABLE_OBJECT::ROW& row : table)
            for (size_t c = 0; c < columns; ++c)
                if (row[c] != nullptr) widths[c] = std::max(widths[c], row[c]->get_text().size());
        std::string rule;
        l_rule(widths, rule);
        out += rule;
        bool header = true;
        for (const RDB_TABLE_OBJECT::ROW& row : table) {
            out += ';';
            for (size_t c = 0; c < columns; ++c) {
                const std::string text = row[c] != nullptr ? row[c]->get_text() : std::string();
                out += ' ';
                out += text;
                out.append(widths[c] - text.size() + 1, ' ');
                out += ';';
            }
            out += '\n';
            if (header) out += rule;
            header = false;
        }
        out += rule;
    }
    l_footer_text(table, out);
}

void l_object_text(const RDB_OBJECT& object, const std::string& path, std::string& out);

void l_path_object_text(const RDB_PATH_OBJECT& path_object, std::string& out)
{
    out += "> " + path_object.get_name() + "\n";
    l_footer_text(path_object, out);
    std::vector<const RDB_TABLE_OBJECT*> tables{path_object.get_critical_chain_table(),
                                                path_object.get_recommendations_table()};
    for (size_t i = 0; i < path_object.get_optimizations_analyzed_table_count(); ++i)
        tables.push_back(path_object.get_optimizations_analyzed_table(i));
    tables.push_back(path_object.get_internal_negative_cycle_table());
    for (const RDB_TABLE_OBJECT* table : tables)
        if (table != nullptr) l_table_text(*table, out);
    if (!path_object.get_gen_loc_path_str().empty()) out += "Locate: " + path_object.get_gen_loc_path_str() + "\n";
}

void l_folder_text(const RDB_FOLDER_OBJECT& folder, const std::string& path, std::string& out)
{
    out += "+ " + path + "\n";
    l_footer_text(folder, out);
    const auto* path_folder = dynamic_cast<const RDB_PATH_FOLDER_OBJECT*>(&folder);
    const RDB_TABLE_OBJECT* summary = path_folder != nullptr ? path_folder->get_path_summary_table() : nullptr;
    if (summary != nullptr) l_table_text(*summary, out);
    for (size_t i = 0; i < folder.get_object_count(); ++i) {
        const RDB_OBJECT* child = folder.get_object(i);
        if (child == summary) continue;
        l_object_text(*child, path + "||" + child->get_name(), out);
    }
}

void l_object_text(const RDB_OBJECT& object, const std::string& path, std::string& out)
{
    if (const auto* folder = dynamic_cast<const RDB_FOLDER_OBJECT*>(&object)) {
        l_folder_text(*folder, path, out);
    } else if (const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(&object)) {
        l_table_text(*table, out);
    } else if (const auto* path_object = dynamic_cast<const RDB_PATH_OBJECT*>(&object)) {
        l_path_object_text(*path_object, out);
    } else {
        out += "; " + object.get_name() + " ;\n";
        if (object.get_type() == RDB_OBJECT_TYPE_LEGAL) out += std::string(RDB_LEGAL_OBJECT::NOTICE) + "\n";
        l_footer_text(object, out);
    }
}

// ---------------------------------------------------------------------------
// HTML form
// ---------------------------------------------------------------------------

void l_escape_plain(const std::string& text, size_t begin, size_t end, std::string& out)
{
    for (size_t i = begin; i < end; ++i) {
        switch (text[i]) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += text[i];
        }
    }
}

// A markup tag the HTML form keeps: kind 'a' or 'i', opening or closing.
struct L_TAG
{
    size_t begin = 0;
    size_t end = 0;
    char kind = 0;
    bool closing = false;
    std::string address;
};

bool l_safe_address(const std::string& address)
{
    if (address.empty()) return false;
    for (char c : address)
        if (c == '"' || c == '<' || c == '>' || c == '\'' || c == '`' || static_cast<unsigned char>(c) < 0x20)
            return false;
    const size_t colon = address.find(':');
    if (colon == std::string::npos) return true;
    const size_t slash = address.find('/');
    if (slash != std::string::npos && slash < colon) return true;  // a relative address
    const std::string scheme = address.substr(0, colon);
    return scheme == "http" || scheme == "https";
}

// The tag that starts at `at`, if it is one of the kept forms.
bool l_match_tag(const std::string& text, size_t at, L_TAG& tag)
{
    auto starts = [&](const char* s) { return text.compare(at, std::char_traits<char>::length(s), s) == 0; };
    tag.begin = at;
    if (starts("<i>") || starts("</i>") || starts("</a>")) {
        tag.closing = text[at + 1] == '/';
        tag.kind = tag.closing ? text[at + 2] : 'i';
        tag.end = at + (tag.closing ? 4 : 3);
        return true;
    }
    static const std::string open = "<a href=\"";
    if (text.compare(at, open.size(), open) != 0) return false;
    const size_t quote = text.find('"', at + open.size());
    if (quote == std::string::npos || quote + 1 >= text.size() || text[quote + 1] != '>') return false;
    tag.address = text.substr(at + open.size(), quote - at - open.size());
    if (!l_safe_address(tag.address)) return false;
    tag.kind = 'a';
    tag.closing = false;
    tag.end = quote + 2;
    return true;
}

std::string l_attribute(const std::string& text)
{
    std::string out;
    l_escape_plain(text, 0, text.size(), out);
    return out;
}

const char* l_color_css(RDB_COLOR_NAME color)
{
    switch (color) {
        case RDB_COLOR_RED:
            return "red";
        case RDB_COLOR_BLUE:
            return "blue";
        case RDB_COLOR_GRAY:
            return "gray";
        case RDB_COLOR_GREEN:
            return "green";
        default:
            return nullptr;
    }
}

void l_footer_html(const RDB_OBJECT& object, std::string& out)
{
    if (object.get_footer().empty()) return;
    out += "<p class=\"rdb-footer\">";
    std::string footer = object.get_footer();
    if (footer.back() == '\n') footer.pop_back();
    size_t start = 0;
    for (;;) {
        const size_t nl = footer.find('\n', start);
        out += rdb_html_escape_text(footer.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        out += "<br>\n";
        start = nl + 1;
    }
    out += "</p>\n";
}

void l_cell_html(const RDB_TABLE_ELEMENT* cell, bool header, std::string& out)
{
    out += header ? "<th" : "<td";
    if (cell != nullptr && !cell->get_tooltip().empty()) out += " title=\"" + l_attribute(cell->get_tooltip()) + "\"";
    const char* color = cell != nullptr ? l_color_css(cell->get_foreground()) : nullptr;
    if (color != nullptr) out += std::string(" style=\"color:") + color + "\"";
    out += '>';
    if (const auto* tcl = dynamic_cast<const RDB_TABLE_TCL_CMD_ELEMENT*>(cell)) {
        out += "<span class=\"rdb-command\" data-command=\"" + l_attribute(tcl->get_command()) + "\">";
        out += rdb_html_escape_text(tcl->get_text());
        out += "</span>";
    } else if (cell != nullptr) {
        out += rdb_html_escape_text(cell->get_text());
    }
    out += header ? "</th>" : "</td>";
}

void l_table_html(const RDB_TABLE_OBJECT& table, std::string& out)
{
    out += "<table class=\"rdb-table\"";
    if (const char* color = l_color_css(table.get_color())) out += std::string(" style=\"color:") + color + "\"";
    out += ">\n<caption>" + rdb_html_escape_text(table.get_name()) + "</caption>\n";
    bool header = true;
    for (const RDB_TABLE_OBJECT::ROW& row : table) {
        out += "<tr>";
        for (const std::unique_ptr<RDB_TABLE_ELEMENT>& cell : row) l_cell_html(cell.get(), header, out);
        out += "</tr>\n";
        header = false;
    }
    out += "</table>\n";
    l_footer_html(table, out);
}

void l_object_html(const RDB_OBJECT& object, const std::string& path, std::string& out);

void l_path_object_html(const RDB_PATH_OBJECT& path_object, std::string& out)
{
    out += "<div class=\"rdb-path\">\n<h3>" + rdb_html_escape_text(path_object.get_name()) + "</h3>\n";
    l_footer_html(path_object, out);
    std::vector<const RDB_TABLE_OBJECT*> tables{path_object.get_critical_chain_table(),
                                                path_object.get_recommendations_table()};
    for (size_t i = 0; i < path_object.get_optimizations_analyzed_table_count(); ++i)
        tables.push_back(path_object.get_optimizations_analyzed_table(i));
    tables.push_back(path_object.get_internal_negative_cycle_table());
    for (const RDB_TABLE_OBJECT* table : tables)
        if (table != nullptr) l_table_html(*table, out);
    if (!path_object.get_gen_loc_path_str().empty())
        out += "<p class=\"rdb-locate\">Locate: " + rdb_html_escape_text(path_object.get_gen_loc_path_str()) + "</p>\n";
    out += "</div>\n";
}

void l_folder_html(const RDB_FOLDER_OBJECT& folder, const std::string& path, std::string& out)
{
    out += "<div class=\"rdb-folder\"";
    if (const char* color = l_color_css(folder.get_color())) out += std::string(" style=\"color:") + color + "\"";
    out += ">\n<h2>" + rdb_html_escape_text(path) + "</h2>\n";
    l_footer_html(folder, out);
    const auto* path_folder = dynamic_cast<const RDB_PATH_FOLDER_OBJECT*>(&folder);
    const RDB_TABLE_OBJECT* summary = path_folder != nullptr ? path_folder->get_path_summary_table() : nullptr;
    if (summary != nullptr) l_table_html(*summary, out);
    for (size_t i = 0; i < folder.get_object_count(); ++i) {
        const RDB_OBJECT* child = folder.get_object(i);
        if (child == summary) continue;
        l_object_html(*child, path + "||" + child->get_name(), out);
    }
    out += "</div>\n";
}

void l_object_html(const RDB_OBJECT& object, const std::string& path, std::string& out)
{
    if (const auto* folder = dynamic_cast<const RDB_FOLDER_OBJECT*>(&object)) {
        l_folder_html(*folder, path, out);
    } else if (const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(&object)) {
        l_table_html(*table, out);
    } else if (const auto* path_object = dynamic_cast<const RDB_PATH_OBJECT*>(&object)) {
        l_path_object_html(*path_object, out);
    } else {
        out += "<div class=\"rdb-notice\">\n<h3>" + rdb_html_escape_text(object.get_name()) + "</h3>\n";
        if (object.get_type() == RDB_OBJECT_TYPE_LEGAL)
            out += "<p>" + rdb_html_escape_text(RDB_LEGAL_OBJECT::NOTICE) + "</p>\n";
        l_footer_html(object, out);
        out += "</div>\n";
    }
}

}  // namespace

std::string rdb_render_text(const RDB_OBJECT& root)
{
    std::string out;
    l_object_text(root, root.get_name(), out);
    return out;
}

std::string rdb_html_escape_text(const std::string& text)
{
    // Find the candidate tags, pair them up as properly nested openings and
    // closings, and escape everything else (unpaired tags included).
    std::vector<L_TAG> tags;
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        L_TAG tag;
        if (l_match_tag(text, at, tag)) tags.push_back(tag);
    }
    std::vector<bool> kept(tags.size(), false);
    std::vector<size_t> open;
    for (size_t t = 0; t < tags.size(); ++t) {
        if (!tags[t].closing) {
            // No link inside a link.
            bool in_link = false;
            for (size_t o : open) in_link = in_link || tags[o].kind == 'a';
            if (!(tags[t].kind == 'a' && in_link)) open.push_back(t);
            continue;
        }
        if (!open.empty() && tags[open.back()].kind == tags[t].kind) {
            kept[open.back()] = true;
            kept[t] = true;
            open.pop_back();
        }
    }
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t t = 0; t < tags.size(); ++t) {
        if (!kept[t]) continue;
        l_escape_plain(text, pos, tags[t].begin, out);
        if (tags[t].closing)
            out += tags[t].kind == 'a' ? "</a>" : "</i>";
        else if (tags[t].kind == 'i')
            out += "<i>";
        else
            out += "<a href=\"" + l_attribute(tags[t].address) + "\">";
        pos = tags[t].end;
    }
    l_escape_plain(text, pos, text.size(), out);
    return out;
}

std::string rdb_render_html_body(const RDB_OBJECT& root)
{
    std::string out;
    l_object_html(root, root.get_name(), out);
    return out;
}

std::string rdb_render_html(const RDB_OBJECT& root, const std::string& title)
{
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + rdb_html_escape_text(title) +
           "</title>\n</head>\n<body>\n<h1>" + rdb_html_escape_text(title) + "</h1>\n" + rdb_render_html_body(root) +
           "</body>\n</html>\n";
}

bool rdb_write_file_atomically(const std::string& path, const std::string& content)
{
    if (path.empty()) return false;
    // Registered until renamed or removed: a signal that ends the run
    // removes it.
    std::string temporary;
    const int fd = fio_make_temporary(path, temporary);
    if (fd < 0) return false;
    bool ok = FIO_FILE_SYSTEM::write_replacement(fd, path, content.data(), content.size()) == 0;
    if (ok) ok = fio_rename_temporary(temporary, path) == 0;
    if (!ok) fio_drop_temporary(temporary);
    return ok;
}

bool RDB_REPORT_GEN::write_report_files(const std::string& path, bool text_only) const
{
    if (m_folder == nullptr) return false;
    if (!rdb_write_file_atomically(path, m_title + "\n\n" + rdb_render_text(*m_folder))) return false;
    return text_only || rdb_write_file_atomically(path + ".html", rdb_render_html(*m_folder, m_title));
}
