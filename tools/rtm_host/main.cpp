// rtm-host: the command-line host. It sets up the stand-in host services,
// reads a design and drives the engine through its factory.
//
// Exit status: 0 success; 1 the request ran and returned failure; 2 bad input;
// 3 an internal error of the engine or the host.
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/gen/gen_phase_timer.h"
#include "host/msg/msg.h"
#include "host/put/put.h"
#include "tools/rtm_host/rtm_host_common.h"
#include "tools/rtm_host/rtm_host_engine.h"
#include "tools/rtm_host/rtm_host_outputs.h"
#include "tools/rtm_host/rtm_host_paths.h"
#include "tools/rtm_host/rtm_host_settings.h"

#include "rtm_source_commit.h"

namespace {

// Goes to standard output when help was asked for, and to standard error when the command line
// named no command, so that a script reading the output does not take the usage for a result.
void l_usage(FILE* out)
{
    std::fprintf(out, "usage: rtm-host [GLOBAL OPTIONS] COMMAND ...\n"
                      "       rtm-host COMMAND --help    (or: rtm-host help COMMAND)\n"
                      "       rtm-host --version\n"
                      "\n"
                      "commands:\n"
                      "  analyze DESIGN   timing analysis of a BLIF netlist or a *.design.json file\n"
                      "  import BLIF      place (and route) a BLIF netlist and write its design file\n"
                      "  route DESIGN     route a placed design file\n"
                      "  retime DESIGN    retiming through the engine (librtm.so): post-fit, or\n"
                      "                   early on a placed design (--early)\n"
                      "  depop DESIGN     register depopulation and repopulation of a routed design\n"
                      "  predict DESIGN   retiming-aware timing prediction, as a placer asks for it\n"
                      "  tcl SCRIPT       run a Tcl script with the engine's package loaded\n"
                      "\n"
                      "global options (before or after COMMAND):\n"
                      "  --ini FILE   read settings (KEY=VALUE lines) before running COMMAND\n"
                      "  --threads N  at most N threads in parallel sections (default, and at most,\n"
                      "               all cores)\n"
                      "  --debug CHANNEL[=LEVEL]\n"
                      "               enable debug messages of CHANNEL up to LEVEL (default 2);\n"
                      "               with channel rtm and the setting RTM_WRITE_LOG_FILE=on the\n"
                      "               engine writes rtm_debug.log in the current directory\n"
                      "  -q           print only the result: analyze its summary line (and the\n"
                      "               paths of --paths), retime its error messages and result\n"
                      "               line, import nothing; no progress lines on standard error\n"
                      "  --verbose    retime also prints the full report on standard output\n"
                      "  -h, --help   this text; after COMMAND, that command's options\n"
                      "  --version    the version, source commit and build type\n");
}

// The options every command shares, in its help.
const char* const L_CLOCK_HELP = "  --clock NAME=PERIOD\n"
                                 "               the target of clock NAME: a period (5ns, 5000ps; plain numbers\n"
                                 "               are ns) or a frequency (200MHz); once per clock (default: the\n"
                                 "               design file's or the --sdc file's period, else 10 ns)\n"
                                 "  --sdc FILE   read timing constraints (create_clock, set_input_delay,\n"
                                 "               set_output_delay, set_false_path, set_multicycle_path; times in\n"
                                 "               ns) into the design; --clock periods win (default: none)\n";
// Added to the help of analyze and import only, by l_command_usage.
const char* const L_PLACEMENT_HELP = "  --placement wirelength|file-order\n"
                                     "               how a BLIF netlist is placed (default wirelength)\n";
const char* const L_GLOBAL_HELP = "\nGlobal options (--ini, --threads, --debug, -q, --verbose): rtm-host --help.\n";

// The help of one command. l_command_usage pastes the fields into fixed formats, so each field has
// to follow the newline rules given below.
struct L_COMMAND_HELP
{
    // The word as typed on the command line; l_find_command_help compares it exactly, case
    // included.
    const char* name;
    // Printed right after "usage: rtm-host [GLOBAL OPTIONS] ", so it starts with the command name
    // and has no newline at its end.
    const char* usage;
    // Ends with a newline; the format adds one more, which makes the blank line before "options:".
    const char* text;
    // Ends with a newline too, because the shared --clock and --sdc lines are appended without a
    // separator.
    const char* options;
    // Printed after two spaces and without a newline of its own at the end. An example of two
    // lines brings the backslash and the indent of its second line itself.
    const char* example;
};

// The table serves the help and the lists of command names only. l_command dispatches with its own
// comparisons, so a new command needs an entry here and a branch there.
const L_COMMAND_HELP l_command_help[] = {
    {"analyze", "analyze DESIGN [OPTIONS]",
     "Setup and hold analysis of DESIGN, a BLIF netlist (placed and routed on the\n"
     "stand-in device first) or a *.design.json file. Prints per clock the fmax\n"
     "and the worst setup and hold slack over the corners, per corner the worst\n"
     "slacks over the clocks, then a summary line. A slack is measured against\n"
     "the clock's target period.\n",
     "  --corner NAME\n"
     "               analyse this corner only: slow, fast or slow_cold (default all)\n"
     "  --json FILE.json\n"
     "               write the results as JSON: per clock and per corner the fmax\n"
     "               and slacks, run time, peak memory, the paths of --paths\n"
     "               (default: not written)\n"
     "  --paths N    report the N worst setup paths, one per endpoint, each element\n"
     "               with its delay and arrival time (default: none)\n"
     "  --hold       with --paths: the worst hold paths instead\n",
     "rtm-host analyze examples/iscas89/s5378.blif --clock clk=2ns"},
    {"import", "import BLIF -o|--out DESIGN.design.json [OPTIONS]",
     "Places and routes a BLIF netlist on the stand-in device and writes its\n"
     "design file, which analyze and retime read. With --stage placed the\n"
     "design is placed only: no routes, interconnect delays estimated from the\n"
     "distance between blocks; retime --early works on it and route routes it.\n",
     "  -o, --out FILE.design.json\n"
     "               the design file to write (required)\n"
     "  --stage placed|routed\n"
     "               how far the compile goes (default routed)\n",
     "rtm-host import examples/iscas89/s27.blif -o s27.design.json --clock clk=5ns"},
    {"route", "route DESIGN -o|--out DESIGN.design.json [OPTIONS]",
     "Routes a placed design file (import --stage placed, perhaps retimed\n"
     "early since) with the importer's router and writes the routed design\n"
     "file; the input is not modified.\n",
     "  -o, --out FILE.design.json\n"
     "               the routed design file to write (required)\n",
     "rtm-host route s27.placed.design.json -o s27.design.json"},
    {"retime", "retime DESIGN [OPTIONS]",
     "Post-fit retiming of DESIGN through the engine. Prints the timing before,\n"
     "the engine's messages, the timing after, the result line, then a summary:\n"
     "per clock the target, fmax before and after and the gain, the slacks after\n"
     "and what limits the critical chain; the registers moved; run time and peak\n"
     "memory; where the files went. The outputs are written only when the\n"
     "request succeeds, all of them or none. To choose a target, run analyze\n"
     "first and give a period below 1/fmax (a frequency above fmax).\n"
     "The post-fit request needs a routed design. With --early the engine's\n"
     "early request runs instead, as a placer calls it, on a placed design\n"
     "(import --stage placed; a BLIF netlist is imported placed): fmax before\n"
     "and after are those of the placement estimates, the modified atoms are\n"
     "listed and the new registers placed next to their drivers; route the\n"
     "result, then a post-fit retime may follow.\n",
     "  --out FILE.design.json\n"
     "               write the retimed design file (default: not written)\n"
     "  --out-blif FILE.blif\n"
     "               write the retimed netlist as BLIF (default: not written)\n"
     "  --report FILE\n"
     "               write the full report, as HTML when FILE ends in .html\n"
     "               (default: not written; --verbose prints it)\n"
     "  --json FILE.json\n"
     "               write the summary as JSON, with the other outputs (default:\n"
     "               not written)\n"
     "  --db DIR     the project database, where the engine keeps its models\n"
     "               between runs (default db, made when first used); one run\n"
     "               at a time holds DIR, and a second waits for the first\n"
     "  --db-wait SECONDS\n"
     "               give up after SECONDS of waiting for DIR (exit 2)\n"
     "               (default: wait as long as it takes)\n"
     "  --engine FILE\n"
     "               the engine library (default librtm.so next to rtm-host)\n"
     "  --early      early retiming of a placed design (the engine's text copy\n"
     "               of its report goes to DIR/output_files)\n"
     "  --router     retiming for the router of a routed design\n"
     "               (--early and --router exclude each other)\n"
     "  --skyhop     the Skyhop exploration: retime step by step, lifting the\n"
     "               restriction that limits each critical chain, and report\n"
     "               how far each clock could go (a what-if: the edited design\n"
     "               is not written, so --out and --out-blif are refused; the\n"
     "               \"after\" lines are those of the what-if)\n",
     "rtm-host --ini examples/power_up_dont_care.ini retime examples/iscas89/s5378.blif \\\n"
     "      --clock clk=2ns --out s5378.retimed.design.json --report s5378.retime.txt"},
    {"depop", "depop DESIGN [OPTIONS]",
     "Register depopulation and repopulation of a routed DESIGN through the engine,\n"
     "as a compile runs them: the per-register overrides, the restriction table,\n"
     "then the placement stage marks the registers that leave their logic block\n"
     "(those forced with --force, or the engine's candidates) and splits marks\n"
     "with several fanouts; the stand-in router routes the nets as if the marked\n"
     "registers were not there, and repopulation gives each one a routing-element\n"
     "location on its driver's route; the router's hold fix follows, as after\n"
     "route. Prints fmax before and after. The outputs are written only when\n"
     "every step succeeded. The stand-in router places no registers itself, so\n"
     "the INI key fmorl_router_repop is off unless the settings give it. The\n"
     "stand-in family keeps power-up values: registers with a power-up value\n"
     "are refused unless ALLOW_POWER_UP_DONT_CARE is on\n"
     "(examples/power_up_dont_care.ini).\n",
     "  --mode forced|candidates\n"
     "               forced (default): the registers with assignment 1208 = 429\n"
     "               (--force, or the design file); candidates: the engine's\n"
     "               candidate list with routing-fabric-aware placement on\n"
     "  --force NAME force flip-flop NAME into the routing fabric (repeatable)\n"
     "  --region-clock-limit N\n"
     "               at most N distinct (clock, polarity) pairs for the routing\n"
     "               registers of one clock region (1 to 64; default the\n"
     "               design's limit, else the device's clock channels); the\n"
     "               written design keeps it\n"
     "  --restrictions-only\n"
     "               stop after the restriction table (only --report is written)\n"
     "  --undo       undo the marks after depopulation instead of repopulating;\n"
     "               registers already in routing elements stay there\n"
     "  --out FILE.design.json\n"
     "               write the edited design file (default: not written)\n"
     "  --out-blif FILE.blif\n"
     "               write the edited netlist as BLIF (default: not written)\n"
     "  --report FILE\n"
     "               write the restriction table, the messages and both timings\n"
     "  --db DIR     the project database (default db)\n"
     "  --engine FILE\n"
     "               the engine library (default librtm.so next to rtm-host)\n",
     "rtm-host --ini examples/power_up_dont_care.ini depop examples/iscas89/s27.blif \\\n"
     "      --force G5 --out s27.depop.design.json"},
    {"predict", "predict DESIGN [OPTIONS]",
     "Drives the engine's retiming-aware timing prediction as a placer does (and,\n"
     "with --router, then a router): prints the analysed timing, the timing with\n"
     "the prediction's clock-edge delays applied, what the host can ask the\n"
     "predictor (clock edges adjusted, don't-touch timing nodes, clock transfers\n"
     "left out), and checks that the delays come off again. Then per clock the\n"
     "analysed and predicted fmax. Nothing is written (with --retime, the\n"
     "comparison keeps what a retiming keeps in the project database).\n",
     "  --router     a router's call follows the placer's\n"
     "  --retime     also retime a fresh copy of the design (as retime does, no\n"
     "               output written) and print its fmax beside the prediction\n"
     "  --db DIR     the project database (default db)\n"
     "  --engine FILE\n"
     "               the engine library (default librtm.so next to rtm-host)\n",
     "rtm-host --ini examples/power_up_dont_care.ini predict examples/iscas89/s5378.blif --clock clk=2ns --retime"},
    {"tcl", "tcl SCRIPT [DESIGN] [OPTIONS]",
     "Runs SCRIPT in the host's Tcl interpreter with DESIGN open (an empty design\n"
     "without one) and the engine's package loaded. The host's commands:\n"
     "  rtmhost_analyze                   the open design's fmax and slacks per\n"
     "                                    clock and per corner, as a dict\n"
     "  rtmhost_retime ?DESIGN? ?OPTIONS? the retime request with the options of\n"
     "                                    rtm-host retime, on DESIGN or the open\n"
     "                                    design's file; its summary as a dict\n"
     "  rtmhost_open_design FILE          opens FILE in place of the open design\n"
     "A script error prints SCRIPT:LINE: and the message, and gives exit 2.\n",
     "  --engine FILE\n"
     "               the engine library (default librtm.so next to rtm-host)\n",
     "rtm-host -q tcl examples/sweep.tcl examples/iscas89/s5378.blif"},
};

// "analyze, import, ...": the commands, in the order of their help.
std::string l_command_names()
{
    std::string names;
    // The separator goes before each name but the first, so the list has no comma at its end.
    for (const L_COMMAND_HELP& c : l_command_help) names += std::string(names.empty() ? "" : ", ") + c.name;
    return names;
}

// Returns a pointer into the static table, valid for the whole run, or nullptr for a name it does
// not hold; l_help turns nullptr into the unknown-command message.
const L_COMMAND_HELP* l_find_command_help(const std::string& name)
{
    for (const L_COMMAND_HELP& h : l_command_help)
        if (name == h.name) return &h;
    return nullptr;
}

// Writes to standard output, as this help is printed only on request.
void l_command_usage(const L_COMMAND_HELP& h)
{
    const std::string name = h.name;
    // Selects whether the --placement lines are shown; the --clock and --sdc lines are printed for
    // every command.
    const bool places = name == "analyze" || name == "import";
    std::printf("usage: rtm-host [GLOBAL OPTIONS] %s\n\n%s\noptions:\n%s%s%s", h.usage, h.text, h.options, L_CLOCK_HELP,
                places ? L_PLACEMENT_HELP : "");
    std::printf("\nexample:\n  %s\n%s", h.example, L_GLOBAL_HELP);
}

// Works on its own copy of the text, so the caller keeps the spelling the user typed for messages.
std::string l_lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char above 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// CHANNEL or CHANNEL=LEVEL, LEVEL a non-negative integer.
void l_enable_debug_channel(const std::string& value)
{
    // Without '=' the position is npos and substr takes the whole text: "rtm" gives channel rtm at
    // level 2, "rtm=3" gives channel rtm at level 3.
    const size_t eq = value.find('=');
    const std::string channel = value.substr(0, eq);
    int level = 2;
    if (eq != std::string::npos) {
        const std::string text = value.substr(eq + 1);
        char* end = nullptr;
        // Empty text, as in "rtm=", gets -1 and leaves end null. The range test below comes first
        // and short-circuits, so the null pointer is not read. "3x" is refused because end stops
        // at the x, and a number too big for long is refused because strtol returns LONG_MAX,
        // which is above 1000.
        const long v = text.empty() ? -1 : std::strtol(text.c_str(), &end, 10);
        if (v < 0 || v > 1000 || *end != '\0')
            throw RTM_HOST_USAGE_ERROR{"--debug: '" + text + "' is not a debug level"};
        // The value lies between 0 and 1000 here, so the narrowing to int loses nothing.
        level = static_cast<int>(v);
    }
    // Catches "=3", whose level is valid but whose channel is empty.
    if (channel.empty()) throw RTM_HOST_USAGE_ERROR{"--debug needs a channel name"};
    const std::vector<std::string>& known = msg_known_debug_channels();
    // Only the typed name is lowered, so the comparison ignores the user's case as long as the
    // known names are in lower case.
    if (std::find(known.begin(), known.end(), l_lower(channel)) == known.end()) {
        std::string list;
        for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
        std::fprintf(stderr, "rtm-host: warning: --debug: no debug channel '%s' (channels: %s)\n", channel.c_str(),
                     list.c_str());
    }
    // Reached for an unknown channel as well: the message above is a warning and does not end the
    // run.
    msg_set_debug_channel(channel, level);
}

// Settings of the settings files that the command never read: misspelt, or
// meant for another command.
void l_warn_unread_settings()
{
    // Has to run after the command, since a setting counts as read only once the command has asked
    // for it. The warnings go to standard error and leave the exit status as it is.
    for (const CFG_UNREAD_SETTING& u : cfg_get_unread_file_settings())
        std::fprintf(stderr, "%s:%d: warning: setting '%s' was not read by this command; it has no effect\n",
                     u.file.c_str(), u.line, u.name.c_str());
}

// What l_parse_options collects for analyze, import and route. The other commands get the raw
// words and parse them elsewhere. An option that was not given keeps the default shown here.
struct L_OPTIONS
{
    // Holds exactly one entry, the design, once l_parse_options has returned.
    std::vector<std::string> positional;
    // Clock name to target period. The option may be repeated, and the map keeps one entry per
    // name.
    std::map<std::string, int> clocks;
    std::string corner;
    // Value of -o or --out, empty when not given. The parser accepts its absence; import and route
    // then refuse the empty value themselves.
    std::string output;
    std::string sdc;
    // Empty when no JSON file is wanted; l_analyze tests for that before it writes.
    std::string json;
    int paths = 0;  // --paths N, 0 for none
    bool hold = false;
    BLIF_PLACEMENT placement = BLIF_PLACEMENT_WIRELENGTH;
    // Changed only by the --stage option of import. analyze and route leave it alone and do not
    // read it.
    DESIGN_STAGE stage = DESIGN_STAGE_ROUTED;
};

// analyze takes --corner, --json, --paths and --hold, import -o.
L_OPTIONS l_parse_options(const std::vector<std::string>& args, bool analyze, bool allow_output)
{
    L_OPTIONS o;
    std::set<std::string> given;
    // Starts at 1 because args[0] is the command name, which the branches below use for the
    // options of single commands and for the error texts.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the word after the current option and moves the loop past it. It may be called
        // once per option, since each call advances i. The reference a was bound before the step,
        // so it still names the option in the messages.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw RTM_HOST_USAGE_ERROR{a + " needs a value"};
            // --clock is exempt because it is given once per clock. -o and --out are recorded
            // under one name, so "-o a.design.json --out b.design.json" counts as a repeat.
            if (a != "--clock") rtm_host_take_once(given, a == "--out" ? "-o" : a);
            return args[++i];
        };
        // An option that the command does not take fails its extra condition and falls through to
        // the unknown-option error: "import x.blif --paths 3" ends with "unknown option '--paths'
        // for import".
        if (a == "--clock")
            rtm_host_parse_clock(value(), o.clocks);
        else if (a == "--corner" && analyze)
            o.corner = value();
        else if (a == "--json" && analyze)
            o.json = value();
        else if (a == "--paths" && analyze)
            o.paths = rtm_host_parse_count(a, value());
        else if (a == "--hold" && analyze) {
            // --hold has no value and so does not go through value(); its repeat check has to be
            // made here.
            rtm_host_take_once(given, a);
            o.hold = true;
        } else if ((a == "-o" || a == "--out") && allow_output)
            o.output = value();
        else if (a == "--sdc")
            o.sdc = value();
        else if (a == "--placement" && args[0] != "route")
            o.placement = rtm_host_parse_placement(value());
        else if (a == "--stage" && args[0] == "import")
            o.stage = rtm_host_parse_stage(value());
        else if (!a.empty() && a[0] == '-')
            throw RTM_HOST_USAGE_ERROR{"unknown option '" + a + "' for " + args[0]};
        else
            o.positional.push_back(a);
    }
    // Refuses both a missing design and a second one, for example the words left over from an
    // unquoted path with a space.
    if (o.positional.size() != 1) throw RTM_HOST_USAGE_ERROR{args[0] + " needs exactly one design"};
    // Tested after the loop, so that --hold may stand before or after --paths.
    if (o.hold && o.paths == 0) throw RTM_HOST_USAGE_ERROR{"--hold needs --paths N"};
    return o;
}

