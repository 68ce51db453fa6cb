// libFuzzer target: any bytes read as a show either give notes at real
// lines or a show whose tables fit and whose source stays as generated;
// never a fault, a hang or a leak.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "show_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string broken = show_checks(std::string(reinterpret_cast<const char *>(data), size));
    if (!broken.empty()) {
        fprintf(stderr, "show check: %s\n", broken.c_str());
        abort();
    }
    return 0;
}
