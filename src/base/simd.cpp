// The one switch between the SSE2 kernels and their plain twins.
#include "base/simd.h"

namespace {

bool simd_on = RESULTRO_SSE2 != 0;

} // namespace

void simd_use(bool on) {
    simd_on = on && simd_available();
}

bool simd_in_use() {
    return simd_on;
}

bool simd_available() {
    return RESULTRO_SSE2 != 0;
}
