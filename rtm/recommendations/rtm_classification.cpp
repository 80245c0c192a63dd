/*
 * Sorts recommendations into a tree of groups and walks that tree for visitors. A chain of schemes
 * describes the levels, and each scheme makes the classifier for its level: the root filters, the
 * grouping levels split by key, and the vector leaf holds the recommendations. A recommendation
 * travels down through classify_recommendation, and at each grouping level the scheme's filter may
 * turn it into several copies, one per value. A false result means the tree below did not take it,
 * and the level above or the root then keeps it in m_unfiled. Classifiers point back to the
 * schemes that made them, so the chain must outlive the tree.
 */
#include "rtm/recommendations/rtm_classification.h"

#include <cstdio>
#include <cstdlib>

#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_assert.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/recommendations/rtm_recommendation_kinds.h"
#include "rtm/recommendations/rtm_recommendation_visitors.h"
#include "rtm/report/rtm_report.h"

RTM_FILE_INIT();

namespace {

using REC = RTM_RECOMMENDATION;

// Being noreturn, it lets functions that return a value end in a call to it, and lets code after a
// check rely on the condition.
[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// A filter that found nothing: the developer assertion with the
// recommendation's dropped text, when the option asks for it.
void l_report_dropped(REC* rec, RTM_FLOW_STATE& fs, REC::ENDPOINT_INDEX e, const char* what, int line)
{
    // Tested first, so the text is not built when the option is off.
    if (!RTM_CFG::RTM_ENABLE_RECOMMENDATION_DEV_ASSERT.m_value) return;
    const std::string text = rec->print_dropped_recommendation_info(fs, e, what);
    rtm_dev_assert_failed("tsx/rtm/rtm_recommendations", line, "%s", text.c_str());
}

// Tie-breaks of the endpoint orderings: ingress first, then direction
// relevant first; 0 for the same group.
int l_tie_break(const REC* a, const REC* b)
{
    // An ingress recommendation sorts before an egress one whatever their direction relevance;
    // relevance counts only between two of the same side.
    if (a->is_ingress() != b->is_ingress()) return a->is_ingress() ? -1 : 1;
    if (a->is_direction_relevant() != b->is_direction_relevant()) return a->is_direction_relevant() ? -1 : 1;
    return 0;
}

// "in" for a recommendation without direction, else "from"/"to" by side.
const char* l_preposition(const REC* key, REC::ENDPOINT_INDEX e, const char* plain)
{
    if (!key->is_direction_relevant()) return plain;
    // The two endpoints read in opposite ways: an ingress key gives "from" for my domain and "to"
    // for the other domain, and an egress key the reverse.
    const bool from = e == REC::ENDPOINT_MY_DOMAIN ? key->is_ingress() : !key->is_ingress();
    return from ? "from" : "to";
}

// The sign of the 32-bit difference of two ids.
int l_id_order(unsigned int a, unsigned int b)
{
    // Subtracts as unsigned, where wrapping is defined, and then reads the sign: 5 and 7 give -2,
    // hence -1. This matches numeric order while the ids lie less than 2^31 apart.
    const int d = static_cast<int>(a - b);
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// True for a name flagged as input, output or bidirectional port, false for null. The context
// strings use it to leave out the word "Entity" or "Instance" before a port.
bool l_has_port_flag(const HDB_INSTANCE_NAME* iname)
{
    return iname != nullptr && (iname->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_INPUT) ||
                                iname->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_OUTPUT) ||
                                iname->test_port_flag(HDB_INSTANCE_NAME::PORT_FLAG_BIDIR));
}

}  // namespace

// --- Schemes ----------------------------------------------------------------------------------

void RTM_PARENT_CLASSIFICATION_SCHEME::set_child_scheme(RTM_CLASSIFICATION_SCHEME* child_scheme)
{
    // A child can be set only once, and must not be null; the scheme owns it from then on.
    if (m_child_scheme) l_error("!m_child_scheme", __LINE__);
    if (child_scheme == nullptr) l_error("child_scheme", __LINE__);
    m_child_scheme.reset(child_scheme);
}

