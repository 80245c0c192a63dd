// Seeded mutants of small valid inputs of the three readers (BLIF, design
// file, settings file): each is read, and what reads is analysed, in
// process. Every mutant is taken or refused as bad input; none raises any
// other error (the sanitizer build also catches crashes and leaks).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/sta/sta.h"

#include <nlohmann/json.hpp>

namespace {

const std::string l_examples = std::string(RTM_SOURCE_DIR) + "/examples/";

std::string l_read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a text, each with its end.
std::vector<std::string> l_lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t from = 0; from < text.size();) {
        const size_t eol = std::min(text.find('\n', from), text.size() - 1);
        lines.push_back(text.substr(from, eol + 1 - from));
        from = eol + 1;
    }
    return lines;
}

// One mutant of a text: a few bytes changed, a cut, a line repeated or
// dropped, or a number made huge.
std::string l_mutant(const std::string& text, std::mt19937& rng)
{
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    std::string t = text;
    switch (pick(5)) {
        case 0: {
            static const char bytes[] = "01-9 .\n\t\"[]{},:=\\#x";
            for (size_t k = 0, n = 1 + pick(4); k < n; ++k)
                t[pick(t.size())] = k == 3 ? '\0' : bytes[pick(sizeof bytes - 1)];
            return t;
        }
        case 1:
            return t.substr(0, pick(t.size()));
        case 2:
        case 3: {
            std::vector<std::string> lines = l_lines(t);
            const size_t at = pick(lines.size());
            if (lines.size() > 1 && pick(2) == 0)
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            else
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
            std::string out;
            for (const std::string& l : lines) out += l;
            return out;
        }
        default: {
            static const char* const huge[] = {"2147483647", "-2147483648", "1099511627776",        "4294967296",
                                               "-1",         "1e300",       "99999999999999999999", "65536"};
            std::vector<size_t> digits;
            for (size_t k = 0; k < t.size(); ++k)
                if (std::isdigit(static_cast<unsigned char>(t[k])) &&
                    (k == 0 || !std::isdigit(static_cast<unsigned char>(t[k - 1]))))
                    digits.push_back(k);
            if (digits.empty()) return t;
            const size_t at = digits[pick(digits.size())];
            size_t end = at;
            while (end < t.size() && std::isdigit(static_cast<unsigned char>(t[end]))) ++end;
            return t.substr(0, at) + huge[pick(std::size(huge))] + t.substr(end);
        }
    }
}

// A design that reads is analysed, and written again.
void l_use(const DESIGN& d)
{
    design_write_text(d);
    DESIGN_TIMING t = design_build_timing(d);
    t.engine->perform_analysis(STA_ANALYSIS_SETUP | STA_ANALYSIS_HOLD);
}

// `mutants` mutants of `text`, each written to a file and read by `read`:
// only `bad_input` errors may come out.
template <class BAD_INPUT>
void l_check_mutants(const char* what, const std::string& text, unsigned int seed, int mutants,
                     const std::function<void(const std::string&)>& read)
{
    std::mt19937 rng(seed);
    const std::string path = testing::TempDir() + "h6_mutant_" + std::to_string(::getpid()) + "_" + what;
    int refused = 0;
    for (int k = 0; k < mutants; ++k) {
        const std::string mutant = l_mutant(text, rng);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << mutant;
        try {
            read(path);
        } catch (const BAD_INPUT&) {
            ++refused;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << " mutant " << k << " of seed " << seed << ": " << e.what() << "\n" << mutant;
        }
    }
    std::remove(path.c_str());
    // The mutants are mixed: some read, some are refused.
    EXPECT_GT(refused, 0) << what;
    EXPECT_LT(refused, mutants) << what;
}

}  // namespace

TEST(HostReaderMutants, MutantsAreReadOrRefusedAsBadInput)
{
    const std::string blif = l_examples + "iscas89/s27.blif";
    const std::string design = testing::TempDir() + "h6_mutant_base_" + std::to_string(::getpid()) + ".design.json";
    design_write_file(*blif_import(blif, BLIF_IMPORT_OPTIONS{}, nullptr), design);
    // One value a line, for the line edits.
    const std::string design_text = nlohmann::json::parse(l_read(design)).dump(1);
    std::remove(design.c_str());
    l_check_mutants<DESIGN_INPUT_ERROR>("blif", l_read(blif), 1, 150, [](const std::string& path) {
        std::vector<std::string> warnings;
        l_use(*blif_import(path, BLIF_IMPORT_OPTIONS{}, &warnings));
    });
    l_check_mutants<DESIGN_INPUT_ERROR>("design", design_text, 2, 200,
                                        [](const std::string& path) { l_use(*design_read_file(path)); });
    l_check_mutants<CFG_FILE_ERROR>("ini", l_read(l_examples + "power_up_dont_care.ini") + "A.B=1\nx_y = 2 3\n", 3, 100,
                                    [](const std::string& path) {
                                        cfg_clear_all();
                                        cfg_load_file(path);
                                    });
    cfg_clear_all();
}
