// The classification tree, merged bus recommendations and the report
// visitors, on hand-made recommendations that answer from their fields.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/hdb/hdb.h"
#include "host/rdb/rdb.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_ksf.h"
#include "rtm/constraint_graph/rtm_rbf_edge.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/recommendations/rtm_classification.h"
#include "rtm/recommendations/rtm_merged_recommendation.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "rtm/recommendations/rtm_recommendation_visitors.h"
#include "tests/support/rtm_test_constraint_run.h"
#include "tests/support/rtm_test_graphs.h"
#include "tests/support/rtm_test_support.h"

namespace {

using REC = RTM_RECOMMENDATION;

// A recommendation that answers from its fields; counts live instances.
class FAKE : public RTM_RECOMMENDATION
{
public:
    // Goes up in the constructor and in clone(), down in the destructor, so after a test it must
    // be back at 0: a positive rest is a leak, a negative one a double delete.
    static int s_live;

    explicit FAKE(int id, TYPE type = USER_PRESERVE) : RTM_RECOMMENDATION(type), m_id(id) { ++s_live; }
    // The defaulted copy does not touch s_live; clone() does the counting for it. A copy made any
    // other way would still be subtracted by the destructor and push the count below the true
    // number.
    FAKE(const FAKE& other) = default;
    ~FAKE() override { --s_live; }

    // Returns the text with its %s still in place. The code under test fills it in, which is how
    // "Fix %s" becomes "Fix bus a (8 signals)" or "Fix 2 Registers" in the expectations below.
    std::string get_string(RTM_FLOW_STATE&, MESSAGE_CLASS, int, bool) override { return m_text; }
    void get_strings(std::vector<std::string>& out, RTM_FLOW_STATE&, MESSAGE_CLASS) override
    {
        out.insert(out.end(), m_strings.begin(), m_strings.end());
    }
    RTM_RECOMMENDATION* clone() const override
    {
        ++s_live;
        return new FAKE(*this);
    }
    bool is_direction_relevant() const override { return m_direction; }
    int get_latency(RTM_FLOW_STATE&) const override { return m_latency; }
    bool get_might_need_more_latency(RTM_FLOW_STATE&) const override { return false; }
    // Builds a flag per super clock transfer from m_supercts. The vector has four entries, so
    // indexes in m_supercts have to stay within 0 to 3; {0, 2} gives true, false, true, false.
    KTL_BOOL_VECTOR get_relevant_supercts(RTM_FLOW_STATE&) override
    {
        KTL_BOOL_VECTOR out;
        out.resize(4, false);
        for (int s : m_supercts) out.set(static_cast<unsigned int>(s));
        return out;
    }
    // The answer depends on the transfer set on this copy at the time of the call. With
    // m_no_domains_in = 1, the copy for transfer 0 still has its domains while the one for
    // transfer 1 has none and gets dropped at the domain level.
    std::vector<int> get_relevant_domains(RTM_FLOW_STATE&, ENDPOINT_INDEX e) override
    {
        if (m_superct == m_no_domains_in) return {};
        return m_domains[e];
    }
    std::vector<RNL_NODE_P> get_rnl_nodes(RTM_FLOW_STATE&, ENDPOINT_INDEX) override { return {}; }
    std::vector<const HDB_INSTANCE_NAME*> get_inames(RTM_FLOW_STATE&, ENDPOINT_INDEX e) override { return m_names[e]; }
    // Pairs every name of the side with the same m_node, so names can be varied freely while one
    // node stands behind them all.
    std::vector<std::pair<RNL_NODE_P, const HDB_INSTANCE_NAME*>> get_node_iname_pairs(RTM_FLOW_STATE&,
                                                                                      ENDPOINT_INDEX e) override
    {
        std::vector<std::pair<RNL_NODE_P, const HDB_INSTANCE_NAME*>> out;
        for (const HDB_INSTANCE_NAME* n : m_names[e]) out.emplace_back(m_node, n);
        return out;
    }
    // Hands out the address of the own member, so a test can set an instance on the endpoint and
    // the code under test sees it.
    RTM_ENDPOINT* get_endpoint(ENDPOINT_INDEX e) override { return &m_endpoint[e]; }
    const char* get_type_string() const override { return m_type_string; }
    bool is_ingress() const override { return m_ingress; }
    bool is_egress() const override { return m_egress; }
    // Built from the id alone, so a clone has the same hash as its original.
    std::string hash(RTM_FLOW_STATE&) override { return "h" + std::to_string(m_id); }
    std::vector<std::string> get_iname_based_strings(RTM_FLOW_STATE&, ENDPOINT_INDEX) override
    {
        return m_iname_strings;
    }

    int m_id;
    std::string m_text = "Fix %s";
    std::vector<std::string> m_strings;
    bool m_direction = false;
    bool m_ingress = false;
    bool m_egress = false;
    int m_latency = 0;
    std::vector<int> m_supercts{0};
    // Index 0 is the own side and index 1 the other side, as in m_names. By default the two sides
    // have different domains, 1 and 2.
    std::vector<int> m_domains[2] = {{1}, {2}};
    // The default equals none of the transfer indexes used in these tests, so domains are withheld
    // only where a test sets this field.
    int m_no_domains_in = -7;
    // Borrowed pointers. The names belong to a name table or to locals of the test, and the
    // destructor leaves them alone.
    std::vector<const HDB_INSTANCE_NAME*> m_names[2];
    RNL_NODE_P m_node;
    std::vector<std::string> m_iname_strings;
    const char* m_type_string = "Register";
    RTM_ENDPOINT m_endpoint[2];
};
int FAKE::s_live = 0;

// Writes the walk as lines: "+<key id>" per group, "<id>" per leaf entry.
class RECORDER : public RTM_CLASSIFIER_VISITOR
{
public:
    // Merged recommendations have to be tried first, because they are not FAKEs and the
    // static_cast further down would be wrong for them. One is written as "M" and the id of its
    // first member, so it needs at least one member.
    void visit_recommendation(RTM_RECOMMENDATION* rec) override
    {
        if (auto* m = dynamic_cast<RTM_MERGED_RECOMMENDATION*>(rec)) {
            m_lines.push_back("M" + std::to_string(static_cast<FAKE*>(m->get_recommendations()[0])->m_id));
            return;
        }
        auto* f = static_cast<FAKE*>(rec);
        // The transfer after the @ tells a clone from its original, since both carry the same id.
        m_lines.push_back(std::to_string(f->m_id) + "@" + std::to_string(f->get_superct()));
    }
    // The key is the recommendation that opened the group. It need not be in a leaf below: a
    // dropped recommendation can still show up here.
    void start_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER*, RTM_RECOMMENDATION_CLASSIFIER*,
                                RTM_RECOMMENDATION* key) override
    {
        m_lines.push_back("+" + std::to_string(static_cast<FAKE*>(key)->m_id));
    }
    void end_visit_classifier(RTM_RECOMMENDATION_CLASSIFIER*, RTM_RECOMMENDATION_CLASSIFIER*,
                              RTM_RECOMMENDATION*) override
    {
        // Closing each group with its own line makes the nesting readable from a flat list, so
        // that a sibling group cannot be mistaken for a child.
        m_lines.push_back("-");
    }
    std::vector<std::string> m_lines;
};

