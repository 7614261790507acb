// The descriptor of one model group and the built-in Group01 tables it is bound to.
#pragma once

// Pointers to one group's tables and the number of triangle corners to draw; it owns nothing.
struct mesh_group {
    const double (*vertex)[3];  // positions, x y z
    const int *vidx;            // per corner: entry of vertex
    const double (*normal)[3];  // unit normals, x y z
    const int *nidx;            // per corner: entry of normal
    const double (*uv)[2];      // texture coordinates, u v
    int count;                  // corners to draw, a multiple of 3
};

// The one descriptor: zero until start-up binds it.
extern mesh_group zorvi;

// The built-in model group: 1046 entries of each kind, 2064 triangles, whose 6192 corners a
// binding draws.
constexpr int Group01_entries = 1046;
constexpr int Group01_corners = 6192;
extern const double Group01_vertex[Group01_entries][3];
extern const double Group01_uv[Group01_entries][2];
extern const double Group01_normal[Group01_entries][3];
extern const int Group01_vidx[Group01_corners];
extern const int Group01_nidx[Group01_corners];

// The agreed sizes, fixed at compile time: 32-bit indices, 116,480 bytes of tables in all.
static_assert(sizeof Group01_vertex / sizeof Group01_vertex[0] == 1046 &&
                  sizeof Group01_uv / sizeof Group01_uv[0] == 1046 &&
                  sizeof Group01_normal / sizeof Group01_normal[0] == 1046,
              "1046 entries of each kind");
static_assert(sizeof Group01_vidx / sizeof Group01_vidx[0] == 6192 &&
                  sizeof Group01_nidx / sizeof Group01_nidx[0] == 6192,
              "6192 corners");
static_assert(sizeof Group01_vidx[0] == 4, "indices are signed 32-bit ints");
static_assert(sizeof Group01_vertex + sizeof Group01_uv + sizeof Group01_normal + sizeof Group01_vidx +
                      sizeof Group01_nidx ==
                  116480,
              "116,480 bytes of tables");

// A descriptor bound to Group01, every corner drawn: what the viewer's start-up binds, for the
// programs that draw, measure or check the model. (The viewer writes its own binding in place.)
inline mesh_group Group01_binding() {
    return {Group01_vertex, Group01_vidx, Group01_normal, Group01_nidx, Group01_uv, Group01_corners};
}
