/*
 * Folds single recommendations into groups and prints each group as bus-level lines. The leaf
 * classifier picks a group by direction and latency and hands it each recommendation; the group
 * turns the end point names into bus keys, recording widths in m_bus_names and
 * source-to-destination links in m_connections. When a visitor arrives, the leaf first strips from
 * lower-latency groups the links that higher ones already hold, then shows the groups. Text is
 * built from those two maps, so filing has to come before visiting, and m_num_signals has to
 * change together with them.
 */
#include "rtm/recommendations/rtm_merged_recommendation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "host/hdb/hdb.h"
#include "host/msg/msg.h"
#include "rtm/config/rtm_cfg.h"
#include "rtm/config/rtm_file_init.h"
#include "rtm/config/rtm_format.h"
#include "rtm/flow/rtm_flow_state.h"
#include "rtm/hold/rtm_vlat_info.h"
#include "rtm/recommendations/rtm_recommendation_visitors.h"

RTM_FILE_INIT();

namespace {

using REC = RTM_RECOMMENDATION;

// The noreturn mark lets overrides with a non-void result consist of this call alone. Callers pass
// their own __LINE__, so the report points at the failed check and not at this helper.
[[noreturn]] void l_error(const char* expression, int line)
{
    MSG_INTERNAL_ERROR::report(expression, "RTM", __FILE__, line);
}

// printf of a format with one "%s" (or none) and one text argument.
std::string l_format(const std::string& format, const std::string& arg)
{
    return rtm_format(format.c_str(), arg.c_str());
}

// --- Bus facts of host instance names ------------------------------------------------------

// The synthesized origin of a name (stated by the design, else the name a
// synthesized copy was made from), or the name.
const HDB_INSTANCE_NAME* l_origin(const HDB_INSTANCE_NAME* name)
{
    const HDB_INSTANCE_NAME* from = name->get_synthesized_from();
    return from != nullptr ? from : name->get_original_iname();
}

// Climbs through the enclosing buses to the outermost one, because dimension numbers are asked of
// that name. A name outside a bus comes back unchanged.
const HDB_INSTANCE_NAME* l_outermost(const HDB_INSTANCE_NAME* name)
{
    while (name->get_bus_iname() != nullptr) name = name->get_bus_iname();
    return name;
}

// The size of dimension `dim` of a bus (|first bound - second bound| + 1);
// 1 for a dimension it does not have.
int l_dimension_size(const HDB_INSTANCE_NAME* top, int dim, bool* equal_bounds = nullptr)
{
    const std::pair<int, int> bounds = top->get_dimension(dim);
    if (equal_bounds != nullptr) *equal_bounds = bounds.first == bounds.second;
    // Taking the absolute value makes the direction of the range irrelevant: bounds 7 and 0 give
    // 8, as do 0 and 7, and equal bounds give 1.
    return std::abs(bounds.first - bounds.second) + 1;
}

// Counts index groups from a position on: "d[3][2]" from 1 gives 2. The size test comes first
// because an iterator past the end would be invalid.
size_t l_count_brackets(const std::string& text, size_t from)
{
    return from >= text.size() ? 0 : static_cast<size_t>(std::count(text.begin() + from, text.end(), '['));
}

}  // namespace

// --- Merged recommendation ------------------------------------------------------------------

RTM_MERGED_RECOMMENDATION::RTM_MERGED_RECOMMENDATION(const RTM_RECOMMENDATION* rec)
    : RTM_RECOMMENDATION(rec->get_type())
{
    // Only the type and the transfer are taken from rec here. It becomes a member through
    // add_recommendation, and until then first() reports an error.
    m_superct = rec->get_superct();
}

RTM_MERGED_RECOMMENDATION::RTM_MERGED_RECOMMENDATION(const RTM_MERGED_RECOMMENDATION& other)
    : RTM_RECOMMENDATION(other),
      m_num_signals(other.m_num_signals),
      m_connections(other.m_connections),
      m_bus_names(other.m_bus_names)
{
    // Members are cloned because each group deletes its own. The links are stored as text, so the
    // plain copy of m_connections above is enough.
    for (RTM_RECOMMENDATION* member : other.m_recommendations) m_recommendations.push_back(member->clone());
    // The names' members point into this copy's list.
    for (auto& entry : m_bus_names) {
        // Clones are in the same order as the originals, so the position of the old pointer in the
        // other list finds its clone in this one.
        for (size_t i = 0; i < other.m_recommendations.size(); ++i) {
            if (entry.second.m_recommendation == other.m_recommendations[i]) {
                entry.second.m_recommendation = m_recommendations[i];
                break;
            }
        }
    }
}

