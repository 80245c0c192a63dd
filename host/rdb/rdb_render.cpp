/*
 * Renders a tree of report objects as plain text or HTML and writes the results to files. Both
 * forms walk the tree alike: a dispatcher picks the branch by the object's dynamic type, and
 * folders call back into it for their children. One pairing step decides which link and italic
 * tags count as markup, so the two forms agree on it. The text form appends to a string passed
 * down by reference, while RDB_HTML_WRITER collects a body and a list of entries. Its document()
 * builds the table of contents from those entries, so trees and sections must be added before it
 * is called.
 */
#include "host/rdb/rdb_render.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/fio/fio_file_system.h"
#include "host/fio/fio_temporaries.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_titles.h"

namespace {

// ---------------------------------------------------------------------------
// Markup: the link and italic tags a text may carry
// ---------------------------------------------------------------------------

// A markup tag the renderings understand: kind 'a' or 'i', opening or
// closing.
struct L_TAG
{
    // Byte offsets of the tag in its text; end is one past the closing angle bracket, so copying
    // can resume there.
    size_t begin = 0;
    size_t end = 0;
    char kind = 0;
    bool closing = false;
    // Filled for an opening link; a closing tag leaves it empty and the address must be taken from
    // its partner.
    std::string address;
};

// Accepts a relative address or one with the scheme http or https. Quotes, angle brackets,
// backquotes and control characters refuse the address, and l_match_tag then leaves the whole tag
// as ordinary text. The scheme comparison is case-sensitive, so an upper-case HTTP is refused.
bool l_safe_address(const std::string& address)
{
    if (address.empty()) return false;
    for (char c : address)
        if (c == '"' || c == '<' || c == '>' || c == '\'' || c == '`' || static_cast<unsigned char>(c) < 0x20)
            return false;
    const size_t colon = address.find(':');
    if (colon == std::string::npos) return true;
    // A colon marks a scheme only when no slash comes before it: "a/b:c" is relative, while
    // "mailto:x" has the scheme "mailto" and is refused.
    const size_t slash = address.find('/');
    if (slash != std::string::npos && slash < colon) return true;  // a relative address
    const std::string scheme = address.substr(0, colon);
    return scheme == "http" || scheme == "https";
}

// The tag that starts at `at`, if it is one of the understood forms: <i>,
// </i>, </a>, and <a href="ADDRESS"> or <a href='ADDRESS'>.
bool l_match_tag(const std::string& text, size_t at, L_TAG& tag)
{
    // Compares at a fixed offset, so a text that ends in the middle of a tag simply does not
    // match.
    auto starts = [&](const char* s) { return text.compare(at, std::char_traits<char>::length(s), s) == 0; };
    tag.begin = at;
    if (starts("<i>") || starts("</i>") || starts("</a>")) {
        // For a closing tag the letter after the slash is the kind. An opening tag that gets here
        // can only be italic, since opening links are matched below.
        tag.closing = text[at + 1] == '/';
        tag.kind = tag.closing ? text[at + 2] : 'i';
        tag.end = at + (tag.closing ? 4 : 3);
        return true;
    }
    static const std::string open = "<a href=";
    if (text.compare(at, open.size(), open) != 0) return false;
    const size_t start = at + open.size();
    if (start >= text.size() || (text[start] != '"' && text[start] != '\'')) return false;
    // The address ends at the next quote of the same sort that opened it, and the angle bracket
    // must follow at once, so a link with further attributes is not recognised. With a one-letter
    // address and the tag at offset 0, the quotes are at 8 and 10, the bracket at 11, and end
    // becomes 12.
    const size_t quote = text.find(text[start], start + 1);
    if (quote == std::string::npos || quote + 1 >= text.size() || text[quote + 1] != '>') return false;
    // The address is stored before it is checked, so a failed match can leave it set; callers
    // should use the tag only when the result is true.
    tag.address = text.substr(start + 1, quote - start - 1);
    if (!l_safe_address(tag.address)) return false;
    tag.kind = 'a';
    tag.closing = false;
    tag.end = quote + 2;
    return true;
}

// The tags of the text that pair up as properly nested openings and
// closings (no link inside a link), in text order; unpaired tags are text.
std::vector<L_TAG> l_paired_tags(const std::string& text)
{
    std::vector<L_TAG> tags;
    // The search resumes one character after each '<', whether or not a tag matched. This finds
    // nothing twice, because an accepted address cannot contain '<'.
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        L_TAG tag;
        if (l_match_tag(text, at, tag)) tags.push_back(tag);
    }
    std::vector<bool> kept(tags.size(), false);
    // Stack of indexes into tags for openings still waiting for their closing.
    std::vector<size_t> open;
    for (size_t t = 0; t < tags.size(); ++t) {
        if (!tags[t].closing) {
            bool in_link = false;
            // A link opening inside a waiting link is never pushed, so it stays text and the next
            // link closing pairs with the outer one.
            for (size_t o : open) in_link = in_link || tags[o].kind == 'a';
            if (!(tags[t].kind == 'a' && in_link)) open.push_back(t);
            continue;
        }
        // A closing pairs only with the innermost waiting opening. On a mismatch it is dropped and
        // the stack stays as it is, so an italic opened inside a link and never closed also keeps
        // that link from pairing.
        if (!open.empty() && tags[open.back()].kind == tags[t].kind) {
            kept[open.back()] = true;
            kept[t] = true;
            open.pop_back();
        }
    }
    // Collecting by index restores text order, which the renderers need because they copy the
    // stretches between tags from left to right.
    std::vector<L_TAG> paired;
    for (size_t t = 0; t < tags.size(); ++t)
        if (kept[t]) paired.push_back(std::move(tags[t]));
    return paired;
}

