// The ray's shape as smooth functions of model space (see anatomy.h).
#include "model/gen/anatomy.h"

#include <algorithm>
#include <cmath>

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
    constexpr int per_span = 24;
    std::vector<vec2> through = s.head.outline;
    through.insert(through.end(), s.outline.leading_edge.begin(), s.outline.leading_edge.end());
    const int tip = static_cast<int>(through.size());
    through.push_back(s.outline.tip);
    through.insert(through.end(), s.outline.trailing_edge.begin(), s.outline.trailing_edge.end());
    half_outline h;
    // Across the centre line the curve runs on into its own mirror image, so it crosses square.
    catmull_rom(h.p, mirror(through[1]), through, mirror(through[through.size() - 2]), per_span);
    h.p.push_back(through.back());
    h.p.front().x = h.p.back().x = 0;
    h.tip = tip * per_span;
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

// How far the wing has risen at distance `ax` from the centre line, before smoothing.
double stroke_profile(const anatomy &s, double ax) {
    const auto &w = s.stroke;
    const double f = std::clamp((ax - w.flat) / (s.outline.tip.x - w.flat), 0.0, 1.0);
    return w.rise * std::pow(f, w.power);
}

// The share of the head in the shape at z: 1 ahead of where the wings leave it, 0 behind.
double head_share(const anatomy &s, double z) { return 1 - smoothstep(s.head.back - 0.5, s.head.back + 4, z); }

}  // namespace

double middle(const anatomy &s, vec2 p) {
    // The body's middle rises from the head to the ridge and falls again into the tail.
    const auto &b = s.body;
    const double root = s.outline.trailing_edge.back().y;
    const double rear = smoothstep(b.ridge_z, root, p.y);
    const double base =
        b.centre_y + b.lift * smoothstep(s.head.mouth(), b.ridge_z, p.y) * (1 - rear) - b.rear_drop * rear;
    // Averaged over a few units across, so the wing bends no tighter than it is thick and the
    // underside, set off along the normal, cannot fold over itself.
    constexpr int k = 8;
    double sum = 0, weights = 0;
    for (int i = -k; i <= k; ++i) {
        const double t = double(i) / k, weight = std::exp(-4.5 * t * t);
        sum += weight * stroke_profile(s, std::fabs(std::fabs(p.x) + t * s.stroke.smoothing));
        weights += weight;
    }
    // The head and its fins are level: the wings' rise starts behind it.
    return base + (1 - head_share(s, p.y)) * sum / weights;
}

vec middle_normal(const anatomy &s, vec2 p) {
    constexpr double h = 1e-4;
    const double dx = (middle(s, {p.x + h, p.y}) - middle(s, {p.x - h, p.y})) / (2 * h);
    const double dz = (middle(s, {p.x, p.y + h}) - middle(s, {p.x, p.y - h})) / (2 * h);
    return glm::normalize(vec(-dx, 1, -dz));
}

double margin(const anatomy &s, vec2 p) {
    const auto &b = s.body;
    const auto &hd = s.head;
    // Round the head the rim is its own, thinner still round the fins ahead of the mouth; it
    // meets the wings' where the leading edge leaves the head.
    const double head = head_share(s, p.y) * (1 - smoothstep(hd.half_width + 1, hd.half_width + 4, std::fabs(p.x)));
    const double fin = 1 - smoothstep(hd.mouth() - hd.fin_reach, hd.mouth() - 0.2, p.y);
    const double front = hd.margin + (hd.fin_margin - hd.margin) * fin;
    return b.margin + (front - b.margin) * head;
}

double thickness(const anatomy &s, vec2 p, double edge) {
    const auto &b = s.body;
    const auto &hd = s.head;
    const double ax = std::fabs(p.x);
    const double wing =
        b.wing + (b.wing_tip - b.wing) * std::clamp((ax - s.stroke.flat) / (s.outline.tip.x - s.stroke.flat), 0.0, 1.0);
    // Along the centre line: the head's thickness at the mouth, rising to the ridge's top behind
    // the head, then falling gently into the tail's root.
    const double root = s.outline.trailing_edge.back().y;
    double spine;
    if (p.y < b.ridge_z) {
        spine = hd.thickness + (b.ridge - hd.thickness) * smoothstep(hd.mouth(), b.ridge_z, p.y);
    } else {
        const double root_thickness = 2.0 * margin(s, {0, root});
        spine = b.ridge + (root_thickness - b.ridge) * smoothstep(b.ridge_z, root, p.y);
    }
    // Across: the ridge falls away to the wings, but the head keeps its thickness out to its sides.
    const double across = ax / (b.ridge_half_width + (hd.half_width + 1.5 - b.ridge_half_width) * head_share(s, p.y));
    const double ridge = std::max(0.0, spine - b.wing) * std::pow(std::max(0.0, 1 - across * across), 1.2);
    // The head's fins, ahead of the mouth, are flat: they thin to their rim towards their tips.
    // And the head's front corners, beside the mouth and ahead of the eyes, thin out to the fins,
    // so that the head is one dome over the mouth and not three.
    const double corner =
        smoothstep(hd.dome_half_width, hd.dome_half_width + 2.0, ax) * (1 - smoothstep(hd.mouth(), hd.eye.y, p.y));
    const double least = margin(s, p), full = wing + ridge + (least - wing - ridge) * corner * hd.corner_thinning,
                 inner = least + (full - least) * smoothstep(hd.mouth() - hd.fin_reach, hd.mouth() + 0.3, p.y);
    // Round, not linear, from the margin inwards, so the rim meets the surfaces without a crease.
    const double rise = std::sqrt(smoothstep(0, b.inset, edge));
    return least + std::max(0.0, inner - least) * rise;
}

