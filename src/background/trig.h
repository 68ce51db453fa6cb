// Sine and arctangent from the four basic operations, so the tables built
// from them come out the same whatever maths library the platform has.
#pragma once

// sin(x) within an ulp or two, for |x| up to about 10^5.
double trig_sin(double x);

// atan2(y, x) within an ulp or two; exact (the correctly rounded multiple
// of pi/4) on the axes and the diagonals. Both zero gives 0.
double trig_atan2(double y, double x);
