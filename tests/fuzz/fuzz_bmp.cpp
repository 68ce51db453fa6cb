// libFuzzer target: any bytes given to the bitmap reader either load as
// an image of the size they claim or fail with a reason, without a fault
// or a leak.
#include <cstdint>
#include <cstdlib>

#include "base/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    int32_t width = -1, height = -1;
    uint32_t *pixels = load_bmp_memory(data, size, &width, &height);
    if (pixels) {
        if (width < 1 || height < 1 || width > BMP_MAX_SIDE || height > BMP_MAX_SIDE) abort();
        // Touch the last pixel: the block must hold width x height.
        volatile uint32_t last = pixels[static_cast<size_t>(width) * height - 1];
        (void)last;
        free(pixels);
    } else if (width != -1 || height != -1) {
        abort(); // a failure must leave the sizes untouched
    }
    BmpInfo info;
    pixels = decode_bmp(data, size, &info);
    if (!pixels && (info.refusal == BMP_ACCEPTED || info.reason[0] == '\0')) abort();
    if (pixels && (info.refusal != BMP_ACCEPTED || info.reason[0] != '\0')) abort();
    free(pixels);
    return 0;
}