// The classifier gets a bare pointer to the child scheme, which this scheme still owns, and uses
// it later to make sub-classifiers. The caller owns the new classifier.
template <class SCHEME>
RTM_RECOMMENDATION_CLASSIFIER* RTM_BASIC_CLASSIFICATION_SCHEME::make_basic_classifier() const
{
    if (!m_child_scheme) l_error("m_child_scheme", __LINE__);
    return new BASIC_CLASSIFIER<SCHEME>(m_visible, m_child_scheme.get());
}

// Makes the first level of the tree at once, so a grouping scheme passed in must already have its
// own child, or its create_classifier reports an error. Link the chain from the leaf upwards.
RTM_ROOT_CLASSIFICATION_SCHEME::RTM_ROOT_CLASSIFICATION_SCHEME(RTM_CLASSIFICATION_SCHEME* child_scheme)
{
    if (child_scheme == nullptr) l_error("m_child_scheme", __LINE__);
    m_child_scheme.reset(child_scheme);
    m_classifier.reset(static_cast<CLASSIFIER*>(create_classifier()));
}

RTM_ROOT_CLASSIFICATION_SCHEME::~RTM_ROOT_CLASSIFICATION_SCHEME()
{
    // The tree goes before the chain that made it.
    m_classifier.reset();
}

RTM_RECOMMENDATION_CLASSIFIER* RTM_ROOT_CLASSIFICATION_SCHEME::create_classifier() const
{
    if (!m_child_scheme) l_error("m_child_scheme", __LINE__);
    return new CLASSIFIER(m_visible, m_hash_filter, m_child_scheme.get(), m_superct_filter);
}

// For a root that has no tree yet. The tree is made only after the base has stored the child,
// because create_classifier reads it.
void RTM_ROOT_CLASSIFICATION_SCHEME::set_child_scheme(RTM_CLASSIFICATION_SCHEME* child_scheme)
{
    if (m_classifier) l_error("!m_classifier", __LINE__);
    RTM_PARENT_CLASSIFICATION_SCHEME::set_child_scheme(child_scheme);
    m_classifier.reset(static_cast<CLASSIFIER*>(create_classifier()));
}

// The scheme keeps ownership; the pointer is good only as long as the scheme lives.
RTM_ROOT_CLASSIFICATION_SCHEME::CLASSIFIER* RTM_ROOT_CLASSIFICATION_SCHEME::get_classifier() const
{
    if (!m_classifier) l_error("m_classifier", __LINE__);
    return m_classifier.get();
}

// --- Root classifier --------------------------------------------------------------------------

RTM_ROOT_CLASSIFICATION_SCHEME::CLASSIFIER::CLASSIFIER(bool visible, const HASH_SET* hash_filter,
                                                       const RTM_CLASSIFICATION_SCHEME* child_scheme,
                                                       int superct_filter)
    : RTM_RECOMMENDATION_CLASSIFIER(visible),
      m_hash_filter(hash_filter),
      m_child_scheme(child_scheme),
      m_sub_classifier(child_scheme->create_classifier()),
      m_superct_filter(superct_filter)
{}

RTM_ROOT_CLASSIFICATION_SCHEME::CLASSIFIER::~CLASSIFIER()
{
    // Unfiled recommendations may be keys below; the tree goes first.
    m_sub_classifier.reset();
    m_unfiled.clear();
}