double edge_length(const anatomy &s, vec2 p) {
    const auto &m = s.mesh;
    const double h = m.head + (m.wing - m.head) * smoothstep(m.head_to, m.wing_from, p.y + 0.5 * std::fabs(p.x));
    // Shorter round the tail's root, so that the hole it leaves from is round and small.
    const vec2 root{0, s.outline.trailing_edge.back().y};
    // And fine under the eyes, where the openings are, finer still at the openings, so each is a
    // hole far smaller than a pixel.
    const vec2 q{std::fabs(p.x), p.y};
    double opening = INFINITY;
    for (const vec2 &o : s.head.openings) opening = std::min(opening, glm::length(q - (s.head.eye + o)));
    // And along the body's ridge, so its top is a round dome and not a tent.
    const double ridge = m.ridge + 0.4 * std::max(0.0, std::fabs(p.x) - 3.0);
    return std::min({h, m.root + 0.4 * glm::length(p - root),
                     m.eye + 0.3 * std::max(0.0, glm::length(q - s.head.eye) - 0.6), m.opening + 0.5 * opening, ridge});
}

namespace {

// The top before the sockets are cut into it.
vec skin(const anatomy &s, vec2 p, double edge) {
    return vec(p.x, middle(s, p), p.y) + s.body.top_share * thickness(s, p, edge) * middle_normal(s, p);
}

// The socket under the +x eye, or its mirror image: the lower half of the eye's ellipsoid grown by
// the clearance, continued upwards outside it, so the skin never comes nearer than that.
double socket(const anatomy &s, const eye_box &e, vec2 p) {
    const vec r = e.radii + vec(s.head.clearance);
    const double dx = (std::fabs(p.x) - e.centre.x) / r.x, dz = (p.y - e.centre.z) / r.z;
    const double q2 = dx * dx + dz * dz;
    if (q2 < 1) return e.centre.y - r.y * std::sqrt(1 - q2);
    return e.centre.y + (std::sqrt(q2) - 1) * s.head.socket_radius;
}

// The lower of a and b, rounded over where they are within `k` of each other, so the skin bends
// into a socket instead of creasing.
double smooth_min(double a, double b, double k) {
    const double h = std::max(k - std::fabs(a - b), 0.0) / k;
    return std::min(a, b) - h * h * k / 4;
}

}  // namespace

eye_box eye_place(const anatomy &s) {
    const vec2 at = s.head.eye;
    const double edge = distance_to(outline_polygon(s), at);
    const vec under = skin(s, at, edge);
    return {vec(at.x, under.y + s.head.eye_stands, at.y), s.head.eye_radii};
}

vec top(const anatomy &s, const eye_box &e, vec2 p, double edge) {
    vec q = skin(s, p, edge);
    q.y = smooth_min(q.y, socket(s, e, {q.x, q.z}), 1.4);
    return q;
}

vec underside(const anatomy &s, const eye_box &e, vec2 p, double edge) {
    vec q = vec(p.x, middle(s, p), p.y) - (1 - s.body.top_share) * thickness(s, p, edge) * middle_normal(s, p);
    // Under the sockets the head keeps `below` between its top and its underside, rounded over
    // only close by, so that the socket leaves no lump on the underside.
    q.y = smooth_min(q.y, socket(s, e, {q.x, q.z}) - s.head.below, 0.4);
    return q;
}

section tail_section(const anatomy &s, const section &root, double first_z, double z) {
    const auto &t = s.tail;
    const double whip_z = first_z + t.root_length, last_z = t.end - 1;
    const section whip{root.y, t.whip_half_width, t.height_share * t.whip_half_width};
    if (z <= whip_z) {
        // From the root's broad flat section to the whip's, soonest just behind the disc.
        const double u = std::clamp((z - first_z) / t.root_length, 0.0, 1.0), k = 1 - std::pow(1 - u, 2.0);
        return {root.y, root.half_width + (whip.half_width - root.half_width) * k,
                root.half_height + (whip.half_height - root.half_height) * k};
    }
    // The whip narrows evenly to its last unit, and over that to 0.6 as wide at the tip.
    const double w =
        z <= last_z ? t.whip_half_width + (t.last_half_width - t.whip_half_width) * (z - whip_z) / (last_z - whip_z)
                    : t.last_half_width * (0.6 + 0.4 * (t.end - z));
    return {root.y, w, t.height_share * w};
}

}  // namespace gen