// The --json text of analyze (README, "Machine-readable results").
std::string l_analysis_json(const std::string& path, const DESIGN& d, const std::vector<RTM_HOST_CLOCK_TIMING>& clocks,
                            const std::vector<RTM_HOST_CORNER_TIMING>& corners, int worst_setup, int worst_hold,
                            int atoms, int edges, const std::string& json_path, const nlohmann::json* paths)
{
    nlohmann::json clock_list = nlohmann::json::array();
    // The two lists are matched by index, and the loop stops at the shorter one, so neither is
    // read past its end.
    for (size_t c = 0; c < clocks.size() && c < d.clocks.size(); ++c) {
        // In picoseconds, hence 1e6 / period for MHz: a period of 2000 ps gives "500.00 MHz".
        const int period = d.clocks[c].period;
        // The fmax goes out twice: as the text the timer engine formats and as a number made from
        // that same text, so the two agree. The target takes the same way through a text.
        const std::string fmax = STA_TIMER_ENGINE::format_fmax(clocks[c].min_period, clocks[c].self);
        char target[32];
        std::snprintf(target, sizeof target, "%.2f MHz", 1e6 / period);
        clock_list.push_back({{"name", d.clocks[c].name},
                              {"target_ps", period},
                              {"target_mhz", rtm_host_json_fmax(target)},
                              {"fmax", fmax},
                              {"fmax_mhz", rtm_host_json_fmax(fmax)},
                              {"setup_wns_ps", rtm_host_json_slack(clocks[c].setup)},
                              {"hold_wns_ps", rtm_host_json_slack(clocks[c].hold)}});
    }
    nlohmann::json corner_list = nlohmann::json::array();
    for (const RTM_HOST_CORNER_TIMING& c : corners)
        corner_list.push_back({{"name", c.name},
                               {"model", c.model},
                               {"setup_wns_ps", rtm_host_json_slack(c.setup)},
                               {"hold_wns_ps", rtm_host_json_slack(c.hold)}});
    // The run time is rounded to milliseconds (1.23456 s becomes 1.235) and the memory to whole
    // units of 1024 * 1024 bytes. Both are taken while the text is being built, so they do not
    // include writing the file.
    const nlohmann::json j = {
        {"command", "analyze"},
        {"design", path},
        {"clocks", clock_list},
        {"corners", corner_list},
        {"worst_setup_slack_ps", rtm_host_json_slack(worst_setup)},
        {"worst_hold_slack_ps", rtm_host_json_slack(worst_hold)},
        {"atoms", atoms},
        {"timing_edges", edges},
        {"run_time_s", std::round(rtm_host_phases().elapsed() * 1000.0) / 1000.0},
        {"peak_memory_mb", std::round(static_cast<double>(gen_peak_resident_bytes()) / (1024.0 * 1024.0))},
        {"phases", rtm_host_phases_json()},
        {"files", {{"json", json_path}}}};
    // A null pointer means that no paths were asked for, and the key "paths" is left out. A
    // request that found none passes an empty array, and the key is present.
    if (paths == nullptr) return j.dump(2) + "\n";
    // A copy, because j is const.
    nlohmann::json with_paths = j;
    with_paths["paths"] = *paths;
    return with_paths.dump(2) + "\n";
}

