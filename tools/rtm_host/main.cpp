// rtm-host: the command-line host. It sets up the stand-in host services,
// reads a design and drives the engine through its factory.
//
// Exit status: 0 success; 1 the request ran and returned failure; 2 bad input;
// 3 an internal error of the engine or the host.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "host/cfg/cfg.h"
#include "host/msg/msg.h"

#ifndef RTM_VERSION_TEXT
#define RTM_VERSION_TEXT "0.0.0"
#endif

namespace {

constexpr int l_exit_ok = 0;
constexpr int l_exit_bad_input = 2;
constexpr int l_exit_internal = 3;

void l_usage(FILE* out)
{
    std::fprintf(out,
                 "usage: rtm-host [--ini FILE] COMMAND ...\n"
                 "       rtm-host --version\n"
                 "       rtm-host --help\n"
                 "\n"
                 "options:\n"
                 "  --ini FILE   read settings (KEY=VALUE lines) before running COMMAND\n");
}

int l_run(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--version") {
            std::printf("rtm-host %s\n", RTM_VERSION_TEXT);
            return l_exit_ok;
        }
        if (a == "--help" || a == "-h") {
            l_usage(stdout);
            return l_exit_ok;
        }
        if (a == "--ini") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "rtm-host: --ini needs a file name\n");
                return l_exit_bad_input;
            }
            cfg_load_file(args[++i]);
            continue;
        }
        rest.push_back(a);
    }
    if (rest.empty()) {
        l_usage(stderr);
        return l_exit_bad_input;
    }
    std::fprintf(stderr, "rtm-host: unknown command '%s'\n", rest[0].c_str());
    return l_exit_bad_input;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return l_run(argc, argv);
    } catch (const CFG_FILE_ERROR& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.what());
        return l_exit_bad_input;
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        std::fprintf(stderr, "rtm-host: %s\n", e.what());
        return l_exit_internal;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rtm-host: internal error: %s\n", e.what());
        return l_exit_internal;
    }
}