// The group owns what add_recommendation was given, so a recommendation must not be added to two
// groups or deleted by its giver.
RTM_MERGED_RECOMMENDATION::~RTM_MERGED_RECOMMENDATION()
{
    for (RTM_RECOMMENDATION* member : m_recommendations) delete member;
}

RTM_RECOMMENDATION* RTM_MERGED_RECOMMENDATION::clone() const { return new RTM_MERGED_RECOMMENDATION(*this); }

// The member that speaks for the whole group: direction, latency and the heading text are read
// from it. The leaf supports this by choosing the group from the ingress flag and, for types not
// kept single, the absolute latency.
RTM_RECOMMENDATION* RTM_MERGED_RECOMMENDATION::first() const
{
    if (m_recommendations.empty()) l_error("!m_recommendations.empty()", __LINE__);
    return m_recommendations.front();
}

bool RTM_MERGED_RECOMMENDATION::is_direction_relevant() const { return first()->is_direction_relevant(); }

int RTM_MERGED_RECOMMENDATION::get_latency(RTM_FLOW_STATE& fs) const { return first()->get_latency(fs); }

bool RTM_MERGED_RECOMMENDATION::get_might_need_more_latency(RTM_FLOW_STATE& fs) const
{
    return first()->get_might_need_more_latency(fs);
}

// This and the following overrides up to hash ask for one answer, which a group of several members
// does not have, so they report an error. Text for a group comes from get_strings instead.
std::string RTM_MERGED_RECOMMENDATION::get_string(RTM_FLOW_STATE& /*fs*/, MESSAGE_CLASS /*mc*/, int /*latency*/,
                                                  bool /*might_need_more_latency*/)
{
    l_error("I should never be here.", __LINE__);
}

KTL_BOOL_VECTOR RTM_MERGED_RECOMMENDATION::get_relevant_supercts(RTM_FLOW_STATE& /*fs*/)
{
    l_error("I should never be here.", __LINE__);
}

std::vector<int> RTM_MERGED_RECOMMENDATION::get_relevant_domains(RTM_FLOW_STATE& /*fs*/, ENDPOINT_INDEX /*e*/)
{
    l_error("I should never be here.", __LINE__);
}

std::vector<RNL_NODE_P> RTM_MERGED_RECOMMENDATION::get_rnl_nodes(RTM_FLOW_STATE& /*fs*/, ENDPOINT_INDEX /*e*/)
{
    l_error("I should never be here.", __LINE__);
}

std::vector<const HDB_INSTANCE_NAME*> RTM_MERGED_RECOMMENDATION::get_inames(RTM_FLOW_STATE& /*fs*/,
                                                                            ENDPOINT_INDEX /*e*/)
{
    l_error("I should never be here.", __LINE__);
}

std::vector<std::string> RTM_MERGED_RECOMMENDATION::get_iname_based_strings(RTM_FLOW_STATE& /*fs*/,
                                                                            ENDPOINT_INDEX /*e*/)
{
    l_error("I should never be here.", __LINE__);
}

RTM_ENDPOINT* RTM_MERGED_RECOMMENDATION::get_endpoint(ENDPOINT_INDEX /*e*/)
{
    l_error("I should never be here.", __LINE__);
}

const char* RTM_MERGED_RECOMMENDATION::get_type_string() const { l_error("I should never be here.", __LINE__); }

bool RTM_MERGED_RECOMMENDATION::is_ingress() const { l_error("I should never be here.", __LINE__); }

bool RTM_MERGED_RECOMMENDATION::is_egress() const { l_error("I should never be here.", __LINE__); }

std::string RTM_MERGED_RECOMMENDATION::hash(RTM_FLOW_STATE& /*fs*/) { l_error("I should never be here.", __LINE__); }