// Applies the hash filter, if there is one, and passes the rest down the tree. False does not hand
// the recommendation back: on both failing paths it has gone into m_unfiled, so the caller must
// not delete or file it again.
bool RTM_ROOT_CLASSIFICATION_SCHEME::CLASSIFIER::classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs)
{
    if (m_hash_filter != nullptr) {
        const KTL_BOOL_VECTOR supercts = rec->get_relevant_supercts(fs);
        for (unsigned int s = 0; s < supercts.size(); ++s) {
            // Only the superct equal to m_superct_filter can match: with relevant supercts 1 and 4
            // and a filter of 4, the hash is looked up for 4 alone. A negative filter matches
            // none.
            if (!supercts[s] || static_cast<int>(s) != m_superct_filter) continue;
            if (m_hash_filter->exists(rec->hash(fs))) {
                // Fixing the superct here makes the superct level file the recommendation under
                // this one group instead of cloning it for each relevant superct.
                rec->set_superct(static_cast<int>(s));
                rec->set_hash_matched(true);
                break;
            }
        }
        // Tests the flag on the recommendation and not a result of the loop, so one that arrived
        // already matched passes as well.
        if (!rec->is_hash_matched()) {
            m_unfiled.emplace_back(rec);
            return false;
        }
    }
    if (!m_sub_classifier) l_error("m_sub_classifier", __LINE__);
    const bool taken = m_sub_classifier->classify_recommendation(rec, fs);
    // Counted even if the tree refused the recommendation, but not if the hash filter did. The
    // absolute value lets a negative latency count by its size.
    m_max_latency = std::max(m_max_latency, std::abs(rec->get_latency(fs)));
    if (!m_might_need_more_latency) m_might_need_more_latency = rec->get_might_need_more_latency(fs);
    if (!taken) m_unfiled.emplace_back(rec);
    return taken;
}

// The tree is emptied before m_unfiled, as in the destructor, because unfiled recommendations may
// still serve as group keys.
void RTM_ROOT_CLASSIFICATION_SCHEME::CLASSIFIER::clear_recommendations()
{
    if (!m_sub_classifier) l_error("m_sub_classifier", __LINE__);
    m_sub_classifier->clear_recommendations();
    m_unfiled.clear();
    m_deep_count = 0;
}

// Sends no start or end call for the root itself, so a visitor's first event comes from the level
// below.
void RTM_ROOT_CLASSIFICATION_SCHEME::CLASSIFIER::accept_visitor(RTM_CLASSIFIER_VISITOR& visitor)
{
    if (!m_sub_classifier) l_error("m_sub_classifier", __LINE__);
    m_sub_classifier->accept_visitor(visitor);
}

// The root has no key and so no text of its own. Context and descriptor may be asked only of the
// levels beneath it.
bool RTM_ROOT_CLASSIFICATION_SCHEME::CLASSIFIER::get_context_string(std::string& /*out*/, RTM_RECOMMENDATION* /*key*/,
                                                                    RTM_FLOW_STATE& /*fs*/)
{
    l_error("Shouldn't be asked for context of root", __LINE__);
}

void RTM_ROOT_CLASSIFICATION_SCHEME::CLASSIFIER::get_descriptor_string(std::string& /*out*/,
                                                                       RTM_RECOMMENDATION* /*key*/, int /*count*/)
{
    l_error("Shouldn't be asked for descriptor of root", __LINE__);
}

// --- Grouping classifier ----------------------------------------------------------------------

template <class SCHEME>
bool RTM_BASIC_CLASSIFICATION_SCHEME::BASIC_CLASSIFIER<SCHEME>::classify_recommendation(RTM_RECOMMENDATION* rec,
                                                                                        RTM_FLOW_STATE& fs)
{
    // The filter puts rec itself first and clones after it. An empty result leaves rec with the
    // caller, unfiled, and this level's latency figures unchanged.
    std::vector<RTM_RECOMMENDATION*> copies;
    SCHEME::filter_recommendation(rec, fs, copies);
    if (copies.empty()) return false;
    m_max_latency = std::max(m_max_latency, std::abs(rec->get_latency(fs)));
    if (!m_might_need_more_latency) m_might_need_more_latency = rec->get_might_need_more_latency(fs);

    // Together these let each group take at most one copy per call. Say two groups exist and the
    // copies have keys A, A, C, C, with A known and C new: the first A is filed and marked, the
    // second is deleted, the first C opens group 2, and the second C finds index 2, which is not
    // below existing, and is deleted.
    const size_t existing = m_sub_classifiers.size();
    std::vector<char> filed(existing, 0);
    bool rec_taken = false;
    for (size_t k = 0; k < copies.size(); ++k) {
        RTM_RECOMMENDATION* c = copies[k];
        const size_t m = m_sub_classifiers.size();
        auto it = m_key_index.find(c);
        size_t i;
        if (it == m_key_index.end()) {
            // m_keys, m_sub_classifiers and the indices in m_key_index must stay in step. The copy
            // that opens a group stays its key, so it must live, with its compared fields
            // unchanged, as long as the group does.
            m_keys.push_back(c);
            m_sub_classifiers.push_back(m_child_scheme->create_classifier());
            m_key_index.emplace(c, static_cast<int>(m));
            i = m;
        } else {
            i = static_cast<size_t>(it->second);
        }
        bool file = i == m;
        if (!file && i < existing && filed[i] == 0) {
            filed[i] = 1;
            file = true;
        }
        if (!file) {
            // The first copy is rec, which belongs to the caller and must not be deleted here. It
            // cannot be a duplicate, since no group has been filled yet in this call.
            if (k == 0) l_error("it != v.begin()", __LINE__);
            delete c;
            continue;
        }
        const bool taken = m_sub_classifiers[i]->classify_recommendation(c, fs);
        // The fate of rec is left to the caller through the return value. A refused clone is known
        // only here, and it may be the key of its group, so it is kept and not deleted.
        if (k == 0)
            rec_taken = taken;
        else if (!taken)
            m_unfiled.emplace_back(c);
    }
    return rec_taken;
}