// The address to show for a link: the resolver's answer, or the address as written when there is
// no resolver or it answers with an empty string.
std::string l_resolve(const RDB_LINK_RESOLVER& links, const std::string& address)
{
    if (!links) return address;
    std::string resolved = links(address);
    return resolved.empty() ? address : resolved;
}

// ---------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------

// Display columns of UTF-8 text: one per character.
size_t l_width(const std::string& text)
{
    size_t n = 0;
    // UTF-8 continuation bytes have the top bits 10 and are not counted, so a two-byte accented
    // letter adds one column.
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// A text made plain: markup made plain, tabs expanded to the next multiple
// of eight columns of their line.
std::string l_plain(std::string text, const RDB_LINK_RESOLVER& links)
{
    if (text.find_first_of("<\t") == std::string::npos) return text;
    // Markup goes first because removing tags and adding link addresses shifts the columns that
    // the tab stops are counted from.
    if (text.find('<') != std::string::npos) text = rdb_markup_to_text(text, links);
    if (text.find('\t') == std::string::npos) return text;
    std::string out;
    size_t line_start = 0;
    for (char c : text) {
        if (c == '\t') {
            // Pads by at least one and at most eight blanks: after "ab" the width is 2 and 6
            // blanks follow; at column 8 a full 8 follow.
            out.append(8 - l_width(out.substr(line_start)) % 8, ' ');
            continue;
        }
        out += c;
        if (c == '\n') line_start = out.size();
    }
    return out;
}

// Calls f(line) for each line of the text (one for an empty text).
template <class F>
void l_for_each_line(const std::string& text, F&& f)
{
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        f(text.substr(start, nl - start));
        start = nl + 1;
    }
    // What follows the last line break counts as a line even when empty, so "a\n" gives "a" and
    // "". The number of calls is thus the number of line breaks plus one, which l_table_text
    // relies on for its row heights.
    f(start == 0 ? text : text.substr(start));
}

// The text made plain, ending with a line break; nothing for an empty text.
void l_text_lines(const std::string& text, const RDB_LINK_RESOLVER& links, std::string& out)
{
    if (text.empty()) return;
    out += l_plain(text, links);
    // A text that already ends in a line break does not get a second one.
    if (out.back() != '\n') out += '\n';
}

void l_footer_text(const RDB_OBJECT& object, const RDB_LINK_RESOLVER& links, std::string& out)
{
    l_text_lines(object.get_footer(), links, out);
}

// Draws a horizontal frame line. Each column takes two dashes more than its width, for the blank
// on either side of the cell: widths 3 and 1 give "+-----+---+".
void l_rule(const std::vector<size_t>& widths, std::string& out)
{
    out += '+';
    for (size_t w : widths) {
        out.append(w + 2, '-');
        out += '+';
    }
    out += '\n';
}

// How a cell's text shows in the text form: its width when it shows as it
// is (one line, no markup, no tab), else the plain text to show instead.
struct L_TEXT_CELL
{
    // Display columns of the cell's longest line, not bytes.
    size_t width = 0;
    int special = -1;  // index of the plain text, -1 for the text as it is
};

