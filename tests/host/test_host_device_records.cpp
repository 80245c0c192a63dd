// Host device: the records of its own routing elements, packed in storage,
// read back through get_route_info and find_route_info alike, across the
// edits that change them.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "host/dev/dev_device.h"
#include "tests/support/rtm_test_support.h"

namespace {

using FIELDS = std::tuple<int, int, int, int, bool, char, int>;

FIELDS l_fields(const DEV_ROUTE_INFO& r)
{
    return FIELDS{r.x, r.y, r.element, r.route_index, r.has_register_site, r.direction, r.span};
}

struct ELEMENT
{
    int x, y;
    int kind;
    bool site;
    char direction;  // 0: no shape set
    int span;
    int route_index;  // 0: none set
};

// Adds the elements (one by one, or all at once and then set), sets their
// shapes and indexes, and checks both readers give back what was stored.
void l_check_elements(DEV_DEVICE& dev, const std::vector<ELEMENT>& elements, bool at_once)
{
    std::vector<unsigned int> gids;
    const unsigned int first = at_once ? dev.add_routing_elements(elements.size()) : 0;
    for (const ELEMENT& e : elements) {
        if (!at_once) {
            gids.push_back(dev.add_routing_element(e.x, e.y, static_cast<DEV_RE_KIND>(e.kind), e.site));
            continue;
        }
        gids.push_back(first + static_cast<unsigned int>(gids.size()));
        dev.set_routing_element(gids.back(), e.x, e.y, static_cast<DEV_RE_KIND>(e.kind), e.site);
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].direction != 0) dev.set_wire_shape(gids[i], elements[i].direction, elements[i].span);
        if (elements[i].route_index != 0) dev.set_route_index(gids[i], elements[i].route_index);
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        const ELEMENT& e = elements[i];
        SCOPED_TRACE(testing::Message() << "element " << i << " at " << e.x << "," << e.y);
        const FIELDS want{e.x, e.y, e.kind, e.route_index, e.site, e.direction, e.direction != 0 ? e.span : 0};
        DEV_ROUTE_INFO r;
        ASSERT_TRUE(dev.get_route_info(gids[i], r));
        EXPECT_EQ(l_fields(r), want);
        const DEV_ROUTE_INFO* stored = dev.find_route_info(gids[i]);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(l_fields(*stored), want);
    }
}

TEST(HostDeviceRecords, ElementsReadBackOnEveryGridShape)
{
    struct CASE
    {
        int columns, rows, sites;
    };
    // The last shapes reach the largest block numbers the grid limit allows.
    for (const CASE& c : {CASE{3, 1, 1}, CASE{7, 5, 3}, CASE{536870911 / 2, 1, 1}, CASE{3, 178956970, 1}})
        for (const bool at_once : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows << (at_once ? " at once" : ""));
            DEV_DEVICE dev(c.columns, c.rows, c.sites);
            const int xl = c.columns - 1, yl = c.rows - 1;
            l_check_elements(dev,
                             {
                                 {0, 0, DEV_RE_KIND_DRIVER, false, 0, 0, 0},
                                 {xl, yl, DEV_RE_KIND_WIRE, true, 'H', -0x7FFF, 0},
                                 {xl, 0, DEV_RE_KIND_WIRE, false, 'V', 0x7FFF, 133},
                                 {0, yl, DEV_RE_KIND_LEIM, true, 0, 0, -5},
                                 {xl / 2, yl / 2, DEV_RE_KIND_LAST, true, 'V', -1, 0},
                                 {xl, yl, 0, false, 'H', 1, 0x7FFFFFFF},
                             },
                             at_once);
            EXPECT_EQ(dev.get_register_location_gids(),
                      (std::vector<unsigned int>{DEV_RE_GID_BIT | 1, DEV_RE_GID_BIT | 3, DEV_RE_GID_BIT | 4}));
        }
}

// A record found stays where it is, and follows its element's edits, until
// the next element is added; then the new one is found next to the others.
TEST(HostDeviceRecords, FoundRecordsFollowEditsAndNewElements)
{
    DEV_DEVICE dev(6, 4, 2);
    const unsigned int a = dev.add_routing_element(2, 3, DEV_RE_KIND_WIRE, true);
    const unsigned int b = dev.add_routing_element(5, 0, DEV_RE_KIND_LEIM, false);
    const DEV_ROUTE_INFO* ra = dev.find_route_info(a);
    ASSERT_NE(ra, nullptr);
    dev.set_wire_shape(a, 'V', -3);
    dev.set_route_index(b, 9);
    EXPECT_EQ(dev.find_route_info(a), ra);
    EXPECT_EQ(l_fields(*ra), (FIELDS{2, 3, DEV_RE_KIND_WIRE, 0, true, 'V', -3}));
    EXPECT_EQ(dev.find_route_info(b)->route_index, 9);
    dev.set_wire_shape(a, 'H', 2);
    EXPECT_EQ(l_fields(*ra), (FIELDS{2, 3, DEV_RE_KIND_WIRE, 0, true, 'H', 2}));

    const unsigned int c = dev.add_routing_element(1, 1, DEV_RE_KIND_DRIVER, false);
    dev.set_route_index(c, 4);
    ASSERT_NE(dev.find_route_info(c), nullptr);
    EXPECT_EQ(l_fields(*dev.find_route_info(c)), (FIELDS{1, 1, DEV_RE_KIND_DRIVER, 4, false, 0, 0}));
    EXPECT_EQ(l_fields(*dev.find_route_info(a)), (FIELDS{2, 3, DEV_RE_KIND_WIRE, 0, true, 'H', 2}));
    EXPECT_EQ(l_fields(*dev.find_route_info(b)), (FIELDS{5, 0, DEV_RE_KIND_LEIM, 9, false, 0, 0}));
}

TEST(HostDeviceRecords, KindsBeyondSixteenBitsAreInternalErrors)
{
    DEV_DEVICE dev(4, 2, 1);
    for (int kind : {0x10000, -1})
        EXPECT_NE(internal_error_text([&] { dev.add_routing_element(1, 1, static_cast<DEV_RE_KIND>(kind), false); }),
                  "")
            << kind;
    EXPECT_EQ(dev.get_num_routing_elements(), 0);
}

}  // namespace