template <class SCHEME>
void RTM_BASIC_CLASSIFICATION_SCHEME::BASIC_CLASSIFIER<SCHEME>::clear_recommendations()
{
    // The index and m_keys only borrow recommendations that live below or in m_unfiled, so the
    // index is emptied before those go.
    m_key_index.clear();
    for (RTM_RECOMMENDATION_CLASSIFIER* child : m_sub_classifiers) delete child;
    m_sub_classifiers.clear();
    m_keys.clear();
    m_unfiled.clear();
    m_deep_count = 0;
}

// Walks depth first, with each child's own visit between its start and end calls. Children come in
// the order of m_sub_classifiers, which classification fills by first arrival and not by key
// order.
template <class SCHEME>
void RTM_BASIC_CLASSIFICATION_SCHEME::BASIC_CLASSIFIER<SCHEME>::accept_visitor(RTM_CLASSIFIER_VISITOR& visitor)
{
    for (size_t i = 0; i < m_sub_classifiers.size(); ++i) {
        RTM_RECOMMENDATION_CLASSIFIER* child = m_sub_classifiers[i];
        if (child == nullptr) l_error("*it", __LINE__);
        visitor.start_visit_classifier(this, child, m_keys[i]);
        child->accept_visitor(visitor);
        visitor.end_visit_classifier(this, child, m_keys[i]);
    }
    // Set after the children, whose visits write the same field, so the parent's
    // end_visit_classifier sees the count of this level.
    if (auto* propagate = dynamic_cast<RTM_PROPAGATE_VISITOR*>(&visitor)) propagate->m_count = get_deep_count();
}

template <class SCHEME>
void RTM_BASIC_CLASSIFICATION_SCHEME::BASIC_CLASSIFIER<SCHEME>::get_descriptor_string(std::string& out,
                                                                                      RTM_RECOMMENDATION* /*key*/,
                                                                                      int count)
{
    // With the domain words, a count of 1 gives " (1 Domain)" and 3 gives " (3 Domains)"; 0 takes
    // the plural too.
    const std::string& word = count == 1 ? SCHEME::SINGULAR_DESCRIPTOR_STRING : SCHEME::PLURAL_DESCRIPTOR_STRING;
    if (word.empty()) {
        out.clear();
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, " (%d ", count);
    out = std::string(text) + word + ")";
}

// --- Vector leaf -----------------------------------------------------------------------------

bool RTM_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER::classify_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs)
{
    m_max_latency = std::max(m_max_latency, std::abs(rec->get_latency(fs)));
    if (!m_might_need_more_latency) m_might_need_more_latency = rec->get_might_need_more_latency(fs);
    // The leaf takes whatever reaches it and owns it from here: clear_recommendations deletes it.
    m_recommendations.push_back(rec);
    return true;
}

void RTM_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER::clear_recommendations()
{
    for (RTM_RECOMMENDATION* rec : m_recommendations) delete rec;
    m_recommendations.clear();
}

void RTM_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER::accept_visitor(RTM_CLASSIFIER_VISITOR& visitor)
{
    for (RTM_RECOMMENDATION* rec : m_recommendations) {
        if (rec == nullptr) l_error("*it", __LINE__);
        visitor.visit_recommendation(rec);
    }
}