// Measures the text in one pass; a text that needs a change is made plain
// and kept in `special`.
L_TEXT_CELL l_measure(std::string text, const RDB_LINK_RESOLVER& links, std::vector<std::string>& special)
{
    L_TEXT_CELL cell;
    bool as_is = true;
    // Starts from the byte count and takes one off for each continuation byte, which gives the
    // same result as l_width without a second pass.
    cell.width = text.size();
    // The bytes that matter: '<', tab and line feed (all below '='), and
    // the continuation bytes of UTF-8 characters (0x80 and up).
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x80)
            cell.width -= (u & 0xC0) == 0x80 ? 1 : 0;
        else if (u < '=' && (u == '<' || u == '\t' || u == '\n'))
            as_is = false;
    }
    if (as_is) return cell;
    // The cell keeps an index and not a pointer, since the vector may move its strings as later
    // cells are added.
    special.push_back(l_plain(std::move(text), links));
    cell.special = static_cast<int>(special.size() - 1);
    // The first count included tags and line breaks, so the width is taken afresh from the widest
    // line of the plain text.
    cell.width = 0;
    l_for_each_line(special.back(), [&](const std::string& line) { cell.width = std::max(cell.width, l_width(line)); });
    return cell;
}

// An empty position in a row is a null pointer and reads as empty text.
std::string l_cell_text(const RDB_TABLE_ELEMENT* cell) { return cell != nullptr ? cell->get_text() : std::string(); }

