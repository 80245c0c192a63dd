// The host report database: reports, folders, tables and their renderings.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/design/design_session.h"
#include "host/msg/msg.h"
#include "host/rdb/rdb.h"
#include "host/rdb/rdb_render.h"
#include "host/rdb/rdb_titles.h"

namespace {

// Runs f and gives back the expression text carried by an internal error. An empty result means f
// returned normally, so a test that expects a check to fire also fails when nothing is thrown;
// exceptions of other types pass through to the caller.
std::string l_expression_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        return e.expression();
    }
    return "";
}

// Names come in child order with duplicates kept, so comparing the result also checks the order of
// the children.
std::vector<std::string> l_names(const RDB_FOLDER_OBJECT& folder)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < folder.get_object_count(); ++i) names.push_back(folder.get_object(i)->get_name());
    return names;
}

// The header is a row like the others, so its text is the first entry of the result. The column is
// not checked here and must exist in each row.
std::vector<std::string> l_column(const RDB_TABLE_OBJECT& table, size_t column)
{
    std::vector<std::string> texts;
    for (const RDB_TABLE_OBJECT::ROW& row : table) texts.push_back(row[column]->get_text());
    return texts;
}

// A folder with a table (footer, Tcl-command cell), a nested folder and a
// path folder with one path object.
std::unique_ptr<RDB_FOLDER_OBJECT> l_sample_folder()
{
    // The folder takes over the objects appended to it, so the raw pointers below need no delete
    // and stay valid as long as the folder does.
    auto folder = std::make_unique<RDB_FOLDER_OBJECT>("Retime Stage");
    RDB_TCL_TABLE_OBJECT* table = rdb_create_rdb_tcl_table("Summary");
    // The first row added serves as the header: the text form sets it between two rules and the
    // HTML form puts it in thead. RDB_ROW_END closes the open-ended argument list and adds no
    // cell.
    table->add_string_row("Clock", "Fmax", RDB_ROW_END);
    table->add_string_row(std::string("clk"), "400.00 MHz", RDB_ROW_END);
    // The text form shows just "See limits" for this cell; the command appears in the HTML form,
    // where its quotes need escaping. The second cell holds a bare "<" to test escaping of
    // ordinary text.
    table->add_row({new RDB_TABLE_TCL_CMD_ELEMENT("See limits", "rpwq_open_report_section \"Limits\""),
                    new RDB_TABLE_STRING_ELEMENT("a < b")});
    // The line break splits the footer into two lines of text, and becomes a br tag in HTML.
    table->set_footer("first line\nsecond line");
    folder->append(table);

    auto* nested = new RDB_FOLDER_OBJECT("Details");
    nested->append(new RDB_LEGAL_OBJECT(RDB_LEGAL_STR));
    folder->append(nested);

    auto* paths = new RDB_PATH_FOLDER_OBJECT("Paths");
    RDB_TABLE_OBJECT* summary = rdb_create_rdb_tcl_table("Path Summary");
    summary->add_string_row("Path", RDB_ROW_END);
    summary->add_string_row("p1", RDB_ROW_END);
    // The path object holds its chain table in a slot of its own rather than as a folder child;
    // both are rendered under the path's heading.
    auto* path = new RDB_PATH_OBJECT("p1");
    RDB_TABLE_OBJECT* chain = rdb_create_rdb_tcl_table("Critical Chain Details");
    chain->construct_string_row("Path Info", "Register", RDB_ROW_END);
    chain->construct_string_row("REG", "a|q", RDB_ROW_END);
    path->set_critical_chain_table(chain);
    path->set_gen_loc_path_str("{locate a}");
    paths->append(path);
    paths->append(summary);  // after the path: the summary still renders first
    // The summary must already be a child of the folder when it is set, otherwise the is_child
    // check fires; hence the append just before.
    paths->set_path_summary_table(summary);
    // The id table is built from the path objects present at this moment, so it comes after the
    // path is appended. It does not show up in the rendered text.
    paths->create_path_id_table();
    folder->append(paths);
    return folder;
}

}  // namespace