// A leaf opens no groups, so there is no key to describe.
bool RTM_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER::get_context_string(std::string& /*out*/, RTM_RECOMMENDATION* /*key*/,
                                                                      RTM_FLOW_STATE& /*fs*/)
{
    l_error("Shouldn't be asked for context of vector.", __LINE__);
}

// --- Super clock transfer and type -----------------------------------------------------------

const std::string RTM_SUPERCT_CLASSIFICATION_SCHEME::SINGULAR_DESCRIPTOR_STRING = "Optimization Group";
const std::string RTM_SUPERCT_CLASSIFICATION_SCHEME::PLURAL_DESCRIPTOR_STRING = "Optimization Groups";
const std::string RTM_TYPE_CLASSIFICATION_SCHEME::SINGULAR_DESCRIPTOR_STRING;
const std::string RTM_TYPE_CLASSIFICATION_SCHEME::PLURAL_DESCRIPTOR_STRING;

// Compares nothing but the superct, so ingress and egress recommendations share a group at this
// level.
bool RTM_SUPERCT_CLASSIFICATION_SCHEME::COMP_OP::operator()(const RTM_RECOMMENDATION* a,
                                                            const RTM_RECOMMENDATION* b) const
{
    return a->get_superct() < b->get_superct();
}

RTM_RECOMMENDATION_CLASSIFIER* RTM_SUPERCT_CLASSIFICATION_SCHEME::create_classifier() const
{
    return make_basic_classifier<RTM_SUPERCT_CLASSIFICATION_SCHEME>();
}

void RTM_SUPERCT_CLASSIFICATION_SCHEME::filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                                              std::vector<RTM_RECOMMENDATION*>& out)
{
    // Already set, for instance by the root's hash filter: file it under that superct alone.
    if (rec->get_superct() != RTM_UNSET) {
        out.push_back(rec);
        return;
    }
    const KTL_BOOL_VECTOR supercts = rec->get_relevant_supercts(fs);
    for (unsigned int s = 0; s < supercts.size(); ++s) {
        if (!supercts[s]) continue;
        // The first relevant superct reuses rec and later ones take clones: supercts 1 and 3 give
        // rec with 1 and a clone with 3. The clone copies a rec that already has a superct, so
        // set_superct must follow it.
        RTM_RECOMMENDATION* c = out.empty() ? rec : rec->clone();
        c->set_superct(static_cast<int>(s));
        out.push_back(c);
    }
    if (out.empty()) l_report_dropped(rec, fs, REC::MAX_ENDPOINTS, "supercts", __LINE__);
}

bool RTM_SUPERCT_CLASSIFICATION_SCHEME::get_context_string(std::string& out, RTM_RECOMMENDATION* /*key*/,
                                                           RTM_FLOW_STATE& /*fs*/)
{
    // Puts in the report's template text as it is; the key's superct number is not filled in here.
    out = std::string(" for ") + RTM_REPORT_STRINGS::SUPERCT_TEXT_TEMPLATE;
    return false;
}

bool RTM_TYPE_CLASSIFICATION_SCHEME::COMP_OP::operator()(const RTM_RECOMMENDATION* a, const RTM_RECOMMENDATION* b) const
{
    return a->get_type() < b->get_type();
}

RTM_RECOMMENDATION_CLASSIFIER* RTM_TYPE_CLASSIFICATION_SCHEME::create_classifier() const
{
    return make_basic_classifier<RTM_TYPE_CLASSIFICATION_SCHEME>();
}

// A recommendation has a single type, so this level neither clones nor drops.
void RTM_TYPE_CLASSIFICATION_SCHEME::filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& /*fs*/,
                                                           std::vector<RTM_RECOMMENDATION*>& out)
{
    out.push_back(rec);
}

// Gives no text and returns true, while the other levels that provide a context return false.
bool RTM_TYPE_CLASSIFICATION_SCHEME::get_context_string(std::string& out, RTM_RECOMMENDATION* /*key*/,
                                                        RTM_FLOW_STATE& /*fs*/)
{
    out.clear();
    return true;
}

