// Trigonometry and pitch ratios from the four basic operations only: their
// results are fixed by IEEE arithmetic, unlike a C library's sin or pow.
#include "assets.h"

#include <cmath>

double sin_turns(double turns) {
    // Reduce to [-0.5, 0.5) turns; floor is exact.
    double t = turns - std::floor(turns + 0.5);
    // Fold into [-0.25, 0.25]: sin(pi - x) = sin(x).
    if (t > 0.25) t = 0.5 - t;
    if (t < -0.25) t = -0.5 - t;
    const double x = t * 6.283185307179586;
    const double x2 = x * x;
    // Taylor series to x^17; the error at pi/2 is below 1e-15.
    double term = x;
    double sum = x;
    for (int k = 1; k <= 8; ++k) {
        term = -term * x2 / (double)((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double semitone_ratio(int n) {
    const double up = 1.0594630943592953; // 2^(1/12)
    double r = 1.0;
    int octaves = n / 12;
    int rest = n % 12;
    if (rest < 0) {
        rest += 12;
        --octaves;
    }
    for (int i = 0; i < rest; ++i) r *= up;
    // Whole octaves are exact powers of two.
    for (; octaves > 0; --octaves) r *= 2.0;
    for (; octaves < 0; ++octaves) r *= 0.5;
    return r;
}

double exp_det(double x) {
    // Halve the argument until it is small, sum the series, square back.
    int halvings = 0;
    while (x > 0.5 || x < -0.5) {
        x *= 0.5;
        ++halvings;
    }
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 14; ++k) {
        term = term * x / (double)k;
        sum += term;
    }
    for (; halvings > 0; --halvings) sum *= sum;
    return sum;
}
