// The built-in world's lists, its step and its contact machinery (see
// physic_zant.h); its queries and static meshes are physic_zant_queries.cpp.
#include "runtime/physics/physic_zant.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>
#include <new>

#include "runtime/physics/float_order.h"
#include "runtime/physics/physic_zone.h"
#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/contact_schedule.h"
#include "runtime/physics/physic_lists.h"
#include "runtime/physics/physic_object_zant.h"
#include "runtime/physics/sphere_tree.h"
#include "runtime/physics/terrain.h"

using physic_lists::AddOnce;
using physic_lists::RemoveAll;
using physic_lists::RemoveFirst;

namespace {

// How far past the contact the push-out leaves each body: a resting body
// is found touching again a little way into its next fall, never
// overlapping.
constexpr float kPushOut = 0.01f;

void Translate(PHYSIC_OBJECT* body, const qzsPoint3f& v)
{
    const float by[3] = {v.x, v.y, v.z};
    body->Translate(by);
}

// The body slides along the contact with the normal m: only while it still
// moves into it, its remaining displacement (scaled once more by the part
// of the step after the contact) loses its component along m.
void Slide(PHYSIC_OBJECT* body, const qzsPoint3f& m, const PHYSIC_HIT& record)
{
    float* displacement = body->GetDisplacement();
    const qzsPoint3f d(displacement);
    if (!(d * m < 0.0f))
        return;
    const qzsPoint3f r = d * (1.0f - record.timeOfImpact);
    const float mm = m * m;
    const qzsPoint3f slid = mm > 0.0f ? r - m * ((r * m) / mm) : r;
    displacement[0] = slid.x, displacement[1] = slid.y, displacement[2] = slid.z;
}

// A contact whose normal m (towards the body) rises against the gravity
// holds the body up: the body keeps no velocity into it, so that resting
// adds no speed a frame and the body falls from rest once its support
// goes. Contacts along or under the gravity (walls, ceilings) leave the
// velocity as it is.
void StopInto(PHYSIC_OBJECT* body, const qzsPoint3f& m, const qzsPoint3f& gravity)
{
    float* velocity = body->GetSpeed();
    const qzsPoint3f v(velocity);
    const float into = v * m, mm = m * m;
    if (!(m * gravity < 0.0f) || !(into < 0.0f) || !(mm > 0.0f))
        return;
    const qzsPoint3f kept = v - m * (into / mm);
    velocity[0] = kept.x, velocity[1] = kept.y, velocity[2] = kept.z;
}

// How far the first body must move along the unit normal, the second
// staying, to part their shapes: their sphere trees' separation, or the
// record's depth for shapes that cannot say.
float Separation(PHYSIC_OBJECT* a, PHYSIC_OBJECT* b, const qzsPoint3f& n, float depth)
{
    SHAPE* shapeA = a->GetShape();
    SHAPE* shapeB = b->GetShape();
    if (!shapeA || !shapeB || shapeA->GetType() != 0 || shapeB->GetType() != 0 || !(std::fabs(n * n - 1.0f) < 1e-3f))
        return depth;
    qzsPoint3f positionA, positionB;
    a->GetPosition(&positionA);
    b->GetPosition(&positionB);
    return static_cast<SPHERE_TREE*>(shapeA)->SeparationAlong(positionA, *static_cast<SPHERE_TREE*>(shapeB),
                                                               positionB, n);
}

} // namespace

PHYSIC_ZANT::PHYSIC_ZANT() = default;

PHYSIC_ZANT::~PHYSIC_ZANT()
{
    ForgetZones(this, m_zones);
    ForgetTerrains(this, m_terrains);
}

void PHYSIC_ZANT::RemoveZone(PHYSIC_ZONE* zone) { RemoveFirst(m_zones, zone); }

void PHYSIC_ZANT::RemoveTerrain(TERRAIN* terrain)
{
    RemoveAll(m_terrains, terrain);
}

void PHYSIC_ZANT::RemoveObject(PHYSIC_OBJECT* body) { RemoveFirst(m_bodies, body); }

PHYSIC_OBJECT* PHYSIC_ZANT::CreateObject() { return new (std::nothrow) PHYSIC_OBJECT_ZANT(this); }

void PHYSIC_ZANT::DestroyObject(PHYSIC_OBJECT* body)
{
    RemoveObject(body);
    delete body;
}

void PHYSIC_ZANT::AddZone(PHYSIC_ZONE* zone) { AddOnce(m_zones, zone); }

void PHYSIC_ZANT::AddTerrain(TERRAIN* terrain)
{
    if (terrain && std::find(m_terrains.rbegin(), m_terrains.rend(), terrain) == m_terrains.rend())
        m_terrains.push_back(terrain);
}

