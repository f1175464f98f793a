// The scheduled sub-steps of the built-in world's step (see
// contact_schedule.h).
#include "runtime/physics/contact_schedule.h"

#include <algorithm>

#include "runtime/physics/collision_primitives.h"

namespace {

// How far past a body's possible motion its reach extends: room for the
// push-outs of a few contacts before the body needs new neighbours.
constexpr float kReachMargin = 1.0f;

} // namespace

// An order is a body index times m_stride plus a slot: below m_count the slot is another body,
// then come the static meshes and the surfaces. With three bodies the stride is 5, so order 7 is
// body 1 against body 2.
CONTACT_SCHEDULE::TEST& CONTACT_SCHEDULE::Test(uint64_t order)
{
    BODY& body = m_bodies[size_t(order / m_stride)];
    const uint32_t slot = uint32_t(order % m_stride);
    if (slot == m_count)
        return body.statics;
    if (slot == m_count + 1)
        return body.surfaces;
    // The neighbours are sorted and pairs runs parallel to them, so a position in one serves the
    // other. The slot must be a current neighbour, as the position is used as found.
    const auto at = std::lower_bound(body.neighbours.begin(), body.neighbours.end(), slot);
    return body.pairs[size_t(at - body.neighbours.begin())];
}

// The reach is what m_reaches is given to insert and remove the body, so it may change only while
// the body is out of it, as Regroup arranges.
void CONTACT_SCHEDULE::SetReach(uint32_t body)
{
    const PHYSIC_ZANT::MOTION motion = PHYSIC_ZANT::MotionOf(m_world.m_bodies[body]);
    BODY& state = m_bodies[body];
    state.reachLow = motion.low - kReachMargin;
    state.reachHigh = motion.high + kReachMargin;
}

bool CONTACT_SCHEDULE::WithinReach(uint32_t body)
{
    const PHYSIC_ZANT::MOTION motion = PHYSIC_ZANT::MotionOf(m_world.m_bodies[body]);
    const BODY& state = m_bodies[body];
    for (int axis = 0; axis < 3; ++axis) {
        // Negated so that a NaN bound counts as out of reach.
        if (!(motion.low[axis] >= state.reachLow[axis] && motion.high[axis] <= state.reachHigh[axis]))
            return false;
        // A reach far wider than the motion it has left gathers neighbours
        // that cannot be met: it is drawn again.
        const float needed = motion.high[axis] - motion.low[axis] + 2.0f * kReachMargin;
        // A motion 2 wide needs 4, so its reach is redrawn once wider than 12; a fresh reach is
        // exactly as wide as needed and passes.
        if (state.reachHigh[axis] - state.reachLow[axis] > 2.0f * needed + 4.0f * kReachMargin)
            return false;
    }
    return true;
}


void CONTACT_SCHEDULE::FindAllNeighbours()
{
    m_widths.clear();
    for (const BODY& body : m_bodies)
        if (body.active) {
            m_widths.push_back(body.reachHigh.x - body.reachLow.x);
            m_widths.push_back(body.reachHigh.y - body.reachLow.y);
        }
    m_reaches.Reset(m_widths);
    // All active bodies go in before the first query, so that neighbours are mutual: Regroup looks
    // for the body in each neighbour's list and relies on finding it.
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_bodies[i].active)
            m_reaches.Insert(i, m_bodies[i].reachLow, m_bodies[i].reachHigh);
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_bodies[i].active) {
            FindNeighbours(i);
            m_bodies[i].pairs.assign(m_bodies[i].neighbours.size(), TEST());
        }
}

void CONTACT_SCHEDULE::FindNeighbours(uint32_t body)
{
    BODY& state = m_bodies[body];
    m_candidates.clear();
    m_reaches.Meeting(state.reachLow, state.reachHigh, m_candidates);
    // A body sharing several squares with this one comes once for each.
    std::sort(m_candidates.begin(), m_candidates.end());
    state.neighbours.clear();
    // The candidates are sorted, so repeats sit side by side and neighbours comes out sorted, as
    // the binary searches need.
    for (size_t k = 0; k < m_candidates.size(); ++k)
        if (m_candidates[k] != body && (k == 0 || m_candidates[k] != m_candidates[k - 1]))
            state.neighbours.push_back(m_candidates[k]);
}

