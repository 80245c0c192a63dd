// The retiming report: rendering one folder holding a table of 1e3 to 1e6
// rows (four cells each, a footer, a Tcl-command cell per hundred rows) to
// the report database's text form, and to its HTML form; and an advice table
// with cells of several lines and links to the text form.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "host/rdb/rdb.h"
#include "host/rdb/rdb_render.h"

namespace {

std::unique_ptr<RDB_FOLDER_OBJECT> l_folder(long rows)
{
    auto folder = std::make_unique<RDB_FOLDER_OBJECT>("Retime Stage");
    RDB_TCL_TABLE_OBJECT* table = rdb_create_rdb_tcl_table("Critical Chain Details");
    table->add_string_row("Path Info", "Register", "Register ID", "Element", RDB_ROW_END);
    for (long r = 0; r < rows; ++r) {
        const std::string id = std::to_string(r);
        if (r % 100 == 0)
            table->add_row({new RDB_TABLE_TCL_CMD_ELEMENT("See " + id, "rpwq_open_report_section \"" + id + "\""),
                            new RDB_TABLE_STRING_ELEMENT("REG"), new RDB_TABLE_STRING_ELEMENT(id),
                            new RDB_TABLE_STRING_ELEMENT("top|block|reg_" + id + "|q")});
        else
            table->add_string_row(r % 7 == 0 ? "Long Path (Critical)" : "", "REG", id, "top|block|reg_" + id + "|q",
                                  RDB_ROW_END);
    }
    table->set_footer("- Fmax/Slack: estimated performance\nNote: rows < 1 & > 0");
    folder->append(table);
    return folder;
}

void BM_RenderFolderText(benchmark::State& state)
{
    const std::unique_ptr<RDB_FOLDER_OBJECT> folder = l_folder(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = rdb_render_text(*folder);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["ns_per_row"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderFolderText)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

void BM_RenderFolderHtml(benchmark::State& state)
{
    const std::unique_ptr<RDB_FOLDER_OBJECT> folder = l_folder(state.range(0));
    for (auto _ : state) {
        const std::string html = rdb_render_html(*folder, "Retime report");
        benchmark::DoNotOptimize(html.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderFolderHtml)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond);

// An advice table: one-column rows of which every fourth is a text of three
// lines and every tenth a handbook link, rendered as text with the links
// resolved (the --report text form).
void BM_RenderAdviceText(benchmark::State& state)
{
    auto folder = std::make_unique<RDB_FOLDER_OBJECT>("Retiming Limit Details");
    RDB_TCL_TABLE_OBJECT* table = rdb_create_rdb_tcl_table("Recommendations for Critical Chain");
    table->add_string_row("Recommendation", RDB_ROW_END);
    for (long r = 0; r < state.range(0); ++r) {
        const std::string id = std::to_string(r);
        if (r % 10 == 0)
            table->add_string_row("   Refer to <a href=\"book.html#s" + id + "\">Section " + id +
                                      "</a> in the <i>Handbook</i> for more information.",
                                  RDB_ROW_END);
        else if (r % 4 == 0)
            table->add_string_row(
                "Node top|reg_" + id + " restricts retiming.\n   Reduce the delay\n  or insert stages", RDB_ROW_END);
        else
            table->add_string_row("  top|block|reg_" + id + "|q", RDB_ROW_END);
    }
    folder->append(table);
    const RDB_LINK_RESOLVER links = [](const std::string& address) { return "/opt/rtm/bin/handbook/" + address; };
    for (auto _ : state) {
        const std::string text = rdb_render_text(*folder, links);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenderAdviceText)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

}  // namespace