// Loads the design, builds its timing netlist, analyses the selected corners and prints the
// result; paths and JSON are added on request. The phases opened on the way end up in the JSON
// text. The exit status tells whether the analysis ran, not whether the slacks are positive.
int l_analyze(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse_options(args, true, false);
    const std::string& path = o.positional.front();
    // Done before loading, so that an unusable output name is refused before the time for placing,
    // routing and analysis is spent.
    rtm_host_check_outputs(path, {{"--json", o.json, ".json"}});
    GEN_PHASE_TIMER& phases = rtm_host_phases();
    phases.begin("load");
    std::unique_ptr<DESIGN> d = rtm_host_load_design(path, o.clocks, o.placement, o.sdc);
    // The analysis reads the timing netlist only: the device, the route
    // trees, the atoms' register nodes and then the atoms go during the
    // build. A path report names the nodes and reads the atoms.
    const int num_atoms = d->atoms->num_atoms();
    // num_atoms has to be read before this call, since the build without paths lets the atoms go.
    // Code further down must not use d->atoms; it reads the clocks of the design and the timing
    // netlist instead.
    DESIGN_TIMING t = o.paths > 0 ? rtm_host_build_timing(*d, path) : rtm_host_build_timing_for_analysis(*d, path);
    phases.end();
    phases.begin("analysis");
    // The same selection is used for the clock lines, the corner lines and the paths, so all of
    // them speak of the same corners.
    const std::vector<const TDB_CORNER*> corners = rtm_host_select_corners(t, o.corner, path);
    std::string corner_names;
    // Joined without spaces for the summary line, as in "slow,fast".
    for (const TDB_CORNER* c : corners) corner_names += (corner_names.empty() ? "" : ",") + c->get_name();
    // Only the per-clock results are read, unless paths are traced: the
    // analysis keeps no records.
    t.engine->set_keep_records(o.paths > 0);
    std::string lines;
    int worst_setup = TDB_UNCONSTRAINED_SLACK, worst_hold = TDB_UNCONSTRAINED_SLACK;
    std::vector<RTM_HOST_CLOCK_TIMING> per_clock;
    std::vector<RTM_HOST_CORNER_TIMING> per_corner;
    // On failure the function returns before anything is printed or written, so a failed analysis
    // leaves no JSON file and no summary line.
    if (!rtm_host_clock_timing_lines(*d, t, corners, "", lines, &worst_setup, &worst_hold, &per_clock))
        return RTM_HOST_EXIT_FAILED;
    // Appends to the same text, which puts the corner lines after the clock lines.
    rtm_host_corner_timing_lines(*d, t, corners, lines, &per_corner);
    phases.end();
    // -q drops these lines only; the paths and the summary below are printed at every verbosity.
    if (rtm_host_verbosity() != RTM_HOST_QUIET) std::fputs(lines.c_str(), stdout);
    nlohmann::json path_list = nlohmann::json::array();
    // Tracing reads the records that the analysis above kept, which is why set_keep_records
    // depends on the same condition.
    if (o.paths > 0) {
        phases.begin("paths");
        // o.paths is an upper limit; a design with fewer paths gives a shorter list, possibly an
        // empty one.
        const std::vector<STA_PATH> worst =
            sta_worst_paths(*t.engine, o.hold ? STA_ANALYSIS_HOLD : STA_ANALYSIS_SETUP, o.paths, corners);
        std::string report;
        // Text and JSON are made in one loop, so both list the paths in the same order, each text
        // block opening with a blank line.
        for (const STA_PATH& p : worst) {
            report += "\n" + rtm_host_path_report(p, *t.netlist, t.engine->get_constraints());
            path_list.push_back(rtm_host_path_json(p, *t.netlist, t.engine->get_constraints()));
        }
        // An explicit line for the empty case, so that the reader can tell "no paths" from a
        // report that was not made.
        if (worst.empty()) report = std::string("\nNo ") + (o.hold ? "hold" : "setup") + " paths.\n";
        phases.end();
        std::fputs((report + "\n").c_str(), stdout);
    }
    int edges = 0;
    // The edge count is the range of indices, and an index may have no edge behind it. Only the
    // indices with an edge are counted, and this number goes to both the JSON text and the
    // summary.
    for (int e = 0; e < t.netlist->get_edge_count(); ++e) edges += t.netlist->get_edge(e) != nullptr ? 1 : 0;
    // The file is written before the summary is printed. A write error is thrown past this
    // function, so the summary line does not appear for a run whose JSON could not be written.
    if (!o.json.empty()) {
        phases.begin("write");
        // path_list is passed by address only when paths were asked for; this decides whether the
        // key "paths" exists in the file.
        rtm_host_write_all({{o.json, l_analysis_json(path, *d, per_clock, per_corner, worst_setup, worst_hold,
                                                     num_atoms, edges, o.json, o.paths > 0 ? &path_list : nullptr)}});
        phases.end();
    }
    std::printf(
        "summary: %s: %zu clock%s, corners %s, worst setup slack %s, worst hold slack %s, %d atoms, %d timing edges\n",
        path.c_str(), d->clocks.size(), d->clocks.size() == 1 ? "" : "s", corner_names.c_str(),
        rtm_host_slack_text(worst_setup).c_str(), rtm_host_slack_text(worst_hold).c_str(), num_atoms, edges);
    // Returned for negative slacks too. A script that needs to know whether timing is met has to
    // read the slacks.
    return RTM_HOST_EXIT_OK;
}

