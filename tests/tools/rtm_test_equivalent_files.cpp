// rtm_test_equivalent_files [--cycles N] [--seed S] [--unknown-start] REFERENCE WRITTEN...
//
// Checks with the tests' cycle simulator that each design a retime wrote
// (a design file, or a BLIF by its ".blif" ending) behaves like REFERENCE (a
// BLIF or a design file, read as rtm-host reads it) on N cycles (default
// 1000) of inputs drawn from seed S (default 1). Both start from their
// power-ups. With --unknown-start, for retimes that may treat power-ups as
// don't care, the written design's flip-flops start unknown (X) and only the
// output bits it knows are compared with the reference's, which starts from
// its power-ups; RAM contents and the RAM's pin registers start at 0 in both.
//
// One line per WRITTEN file: "PATH: equivalent over N cycles" (with
// --unknown-start: ", K of M output bits compared"), "PATH: differs: cycle C,
// output O: REFERENCE vs WRITTEN" (or the ports that differ), or "PATH: not
// checked: WHY". Exit status 1 when a file differs, else 2 when one could not
// be checked (or for bad arguments), else 0.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "host/design/design.h"
#include "host/design/design_session.h"
#include "tests/support/rtm_test_equivalence.h"

namespace {

int l_usage()
{
    std::fprintf(stderr,
                 "usage: rtm_test_equivalent_files [--cycles N] [--seed S] [--unknown-start] REFERENCE WRITTEN...\n");
    return 2;
}

bool l_ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A BLIF in file order (placement does not change what is simulated), or a
// design file.
std::unique_ptr<DESIGN> l_read(const std::string& path)
{
    if (!l_ends_with(path, ".blif")) return design_load(path, {}, nullptr);
    BLIF_IMPORT_OPTIONS options;
    options.placement = BLIF_PLACEMENT_FILE_ORDER;
    std::vector<std::string> warnings;
    return blif_import(path, options, &warnings);
}

bool l_count(const char* text, long low, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low;
}

}  // namespace

int main(int argc, char** argv)
{
    long cycles = 1000, seed = 1;
    bool unknown_start = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--cycles" || a == "--seed") && i + 1 < argc) {
            long& value = a == "--cycles" ? cycles : seed;
            if (!l_count(argv[++i], a == "--cycles" ? 1 : 0, value)) return l_usage();
        } else if (a == "--unknown-start") {
            unknown_start = true;
        } else if (a.rfind("--", 0) == 0) {
            return l_usage();
        } else {
            paths.push_back(a);
        }
    }
    if (paths.size() < 2) return l_usage();

    std::unique_ptr<DESIGN> reference;
    try {
        reference = l_read(paths[0]);
    } catch (const std::exception& e) {
        std::printf("%s: not read: %s\n", paths[0].c_str(), e.what());
        return 2;
    }
    const RTM_TEST_REFERENCE_CYCLES expected(*reference->atoms, static_cast<int>(cycles),
                                             static_cast<unsigned>(seed));
    const RTM_TEST_CYCLE_SIM::START start =
        unknown_start ? RTM_TEST_CYCLE_SIM::FROM_UNKNOWN : RTM_TEST_CYCLE_SIM::FROM_POWER_UP;
    bool differs = false, unchecked = false;
    for (size_t i = 1; i < paths.size(); ++i) {
        const char* path = paths[i].c_str();
        RTM_TEST_COMPARISON c;
        try {
            c = expected.compare(*l_read(paths[i])->atoms, start);
        } catch (const std::exception& e) {
            c.kind = RTM_TEST_COMPARISON::NOT_SIMULATED;
            c.message = std::string("not read: ") + e.what();
        }
        switch (c.kind) {
        case RTM_TEST_COMPARISON::SAME:
            if (unknown_start)
                std::printf("%s: equivalent over %ld cycles, %zu of %zu output bits compared\n", path, cycles,
                            c.compared, c.bits);
            else
                std::printf("%s: equivalent over %ld cycles\n", path, cycles);
            break;
        case RTM_TEST_COMPARISON::DIFFERENT:
            differs = true;
            std::printf("%s: differs: %s\n", path, c.message.c_str());
            break;
        case RTM_TEST_COMPARISON::NOT_SIMULATED:
            unchecked = true;
            std::printf("%s: not checked: %s\n", path, c.message.c_str());
            break;
        }
    }
    return differs ? 1 : unchecked ? 2 : 0;
}