using STRINGS = std::vector<std::string>;
using DOMAIN_MY = RTM_DOMAIN_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;

// A bus of `width` bits named "<bus>[i]" in `names`.
std::vector<const HDB_INSTANCE_NAME*> l_bus(HDB_NAME_TABLE& names, const std::string& name, int width)
{
    // The bus itself is a name of its own, and each bit points to it through set_bus_iname. Bit
    // names alone, such as "a[3]", would leave the bits without that link.
    HDB_INSTANCE_NAME* b = names.get_or_create(name);
    std::vector<const HDB_INSTANCE_NAME*> bits;
    for (int i = 0; i < width; ++i) {
        HDB_INSTANCE_NAME* bit = names.get_or_create(name + "[" + std::to_string(i) + "]");
        bit->set_bus_iname(b);
        bits.push_back(bit);
    }
    // Runs after all bits are linked. The signal counts in the expected texts come from this
    // width: a single bit of an 8-bit bus is reported as 8 signals.
    names.derive_buses();
    return bits;
}

class RtmClassification : public ::testing::Test, protected RTM_TEST_HOST_NETLIST
{
protected:
    RtmClassification() : RTM_TEST_HOST_NETLIST(false) {}
    // Runs after the test body has destroyed its locals, so trees and leaves held there are
    // already gone and must have deleted each FAKE exactly once.
    void TearDown() override { EXPECT_EQ(FAKE::s_live, 0); }

    // root -> super clock transfer -> domain (own side) -> vector leaf
    static RTM_ROOT_CLASSIFICATION_SCHEME* superct_domain_tree()
    {
        // The schemes are chained from the bottom up, and each parent takes over its child.
        // Deleting the returned root therefore frees the whole chain, and the caller has nothing
        // else to delete.
        auto* domain = new DOMAIN_MY;
        domain->set_child_scheme(new RTM_VECTOR_CLASSIFICATION_SCHEME);
        auto* superct = new RTM_SUPERCT_CLASSIFICATION_SCHEME;
        superct->set_child_scheme(domain);
        return new RTM_ROOT_CLASSIFICATION_SCHEME(superct);
    }

    RTM_FLOW_STATE fs;
};

TEST_F(RtmClassification, CopiesPerTransferAndOncePerGroup)
{
    SCOPED_OPTION option(RTM_CFG::RTM_ENABLE_RECOMMENDATION_DEV_ASSERT, false);
    std::unique_ptr<RTM_ROOT_CLASSIFICATION_SCHEME> root(superct_domain_tree());
    auto* both = new FAKE(1);
    both->m_supercts = {0, 2};
    auto* preset = new FAKE(2);
    preset->m_supercts = {0, 2};
    // With a transfer already set, the recommendation is filed under that one alone, although its
    // flags name both 0 and 2. It takes no clone.
    preset->set_superct(2);
    // Two equal domains: the second copy goes to the group that already got one.
    auto* twice = new FAKE(3);
    // Three domain entries but two groups, 1 and 4, so one original and one clone are enough.
    // Filing a copy per entry would put id 3 twice into the group of domain 1 and raise the live
    // count to 6.
    twice->m_domains[0] = {1, 1, 4};
    EXPECT_TRUE(root->get_classifier()->classify_recommendation(both, fs));
    EXPECT_TRUE(root->get_classifier()->classify_recommendation(preset, fs));
    EXPECT_TRUE(root->get_classifier()->classify_recommendation(twice, fs));
    EXPECT_EQ(FAKE::s_live, 5);  // both twice, preset once, twice twice

    RECORDER walk;
    root->get_classifier()->accept_visitor(walk);
    // In transfer 0, id 1 opens both the transfer and the group of domain 1, where id 3 joins it;
    // id 3 then opens the group of domain 4. In transfer 2 the copy of id 1 is again the key and
    // is followed by the preset id 2.
    EXPECT_EQ(walk.m_lines, (STRINGS{"+1", "+1", "1@0", "3@0", "-", "+3", "3@0", "-", "-",  //
                                     "+1", "+1", "1@2", "2@2", "-", "-"}));
    root.reset();
}

TEST_F(RtmClassification, ChildrenInCreationOrderAndTieBreaks)
{
    std::unique_ptr<RTM_ROOT_CLASSIFICATION_SCHEME> root(superct_domain_tree());
    // Same domain: not ingress first, then ingress (which orders first in
    // the index), then a direction-relevant one; one more of the first kind.
    const bool kinds[][2] = {{false, false}, {true, true}, {true, false}, {false, false}};
    // The first flag of a pair is the direction relevance, the second is ingress. So ids 0 and 3
    // are plain, id 1 is direction relevant and ingress, and id 2 is direction relevant but not
    // ingress.
    for (int i = 0; i < 4; ++i) {
        auto* r = new FAKE(i);
        r->m_ingress = kinds[i][1];
        r->m_direction = kinds[i][0];
        root->get_classifier()->classify_recommendation(r, fs);
    }
    RECORDER walk;
    root->get_classifier()->accept_visitor(walk);
    // The outer +0 is the transfer. Below it the one domain splits into three groups, keyed by 0,
    // 1 and 2; id 3 joins the first. The ingress group stays second, so the walk follows creation
    // and not the order of the index.
    EXPECT_EQ(walk.m_lines, (STRINGS{"+0", "+0", "0@0", "3@0", "-", "+1", "1@0", "-", "+2", "2@0", "-", "-"}));
}