// The end of import and route: the design's timing (the load phase's
// last step), its file written, and the "wrote" line.
int l_time_and_write(DESIGN& d, const std::string& path, const std::string& output)
{
    // The caller must have begun the "load" phase; it is closed here after the timing build, which
    // therefore counts as part of loading.
    GEN_PHASE_TIMER& phases = rtm_host_phases();
    // The returned timing is dropped. The build comes before the write, so an exception from it
    // leaves the output file unwritten.
    rtm_host_build_timing(d, path);
    phases.end();
    phases.begin("write");
    // The whole text is produced before the writer is called, so an error while producing it does
    // not touch the file.
    rtm_host_write_all({{output, design_write_text(d)}});
    phases.end();
    if (rtm_host_verbosity() == RTM_HOST_QUIET) return RTM_HOST_EXIT_OK;
    // The counts are read from the design in memory, not from the file. A placed design is marked
    // as such, because its file still has to go through route before a post-fit retime.
    std::printf("wrote %s: %d atoms, %zu clock%s, %d routing elements%s\n", output.c_str(), d.atoms->num_atoms(),
                d.clocks.size(), d.clocks.size() == 1 ? "" : "s", d.device->get_num_routing_elements(),
                d.stage == DESIGN_STAGE_PLACED ? ", placed (not routed)" : "");
    return RTM_HOST_EXIT_OK;
}

