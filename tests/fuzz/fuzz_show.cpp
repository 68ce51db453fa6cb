// libFuzzer target: any bytes read as a show either give notes at real
// lines or a show whose tables fit and whose source stays as generated;
// never a fault, a hang or a leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "show_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // No folder at all, so that a results file named is never read from
    // wherever the fuzzer runs, and every run is the same.
    const std::string broken =
        show_checks(std::string(reinterpret_cast<const char *>(data), size), "/dev/null/none");
    if (!broken.empty()) {
        fprintf(stderr, "show check: %s\n", broken.c_str());
        abort();
    }
    return 0;
}
