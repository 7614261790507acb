// The ray's shape as smooth functions of model space (see anatomy.h).
#include "model/gen/anatomy.h"

#include <algorithm>
#include <cmath>

#include "model/gen/agreed.h"

namespace gen {

namespace {

vec2 heading(double degrees) { return {std::cos(degrees * pi / 180), std::sin(degrees * pi / 180)}; }

// A cubic Bezier from p0 leaving along h0 to p3 arriving along h3, its handles a third of the chord.
vec2 bezier(vec2 p0, double h0, vec2 p3, double h3, double t) {
    const double handle = glm::length(p3 - p0) / 3;
    const vec2 p1 = p0 + handle * heading(h0), p2 = p3 - handle * heading(h3);
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

vec2 leading_edge(const anatomy &s, double t) {
    const auto &o = s.outline;
    return bezier({0, o.snout_z}, o.snout_heading, {o.tip_x, o.tip_z}, o.lead_heading, t);
}

vec2 trailing_edge(const anatomy &s, double t) {
    const auto &o = s.outline;
    return bezier({o.tip_x, o.tip_z}, o.trail_heading, {0, o.root_z}, o.root_heading, t);
}

vec2 planform(const anatomy &s, double a, double b) {
    const vec2 snout = leading_edge(s, 0), tip = leading_edge(s, 1), root = trailing_edge(s, 1);
    // Edges: b = 0 the +x leading edge, a = 1 the +x trailing edge, and their mirror images.
    const vec2 e_b0 = leading_edge(s, a), e_a1 = trailing_edge(s, b);
    const vec2 e_a0 = mirror(leading_edge(s, b)), e_b1 = mirror(trailing_edge(s, a));
    const vec2 corners = (1 - a) * (1 - b) * snout + a * (1 - b) * tip + (1 - a) * b * mirror(tip) + a * b * root;
    return (1 - b) * e_b0 + b * e_b1 + (1 - a) * e_a0 + a * e_a1 - corners;
}

std::vector<vec2> outline_polygon(const anatomy &s) {
    std::vector<vec2> poly;
    constexpr int k = 200;
    for (int i = 0; i < k; ++i) poly.push_back(leading_edge(s, double(i) / k));
    for (int i = 0; i < k; ++i) poly.push_back(trailing_edge(s, double(i) / k));
    for (int i = k; i > 0; --i) poly.push_back(mirror(trailing_edge(s, double(i) / k)));
    for (int i = k; i > 0; --i) poly.push_back(mirror(leading_edge(s, double(i) / k)));
    return poly;
}

double distance_to(const std::vector<vec2> &polygon, vec2 p) {
    double best = INFINITY;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const vec2 a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double t = std::clamp(glm::dot(p - a, b - a) / glm::dot(b - a, b - a), 0.0, 1.0);
        best = std::min(best, glm::length(p - (a + t * (b - a))));
    }
    return best;
}

namespace {

// The stroke's profile against the distance from the centre line, before smoothing.
double stroke_profile(const anatomy &s, double drop, double ax) {
    const auto &w = s.stroke;
    const double f = std::clamp((ax - w.flat) / (s.outline.tip_x - w.flat), 0.0, 1.0);
    if (f <= w.knee) return s.body.centre_y + (w.knee_y - s.body.centre_y) * (1 - std::cos(pi * f / w.knee)) / 2;
    const double u = 1 - std::pow(1 - (f - w.knee) / (1 - w.knee), drop);
    return w.knee_y + (w.tip_y - w.knee_y) * (1 - std::cos(pi * u)) / 2;
}

}  // namespace

double middle(const anatomy &s, double drop, vec2 p) {
    // Averaged over a few units across, so the knee bends no tighter than the wing is thick and
    // the underside, set off along the normal, cannot fold over itself there.
    constexpr int k = 8;
    const double reach = s.stroke.smoothing;
    double sum = 0, weights = 0;
    for (int i = -k; i <= k; ++i) {
        const double t = double(i) / k, weight = std::exp(-4.5 * t * t);
        sum += weight * stroke_profile(s, drop, std::fabs(std::fabs(p.x) + t * reach));
        weights += weight;
    }
    return sum / weights;
}

double thickness(const anatomy &s, vec2 p, double edge) {
    const auto &b = s.body;
    const double across = p.x / b.dome_half_width, along = (p.y - b.dome_z) / b.dome_half_length;
    const double dome = b.dome * std::pow(std::max(0.0, 1 - across * across - along * along), 1.5);
    const double wing = b.wing * std::pow(1 - std::min(1.0, std::fabs(p.x) / s.outline.tip_x), 1.2);
    const double inner = b.margin + dome + wing;
    // Round, not linear, from the margin inwards, so the rim meets the surfaces without a crease.
    const double rise = std::sqrt(smoothstep(0, b.inset, edge));
    return b.margin + (inner - b.margin) * rise;
}

namespace {

// The sockets under the eyes: the lower half of each eye's ellipsoid grown by the clearance,
// continued upwards outside it, so the skin never comes nearer than that.
double socket(const anatomy &s, vec2 p) {
    const vec c = 0.5 * (agreed::eye_lo + agreed::eye_hi),
              r = 0.5 * (agreed::eye_hi - agreed::eye_lo) + s.eyes.clearance;
    // Between the eyes the two sockets run together into one trough, without a ridge between.
    const double dx = std::max(0.0, std::fabs(p.x) - c.x) / r.x, dz = (p.y - c.z) / r.z;
    const double q2 = dx * dx + dz * dz;
    if (q2 < 1) return c.y - r.y * std::sqrt(1 - q2);
    return c.y + (std::sqrt(q2) - 1) * s.eyes.socket_radius;
}

}  // namespace

vec middle_normal(const anatomy &s, double drop, vec2 p) {
    constexpr double h = 1e-4;
    const double dx = (middle(s, drop, {p.x + h, p.y}) - middle(s, drop, {p.x - h, p.y})) / (2 * h);
    const double dz = (middle(s, drop, {p.x, p.y + h}) - middle(s, drop, {p.x, p.y - h})) / (2 * h);
    return glm::normalize(vec(-dx, 1, -dz));
}

vec top(const anatomy &s, double drop, vec2 p, double edge) {
    vec q = vec(p.x, middle(s, drop, p), p.y) + s.body.top_share * thickness(s, p, edge) * middle_normal(s, drop, p);
    q.y = std::min(q.y, socket(s, {q.x, q.z}));
    return q;
}

vec underside(const anatomy &s, double drop, vec2 p, double edge) {
    return vec(p.x, middle(s, drop, p), p.y) -
           (1 - s.body.top_share) * thickness(s, p, edge) * middle_normal(s, drop, p);
}

section tail_section(const anatomy &s, double u) {
    const auto &t = s.tail;
    const double *a = t.last_rings[0];
    const section root{t.root_y, t.root_half_width, t.root_half_height};
    const section waist{t.root_y + (a[0] - t.root_y) * t.waist_u, t.waist_half_width, t.waist_half_height};
    const section knob{a[0], a[1], a[2]};
    auto blend = [](const section &p, const section &q, double k) {
        return section{p.y + (q.y - p.y) * k, p.half_width + (q.half_width - p.half_width) * k,
                       p.half_height + (q.half_height - p.half_height) * k};
    };
    // Quick narrowing just behind the disc, then a smooth swell into the end.
    if (u < t.waist_u) return blend(root, waist, 1 - std::pow(1 - u / t.waist_u, 2.0));
    const double v = (u - t.waist_u) / (1 - t.waist_u);
    return blend(waist, knob, v * v * (3 - 2 * v));
}

}  // namespace gen