// Checks the command line completely, then loads the netlist up to the requested stage and leaves
// timing and writing to l_time_and_write. Errors leave by exception and become exit statuses in
// l_run.
int l_import(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse_options(args, false, true);
    // l_parse_options knows which options are allowed but not which are required, so the missing
    // output is caught here.
    if (o.output.empty()) throw RTM_HOST_USAGE_ERROR{"import needs -o DESIGN.design.json"};
    const std::string& path = o.positional.front();
    // Only the ending of the name is tested at this point; what the file contains is found out by
    // the loader.
    if (!rtm_host_ends_with(path, ".blif"))
        throw RTM_HOST_USAGE_ERROR{"import reads a BLIF netlist (*.blif), not '" + path + "'"};
    rtm_host_check_outputs(path, {{"-o", o.output, ".design.json"}});
    GEN_PHASE_TIMER& phases = rtm_host_phases();
    // Ended by l_time_and_write, not here.
    phases.begin("load");
    DESIGN_HOLD_FIX fix;
    // With --stage placed the loader stops before routing. The same call fills fix for the line
    // printed next.
    std::unique_ptr<DESIGN> d = rtm_host_load_design(path, o.clocks, o.placement, o.sdc, o.stage, false, &fix);
    // The line about the hold fix belongs to routing, so it is left out for a design that was only
    // placed.
    if (o.stage == DESIGN_STAGE_ROUTED) std::printf("%s\n", rtm_host_hold_fix_text(fix).c_str());
    return l_time_and_write(*d, path, o.output);
}