TEST(HostRdb, TextFormIsTheGoldenText)
{
    // A folder line starts with "+ " and carries the full path joined by "||", a table title
    // stands between semicolons, and a path object starts with "> ". Columns are as wide as their
    // longest cell plus a blank on each side: "See limits" has 10 characters, so its rule has 12
    // dashes.
    const std::string expected = "+ Retime Stage\n"
                                 "; Summary ;\n"
                                 "+------------+------------+\n"
                                 "; Clock      ; Fmax       ;\n"
                                 "+------------+------------+\n"
                                 "; clk        ; 400.00 MHz ;\n"
                                 "; See limits ; a < b      ;\n"
                                 "+------------+------------+\n"
                                 "first line\n"
                                 "second line\n"
                                 "+ Retime Stage||Details\n"
                                 "; Legal Notice ;\n" +
                                 std::string(RDB_LEGAL_OBJECT::NOTICE) +
                                 "\n"
                                 "+ Retime Stage||Paths\n"
                                 "; Path Summary ;\n"
                                 "+------+\n"
                                 "; Path ;\n"
                                 "+------+\n"
                                 "; p1   ;\n"
                                 "+------+\n"
                                 "> p1\n"
                                 "; Critical Chain Details ;\n"
                                 "+-----------+----------+\n"
                                 "; Path Info ; Register ;\n"
                                 "+-----------+----------+\n"
                                 "; REG       ; a|q      ;\n"
                                 "+-----------+----------+\n"
                                 "Locate: {locate a}\n";
    // Both entry points, the member and the free function, must give the same text, each from a
    // freshly built folder.
    EXPECT_EQ(l_sample_folder()->to_text(), expected);
    EXPECT_EQ(rdb_render_text(*l_sample_folder()), expected);

    const std::unique_ptr<RDB_FOLDER_OBJECT> folder = l_sample_folder();
    const auto* paths = dynamic_cast<const RDB_PATH_FOLDER_OBJECT*>(folder->find_object("Paths"));
    ASSERT_NE(paths, nullptr);
    ASSERT_NE(paths->get_path_id_table(), nullptr);
    // The id table has a heading and one row for p1; the summary table, though a child of the same
    // folder, gets no row.
    EXPECT_EQ(l_column(*paths->get_path_id_table(), 1), (std::vector<std::string>{"Path", "p1"}));
}

