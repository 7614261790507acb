// The ray's shape as smooth functions of model space (see anatomy.h).
#include "model/gen/anatomy.h"

#include <algorithm>
#include <cmath>

#include "model/gen/agreed.h"

namespace gen {

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

namespace {

// A Catmull-Rom curve through `through`, whose first and last points are led into from `before`
// and out to `after`, sampled `per_span` times between each two points (the last point left out).
void catmull_rom(std::vector<vec2> &out, vec2 before, const std::vector<vec2> &through, vec2 after, int per_span) {
    std::vector<vec2> q{before};
    q.insert(q.end(), through.begin(), through.end());
    q.push_back(after);
    for (size_t i = 1; i + 2 < q.size(); ++i)
        for (int k = 0; k < per_span; ++k) {
            const double t = double(k) / per_span, t2 = t * t, t3 = t2 * t;
            out.push_back(0.5 * (2.0 * q[i] + (q[i + 1] - q[i - 1]) * t +
                                 (2.0 * q[i - 1] - 5.0 * q[i] + 4.0 * q[i + 1] - q[i + 2]) * t2 +
                                 (3.0 * q[i] - q[i - 1] - 3.0 * q[i + 1] + q[i + 2]) * t3));
        }
}

}  // namespace

half_outline outline_half(const anatomy &s) {
    const auto &o = s.outline;
    constexpr int per_span = 24;
    std::vector<vec2> through = o.head_and_leading_edge;
    through.push_back(o.tip);
    through.insert(through.end(), o.trailing_edge.begin(), o.trailing_edge.end());
    half_outline h;
    // Across the centre line the curve runs on into its own mirror image, so it crosses square.
    catmull_rom(h.p, mirror(through[1]), through, mirror(through[through.size() - 2]), per_span);
    h.p.push_back(through.back());
    h.p.front().x = h.p.back().x = 0;
    h.tip = static_cast<int>(o.head_and_leading_edge.size()) * per_span;
    return h;
}

std::vector<vec2> outline_polygon(const anatomy &s) {
    const std::vector<vec2> half = outline_half(s).p;
    std::vector<vec2> poly = half;
    for (size_t i = half.size() - 2; i > 0; --i) poly.push_back(mirror(half[i]));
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

// The stroke's profile against the distance from the centre line, before smoothing, rising from
// the body's middle surface at height `base`.
double stroke_profile(const anatomy &s, double tip_y, double ax, double base) {
    const auto &w = s.stroke;
    const double f = std::clamp((ax - w.flat) / (s.outline.tip.x - w.flat), 0.0, 1.0);
    if (f <= w.knee) return base + (w.knee_y - base) * (1 - std::cos(pi * f / w.knee)) / 2;
    const double u = 1 - std::pow(1 - (f - w.knee) / (1 - w.knee), w.drop);
    return w.knee_y + (tip_y - w.knee_y) * (1 - std::cos(pi * w.tip_ease * u)) / (1 - std::cos(pi * w.tip_ease));
}

}  // namespace

double middle(const anatomy &s, double tip_y, vec2 p) {
    // Averaged over a few units across, so the knee bends no tighter than the wing is thick and
    // the underside, set off along the normal, cannot fold over itself there.
    constexpr int k = 8;
    const double reach = s.stroke.smoothing;
    // The body's middle rises from the head to the ridge and falls again into the tail.
    const auto &b = s.body;
    const double root = s.outline.trailing_edge.back().y;
    const double rear = smoothstep(b.ridge_z, root, p.y);
    const double base = b.centre_y + b.lift * smoothstep(-15.0, b.ridge_z, p.y) * (1 - rear) - b.rear_drop * rear;
    double sum = 0, weights = 0;
    for (int i = -k; i <= k; ++i) {
        const double t = double(i) / k, weight = std::exp(-4.5 * t * t);
        sum += weight * stroke_profile(s, tip_y, std::fabs(std::fabs(p.x) + t * reach), base);
        weights += weight;
    }
    // Ahead of the wings the head is not lifted by the wings' rise, and its sides droop, so that
    // its edge stays below the eyes.
    const auto &hd = s.head;
    const double head = 1 - smoothstep(hd.back - 0.5, hd.back + 4, p.y);
    // The fins, ahead of the mouth, take none of that droop, so that from below and in front they
    // point forward level with the mouth rather than hang from it.
    const double mouth = s.outline.head_and_leading_edge.front().y;
    const double droop =
        b.head_droop * std::min(1.0, p.x * p.x / (hd.half_width * hd.half_width)) * smoothstep(mouth - 4.0, mouth, p.y);
    return sum / weights + head * (base - sum / weights - droop);
}

double margin(const anatomy &s, vec2 p) {
    const auto &b = s.body;
    // The head's rim, round its fins and past the eyes, is thinner than the wings'; they meet where
    // the leading edge leaves the head.
    const auto &hd = s.head;
    const double head = (1 - smoothstep(hd.back, hd.back + 2.5, p.y)) *
                        (1 - smoothstep(hd.half_width + 1, hd.half_width + 4, std::fabs(p.x)));
    const double back = smoothstep(3.0, 8.0, p.y);
    return b.margin + (b.head_margin - b.margin) * head + (b.back_margin - b.margin) * back;
}

double thickness(const anatomy &s, vec2 p, double edge) {
    const auto &b = s.body;
    const double ax = std::fabs(p.x);
    const double wing =
        b.wing + (b.wing_tip - b.wing) * std::clamp((ax - s.stroke.flat) / (s.outline.tip.x - s.stroke.flat), 0.0, 1.0);
    // Along the centre line: thin at the snout, rising slowly past the eyes and steeply to the
    // ridge's top, then falling gently into the tail's root.
    const double snout = s.outline.head_and_leading_edge.front().y;
    const double root = s.outline.trailing_edge.back().y, root_thickness = s.tail.root_thickness;
    double spine;
    if (p.y < b.ridge_z) {
        const double f = std::clamp((p.y - snout) / (b.ridge_z - snout), 0.0, 1.0), f4 = f * f * f * f;
        spine = b.head_margin + (b.ridge - b.head_margin) * f4 * (5 - 4 * f);
    } else {
        spine = b.ridge + (root_thickness - b.ridge) * smoothstep(b.ridge_z, root, p.y);
    }
    const double across = ax / b.ridge_half_width;
    const double ridge = std::max(0.0, spine - b.wing) * std::pow(std::max(0.0, 1 - across * across), 1.5);
    // The head's fins, ahead of the mouth, are flat: as thin as the rim.
    const double least = margin(s, p), inner = least + (wing + ridge - least) * smoothstep(snout - 2.0, snout, p.y);
    // Round, not linear, from the margin inwards, so the rim meets the surfaces without a crease.
    const double rise = std::sqrt(smoothstep(0, b.inset, edge));
    return least + std::max(0.0, inner - least) * rise;
}

double edge_length(const anatomy &s, vec2 p) {
    const auto &m = s.mesh;
    const double h = m.head + (m.wing - m.head) * smoothstep(m.head_to, m.wing_from, p.y + 0.5 * std::fabs(p.x));
    // Shorter along the wing's knee, where it bends most.
    const double knee_x = s.stroke.flat + s.stroke.knee * (s.outline.tip.x - s.stroke.flat);
    // And round the tail's root, so that the hole it leaves from is round and small.
    const vec2 root{0, s.outline.trailing_edge.back().y};
    // And fine under the eyes, where the openings are.
    const vec2 eye{0.5 * (agreed::eye_lo.x + agreed::eye_hi.x), 0.5 * (agreed::eye_lo.z + agreed::eye_hi.z)};
    // And finer still at the openings, so each is a hole far smaller than a pixel.
    double opening = INFINITY;
    for (const vec2 &o : s.openings) opening = std::min(opening, glm::length(vec2(std::fabs(p.x), p.y) - o));
    // And along the body's ridge, so its top is a round dome and not a tent.
    const double ridge = m.ridge + 0.4 * std::max(0.0, std::fabs(p.x) - 3.0);
    return std::min({h, m.knee + 0.5 * std::fabs(std::fabs(p.x) - knee_x), m.root + 0.4 * glm::length(p - root),
                     m.eye + 0.3 * std::max(0.0, glm::length(vec2(std::fabs(p.x), p.y) - eye) - 0.6),
                     m.opening + 0.5 * opening, ridge});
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

// The lower of a and b, rounded over where they are within `k` of each other, so the skin bends
// into a socket instead of creasing.
double smooth_min(double a, double b, double k) {
    const double h = std::max(k - std::fabs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k / 4;
}

}  // namespace

vec middle_normal(const anatomy &s, double tip_y, vec2 p) {
    constexpr double h = 1e-4;
    const double dx = (middle(s, tip_y, {p.x + h, p.y}) - middle(s, tip_y, {p.x - h, p.y})) / (2 * h);
    const double dz = (middle(s, tip_y, {p.x, p.y + h}) - middle(s, tip_y, {p.x, p.y - h})) / (2 * h);
    return glm::normalize(vec(-dx, 1, -dz));
}

vec top(const anatomy &s, double tip_y, vec2 p, double edge, const height_map &fitted) {
    vec q = vec(p.x, middle(s, tip_y, p), p.y) + s.body.top_share * thickness(s, p, edge) * middle_normal(s, tip_y, p);
    const double y = fitted.scale * q.y + fitted.offset;
    q.y = (smooth_min(y, socket(s, {q.x, q.z}), 2.0) - fitted.offset) / fitted.scale;
    return q;
}

vec underside(const anatomy &s, double tip_y, vec2 p, double edge, const height_map &fitted) {
    vec q = vec(p.x, middle(s, tip_y, p), p.y) -
            (1 - s.body.top_share) * thickness(s, p, edge) * middle_normal(s, tip_y, p);
    // Under the sockets the head keeps `below` between its top and its underside.
    const double y = fitted.scale * q.y + fitted.offset;
    q.y = (smooth_min(y, socket(s, {q.x, q.z}) - s.eyes.below, 1.6) - fitted.offset) / fitted.scale;
    return q;
}

section tail_section(const section &root, const section &end, double u, double taper) {
    // Narrowing all the way, soonest just behind the disc.
    const double k = 1 - std::pow(1 - std::clamp(u, 0.0, 1.0), taper);
    return {root.y + (end.y - root.y) * k, root.half_width + (end.half_width - root.half_width) * k,
            root.half_height + (end.half_height - root.half_height) * k};
}

}  // namespace gen