TEST_F(RtmClassification, HashFilterKeepsMatchesOfItsTransfer)
{
    // Passed to the tree by address and declared before it, so the set is still there when the
    // tree is destroyed.
    RTM_ROOT_CLASSIFICATION_SCHEME::HASH_SET hashes;
    hashes.insert("h1");
    hashes.insert("h2");
    RTM_ROOT_CLASSIFICATION_SCHEME root;
    root.set_superct_filter(1);
    root.set_hash_filter(&hashes);
    root.set_child_scheme(new RTM_VECTOR_CLASSIFICATION_SCHEME);

    auto* matched = new FAKE(1);
    // Has a known hash and transfer 1 among its own, so it is kept. The filter also settles its
    // transfer: it ends up at 1 without a copy for transfer 0.
    matched->m_supercts = {0, 1};
    auto* other_transfer = new FAKE(2);
    // Its hash h2 is in the set, but it does not belong to transfer 1, so a matching hash alone is
    // not enough.
    other_transfer->m_supercts = {0};
    auto* unknown = new FAKE(3);
    unknown->m_supercts = {1};
    auto* already = new FAKE(4);
    // No transfers, and h4 is not in the set: the mark set beforehand is enough to let it through.
    // No transfer is chosen for it, hence RTM_UNSET in the walk.
    already->m_supercts = {};
    already->set_hash_matched(true);
    EXPECT_TRUE(root.get_classifier()->classify_recommendation(matched, fs));
    // A false return means the recommendation was not filed, but the tree has taken it all the
    // same. The test does not delete it, and TearDown checks that it is gone.
    EXPECT_FALSE(root.get_classifier()->classify_recommendation(other_transfer, fs));
    EXPECT_FALSE(root.get_classifier()->classify_recommendation(unknown, fs));
    EXPECT_TRUE(root.get_classifier()->classify_recommendation(already, fs));
    EXPECT_EQ(matched->get_superct(), 1);
    EXPECT_TRUE(matched->is_hash_matched());

    RECORDER walk;
    root.get_classifier()->accept_visitor(walk);
    // There are no "+" lines because the root opens no group of its own and the leaf hangs
    // directly below it.
    EXPECT_EQ(walk.m_lines, (STRINGS{"1@1", "4@" + std::to_string(RTM_UNSET)}));
    EXPECT_EQ(root.get_classifier()->get_sub_classifier()->get_deep_count(), 2);
}

// Dropped recommendations stay alive while they are keys, and go with the tree.
TEST_F(RtmClassification, DroppedRecommendationsAreOwned)
{
    SCOPED_OPTION option(RTM_CFG::RTM_ENABLE_RECOMMENDATION_DEV_ASSERT, false);
    std::unique_ptr<RTM_ROOT_CLASSIFICATION_SCHEME> root(superct_domain_tree());
    auto* no_domain = new FAKE(1);  // key of transfer 0, dropped at the domain level
    no_domain->m_domains[0] = {};
    auto* clone_dropped = new FAKE(2);  // its clone for transfer 1 is dropped there
    clone_dropped->m_supercts = {0, 1};
    clone_dropped->m_no_domains_in = 1;
    // The recommendation opens transfer 0 and is dropped one level further down, so the result is
    // false. It cannot be deleted at that point, because later recommendations are compared with
    // it as the key of that group.
    EXPECT_FALSE(root->get_classifier()->classify_recommendation(no_domain, fs));
    // True as soon as one of the copies reaches a leaf: the one for transfer 0 does, the one for
    // transfer 1 does not.
    EXPECT_TRUE(root->get_classifier()->classify_recommendation(clone_dropped, fs));
    // Compared with both dropped keys.
    auto* again = new FAKE(3);
    again->m_supercts = {0, 1};
    EXPECT_TRUE(root->get_classifier()->classify_recommendation(again, fs));
    // One for id 1, two for id 2 and two for id 3. The two dropped objects are included, since
    // they still serve as keys.
    EXPECT_EQ(FAKE::s_live, 5);

    RECORDER walk;
    root->get_classifier()->accept_visitor(walk);
    // Id 1 still heads transfer 0 without being listed in a leaf. In transfer 1 the key is the
    // dropped copy of id 2, while the domain below it was opened by id 3, the first to get that
    // far.
    EXPECT_EQ(walk.m_lines, (STRINGS{"+1", "+2", "2@0", "3@0", "-", "-", "+2", "+3", "3@1", "-", "-"}));
    // Has to free the dropped objects as well as the filed ones; the count goes from 5 to 0.
    root->get_classifier()->clear_recommendations();
    EXPECT_EQ(FAKE::s_live, 0);
    // The tree can be filled again after clearing. Left-over pointers to deleted keys would be
    // compared with this recommendation here.
    root->get_classifier()->classify_recommendation(new FAKE(4), fs);
    root.reset();
}

TEST_F(RtmClassification, FilterFindingNothingWarnsWhenAssertionsAreOff)
{
    std::unique_ptr<RTM_ROOT_CLASSIFICATION_SCHEME> root(superct_domain_tree());
    auto* none = new FAKE(1);
    none->m_supercts = {};
    // rtm_internal_error runs the call and returns the text of the error it raises, so the
    // expectation checks the wording as well as the failure.
    const std::string text = rtm_internal_error([&] { root->get_classifier()->classify_recommendation(none, fs); });
    EXPECT_EQ(text, "Did not find any relevant supercts for recommendation of type 2.");
    delete none;  // the error ended the call before anyone took it
}