void PHYSIC_ZANT::AddObject(PHYSIC_OBJECT* body) { AddOnce(m_bodies, body); }

void PHYSIC_ZANT::SetCallbacks(PHYSIC_DRAW_LINES, PHYSIC_DRAW_BOX, PHYSIC_LIST_TO_POINT) {}

void PHYSIC_ZANT::Step(float seconds)
{
    m_lastSubSteps = 0;
    // The new speeds divide by the frame time: a step that is not forward
    // in time moves nothing.
    if (!(seconds > 0.0f) || !std::isfinite(seconds))
        return;
    m_subStepCap = kMaxSubSteps;
    for (PHYSIC_OBJECT* body : m_bodies) {
        if (!body->IsActive())
            continue;
        if (m_subStepCap <= std::numeric_limits<int>::max() - kSubStepsPerBody)
            m_subStepCap += kSubStepsPerBody;
        float* velocity = body->GetSpeed();
        if (body->IsGravityActive())
            for (int axis = 0; axis < 3; ++axis)
                velocity[axis] += m_gravity[axis] * seconds;
        float* displacement = body->GetDisplacement();
        for (int axis = 0; axis < 3; ++axis)
            displacement[axis] = velocity[axis] * seconds;
        body->BeginStep();
    }

    m_since.assign(m_bodies.size(), 0.0);
    if (m_exhaustive) {
        RunExhaustiveSubSteps(seconds);
    } else {
        if (!m_schedule)
            m_schedule = std::make_unique<CONTACT_SCHEDULE>(*this);
        m_schedule->Run(seconds);
    }

    const float inverse = 1.0f / seconds;
    for (PHYSIC_OBJECT* body : m_bodies) {
        qzsPoint3f position;
        body->GetPosition(&position);
        const auto* zant = dynamic_cast<PHYSIC_OBJECT_ZANT*>(body);
        const qzsPoint3f start = zant ? qzsPoint3f(zant->GetStartPosition()) : position;
        const float* velocity = body->GetSpeed();
        for (int axis = 0; axis < 3; ++axis) {
            const float achieved = (position[axis] - start[axis]) * inverse;
            // Within 10 % of the velocity, the velocity itself is reported.
            body->newSpeed[axis] =
                std::fabs(0.1f * velocity[axis]) > std::fabs(achieved - velocity[axis]) ? velocity[axis] : achieved;
        }
    }
}

void PHYSIC_ZANT::RunExhaustiveSubSteps(float seconds)
{
    // Every test of the scan is computed afresh from a fresh record in each
    // sub-step, in scan order (for each active body: its sweep against every
    // other active body, then against the static meshes, then against the
    // terrains and zones). The winner: the first contact at time 0, unless a
    // later one that is not a static mesh's is deeper (the first of the
    // deepest); otherwise the earliest frame time, ties to the first.
    const size_t count = m_bodies.size();
    double now = 0.0;
    for (int sub = 0; sub < m_subStepCap; ++sub) {
        ++m_lastSubSteps;
        PHYSIC_HIT first, deepest, earliest;
        bool anyFirst = false, anyDeepest = false, anyEarliest = false;
        double earliestWhen = 0.0;
        const auto offer = [&](const PHYSIC_HIT& hit, double from, bool staticMesh) {
            if (hit.timeOfImpact == 0.0f) {
                if (!anyFirst) {
                    first = hit, anyFirst = true;
                } else if (!staticMesh && (!anyDeepest || hit.depth > deepest.depth)) {
                    deepest = hit, anyDeepest = true;
                }
                return;
            }
            const double when = FrameTime(from, hit.timeOfImpact);
            if (!anyEarliest || when < earliestWhen)
                earliest = hit, earliestWhen = when, anyEarliest = true;
        };
        // Bodies at the same frame time meet by their motions of now
        // (SweepPairFrom's answer without bringing either forward).
        m_motions.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_motions[i] = MotionOf(m_bodies[i]);
        for (size_t i = 0; i < count; ++i) {
            PHYSIC_OBJECT* body = m_bodies[i];
            if (!m_motions[i].active)
                continue;
            for (size_t j = 0; j < count; ++j) {
                if (j == i || !m_motions[j].active)
                    continue;
                PHYSIC_HIT hit;
                double from = m_since[i];
                const bool met = m_since[j] == from
                                     ? MayMeet(m_motions[i], m_motions[j]) && SweepPair(body, m_bodies[j], &hit)
                                     : SweepPairFrom(i, j, &hit, &from);
                if (met)
                    offer(hit, from, false);
            }
            for (int part = 0; part < 2; ++part) {
                PHYSIC_HIT hit;
                const bool found = part == 0 ? SweepStaticMeshes(body, body->GetDisplacement(), &hit)
                                             : SweepSurfaces(body, body->GetDisplacement(), &hit);
                hit.first = body;
                hit.second = nullptr;
                if (found)
                    offer(hit, m_since[i], part == 0);
            }
        }
        if (!anyFirst && !anyEarliest) {
            for (size_t i = 0; i < count; ++i)
                CarryTo(i, 1.0);
            return;
        }
        PHYSIC_HIT record = anyFirst ? (anyDeepest && deepest.depth > first.depth ? deepest : first) : earliest;
        if (record.timeOfImpact == 0.0f)
            record.startedInContact = 1;
        else
            now = std::max(now, earliestWhen);
        for (PHYSIC_OBJECT* named : {record.first, record.second})
            for (size_t i = 0; named && i < count; ++i)
                if (m_bodies[i] == named)
                    CarryTo(i, now);
        if (m_trace)
            m_trace->push_back(record);
        ResolveContact(&record, float(1.0 - now) * seconds);
    }
    for (size_t i = 0; i < count; ++i)
        CarryTo(i, now);
    FinishAtCap();
}