// Works on the design in memory and writes the result to the -o file. Unlike import it routes here
// rather than inside the loader, because the design file comes in already placed.
int l_route(const std::vector<std::string>& args)
{
    const L_OPTIONS o = l_parse_options(args, false, true);
    if (o.output.empty()) throw RTM_HOST_USAGE_ERROR{"route needs -o DESIGN.design.json"};
    const std::string& path = o.positional.front();
    // A BLIF netlist has no placement to route and is refused by its name; import does both steps
    // for it.
    if (!rtm_host_ends_with(path, ".design.json"))
        throw RTM_HOST_USAGE_ERROR{"route reads a placed design file (*.design.json), not '" + path + "'"};
    rtm_host_check_outputs(path, {{"-o", o.output, ".design.json"}});
    GEN_PHASE_TIMER& phases = rtm_host_phases();
    phases.begin("load");
    std::unique_ptr<DESIGN> d = rtm_host_load_design(path, o.clocks, o.placement, o.sdc);
    // A design in another stage ends the command here, before the routing elements are cleared
    // below; clearing them first would destroy the routes of a design that already has some.
    rtm_host_require_stage(*d, path, DESIGN_STAGE_PLACED, "route");
    // The fabric was the placer's view; the router lays its own elements.
    d->device->clear_routing_elements();
    DESIGN_HOLD_FIX fix;
    // Has to follow the clearing above, since the router adds its elements to the device. fix
    // receives what the text on the next line reports.
    design_route(*d, true, &fix);
    std::printf("%s\n", rtm_host_hold_fix_text(fix).c_str());
    return l_time_and_write(*d, path, o.output);
}

