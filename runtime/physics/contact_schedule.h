// CONTACT_SCHEDULE: the sub-steps of the built-in world's step without
// testing everything again in each one. The exhaustive step's scan is a
// list of tests in a fixed order (for each active body: its sweep against
// every other active body, then against the static meshes, then against
// the terrains and zones); each sub-step resolves the earliest contact of
// the scan. A body stands where its last contact left it until its next
// one (PHYSIC_ZANT::CarryTo), so a test's answer changes only when one of
// its bodies meets something: the schedule keeps each test's answer and
// redoes the tests of the bodies of each resolved contact, nothing else.
//
// What always holds:
// - every kept answer is the one the exhaustive step computes in the
//   current sub-step, to the bit: it was computed from a fresh record from
//   the states of its bodies, which have not changed since;
// - the winner of a sub-step is chosen by the scan's rule (the first
//   contact at time 0 in scan order, unless a later body, terrain or zone
//   contact at time 0 is deeper; otherwise the earliest frame time, ties to
//   the first in scan order); a static mesh contact at time 0 never
//   replaces a contact at time 0 found before it;
// - a pair is tested only when the boxes the two bodies can reach in the
//   rest of the step meet: a body's reach is the box it sweeps with its
//   displacement, grown by a margin; it moves only along that displacement
//   until a contact changes it, and a body that a contact sends out of its
//   reach (or leaves with far less motion than it) gets a new reach and
//   new neighbours;
// - a body's answer against the static meshes tests the triangles kept near
//   it in each grid (COLLISION_GRID::NEARBY, gathered again when its sweep
//   leaves their box or their cells): SweepBody's answer, ties included.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "runtime/physics/physic_zant.h"
#include "runtime/physics/reach_grid.h"

class CONTACT_SCHEDULE {
public:
    explicit CONTACT_SCHEDULE(PHYSIC_ZANT& world) : m_world(world) {}

    // The sub-steps of one step, the bodies' displacements set.
    void Run(float seconds);

private:
    // One test of the scan and its last answer.
    struct TEST {
        PHYSIC_HIT hit;
        // The frame time (0 at the step's start, 1 at its end) of the contact.
        double when = 0.0;
        bool live = false;
    };
    struct BODY {
        bool active = false;
        qzsPoint3f reachLow{0.0f, 0.0f, 0.0f}, reachHigh{0.0f, 0.0f, 0.0f};
        // Active bodies whose reach meets this one's, ascending; pairs[k] is
        // the test of this body against neighbours[k].
        std::vector<uint32_t> neighbours;
        std::vector<TEST> pairs;
        TEST statics, surfaces;
    };

    // A test's place in the scan: body * stride + slot, the slot the other
    // body's index, or count for the static meshes, count + 1 for the
    // terrains and zones.
    uint64_t Order(uint32_t body, uint32_t slot) const { return uint64_t(body) * m_stride + slot; }
    TEST& Test(uint64_t order);
    // The reach of a body from where it stands now.
    void SetReach(uint32_t body);
    bool WithinReach(uint32_t body);
    void FindAllNeighbours();
    // The active bodies whose reach meets the body's, ascending.
    void FindNeighbours(uint32_t body);
    // The body's neighbours found again after it left its reach.
    void Regroup(uint32_t body);
    void Compute(uint64_t order, TEST& test);
    void Insert(uint64_t order, const TEST& test);
    void Remove(uint64_t order, const TEST& test);
    void Recompute(uint64_t order);
    // Every test of the body, against the world and in both orders of each
    // pair, appended to the list.
    void TestsOf(uint32_t body, std::vector<uint64_t>& orders) const;
    // The test whose contact the scan would resolve now; false for none.
    bool Choose(uint64_t& winner);

    PHYSIC_ZANT& m_world;
    std::vector<BODY> m_bodies;
    uint32_t m_count = 0;
    uint64_t m_stride = 2;
    // The answers with a contact: after time 0 by frame time and scan
    // order; at time 0 by scan order, and those that are not static
    // meshes' by depth.
    std::set<std::pair<double, uint64_t>> m_timed;
    std::set<uint64_t> m_touching;
    std::set<std::pair<float, uint64_t>> m_deepest;
    // The active bodies' reaches.
    REACH_GRID m_reaches;
    std::vector<uint32_t> m_candidates;
    std::vector<float> m_widths;
    std::vector<uint64_t> m_scratch;
    // Each body's triangles near it in each static mesh (body * meshes +
    // mesh), kept through the step.
    std::vector<COLLISION_GRID::NEARBY> m_nearby;
};
