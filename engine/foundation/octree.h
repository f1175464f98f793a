// qzsOctree: a cube split into eight half-size children down to a minimum
// cell size, recording triangles (as a small caller record each) in every
// leaf they intersect, and answering which leaves holding records a box, a
// point or a triangle touches.
//
// What always holds:
// - The tree is built whole by its constructor and never subdivides again;
//   only leaves hold records. Child k takes the upper half of x when bit 2
//   of k is set, of y for bit 1, of z for bit 0.
// - Children live in engine memory and belong to their parent; a child that
//   could not be allocated is a null link that every walk skips.
// - Queries append leaves to the caller's list without emptying it, depth
//   first in child order, and only leaves whose record list is not empty.
// - Points are 3 floats, boxes 6 (minimum x, y, z, then maximum x, y, z),
//   triangles 9 (three vertices).
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/types.h"

// The caller's record for one triangle; the octree only copies it.
struct qzsOctreeData {
    uint16_t values[4];
};

struct HALVEK_API qzsOctree {
    float max[3];
    float min[3];
    float center[3];
    float size;          // edge length of the cube
    int32_t subdivided;  // 1 when the children exist
    qzsOctree* children[8];
    qztArray<qzsOctreeData> data;

    // Corners as given; the size is taken as given too, not from them.
    qzsOctree(const float* max, const float* min, float size, float minSize);
    qzsOctree(const float* center, float size, float minSize);
    ~qzsOctree();
    // Copies duplicate the whole subtree: no two trees share a cell.
    qzsOctree(const qzsOctree& other);
    qzsOctree& operator=(const qzsOctree& other);

    // Splits while minSize < size/2, so leaves are at most 2*minSize. A
    // minimum of 0 or less (or NaN) or an infinite size leaves a single leaf.
    void build(float minSize);

    // Records data in every leaf the triangle intersects; false when no leaf
    // took it.
    bool addDataWithTri(const float* triangle, qzsOctreeData data);

    void getCellList(qztArray<qzsOctree*>& list);
    // Leaves overlapping the box with positive volume.
    void getCellList(const float* box, qztArray<qzsOctree*>& list);
    // The box of edge size centred at the point.
    void getCellList(const float* point, float size, qztArray<qzsOctree*>& list);
    // The box point +/- extent/2 per axis.
    void getCellList(const float* point, const float* extent, qztArray<qzsOctree*>& list);
    // Leaves containing the point, boundaries included.
    void getCellListAtPos(const float* point, qztArray<qzsOctree*>& list);
    // Leaves the triangle intersects.
    void getCellListAtTri(const float* triangle, qztArray<qzsOctree*>& list);

    bool isPointInside(const float* p) const;
    // Touching faces do not count as overlap.
    bool isBoxInside(const float* box) const;
    // The closed cube and the triangle intersect.
    bool isTriInside(const float* triangle) const;

    // Pieces of the triangle-cube test, on coordinates relative to the
    // centre, measured against the cell's size. Codes: face_plane sets one
    // bit per face the point lies beyond, bevel_2d one per edge bevel plane,
    // bevel_3d one per corner bevel plane.
    uint32_t face_plane(const float* p) const;
    uint32_t bevel_2d(const float* p) const;
    uint32_t bevel_3d(const float* p) const;
    // 0 when the point p1 + (p2 - p1)*alpha lies within the faces the mask
    // keeps, else 1.
    int32_t check_point(const float* p1, const float* p2, float alpha, uint32_t mask) const;
    // 0 when the segment enters the cube through one of the faces named in
    // the outcode, else 1.
    int32_t check_line(const float* p1, const float* p2, uint32_t outcode) const;
    // 0 when p (in the triangle's plane) lies inside the triangle, else 1.
    static int32_t point_triangle_intersection(const float* p, const float* triangle);

private:
    void init(const float* max, const float* min, float size);
    void copyFrom(const qzsOctree& other);
    void destroyChildren();
    template <class Test>
    void collect(const Test& test, qztArray<qzsOctree*>& list);
};
