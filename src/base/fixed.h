// Float to integer conversion as the processor's truncating instruction
// does it, without the undefined behaviour of a plain cast out of range.
#pragma once
#include <cstdint>

// Truncation toward zero; out of range (and NaN) gives INT32_MIN.
inline int32_t truncate_to_int(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return INT32_MIN;
}