TEST_F(RtmClassification, ContextsDescriptorsAndChainErrors)
{
    FAKE key(1);
    // Starts non-empty to show that the context string replaces what was there instead of adding
    // to it. The same string is reused below for that reason.
    std::string out = "x";
    RTM_TYPE_CLASSIFICATION_SCHEME type;
    type.set_child_scheme(new RTM_VECTOR_CLASSIFICATION_SCHEME);
    std::unique_ptr<RTM_RECOMMENDATION_CLASSIFIER> t(type.create_classifier());
    EXPECT_TRUE(t->get_context_string(out, &key, fs));
    EXPECT_EQ(out, "");
    // The type level has no descriptor, not even for a count of 3.
    t->get_descriptor_string(out, &key, 3);
    EXPECT_EQ(out, "");

    RTM_SUPERCT_CLASSIFICATION_SCHEME superct;
    superct.set_child_scheme(new RTM_VECTOR_CLASSIFICATION_SCHEME);
    std::unique_ptr<RTM_RECOMMENDATION_CLASSIFIER> s(superct.create_classifier());
    EXPECT_FALSE(s->get_context_string(out, &key, fs));
    EXPECT_EQ(out, " for <SUPERCT_TEXT_TEMPLATE>");

    RTM_INSTANCE_CLASSIFICATION_SCHEME<REC::ENDPOINT_OTHER_DOMAIN> instance;
    instance.set_child_scheme(new RTM_VECTOR_CLASSIFICATION_SCHEME);
    std::unique_ptr<RTM_RECOMMENDATION_CLASSIFIER> i(instance.create_classifier());
    // The count picks the word form: 1 gives the singular, and 0 takes the plural.
    i->get_descriptor_string(out, &key, 1);
    EXPECT_EQ(out, " (1 Instance)");
    i->get_descriptor_string(out, &key, 0);
    EXPECT_EQ(out, " (0 Instances)");
    HDB_INSTANCE_NAME top("top");
    HDB_INSTANCE_NAME port("in_a", &top);
    port.set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_INPUT);
    key.get_endpoint(REC::ENDPOINT_OTHER_DOMAIN)->set_instance(&port);
    key.m_direction = true;  // not ingress: the other side is the from side
    EXPECT_FALSE(i->get_context_string(out, &key, fs));
    EXPECT_EQ(out, " from " + key.get_endpoint(REC::ENDPOINT_OTHER_DOMAIN)->get_instance_string());

    RTM_DOMAIN_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN> childless;
    // A scheme can exist without a child, but it cannot create a classifier until it has one. The
    // delete would matter only if the call returned.
    EXPECT_EQ(rtm_internal_error([&] { delete childless.create_classifier(); }), "m_child_scheme");
    // A refused child stays the caller's.
    std::unique_ptr<RTM_CLASSIFICATION_SCHEME> extra(new RTM_VECTOR_CLASSIFICATION_SCHEME);
    // A scheme takes one child, and a second is refused rather than swapped in. Passing
    // extra.get() keeps the unique_ptr as owner, which is right because the refused call does not
    // take it over.
    EXPECT_EQ(rtm_internal_error([&] { type.set_child_scheme(extra.get()); }), "!m_child_scheme");
    EXPECT_EQ(rtm_internal_error([&] { childless.set_child_scheme(nullptr); }), "child_scheme");
    RTM_ROOT_CLASSIFICATION_SCHEME root(new RTM_VECTOR_CLASSIFICATION_SCHEME);
    // Root and vector leaf form no groups with a label, so asking them for one is an error and not
    // an empty string.
    EXPECT_EQ(rtm_internal_error([&] { root.get_classifier()->get_context_string(out, &key, fs); }),
              "Shouldn't be asked for context of root");
    EXPECT_EQ(rtm_internal_error([&] { root.get_classifier()->get_descriptor_string(out, &key, 1); }),
              "Shouldn't be asked for descriptor of root");
    EXPECT_EQ(
        rtm_internal_error([&] { root.get_classifier()->get_sub_classifier()->get_context_string(out, &key, fs); }),
        "Shouldn't be asked for context of vector.");
    // Without a child scheme the root has no classifier to hand out, and the request itself fails.
    RTM_ROOT_CLASSIFICATION_SCHEME empty;
    EXPECT_EQ(rtm_internal_error([&] { empty.get_classifier(); }), "m_classifier");
}

// Registers group by type text, then by slot (or node) id.
TEST_F(RtmClassification, RegisterLevelOrdersBySlotAndRefusesOtherKinds)
{
    using REGISTER = RTM_REGISTER_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;
    const REGISTER::COMP_OP less;
    RTM_EDGE_RECOMMENDATION e5(REC::RETIMING_OFF, 5), e7(REC::RETIMING_OFF, 7), e5b(REC::LATCH, 5);
    // The comparison is tested in both directions because a strict order needs it: less one way
    // only for different slots, and less in neither direction for members of one group.
    EXPECT_TRUE(less(&e5, &e7));
    EXPECT_FALSE(less(&e7, &e5));
    EXPECT_FALSE(less(&e5, &e5b));  // one group: same type text and slot
    EXPECT_FALSE(less(&e5b, &e5));

    FAKE plain(1), direction(2);
    direction.m_direction = true;
    // A FAKE is none of the kinds that the register level can order, so even comparing it with
    // itself is refused.
    EXPECT_EQ(rtm_internal_error([&] { less(&plain, &plain); }), "Unknown recommendation type");
    // The first operand decides which kind is expected, and the second has to be of that same
    // kind.
    EXPECT_EQ(rtm_internal_error([&] { less(&e5, &plain); }), "er2 != nullptr");
    // The direction check comes before the look at the kind. Otherwise this pair would fail with
    // "Unknown recommendation type", as the plain pair does above.
    EXPECT_EQ(rtm_internal_error([&] { less(&plain, &direction); }),
              "!r1->is_direction_relevant() && !r2->is_direction_relevant()");

    REGISTER scheme;
    scheme.set_child_scheme(new RTM_VECTOR_CLASSIFICATION_SCHEME);
    std::unique_ptr<RTM_RECOMMENDATION_CLASSIFIER> level(scheme.create_classifier());
    // Held by the test, because the error ends the call before the level takes the recommendation.
    // The level needs exactly one name on the own side, and here there are two.
    std::unique_ptr<FAKE> two_names(new FAKE(3));
    HDB_INSTANCE_NAME a("a"), b("b");
    two_names->m_names[0] = {&a, &b};
    EXPECT_EQ(rtm_internal_error([&] { level->classify_recommendation(two_names.get(), fs); }),
              "r->get_inames(s, EP).size() == 1");
}

// --- Merged recommendations ------------------------------------------------------------------

class RtmMergedRecommendation : public RtmClassification
{
protected:
    // A bus of `width` bits named "<bus>[i]".
    std::vector<const HDB_INSTANCE_NAME*> bus(const std::string& name, int width)
    {
        return l_bus(m_names, name, width);
    }

    // Belongs to the fixture object and so outlives the leaves and merged recommendations that the
    // test bodies create.
    HDB_NAME_TABLE m_names;
};

TEST_F(RtmMergedRecommendation, StripBusPorts)
{
    struct CASE
    {
        // The result is the position where the name was cut, or 0 if nothing was. Whatever follows
        // the cut bracket goes too: "m|q[12]x~_Duplicate" is cut at 3 and leaves "m|q". Without
        // last_only a run of adjacent brackets goes as a whole, so "a[3][4]" is cut at 1, but in
        // "a[2]b[5]" the b ends the run and only "[5]" goes. A non-numeric index such as "[b]"
        // stays.
        const char* name;
        bool last_only;
        const char* stripped;
        int pos;
    };
    const CASE cases[] = {
        {"a[3][4]", false, "a", 1},           {"a[3][4]", true, "a[3]", 4},
        {"x[3]~_Duplicate_1", false, "x", 1}, {"m|q[12]x~_Duplicate", true, "m|q", 3},
        {"a[b]", false, "a[b]", 0},           {"plain", false, "plain", 0},
        {"a[2]b[5]", false, "a[2]b", 5},
    };
    for (const CASE& c : cases) {
        // The function shortens its argument in place, so each case works on a copy.
        std::string name = c.name;
        EXPECT_EQ(RTM_MERGED_RECOMMENDATION::strip_bus_ports(name, c.last_only), c.pos) << c.name;
        EXPECT_EQ(name, c.stripped) << c.name;
    }
}

