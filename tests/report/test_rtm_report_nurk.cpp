// The recommendation export file: which recommendations become lines, their
// names, counts and directions, the bus merge, names that would break the
// line's fields, and failing writes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/hdb/hdb.h"
#include "host/ver/ver.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_recommendation.h"
#include "rtm/report/rtm_report.h"
#include "tests/support/rtm_test_flow_run.h"
#include "tests/support/rtm_test_support.h"

namespace {

using REC = RTM_RECOMMENDATION;

// A recommendation that answers from its fields.
class FAKE : public RTM_RECOMMENDATION
{
public:
    FAKE(TYPE type, bool ingress, int latency, bool more, std::vector<const HDB_INSTANCE_NAME*> mine,
         std::vector<const HDB_INSTANCE_NAME*> other)
        : RTM_RECOMMENDATION(type),
          m_ingress(ingress),
          m_latency(latency),
          m_more(more)
    {
        // The endpoint index is used directly as the array position, so both enum values have to
        // fit the two-element arrays below.
        m_names[ENDPOINT_MY_DOMAIN] = std::move(mine);
        m_names[ENDPOINT_OTHER_DOMAIN] = std::move(other);
    }
    FAKE(const FAKE&) = default;

    // The text looks like a format directive, and the lines expected from the export do not
    // contain it: they are built from names, count and direction.
    std::string get_string(RTM_FLOW_STATE&, MESSAGE_CLASS, int, bool) override { return "%s"; }
    void get_strings(std::vector<std::string>&, RTM_FLOW_STATE&, MESSAGE_CLASS) override {}
    // Gives a new heap object that the caller owns; the copy constructor copies the name lists,
    // but the instance names themselves stay shared.
    RTM_RECOMMENDATION* clone() const override { return new FAKE(*this); }
    bool is_direction_relevant() const override { return true; }
    int get_latency(RTM_FLOW_STATE&) const override { return m_latency; }
    bool get_might_need_more_latency(RTM_FLOW_STATE&) const override { return m_more; }
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE&) override
    {
        KTL_BOOL_VECTOR out;
        out.resize(1, true);
        return out;
    }
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE&, ENDPOINT_INDEX) override { return {0}; }
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE&, ENDPOINT_INDEX) override { return {}; }
    // An empty list here stands for a side without names, for which the export writes no line.
    std::vector<const HDB_INSTANCE_NAME*> get_inames(RTM_FLOW_STATE&, ENDPOINT_INDEX e) override { return m_names[e]; }
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX e) override { return &m_endpoint[e]; }
    const char* get_type_string() const override { return "Register"; }
    bool is_ingress() const override { return m_ingress; }
    bool is_egress() const override { return !m_ingress; }

private:
    bool m_ingress;
    int m_latency;
    bool m_more;
    std::vector<const HDB_INSTANCE_NAME*> m_names[2];
    RTM_ENDPOINT m_endpoint[2];
};

class RtmReportNurk : public testing::Test, protected RTM_TEST_FLOW_RUN
{
protected:
    const HDB_INSTANCE_NAME* name(const std::string& text, const HDB_INSTANCE_NAME* bus = nullptr)
    {
        // The names live as long as the fixture. Each has its own allocation, so the returned
        // pointers stay valid when the vector grows; recommendations and bus links hold these raw
        // pointers.
        m_names.push_back(std::make_unique<HDB_INSTANCE_NAME>(text));
        if (bus != nullptr) m_names.back()->set_bus_iname(bus);
        return m_names.back().get();
    }
    // Writes the recommendations through a root over one vector leaf and
    // returns the file's lines after the two header lines.
    std::vector<std::string> write(const std::vector<FAKE*>& recs, std::string file = "rtm_recommendations.txt")
    {
        // The root exists for this call alone and takes the leaf as a raw pointer. The
        // recommendations are handed to its classifier, so a caller must not use the same objects
        // in a second write.
        RTM_ROOT_CLASSIFICATION_SCHEME root(new RTM_VECTOR_CLASSIFICATION_SCHEME());
        for (FAKE* rec : recs) root.get_classifier()->classify_recommendation(rec, state());
        state().report()->write_recommendations_report_for_nurk(file, root);
        std::vector<std::string> lines;
        const std::string text = read_text_file(file);
        size_t start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        // Each round moves `start` past a line feed: for "a\nb\n" it goes 0, 2, 4, which is the
        // size. Text after the last line feed would leave it short of the end.
        EXPECT_EQ(start, text.size()) << "the last line ends with a line feed";
        EXPECT_GE(lines.size(), 2u);
        // The check before it does not stop the test, so the size is tested again before the two
        // header lines are read and removed.
        if (lines.size() >= 2) {
            EXPECT_EQ(lines[0], "# The following Skyhop recommendations are generated from");
            EXPECT_EQ(lines[1], "# " + ver_get_full_version(true));
            lines.erase(lines.begin(), lines.begin() + 2);
        }
        return lines;
    }

    std::vector<std::unique_ptr<HDB_INSTANCE_NAME>> m_names;
};