// Files the names of rec in two passes, sources first and destinations second, then links every
// source key to every destination key. Sources a and b with destination q give a to q and b to q.
// The group takes rec over.
void RTM_MERGED_RECOMMENDATION::add_recommendation(RTM_RECOMMENDATION* rec, RTM_FLOW_STATE& fs, bool collapse)
{
    const bool relevant = rec->is_direction_relevant();
    std::vector<ENDPOINT_INDEX> endpoints;
    // The order decides which side counts as the source: the own domain for ingress, the other
    // domain otherwise. Without a relevant direction there is one side only, so its keys get empty
    // link sets.
    if (!relevant)
        endpoints = {ENDPOINT_MY_DOMAIN};
    else if (rec->is_ingress())
        endpoints = {ENDPOINT_MY_DOMAIN, ENDPOINT_OTHER_DOMAIN};
    else
        endpoints = {ENDPOINT_OTHER_DOMAIN, ENDPOINT_MY_DOMAIN};

    std::vector<std::string> from_names;
    for (size_t side = 0; side < endpoints.size(); ++side) {
        for (const auto& pair : rec->get_node_iname_pairs(fs, endpoints[side])) {
            const HDB_INSTANCE_NAME* name = pair.second;
            const HDB_INSTANCE_NAME* origin = l_origin(name);
            const std::string path = name->get_short_hpath(0);
            std::string all = path;
            // Stripping a scratch copy of all its indices yields where the first one starts, from
            // which the dimensions are counted. For "d[3][2]" that is position 1 and two
            // dimensions.
            const int pos = strip_bus_ports(all, false);
            std::string bus = path;
            // With a relevant direction only the last index goes, so "d[3][2]" is filed under
            // "d[3]" with position 4; otherwise all indices go and the key is "d" with position 1.
            int index_pos = strip_bus_ports(bus, relevant);
            const int dims = static_cast<int>(l_count_brackets(path, static_cast<size_t>(pos)));

            const HDB_INSTANCE_NAME* top = l_outermost(origin);
            int width = 1;
            // The width has to match what the key stands for. For a 4 by 8 bus, the key without
            // indices covers 4 * 8 = 32 signals, while the key that lost only its last index
            // covers 8.
            if (!relevant) {
                for (int k = 0; k < dims; ++k) {
                    bool equal = false;
                    const int size = l_dimension_size(top, k, &equal);
                    if (!equal) width *= size;
                }
            } else if (dims > 0) {
                width = l_dimension_size(top, dims - 1);
            }
            // If the bus may not be shown whole, or has just one bit in that dimension, the full
            // name is the key: "d[3]" stays "d[3]" and counts as one signal.
            if (relevant && (!collapse || width <= 1)) {
                bus = path;
                width = 1;
            }

            BUS_NAME_INFO info;
            info.m_index_pos = index_pos;
            info.m_width = width;
            info.m_node = pair.first;
            info.m_recommendation = rec;
            // emplace leaves an existing entry alone, so the first bit filed supplies the node and
            // the member. is_new also makes a bus count once: eight bits of an 8-wide bus add 8
            // signals, not 64.
            const bool is_new = m_bus_names.emplace(bus, info).second;

            if (side == 0) {
                // Ingress groups count source signals and egress groups count destination signals,
                // so a link is not counted at both ends. remove_duplicate_buses subtracts by the
                // same split.
                if (is_new && (!relevant || rec->is_ingress())) m_num_signals += width;
                // A name first seen on another member's other side still
                // gets its key, so its connections are kept.
                m_connections.emplace(bus, NAME_SET());
                from_names.push_back(bus);
            } else {
                if (is_new && rec->is_egress()) m_num_signals += width;
                for (const std::string& from : from_names) {
                    auto it = m_connections.find(from);
                    if (it == m_connections.end()) continue;
                    // m_num_connections is the number of distinct sources linked to a destination.
                    // Only a new link raises it, so further bits of the same two buses leave it
                    // unchanged.
                    if (it->second.insert(bus).second) m_bus_names[bus].m_num_connections += 1;
                }
            }
        }
    }
    m_recommendations.push_back(rec);
}

