/*
 * Turns timing constraints written as a small Tcl-like script into a design's clocks, I/O delays
 * and path exceptions, and writes those back as a script for the same reader. Reading splits the
 * text into commands, resolves names and glob patterns to atom ids or clock indexes, and edits
 * private copies of the three lists. The copies replace the design's lists after the last command
 * succeeds, so a failing script changes nothing. Commands run in order, and a clock must exist
 * before a delay or exception names it. Writing therefore puts clocks first, and refuses a name
 * that would not match exactly one object.
 */
#include "host/design/design_sdc.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "host/cdb/cdb_atom.h"
#include "host/design/design_limits.h"
#include "host/fio/fio_file_system.h"
#include "host/fio/fio_temporaries.h"

namespace {

// One word of a command: plain text (bare, braced or quoted), or the text of
// a bracketed command.
struct L_WORD
{
    std::string text;
    // Set for a bracketed word, whose text is kept unevaluated and without its brackets. Braces
    // and quotes leave no mark, so {-name} and -name look the same to the option parser.
    bool command = false;
    int line = 0;
};

struct L_COMMAND
{
    std::vector<L_WORD> words;
    // Line of the first word, which the reader's own errors quote even when the command continues
    // over several lines.
    int line = 0;
};

[[noreturn]] void l_fail(const std::string& file, int line, const std::string& problem)
{
    throw DESIGN_INPUT_ERROR(file + ":" + std::to_string(line) + ": " + problem);
}

// Newline is left out because it ends a command. Carriage return is in, so that one before a
// line's end is not taken into the last word.
bool l_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a script into commands, Tcl-style: words apart by blanks, braces
// quote (nesting), brackets hold a command, a backslash-newline is a blank.
// Substitutions other than brackets are refused.
std::vector<L_COMMAND> l_split(const std::string& s, const std::string& file, int first_line)
{
    std::vector<L_COMMAND> out;
    L_COMMAND cmd;
    int line = first_line;
    size_t i = 0;
    const size_t n = s.size();
    // Blank lines, comment lines and repeated semicolons leave no words and store no command, so
    // users of the result can take words.front() without a check.
    auto end_command = [&] {
        if (!cmd.words.empty()) out.push_back(std::move(cmd));
        cmd = L_COMMAND();
    };
    // After a closing brace, bracket or quote a word ends.
    auto check_word_end = [&](size_t at) {
        if (at < n && !l_space(s[at]) && s[at] != '\n' && s[at] != ';' && s[at] != '\\')
            l_fail(file, line, "extra characters after a closing brace, bracket or quote");
    };
    while (i < n) {
        const char c = s[i];
        if (l_space(c)) {
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < n && s[i + 1] == '\n') {
            i += 2;
            ++line;
            continue;
        }
        if (c == '\n' || c == ';') {
            end_command();
            if (c == '\n') ++line;
            ++i;
            continue;
        }
        // A # opens a comment only where a command would start; later on it is an ordinary
        // character. The skip stops at the newline so that the branch above counts the line.
        if (c == '#' && cmd.words.empty()) {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        L_WORD w;
        w.line = line;
        if (cmd.words.empty()) cmd.line = line;
        if (c == '{' || c == '[') {
            const char open = c, close = c == '{' ? '}' : ']';
            const int start_line = line;
            // Only the kind of delimiter that opened the word is counted; the other kind passes
            // through as text. For [get_ports {d[0]}] the depth runs 1, 2, 1, 0 and the word ends
            // at the last bracket.
            int depth = 1;
            size_t j = i + 1;
            for (; j < n && depth > 0; ++j) {
                if (s[j] == '\n') ++line;
                if (s[j] == open) ++depth;
                if (s[j] == close) --depth;
            }
            // The loop has moved `line` to the end of the text by now, so the error gives the line
            // of the opening delimiter.
            if (depth > 0) l_fail(file, start_line, std::string("missing close-") + (c == '{' ? "brace" : "bracket"));
            // j is one past the closing delimiter: for {ab} at i = 0, j is 4 and substr(1, 2)
            // gives ab. An empty pair gives an empty word, which still counts as a word.
            w.text = s.substr(i + 1, j - i - 2);
            w.command = c == '[';
            i = j;
            check_word_end(i);
        } else if (c == '"') {
            const size_t j = s.find('"', i + 1);
            if (j == std::string::npos) l_fail(file, line, "missing closing quote");
            w.text = s.substr(i + 1, j - i - 1);
            // What Tcl would substitute inside quotes is refused rather than read literally. A
            // backslash is refused too, which is why the search for the closing quote need not
            // look out for an escaped one.
            if (w.text.find_first_of("[$\\") != std::string::npos)
                l_fail(file, line, "substitutions in quotes are not supported: write {" + w.text + "}");
            // Newlines inside the quotes belong to the word, but the lines after it must still be
            // numbered correctly.
            for (char q : w.text) line += q == '\n' ? 1 : 0;
            i = j + 1;
            check_word_end(i);
        } else {
            size_t j = i;
            // A backslash ends the word only as part of a continuation; any other one stays in and
            // is refused below.
            while (j < n && !l_space(s[j]) && s[j] != '\n' && s[j] != ';' &&
                   !(s[j] == '\\' && j + 1 < n && s[j + 1] == '\n'))
                ++j;
            w.text = s.substr(i, j - i);
            // A bus bit such as d[0] has to be written {d[0]}, since bare brackets would call for
            // a substitution in the middle of a word.
            if (w.text.find_first_of("[]{}\"$\\") != std::string::npos)
                l_fail(file, line,
                       "'" + w.text +
                           "' needs braces (variables and substitutions inside words are "
                           "not supported): write {" +
                           w.text + "}");
            i = j;
        }
        cmd.words.push_back(std::move(w));
    }
    end_command();
    return out;
}

// Items of a word whose quoting is already gone. Newlines separate as well, so a braced list may
// span lines; blank text gives an empty list.
std::vector<std::string> l_list(const std::string& text)
{
    std::vector<std::string> items;
    std::istringstream in(text);
    for (std::string item; in >> item;) items.push_back(item);
    return items;
}

// Glob match: * any run, ? any one character, everything else literal. A
// mismatch after a * resumes one character further on from that * alone,
// so the match takes at most pattern x name steps.
bool l_match(const char* p, const char* s)
{
    const char* star = nullptr;  // the last * met, and where its run ends so far
    const char* resume = nullptr;
    while (*s != '\0') {
        if (*p == '*') {
            star = p++;
            resume = s;
        } else if (*p != '\0' && (*p == '?' || *p == *s)) {
            ++p;
            ++s;
        } else if (star != nullptr) {
            // Lets the last * take one more character and tries the rest of the pattern again.
            // With a*b on aabb, b first fails on the second a, then matches the first b, then the
            // pattern ends too early, and one more step matches the last b.
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    // The name is used up, so the pattern may have had only stars left: a* matches a, but a? does
    // not.
    return *p == '\0';
}

enum L_KIND
{
    // The values must stay non-negative, because objects() takes a kind as an int and uses -1 for
    // any kind.
    L_PORTS,
    L_CLOCKS,
    L_CELLS,
};

// A pin's name as constraints give it: an output's without the "~out" of
// its atom.
std::string l_port_name(const CDB_ATOM_NODE* a)
{
    const std::string& name = a->get_string_hpath();
    const std::string tail = "~out";
    // The name must be longer than the suffix, so an atom called just ~out does not end up with an
    // empty name. An output q~out is given as q, which an input may be called as well; io_delay
    // sorts such pairs out.
    if (a->get_kind() == CDB_ATOM_KIND_OUTPUT && name.size() > tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        return name.substr(0, name.size() - tail.size());
    return name;
}

// A collection: atom ids (ports, cells) or clock indexes.
struct L_OBJECTS
{
    L_KIND kind = L_PORTS;
    // Clock indexes stay valid while a script runs, because clocks are appended or changed in
    // place but not removed. An object that two patterns match is listed twice.
    std::vector<int> ids;
};

// Runs a script against copies of the design's lists. The calls go constructor, run, commit; an
// exception out of run skips commit. The design and its atoms must outlive the reader, which keeps
// a reference to the one and pointers to the others.
class L_READER
{
public:
    L_READER(const DESIGN& design, std::string file)
        : m_design(design),
          m_file(std::move(file)),
          m_clocks(design.clocks),
          m_exceptions(design.exceptions),
          m_io_delays(design.io_delays)
    {
        for (const CDB_ATOM_NODE* a : design.atoms->nodes()) {
            if (a->get_kind() == CDB_ATOM_KIND_INPUT || a->get_kind() == CDB_ATOM_KIND_OUTPUT) m_ports.push_back(a);
            // get_cells looks among these alone, so a cell that is no flip-flop, latch or RAM
            // counts as no match.
            if (a->is_ff() || a->is_latch() || a->get_kind() == CDB_ATOM_KIND_RAM) m_cells.push_back(a);
        }
    }

    void run(const std::string& text)
    {
        // The whole text is split before the first command runs, so a syntax error on the last
        // line is reported ahead of a bad command on the first.
        for (const L_COMMAND& c : l_split(text, m_file, 1)) {
            m_line = c.line;
            command(c);
        }
    }

    void commit(DESIGN& design)
    {
        // The lists are moved out, so the reader is spent after this call.
        design.clocks = std::move(m_clocks);
        design.exceptions = std::move(m_exceptions);
        design.io_delays = std::move(m_io_delays);
    }

private:
    [[noreturn]] void fail(const std::string& problem) const { l_fail(m_file, m_line, problem); }

    // The clock whose source the atom is; -1 for none.
    int clock_of_source(int atom) const
    {
        for (size_t c = 0; c < m_clocks.size(); ++c)
            if (m_clocks[c].source_atom == atom) return static_cast<int>(c);
        return -1;
    }

    // Compares exactly, without globbing, and gives -1 when no clock has the name.
    int find_clock(const std::string& name) const
    {
        for (size_t c = 0; c < m_clocks.size(); ++c)
            if (m_clocks[c].name == name) return static_cast<int>(c);
        return -1;
    }

    // Every pattern of the words' lists must match something.
    L_OBJECTS match(L_KIND kind, const std::vector<std::string>& patterns) const
    {
        L_OBJECTS o;
        o.kind = kind;
        for (const std::string& p : patterns) {
            const size_t before = o.ids.size();
            if (kind == L_CLOCKS) {
                for (size_t c = 0; c < m_clocks.size(); ++c)
                    if (l_match(p.c_str(), m_clocks[c].name.c_str())) o.ids.push_back(static_cast<int>(c));
            } else {
                for (const CDB_ATOM_NODE* a : kind == L_PORTS ? m_ports : m_cells) {
                    // Ports are compared by the name without the suffix, so one pattern can yield
                    // both an input and an output.
                    const std::string name = kind == L_PORTS ? l_port_name(a) : a->get_string_hpath();
                    if (l_match(p.c_str(), name.c_str())) o.ids.push_back(a->get_id());
                }
            }
            // Checked for each pattern, so a misspelt name fails even when others in the list
            // match.
            if (o.ids.size() == before)
                fail(std::string("no ") +
                     (kind == L_PORTS    ? "port"
                      : kind == L_CLOCKS ? "clock"
                                         : "register") +
                     " matches '" + p + "'");
        }
        return o;
    }

    // A bracketed command: a collection.
    L_OBJECTS evaluate(const L_WORD& w) const
    {
        // Counting starts at the word's own line, since the word may lie below the first line of
        // its command.
        const std::vector<L_COMMAND> cmds = l_split(w.text, m_file, w.line);
        // Empty brackets give no command and [a; b] gives two. Refusing both also makes front()
        // below valid.
        if (cmds.size() != 1) fail("[" + w.text + "] must hold one command");
        const L_COMMAND& c = cmds.front();
        const std::string& name = c.words.front().text;
        std::vector<std::string> patterns;
        for (size_t i = 1; i < c.words.size(); ++i) {
            const L_WORD& a = c.words[i];
            if (a.command) fail("nested commands are not supported in [" + w.text + "]");
            if (!a.text.empty() && a.text[0] == '-') fail("unknown option '" + a.text + "' for " + name);
            for (const std::string& p : l_list(a.text)) patterns.push_back(p);
        }
        const bool all = name == "all_inputs" || name == "all_outputs" || name == "all_clocks";
        if (all && !patterns.empty()) fail(name + " takes no arguments");
        // Without patterns match() would return an empty collection instead of failing, so the
        // missing argument is caught here.
        if (!all && (name == "get_ports" || name == "get_clocks" || name == "get_cells") && patterns.empty())
            fail(name + " needs a pattern");
        if (name == "get_ports") return match(L_PORTS, patterns);
        if (name == "get_clocks") return match(L_CLOCKS, patterns);
        if (name == "get_cells") return match(L_CELLS, patterns);
        L_OBJECTS o;
        if (name == "all_clocks") {
            o.kind = L_CLOCKS;
            for (size_t c = 0; c < m_clocks.size(); ++c) o.ids.push_back(static_cast<int>(c));
            return o;
        }
        if (all) {
            const CDB_ATOM_KIND k = name == "all_inputs" ? CDB_ATOM_KIND_INPUT : CDB_ATOM_KIND_OUTPUT;
            // Ports that are the source of a clock are left out, so [all_inputs] can be given to
            // set_input_delay, which refuses clock inputs.
            for (const CDB_ATOM_NODE* a : m_ports)
                if (a->get_kind() == k && clock_of_source(a->get_id()) < 0) o.ids.push_back(a->get_id());
            return o;
        }
        fail("unknown command '" + name + "'");
    }

    // An object argument: a collection, or bare names (a clock, else a
    // port, else a register) when `kind` is -1, else of that kind.
    std::vector<L_OBJECTS> objects(const L_WORD& w, int kind) const
    {
        // The collection is returned whatever `kind` asks for: [get_clocks c] comes back as clocks
        // even where ports are expected. Callers that need one kind therefore check each result.
        if (w.command) return {evaluate(w)};
        std::vector<L_OBJECTS> out;
        for (const std::string& name : l_list(w.text)) {
            if (kind >= 0) {
                out.push_back(match(static_cast<L_KIND>(kind), {name}));
                continue;
            }
            bool found = false;
            // The first kind with a match wins for the whole name. If a clock and a port are both
            // called clk, the word clk means the clock, and * means just the clocks as soon as
            // there is one.
            for (L_KIND k : {L_CLOCKS, L_PORTS, L_CELLS}) {
                L_OBJECTS o;
                o.kind = k;
                if (k == L_CLOCKS) {
                    for (size_t c = 0; c < m_clocks.size(); ++c)
                        if (l_match(name.c_str(), m_clocks[c].name.c_str())) o.ids.push_back(static_cast<int>(c));
                } else {
                    for (const CDB_ATOM_NODE* a : k == L_PORTS ? m_ports : m_cells)
                        if (l_match(name.c_str(), (k == L_PORTS ? l_port_name(a) : a->get_string_hpath()).c_str()))
                            o.ids.push_back(a->get_id());
                }
                if (!o.ids.empty()) {
                    out.push_back(std::move(o));
                    found = true;
                    break;
                }
            }
            if (!found) fail("unknown object '" + name + "': no clock, port or register has that name");
        }
        // Reached for a word like {}, which holds no names.
        if (out.empty()) fail("an empty object list");
        return out;
    }

    // Converts ns to whole picoseconds: 2.5 gives 2500, and 0.0004 rounds to 0. Negative values
    // pass, so a caller that cannot use them has to check.
    int time_ps(const std::string& text, const std::string& what) const
    {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        // strtod stops at the first character it cannot use, so 5ns leaves a rest and is refused.
        // It also accepts inf and nan, which the last test turns away.
        if (text.empty() || *end != '\0' || !std::isfinite(v)) fail(what + " '" + text + "' is not a time in ns");
        const double ps = std::round(v * 1000.0);
        // Tested on the double, because converting a value that does not fit an int is undefined
        // behaviour.
        if (std::fabs(ps) > static_cast<double>(DESIGN_MAX_TIME_PS))
            fail(what + " '" + text + "' is out of range: times are at most " +
                 std::to_string(DESIGN_MAX_TIME_PS / 1000) + " ns in magnitude");
        return static_cast<int>(ps);
    }

    // The options and positional words of a command: `values` take a word,
    // `flags` take none; anything else starting with '-' that is no number
    // is an unknown option.
    struct ARGS
    {
        std::vector<std::pair<std::string, L_WORD>> options;  // in order
        std::vector<L_WORD> positional;
        bool has(const std::string& o) const
        {
            for (const auto& kv : options)
                if (kv.first == o) return true;
            return false;
        }
        // The last one given wins: after -period 5 -period 10 the value is 10. The pointer leads
        // into `options`, so it is good only while this object lives.
        const L_WORD* get(const std::string& o) const
        {
            const L_WORD* w = nullptr;
            for (const auto& kv : options)
                if (kv.first == o) w = &kv.second;
            return w;
        }
    };
    ARGS args(const L_COMMAND& c, const std::vector<std::string>& values, const std::vector<std::string>& flags) const
    {
        ARGS a;
        const std::string& name = c.words.front().text;
        for (size_t i = 1; i < c.words.size(); ++i) {
            const L_WORD& w = c.words[i];
            // Words such as -2 and -.5 are values, so a negative delay can stand as a positional
            // word. A lone dash is positional too.
            const bool option = !w.command && w.text.size() > 1 && w.text[0] == '-' &&
                                !(std::isdigit(static_cast<unsigned char>(w.text[1])) || w.text[1] == '.');
            if (!option) {
                a.positional.push_back(w);
                continue;
            }
            auto in = [&](const std::vector<std::string>& list) {
                for (const std::string& s : list)
                    if (s == w.text) return true;
                return false;
            };
            if (in(values)) {
                if (i + 1 >= c.words.size()) fail(w.text + " needs a value");
                // The next word is taken as it is, even if it starts with a dash; ++i keeps it
                // from being read again on its own.
                a.options.emplace_back(w.text, c.words[++i]);
            } else if (in(flags)) {
                // The empty word only fills the slot, as flags are looked up with has().
                a.options.emplace_back(w.text, L_WORD());
            } else {
                fail("unknown option '" + w.text + "' for " + name);
            }
        }
        return a;
    }

    void command(const L_COMMAND& c)
    {
        const L_WORD& first = c.words.front();
        if (first.command) fail("a command cannot start with [" + first.text + "]");
        const std::string& name = first.text;
        if (name == "create_clock") return create_clock(c);
        if (name == "set_input_delay" || name == "set_output_delay") return io_delay(c, name == "set_output_delay");
        if (name == "set_false_path" || name == "set_multicycle_path")
            return exception(c, name == "set_multicycle_path");
        fail("unknown command '" + name + "'");
    }

    void create_clock(const L_COMMAND& c)
    {
        const ARGS a = args(c, {"-name", "-period", "-waveform"}, {});
        const L_WORD* period_word = a.get("-period");
        if (period_word == nullptr) fail("create_clock needs -period");
        if (period_word->command) fail("-period needs a time");
        const int period = time_ps(period_word->text, "-period");
        if (period <= 0) fail("-period must be positive, not '" + period_word->text + "'");
        // By default the clock is high for the first half of the period. The division truncates,
        // so 3.333 ns puts the edges at 0 and 1666 ps.
        int rise = 0, fall = period / 2;
        if (const L_WORD* wf = a.get("-waveform")) {
            // A bracketed value becomes an empty list, which the count check then refuses.
            const std::vector<std::string> edges = wf->command ? std::vector<std::string>() : l_list(wf->text);
            if (edges.size() != 2) fail("-waveform needs two edge times {RISE FALL}");
            rise = time_ps(edges[0], "-waveform edge");
            fall = time_ps(edges[1], "-waveform edge");
            // The fall may lie beyond the period as long as the high time is shorter than it. With
            // -period 10, {5 12} passes because 7000 < 10000, while {0 10} fails.
            if (rise < 0 || fall <= rise || fall - rise >= period)
                fail("-waveform {" + wf->text + "} does not fit in the period");
        }
        std::string new_name;
        if (const L_WORD* n = a.get("-name")) {
            const std::vector<std::string> names = n->command ? std::vector<std::string>() : l_list(n->text);
            if (names.size() != 1) fail("-name needs one clock name");
            new_name = names.front();
        }
        if (a.positional.size() > 1) fail("create_clock takes one port list");
        int clock = -1;
        if (a.positional.empty()) {
            if (new_name.empty()) fail("create_clock needs -name or a port");
            // An existing name changes that clock's period and edges and keeps its source; a new
            // name adds a clock without a source atom.
            clock = find_clock(new_name);
            if (clock < 0) {
                DESIGN_CLOCK k;
                k.name = new_name;
                k.source_atom = -1;
                m_clocks.push_back(k);
                clock = static_cast<int>(m_clocks.size()) - 1;
            }
        } else {
            const std::vector<L_OBJECTS> objs = objects(a.positional.front(), L_PORTS);
            std::vector<int> ports;
            for (const L_OBJECTS& o : objs) {
                if (o.kind != L_PORTS) fail("create_clock needs a port");
                ports.insert(ports.end(), o.ids.begin(), o.ids.end());
            }
            // Ids are counted, not distinct ports, so the same port listed twice is refused.
            if (ports.size() != 1) fail("create_clock needs exactly one port, not " + std::to_string(ports.size()));
            // The clock must already be in the list with this port as its source; the command
            // gives it a period but does not make a port into a clock.
            clock = clock_of_source(ports.front());
            if (clock < 0)
                fail("port '" + l_port_name(m_design.atoms->get_atom(ports.front())) +
                     "' is not a clock input of the design");
            if (!new_name.empty() && new_name != m_clocks[static_cast<size_t>(clock)].name) {
                // Delays and exceptions find their clock by name, so two clocks must not share
                // one.
                if (find_clock(new_name) >= 0) fail("clock name '" + new_name + "' is already in use");
                rename(m_clocks[static_cast<size_t>(clock)].name, new_name);
            }
        }
        // Taken after the push_back above, which can move the vector's elements and would leave an
        // earlier reference dangling.
        DESIGN_CLOCK& k = m_clocks[static_cast<size_t>(clock)];
        k.period = period;
        k.rise = rise;
        k.fall = fall;
    }

    // Delays and exceptions store clock names, so the new name has to reach them as well,
    // including those the design held before the script.
    void rename(const std::string& from, const std::string& to)
    {
        for (DESIGN_EXCEPTION& e : m_exceptions)
            for (auto* list : {&e.from_clocks, &e.to_clocks})
                for (std::string& c : *list)
                    if (c == from) c = to;
        for (DESIGN_IO_DELAY& x : m_io_delays)
            if (x.clock == from) x.clock = to;
        // This has to come last. The caller passes the clock's own name as `from`, by reference,
        // so changing it earlier would make the comparisons above look for the new name.
        m_clocks[static_cast<size_t>(find_clock(from))].name = to;
    }

    void io_delay(const L_COMMAND& c, bool output)
    {
        const std::string& name = c.words.front().text;
        const ARGS a = args(c, {"-clock"}, {"-max", "-min", "-add_delay"});
        const L_WORD* clock_word = a.get("-clock");
        if (clock_word == nullptr) fail(name + " needs -clock");
        std::vector<int> clocks;
        for (const L_OBJECTS& o : objects(*clock_word, L_CLOCKS)) {
            if (o.kind != L_CLOCKS) fail("-clock needs a clock");
            clocks.insert(clocks.end(), o.ids.begin(), o.ids.end());
        }
        if (clocks.size() != 1) fail("-clock needs exactly one clock");
        const std::string clock = m_clocks[static_cast<size_t>(clocks.front())].name;
        if (a.positional.size() != 2) fail(name + " needs a delay and a port list");
        if (a.positional[0].command) fail(name + " needs a delay before the port list");
        const int delay = time_ps(a.positional[0].text, "delay");
        std::vector<int> ports;
        for (const L_OBJECTS& o : objects(a.positional[1], L_PORTS)) {
            if (o.kind != L_PORTS) fail(name + " needs ports");
            ports.insert(ports.end(), o.ids.begin(), o.ids.end());
        }
        // With neither flag the delay sets both sides, with one flag that side alone, and with
        // both flags both.
        const bool set_max = a.has("-max") || !a.has("-min");
        const bool set_min = a.has("-min") || !a.has("-max");
        const bool add = a.has("-add_delay");
        for (int port : ports) {
            const CDB_ATOM_NODE* atom = m_design.atoms->get_atom(port);
            const CDB_ATOM_KIND want = output ? CDB_ATOM_KIND_OUTPUT : CDB_ATOM_KIND_INPUT;
            if (atom->get_kind() != want) {
                // A name both an input and an output carry means the one
                // the command is for.
                bool other = false;
                // For an input d and an output d~out, the word d yields both. set_input_delay then
                // skips the output because the input of that name is in the list too; an output
                // without such a partner is an error.
                for (int q : ports)
                    other = other || (q != port && l_port_name(m_design.atoms->get_atom(q)) == l_port_name(atom) &&
                                      m_design.atoms->get_atom(q)->get_kind() == want);
                if (other) continue;
                fail("port '" + l_port_name(atom) + "' is not an " + (output ? "output" : "input"));
            }
            const int source_of = clock_of_source(port);
            if (source_of >= 0)
                fail("port '" + l_port_name(atom) + "' is the input of clock '" +
                     m_clocks[static_cast<size_t>(source_of)].name + "'");
            // Without -add_delay the new value replaces what other clocks hold on this port, but
            // only on the sides being set. If clock a has max and min here, -max with clock b
            // drops a's max and keeps its min.
            if (!add) {
                for (DESIGN_IO_DELAY& x : m_io_delays) {
                    if (x.atom != port || x.clock == clock) continue;
                    if (set_max) x.has_max = false;
                    if (set_min) x.has_min = false;
                }
                // An entry left with neither side says nothing any more and is dropped.
                std::vector<DESIGN_IO_DELAY> kept;
                for (const DESIGN_IO_DELAY& x : m_io_delays)
                    if (x.has_max || x.has_min) kept.push_back(x);
                m_io_delays = std::move(kept);
            }
            // Searched after the rebuild above, which would invalidate a pointer taken earlier. An
            // entry for the same port and clock is reused, so -add_delay with that clock
            // overwrites its value and does not keep two.
            DESIGN_IO_DELAY* entry = nullptr;
            for (DESIGN_IO_DELAY& x : m_io_delays)
                if (x.atom == port && x.clock == clock) entry = &x;
            if (entry == nullptr) {
                m_io_delays.emplace_back();
                entry = &m_io_delays.back();
                entry->atom = port;
                entry->clock = clock;
            }
            if (set_max) {
                entry->has_max = true;
                entry->max = delay;
            }
            if (set_min) {
                entry->has_min = true;
                entry->min = delay;
            }
        }
    }

    void exception(const L_COMMAND& c, bool multicycle)
    {
        const std::string& name = c.words.front().text;
        const ARGS a =
            multicycle ? args(c, {"-from", "-to"}, {"-setup", "-hold", "-end"}) : args(c, {"-from", "-to"}, {});
        DESIGN_EXCEPTION x;
        x.kind = multicycle ? STA_EXCEPTION_MULTICYCLE : STA_EXCEPTION_FALSE_PATH;
        // Repeated -from or -to options add up, unlike those read through get(). The writer
        // depends on this, as it gives one atom per option.
        for (const auto& kv : a.options) {
            if (kv.first != "-from" && kv.first != "-to") continue;
            const bool from = kv.first == "-from";
            for (const L_OBJECTS& o : objects(kv.second, -1)) {
                // The size is taken for each collection, so a usable one earlier in the list does
                // not hide one that adds nothing.
                const size_t before = (from ? x.from_atoms : x.to_atoms).size();
                if (o.kind == L_CLOCKS) {
                    for (int id : o.ids)
                        (from ? x.from_clocks : x.to_clocks).push_back(m_clocks[static_cast<size_t>(id)].name);
                } else {
                    for (int id : o.ids) {
                        const CDB_ATOM_NODE* atom = m_design.atoms->get_atom(id);
                        // With [get_ports *], -from keeps the inputs and -to keeps the outputs.
                        if (o.kind == L_PORTS &&
                            atom->get_kind() != (from ? CDB_ATOM_KIND_INPUT : CDB_ATOM_KIND_OUTPUT))
                            continue;
                        (from ? x.from_atoms : x.to_atoms).push_back(id);
                    }
                    // Ports of the other direction start (end) no path: a
                    // list of only those would name nothing, which is every path.
                    if ((from ? x.from_atoms : x.to_atoms).size() == before)
                        fail(kv.first + " names no " + (from ? "input" : "output") + " port or register");
                }
            }
        }
        // These stand for the side the command does not set: a lone -hold 2 makes an entry with
        // setup 1 and hold 2.
        int setup = 1, hold = 0;
        const bool is_hold = a.has("-hold");
        if (multicycle) {
            if (a.has("-setup") && is_hold) fail(name + " takes -setup or -hold, not both");
            if (a.positional.size() != 1 || a.positional[0].command) fail(name + " needs one multiplier");
            const std::string& text = a.positional[0].text;
            char* end = nullptr;
            const long v = std::strtol(text.c_str(), &end, 10);
            // Setup takes 1 to 1000 and hold 0 to 1000. Parsing 2.5 stops at the dot, so it is
            // refused; a number too big for long comes back as the limit of the type and fails the
            // range test.
            if (text.empty() || *end != '\0' || v < (is_hold ? 0 : 1) || v > 1000)
                fail("multiplier '" + text + "' is not " + (is_hold ? "a whole number" : "a positive whole number"));
            (is_hold ? hold : setup) = static_cast<int>(v);
            // Setup and hold for the same paths share an entry: -setup 2 followed by -hold 1
            // leaves one exception with 2 and 1. The lists are compared in order, so the same
            // objects in another order make a second entry.
            for (DESIGN_EXCEPTION& e : m_exceptions) {
                if (e.kind != STA_EXCEPTION_MULTICYCLE || e.from_clocks != x.from_clocks ||
                    e.to_clocks != x.to_clocks || e.from_atoms != x.from_atoms || e.to_atoms != x.to_atoms)
                    continue;
                (is_hold ? e.hold_multiplier : e.setup_multiplier) = is_hold ? hold : setup;
                return;
            }
        } else {
            if (!a.positional.empty()) fail(name + " takes no value '" + a.positional[0].text + "'");
            // The same false path again (a file read a second time) adds nothing.
            for (const DESIGN_EXCEPTION& e : m_exceptions)
                if (e.kind == STA_EXCEPTION_FALSE_PATH && e.from_clocks == x.from_clocks &&
                    e.to_clocks == x.to_clocks && e.from_atoms == x.from_atoms && e.to_atoms == x.to_atoms)
                    return;
        }
        x.setup_multiplier = setup;
        x.hold_multiplier = hold;
        // The analysis keeps one bit per exception.
        if (m_exceptions.size() >= 64) fail("more than 64 exceptions");
        m_exceptions.push_back(std::move(x));
    }

    // Used to look up atoms. Clocks, exceptions and delays must be read from the working copies
    // below, because the design's own lists do not show what earlier commands changed.
    const DESIGN& m_design;
    std::string m_file;
    int m_line = 0;
    std::vector<const CDB_ATOM_NODE*> m_ports;
    std::vector<const CDB_ATOM_NODE*> m_cells;
    std::vector<DESIGN_CLOCK> m_clocks;
    std::vector<DESIGN_EXCEPTION> m_exceptions;
    std::vector<DESIGN_IO_DELAY> m_io_delays;
};

// The writer's side: names as patterns that match their object alone.
class L_WRITER
{
public:
    // Sorts atoms into ports and registers by the same tests as L_READER. The two must agree, or a
    // name found unique here could match more objects when read.
    explicit L_WRITER(const DESIGN& design) : m_design(design)
    {
        for (const CDB_ATOM_NODE* a : design.atoms->nodes()) {
            if (a->get_kind() == CDB_ATOM_KIND_INPUT || a->get_kind() == CDB_ATOM_KIND_OUTPUT) m_ports.push_back(a);
            if (a->is_ff() || a->is_latch() || a->get_kind() == CDB_ATOM_KIND_RAM) m_cells.push_back(a);
        }
    }

    std::string text() const
    {
        std::ostringstream out;
        // Clocks go first because the other commands name them through get_clocks, which fails
        // when nothing matches.
        for (const DESIGN_CLOCK& k : m_design.clocks) clock(out, k);
        io_delays(out);
        for (const DESIGN_EXCEPTION& x : m_design.exceptions) exception(out, x);
        return out.str();
    }

private:
    // ps as ns, exactly.
    static std::string ns(long long ps)
    {
        // The sign is handled apart because -250 / 1000 is 0 and would lose it: -250 gives -0.250
        // and 1250 gives 1.250. With three decimals time_ps gets the same picoseconds back.
        const long long mag = ps < 0 ? -ps : ps;
        char frac[8];
        std::snprintf(frac, sizeof frac, "%03lld", mag % 1000);
        return (ps < 0 ? "-" : "") + std::to_string(mag / 1000) + "." + frac;
    }

    // The name as a pattern: it must be one word and match no other of
    // `names` (the names of its kind).
    static std::string pattern(const std::string& what, const std::string& name, const std::vector<std::string>& names)
    {
        size_t n = 0;
        for (const std::string& other : names) n += l_match(name.c_str(), other.c_str()) ? 1 : 0;
        // The count includes the name itself, so it must be exactly 1; a name d? would also match
        // d1, and two objects of one name give 2. Blanks would split the name into several list
        // items, and braces would upset the quoting around it.
        if (name.empty() || name.find_first_of(" \t\r\n{}") != std::string::npos || n != 1)
            throw std::runtime_error("cannot write the constraints of " + what + " '" + name +
                                     "': no pattern names it alone");
        return name;
    }

    std::string clock_pattern(const std::string& name) const
    {
        std::vector<std::string> names;
        for (const DESIGN_CLOCK& k : m_design.clocks) names.push_back(k.name);
        return pattern("clock", name, names);
    }

    // The port's name as a pattern, matching no other port of its direction.
    std::string port_pattern(const CDB_ATOM_NODE* a) const
    {
        std::vector<std::string> names;
        // For delays and exceptions the reader passes over ports of the wrong direction, so an
        // input and an output of one name do not clash there.
        for (const CDB_ATOM_NODE* p : m_ports)
            if (p->get_kind() == a->get_kind()) names.push_back(l_port_name(p));
        return pattern("port", l_port_name(a), names);
    }

    std::string cell_pattern(const CDB_ATOM_NODE* a) const
    {
        std::vector<std::string> names;
        for (const CDB_ATOM_NODE* c : m_cells) names.push_back(c->get_string_hpath());
        return pattern("register", a->get_string_hpath(), names);
    }

    void clock(std::ostringstream& out, const DESIGN_CLOCK& k) const
    {
        // Both edges are written even when they equal the defaults, so the result does not depend
        // on how the reader halves a period.
        out << "create_clock -name {" << clock_pattern(k.name) << "} -period " << ns(k.period) << " -waveform {"
            << ns(k.rise) << " " << ns(k.fall) << "}";
        const CDB_ATOM_NODE* source = k.source_atom >= 0 ? m_design.atoms->get_atom(k.source_atom) : nullptr;
        // A clock without an input port (virtual, or driven inside the
        // design) is found by its name.
        if (source != nullptr && source->get_kind() == CDB_ATOM_KIND_INPUT)
            out << " [get_ports {" << port_pattern(source) << "}]";
        out << "\n";
    }

    // Each side of each entry on its own; the first command of a pin's side
    // replaces what a design read into holds there, later ones add.
    void io_delays(std::ostringstream& out) const
    {
        std::vector<std::pair<int, bool>> started;  // (atom, max side)
        // True the first time a port's side comes up. It also records the side, so it must be
        // called once for each line written.
        auto first = [&](int atom, bool max_side) {
            for (const auto& s : started)
                if (s.first == atom && s.second == max_side) return false;
            started.emplace_back(atom, max_side);
            return true;
        };
        for (const DESIGN_IO_DELAY& x : m_design.io_delays) {
            const CDB_ATOM_NODE* a = m_design.atoms->get_atom(x.atom);
            const bool output = a->get_kind() == CDB_ATOM_KIND_OUTPUT;
            for (bool max_side : {true, false}) {
                if (!(max_side ? x.has_max : x.has_min)) continue;
                // If clocks a and b both hold a max on one port, the second line needs -add_delay,
                // or reading it would clear the first.
                out << (output ? "set_output_delay" : "set_input_delay") << " -clock [get_clocks {"
                    << clock_pattern(x.clock) << "}] " << (max_side ? "-max" : "-min")
                    << (first(x.atom, max_side) ? "" : " -add_delay") << " " << ns(max_side ? x.max : x.min)
                    << " [get_ports {" << port_pattern(a) << "}]\n";
            }
        }
    }

    void objects(std::ostringstream& out, const char* option, const std::vector<std::string>& clocks,
                 const std::vector<int>& atoms) const
    {
        if (!clocks.empty()) {
            out << " " << option << " [get_clocks {";
            for (size_t i = 0; i < clocks.size(); ++i) out << (i > 0 ? " " : "") << clock_pattern(clocks[i]);
            out << "}]";
        }
        // One option per atom, in list order. The reader appends them in that order, which counts
        // when it compares exceptions.
        for (int id : atoms) {
            const CDB_ATOM_NODE* a = m_design.atoms->get_atom(id);
            const bool port = a->get_kind() == CDB_ATOM_KIND_INPUT || a->get_kind() == CDB_ATOM_KIND_OUTPUT;
            if (port)
                out << " " << option << " [get_ports {" << port_pattern(a) << "}]";
            else
                out << " " << option << " [get_cells {" << cell_pattern(a) << "}]";
        }
    }

    void exception(std::ostringstream& out, const DESIGN_EXCEPTION& x) const
    {
        const bool multicycle = x.kind == STA_EXCEPTION_MULTICYCLE;
        auto command = [&](const std::string& head) {
            out << head;
            objects(out, "-from", x.from_clocks, x.from_atoms);
            objects(out, "-to", x.to_clocks, x.to_atoms);
            out << "\n";
        };
        if (!multicycle) return command("set_false_path");
        // The setup line is written even for a multiplier of 1, and the reader merges a following
        // hold line into the same entry. A hold of 0 is the reader's default and needs no line.
        command("set_multicycle_path -setup " + std::to_string(x.setup_multiplier));
        if (x.hold_multiplier != 0) command("set_multicycle_path -hold " + std::to_string(x.hold_multiplier));
    }

    const DESIGN& m_design;
    std::vector<const CDB_ATOM_NODE*> m_ports;
    std::vector<const CDB_ATOM_NODE*> m_cells;
};

}  // namespace

// The file name serves for messages alone, so the text need not come from a file.
void design_apply_sdc(DESIGN& design, const std::string& text, const std::string& file_name)
{
    L_READER reader(design, file_name);
    reader.run(text);
    reader.commit(design);
}

void design_read_sdc(DESIGN& design, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DESIGN_INPUT_ERROR(path + ": cannot read the constraints file");
    std::ostringstream text;
    // An empty file inserts nothing, which sets the fail bit of `text`. That bit is not tested, so
    // the file reads as a script without commands.
    text << in.rdbuf();
    if (in.bad()) throw DESIGN_INPUT_ERROR(path + ": cannot read the constraints file");
    design_apply_sdc(design, text.str(), path);
}

std::string design_sdc_text(const DESIGN& design) { return L_WRITER(design).text(); }

void design_write_sdc(const DESIGN& design, const std::string& path)
{
    // Built before anything is created on disk, because a name that cannot be written as a pattern
    // throws here.
    const std::string text = design_sdc_text(design);
    auto failed = [&](int error) {
        return std::runtime_error(path + ": cannot write the constraints file (" + std::strerror(error) + ")");
    };
    std::string temporary;
    const int fd = fio_make_temporary(path, temporary);
    // errno is read at once, before another call can change it.
    if (fd < 0) throw failed(errno);
    if (const int error = FIO_FILE_SYSTEM::write_replacement(fd, path, text.data(), text.size())) {
        // The code to report is already held in `error`, so the cleanup cannot change it.
        fio_drop_temporary(temporary);
        throw failed(error);
    }
    // The complete text gets its final name only here, after the write has succeeded.
    if (const int error = fio_rename_temporary(temporary, path)) {
        fio_drop_temporary(temporary);
        throw failed(error);
    }
}