// Moves a body to a new reach. Its old pair tests leave the queues while Test can still find them,
// then both sides of each pair are replaced by blank tests for the new neighbours, which Run
// computes afterwards. The mesh and surface tests keep their places, as they do not depend on
// neighbours.
void CONTACT_SCHEDULE::Regroup(uint32_t body)
{
    BODY& state = m_bodies[body];
    for (uint32_t other : state.neighbours) {
        Remove(Order(body, other), Test(Order(body, other)));
        Remove(Order(other, body), Test(Order(other, body)));
        BODY& neighbour = m_bodies[other];
        const auto at = std::lower_bound(neighbour.neighbours.begin(), neighbour.neighbours.end(), body);
        // The pair is erased first, because erasing from neighbours invalidates the iterator.
        neighbour.pairs.erase(neighbour.pairs.begin() + (at - neighbour.neighbours.begin()));
        neighbour.neighbours.erase(at);
    }
    m_reaches.Remove(body, state.reachLow, state.reachHigh);
    SetReach(body);
    m_reaches.Insert(body, state.reachLow, state.reachHigh);
    FindNeighbours(body);
    for (uint32_t other : state.neighbours) {
        BODY& neighbour = m_bodies[other];
        const auto at = std::lower_bound(neighbour.neighbours.begin(), neighbour.neighbours.end(), body);
        neighbour.pairs.insert(neighbour.pairs.begin() + (at - neighbour.neighbours.begin()), TEST());
        neighbour.neighbours.insert(at, body);
    }
    state.pairs.assign(state.neighbours.size(), TEST());
}

void CONTACT_SCHEDULE::Compute(uint64_t order, TEST& test)
{
    const uint32_t index = uint32_t(order / m_stride), slot = uint32_t(order % m_stride);
    PHYSIC_OBJECT* body = m_world.m_bodies[index];
    PHYSIC_HIT hit;
    bool live;
    double from = m_world.m_since[index];
    if (slot < m_count) {
        live = m_world.SweepPairFrom(index, slot, &hit, &from);
    } else {
        const size_t meshes = m_world.m_staticMeshes.size();
        // Each body owns a run of entries in m_nearby, one per mesh: with 2 meshes, body 3 starts
        // at entry 6.
        live = slot == m_count
                   ? m_world.SweepStaticMeshes(body, body->GetDisplacement(), &hit, m_nearby.data() + index * meshes)
                   : m_world.SweepSurfaces(body, body->GetDisplacement(), &hit);
        hit.first = body;
        hit.second = nullptr;
    }
    test.hit = hit;
    test.live = live;
    test.when = PHYSIC_ZANT::FrameTime(from, hit.timeOfImpact);
}

void CONTACT_SCHEDULE::Insert(uint64_t order, const TEST& test)
{
    if (!test.live)
        return;
    if (test.hit.timeOfImpact != 0.0f) {
        m_timed.emplace(test.when, order);
        return;
    }
    m_touching.insert(order);
    // Negated depths sort the deepest first, ties by scan order. The static-mesh test is left out,
    // so it can win only as the first of m_touching.
    if (order % m_stride != m_count)
        m_deepest.emplace(-test.hit.depth, order);
}

void CONTACT_SCHEDULE::Remove(uint64_t order, const TEST& test)
{
    if (!test.live)
        return;
    if (test.hit.timeOfImpact != 0.0f) {
        m_timed.erase({test.when, order});
        return;
    }
    m_touching.erase(order);
    m_deepest.erase({-test.hit.depth, order});
}

void CONTACT_SCHEDULE::Recompute(uint64_t order)
{
    // One look-up of the test: its place does not move while it is computed.
    TEST& test = Test(order);
    // Must come before Compute, which overwrites the time and depth that Remove uses as keys.
    Remove(order, test);
    Compute(order, test);
    Insert(order, test);
}

void CONTACT_SCHEDULE::TestsOf(uint32_t body, std::vector<uint64_t>& orders) const
{
    orders.push_back(Order(body, m_count));
    orders.push_back(Order(body, m_count + 1));
    for (uint32_t other : m_bodies[body].neighbours) {
        orders.push_back(Order(body, other));
        orders.push_back(Order(other, body));
    }
}