// --- Domain, entity, instance ----------------------------------------------------------------

template <REC::ENDPOINT_INDEX EP>
const std::string RTM_DOMAIN_CLASSIFICATION_SCHEME<EP>::SINGULAR_DESCRIPTOR_STRING = "Domain";
template <REC::ENDPOINT_INDEX EP>
const std::string RTM_DOMAIN_CLASSIFICATION_SCHEME<EP>::PLURAL_DESCRIPTOR_STRING = "Domains";
template <REC::ENDPOINT_INDEX EP>
const std::string RTM_ENTITY_CLASSIFICATION_SCHEME<EP>::SINGULAR_DESCRIPTOR_STRING = "Entity";
template <REC::ENDPOINT_INDEX EP>
const std::string RTM_ENTITY_CLASSIFICATION_SCHEME<EP>::PLURAL_DESCRIPTOR_STRING = "Entities";
template <REC::ENDPOINT_INDEX EP>
const std::string RTM_INSTANCE_CLASSIFICATION_SCHEME<EP>::SINGULAR_DESCRIPTOR_STRING = "Instance";
template <REC::ENDPOINT_INDEX EP>
const std::string RTM_INSTANCE_CLASSIFICATION_SCHEME<EP>::PLURAL_DESCRIPTOR_STRING = "Instances";
template <REC::ENDPOINT_INDEX EP>
const std::string RTM_REGISTER_CLASSIFICATION_SCHEME<EP>::SINGULAR_DESCRIPTOR_STRING = "Register";
template <REC::ENDPOINT_INDEX EP>
const std::string RTM_REGISTER_CLASSIFICATION_SCHEME<EP>::PLURAL_DESCRIPTOR_STRING = "Registers";

// Orders by domain id, then by the tie-break, so one domain can form separate groups for ingress
// and egress. The context string depends on the same two properties, so a group's key gives
// wording that fits all its members.
template <REC::ENDPOINT_INDEX EP>
bool RTM_DOMAIN_CLASSIFICATION_SCHEME<EP>::COMP_OP::operator()(RTM_RECOMMENDATION* a, RTM_RECOMMENDATION* b) const
{
    const int da = a->get_endpoint(EP)->get_domain();
    const int db = b->get_endpoint(EP)->get_domain();
    if (da != db) return da < db;
    return l_tie_break(a, b) < 0;
}

template <REC::ENDPOINT_INDEX EP>
RTM_RECOMMENDATION_CLASSIFIER* RTM_DOMAIN_CLASSIFICATION_SCHEME<EP>::create_classifier() const
{
    return make_basic_classifier<RTM_DOMAIN_CLASSIFICATION_SCHEME<EP>>();
}

// One copy per relevant domain. Splits multiply down the chain: a recommendation with 2 supercts
// and 3 domains for this endpoint can end up as 6 copies in the leaves.
template <REC::ENDPOINT_INDEX EP>
void RTM_DOMAIN_CLASSIFICATION_SCHEME<EP>::filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                                                 std::vector<RTM_RECOMMENDATION*>& out)
{
    for (int d : rec->get_relevant_domains(fs, EP)) {
        RTM_RECOMMENDATION* c = out.empty() ? rec : rec->clone();
        c->get_endpoint(EP)->set_domain(d);
        out.push_back(c);
    }
    if (out.empty()) l_report_dropped(rec, fs, EP, "domains", __LINE__);
}

template <REC::ENDPOINT_INDEX EP>
bool RTM_DOMAIN_CLASSIFICATION_SCHEME<EP>::get_context_string(std::string& out, RTM_RECOMMENDATION* key,
                                                              RTM_FLOW_STATE& fs)
{
    std::string domain;
    fs.report()->get_user_string_for_domain(key->get_endpoint(EP)->get_domain(), domain);
    out = std::string(" ") + l_preposition(key, EP, "in") + " " + domain;
    return false;
}