// Works in two passes: the first measures all cells to settle the column widths, the second writes
// the rows with that padding. Only changed texts are stored between the passes, so an unchanged
// cell must return the same text both times or the padding will not fit.
void l_table_text(const RDB_TABLE_OBJECT& table, const RDB_LINK_RESOLVER& links, std::string& out)
{
    l_text_lines("; " + table.get_name() + " ;", links, out);
    const size_t columns = table.get_number_of_columns();
    if (table.get_number_of_rows() > 0) {
        // The width of every cell, row by row, and of each column; the texts
        // that show as they are are read again when written.
        std::vector<L_TEXT_CELL> cells;
        std::vector<std::string> special;
        cells.reserve(table.get_number_of_rows() * columns);
        std::vector<size_t> widths(columns, 0);
        for (const RDB_TABLE_OBJECT::ROW& row : table)
            for (size_t c = 0; c < columns; ++c) {
                // Cells are stored row by row, so cell c of row r is at r * columns + c. Each row
                // must hold at least as many cells as the table has columns.
                cells.push_back(l_measure(l_cell_text(row[c].get()), links, special));
                widths[c] = std::max(widths[c], cells.back().width);
            }
        std::string rule;
        l_rule(widths, rule);
        out += rule;
        std::vector<std::vector<std::string>> lines(columns);
        size_t r = 0;
        for (const RDB_TABLE_OBJECT::ROW& row_cells : table) {
            // With 3 columns, row 2 starts at index 6. The counter r must therefore advance once
            // per row, which happens at the end of the loop.
            const L_TEXT_CELL* row = &cells[r * columns];
            size_t height = 1;
            for (size_t c = 0; c < columns; ++c)
                if (row[c].special >= 0) {
                    const std::string& text = special[static_cast<size_t>(row[c].special)];
                    // Only changed texts can hold a line break, since l_measure never leaves one
                    // in a text shown as it is.
                    height = std::max(height, static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
                }
            // The common one-line row is written directly, without splitting its cells into lines.
            if (height == 1) {
                out += ';';
                for (size_t c = 0; c < columns; ++c) {
                    out += ' ';
                    if (row[c].special >= 0)
                        out += special[static_cast<size_t>(row[c].special)];
                    else if (row_cells[c] != nullptr)
                        out += row_cells[c]->get_text();
                    // Fills up to the column width plus the blank before the frame: a 3-column
                    // text in a column of width 5 gets 3 blanks. The subtraction cannot go below
                    // zero, because the column width is the maximum over its cells.
                    out.append(widths[c] - row[c].width + 1, ' ');
                    out += ';';
                }
                out += '\n';
            } else {
                for (size_t c = 0; c < columns; ++c) {
                    // The line buffers are shared by all rows, so the previous row's lines must be
                    // cleared first.
                    lines[c].clear();
                    const std::string text = row[c].special >= 0 ? special[static_cast<size_t>(row[c].special)]
                                                                 : l_cell_text(row_cells[c].get());
                    l_for_each_line(text, [&](const std::string& line) { lines[c].push_back(line); });
                }
                for (size_t l = 0; l < height; ++l) {
                    // A colon frames the second and later lines of a row, so that a continuation
                    // line is not taken for a new row.
                    const char frame = l == 0 ? ';' : ':';
                    out += frame;
                    for (size_t c = 0; c < columns; ++c) {
                        // A cell with fewer lines than the row is tall is filled with blanks to
                        // keep the frame straight.
                        const std::string& text = l < lines[c].size() ? lines[c][l] : std::string();
                        out += ' ';
                        out += text;
                        out.append(widths[c] - l_width(text) + 1, ' ');
                        out += frame;
                    }
                    out += '\n';
                }
            }
            // The first row is the header and gets a rule below it.
            if (r++ == 0) out += rule;
        }
        out += rule;
    }
    l_footer_text(table, links, out);
}

// Declared ahead because folders and objects call each other while the tree is walked.
void l_object_text(const RDB_OBJECT& object, const std::string& path, const RDB_LINK_RESOLVER& links, std::string& out);

// The tables of a path object in display order. Missing ones are removed here, so callers can
// dereference each entry; both the text and the HTML form use this list and so show the same
// tables in the same order.
std::vector<const RDB_TABLE_OBJECT*> l_path_object_tables(const RDB_PATH_OBJECT& path_object)
{
    std::vector<const RDB_TABLE_OBJECT*> tables{path_object.get_critical_chain_table(),
                                                path_object.get_recommendations_table()};
    for (size_t i = 0; i < path_object.get_optimizations_analyzed_table_count(); ++i)
        tables.push_back(path_object.get_optimizations_analyzed_table(i));
    tables.push_back(path_object.get_internal_negative_cycle_table());
    tables.erase(std::remove(tables.begin(), tables.end(), nullptr), tables.end());
    return tables;
}

// Writes the name, the footer, the tables and last the locate string, which is left out when
// empty.
void l_path_object_text(const RDB_PATH_OBJECT& path_object, const RDB_LINK_RESOLVER& links, std::string& out)
{
    l_text_lines("> " + path_object.get_name(), links, out);
    l_footer_text(path_object, links, out);
    for (const RDB_TABLE_OBJECT* table : l_path_object_tables(path_object)) l_table_text(*table, links, out);
    if (!path_object.get_gen_loc_path_str().empty())
        l_text_lines("Locate: " + path_object.get_gen_loc_path_str(), links, out);
}

void l_folder_text(const RDB_FOLDER_OBJECT& folder, const std::string& path, const RDB_LINK_RESOLVER& links,
                   std::string& out)
{
    // A folder is headed by its whole path from the root, whereas tables and path objects show
    // just their own name.
    l_text_lines("+ " + path, links, out);
    l_footer_text(folder, links, out);
    // The summary table of a path folder is shown ahead of the other children. It may also be
    // among them, so the loop compares pointers to avoid writing it twice.
    const auto* path_folder = dynamic_cast<const RDB_PATH_FOLDER_OBJECT*>(&folder);
    const RDB_TABLE_OBJECT* summary = path_folder != nullptr ? path_folder->get_path_summary_table() : nullptr;
    if (summary != nullptr) l_table_text(*summary, links, out);
    for (size_t i = 0; i < folder.get_object_count(); ++i) {
        const RDB_OBJECT* child = folder.get_object(i);
        if (child == summary) continue;
        // The path grows by one name per level, as in "Report||Timing||Setup".
        l_object_text(*child, path + "||" + child->get_name(), links, out);
    }
}

// Picks the form by the object's dynamic type. The path matters only to folders; an object that is
// none of the three known kinds shows its name and footer, plus the notice if it is the legal one.
void l_object_text(const RDB_OBJECT& object, const std::string& path, const RDB_LINK_RESOLVER& links, std::string& out)
{
    if (const auto* folder = dynamic_cast<const RDB_FOLDER_OBJECT*>(&object)) {
        l_folder_text(*folder, path, links, out);
    } else if (const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(&object)) {
        l_table_text(*table, links, out);
    } else if (const auto* path_object = dynamic_cast<const RDB_PATH_OBJECT*>(&object)) {
        l_path_object_text(*path_object, links, out);
    } else {
        l_text_lines("; " + object.get_name() + " ;", links, out);
        if (object.get_type() == RDB_OBJECT_TYPE_LEGAL) out += std::string(RDB_LEGAL_OBJECT::NOTICE) + "\n";
        l_footer_text(object, links, out);
    }
}

// ---------------------------------------------------------------------------
// HTML form
// ---------------------------------------------------------------------------

void l_escape_plain(const std::string& text, size_t begin, size_t end, std::string& out)
{
    // Escapes the half-open range from begin to end, so callers can pass the stretch between two
    // tags without copying it. Both sorts of quote are escaped because the result also goes into
    // attribute values. Going through the input once keeps the ampersands of inserted entities
    // from being escaped again.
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

// Gives null for a colour without a CSS name here, and l_color_attribute then writes no style at
// all.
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

std::string l_color_attribute(RDB_COLOR_NAME color)
{
    const char* css = l_color_css(color);
    // The leading blank lets the attribute be appended straight after a tag name or another
    // attribute.
    return css != nullptr ? std::string(" style=\"color:") + css + "\"" : std::string();
}

void l_footer_html(const RDB_OBJECT& object, const RDB_LINK_RESOLVER& links, std::string& out)
{
    if (object.get_footer().empty()) return;
    out += "<p class=\"rdb-footer\">";
    std::string footer = object.get_footer();
    // One final line break is dropped so that the paragraph does not end with an empty line.
    if (footer.back() == '\n') footer.pop_back();
    size_t start = 0;
    for (;;) {
        const size_t nl = footer.find('\n', start);
        // Each line is escaped by itself, so a tag pair counts as markup here only if it opens and
        // closes on the same line.
        out +=
            rdb_html_escape_text(footer.substr(start, nl == std::string::npos ? std::string::npos : nl - start), links);
        if (nl == std::string::npos) break;
        out += "<br>\n";
        start = nl + 1;
    }
    out += "</p>\n";
}

// A table whose cells are advice texts (indented lines, links), shown
// preformatted; in other tables, the column of that title.
bool l_is_advice_table(const RDB_TABLE_OBJECT& table)
{
    const std::string& name = table.get_name();
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and accepts any ending.
    return name == RDB_RTM_RECOMMENDATIONS_TBL || name.rfind("Optimizations Analyzed", 0) == 0;
}

// The term a cell's text names: the text without its leading blanks.
std::string l_term(const std::string& text)
{
    // "  Fmax" gives "Fmax", and a text of blanks alone gives an empty term. Blanks at the end are
    // kept and so take part in the lookup.
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Lower-case words of letters and digits joined by '-'.
std::string l_slug(const std::string& text)
{
    // A run of other characters becomes one '-', and none is left at either end: "Setup: 'clk'"
    // gives "setup-clk". Bytes outside ASCII count as such characters, so a name without ASCII
    // letters or digits falls back to "panel".
    std::string slug;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) {
            slug += c;
        } else if (u >= 'A' && u <= 'Z') {
            slug += static_cast<char>(u - 'A' + 'a');
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug.empty() ? std::string("panel") : slug;
}

}  // namespace

std::string rdb_render_text(const RDB_OBJECT& root, const RDB_LINK_RESOLVER& links)
{
    std::string out;
    l_object_text(root, root.get_name(), links, out);
    return out;
}

std::string rdb_markup_to_text(const std::string& text, const RDB_LINK_RESOLVER& links)
{
    if (text.find('<') == std::string::npos) return text;
    const std::vector<L_TAG> tags = l_paired_tags(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // Links waiting for their closing tag. The pointers stay valid because tags is not changed,
    // and the stack cannot be empty at a closing because l_paired_tags returns complete pairs
    // only.
    std::vector<const L_TAG*> open_links;
    for (const L_TAG& tag : tags) {
        out.append(text, pos, tag.begin - pos);
        if (tag.kind == 'a' && !tag.closing) open_links.push_back(&tag);
        if (tag.kind == 'a' && tag.closing) {
            // The address follows the link's text: "guide" linked to "help/x" reads "guide
            // (help/x)". Italic tags just disappear.
            out += " (" + l_resolve(links, open_links.back()->address) + ")";
            open_links.pop_back();
        }
        pos = tag.end;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string rdb_html_escape_plain(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    l_escape_plain(text, 0, text.size(), out);
    return out;
}

std::string rdb_html_escape_text(const std::string& text, const RDB_LINK_RESOLVER& links)
{
    // Without a '<' there can be no tag, so the pairing is skipped.
    if (text.find('<') == std::string::npos) return rdb_html_escape_plain(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (const L_TAG& tag : l_paired_tags(text)) {
        // Unpaired tags are not in the list, so they fall within these stretches and show as
        // literal text.
        l_escape_plain(text, pos, tag.begin, out);
        // A link's address is escaped after it is resolved, so that characters brought in by the
        // resolver are covered too.
        if (tag.closing)
            out += tag.kind == 'a' ? "</a>" : "</i>";
        else if (tag.kind == 'i')
            out += "<i>";
        else
            out += "<a href=\"" + rdb_html_escape_plain(l_resolve(links, tag.address)) + "\">";
        pos = tag.end;
    }
    l_escape_plain(text, pos, text.size(), out);
    return out;
}

const char* rdb_html_style_sheet()
{
    // The class names must match those written by RDB_HTML_WRITER. Cells and footers use pre-wrap,
    // which keeps the indentation and line breaks of their texts; without it, multi-line cells
    // would run together. The sticky header depends on l_table putting the first row in a thead.
    return "body{font-family:sans-serif;font-size:14px;margin:1em 2em;color:#202020}\n"
           "h1{font-size:1.6em}h2{font-size:1.35em;margin-top:1.6em}h3{font-size:1.15em}"
           "h4,h5,h6{font-size:1em}\n"
           "h2,h3,h4,h5,h6{border-bottom:1px solid #d0d0d0}\n"
           ".rdb-contents{border:1px solid #c0c0c0;background:#f7f7f7;padding:0.4em 1em;margin:1em 0}\n"
           ".rdb-contents ul{margin:0.1em 0;padding-left:1.4em}\n"
           "table.rdb-table{border-collapse:separate;border-spacing:0;margin:0.8em 0;"
           "border:1px solid #909090}\n"
           "table.rdb-table caption{text-align:left;font-weight:bold;padding:0.2em 0}\n"
           "table.rdb-table th,table.rdb-table td{border:1px solid #c0c0c0;padding:0.15em 0.5em;"
           "text-align:left;vertical-align:top;white-space:pre-wrap}\n"
           "table.rdb-table thead th{position:sticky;top:0;background:#e4e8ee;z-index:1}\n"
           "td.rdb-advice{font-family:monospace}\n"
           "pre,.rdb-pre{background:#f7f7f7;border:1px solid #d0d0d0;padding:0.5em;overflow-x:auto}\n"
           ".rdb-footer{white-space:pre-wrap}\n"
           ".rdb-locate{font-family:monospace;word-break:break-all}\n"
           "svg.rdb-histogram{border:1px solid #c0c0c0;background:#fff}\n";
}

// Turns a name into an element id not yet used by this writer. The first "Timing" gets "timing",
// the next ones "timing-2" and "timing-3".
std::string RDB_HTML_WRITER::make_id(const std::string& name)
{
    const std::string slug = l_slug(name);
    if (m_used.insert(slug).second) return slug;
    int& next = m_next[slug];
    // Numbering starts at 2, as a new counter is 0. The loop passes over numbers already taken by
    // other names: if "Timing 2" was added before, the second "Timing" gets "timing-3".
    next = std::max(next, 2);
    while (!m_used.insert(slug + "-" + std::to_string(next)).second) ++next;
    return slug + "-" + std::to_string(next++);
}

void RDB_HTML_WRITER::l_heading(int depth, const std::string& id, const std::string& title)
{
    // Level 1 is kept for the document title, so depth 0 gives level 2; from depth 4 on the level
    // stays at 6, the lowest HTML has.
    const std::string level = std::to_string(std::min(6, 2 + depth));
    m_body += "<h" + level + " id=\"" + id + "\">" + l_text(title) + "</h" + level + ">\n";
    // Entries are recorded in the order the headings are written, which contents() needs to
    // rebuild the nesting from the depths alone.
    m_entries.push_back({depth, id, title});
}

void RDB_HTML_WRITER::l_table(const RDB_TABLE_OBJECT& table, const std::string& id_path, int depth)
{
    const std::string id = make_id(id_path);
    // A table has a caption in place of a heading, so it adds its contents entry itself.
    m_entries.push_back({depth, id, table.get_name()});
    m_body += "<table class=\"rdb-table\" id=\"" + id + "\"" + l_color_attribute(table.get_color()) + ">\n<caption>" +
              l_text(table.get_name()) + "</caption>\n";
    const bool advice_table = l_is_advice_table(table);
    // One flag per column: all set for an advice table, otherwise set below when the header cell
    // carries the recommendation title.
    std::vector<bool> advice(table.get_number_of_columns(), advice_table);
    // A term repeated down a column is linked at its first row only.
    std::vector<std::string> above(table.get_number_of_columns());
    bool header = true;
    for (const RDB_TABLE_OBJECT::ROW& row : table) {
        if (header) m_body += "<thead>\n";
        m_body += "<tr>";
        // Goes by the row's own length, which may exceed the column count; hence the bounds checks
        // on advice and above.
        for (size_t c = 0; c < row.size(); ++c) {
            const RDB_TABLE_ELEMENT* cell = row[c].get();
            const std::string text = cell != nullptr ? cell->get_text() : std::string();
            if (header && c < advice.size() && text == RDB_RTM_RECOMMENDATION) advice[c] = true;
            m_body += header ? "<th" : "<td";
            if (!header && c < advice.size() && advice[c]) m_body += " class=\"rdb-advice\"";
            if (cell != nullptr && !cell->get_tooltip().empty())
                m_body += " title=\"" + rdb_html_escape_plain(cell->get_tooltip()) + "\"";
            if (cell != nullptr) m_body += l_color_attribute(cell->get_foreground());
            m_body += '>';
            // The comparison must come before above is updated, or each cell would equal itself
            // and no term would be linked. The header row is recorded as well, so a first data
            // cell that repeats its header is not linked.
            const bool repeated = c < above.size() && above[c] == text;
            if (c < above.size()) above[c] = text;
            const auto term = header || repeated || m_terms.empty() ? m_terms.end() : m_terms.find(l_term(text));
            // A command cell takes precedence over a term link. The command travels in a data
            // attribute, apart from the text shown.
            if (const auto* tcl = dynamic_cast<const RDB_TABLE_TCL_CMD_ELEMENT*>(cell)) {
                m_body += "<span class=\"rdb-command\" data-command=\"" + rdb_html_escape_plain(tcl->get_command()) +
                          "\">" + l_text(text) + "</span>";
            } else if (term != m_terms.end()) {
                // The lookup ignored leading blanks, so they are written back ahead of the link: "
                // Fmax" has 6 characters and the term 4, which leaves 2 blanks.
                m_body += rdb_html_escape_plain(text.substr(0, text.size() - term->first.size())) +
                          "<a class=\"rdb-term\" href=\"" + rdb_html_escape_plain(l_resolve(m_links, term->second)) +
                          "\">" + rdb_html_escape_plain(term->first) + "</a>";
            } else {
                m_body += l_text(text);
            }
            m_body += header ? "</th>" : "</td>";
        }
        m_body += "</tr>\n";
        // The header section closes after the first row and the body opens for the rest.
        if (header) m_body += "</thead>\n<tbody>\n";
        header = false;
    }
    // The flag is still set if the table had no rows, in which case no body was opened and none
    // may be closed.
    if (!header) m_body += "</tbody>\n";
    m_body += "</table>\n";
    l_footer_html(table, m_links, m_body);
}

void RDB_HTML_WRITER::l_folder(const RDB_FOLDER_OBJECT& folder, const std::string& id_path, int depth)
{
    m_body += "<section class=\"rdb-folder\"" + l_color_attribute(folder.get_color()) + ">\n";
    l_heading(depth, make_id(id_path), folder.get_name());
    l_footer_html(folder, m_links, m_body);
    const auto* path_folder = dynamic_cast<const RDB_PATH_FOLDER_OBJECT*>(&folder);
    const RDB_TABLE_OBJECT* summary = path_folder != nullptr ? path_folder->get_path_summary_table() : nullptr;
    // Ids are built from the names of all enclosing folders, so tables of the same name in
    // different folders usually get telling ids and not just numbers.
    if (summary != nullptr) l_table(*summary, id_path + " " + summary->get_name(), depth + 1);
    for (size_t i = 0; i < folder.get_object_count(); ++i) {
        const RDB_OBJECT* child = folder.get_object(i);
        if (child != summary) l_object(*child, id_path + " " + child->get_name(), depth + 1);
    }
    m_body += "</section>\n";
}

// The HTML counterpart of l_object_text, with the same branches. The depth sets both the heading
// level and the place in the contents.
void RDB_HTML_WRITER::l_object(const RDB_OBJECT& object, const std::string& id_path, int depth)
{
    if (const auto* folder = dynamic_cast<const RDB_FOLDER_OBJECT*>(&object)) {
        l_folder(*folder, id_path, depth);
    } else if (const auto* table = dynamic_cast<const RDB_TABLE_OBJECT*>(&object)) {
        l_table(*table, id_path, depth);
    } else if (const auto* path_object = dynamic_cast<const RDB_PATH_OBJECT*>(&object)) {
        m_body += "<section class=\"rdb-path\">\n";
        l_heading(depth, make_id(id_path), path_object->get_name());
        l_footer_html(*path_object, m_links, m_body);
        // A path's tables go one level deeper, so the contents list them under the path.
        for (const RDB_TABLE_OBJECT* t : l_path_object_tables(*path_object))
            l_table(*t, id_path + " " + t->get_name(), depth + 1);
        if (!path_object->get_gen_loc_path_str().empty())
            m_body += "<p class=\"rdb-locate\">Locate: " + l_text(path_object->get_gen_loc_path_str()) + "</p>\n";
        m_body += "</section>\n";
    } else {
        m_body += "<section class=\"rdb-notice\">\n";
        l_heading(depth, make_id(id_path), object.get_name());
        if (object.get_type() == RDB_OBJECT_TYPE_LEGAL) m_body += "<p>" + l_text(RDB_LEGAL_OBJECT::NOTICE) + "</p>\n";
        l_footer_html(object, m_links, m_body);
        m_body += "</section>\n";
    }
}

void RDB_HTML_WRITER::add_tree(const RDB_OBJECT& root) { l_object(root, root.get_name(), 0); }

void RDB_HTML_WRITER::add_section(const std::string& title, const std::string& html)
{
    m_body += "<section class=\"rdb-section\">\n";
    l_heading(0, make_id(title), title);
    // The html is added unchanged and must be finished markup, with its elements balanced so that
    // the section closes properly; only the title is converted.
    m_body += html;
    m_body += "</section>\n";
}

// Rebuilds nested lists from the flat entry list by comparing each entry's depth with the number
// of lists open. For depths 0, 1, 0 the second entry opens a list inside the first one's item, and
// the third closes that list and item before starting its own.
std::string RDB_HTML_WRITER::contents() const
{
    std::string out = "<nav class=\"rdb-contents\">\n<strong>Contents</strong>";
    // One list per level; an entry's sub-list sits inside its item.
    int level = 0;
    for (const ENTRY& e : m_entries) {
        const int want = e.depth + 1;
        if (want > level) {
            for (; level < want; ++level) out += "\n<ul>\n";
        } else {
            // The previous item is still open, since it might have received a sub-list. It is
            // closed here first, followed by one list and its enclosing item for each level left.
            out += "</li>\n";
            for (; level > want; --level) out += "</ul>\n</li>\n";
        }
        out += "<li><a href=\"#" + e.id + "\">" + l_text(e.title) + "</a>";
    }
    if (level > 0) out += "</li>\n";
    // The outermost list does not sit inside an item, so it closes without one.
    for (; level > 0; --level) out += level > 1 ? "</ul>\n</li>\n" : "</ul>\n";
    return out + "</nav>\n";
}

std::string RDB_HTML_WRITER::document(const std::string& title) const
{
    const std::string escaped = l_text(title);
    // The style sheet is embedded and the icon is an empty data address, which keeps browsers from
    // asking for a separate icon file.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escaped +
           "</title>\n<link rel=\"icon\" href=\"data:,\">\n<style>\n" + rdb_html_style_sheet() +
           "</style>\n</head>\n<body>\n<h1>" + escaped + "</h1>\n" + contents() + "<main>\n" + m_body +
           "</main>\n</body>\n</html>\n";
}

std::string rdb_render_html_body(const RDB_OBJECT& root)
{
    RDB_HTML_WRITER writer;
    writer.add_tree(root);
    return writer.body();
}

std::string rdb_render_html(const RDB_OBJECT& root, const std::string& title)
{
    RDB_HTML_WRITER writer;
    writer.add_tree(root);
    return writer.document(title);
}

// Readers of the path see either the earlier content or the complete new one, as the content goes
// to a temporary that is then renamed. Returns false for an empty path or when any step fails.
bool rdb_write_file_atomically(const std::string& path, const std::string& content)
{
    if (path.empty()) return false;
    // Registered until renamed or removed: a signal that ends the run
    // removes it.
    std::string temporary;
    const int fd = fio_make_temporary(path, temporary);
    if (fd < 0) return false;
    bool ok = FIO_FILE_SYSTEM::write_replacement(fd, path, content.data(), content.size()) == 0;
    // The rename is tried only after a complete write, so a failed write does not replace the
    // existing file.
    if (ok) ok = fio_rename_temporary(temporary, path) == 0;
    // A failure in either step ends here, so the temporary is neither left behind nor kept
    // registered.
    if (!ok) fio_drop_temporary(temporary);
    return ok;
}

bool RDB_REPORT_GEN::write_report_files(const std::string& path, bool text_only) const
{
    if (m_folder == nullptr) return false;
    // The text goes to the path itself and the HTML to the same path with ".html" added. If the
    // text fails, the HTML is not tried; if the HTML fails, the result is false although the new
    // text file stays in place.
    if (!rdb_write_file_atomically(path, m_title + "\n\n" + rdb_render_text(*m_folder))) return false;
    return text_only || rdb_write_file_atomically(path + ".html", rdb_render_html(*m_folder, m_title));
}