// Expects at least one word, the command name; l_run returns earlier when the list is empty. The
// list is passed on with the name still at index 0, where the parsers expect it.
int l_command(const std::vector<std::string>& rest)
{
    if (rest[0] == "analyze") return l_analyze(rest);
    if (rest[0] == "import") return l_import(rest);
    if (rest[0] == "route") return l_route(rest);
    // From here on the commands parse their own options and do not use L_OPTIONS.
    if (rest[0] == "retime") return rtm_host_retime(rest);
    if (rest[0] == "depop") return rtm_host_depop(rest);
    if (rest[0] == "predict") return rtm_host_predict(rest);
    if (rest[0] == "tcl") return rtm_host_tcl(rest);
    // Reached only when no name above matched, so the command itself has done nothing yet.
    std::fprintf(stderr, "rtm-host: unknown command '%s' (commands: %s)\n", rest[0].c_str(), l_command_names().c_str());
    return RTM_HOST_EXIT_BAD_INPUT;
}

// --version: the program's and the engine's version (one source tree builds
// both), the source commit and the build type.
void l_version()
{
    std::printf("rtm-host %s\n"
                "engine: librtm.so %s\n"
                "commit: %s\n"
                "build type: %s\n",
                RTM_VERSION_TEXT, RTM_VERSION_TEXT, RTM_SOURCE_COMMIT, RTM_BUILD_TYPE_TEXT);
}

// --help or -h on the line: the help of the command named (the first word
// that is no global option or its value), else the global usage. Also
// "help [COMMAND]". -1: no help asked for.
int l_help(const std::vector<std::string>& args)
{
    std::string command;
    bool asked = false;
    // The scan does not stop at --help, so "--help retime" and "retime --help" find the same
    // command. In "--threads 4 retime x.blif --help" the 4 is skipped, retime becomes the command,
    // and x.blif is ignored because the command is already set.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            asked = true;
        } else if (a == "--ini" || a == "--threads" || a == "--debug") {
            // Skips the value of the option; otherwise the file name in "--ini my.ini retime
            // --help" would be taken for the command.
            ++i;
        } else if (command.empty() && (a.empty() || a[0] != '-')) {
            command = a;
            // "help" has this meaning only as the first word that is no option. In "retime help"
            // it is an ordinary argument of retime.
            if (command == "help") {
                asked = true;
                // The word after "help" is taken as it stands, and what follows it is ignored.
                // With nothing after it the command stays empty and the global usage is printed.
                command = i + 1 < args.size() ? args[i + 1] : std::string();
                break;
            }
        }
    }
    // -1 cannot be mistaken for an exit status, since l_run returns every result that is 0 or
    // more.
    if (!asked) return -1;
    // Help without a command is a success on standard output, whereas a command line without a
    // command is bad input.
    if (command.empty()) {
        l_usage(stdout);
        return RTM_HOST_EXIT_OK;
    }
    const L_COMMAND_HELP* h = l_find_command_help(command);
    // Asking for help on an unknown command gives the same message and status as trying to run it.
    if (h == nullptr) {
        std::fprintf(stderr, "rtm-host: unknown command '%s' (commands: %s)\n", command.c_str(),
                     l_command_names().c_str());
        return RTM_HOST_EXIT_BAD_INPUT;
    }
    l_command_usage(*h);
    return RTM_HOST_EXIT_OK;
}