void PHYSIC_ZANT::CarryTo(size_t body, double time)
{
    const double since = m_since[body];
    if (!(time > since))
        return;
    const float fraction = time >= 1.0 ? 1.0f : std::min(std::max(float((time - since) / (1.0 - since)), 0.0f), 1.0f);
    AdvanceBody(m_bodies[body], &fraction, 1);
    m_since[body] = time;
}

bool PHYSIC_ZANT::SweepPairFrom(size_t a, size_t b, PHYSIC_HIT* hit, double* from)
{
    const double at = std::max(m_since[a], m_since[b]);
    *from = at;
    const size_t behind = m_since[a] < at ? a : m_since[b] < at ? b : m_bodies.size();
    PHYSIC_OBJECT* moved = behind < m_bodies.size() ? m_bodies[behind] : nullptr;
    qzsPoint3f position;
    float displacement[3];
    if (moved) {
        moved->GetPosition(&position);
        std::copy(moved->GetDisplacement(), moved->GetDisplacement() + 3, displacement);
        const double since = m_since[behind];
        CarryTo(behind, at);
        m_since[behind] = since;
    }
    *hit = PHYSIC_HIT();
    const bool met = MayMeet(MotionOf(m_bodies[a]), MotionOf(m_bodies[b])) && SweepPair(m_bodies[a], m_bodies[b], hit);
    if (moved) {
        moved->SetPosition(&position);
        std::copy(displacement, displacement + 3, moved->GetDisplacement());
    }
    return met;
}

void PHYSIC_ZANT::FinishAtCap()
{
    // A body whose remaining motion meets another body stops; a body that
    // stops leaves the others' motion to be tested against it standing, so
    // the tests run again until no more bodies stop.
    m_motions.resize(m_bodies.size());
    for (size_t i = 0; i < m_bodies.size(); ++i)
        m_motions[i] = MotionOf(m_bodies[i]);
    const auto still = [](PHYSIC_OBJECT* body) {
        const float* d = body->GetDisplacement();
        return d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f;
    };
    for (bool again = true; again;) {
        again = false;
        for (size_t i = 0; i < m_bodies.size(); ++i) {
            PHYSIC_OBJECT* body = m_bodies[i];
            if (!m_motions[i].active || still(body))
                continue;
            PHYSIC_HIT record;
            bool meets = false;
            for (size_t j = 0; j < m_bodies.size() && !meets; ++j)
                meets = j != i && m_motions[j].active && MayMeet(m_motions[i], m_motions[j]) &&
                        body->SweepObject(m_bodies[j], &record);
            if (!meets)
                continue;
            float* displacement = body->GetDisplacement();
            displacement[0] = displacement[1] = displacement[2] = 0.0f;
            m_motions[i] = MotionOf(body);
            again = true;
        }
    }
    // The others make their motion against the world alone, a body at a
    // time, through at most kSubStepsPerBody contacts (a body walking along
    // a floor meets it once).
    for (size_t i = 0; i < m_bodies.size(); ++i) {
        PHYSIC_OBJECT* body = m_bodies[i];
        if (!m_motions[i].active)
            continue;
        for (int sub = 0; sub < kSubStepsPerBody && !still(body); ++sub) {
            PHYSIC_HIT record;
            const bool found = SweepObjectWorld(body, body->GetDisplacement(), 0.0f, &record);
            const float fraction = std::min(std::max(record.timeOfImpact, 0.0f), 1.0f);
            AdvanceBody(body, &fraction, 1);
            if (!found)
                break;
            record.first = body;
            record.second = nullptr;
            if (m_trace)
                m_trace->push_back(record);
            ResolveContact(&record, 0.0f);
        }
        float* displacement = body->GetDisplacement();
        displacement[0] = displacement[1] = displacement[2] = 0.0f;
    }
}