TEST_F(RtmMergedRecommendation, WholeBusWithoutDirection)
{
    const std::vector<const HDB_INSTANCE_NAME*> a = bus("a", 8);
    RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME scheme;
    // Once with all 8 bits and once with bit 3 alone. Both must read as the whole bus, because
    // without a direction a member stands for its bus.
    for (int n : {8, 1}) {
        std::unique_ptr<RTM_RECOMMENDATION_CLASSIFIER> leaf(scheme.create_classifier());
        for (int i = 0; i < n; ++i) {
            auto* r = new FAKE(i);
            r->m_names[0] = {a[n == 1 ? 3 : i]};
            leaf->classify_recommendation(r, fs);
        }
        auto* merging = static_cast<RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER*>(leaf.get());
        ASSERT_EQ(merging->get_merged(false).size(), 1u);
        RTM_MERGED_RECOMMENDATION* m = merging->get_merged(false)[0];
        EXPECT_EQ(m->get_num_signals(), 8) << n;
        STRINGS texts;
        m->get_strings(texts, fs, REC::RECOMMENDATION_MESSAGE);
        EXPECT_EQ(texts, (STRINGS{"Fix bus a (8 signals)"})) << n;
        // The deep count is the number of recommendations filed, 8 or 1, and is independent of the
        // signal count, which is 8 in both rounds.
        EXPECT_EQ(leaf->get_deep_count(), n);
    }
}

TEST_F(RtmMergedRecommendation, OwnMergedRecommendationPerUnregisteredBlock)
{
    const std::vector<const HDB_INSTANCE_NAME*> d = bus("d", 2);
    RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER leaf(true);
    for (int i = 0; i < 2; ++i) {
        auto* r = new FAKE(i, REC::UNREGISTERED_DSP);
        r->m_type_string = "DSP Block";
        r->m_names[0] = {d[static_cast<size_t>(i)]};
        leaf.classify_recommendation(r, fs);
    }
    // Two blocks of the same type, latency and bus would share one merged recommendation if they
    // were ordinary registers. For this type each keeps its own, so the same text appears twice,
    // with the type string ahead of the bus.
    ASSERT_EQ(leaf.get_merged(false).size(), 2u);
    STRINGS texts;
    for (RTM_MERGED_RECOMMENDATION* m : leaf.get_merged(false)) m->get_strings(texts, fs, REC::RECOMMENDATION_MESSAGE);
    EXPECT_EQ(texts, (STRINGS{"Fix DSP Block bus d (2 signals)", "Fix DSP Block bus d (2 signals)"}));
}

// Non-direction-relevant merged recommendations at latencies 2 and 1 naming
// bus a: a stays only at latency 2; latency 0 never takes part.
TEST_F(RtmMergedRecommendation, HigherLatencyKeepsTheBus)
{
    const std::vector<const HDB_INSTANCE_NAME*> a = bus("a", 4);
    const std::vector<const HDB_INSTANCE_NAME*> b = bus("b", 2);
    RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER leaf(true);
    const struct
    {
        int latency;
        const HDB_INSTANCE_NAME* name;
    } recs[] = {{0, a[0]}, {1, a[1]}, {1, b[0]}, {2, a[2]}};
    int id = 0;
    // Filed with rising latency, so the walk in the opposite order below shows that the leaf sorts
    // by latency, highest first.
    for (const auto& c : recs) {
        auto* r = new FAKE(id++);
        r->m_latency = c.latency;
        r->m_names[0] = {c.name};
        leaf.classify_recommendation(r, fs);
    }
    RECORDER order;
    leaf.accept_visitor(order);
    EXPECT_EQ(order.m_lines, (STRINGS{"M3", "M1", "M0"}));
    STRINGS texts;
    for (RTM_MERGED_RECOMMENDATION* m : leaf.get_merged(false)) m->get_strings(texts, fs, REC::RECOMMENDATION_MESSAGE);
    // Latency 2 keeps bus a, so latency 1 is left with bus b although a[1] was filed there. The
    // last text belongs to latency 0, which still names bus a because it neither takes nor loses
    // names.
    EXPECT_EQ(texts, (STRINGS{"Fix bus a (4 signals)", "Fix bus b (2 signals)", "Fix bus a (4 signals)"}));
    // 4 for bus a plus 2 for bus b: the width of a is still counted here although the text no
    // longer names it.
    EXPECT_EQ(leaf.get_merged(false)[1]->get_num_signals(), 6);  // only ingress names lose their width
}

TEST_F(RtmMergedRecommendation, MergedRecommendationAnswersOnlyForItsMembers)
{
    FAKE base(1);
    // The constructor argument serves as a model and does not become a member, nor is it deleted
    // with the merged recommendation; that is why it can live on the stack. Members come in
    // through add_recommendation.
    RTM_MERGED_RECOMMENDATION merged(&base);
    EXPECT_EQ(rtm_internal_error([&] { merged.get_latency(fs); }), "!m_recommendations.empty()");
    EXPECT_EQ(rtm_internal_error([&] { merged.hash(fs); }), "I should never be here.");
    EXPECT_EQ(rtm_internal_error([&] { merged.get_type_string(); }), "I should never be here.");
    STRINGS texts;
    // Without members the result is an empty list, whereas get_latency fails, since it has to ask
    // a member.
    merged.get_strings(texts, fs, REC::RECOMMENDATION_MESSAGE);
    EXPECT_TRUE(texts.empty());
}

TEST_F(RtmMergedRecommendation, CloneOwnsItsOwnMembers)
{
    const std::vector<const HDB_INSTANCE_NAME*> a = bus("a", 2);
    auto* r = new FAKE(1);
    r->m_names[0] = {a[0]};
    std::unique_ptr<RTM_MERGED_RECOMMENDATION> merged(new RTM_MERGED_RECOMMENDATION(r));
    // From here on the merged recommendation owns r, which is both its model and its member, and
    // must delete it just once.
    merged->add_recommendation(r, fs, true);
    std::unique_ptr<RTM_RECOMMENDATION> copy(merged->clone());
    // The original goes before the copy is read. Shared members would be dangling by now, and
    // s_live would not return to 0 in TearDown.
    merged.reset();
    STRINGS texts;
    copy->get_strings(texts, fs, REC::RECOMMENDATION_MESSAGE);
    EXPECT_EQ(texts, (STRINGS{"Fix bus a (2 signals)"}));
    copy.reset();
}

