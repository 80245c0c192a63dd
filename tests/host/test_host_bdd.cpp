// The decision-diagram package: canonical diagrams, cofactors, the kernel's
// errors as internal errors, one live manager, handle accounting and a
// silent garbage collector.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "host/bdd/bdd_kbdd.h"
#include "tests/support/rtm_test_support.h"

TEST(HostBdd, DiagramsAreCanonical)
{
    BDD_KBDD_MGR mgr(4, 1000, 1000, false, false);
    const BDD_KBDD a = mgr.ithvar(0), b = mgr.ithvar(1);
    EXPECT_TRUE((a & !a) == mgr.false_bdd());
    EXPECT_TRUE((a | !a) == mgr.true_bdd());
    EXPECT_TRUE(((a & b) | (a & !b)) == a);
    EXPECT_TRUE((a ^ b) == ((a & (!b)) | ((!a) & b)));
    EXPECT_FALSE(a == b);
    BDD_KBDD acc = mgr.true_bdd();
    acc &= a;
    acc |= b;
    EXPECT_TRUE(acc == (a | b));
}

TEST(HostBdd, CofactorsAndCompose)
{
    BDD_KBDD_MGR mgr(3, 1000, 1000, false, false);
    const BDD_KBDD a = mgr.ithvar(0), b = mgr.ithvar(1), c = mgr.ithvar(2);
    // f = a ? b : c; the top variable is the lowest index.
    const BDD_KBDD f = (a & b) | ((!a) & c);
    EXPECT_EQ(f.variable(), 0);
    EXPECT_TRUE(f.low_child() == c);
    EXPECT_TRUE(f.high_child() == b);
    EXPECT_TRUE(f.Compose(mgr.true_bdd(), 0) == b);
    EXPECT_TRUE(f.Compose(b, 2) == b);
    EXPECT_FALSE(f.print_truth_assignment().empty());
}

TEST(HostBdd, KernelErrorsAreInternalErrorsAndTheProcessGoesOn)
{
    {
        BDD_KBDD_MGR mgr(2, 1000, 1000, false, false);
        EXPECT_EQ(internal_error_text([&] { (void)mgr.ithvar(1000000); }).rfind("BDD error: ", 0), 0u);
        // A constant has no top variable.
        EXPECT_EQ(internal_error_text([&] { (void)mgr.true_bdd().variable(); }).rfind("BDD error: ", 0), 0u);
        const BDD_KBDD empty;
        EXPECT_EQ(internal_error_text([&] { (void)!empty; }), "BDD error: illegal handle");
    }
    // The kernel restarts for the next manager and works.
    BDD_KBDD_MGR mgr(2, 1000, 1000, false, false);
    const BDD_KBDD a = mgr.ithvar(0);
    EXPECT_TRUE((a & !a) == mgr.false_bdd());
}

TEST(HostBdd, OneLiveManagerAndNoDiagramOutlivesIt)
{
    {
        BDD_KBDD_MGR mgr(2, 1000, 1000, false, false);
        EXPECT_EQ(internal_error_text([] { BDD_KBDD_MGR second(2, 1000, 1000, false, false); }), "s_live == nullptr");
        {
            const BDD_KBDD a = mgr.ithvar(0), b = a;
            EXPECT_EQ(mgr.live_handles(), 2);
        }
        EXPECT_EQ(mgr.live_handles(), 0);
    }
    auto* mgr = new BDD_KBDD_MGR(2, 1000, 1000, false, false);
    // The handle that outlives its manager lives in static storage: it is
    // never destroyed (its manager is gone) and is no leak.
    alignas(BDD_KBDD) static unsigned char storage[sizeof(BDD_KBDD)];
    auto* kept = new (storage) BDD_KBDD(mgr->ithvar(1));
    EXPECT_EQ(internal_error_text([&] { delete mgr; }), "no diagram outlives its manager");
    // The manager is gone; its handle is released without the kernel.
    BDD_KBDD_MGR next(2, 1000, 1000, false, false);
    EXPECT_EQ(next.live_handles(), 0);
    (void)kept;  // dangles on purpose: its manager is destroyed
}

TEST(HostBdd, GarbageCollectionIsSilentAndReclaimsNodes)
{
    fflush(stdout);
    const std::string path = testing::TempDir() + "bdd_stdout_" + std::to_string(getpid());
    FILE* saved = fdopen(dup(fileno(stdout)), "w");
    ASSERT_NE(freopen(path.c_str(), "w", stdout), nullptr);
    int after_first = 0;
    for (int round = 0; round < 20; ++round) {
        BDD_KBDD_MGR mgr(16, 1000, 1000, false, false);
        BDD_KBDD acc = mgr.false_bdd();
        for (int i = 0; i < 16; ++i)
            for (int j = i + 1; j < 16; ++j) acc = acc ^ (mgr.ithvar(i) & mgr.ithvar(j));
        if (round == 0) after_first = BDD_KBDD_MGR::kernel_node_count();
    }
    fflush(stdout);
    dup2(fileno(saved), fileno(stdout));
    fclose(saved);
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text;
    for (int c = fgetc(f); c != EOF; c = fgetc(f)) text.push_back(static_cast<char>(c));
    fclose(f);
    std::remove(path.c_str());
    EXPECT_EQ(text, "");
    EXPECT_GT(after_first, 0);
}