bool CONTACT_SCHEDULE::Choose(uint64_t& winner)
{
    if (!m_touching.empty()) {
        // The first contact at time 0 in scan order, unless a later one
        // that may replace it is deeper (the first of the deepest).
        const uint64_t first = *m_touching.begin();
        auto deepest = m_deepest.begin();
        if (deepest != m_deepest.end() && deepest->second == first)
            ++deepest;
        // Strictly deeper: 0.5 replaces a first of 0.2, while equal depths keep the first.
        winner = deepest != m_deepest.end() && -deepest->first > Test(first).hit.depth ? deepest->second : first;
        return true;
    }
    if (m_timed.empty())
        return false;
    // The earliest frame time, ties to the first in scan order.
    winner = m_timed.begin()->second;
    return true;
}

// Plays the step as a chain of contacts on a clock from 0 to 1. The tests of all active bodies are
// computed at the start; each sub-step then takes the winner, carries its bodies to the clock's
// time, resolves it and recomputes only the tests those bodies take part in. It ends when no
// contact is left or at the sub-step cap.
void CONTACT_SCHEDULE::Run(float seconds)
{
    const std::vector<PHYSIC_OBJECT*>& objects = m_world.m_bodies;
    m_count = uint32_t(objects.size());
    m_stride = uint64_t(m_count) + 2;
    m_bodies.assign(m_count, BODY());
    m_timed.clear();
    m_touching.clear();
    m_deepest.clear();
    // The static meshes do not change during a step; the kept triangles are
    // gathered afresh each step.
    m_nearby.resize(size_t(m_count) * m_world.m_staticMeshes.size());
    for (COLLISION_GRID::NEARBY& nearby : m_nearby)
        nearby.grid = nullptr;
    for (uint32_t i = 0; i < m_count; ++i) {
        m_bodies[i].active = objects[i]->IsActive();
        if (m_bodies[i].active)
            SetReach(i);
    }
    FindAllNeighbours();
    for (uint32_t i = 0; i < m_count; ++i) {
        if (!m_bodies[i].active)
            continue;
        m_scratch.clear();
        // Only this body's side of each pair is listed; the other is entered on the neighbour's
        // own turn.
        for (uint32_t other : m_bodies[i].neighbours)
            m_scratch.push_back(Order(i, other));
        m_scratch.push_back(Order(i, m_count));
        m_scratch.push_back(Order(i, m_count + 1));
        for (uint64_t order : m_scratch) {
            TEST& test = Test(order);
            Compute(order, test);
            Insert(order, test);
        }
    }

    std::vector<uint64_t> changed;
    double now = 0.0;
    for (int sub = 0; sub < m_world.m_subStepCap; ++sub) {
        ++m_world.m_lastSubSteps;
        uint64_t winner = 0;
        if (!Choose(winner)) {
            for (uint32_t i = 0; i < m_count; ++i)
                m_world.CarryTo(i, 1.0);
            return;
        }
        const TEST& test = Test(winner);
        // A copy, since the stored hit must stay as it is for Recompute to find the test's queue
        // entry.
        PHYSIC_HIT record = test.hit;
        // A contact at time 0 leaves the clock alone, and for the others max keeps it from turning
        // back.
        if (record.timeOfImpact == 0.0f)
            record.startedInContact = 1;
        else
            now = std::max(now, test.when);
        const uint32_t first = uint32_t(winner / m_stride), slot = uint32_t(winner % m_stride);
        m_world.CarryTo(first, now);
        if (slot < m_count)
            m_world.CarryTo(slot, now);
        if (std::vector<PHYSIC_HIT>* trace = m_world.GetContactTrace())
            trace->push_back(record);
        // The time left after the contact: at now = 0.25 of a 0.02 second step, 0.015 seconds.
        m_world.ResolveContact(&record, float(1.0 - now) * seconds);

        changed.clear();
        for (uint32_t body : {first, slot})
            if (body < m_count && !WithinReach(body))
                Regroup(body);
        // Gathered once both bodies are regrouped, since regrouping one can edit the other's
        // neighbour list.
        for (uint32_t body : {first, slot})
            if (body < m_count)
                TestsOf(body, changed);
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        for (uint64_t order : changed)
            Recompute(order);
    }
    // At the cap contacts may remain, so the bodies are carried to now and not on to 1 before
    // FinishAtCap.
    for (uint32_t i = 0; i < m_count; ++i)
        m_world.CarryTo(i, now);
    m_world.FinishAtCap();
}
