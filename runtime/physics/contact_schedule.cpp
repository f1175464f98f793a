// The scheduled sub-steps of the built-in world's step (see
// contact_schedule.h).
#include "runtime/physics/contact_schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/physics/collision_primitives.h"

namespace {

// How far past a body's possible motion its reach extends: room for the
// push-outs of a few contacts before the body needs new neighbours.
constexpr float kReachMargin = 1.0f;
// Answers computed before the last advance whose time may lie, by
// rounding, at or before the earliest one's are computed again before a
// winner is chosen. Carrying a body forward rounds its position by an ulp
// or so a sub-step, which moves a contact's time by that much of the
// motion left: kRoundingUlps ulps of the coordinates along the motion over
// its length, and at least kDueWindow of the frame. A
// resting body moves a centimetre a frame, so its contact's time may move
// by some 1e-5 of the frame.
constexpr double kDueWindow = 1e-6;
constexpr double kRoundingUlps = 16.0;
constexpr double kFloatEpsilon = 1.1920929e-7;
// A contact met at a glancing angle moves by far more than the rounding of
// the bodies' places along their motion: its time moves by that rounding
// over the share of the motion along the contact's normal, taken as at
// least kLeastApproach (a contact that grazing is computed again whenever
// it is near the earliest).
constexpr double kLeastApproach = 0.05;

// The size of the body's coordinates along the motion: what rounds its
// place along it (a body falling far from the origin rounds by the ulps of
// its height, not of its distance across the ground).
float CoordinateAlong(PHYSIC_OBJECT* body, const qzsPoint3f& motion, float length)
{
    qzsPoint3f p;
    body->GetPosition(&p);
    return (std::fabs(p.x * motion.x) + std::fabs(p.y * motion.y) + std::fabs(p.z * motion.z)) / length;
}

float Length(const qzsPoint3f& v) { return std::sqrt(v * v); }

} // namespace

CONTACT_SCHEDULE::TEST& CONTACT_SCHEDULE::Test(uint64_t order)
{
    BODY& body = m_bodies[size_t(order / m_stride)];
    const uint32_t slot = uint32_t(order % m_stride);
    if (slot == m_count)
        return body.statics;
    if (slot == m_count + 1)
        return body.surfaces;
    const auto at = std::lower_bound(body.neighbours.begin(), body.neighbours.end(), slot);
    return body.pairs[size_t(at - body.neighbours.begin())];
}

void CONTACT_SCHEDULE::Update(uint32_t body)
{
    BODY& state = m_bodies[body];
    PHYSIC_OBJECT* object = m_world.m_bodies[body];
    if (state.applied == m_fractions.size())
        return;
    PHYSIC_ZANT::AdvanceBody(object, m_fractions.data() + state.applied, m_fractions.size() - state.applied);
    state.applied = uint32_t(m_fractions.size());
}

void CONTACT_SCHEDULE::Advance(float fraction)
{
    fraction = std::min(std::max(fraction, 0.0f), 1.0f);
    if (!(fraction > 0.0f))
        return;
    m_fractions.push_back(fraction);
    m_now += double(fraction) * (1.0 - m_now);
}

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
        if (!(motion.low[axis] >= state.reachLow[axis] && motion.high[axis] <= state.reachHigh[axis]))
            return false;
        // A reach far wider than the motion it has left gathers neighbours
        // that cannot be met: it is drawn again.
        const float needed = motion.high[axis] - motion.low[axis] + 2.0f * kReachMargin;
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
    for (size_t k = 0; k < m_candidates.size(); ++k)
        if (m_candidates[k] != body && (k == 0 || m_candidates[k] != m_candidates[k - 1]))
            state.neighbours.push_back(m_candidates[k]);
}