// Removes from this group the links that higher also has, along with names and signal counts that
// lose their last link. If this group has a to q and a to r, and higher has a to q, only a to r
// remains. higher is only read.
void RTM_MERGED_RECOMMENDATION::remove_duplicate_buses(const CONNECTIONS& higher)
{
    RTM_RECOMMENDATION* rec = first();
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        auto h = higher.find(it->first);
        if (h == higher.end()) {
            ++it;
            continue;
        }
        // Shared destinations are gathered first so that the set is not changed while it is being
        // walked.
        std::vector<std::string> shared;
        for (const std::string& to : it->second) {
            if (h->second.exists(to)) shared.push_back(to);
        }
        for (const std::string& to : shared) {
            auto info = m_bus_names.find(to);
            if (info != m_bus_names.end()) {
                info->second.m_num_connections -= 1;
                // In an egress group the destination carries the signal count, so its width is
                // subtracted when the last source is gone. With two sources on an 8-wide q, the
                // first removal subtracts nothing and the second subtracts 8.
                if (info->second.m_num_connections == 0 && rec->is_egress()) {
                    m_num_signals -= info->second.m_width;
                    m_bus_names.erase(info);
                }
            }
            it->second.erase(to);
        }
        if (it->second.size() != 0) {
            ++it;
            continue;
        }
        // No destination is left for this source, so its name goes too. Its width is subtracted
        // for ingress only, where sources were counted.
        auto info = m_bus_names.find(it->first);
        if (info != m_bus_names.end()) {
            if (rec->is_ingress()) m_num_signals -= info->second.m_width;
            m_bus_names.erase(info);
        }
        // erase returns the following entry, so this path must not advance the iterator again.
        it = m_connections.erase(it);
    }
}

void RTM_MERGED_RECOMMENDATION::get_strings(std::vector<std::string>& out, RTM_FLOW_STATE& fs, MESSAGE_CLASS mc)
{
    // A group whose links were all taken by higher-latency groups prints nothing, not even a
    // heading.
    if (m_connections.empty()) return;
    RTM_RECOMMENDATION* rec = first();
    if (!rec->is_direction_relevant()) {
        // Each line uses the member stored with the name, as members may word their text
        // differently; first() would give them all the same wording.
        for (const auto& entry : m_connections) {
            out.push_back(construct_endpoint_recommendation_str(fs, m_bus_names.at(entry.first).m_recommendation, mc,
                                                                entry.first, false));
        }
        // A pipelined path is merged alone; its own report (slot, end
        // points, path and chain) follows the lines of its end registers.
        if (rec->get_type() == PIPELINE_PATH)
            for (RTM_RECOMMENDATION* member : m_recommendations) member->get_strings(out, fs, mc);
        return;
    }
    // The empty argument blanks the place where a single recommendation would name its end point,
    // since the end points follow on lines of their own.
    std::string heading =
        l_format(rec->get_string(fs, mc, std::abs(rec->get_latency(fs)), rec->get_might_need_more_latency(fs)), "");
    if (mc == RECOMMENDATION_MESSAGE) {
        // A recommendation text has to end in " in " once its name is blank. Those four characters
        // are cut so that " along these paths" can follow.
        const bool ends_in = heading.length() > 4 && heading.compare(heading.length() - 4, 4, " in ") == 0;
        if (!ends_in && !RTM_CFG::is_dev_ie_disabled())
            l_error("recommendation.length() > 4 && !(recommendation.substr(recommendation.length() - 4, "
                    "4)).compare(\" in \")",
                    __LINE__);
        // min stops the unsigned subtraction from wrapping if the heading has fewer than four
        // characters.
        heading.erase(heading.length() - std::min<size_t>(4, heading.length()));
    }
    heading += " along these paths";
    heading += rec->is_ingress() ? " AFTER the sources" : " BEFORE the destinations";
    out.push_back(heading);
    for (const auto& entry : m_connections) {
        // The source half is built once and reused for each destination, giving lines such as "
        // from bus a[7:0] to bus q[7:0]".
        const std::string src = construct_endpoint_recommendation_str(fs, rec, mc, entry.first, true);
        for (const std::string& to : entry.second)
            out.push_back(src + " " + construct_endpoint_recommendation_str(fs, rec, mc, to, false));
    }
}