TEST(HostRdb, HtmlEscapesTextsButKeepsLinkMarkup)
{
    // The title holds angle brackets so that its escaping is tested along with that of the cells.
    const std::string html = rdb_render_html(*l_sample_folder(), "Report <for> top");
    EXPECT_NE(html.find("<td>a &lt; b</td>"), std::string::npos);
    EXPECT_NE(html.find("<title>Report &lt;for&gt; top</title>"), std::string::npos);
    // The command sits inside a quoted attribute, so its own quotes must become entities or the
    // attribute would end at the first of them.
    EXPECT_NE(html.find("data-command=\"rpwq_open_report_section &quot;Limits&quot;\">See limits</span>"),
              std::string::npos);
    EXPECT_NE(html.find("first line<br>\nsecond line"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);

    struct CASE
    {
        const char* text;
        const char* html;
    };
    // Markup survives when it is a properly nested i pair or a link with nothing but an accepted
    // href; the rest is escaped and shown as typed. In the crossed case the i closes inside the
    // link opened after it, so both i tags are escaped while the link is kept. An ampersand inside
    // a kept address is still written as an entity.
    const CASE cases[] = {
        {"   Refer to <a href=\"loops.html\">Loops</a> in the <i>Handbook</i> for more information.",
         "   Refer to <a href=\"loops.html\">Loops</a> in the <i>Handbook</i> for more information."},
        {"<a href=\"https://example.org/a?b=1&c=2\">x</a>", "<a href=\"https://example.org/a?b=1&amp;c=2\">x</a>"},
        {"<a href=\"javascript:alert(1)\">x</a>", "&lt;a href=&quot;javascript:alert(1)&quot;&gt;x&lt;/a&gt;"},
        {"<i>open only", "&lt;i&gt;open only"},
        {"close only</i>", "close only&lt;/i&gt;"},
        {"<i><a href=\"x\">crossed</i></a>", "&lt;i&gt;<a href=\"x\">crossed&lt;/i&gt;</a>"},
        {"<b>bold</b> & 'q'", "&lt;b&gt;bold&lt;/b&gt; &amp; &#39;q&#39;"},
        {"<a href=\"x\" onclick=\"y\">z</a>", "&lt;a href=&quot;x&quot; onclick=&quot;y&quot;&gt;z&lt;/a&gt;"},
    };
    for (const CASE& c : cases) EXPECT_EQ(rdb_html_escape_text(c.text), c.html) << c.text;
}

TEST(HostRdb, TextFormMakesMarkupPlain)
{
    // An empty result means the resolver has no address of its own, and the link then keeps the
    // one it had: "other.html" stays as it is, while "book.html#x" becomes "/docs/book.html#x".
    // Searching backwards from position 0 tests for a prefix.
    const RDB_LINK_RESOLVER to_docs = [](const std::string& address) {
        return address.rfind("book.html", 0) == 0 ? "/docs/" + address : std::string();
    };
    // Each text is converted twice: plain is the result without a resolver, resolved the one with
    // to_docs.
    struct CASE
    {
        const char* text;
        const char* plain;
        const char* resolved;
    };
    // Italic tags vanish and a link becomes its text followed by the address in parentheses.
    // Single quotes around the address work as well as double ones.
    const CASE cases[] = {
        {"   Refer to <a href=\"book.html#loops\">Loops</a> in the <i>Handbook</i> for more information.",
         "   Refer to Loops (book.html#loops) in the Handbook for more information.",
         "   Refer to Loops (/docs/book.html#loops) in the Handbook for more information."},
        {"<a href='book.html#x'>single</a>", "single (book.html#x)", "single (/docs/book.html#x)"},
        {"<a href=\"other.html\">kept</a>", "kept (other.html)", "kept (other.html)"},
        {"<i><a href=\"book.html\">both</a></i>", "both (book.html)", "both (/docs/book.html)"},
        // What is not well-formed markup is text.
        {"a < b and c > d", "a < b and c > d", "a < b and c > d"},
        {"<i>open only", "<i>open only", "<i>open only"},
        {"<a href=\"javascript:x()\">x</a>", "<a href=\"javascript:x()\">x</a>", "<a href=\"javascript:x()\">x</a>"},
        {"reg<3>|q", "reg<3>|q", "reg<3>|q"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(rdb_markup_to_text(c.text), c.plain) << c.text;
        EXPECT_EQ(rdb_markup_to_text(c.text, to_docs), c.resolved) << c.text;
    }
}

// Cells of several lines, tabs, links and characters of several bytes: one
// row per "; " line, continuation lines framed with ':', every frame in the
// rule's columns.
TEST(HostRdb, MultiLineCellsKeepTheTableFrame)
{
    // No folder takes this table, so the test owns it itself.
    std::unique_ptr<RDB_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("Advice"));
    table->add_string_row("Kind", "Text", RDB_ROW_END);
    // Blanks at the start of a continuation line belong to the cell and must come through
    // unchanged.
    table->add_string_row("loop", "first\n   second\n  third", RDB_ROW_END);
    // The width is measured after the link has become text: "see A (h.html#a)" has 16 characters,
    // which gives the 18 dashes of the second column.
    table->add_string_row("two\nlines", "see <a href=\"h.html#a\">A</a>", RDB_ROW_END);
    // The first cell is two characters in three bytes, so padding by bytes would shift the frame
    // by one. The tab is widened to the next multiple of 8 columns within the cell, which puts
    // seven blanks between a and b.
    table->add_string_row("\xC2\xB5s", "a\tb", RDB_ROW_END);
    // A row without any text still takes one framed line.
    table->add_string_row("", "", RDB_ROW_END);
    const std::string text = table->to_text();
    EXPECT_EQ(text, "; Advice ;\n"
                    "+-------+------------------+\n"
                    "; Kind  ; Text             ;\n"
                    "+-------+------------------+\n"
                    "; loop  ; first            ;\n"
                    ":       :    second        :\n"
                    ":       :   third          :\n"
                    "; two   ; see A (h.html#a) ;\n"
                    ": lines :                  :\n"
                    "; \xC2\xB5s    ; a       b        ;\n"
                    ";       ;                  ;\n"
                    "+-------+------------------+\n");
    // Every line below the title has its frame in the rule's character
    // columns (a character of several bytes is one column).
    auto frame_columns = [](const std::string& line) {
        // Collects the character columns at which a frame mark stands. The three marks count
        // alike, so a ':' line can match a '+' rule; this works because no cell of this table
        // contains one of them.
        std::vector<size_t> at;
        size_t column = 0;
        for (char c : line) {
            // In UTF-8 the bytes of the form 10xxxxxx continue a character, so they take no
            // column. Of C2 B5 the first byte is counted and the second skipped.
            if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
            if (c == '+' || c == ';' || c == ':') at.push_back(column);
            ++column;
        }
        return at;
    };
    std::istringstream in(text);
    std::string line, rule;
    // The title line has a frame of its own width, so it is read and dropped; the rule after it is
    // the measure for the remaining lines.
    std::getline(in, line);
    std::getline(in, rule);
    while (std::getline(in, line)) EXPECT_EQ(frame_columns(line), frame_columns(rule)) << line;
}

// Each panel's heading or table carries an id, the contents link to every id
// once, ids are unique, and no heading shows the "||" of the text form.
TEST(HostRdb, HtmlContentsLinkEveryPanel)
{
    std::unique_ptr<RDB_FOLDER_OBJECT> folder = l_sample_folder();
    // The same name in the same folder would give the same id twice, so this one must end in "-2".
    folder->append(rdb_create_rdb_tcl_table("Summary"));  // a second panel of the same name
    RDB_HTML_WRITER writer;
    writer.add_tree(*folder);
    // The heading is escaped but the body goes in as it stands, as the search for the unescaped
    // apostrophe further down confirms. The caller must therefore pass finished HTML.
    writer.add_section("Notes <&>", "<p>host's own</p>\n");
    const std::string html = writer.document("Report");

    std::vector<std::string> ids, targets;
    // The second pattern asks for a "#" right after the quote, so it collects links within the
    // page and leaves other addresses out.
    const std::regex id_re("id=\"([^\"]*)\""), href_re("href=\"#([^\"]*)\"");
    for (std::sregex_iterator it(html.begin(), html.end(), id_re), end; it != end; ++it) ids.push_back((*it)[1]);
    for (std::sregex_iterator it(html.begin(), html.end(), href_re), end; it != end; ++it) targets.push_back((*it)[1]);
    // A set drops duplicates, so equal sizes mean that no id occurs twice.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(targets, ids);  // the contents list the panels in document order
    // An id is made of the names on the way down to the panel, in lower case and joined by
    // hyphens. Path objects and the tables they hold get ids too, and the added section comes
    // last.
    EXPECT_EQ(ids, (std::vector<std::string>{"retime-stage", "retime-stage-summary", "retime-stage-details",
                                             "retime-stage-details-legal-notice", "retime-stage-paths",
                                             "retime-stage-paths-path-summary", "retime-stage-paths-p1",
                                             "retime-stage-paths-p1-critical-chain-details", "retime-stage-summary-2",
                                             "notes"}));
    EXPECT_EQ(html.find("||"), std::string::npos);
    // Heading levels follow the nesting: the top folder gets h2 and a folder inside it h3.
    EXPECT_NE(html.find("<h2 id=\"retime-stage\">Retime Stage</h2>"), std::string::npos);
    EXPECT_NE(html.find("<h3 id=\"retime-stage-details\">Details</h3>"), std::string::npos);
    EXPECT_NE(html.find("<h2 id=\"notes\">Notes &lt;&amp;&gt;</h2>\n<p>host's own</p>"), std::string::npos);
    EXPECT_NE(html.find("<thead>\n<tr><th>Clock</th><th>Fmax</th></tr>\n</thead>"), std::string::npos);
    EXPECT_NE(html.find("position:sticky"), std::string::npos);
    // The contents nest as the panels do, and every list is closed.
    const auto count = [&](const std::string& what) {
        // Counts occurrences of an opening or closing tag. Leaving the ">" off "<section" lets the
        // search match tags with attributes, and it cannot match the closing tag because of the
        // slash.
        size_t n = 0;
        for (size_t at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("<ul>"), count("</ul>"));
    EXPECT_EQ(count("<li>"), count("</li>"));
    EXPECT_EQ(count("<section"), count("</section>"));

    struct CASE
    {
        const char* name;
        const char* id;
    };
    // A new writer starts with no ids in use, so the document above has no influence on the
    // numbers below.
    RDB_HTML_WRITER ids_writer;
    // The order matters, since each id made is then taken. "retime stage 2" would naturally give
    // "retime-stage-2", which the second case already holds, so it becomes "retime-stage-2-2"; the
    // next "Retime Stage" goes on to 3. Runs of other characters shrink to one hyphen, with none
    // left at the end, and a name that leaves nothing becomes "panel".
    const CASE cases[] = {{"Retime Stage", "retime-stage"},
                          {"Retime Stage", "retime-stage-2"},
                          {"retime stage 2", "retime-stage-2-2"},
                          {"Retime Stage", "retime-stage-3"},
                          {"a||b  (c)", "a-b-c"},
                          {"<>", "panel"},
                          {"", "panel-2"}};
    for (const CASE& c : cases) EXPECT_EQ(ids_writer.make_id(c.name), c.id) << c.name;
}

TEST(HostRdb, HtmlLinksTermsAndAdviceThroughTheResolver)
{
    auto folder = std::make_unique<RDB_FOLDER_OBJECT>("Limits");
    RDB_TCL_TABLE_OBJECT* limits = rdb_create_rdb_tcl_table("Retiming Limits");
    limits->add_string_row("Clock Transfer", "Limiting Reason", RDB_RTM_RECOMMENDATION, RDB_ROW_END);
    // This row and the next share a reason and form one run, so the link is expected here and
    // plain text in the next row. The line break in the advice stays as it is in the HTML.
    limits->add_string_row("Clock Domain clk", "RTL Loop", "Reduce\n   the loop", RDB_ROW_END);
    limits->add_string_row("Clock Domain b", "RTL Loop", "x", RDB_ROW_END);
    // A different reason starts a new run. The two leading blanks must not keep it from matching
    // the term "Path Limit".
    limits->add_string_row("Clock Domain <c>", "  Path Limit", "<script>y</script>", RDB_ROW_END);
    folder->append(limits);
    RDB_TCL_TABLE_OBJECT* advice = rdb_create_rdb_tcl_table(RDB_RTM_RECOMMENDATIONS_TBL);
    advice->add_string_row("Recommendation", RDB_ROW_END);
    advice->add_string_row("   Refer to <a href=\"book.html#loops\">Loops</a> in the <i>Book</i>.", RDB_ROW_END);
    folder->append(advice);

    // This resolver answers for every address, so term links and links written inside advice cells
    // alike come out below "../handbook/".
    RDB_HTML_WRITER writer([](const std::string& address) { return "../handbook/" + address; });
    writer.set_term_links({{"RTL Loop", "rtl-loop.html"}, {"Path Limit", "path-limit.html"}});
    writer.add_tree(*folder);
    const std::string& html = writer.body();
    // A term is linked where a run of it starts; its leading blanks stay text.
    EXPECT_NE(html.find("<tr><td>Clock Domain clk</td><td><a class=\"rdb-term\" href=\"../handbook/rtl-loop.html\">"
                        "RTL Loop</a></td><td class=\"rdb-advice\">Reduce\n   the loop</td></tr>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<tr><td>Clock Domain b</td><td>RTL Loop</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<td>  <a class=\"rdb-term\" href=\"../handbook/path-limit.html\">Path Limit</a></td>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("<td>Clock Domain &lt;c&gt;</td>"), std::string::npos);
    // Advice cells keep links and italics, yet other tags in them are escaped like those in any
    // cell.
    EXPECT_NE(html.find("<td class=\"rdb-advice\">&lt;script&gt;y&lt;/script&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find("<td class=\"rdb-advice\">   Refer to <a href=\"../handbook/book.html#loops\">Loops</a> in the "
                        "<i>Book</i>.</td>"),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST(HostRdb, TableRowsChecksAndSort)
{
    // The rows are added out of order, with key 2 occurring twice, so that the sorts below can
    // tell a stable order from a lucky one.
    std::unique_ptr<RDB_TABLE_OBJECT> table(rdb_create_rdb_tcl_table("t"));
    table->add_string_row("Name", "Key", "Value", RDB_ROW_END);
    table->add_string_row("c", "2", "first 2", RDB_ROW_END);
    table->add_string_row("a", "1", "x", RDB_ROW_END);
    table->add_string_row("b", "2", "second 2", RDB_ROW_END);
    table->add_string_row("d", "0", "y", RDB_ROW_END);
    // The header counts as a row: one header and four data rows make 5.
    EXPECT_EQ(table->get_number_of_rows(), 5u);
    EXPECT_EQ(table->get_number_of_columns(), 3u);

    // The header stays first, equal keys keep their order.
    table->sort_rows(1, true);
    // The keys 2, 1, 2, 0 become 0, 1, 2, 2, that is d, a, c, b. Of the equal keys c stays ahead
    // of b, as it was added first.
    EXPECT_EQ(l_column(*table, 0), (std::vector<std::string>{"Name", "d", "a", "c", "b"}));
    table->sort_rows(1, false);
    // Descending order is not the ascending one reversed: c still precedes b, where a plain
    // reversal would give b, c, a, d.
    EXPECT_EQ(l_column(*table, 0), (std::vector<std::string>{"Name", "c", "b", "a", "d"}));
    table->sort_rows(2, true);
    EXPECT_EQ(l_column(*table, 0), (std::vector<std::string>{"Name", "c", "b", "a", "d"}));
    // Columns count from 0, so with three columns the index 3 is the first one refused.
    EXPECT_EQ(l_expression_of([&] { table->sort_rows(3, true); }), "column < get_number_of_columns()");

    // Once the header has fixed three columns, a row with fewer or more cells is refused,
    // whichever of the two row functions is used.
    EXPECT_EQ(l_expression_of([&] { table->add_string_row("only", "two", RDB_ROW_END); }),
              "Error: Column count of the inserted row is different from the table defined value.");
    EXPECT_EQ(l_expression_of([&] { table->construct_string_row("a", "b", "c", "d", RDB_ROW_END); }),
              "Error: Column count of the inserted row is different from the table defined value.");
    table->set_writable(false);
    EXPECT_EQ(l_expression_of([&] { table->add_string_row("e", "f", "g", RDB_ROW_END); }), "is_writable()");
    // None of the refused rows left anything behind.
    EXPECT_EQ(table->get_number_of_rows(), 5u);

    // Cells carry tooltips and colours; a replaced cell is the table's.
    table->get_cell(1, 0)->set_tooltip("tip");
    table->get_cell(1, 0)->set_foreground(RDB_COLOR_GREEN);
    EXPECT_EQ(table->get_cell(1, 0)->get_tooltip(), "tip");
    EXPECT_EQ(table->get_cell(1, 0)->get_foreground(), RDB_COLOR_GREEN);
    // Changing cells still works on a table that no longer takes rows. Row 1 is the first data
    // row, which is c after the last sort.
    table->set_cell(1, 2, new RDB_TABLE_STRING_ELEMENT("replaced"));
    EXPECT_EQ(table->get_cell_text(1, 2), "replaced");
    const std::string html = rdb_render_html_body(*table);
    EXPECT_NE(html.find("<th>Name</th>"), std::string::npos);
    EXPECT_NE(html.find("<td title=\"tip\" style=\"color:green\">c</td>"), std::string::npos);
}

TEST(HostRdb, FolderOperations)
{
    RDB_FOLDER_OBJECT root("root");
    auto* a = new RDB_FOLDER_OBJECT("a");
    auto* b = new RDB_FOLDER_OBJECT("b");
    a->append(b);
    b->append(rdb_create_rdb_tcl_table("c"));
    root.append(a);
    root.push_back(rdb_create_rdb_tcl_table("t"));

    // Paths are relative to the folder searched, so "root" itself is not part of them.
    EXPECT_EQ(root.find_object_by_path("a||b"), b);
    EXPECT_EQ(root.find_object_by_path("a||b||c")->get_name(), "c");
    // Each part of a path must name an object, and all but the last must be folders: "t||c" fails
    // because t is a table. Extra separators leave a part without a name and match nothing.
    for (const char* missing : {"a||x", "x", "a||b||c||d", "t||c", "", "a||", "||a", "a||||b"})
        EXPECT_EQ(root.find_object_by_path(missing), nullptr) << missing;
    EXPECT_EQ(root.find_object_by_path("a")->get_type(), RDB_OBJECT_TYPE_FOLDER);
    EXPECT_EQ(root.find_object_by_path("t")->get_type(), RDB_OBJECT_TYPE_TABLE);
    EXPECT_EQ(RDB_PATH_OBJECT("p").get_type(), RDB_OBJECT_TYPE_PATH_OBJECT);
    // A path folder reports the ordinary folder type, so telling it apart takes a dynamic_cast, as
    // in the text form test.
    EXPECT_EQ(RDB_PATH_FOLDER_OBJECT("pf").get_type(), RDB_OBJECT_TYPE_FOLDER);
    EXPECT_EQ(l_expression_of([&] { root.append(nullptr); }), "object != nullptr");

    // Removing hands the object over; an unknown object is not removed.
    std::unique_ptr<RDB_OBJECT> taken = root.remove(a);
    EXPECT_EQ(taken.get(), a);
    // The pointer may still be used for this second call because taken keeps the object alive.
    EXPECT_EQ(root.remove(a), nullptr);
    EXPECT_EQ(l_names(root), std::vector<std::string>{"t"});
    root.clear();
    EXPECT_EQ(root.get_object_count(), 0u);

    // Objects carry their footer, colour, flags and display setting.
    RDB_PATH_OBJECT object("p");
    EXPECT_EQ(object.get_flags(), RDB_FLAGS_DEFAULT);
    EXPECT_EQ(object.get_display_setting(), RDB_DISPLAY_EXPANDED);
    // Masking with the complement drops the header flag and leaves the other flags as they were.
    object.set_flags(object.get_flags() & ~RDB_FLAG_SHOW_HEADER);
    object.set_display_setting(0);
    object.set_color(RDB_COLOR_RED);
    EXPECT_EQ(object.get_flags(), 0xEF);
    EXPECT_EQ(object.get_display_setting(), 0u);
    EXPECT_EQ(object.get_color(), RDB_COLOR_RED);
    // Appending, removing and clearing do not mark a folder as initialized; that takes an explicit
    // call.
    EXPECT_FALSE(root.is_initialized());
    root.set_initialized(true);
    EXPECT_TRUE(root.is_initialized());
}

TEST(HostRdb, ReorderPutsNamedObjectsFirstAndLast)
{
    RDB_FOLDER_OBJECT folder("f");
    for (const char* name : {"a", "b", "c", "d", "e", "b"}) folder.append(rdb_create_rdb_tcl_table(name));
    rdb_reorder_objects(&folder, {"d", "missing", "b"}, {"a"});
    // Names are moved in the order of the lists and a name that is not there is skipped. From a,
    // b, c, d, e, b the objects d and b go to the front and a to the end. One b is taken for the
    // one mention; the other keeps its place after e.
    EXPECT_EQ(l_names(folder), (std::vector<std::string>{"d", "b", "c", "e", "b", "a"}));
    rdb_reorder_objects(&folder, {}, {});
    EXPECT_EQ(l_names(folder), (std::vector<std::string>{"d", "b", "c", "e", "b", "a"}));
}

TEST(HostRdb, PathObjectsOwnTheirTables)
{
    RDB_PATH_FOLDER_OBJECT folder("Paths");
    RDB_TABLE_OBJECT* summary = rdb_create_rdb_tcl_table("s");
    // The refused table still belongs to the test, and the append that follows gives it an owner.
    EXPECT_EQ(l_expression_of([&] { folder.set_path_summary_table(summary); }), "is_child");
    folder.append(summary);
    folder.set_path_summary_table(summary);
    EXPECT_EQ(folder.get_path_summary_table(), summary);

    auto* path = new RDB_PATH_OBJECT("p");
    RDB_TABLE_OBJECT* chain = rdb_create_rdb_tcl_table("chain");
    path->set_critical_chain_table(chain);
    // Setting a table normally replaces the one in the slot, so setting the same pointer again
    // must not delete the table it is about to keep.
    path->set_critical_chain_table(chain);  // again: kept, not freed
    path->set_recommendations_table(rdb_create_rdb_tcl_table("r"));
    // The optimizations-analysed slot keeps every table set into it.
    RDB_TABLE_OBJECT* first = rdb_create_rdb_tcl_table("o");
    path->set_optimizations_analyzed_table(first);
    path->set_optimizations_analyzed_table(rdb_create_rdb_tcl_table("o2"));
    path->set_optimizations_analyzed_table(first);  // again: kept once
    // Without an index the getter gives the first table set, even after o2 was added; an index
    // counts from 0.
    EXPECT_EQ(path->get_optimizations_analyzed_table(), first);
    EXPECT_EQ(path->get_optimizations_analyzed_table_count(), 2u);
    EXPECT_EQ(path->get_optimizations_analyzed_table(1)->get_name(), "o2");
    path->set_internal_negative_cycle_table(rdb_create_rdb_tcl_table("n"));
    EXPECT_EQ(path->get_critical_chain_table(), chain);
    EXPECT_EQ(path->get_internal_negative_cycle_table()->get_name(), "n");
    folder.append(path);
    folder.append(new RDB_PATH_OBJECT("q"));
    folder.create_path_id_table();
    // Ids count the path objects from 1 in folder order. The summary, though the first child,
    // takes no number.
    EXPECT_EQ(l_column(*folder.get_path_id_table(), 0), (std::vector<std::string>{"ID", "1", "2"}));
    EXPECT_EQ(l_column(*folder.get_path_id_table(), 1), (std::vector<std::string>{"Path", "p", "q"}));
    // A table without rows renders as its title alone. The path's tables follow in a fixed order:
    // chain, recommendations, analysed optimizations, then the negative cycle.
    EXPECT_EQ(folder.to_text(), "+ Paths\n; s ;\n> p\n; chain ;\n; r ;\n; o ;\n; o2 ;\n; n ;\n> q\n");
    // Null drops them all.
    path->set_optimizations_analyzed_table(nullptr);
    EXPECT_EQ(path->get_optimizations_analyzed_table(), nullptr);
    EXPECT_EQ(path->get_optimizations_analyzed_table_count(), 0u);
}

TEST(HostRdb, ReportRegistry)
{
    // The registry is static and shared by all tests of the process, so it is emptied first to
    // give a known start.
    RDB_REPORT::free_all_reports();
    EXPECT_EQ(RDB_REPORT::get_report("top", RDB_REPORT_TYPE_TAW), nullptr);
    EXPECT_FALSE(RDB_REPORT::write_report("top", RDB_REPORT_TYPE_TAW));

    auto* report = new RDB_REPORT;
    EXPECT_EQ(report->get_main_folder(), nullptr);
    EXPECT_EQ(report->get_current_folder(), nullptr);
    auto* main_folder = new RDB_FOLDER_OBJECT(rdb_report_type_to_string(RDB_REPORT_TYPE_TAW));
    report->add_main_folder(main_folder);
    EXPECT_EQ(report->get_main_folder_r(), main_folder);
    // No current folder has been set yet, so the main folder stands in for it.
    EXPECT_EQ(report->get_current_folder(), main_folder);
    auto* sub = new RDB_FOLDER_OBJECT("sub");
    main_folder->append(sub);
    report->set_current_folder(sub);
    EXPECT_EQ(report->get_current_folder(), sub);
    main_folder->clear();  // the current folder is gone: the main folder serves
    EXPECT_EQ(report->get_current_folder(), main_folder);
    // Clearing the main folder destroyed the former sub, so a new one is needed before a current
    // folder can be set again.
    sub = new RDB_FOLDER_OBJECT("sub");
    main_folder->append(sub);
    report->set_current_folder(sub);

    // The registry owns the report from here on; the raw pointer is good until free_report below.
    RDB_REPORT::add_report("top", RDB_REPORT_TYPE_TAW, report);
    RDB_REPORT::add_report("top", RDB_REPORT_TYPE_COMPILE, new RDB_REPORT);
    RDB_REPORT::add_report("other", RDB_REPORT_TYPE_RTM, new RDB_REPORT);
    EXPECT_EQ(RDB_REPORT::get_report("top", RDB_REPORT_TYPE_TAW), report);
    EXPECT_EQ(RDB_REPORT::get_report("other", RDB_REPORT_TYPE_TAW), nullptr);
    EXPECT_EQ(RDB_REPORT::get_report_types("top"),
              (std::vector<RDB_REPORT_TYPE>{RDB_REPORT_TYPE_TAW, RDB_REPORT_TYPE_COMPILE}));

    EXPECT_TRUE(RDB_REPORT::write_report("top", RDB_REPORT_TYPE_TAW));
    RDB_REPORT::write_all_reports("top");
    RDB_REPORT::write_all_reports("");
    // One write comes from write_report and one from each of the two calls of write_all_reports.
    // The report of "other" has a single write, since the call for "top" passes it by.
    EXPECT_EQ(report->get_write_count(), 3);
    EXPECT_EQ(RDB_REPORT::get_report("other", RDB_REPORT_TYPE_RTM)->get_write_count(), 1);

    RDB_REPORT::free_report("top", RDB_REPORT_TYPE_TAW);
    // Freeing a report that is already gone does nothing.
    RDB_REPORT::free_report("top", RDB_REPORT_TYPE_TAW);
    EXPECT_EQ(RDB_REPORT::get_report("top", RDB_REPORT_TYPE_TAW), nullptr);
    EXPECT_EQ(l_expression_of([] { RDB_REPORT::add_report("top", RDB_REPORT_TYPE_TAW, nullptr); }),
              "report != nullptr");
    RDB_REPORT::free_all_reports();
    EXPECT_TRUE(RDB_REPORT::get_report_types("top").empty());

    // The type names are distinct main-folder titles.
    std::set<std::string> names;
    for (RDB_REPORT_TYPE type : {RDB_REPORT_TYPE_PROJECT, RDB_REPORT_TYPE_STA, RDB_REPORT_TYPE_TAW,
                                 RDB_REPORT_TYPE_COMPILE, RDB_REPORT_TYPE_RTM})
        names.insert(rdb_report_type_to_string(type));
    // A set merges equal names, so five entries for five types means no two types share a title.
    EXPECT_EQ(names.size(), 5u);
}

TEST(HostRdb, ReportGeneratorWritesTheTextAtomically)
{
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a pointer to a literal.
    char dir_template[] = "/tmp/rdb_gen_XXXXXX";
    ASSERT_NE(::mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::unique_ptr<RDB_FOLDER_OBJECT> folder = l_sample_folder();
    const std::string path = dir + "/top.rpt";
    ASSERT_TRUE(RDB_REPORT_GEN(folder.get(), "Report for top").write_report_files(path, true));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // The file holds the title, an empty line and then exactly what to_text gives.
    EXPECT_EQ(text.str(), "Report for top\n\n" + folder->to_text());
    // access returns 0 for a file that exists, so any other value here means that no temporary
    // file was left beside the report.
    EXPECT_NE(::access((path + ".tmp").c_str(), F_OK), 0);
    EXPECT_NE(::access((path + ".html").c_str(), F_OK), 0);

    // A missing directory: false, nothing written.
    EXPECT_FALSE(RDB_REPORT_GEN(folder.get(), "t").write_report_files(dir + "/missing/x.rpt", true));
    // A null folder is reported as failure rather than crashing, and no file is created for it.
    EXPECT_FALSE(RDB_REPORT_GEN(nullptr, "t").write_report_files(dir + "/y.rpt", true));
    EXPECT_NE(::access((dir + "/y.rpt").c_str(), F_OK), 0);
    // The file goes first because rmdir removes empty directories only.
    std::remove(path.c_str());
    ::rmdir(dir.c_str());
}

TEST(HostRdb, DesignSessionHoldsTheCompileMainReport)
{
    {
        // The session lives in a block of its own so that it is destroyed before the last check of
        // the test.
        std::unique_ptr<DESIGN_SESSION> session = DESIGN_SESSION::open_empty();
        const std::string& revision = session->facade().get_revision_name();
        RDB_REPORT* report = RDB_REPORT::get_report(revision, RDB_REPORT_TYPE_COMPILE);
        ASSERT_NE(report, nullptr);
        ASSERT_NE(report->get_main_folder(), nullptr);
        EXPECT_EQ(report->get_main_folder()->get_name(), rdb_report_type_to_string(RDB_REPORT_TYPE_COMPILE));
        // An empty design already has a main folder with two children, the legal notice ahead of
        // the summary.
        EXPECT_EQ(l_names(*report->get_main_folder()), (std::vector<std::string>{RDB_LEGAL_STR, "Summary"}));
        EXPECT_EQ(RDB_REPORT::get_report_types(revision), std::vector<RDB_REPORT_TYPE>{RDB_REPORT_TYPE_COMPILE});
    }
    // With the session destroyed, no report may remain registered under this name.
    EXPECT_TRUE(RDB_REPORT::get_report_types("top").empty());
}