void CONTACT_SCHEDULE::Regroup(uint32_t body)
{
    BODY& state = m_bodies[body];
    for (uint32_t other : state.neighbours) {
        Remove(Order(body, other));
        Remove(Order(other, body));
        BODY& neighbour = m_bodies[other];
        const auto at = std::lower_bound(neighbour.neighbours.begin(), neighbour.neighbours.end(), body);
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

void CONTACT_SCHEDULE::Compute(uint64_t order)
{
    const uint32_t index = uint32_t(order / m_stride), slot = uint32_t(order % m_stride);
    Update(index);
    PHYSIC_OBJECT* body = m_world.m_bodies[index];
    PHYSIC_HIT hit;
    bool live;
    float extent = 0.0f, motion;
    qzsPoint3f along(0.0f, 0.0f, 0.0f);
    if (slot < m_count) {
        Update(slot);
        PHYSIC_OBJECT* other = m_world.m_bodies[slot];
        live = PHYSIC_ZANT::MayMeet(PHYSIC_ZANT::MotionOf(body), PHYSIC_ZANT::MotionOf(other)) &&
               PHYSIC_ZANT::SweepPair(body, other, &hit);
        const qzsPoint3f relative = qzsPoint3f(body->GetDisplacement()) - qzsPoint3f(other->GetDisplacement());
        motion = Length(relative);
        along = relative;
        if (motion > 0.0f)
            extent = CoordinateAlong(body, relative, motion) + CoordinateAlong(other, relative, motion);
    } else {
        const qzsPoint3f own(body->GetDisplacement());
        motion = Length(own);
        along = own;
        if (motion > 0.0f)
            extent = CoordinateAlong(body, own, motion);
        const size_t meshes = m_world.m_staticMeshes.size();
        live = slot == m_count
                   ? m_world.SweepStaticMeshes(body, body->GetDisplacement(), &hit, m_nearby.data() + index * meshes)
                   : m_world.SweepSurfaces(body, body->GetDisplacement(), &hit);
        hit.first = body;
        hit.second = nullptr;
    }
    TEST& test = Test(order);
    test.hit = hit;
    test.live = live;
    test.at = uint32_t(m_fractions.size());
    test.when = m_now + double(hit.timeOfImpact) * (1.0 - m_now);
    const float normalLength = Length(hit.normal);
    double rounding = 1.0;
    if (motion > 0.0f && normalLength > 0.0f) {
        const double approach = double(std::fabs(hit.normal * along)) / (double(normalLength) * motion);
        rounding = kRoundingUlps * kFloatEpsilon * (double(extent) + 1.0) / motion / std::max(approach, kLeastApproach);
    }
    test.slack = std::max(kDueWindow, std::min(rounding, 1.0) * (1.0 - m_now));
}

void CONTACT_SCHEDULE::Insert(uint64_t order)
{
    const TEST& test = Test(order);
    if (!test.live)
        return;
    if (test.hit.timeOfImpact != 0.0f) {
        m_timed.emplace(test.when - test.slack, order);
        return;
    }
    m_touching.insert(order);
    if (order % m_stride != m_count)
        m_deepest.emplace(-test.hit.depth, order);
}

void CONTACT_SCHEDULE::Remove(uint64_t order)
{
    const TEST& test = Test(order);
    if (!test.live)
        return;
    if (test.hit.timeOfImpact != 0.0f) {
        m_timed.erase({test.when - test.slack, order});
        return;
    }
    m_touching.erase(order);
    m_deepest.erase({-test.hit.depth, order});
}

void CONTACT_SCHEDULE::Recompute(uint64_t order)
{
    Remove(order);
    Compute(order);
    Insert(order);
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

bool CONTACT_SCHEDULE::RecomputeDue(double by)
{
    m_scratch.clear();
    const uint32_t now = uint32_t(m_fractions.size());
    // An answer is computed at the current sub-step, and only an advance
    // makes it due again: the answers up to the time last checked without
    // an advance since are all current.
    auto it = m_timed.begin();
    if (now == m_checkedAt) {
        if (by <= m_checkedBy)
            return false;
        it = m_timed.upper_bound({m_checkedBy, UINT64_MAX});
    }
    for (; it != m_timed.end() && it->first <= by; ++it)
        if (Test(it->second).at != now)
            m_scratch.push_back(it->second);
    const std::vector<uint64_t> due = m_scratch;
    for (uint64_t order : due)
        Recompute(order);
    m_checkedAt = now;
    m_checkedBy = by;
    return !due.empty();
}

bool CONTACT_SCHEDULE::Choose(uint64_t& winner)
{
    RecomputeDue(m_now + kDueWindow);
    for (;;) {
        if (!m_touching.empty()) {
            // The first contact at time 0 in scan order, unless a later one
            // that may replace it is deeper (the first of the deepest).
            const uint64_t first = *m_touching.begin();
            auto deepest = m_deepest.begin();
            if (deepest != m_deepest.end() && deepest->second == first)
                ++deepest;
            winner =
                deepest != m_deepest.end() && -deepest->first > Test(first).hit.depth ? deepest->second : first;
            return true;
        }
        if (m_timed.empty())
            return false;
        // The winner's time is at most by: a current answer's time is exact,
        // an older one's may lie up to its slack either side. The answers
        // are walked by the earliest their time may be until that passes
        // by; the older ones among them are computed again, and then looked
        // at once more.
        const uint32_t now = uint32_t(m_fractions.size());
        double by = std::numeric_limits<double>::infinity();
        auto end = m_timed.begin();
        for (; end != m_timed.end() && end->first <= by; ++end) {
            const TEST& test = Test(end->second);
            by = std::min(by, test.at == now ? test.when : test.when + test.slack);
        }
        m_scratch.clear();
        for (auto it = m_timed.begin(); it != end && it->first <= by; ++it)
            if (Test(it->second).at != now)
                m_scratch.push_back(it->second);
        if (!m_scratch.empty()) {
            const std::vector<uint64_t> due = m_scratch;
            for (uint64_t order : due)
                Recompute(order);
            continue;
        }
        // Every answer that may be as early as by is current: the earliest
        // time of impact wins, ties to the first in scan order.
        bool any = false;
        float best = 0.0f;
        for (auto it = m_timed.begin(); it != end && it->first <= by; ++it) {
            const float t = Test(it->second).hit.timeOfImpact;
            if (!any || t < best || (t == best && it->second < winner)) {
                any = true;
                best = t;
                winner = it->second;
            }
        }
        return true;
    }
}

void CONTACT_SCHEDULE::Run(float seconds)
{
    const std::vector<PHYSIC_OBJECT*>& objects = m_world.m_bodies;
    m_count = uint32_t(objects.size());
    m_stride = uint64_t(m_count) + 2;
    m_bodies.assign(m_count, BODY());
    m_fractions.clear();
    m_now = 0.0;
    m_checkedAt = UINT32_MAX;
    m_checkedBy = 0.0;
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
        for (uint32_t other : m_bodies[i].neighbours)
            m_scratch.push_back(Order(i, other));
        m_scratch.push_back(Order(i, m_count));
        m_scratch.push_back(Order(i, m_count + 1));
        for (uint64_t order : m_scratch) {
            Compute(order);
            Insert(order);
        }
    }

    std::vector<uint64_t> changed;
    bool capped = true;
    for (int sub = 0; sub < m_world.m_subStepCap; ++sub) {
        ++m_world.m_lastSubSteps;
        uint64_t winner = 0;
        if (!Choose(winner)) {
            Advance(1.0f);
            capped = false;
            break;
        }
        PHYSIC_HIT record = Test(winner).hit;
        if (record.timeOfImpact == 0.0f)
            record.startedInContact = 1;
        Advance(record.timeOfImpact);
        const uint32_t first = uint32_t(winner / m_stride), slot = uint32_t(winner % m_stride);
        Update(first);
        if (slot < m_count)
            Update(slot);
        if (std::vector<PHYSIC_HIT>* trace = m_world.GetContactTrace())
            trace->push_back(record);
        m_world.ResolveContact(&record, (1.0f - record.timeOfImpact) * seconds);

        changed.clear();
        for (uint32_t body : {first, slot})
            if (body < m_count && !WithinReach(body))
                Regroup(body);
        for (uint32_t body : {first, slot})
            if (body < m_count)
                TestsOf(body, changed);
        std::sort(changed.begin(), changed.end());
        changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
        for (uint64_t order : changed)
            Recompute(order);
    }
    for (uint32_t i = 0; i < m_count; ++i)
        Update(i);
    if (capped)
        m_world.FinishAtCap();
}