// Builds the text for one key, which must be in m_bus_names. name is taken by value because the
// range, the word "bus" and other additions are worked into it.
std::string RTM_MERGED_RECOMMENDATION::construct_endpoint_recommendation_str(RTM_FLOW_STATE& fs,
                                                                             RTM_RECOMMENDATION* rec, MESSAGE_CLASS mc,
                                                                             std::string name, bool from_side)
{
    auto found = m_bus_names.find(name);
    if (found == m_bus_names.end()) l_error("m_bus_names.find(name) != m_bus_names.end()", __LINE__);
    const BUS_NAME_INFO& info = found->second;
    const bool relevant = rec->is_direction_relevant();
    std::string text = !relevant ? rec->get_string(fs, mc, 0, false) : (from_side ? " from " : "to ");
    if (info.m_width > 1) {
        if (relevant) {
            const std::string range = "[" + std::to_string(info.m_width - 1) + ":0]";
            // The range goes where the index was cut out, which need not be the end: key "d~x"
            // with position 1 and width 8 becomes "d[7:0]~x". min keeps the position inside the
            // string, as insert throws beyond its end.
            name.insert(std::min(static_cast<size_t>(info.m_index_pos), name.size()), range);
        }
        name = "bus " + name;
    }
    std::string extra;
    if (!relevant) {
        // All indices were stripped from this key, so no single range describes it and the total
        // is given instead, such as "bus d (32 signals)".
        if (info.m_width > 1) name += " (" + std::to_string(info.m_width) + " signals)";
        if (rec->get_type() == UNREGISTERED_DSP || rec->get_type() == UNREGISTERED_RAM)
            name = std::string(rec->get_type_string()) + " " + name;
        text = l_format(text, name);
    } else {
        RTM_RECOMMENDATION::get_extra_info(extra, mc, info.m_node, rec, fs);
        text += name;
    }
    // The extra text is added after the destination only, so it ends the line instead of splitting
    // the source from its destination.
    if (!from_side) text += extra;
    return text;
}

// Removes the last index, or the whole run of adjacent ones, and returns where the leftmost
// removed bracket stood. 0 means that nothing was removed, or that the name began with the
// bracket.
int RTM_MERGED_RECOMMENDATION::strip_bus_ports(std::string& name, bool last_only)
{
    const bool duplicate = name.find("~_Duplicate") != std::string::npos;
    int result = 0;
    for (;;) {
        const size_t close = name.rfind(']');
        if (close == std::string::npos) break;
        size_t k = close;
        while (k > 0 && std::isdigit(static_cast<unsigned char>(name[k - 1])) != 0) --k;
        // Only plain digits count as an index, so a text like "[7:0]" ends the search and stays in
        // the name.
        if (k == 0 || name[k - 1] != '[') break;
        const size_t open = k - 1;
        result = static_cast<int>(open);
        // For a duplicate, the rest of the name goes with the index, so "d[2]~_Duplicate" becomes
        // "d" and shares the key of the original bus. Otherwise the tail is kept: "d[2]~x" becomes
        // "d~x".
        if (duplicate)
            name.erase(open);
        else
            name.erase(open, close - open + 1);
        // Goes on only if another index directly precedes this one, so an index on an earlier part
        // of the path, as in "u[1]|d[3]", is left in place.
        if (last_only || open == 0 || name[open - 1] != ']') break;
    }
    return result;
}

// --- Merging leaf -----------------------------------------------------------------------------

bool RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER::classify_recommendation(RTM_RECOMMENDATION* rec,
                                                                                   RTM_FLOW_STATE& fs)
{
    m_deep_count += 1;
    const int latency = std::abs(rec->get_latency(fs));
    m_max_latency = std::max(m_max_latency, latency);
    // Once one recommendation has said yes, the answer stands for the whole leaf and later ones
    // are not asked.
    if (!m_might_need_more_latency) m_might_need_more_latency = rec->get_might_need_more_latency(fs);

    const bool ingress = rec->is_ingress();
    const bool collapse = should_collapse_recommendation(rec, fs);
    std::vector<RTM_MERGED_RECOMMENDATION*>& list = m_merged[ingress ? 1 : 0];
    const REC::TYPE type = rec->get_type();
    // These types take a new slot at the end and so start a group of their own. Other types use
    // the latency as the slot: latency 2 in an empty list makes three slots, the first two null.
    const size_t p = type == REC::UNREGISTERED_DSP || type == REC::UNREGISTERED_RAM || type == REC::PIPELINE_PATH
                         ? list.size()
                         : static_cast<size_t>(latency);
    if (list.size() < p + 1) list.resize(p + 1, nullptr);
    if (list[p] == nullptr) list[p] = new RTM_MERGED_RECOMMENDATION(rec);
    list[p]->add_recommendation(rec, fs, collapse);
    // The group now owns rec, and true tells the caller so. Returning false would leave two
    // owners.
    return true;
}

void RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER::clear_recommendations()
{
    for (std::vector<RTM_MERGED_RECOMMENDATION*>& list : m_merged) {
        for (RTM_MERGED_RECOMMENDATION*& merged : list) {
            delete merged;
            // The slots stay in the list, so they are nulled to keep a later visit or clear from
            // using deleted groups.
            merged = nullptr;
        }
    }
}

void RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER::accept_visitor(RTM_CLASSIFIER_VISITOR& visitor)
{
    for (std::vector<RTM_MERGED_RECOMMENDATION*>& list : m_merged) {
        const size_t n = list.size();
        // Slot 0 takes no part in the comparison, so fewer than three slots hold no pair. The test
        // also keeps n - 1 from wrapping when the list is empty.
        if (n < 3) continue;
        // Going from the highest slot down leaves a shared link only in the highest group that has
        // it. If slots 1, 2 and 3 all hold a to q, slot 3 removes it from both others.
        for (size_t hi = n - 1; hi >= 2; --hi) {
            for (size_t lo = hi - 1; lo >= 1; --lo) {
                if (list[lo] != nullptr && list[hi] != nullptr)
                    list[lo]->remove_duplicate_buses(list[hi]->get_connections());
            }
        }
    }
    for (std::vector<RTM_MERGED_RECOMMENDATION*>& list : m_merged) {
        // Visits the highest slot first, after all removals, so that the visitor sees final links
        // and signal counts.
        for (size_t i = list.size(); i > 0; --i) {
            if (list[i - 1] != nullptr) visitor.visit_recommendation(list[i - 1]);
        }
    }
    // Has to follow the visits, because the visitor's total then replaces the number of
    // recommendations counted while filing.
    if (auto* propagate = dynamic_cast<RTM_PROPAGATE_VISITOR*>(&visitor)) set_deep_count(propagate->m_count);
}

bool RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER::get_context_string(std::string& /*out*/,
                                                                              RTM_RECOMMENDATION* /*key*/,
                                                                              RTM_FLOW_STATE& /*fs*/)
{
    l_error("Shouldn't be asked for context of vector.", __LINE__);
}

// Tells whether the buses of rec may be shown whole. Every name on both sides has to pass, so one
// failing bus keeps the bits apart for the entire recommendation.
bool RTM_MERGING_VECTOR_CLASSIFICATION_SCHEME::CLASSIFIER::should_collapse_recommendation(RTM_RECOMMENDATION* rec,
                                                                                          RTM_FLOW_STATE& fs)
{
    if (!rec->is_direction_relevant()) return true;
    bool result = true;
    const REC::ENDPOINT_INDEX endpoints[] = {REC::ENDPOINT_MY_DOMAIN, REC::ENDPOINT_OTHER_DOMAIN};
    for (int parity = 0; parity < 2; ++parity) {
        for (const HDB_INSTANCE_NAME* name : rec->get_inames(fs, endpoints[parity])) {
            const HDB_INSTANCE_NAME* bus = l_origin(name);
            const std::string path = name->get_short_hpath(0);
            std::string stripped = path;
            const int pos = RTM_MERGED_RECOMMENDATION::strip_bus_ports(stripped, false);
            const int dims = static_cast<int>(l_count_brackets(path, static_cast<size_t>(pos)));
            const int width = dims > 0 ? l_dimension_size(l_outermost(bus), dims - 1) : 1;
            if (bus->get_bus_iname() != nullptr) bus = bus->get_bus_iname();

            // The verdict is stored per bus, so the members are walked for its first bit only and
            // later bits reuse the result.
            auto cached = m_collapse_cache.find(bus);
            if (cached != m_collapse_cache.end()) {
                result = result && cached->second;
                continue;
            }
            const std::vector<const HDB_INSTANCE_NAME*> members = bus->get_members();
            // Turns the domain into a role: 0 is the source and 1 the destination. Ingress has its
            // own domain as the source, and egress flips that, in line with the order used by
            // add_recommendation.
            const int side = parity ^ (rec->is_egress() ? 1 : 0);
            int passed = 0;
            bool all = true;
            for (const HDB_INSTANCE_NAME* member : members) {
                if (!fs.vlat_info()->is_in_vlat_name_set(member, side == 0)) {
                    all = false;
                    break;
                }
                ++passed;
            }
            // All members must be in the name set and their number must equal the declared width.
            // An 8-wide bus with seven members left is not shown whole even if all seven pass,
            // while a name without members does not stand in the way.
            const bool collapse = members.empty() || (all && passed == width);
            m_collapse_cache[bus] = collapse;
            result = result && collapse;
        }
    }
    return result;
}