// Direction-relevant texts read the user settings of the nodes: a run.
class RtmMergedDirectionRelevant : public ::testing::Test
{
protected:
    // Built once and shared by the tests of this suite, so a change made to its state would be
    // seen by the tests that follow.
    static void SetUpTestSuite() { s_run = new RTM_TEST_CONSTRAINT_RUN("s27", false); }
    static void TearDownTestSuite()
    {
        delete s_run;
        s_run = nullptr;
    }
    void TearDown() override { EXPECT_EQ(FAKE::s_live, 0); }

    static RTM_FLOW_STATE& fs() { return s_run->state(); }
    static RNL_NODE_P some_node()
    {
        // Node ids can have gaps, so the first one present among 0 to 99 is taken.
        for (int id = 0; id < 100; ++id) {
            RNL_NODE_P node = fs().rnl_netlist()->find_node(id);
            if (node.is_present()) return node;
        }
        // ADD_FAILURE records the failure and goes on, which a function with a return value needs;
        // the fatal macros return without a value.
        ADD_FAILURE() << "no node";
        return RNL_NODE_P();
    }
    std::vector<const HDB_INSTANCE_NAME*> bus(const std::string& name, int width)
    {
        return l_bus(m_names, name, width);
    }
    // For ingress the own name is the from side of the connection, otherwise it is the to side.
    // The caller has to pass the result on to an owner, since nothing here keeps it.
    FAKE* path(int id, bool ingress, int latency, const HDB_INSTANCE_NAME* mine, const HDB_INSTANCE_NAME* other)
    {
        auto* r = new FAKE(id, REC::ADD_PIPELINE_STAGES);
        r->m_direction = true;
        r->m_ingress = ingress;
        r->m_egress = !ingress;
        r->m_latency = latency;
        r->m_text = "Added up to " + std::to_string(latency) + " pipeline stages in %s";
        r->m_names[0] = {mine};
        r->m_names[1] = {other};
        // Has to be a real node of the run, because the texts look up the user settings of this
        // node.
        r->m_node = some_node();
        return r;
    }

    static RTM_TEST_CONSTRAINT_RUN* s_run;
    HDB_NAME_TABLE m_names;
};
RTM_TEST_CONSTRAINT_RUN* RtmMergedDirectionRelevant::s_run = nullptr;

TEST_F(RtmMergedDirectionRelevant, BusRangesOnlyWhenCollapsed)
{
    const std::vector<const HDB_INSTANCE_NAME*> x = bus("x", 8);
    const std::vector<const HDB_INSTANCE_NAME*> y = bus("y", 8);
    const struct
    {
        // Passed as the last argument of add_recommendation. Collapsed, the eight bit pairs become
        // one line with both ranges; otherwise each pair has its own line, nine with the heading.
        bool collapse;
        STRINGS lines;
    } cases[] = {
        {true, {"Added up to 2 pipeline stages along these paths AFTER the sources", " from bus x[7:0] to bus y[7:0]"}},
        {false,
         {"Added up to 2 pipeline stages along these paths AFTER the sources", " from x[0] to y[0]",
          " from x[1] to y[1]", " from x[2] to y[2]", " from x[3] to y[3]", " from x[4] to y[4]", " from x[5] to y[5]",
          " from x[6] to y[6]", " from x[7] to y[7]"}},
    };
    for (const auto& c : cases) {
        FAKE key(0);
        RTM_MERGED_RECOMMENDATION merged(&key);
        for (int i = 0; i < 8; ++i)
            merged.add_recommendation(path(i, true, 2, x[static_cast<size_t>(i)], y[static_cast<size_t>(i)]), fs(),
                                      c.collapse);
        // 8 either way: eight separate connections, or one connection between two buses that are 8
        // wide.
        EXPECT_EQ(merged.get_num_signals(), 8);
        STRINGS lines;
        merged.get_strings(lines, fs(), REC::RECOMMENDATION_MESSAGE);
        // The heading is taken from the members and not from the key, whose text is "Fix %s". The
        // end " in %s" gives way to the wording about the paths, with AFTER the sources for
        // ingress.
        EXPECT_EQ(lines, c.lines) << c.collapse;
    }
    // Not ingress: the other side is the from side.
    FAKE key(0);
    RTM_MERGED_RECOMMENDATION merged(&key);
    // One bit pair is enough for the full [7:0] ranges when collapsing. The names are passed as
    // own x and other y, and come out as y to x.
    merged.add_recommendation(path(1, false, 2, x[0], y[0]), fs(), true);
    STRINGS lines;
    merged.get_strings(lines, fs(), REC::RECOMMENDATION_MESSAGE);
    EXPECT_EQ(lines, (STRINGS{"Added up to 2 pipeline stages along these paths BEFORE the destinations",
                              " from bus y[7:0] to bus x[7:0]"}));
}

// A name first seen on the other side of one member and then on the from
// side of another keeps its connections.
TEST_F(RtmMergedDirectionRelevant, FromSideNameSeenBeforeKeepsItsConnections)
{
    HDB_INSTANCE_NAME* a = m_names.get_or_create("a");
    HDB_INSTANCE_NAME* b = m_names.get_or_create("b");
    HDB_INSTANCE_NAME* c = m_names.get_or_create("c");
    FAKE key(0);
    RTM_MERGED_RECOMMENDATION merged(&key);
    merged.add_recommendation(path(1, true, 1, a, b), fs(), true);
    // The first member has already recorded b as a destination. Were b then taken as done, " from
    // b to c" would be missing from the lines.
    merged.add_recommendation(path(2, true, 1, b, c), fs(), true);
    STRINGS lines;
    merged.get_strings(lines, fs(), REC::RECOMMENDATION_MESSAGE);
    EXPECT_EQ(lines, (STRINGS{"Added up to 1 pipeline stages along these paths AFTER the sources", " from a to b",
                              " from b to c"}));
}

