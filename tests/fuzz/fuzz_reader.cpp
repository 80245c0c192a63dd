// A fuzz target of one input reader, chosen by RTM_FUZZ_READER: 1 BLIF, 2
// design file, 3 constraints file (applied to s27), 4 settings file. Bad
// input must end in the reader's own error; anything else escapes and
// stops the fuzzer. Built with libFuzzer under clang; else main() below
// runs the target once per file named on the command line.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "host/cfg/cfg.h"
#include "host/design/design.h"
#include "host/design/design_sdc.h"

namespace {

// The bytes as a file the readers open by name.
class L_MEMORY_FILE
{
public:
    L_MEMORY_FILE(const uint8_t* data, size_t size) : m_fd(::memfd_create("fuzz", MFD_CLOEXEC))
    {
        for (size_t done = 0; m_fd >= 0 && done < size;) {
            const ssize_t n = ::write(m_fd, data + done, size - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
    ~L_MEMORY_FILE()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    std::string path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

private:
    int m_fd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
#if RTM_FUZZ_READER == 3
        static const std::string s27 = std::string(RTM_SOURCE_DIR) + "/examples/iscas89/s27.blif";
        std::unique_ptr<DESIGN> d = blif_import(s27, BLIF_IMPORT_OPTIONS{}, nullptr);
        design_apply_sdc(*d, std::string(reinterpret_cast<const char*>(data), size), "fuzz.sdc");
#else
        const L_MEMORY_FILE file(data, size);
#if RTM_FUZZ_READER == 1
        std::vector<std::string> warnings;
        blif_import(file.path(), BLIF_IMPORT_OPTIONS{}, &warnings);
#elif RTM_FUZZ_READER == 2
        design_read_file(file.path());
#elif RTM_FUZZ_READER == 4
        cfg_load_file(file.path());
        cfg_clear_all();
#else
#error "RTM_FUZZ_READER is 1 to 4"
#endif
#endif
    } catch (const DESIGN_INPUT_ERROR&) {
    } catch (const CFG_FILE_ERROR&) {
    }
    return 0;
}

#ifndef RTM_FUZZ_LIBFUZZER
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 2;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%d inputs read\n", argc - 1);
    return 0;
}
#endif