TEST_F(RtmReportNurk, PipeliningRecommendationsBecomeLines)
{
    const HDB_INSTANCE_NAME *a1 = name("a1"), *a2 = name("a2"), *b1 = name("b1"), *b2 = name("b2"), *b3 = name("b3");
    const std::vector<std::string> lines = write({
        // Ingress, latency -2 and maybe more: count 3, own names first, outer.
        new FAKE(REC::ADD_PIPELINE_STAGES, true, -2, true, {a1, a2}, {b1, b2, b3}),
        // Egress: the other side's name first, "IN".
        new FAKE(REC::ADD_PIPELINE_STAGES, false, 1, false, {a1}, {b2}),
        // Another type, or a side without names: nothing.
        new FAKE(REC::USER_PRESERVE, true, 4, false, {a1}, {b1}),
        new FAKE(REC::ADD_PIPELINE_STAGES, true, 2, false, {}, {b1}),
    });
    // A recommendation gives one line for each pair of names: 2 own names and 3 others make 6
    // lines, with the first name varying slowest. The egress one puts b2 ahead of a1 and keeps its
    // latency 1, as it does not ask for more.
    EXPECT_EQ(lines, (std::vector<std::string>{"ADD_REG_BETWEEN\ta1\tb1\t3\tOUT", "ADD_REG_BETWEEN\ta1\tb2\t3\tOUT",
                                               "ADD_REG_BETWEEN\ta1\tb3\t3\tOUT", "ADD_REG_BETWEEN\ta2\tb1\t3\tOUT",
                                               "ADD_REG_BETWEEN\ta2\tb2\t3\tOUT", "ADD_REG_BETWEEN\ta2\tb3\t3\tOUT",
                                               "ADD_REG_BETWEEN\tb2\ta1\t1\tIN"}));
    // Every call rewrites the file.
    EXPECT_TRUE(write({}).empty());
}

TEST_F(RtmReportNurk, BusMergeTakesTheLargestCountPerBusPairAndDirection)
{
    const HDB_INSTANCE_NAME *x = name("x"), *y = name("y");
    const HDB_INSTANCE_NAME *x0 = name("x[0]", x), *x1 = name("x[1]", x), *y0 = name("y[0]", y), *y1 = name("y[1]", y);
    // This makes new objects each time, because those given to the first write were handed to a
    // root that no longer exists at the second.
    auto recs = [&] {
        return std::vector<FAKE*>{new FAKE(REC::ADD_PIPELINE_STAGES, true, 1, false, {x0}, {y0}),
                                  new FAKE(REC::ADD_PIPELINE_STAGES, true, 3, false, {x1}, {y1}),
                                  new FAKE(REC::ADD_PIPELINE_STAGES, false, 2, false, {x0}, {y0})};
    };
    EXPECT_EQ(write(recs()),
              (std::vector<std::string>{"ADD_REG_BETWEEN\tx[0]\ty[0]\t1\tOUT", "ADD_REG_BETWEEN\tx[1]\ty[1]\t3\tOUT",
                                        "ADD_REG_BETWEEN\ty[0]\tx[0]\t2\tIN"}));
    // Set after the first write, so that one shows the unmerged counts: each line has its own, 1,
    // 3 and 2.
    cfg_set_value("rtm_nurk_merge_bus_recommendations", "on");
    // Merging raises counts and drops no line. x[0] to y[0] and x[1] to y[1] belong to the bus
    // pair x and y with direction OUT, so both get max(1, 3) = 3. The IN line is a pair of its own
    // and keeps 2.
    EXPECT_EQ(write(recs()),
              (std::vector<std::string>{"ADD_REG_BETWEEN\tx[0]\ty[0]\t3\tOUT", "ADD_REG_BETWEEN\tx[1]\ty[1]\t3\tOUT",
                                        "ADD_REG_BETWEEN\ty[0]\tx[0]\t2\tIN"}));
}

TEST_F(RtmReportNurk, NamesKeepTheFieldsAndFailedWritesAreErrors)
{
    // A tab separates the fields and a line feed ends the line, so either one in a name would
    // change how the line is read. Each is written as a space, and the changed name is logged.
    const HDB_INSTANCE_NAME *tab = name("a\tb"), *lf = name("c\nd");
    EXPECT_EQ(write({new FAKE(REC::ADD_PIPELINE_STAGES, true, 1, false, {tab}, {lf})}),
              (std::vector<std::string>{"ADD_REG_BETWEEN\ta b\tc d\t1\tOUT"}));
    EXPECT_TRUE(debug_logged_containing("'a b'"));
    EXPECT_TRUE(debug_logged_containing("'c d'"));

    // A file that cannot be opened, and a device that takes no bytes.
    for (const char* path : {"no_such_dir/rtm_recommendations.txt", "/dev/full"}) {
        // Even an empty root writes the two header lines, so /dev/full does receive output. There
        // the open succeeds and the write fails, possibly not before buffered data is flushed, so
        // checking the open alone would miss it.
        RTM_ROOT_CLASSIFICATION_SCHEME root(new RTM_VECTOR_CLASSIFICATION_SCHEME());
        std::string file = path;
        EXPECT_EQ(rtm_internal_error([&] { state().report()->write_recommendations_report_for_nurk(file, root); }),
                  "file")
            << path;
    }
}

}  // namespace