// Bits off the variable-latency boundary keep a bus from collapsing; names
// that are no bus members always collapse; the answer is kept per bus.
TEST_F(RtmMergedDirectionRelevant, CollapseNeedsTheWholeBusOnTheBoundary)
{
    if (!fs().vlat_info_available()) GTEST_SKIP() << "no variable-latency records";
    const std::vector<const HDB_INSTANCE_NAME*> x = bus("x", 4);
    HDB_INSTANCE_NAME* a = m_names.get_or_create("a");
    HDB_INSTANCE_NAME* b = m_names.get_or_create("b");
    RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER leaf(true);
    // should_collapse_recommendation only answers a question and does not take the recommendation,
    // so the test keeps ownership of all three.
    std::unique_ptr<FAKE> plain(path(1, true, 1, a, b));
    std::unique_ptr<FAKE> on_bus(path(2, true, 1, x[0], b));
    std::unique_ptr<FAKE> no_direction(new FAKE(3));
    no_direction->m_names[0] = {x[1]};
    EXPECT_TRUE(leaf.should_collapse_recommendation(plain.get(), fs()));
    EXPECT_FALSE(leaf.should_collapse_recommendation(on_bus.get(), fs()));
    // Asked twice on purpose: the second answer can come from what was kept for bus x and must
    // agree with the first.
    EXPECT_FALSE(leaf.should_collapse_recommendation(on_bus.get(), fs()));
    // Also a bit of bus x, for which the kept answer is now false. Without a direction the bus is
    // not consulted, so it still collapses.
    EXPECT_TRUE(leaf.should_collapse_recommendation(no_direction.get(), fs()));
}

TEST_F(RtmMergedDirectionRelevant, HigherLatencyTakesTheConnection)
{
    HDB_INSTANCE_NAME* a = m_names.get_or_create("a");
    HDB_INSTANCE_NAME* b = m_names.get_or_create("b");
    RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER leaf(true);
    // The id equals the latency here, so M3 in the walk is the one at latency 3. These are not
    // ingress, with own b and other a, which makes the connection a to b.
    for (int latency : {1, 3, 0}) leaf.classify_recommendation(path(latency, false, latency, b, a), fs());
    // The same connection a to b, but seen from the ingress side. It is merged apart from the
    // others, so the higher latency 3 there does not take its connection away.
    leaf.classify_recommendation(path(7, true, 2, a, b), fs());
    RECORDER order;
    leaf.accept_visitor(order);
    EXPECT_EQ(order.m_lines, (STRINGS{"M3", "M1", "M0", "M7"}));
    const std::vector<RTM_MERGED_RECOMMENDATION*>& merged = leaf.get_merged(false);
    // Latency 3 keeps the connection and latency 1 is left with none, hence 0 signals and no
    // lines. The -1 is a filler for index 2, which the loop skips because that entry is null.
    const int signals[] = {1, 0, -1, 1};
    for (size_t i : {0u, 1u, 3u}) {
        STRINGS lines;
        merged[i]->get_strings(lines, fs(), REC::RECOMMENDATION_MESSAGE);
        EXPECT_EQ(lines.size(), i == 1 ? 0u : 2u) << i;
        EXPECT_EQ(merged[i]->get_num_signals(), signals[i]) << i;
    }
    // The direction-relevant entry of latency 0 was still met by the walk above, but here its slot
    // holds null. Code that loops over get_merged has to expect that.
    EXPECT_EQ(merged[2], nullptr);
}

// --- Visitors -----------------------------------------------------------------------------------

class RtmRecommendationVisitors : public RtmMergedRecommendation
{
protected:
    // root -> super clock transfer -> type -> merging leaf
    static RTM_ROOT_CLASSIFICATION_SCHEME* type_tree()
    {
        // Built from the leaf upwards like the tree of the base fixture, with each parent owning
        // its child. The merging leaf is what provides the merged recommendations that the table
        // and hash visitors read.
        auto* type = new RTM_TYPE_CLASSIFICATION_SCHEME;
        type->set_child_scheme(new RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME);
        auto* superct = new RTM_SUPERCT_CLASSIFICATION_SCHEME;
        superct->set_child_scheme(type);
        return new RTM_ROOT_CLASSIFICATION_SCHEME(superct);
    }
};

TEST_F(RtmRecommendationVisitors, TableRowsPerTransfer)
{
    const std::vector<const HDB_INSTANCE_NAME*> a = bus("a", 2);
    const std::vector<const HDB_INSTANCE_NAME*> c = bus("c", 2);
    std::unique_ptr<RTM_ROOT_CLASSIFICATION_SCHEME> root(type_tree());
    auto file = [&](int id, REC::TYPE type, const HDB_INSTANCE_NAME* name, int superct) {
        auto* r = new FAKE(id, type);
        r->m_names[0] = {name};
        r->m_supercts = {superct};
        root->get_classifier()->classify_recommendation(r, fs);
    };
    file(1, REC::USER_PRESERVE, a[0], 0);
    file(2, REC::USER_PRESERVE, a[1], 0);
    file(3, REC::ASYNCH_CLEAR, c[0], 0);
    file(4, REC::ASYNCH_CLEAR, c[1], 1);

    struct CASE
    {
        int superct;
        STRINGS rows;
        int count;
    };
    const CASE cases[] = {
        {0, {"Fix 2 Registers", " Fix bus a (2 signals)", "Fix 2 Registers", " Fix bus c (2 signals)"}, 4},
        {3, {}, 0},
    };
    for (const CASE& k : cases) {
        // Both visitors get the same transfer, and this one walks the tree before the table is
        // written.
        RTM_PROPAGATE_VISITOR propagate(fs, k.superct);
        root->get_classifier()->accept_visitor(propagate);
        STRINGS rows;
        RTM_TABLE_REPORT_VISITOR table(fs, &rows, k.superct);
        root->get_classifier()->accept_visitor(table);
        EXPECT_EQ(rows, k.rows) << k.superct;
        EXPECT_EQ(table.m_recommendation_count, k.count) << k.superct;
        // The start and end calls of the walk must balance: the stack is empty again and the depth
        // is back below the first level, also when the filter let nothing through.
        EXPECT_TRUE(table.m_context_stack.empty());
        EXPECT_EQ(table.m_recommendation_depth, -1);
        EXPECT_EQ(table.m_has_user_preserve, k.count != 0);
    }
}

