// Polygon clipping: a triangle cut against the four screen edges, then
// handed to the filler as a fan.
#include "raster/polygon.h"

#include "base/fixed.h"
#include "base/screen.h"
#include "raster/filler.h"

void (*fill_triangle_hook)(Vertex *p0, Vertex *p1, Vertex *p2) = nullptr;

namespace {

constexpr int POOL_SIZE = 8;

// The five attributes move along the edge by the same float fraction t;
// each is evaluated in double and rounded to float once.
void lerp_attributes(const Vertex *from, const Vertex *to, float t, Vertex *out) {
    double td = t;
    out->u = static_cast<float>((static_cast<double>(to->u) - from->u) * td + from->u);
    out->v = static_cast<float>((static_cast<double>(to->v) - from->v) * td + from->v);
    out->r = static_cast<float>((static_cast<double>(to->r) - from->r) * td + from->r);
    out->g = static_cast<float>((static_cast<double>(to->g) - from->g) * td + from->g);
    out->b = static_cast<float>((static_cast<double>(to->b) - from->b) * td + from->b);
}

// Differences are taken in double so that far-off corners cannot overflow;
// for screen-sized values this is the same as integer subtraction.
float edge_fraction(int32_t target, int32_t from, int32_t to) {
    return static_cast<float>((static_cast<double>(target) - from) /
                              (static_cast<double>(to) - from));
}

int32_t edge_coordinate(int32_t from, int32_t to, float t) {
    return truncate_to_int(from + (static_cast<double>(to) - from) * static_cast<double>(t));
}

enum Boundary { LEFT, TOP, RIGHT, BOTTOM };

bool inside(const Vertex *p, Boundary side) {
    switch (side) {
    case LEFT:
        return p->x >= 0;
    case TOP:
        return p->y >= 0;
    case RIGHT:
        return p->x < SCREEN_WIDTH;
    default:
        return p->y < SCREEN_HEIGHT;
    }
}

void crossing(const Vertex *from, const Vertex *to, Vertex *out, Boundary side) {
    switch (side) {
    case LEFT:
        edge_at_x(from, to, out, 0);
        break;
    case TOP:
        edge_at_y(from, to, out, 0);
        break;
    case RIGHT:
        edge_at_x(from, to, out, SCREEN_WIDTH - 1);
        break;
    default:
        edge_at_y(from, to, out, SCREEN_HEIGHT - 1);
        break;
    }
}

struct Ring {
    Vertex *first;
    Vertex *last;
};

// One pass against one screen edge. Walks the ring from `start` (whose
// predecessor is `prev`), relinking it into the clipped ring. Returns false
// when nothing is left, or when the pool would run dry (only conceivable for
// degenerate input; dropping the triangle is safer than drawing it
// unclipped).
bool clip_pass(Vertex *start, Vertex *prev, Boundary side, Vertex *pool, int *used, Ring *out) {
    // Near boundaries take edges in walk order, far ones reversed, so that
    // a shared edge is always evaluated from the same end.
    const bool reversed = side == RIGHT || side == BOTTOM;
    Vertex *first = nullptr;
    Vertex *last = nullptr;
    auto append = [&](Vertex *v) {
        if (last)
            last->next = v;
        else
            first = v;
        last = v;
    };
    Vertex *p = prev;
    Vertex *q = start;
    do {
        // Read before q can be relinked.
        Vertex *succ = q->next;
        if (inside(q, side)) {
            append(q);
        } else {
            if (inside(p, side)) {
                if (*used == POOL_SIZE) return false;
                Vertex *cut = &pool[(*used)++];
                if (reversed)
                    crossing(q, p, cut, side);
                else
                    crossing(p, q, cut, side);
                append(cut);
            }
            if (inside(succ, side)) {
                if (*used == POOL_SIZE) return false;
                Vertex *cut = &pool[(*used)++];
                if (reversed)
                    crossing(succ, q, cut, side);
                else
                    crossing(q, succ, cut, side);
                append(cut);
            }
        }
        p = q;
        q = succ;
    } while (q != start);
    if (!first) return false;
    last->next = first;
    out->first = first;
    out->last = last;
    return true;
}

} // namespace

void edge_at_x(const Vertex *from, const Vertex *to, Vertex *out, int32_t X) {
    float t = edge_fraction(X, from->x, to->x);
    out->x = X;
    out->y = edge_coordinate(from->y, to->y, t);
    lerp_attributes(from, to, t, out);
}

void edge_at_y(const Vertex *from, const Vertex *to, Vertex *out, int32_t Y) {
    float t = edge_fraction(Y, from->y, to->y);
    out->y = Y;
    out->x = edge_coordinate(from->x, to->x, t);
    lerp_attributes(from, to, t, out);
}

void draw_polygon(Vertex *a, Vertex *b, Vertex *c) {
    Vertex pool[POOL_SIZE];
    int used = 0;

    a->next = b;
    b->next = c;
    c->next = a;
    Ring ring{b, a};
    Vertex *start = b;
    Vertex *prev = a;
    static constexpr Boundary ORDER[4] = {LEFT, TOP, RIGHT, BOTTOM};
    for (Boundary side : ORDER) {
        if (!clip_pass(start, prev, side, pool, &used, &ring)) return;
        start = ring.first;
        prev = ring.last;
    }

    // Fan around the last corner.
    Vertex *pivot = ring.last;
    Vertex *j = ring.first;
    Vertex *k = j->next;
    while (k != pivot) {
        if (fill_triangle_hook)
            fill_triangle_hook(pivot, j, k);
        else
            fill_triangle(pivot, j, k);
        j = k;
        k = k->next;
    }
}
