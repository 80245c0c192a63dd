/*
 * Exercises four small utilities: type identity with its checksum, relaxed atomics, observer
 * bookkeeping, and sorting with duplicate removal. Expected internal errors go through one helper
 * that compares the failed expression and its file, so rewording an assertion in the library
 * breaks these tests. The observer tests share a fixture with two managers and two bystander
 * observers. They compare two records of the same fact: the lists a manager keeps, and the
 * per-manager count an observer keeps of the lists holding it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/ktl/ktl_callback_mgr.h"
#include "ktl_algorithm.h"
#include "ktl_callback_sys.h"
#include "ktl_ctti_sys.h"
#include "ktl_relaxed_atomic.h"

namespace {

// Runs fn and passes when it throws an internal error whose expression and file match exactly.
// Returning normally is recorded as a failure by ADD_FAILURE. Exceptions of another type are not
// caught here and reach the test framework.
template <class FN>
void l_expect_internal_error(FN fn, const std::string& expression, const std::string& file)
{
    try {
        fn();
        ADD_FAILURE() << "no internal error, expected " << expression;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.expression(), expression);
        EXPECT_EQ(e.sub_system(), "RTM");
        EXPECT_EQ(e.file(), file);
    }
}

// ---------------------------------------------------------------------------
// Type identity
// ---------------------------------------------------------------------------

TEST(KtlCtti, Crc32OfKnownTexts)
{
    using KTL::CTTI::DETAIL::crc32;
    // The static_assert also proves that crc32 can be evaluated at compile time; the calls below
    // need not be.
    static_assert(crc32("123456789", 9) == 0xCBF43926u, "standard check value");
    EXPECT_EQ(crc32("", 0), 0u);
    EXPECT_EQ(crc32("a", 1), 0xE8B7BE43u);
    EXPECT_EQ(GEN::CONSTEXPR::crc_table[1], 0x77073096u);
    EXPECT_EQ(GEN::CONSTEXPR::crc_table[255], 0x2D02EF8Du);
}

TEST(KtlCtti, IdentityOfAtomNode)
{
    // The reference is kept so that a second call can be compared by address: one type has one
    // identity object.
    const KTL::CTTI::TYPE_INFO& id = KTL::CTTI::type_id<CDB_ATOM_NODE>();
    EXPECT_EQ(id.m_length, 13u);
    // The string is built from pointer and length, because the name is followed directly by the
    // rest of the compiler's text and not by a terminator.
    EXPECT_EQ(std::string(id.m_name, id.m_length), "CDB_ATOM_NODE");
    EXPECT_EQ(id.m_crc, KTL::CTTI::DETAIL::crc32("CDB_ATOM_NODE", 13));
    EXPECT_EQ(id.m_name[id.m_length], ']');  // not terminated after the name
    EXPECT_EQ(&KTL::CTTI::type_id<CDB_ATOM_NODE>(), &id);

    // Qualifiers, namespaces and the pointer star all belong to the name, so a pointer to const is
    // a different identity from the plain type.
    const KTL::CTTI::TYPE_INFO& other = KTL::CTTI::type_id<const KTL::CTTI::TYPE_INFO*>();
    EXPECT_EQ(std::string(other.m_name, other.m_length), "const KTL::CTTI::TYPE_INFO*");
    EXPECT_NE(other.m_crc, id.m_crc);
}

TEST(KtlCtti, DecorationChecks)
{
    using KTL::CTTI::DETAIL::type_info_from_raw_name;
    const std::string left = "const char* KTL::CTTI::DETAIL::raw_name_impl() [with T = ";
    // This text is exactly the two decorations with nothing between them. It just meets the
    // minimum size, so it gives an empty name with checksum 0 and no error.
    const KTL::CTTI::TYPE_INFO empty = type_info_from_raw_name(left + "]");
    EXPECT_EQ(empty.m_length, 0u);
    EXPECT_EQ(empty.m_crc, 0u);

    // Without the closing bracket the text is one character short of both decorations, so the size
    // check fires before any comparison of the text.
    l_expect_internal_error([&] { type_info_from_raw_name(left); },
                            "raw_name_cache.size() >= left_decoration().size() + "
                            "right_decoration().size()",
                            "ktl_ctti_sys");
    std::string wrong = left + "int]";
    // The length is fine here. One changed letter in the prefix makes the comparison with the left
    // decoration the check that fails.
    wrong[0] = 'C';
    l_expect_internal_error([&] { type_info_from_raw_name(wrong); },
                            "raw_name_cache.substr(0, left_decoration().size()) == left_decoration()", "ktl_ctti_sys");
}

// ---------------------------------------------------------------------------
// Relaxed atomics
// ---------------------------------------------------------------------------

TEST(KtlRelaxedAtomic, FlagsAndAssignment)
{
    std::vector<KTL_RELAXED_ATOMIC_BOOL> flags(64);
    for (const auto& f : flags) EXPECT_FALSE(f);

    // Disjoint halves set from two threads; read after the join.
    std::thread odd([&] {
        for (std::size_t i = 1; i < flags.size(); i += 2) flags[i] = true;
    });
    // This thread writes multiples of 4 and the other one odd indices, so no element has two
    // writers. Indices 2, 6, 10 and so on stay false.
    for (std::size_t i = 0; i < flags.size(); i += 4) flags[i] = true;
    // The join orders the other thread's writes before the reads below; relaxed operations give no
    // such order by themselves.
    odd.join();
    for (std::size_t i = 0; i < flags.size(); ++i) EXPECT_EQ(bool(flags[i]), i % 2 == 1 || i % 4 == 0) << i;

    KTL_RELAXED_ATOMIC_BOOL target;
    // Assigning one atomic to another is part of what is tested, since std::atomic itself deletes
    // that operation. Index 1 was set and index 2 was not, so the target is first set and then
    // cleared.
    target = flags[1];
    EXPECT_TRUE(target.load());
    target = flags[2];
    EXPECT_FALSE(target.load());

    KTL_RELAXED_ATOMIC_BASE<int> n(5), m;
    m = n;
    EXPECT_EQ(int(m), 5);
}

// ---------------------------------------------------------------------------
// Observer base
// ---------------------------------------------------------------------------

class TEST_OBSERVER : public KTL::OBSERVER_BASE
{
public:
    virtual ~TEST_OBSERVER() = default;
    // Number of lists of mgr that hold this observer according to the observer's own map; a
    // manager missing from the map counts as 0.
    std::uint32_t count_for(KTL::CALLBACK_MGR_BASE* mgr) const
    {
        auto i = m_active_callback_mgrs.find(mgr);
        return i == m_active_callback_mgrs.end() ? 0 : i->second;
    }
    // Overwrites the count without touching any list, which is how the tests bring the two records
    // out of step.
    void set_count(KTL::CALLBACK_MGR_BASE* mgr, std::uint32_t count) { m_active_callback_mgrs[mgr] = count; }
    void forget_all() { m_active_callback_mgrs.clear(); }
    using KTL::OBSERVER_BASE::detach_from_all_callback_mgrs;
};

// The managers are declared before the bystanders and therefore destroyed after them, so the
// bystanders' destructors still find live managers to detach from.
class KtlObserver : public ::testing::Test
{
protected:
    using LIST = std::vector<KTL::OBSERVER_BASE*>;

    KTL::CALLBACK_MGR_BASE m_mgr{4};
    KTL::CALLBACK_MGR_BASE m_other_mgr{2};
    TEST_OBSERVER m_before, m_after;

    // `victim` sits between the two bystanders in lists 0 and 2 (in opposite
    // orders) and alone in list 1 of the other manager.
    void attach(TEST_OBSERVER* victim)
    {
        m_mgr.attach_observer(0, &m_before);
        m_mgr.attach_observer(0, victim);
        m_mgr.attach_observer(0, &m_after);
        m_mgr.attach_observer(2, &m_after);
        m_mgr.attach_observer(2, victim);
        // The count must not rise for the repeated attach either: the victim ends with 2 for this
        // manager, one each for lists 0 and 2.
        m_mgr.attach_observer(2, victim);  // listed once only
        m_mgr.attach_observer(2, &m_before);
        // List 3 never holds the victim, so it shows that detaching leaves unrelated lists alone.
        m_mgr.attach_observer(3, &m_before);
        m_other_mgr.attach_observer(1, victim);
    }
    LIST list(unsigned int k) const { return m_mgr.get_observers(k); }
};

TEST_F(KtlObserver, DestructionDetachesFromEveryList)
{
    // Held by pointer so that the destructor runs in the middle of the test, while both managers
    // can still be inspected.
    auto* victim = new TEST_OBSERVER;
    attach(victim);
    EXPECT_EQ(victim->count_for(&m_mgr), 2u);
    EXPECT_EQ(victim->count_for(&m_other_mgr), 1u);
    delete victim;
    EXPECT_EQ(list(0), (LIST{&m_before, &m_after}));
    EXPECT_EQ(list(1), LIST{});
    EXPECT_EQ(list(2), (LIST{&m_after, &m_before}));
    EXPECT_EQ(list(3), (LIST{&m_before}));
    EXPECT_EQ(m_other_mgr.get_observers(1), LIST{});
    // The bystanders keep their counts: m_before is in lists 0, 2 and 3, m_after in lists 0 and 2.
    EXPECT_EQ(m_before.count_for(&m_mgr), 3u);
    EXPECT_EQ(m_after.count_for(&m_mgr), 2u);
}

TEST_F(KtlObserver, DetachKeepsTheCountInStep)
{
    TEST_OBSERVER victim;
    attach(&victim);
    m_mgr.detach_observer(0, &victim);
    m_mgr.detach_observer(0, &victim);  // no longer there: nothing happens
    // Had the second detach lowered the count as well, it would be 0 here although list 2 still
    // holds the victim.
    EXPECT_EQ(victim.count_for(&m_mgr), 1u);
    m_mgr.detach_observer(2, &victim);
    EXPECT_EQ(victim.count_for(&m_mgr), 0u);
    EXPECT_EQ(list(2), (LIST{&m_after, &m_before}));
}

// A count that disagrees with the lists holding the observer.
TEST_F(KtlObserver, WrongCountIsAnInternalError)
{
    // The true count is 2. With 3, one is left over after both lists are cleared, so the map is
    // not empty at the end. With 1, the entry is used up by the first list and missing when the
    // second one looks for it.
    const struct
    {
        std::uint32_t count;
        const char* expression;
    } cases[] = {
        {3, "m_active_callback_mgrs.empty()"},
        {1, "i != m_active_callback_mgrs.end()"},
    };
    for (const auto& c : cases) {
        TEST_OBSERVER victim;
        attach(&victim);
        // A failed walk may leave later managers' lists as they are; keep
        // this one out of it.
        m_other_mgr.detach_observer(1, &victim);
        victim.set_count(&m_mgr, c.count);
        // The detach is called directly because an exception can be caught here, which is not
        // possible when it leaves a destructor.
        l_expect_internal_error([&] { victim.detach_from_all_callback_mgrs(); }, c.expression, "ktl_callback_sys");
        // The lists are clean all the same.
        EXPECT_EQ(list(0), (LIST{&m_before, &m_after}));
        EXPECT_EQ(list(2), (LIST{&m_after, &m_before}));
        // A count left behind by the failed walk would make the victim's destructor raise the
        // error again and end the test program.
        victim.forget_all();
    }
}

// Raised from the destructor, the internal error ends the process.
TEST(KtlObserverDeathTest, WrongCountInDestructor)
{
    KTL::CALLBACK_MGR_BASE mgr(1);
    // The statement runs in a child process, so the manager in this process never sees the victim.
    // One list holds it while the count says 2, which leaves 1 at the end of the walk. The
    // parentheses are escaped because the text is a regular expression.
    EXPECT_DEATH(
        {
            TEST_OBSERVER victim;
            mgr.attach_observer(0, &victim);
            victim.set_count(&mgr, 2);
        },
        "m_active_callback_mgrs.empty\\(\\)");
}

TEST_F(KtlObserver, ManagerDestroyedFirst)
{
    TEST_OBSERVER observer;
    {
        KTL::CALLBACK_MGR_BASE short_lived(3);
        short_lived.attach_observer(0, &observer);
        short_lived.attach_observer(2, &observer);
        // The attachment to a second manager shows that the dying manager removes its own entry
        // and no other.
        m_mgr.attach_observer(1, &observer);
        EXPECT_EQ(observer.count_for(&short_lived), 2u);
    }
    EXPECT_EQ(observer.count_for(&m_mgr), 1u);
    // observer's destructor now touches m_mgr only.
}

// ---------------------------------------------------------------------------
// sort_and_remove_duplicates
// ---------------------------------------------------------------------------

TEST(KtlSortAndRemoveDuplicates, AtomsById)
{
    CDB_ATOM_NODE a3(3), a4(4), a5(5);
    auto less = [](const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return a->get_id() < b->get_id(); };
    // Sorting uses the id while equality uses the address. That works because the same node has
    // the same id, so its two entries end up next to each other: ids 5, 3, 5, 4 become 3, 4, 5, 5
    // and one 5 goes.
    auto equal = [](const CDB_ATOM_NODE* a, const CDB_ATOM_NODE* b) { return a == b; };

    std::vector<CDB_ATOM_NODE*> atoms = {&a5, &a3, &a5, &a4};
    KTL::sort_and_remove_duplicates(atoms, less, equal);
    EXPECT_EQ(atoms, (std::vector<CDB_ATOM_NODE*>{&a3, &a4, &a5}));

    std::vector<CDB_ATOM_NODE*> none;
    KTL::sort_and_remove_duplicates(none, less, equal);
    EXPECT_TRUE(none.empty());

    // Sorted this is 1, 1, 1, 2, 2, 2, so runs longer than two must also shrink to one element.
    std::vector<int> runs = {2, 2, 1, 2, 1, 1};
    KTL::sort_and_remove_duplicates(runs, std::less<int>(), std::equal_to<int>());
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));
}

}  // namespace