// Compares the entity text and not the name object, so two instances of one entity share a group.
// The copies made for them then have equal keys, and the classifier deletes the second.
template <REC::ENDPOINT_INDEX EP>
bool RTM_ENTITY_CLASSIFICATION_SCHEME<EP>::COMP_OP::operator()(RTM_RECOMMENDATION* a, RTM_RECOMMENDATION* b) const
{
    const int c = a->get_endpoint(EP)->get_entity_string().compare(b->get_endpoint(EP)->get_entity_string());
    if (c != 0) return c < 0;
    return l_tie_break(a, b) < 0;
}

template <REC::ENDPOINT_INDEX EP>
RTM_RECOMMENDATION_CLASSIFIER* RTM_ENTITY_CLASSIFICATION_SCHEME<EP>::create_classifier() const
{
    return make_basic_classifier<RTM_ENTITY_CLASSIFICATION_SCHEME<EP>>();
}

// Makes one copy per instance name, without looking for repeated entities; removing those is left
// to the classifier.
template <REC::ENDPOINT_INDEX EP>
void RTM_ENTITY_CLASSIFICATION_SCHEME<EP>::filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                                                 std::vector<RTM_RECOMMENDATION*>& out)
{
    for (const HDB_INSTANCE_NAME* name : rec->get_inames(fs, EP)) {
        RTM_RECOMMENDATION* c = out.empty() ? rec : rec->clone();
        c->get_endpoint(EP)->set_entity(name);
        out.push_back(c);
    }
    if (out.empty()) l_report_dropped(rec, fs, EP, "entities", __LINE__);
}

template <REC::ENDPOINT_INDEX EP>
bool RTM_ENTITY_CLASSIFICATION_SCHEME<EP>::get_context_string(std::string& out, RTM_RECOMMENDATION* key,
                                                              RTM_FLOW_STATE& /*fs*/)
{
    const RTM_ENDPOINT* ep = key->get_endpoint(EP);
    // A port reads " in x" and anything else " in Entity x", with "from" or "to" for "in" when the
    // key has a direction.
    out = std::string(" ") + l_preposition(key, EP, "in") +
          (l_has_port_flag(ep->get_entity_iname()) ? " " : " Entity ") + ep->get_entity_string();
    return false;
}

// Works like the entity order but on the instance text, so copies for different instances of one
// entity stay apart.
template <REC::ENDPOINT_INDEX EP>
bool RTM_INSTANCE_CLASSIFICATION_SCHEME<EP>::COMP_OP::operator()(RTM_RECOMMENDATION* a, RTM_RECOMMENDATION* b) const
{
    const int c = a->get_endpoint(EP)->get_instance_string().compare(b->get_endpoint(EP)->get_instance_string());
    if (c != 0) return c < 0;
    return l_tie_break(a, b) < 0;
}

template <REC::ENDPOINT_INDEX EP>
RTM_RECOMMENDATION_CLASSIFIER* RTM_INSTANCE_CLASSIFICATION_SCHEME<EP>::create_classifier() const
{
    return make_basic_classifier<RTM_INSTANCE_CLASSIFICATION_SCHEME<EP>>();
}

// Sets the instance on each copy and leaves the entity alone, so a choice made by an entity level
// above is kept.
template <REC::ENDPOINT_INDEX EP>
void RTM_INSTANCE_CLASSIFICATION_SCHEME<EP>::filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                                                   std::vector<RTM_RECOMMENDATION*>& out)
{
    for (const HDB_INSTANCE_NAME* name : rec->get_inames(fs, EP)) {
        RTM_RECOMMENDATION* c = out.empty() ? rec : rec->clone();
        c->get_endpoint(EP)->set_instance(name);
        out.push_back(c);
    }
    if (out.empty()) l_report_dropped(rec, fs, EP, "instances", __LINE__);
}

template <REC::ENDPOINT_INDEX EP>
bool RTM_INSTANCE_CLASSIFICATION_SCHEME<EP>::get_context_string(std::string& out, RTM_RECOMMENDATION* key,
                                                                RTM_FLOW_STATE& /*fs*/)
{
    const RTM_ENDPOINT* ep = key->get_endpoint(EP);
    out = std::string(" ") + l_preposition(key, EP, "in") +
          (l_has_port_flag(ep->get_instance_iname()) ? " " : " Instance ") + ep->get_instance_string();
    return false;
}