PHYSIC_ZANT::MOTION PHYSIC_ZANT::MotionOf(PHYSIC_OBJECT* body)
{
    MOTION motion;
    motion.active = body->IsActive();
    if (!motion.active)
        return motion;
    body->GetWorldBox(&motion.box);
    motion.displacement = qzsPoint3f(body->GetDisplacement());
    for (int axis = 0; axis < 3; ++axis) {
        const float low = motion.box.centre[axis] - motion.box.half[axis];
        const float high = motion.box.centre[axis] + motion.box.half[axis];
        const float along = motion.displacement[axis];
        const float slack = kSweptBoxSlack * (1.0f + std::fabs(low) + std::fabs(high) + std::fabs(along));
        motion.low[axis] = Smaller(low, low + along) - slack;
        motion.high[axis] = Larger(high, high + along) + slack;
    }
    return motion;
}

bool PHYSIC_ZANT::MayMeet(const MOTION& a, const MOTION& b)
{
    if (a.high.x < b.low.x || b.high.x < a.low.x || a.high.y < b.low.y || b.high.y < a.low.y ||
        a.high.z < b.low.z || b.high.z < a.low.z)
        return false;
    const qzsPoint3f relative = b.displacement - a.displacement;
    const qzsPoint3f inverse(1.0f / relative.x, 1.0f / relative.y, 1.0f / relative.z);
    float t;
    return SweepBoxBox(a.box, b.box, inverse, t);
}

bool PHYSIC_ZANT::SweepPair(PHYSIC_OBJECT* a, PHYSIC_OBJECT* b, PHYSIC_HIT* hit)
{
    if (!a->SweepObject(b, hit))
        return false;
    hit->first = a;
    hit->second = b;
    return true;
}

bool PHYSIC_ZANT::FindFirstContact(PHYSIC_HIT* hit, float timeSoFar)
{
    // Each active body's box and the box it sweeps in the sub-step, once:
    // a pair whose swept boxes are apart cannot meet, so the moving-box test
    // runs only for the others, in the same order, with the same answers.
    m_motions.resize(m_bodies.size());
    for (size_t i = 0; i < m_bodies.size(); ++i)
        m_motions[i] = MotionOf(m_bodies[i]);

    bool found = false;
    for (size_t i = 0; i < m_bodies.size(); ++i) {
        const MOTION& a = m_motions[i];
        if (!a.active)
            continue;
        PHYSIC_OBJECT* bodyA = m_bodies[i];
        for (size_t j = 0; j < m_bodies.size(); ++j)
            if (j != i && m_motions[j].active && MayMeet(a, m_motions[j]))
                found |= SweepPair(bodyA, m_bodies[j], hit);
        if (SweepObjectWorld(bodyA, bodyA->GetDisplacement(), timeSoFar, hit)) {
            hit->first = bodyA;
            hit->second = nullptr;
            found = true;
        }
    }
    return found;
}

bool PHYSIC_ZANT::SweepObjectWorld(PHYSIC_OBJECT* body, const float displacement[3], float, PHYSIC_HIT* hit)
{
    const bool statics = SweepStaticMeshes(body, displacement, hit);
    const bool surfaces = SweepSurfaces(body, displacement, hit);
    return statics || surfaces;
}

bool PHYSIC_ZANT::SweepStaticMeshes(PHYSIC_OBJECT* body, const float displacement[3], PHYSIC_HIT* hit,
                                    COLLISION_GRID::NEARBY* nearby)
{
    bool found = false;
    for (size_t g = 0; g < m_staticMeshes.size(); ++g)
        if (nearby ? m_staticMeshes[g]->SweepBodyNear(body, displacement, *hit, nearby[g])
                   : m_staticMeshes[g]->SweepBody(body, displacement, *hit)) {
            found = true;
            if (hit->timeOfImpact == 0.0f)
                hit->startedInContact = 1;
        }
    return found;
}