// Handles --version and help first, then separates the global options from the command's words,
// runs the command and turns the expected errors into messages and exit statuses. Exceptions that
// are not caught here go on to l_main.
int l_run(int argc, char** argv)
{
    // The run time counts from here.
    rtm_host_phases();
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // Found anywhere on the line and answered before any option is checked, so it works even
        // beside an option that would be refused.
        if (std::find(args.begin(), args.end(), "--version") != args.end()) {
            l_version();
            return RTM_HOST_EXIT_OK;
        }
        // Also before the options are applied: "retime --help --ini missing.ini" prints the help
        // without opening the file.
        const int help = l_help(args);
        if (help >= 0) return help;
        std::vector<std::string> rest;
        // given holds the options that may appear once, channels the debug channels already named.
        // --ini is not recorded, so several settings files can be given; --debug may be repeated
        // for different channels.
        std::set<std::string> given, channels;
        // 0 means that --threads was not given, in which case no claim is made below.
        int threads = 0;
        // Global options are accepted on both sides of the command. Everything else moves to rest
        // in its original order, which puts the command name at rest[0] for a line such as "-q
        // analyze x.blif --threads 2".
        for (size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "-q" || a == "--verbose") {
                rtm_host_take_once(given, a);
                // Both names are in the set only when the second one arrives, so the conflict is
                // found in either order.
                if (given.count("-q") != 0 && given.count("--verbose") != 0)
                    throw RTM_HOST_USAGE_ERROR{"-q and --verbose exclude each other"};
                rtm_host_set_verbosity(a == "-q" ? RTM_HOST_QUIET : RTM_HOST_VERBOSE);
                continue;
            }
            if (a == "--ini" || a == "--threads" || a == "--debug") {
                // Makes the ++i in the three branches below valid.
                if (i + 1 >= args.size()) throw RTM_HOST_USAGE_ERROR{a + " needs a value"};
                if (a == "--ini") {
                    // Loaded at once, in the order of the command line, so the settings are in
                    // place before the command starts.
                    rtm_host_load_settings_file(args[++i]);
                } else if (a == "--threads") {
                    rtm_host_take_once(given, a);
                    // A number above the number of cores is lowered to it instead of being
                    // refused.
                    threads = rtm_host_cap_threads(rtm_host_parse_threads(args[++i]));
                } else {
                    const std::string& d = args[++i];
                    // The key is the part before '=' in lower case, so "rtm=1" and "RTM=3" name
                    // the same channel and the second is refused. insert() reports in .second
                    // whether the name was new.
                    if (!channels.insert(l_lower(d.substr(0, d.find('=')))).second)
                        throw RTM_HOST_USAGE_ERROR{"--debug: channel '" + d.substr(0, d.find('=')) +
                                                   "' is given twice"};
                    l_enable_debug_channel(d);
                }
                continue;
            }
            // Options that are not global land here too, unchecked; the command decides whether it
            // knows them.
            rest.push_back(a);
        }
        // Happens for an empty command line and for one with global options only.
        if (rest.empty()) {
            l_usage(stderr);
            return RTM_HOST_EXIT_BAD_INPUT;
        }
        // The thread limit holds for the whole command, the engine's own
        // claims inside it included.
        std::unique_ptr<PUT_SCOPED_PARALLEL_CLAIM> claim;
        // Created on the heap so that it can exist conditionally and still last until the command
        // and the warnings are done.
        if (threads > 0) claim = std::make_unique<PUT_SCOPED_PARALLEL_CLAIM>(threads, 0, false);
        const int status = l_command(rest);
        // Skipped when the command throws: the error message then stands alone, without warnings
        // about settings that the command had no chance to read.
        l_warn_unread_settings();
        return status;
    } catch (const RTM_HOST_USAGE_ERROR& e) {
        // Usage errors carry only the bare text, so the program name is added here; the handlers
        // below print their texts unchanged.
        std::fprintf(stderr, "rtm-host: %s\n", e.text.c_str());
        return RTM_HOST_EXIT_BAD_INPUT;
    } catch (const RTM_HOST_WRITE_ERROR& e) {
        std::fprintf(stderr, "%s\n", e.text.c_str());
        return RTM_HOST_EXIT_BAD_INPUT;
    } catch (const DESIGN_INPUT_ERROR& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return RTM_HOST_EXIT_BAD_INPUT;
    } catch (const RTM_HOST_SETUP_ERROR& e) {
        std::fprintf(stderr, "%s\n", e.text.c_str());
        // This error brings its own exit status, because a failed setup can be bad input in one
        // case and an internal error in another.
        return e.status;
    }
}

}  // namespace

namespace {

// The outer net around l_run: whatever is thrown past it becomes a message on standard error and a
// status, so main can still shut down the worker threads.
int l_main(int argc, char** argv)
{
    try {
        // SIGINT and SIGTERM remove what the run made, then end it.
        const RTM_HOST_SIGNAL_WATCH watch;
        // watch lives until l_run has returned or thrown, so it covers all the work of the
        // command.
        return l_run(argc, argv);
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception and must be caught before the general handler. The
        // message is a fixed string, so printing it needs no text to be built while memory is
        // short.
        std::fputs("rtm-host: out of memory\n", stderr);
        return RTM_HOST_EXIT_INTERNAL;
    } catch (const CFG_FILE_ERROR& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.what());
        // A faulty settings file is something the user supplied, hence bad input and not an
        // internal error.
        return RTM_HOST_EXIT_BAD_INPUT;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.what());
        return RTM_HOST_EXIT_INTERNAL;
    } catch (const std::exception& e) {
        // The last resort for exceptions that no handler above names; what() is the only
        // information left about the cause.
        std::fprintf(stderr, "rtm-host: internal error: %s\n", e.what());
        return RTM_HOST_EXIT_INTERNAL;
    }
}

}  // namespace

// Sets up output buffering and the thread library around l_main. The status comes back as a return
// value, not through exit(), so that the shutdown after it is reached.
int main(int argc, char** argv)
{
    // Line by line also into a pipe, so that the lines on standard output
    // and the progress lines on standard error come as they are made.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Taken before any parallel work starts; finalize needs this handle to wait for the worker
    // threads. By then l_main has returned, so the claim made in l_run is already released.
    oneapi::tbb::task_scheduler_handle workers{oneapi::tbb::attach{}};
    const int status = l_main(argc, argv);
    // The worker threads end before the process does, not during its exit.
    oneapi::tbb::finalize(workers, std::nothrow);
    // With std::nothrow a failed finalize is reported by its result instead of an exception. The
    // result is dropped, so the status of the command is returned either way.
    return status;
}