TEST_F(RtmRecommendationVisitors, LabelsAboveTheTypeLevelAndFoldedContexts)
{
    // root -> super clock transfer -> instance (own, hidden) -> type -> instance (other) -> vector leaf
    auto* other = new RTM_INSTANCE_CLASSIFICATION_SCHEME<REC::ENDPOINT_OTHER_DOMAIN>;
    other->set_child_scheme(new RTM_VECTOR_CLASSIFICATION_SCHEME);
    auto* type = new RTM_TYPE_CLASSIFICATION_SCHEME;
    type->set_child_scheme(other);
    auto* mine = new RTM_INSTANCE_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;
    // A hidden level writes no row of its own. Its context is folded into the next visible row,
    // the type row here.
    mine->set_visible(false);
    mine->set_child_scheme(type);
    auto* superct = new RTM_SUPERCT_CLASSIFICATION_SCHEME;
    superct->set_child_scheme(mine);
    RTM_ROOT_CLASSIFICATION_SCHEME root(superct);

    HDB_INSTANCE_NAME top("top");
    HDB_INSTANCE_NAME src("src", &top), dst("dst", &top);
    src.set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_INPUT);
    dst.set_port_flags(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT);
    auto* r = new FAKE(1, REC::ADD_PIPELINE_STAGES);
    r->m_direction = true;
    r->m_ingress = true;
    r->m_type_string = "Path";
    // The placeholder sits in the middle, so the context has to be added at the end of the text
    // and not directly after the count.
    r->m_text = "Added %s in x";
    r->m_strings = {"line"};
    r->m_names[0] = {&src};
    r->m_names[1] = {&dst};
    root.get_classifier()->classify_recommendation(r, fs);

    // Endpoints set up like those of the recommendation supply the expected instance texts, so the
    // test does not repeat how an instance is worded.
    RTM_ENDPOINT from, to;
    from.set_instance(&src);
    to.set_instance(&dst);
    RTM_PROPAGATE_VISITOR propagate(fs, 0);
    root.get_classifier()->accept_visitor(propagate);
    STRINGS rows;
    RTM_TABLE_REPORT_VISITOR table(fs, &rows, RBF_EDGE::ALL_CLOCK_TRANSFERS);
    // Rows are indented by one space per visible level: none for the type row, one for the
    // other-side instance, two for the leaf's own string.
    root.get_classifier()->accept_visitor(table);
    // The type row folds in the hidden own-side context; the merged-free
    // leaf counts 0 signals there, while the vector leaf's own count is 1.
    EXPECT_EQ(rows, (STRINGS{"Added 0 Paths in x from " + from.get_instance_string(),
                             " Added 1 Path in x to " + to.get_instance_string(), "  line"}));
    EXPECT_TRUE(table.m_has_pipelining);
}

TEST_F(RtmRecommendationVisitors, LeafVisitorCollectsMemberHashes)
{
    const std::vector<const HDB_INSTANCE_NAME*> a = bus("a", 2);
    std::unique_ptr<RTM_ROOT_CLASSIFICATION_SCHEME> root(type_tree());
    for (int i = 0; i < 2; ++i) {
        auto* r = new FAKE(i);
        r->m_names[0] = {a[static_cast<size_t>(i)]};
        root->get_classifier()->classify_recommendation(r, fs);
    }
    RTM_HASH_SET all, known, fresh;
    known.insert("h0");
    // Both FAKEs end up in one merged recommendation, and the visitor goes through to the members.
    // So all receives h0 and h1, while fresh receives h1 alone, since h0 is in known.
    RTM_LEAF_VISITOR leaf(fs, 0, &all, &known, &fresh);
    root->get_classifier()->accept_visitor(leaf);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(fresh.exists("h1"));

    // An ordinary vector leaf hands out its recommendations unmerged, and this visitor refuses
    // them.
    RTM_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER plain(true);
    plain.classify_recommendation(new FAKE(9), fs);
    EXPECT_EQ(rtm_internal_error([&] { plain.accept_visitor(leaf); }), "merged_r != NULL");
}

// The row limit is the run's project setting.
TEST_F(RtmRecommendationVisitors, DontTouchWritersStopAtTheMaximum)
{
    RTM_TEST_CONSTRAINT_RUN run("s27", false);
    RTM_FLOW_STATE& state = run.state();
    // A fatal check, because the loop below writes through this pointer.
    ASSERT_NE(state.ksf(), nullptr);
    HDB_INSTANCE_NAME n1("n1"), n2("n2");
    RTM_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER leaf(true);
    auto* r = new FAKE(1);
    // The repeated reason tells the two writers apart: the reason table lists it once, the node
    // table writes it out for both occurrences.
    r->m_strings = {"reason a", "reason a", "reason b", "reason c"};
    leaf.classify_recommendation(r, state);
    auto rows_of = [](const RDB_TABLE_OBJECT& table) {
        STRINGS rows;
        for (size_t i = 0; i < table.get_row_count(); ++i) rows.push_back(table.get_cell_text(i, 0));
        return rows;
    };

    const struct
    {
        // For reasons the limit counts distinct rows. For nodes it is looked at before each
        // reason, and a started reason is written for all its nodes: with a limit of 3, two rows
        // are below it, the next reason adds two more, and the table ends with 4. With 10 all 4 x
        // 2 = 8 rows fit.
        int max;
        STRINGS reasons;
        STRINGS nodes;
    } cases[] = {
        {10,
         {" reason a", " reason b", " reason c"},
         {" n1: reason a", " n2: reason a", " n1: reason a", " n2: reason a", " n1: reason b", " n2: reason b",
          " n1: reason c", " n2: reason c"}},
        {2, {" reason a", " reason b"}, {" n1: reason a", " n2: reason a"}},
        {3,
         {" reason a", " reason b", " reason c"},
         {" n1: reason a", " n2: reason a", " n1: reason a", " n2: reason a"}},
    };
    for (const auto& k : cases) {
        state.ksf()->m_max_recommendations = k.max;
        RDB_TABLE_OBJECT reasons("reasons");
        RTM_DONT_TOUCH_REASON_TABLE_VISITOR writer(state, &reasons);
        leaf.accept_visitor(writer);
        EXPECT_EQ(rows_of(reasons), k.reasons) << k.max;

        RDB_TABLE_OBJECT nodes("nodes");
        RTM_NODE_DONT_TOUCH_REASON_TABLE_VISITOR node_writer(state, &nodes);
        // The leaf owns r, so changing it here is seen by the next walk without filing it again.
        // The names stay set for the later cases, where the reason writer's rows are the same with
        // them.
        r->m_iname_strings = {"n1", "n2"};
        leaf.accept_visitor(node_writer);
        EXPECT_EQ(rows_of(nodes), k.nodes) << k.max;
    }
    // Raises the limit to the largest 32-bit signed value, so the small limits of the cases do not
    // stay behind in the settings.
    state.ksf()->m_max_recommendations = 0x7FFFFFFF;
}
}  // namespace
