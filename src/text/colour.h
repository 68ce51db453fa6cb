// Colour: three channel factors 0..1, passed by value everywhere.
#pragma once

struct Colour {
    float r, g, b;
};