// --- Register ----------------------------------------------------------------------------------

template <REC::ENDPOINT_INDEX EP>
bool RTM_REGISTER_CLASSIFICATION_SCHEME<EP>::COMP_OP::operator()(RTM_RECOMMENDATION* a, RTM_RECOMMENDATION* b) const
{
    // Registers are grouped only for recommendations without direction, so the tie-break at the
    // end can differ only by ingress.
    if (a->is_direction_relevant() || b->is_direction_relevant())
        l_error("!r1->is_direction_relevant() && !r2->is_direction_relevant()", __LINE__);
    // The type text comes first, so ids are compared only within one type: edge ids and node ids
    // are separate numberings and must not be mixed.
    const int c = std::string(a->get_type_string()).compare(b->get_type_string());
    if (c != 0) return c < 0;
    int order;
    if (const auto* ea = dynamic_cast<const RTM_EDGE_RECOMMENDATION*>(a)) {
        // Equal type text must mean the same class; a mismatch is an error, since there would be
        // no common id to compare.
        const auto* eb = dynamic_cast<const RTM_EDGE_RECOMMENDATION*>(b);
        if (eb == nullptr) l_error("er2 != nullptr", __LINE__);
        order = l_id_order(ea->get_edge_id(), eb->get_edge_id());
    } else if (const auto* na = dynamic_cast<const RTM_NON_REG_DT_RECOMMENDATION*>(a)) {
        const auto* nb = dynamic_cast<const RTM_NON_REG_DT_RECOMMENDATION*>(b);
        if (nb == nullptr) l_error("er2 != nullptr", __LINE__);
        order = l_id_order(na->get_node_id(), nb->get_node_id());
    } else {
        l_error("Unknown recommendation type", __LINE__);
    }
    if (order != 0) return order < 0;
    return l_tie_break(a, b) < 0;
}

template <REC::ENDPOINT_INDEX EP>
RTM_RECOMMENDATION_CLASSIFIER* RTM_REGISTER_CLASSIFICATION_SCHEME<EP>::create_classifier() const
{
    return make_basic_classifier<RTM_REGISTER_CLASSIFICATION_SCHEME<EP>>();
}

// Exactly one name is required for the endpoint, so there is nothing to clone and no empty result
// to report.
template <REC::ENDPOINT_INDEX EP>
void RTM_REGISTER_CLASSIFICATION_SCHEME<EP>::filter_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs,
                                                                   std::vector<RTM_RECOMMENDATION*>& out)
{
    if (rec->get_inames(fs, EP).size() != 1) l_error("r->get_inames(s, EP).size() == 1", __LINE__);
    out.push_back(rec);
}

template <REC::ENDPOINT_INDEX EP>
bool RTM_REGISTER_CLASSIFICATION_SCHEME<EP>::get_context_string(std::string& out, RTM_RECOMMENDATION* key,
                                                                RTM_FLOW_STATE& fs)
{
    const std::vector<std::string> names = key->get_iname_based_strings(fs, EP);
    if (names.size() != 1) l_error("names.size() == 1", __LINE__);
    // The order admits only keys without direction once two are compared, and for those the text
    // reads " at Register " and the name.
    out = std::string(" ") + l_preposition(key, EP, "at") + " Register " + names[0];
    return false;
}

// The template members are defined in this source file, so other sources can link only against the
// instantiations listed here. A new endpoint value needs its own lines.
template class RTM_DOMAIN_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;
template class RTM_DOMAIN_CLASSIFICATION_SCHEME<REC::ENDPOINT_OTHER_DOMAIN>;
template class RTM_ENTITY_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;
template class RTM_ENTITY_CLASSIFICATION_SCHEME<REC::ENDPOINT_OTHER_DOMAIN>;
template class RTM_INSTANCE_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;
template class RTM_INSTANCE_CLASSIFICATION_SCHEME<REC::ENDPOINT_OTHER_DOMAIN>;
template class RTM_REGISTER_CLASSIFICATION_SCHEME<REC::ENDPOINT_MY_DOMAIN>;
template class RTM_REGISTER_CLASSIFICATION_SCHEME<REC::ENDPOINT_OTHER_DOMAIN>;
