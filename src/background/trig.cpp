// Sine and arctangent by argument reduction and short series: only +, -, *
// and /, which IEEE arithmetic rounds the same way everywhere (the build
// forbids fused multiply-adds).
#include "background/trig.h"

namespace {

// pi/2 in three parts: the first two have 33 bits, so n times them is
// exact for the small n a reduction needs.
constexpr double PIO2_1 = 0x1.921fb544p+0;
constexpr double PIO2_2 = 0x1.0b4611a6p-34;
constexpr double PIO2_3 = 0x1.3198a2e037073p-69;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;

constexpr double PI = 0x1.921fb54442d18p+1;
constexpr double PIO2 = 0x1.921fb54442d18p+0;
constexpr double PIO4 = 0x1.921fb54442d18p-1;
constexpr double THREE_PIO4 = 0x1.2d97c7f3321d2p+1;

constexpr double factorial(int n) {
    return n <= 1 ? 1.0 : n * factorial(n - 1);
}

// |r| <= pi/4: the series to r^17 and r^16 leave less than 1e-17.
double sin_near_zero(double r) {
    const double r2 = r * r;
    double p = -1.0 / factorial(17);
    for (int k = 15; k >= 3; k -= 2) p = p * r2 + ((k / 2) % 2 ? -1.0 : 1.0) / factorial(k);
    return r + r * r2 * p;
}

double cos_near_zero(double r) {
    const double r2 = r * r;
    double p = 1.0 / factorial(16);
    for (int k = 14; k >= 2; k -= 2) p = p * r2 + ((k / 2) % 2 ? -1.0 : 1.0) / factorial(k);
    return 1.0 + r2 * p;
}

// atan(k/8), correctly rounded, for k = 0 ... 8.
constexpr double ATAN_EIGHTHS[9] = {
    0.0,
    0x1.fd5ba9aac2f6ep-4,
    0x1.f5b75f92c80ddp-3,
    0x1.6f61941e4def1p-2,
    0x1.dac670561bb4fp-2,
    0x1.1e00babdefeb4p-1,
    0x1.4978fa3269ee1p-1,
    0x1.700a7c5784634p-1,
    0x1.921fb54442d18p-1,
};

// 0 <= t <= 1: atan(t) = atan(c) + atan(u) with c the nearest eighth and
// u = (t - c) / (1 + t c), |u| <= 1/16, so the series to u^13 suffices.
double atan_unit(double t) {
    const int k = static_cast<int>(t * 8.0 + 0.5);
    const double c = k * 0.125;
    const double u = (t - c) / (1.0 + t * c);
    const double u2 = u * u;
    double p = -1.0 / 13.0;
    for (int k2 = 11; k2 >= 3; k2 -= 2) p = p * u2 + ((k2 / 2) % 2 ? -1.0 : 1.0) / k2;
    return ATAN_EIGHTHS[k] + (u + u * u2 * p);
}

} // namespace

double trig_sin(double x) {
    // The nearest multiple n of pi/2, then r = x - n pi/2 with pi/2 in parts.
    const double q = x * TWO_OVER_PI;
    const long n = static_cast<long>(q < 0 ? q - 0.5 : q + 0.5);
    const double nd = static_cast<double>(n);
    const double r = ((x - nd * PIO2_1) - nd * PIO2_2) - nd * PIO2_3;
    switch (n & 3) {
    case 0:
        return sin_near_zero(r);
    case 1:
        return cos_near_zero(r);
    case 2:
        return -sin_near_zero(r);
    default:
        return -cos_near_zero(r);
    }
}

double trig_atan2(double y, double x) {
    const double ax = x < 0 ? -x : x;
    const double ay = y < 0 ? -y : y;
    if (ax == 0 && ay == 0) return 0.0;
    double a;
    if (ay == ax) {
        a = x < 0 ? THREE_PIO4 : PIO4;
    } else {
        a = ay < ax ? atan_unit(ay / ax) : PIO2 - atan_unit(ax / ay);
        if (x < 0) a = PI - a;
    }
    return y < 0 ? -a : a;
}