bool PHYSIC_ZANT::SweepSurfaces(PHYSIC_OBJECT* body, const float displacement[3], PHYSIC_HIT* hit)
{
    bool found = false;
    // Terrains: the triangles under the box the body's sphere sweeps.
    if (!m_terrains.empty()) {
        float sphere[4];
        body->GetWorldSphere(sphere);
        const qzsPoint3f start(sphere), end = start + qzsPoint3f(displacement);
        const AABB box = AabbEnclosingSpheres(start, sphere[3], end, sphere[3]);
        // A triangle whose box lies apart from the box the sphere sweeps
        // (widened against rounding) cannot be touched.
        qzsPoint3f sweptLow, sweptHigh;
        SweptSphereBounds(qzsSphere(start, sphere[3]), qzsPoint3f(displacement), sweptLow, sweptHigh);
        std::vector<COLLISION_TRIANGLE>& triangles = m_terrainTriangles;
        for (TERRAIN* terrain : m_terrains) {
            triangles.clear();
            terrain->CollectTriangles(box, triangles);
            PHYSIC_HIT candidate;
            for (const COLLISION_TRIANGLE& triangle : triangles) {
                const AABB bounds = AabbOfTriangle(triangle);
                if (BoundsApart(bounds.centre - bounds.half, bounds.centre + bounds.half, sweptLow, sweptHigh))
                    continue;
                if (body->SweepTriangle(&triangle, displacement, &candidate)) {
                    if (ReplacesContact(candidate, *hit)) {
                        *hit = candidate;
                        found = true;
                    }
                    if (hit->timeOfImpact == 0.0f)
                        hit->startedInContact = 1;
                }
            }
        }
    }
    if (hit->timeOfImpact == 0.0f)
        hit->startedInContact = 1;

    for (PHYSIC_ZONE* zone : m_zones) {
        PHYSIC_HIT candidate;
        const auto take = [&] {
            if (ReplacesContact(candidate, *hit)) {
                *hit = candidate;
                found = true;
            }
            if (hit->timeOfImpact == 0.0f)
                hit->startedInContact = 1;
        };
        if (zone->CollidesAllFaces()) {
            FACE_LIST faces;
            zone->BuildFaces(faces);
            for (const FACE& face : faces.faces)
                if (body->SweepFace(&face, displacement, &candidate))
                    take();
            faces.Free();
        } else {
            const FACE polygon = zone->PolygonFace();
            if (body->SweepFace(&polygon, displacement, &candidate))
                take();
        }
    }
    return found;
}

void PHYSIC_ZANT::AdvanceBody(PHYSIC_OBJECT* body, const float* fractions, size_t count)
{
    // The built-in body moves in place, without a virtual call a fraction.
    if (typeid(*body) == typeid(PHYSIC_OBJECT_ZANT)) {
        static_cast<PHYSIC_OBJECT_ZANT*>(body)->Advance(fractions, count);
        return;
    }
    float* displacement = body->GetDisplacement();
    for (size_t k = 0; k < count; ++k) {
        const float fraction = fractions[k];
        const float by[3] = {displacement[0] * fraction, displacement[1] * fraction, displacement[2] * fraction};
        body->Translate(by);
        for (int axis = 0; axis < 3; ++axis)
            displacement[axis] *= 1.0f - fraction;
    }
}

void PHYSIC_ZANT::AdvanceBodies(float fraction)
{
    fraction = std::min(std::max(fraction, 0.0f), 1.0f);
    for (PHYSIC_OBJECT* body : m_bodies)
        AdvanceBody(body, &fraction, 1);
}

void PHYSIC_ZANT::ResolveContact(PHYSIC_HIT* hit, float)
{
    PHYSIC_OBJECT* a = hit->first;
    PHYSIC_OBJECT* b = hit->second;
    if (!a)
        return;
    qzsPoint3f n = hit->normal;
    if (hit->startedInContact) {
        if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
            n.z = 1.0f;
        if (b) {
            // Parted whole, half each: a push that left them overlapping
            // would be found again at time 0 and pushed again, sub-step
            // after sub-step.
            const float s = Separation(a, b, n, hit->depth) * 0.5f + kPushOut;
            Translate(a, n * s);
            Translate(b, n * -s);
            Slide(b, -n, *hit);
        } else {
            Translate(a, n * (hit->depth + kPushOut));
        }
        Slide(a, n, *hit);
    } else {
        // Each body steps back from the contact by as much: a body resting
        // on a floor that another lands on goes no further into its floor
        // than the push-out it then gets back from it.
        if (b) {
            Translate(b, n * -kPushOut);
            Slide(b, -n, *hit);
        }
        Translate(a, n * kPushOut);
        Slide(a, n, *hit);
    }
    StopInto(a, n, m_gravity);
    if (b)
        StopInto(b, -n, m_gravity);
}
