// A long run of the built-in world: 64 bodies of two leaf spheres dropped
// into a walled box, onto the floor and onto each other, then left to rest.
// After every step no leaf sphere may lie more than 1e-3 inside a wall, the
// floor or another body's leaf; once settled, every body keeps its height
// within 0.01 and the group's energy (1/2 m |new speed|^2 + m g h, from the
// motion the step achieved) never rises more than 1 % above its settled
// value. The frame count is kSoakFrames, or ZANT_PHYSICS_SOAK_FRAMES when
// that is set (the long run: 100000).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>

#include "tests/runtime/physics/physic_world_fixture.h"

namespace {

// About 2 ms a frame in a release build: the suite's run stays short (a
// debug or sanitizer build runs some 50 times slower).
#ifdef NDEBUG
constexpr int kSoakFrames = 6000;
#else
constexpr int kSoakFrames = 1000;
#endif
// Frames after which every body has come to rest.
constexpr int kSettleFrames = 600;
constexpr float kHalfBox = 200.0f;
constexpr float kWallHeight = 600.0f;
constexpr float kLeafRadius = 10.0f;
constexpr float kLeafOffset = 5.0f;
constexpr double kMass = 70.0;  // the body's default mass
constexpr double kGravity = 981.0;

int SoakFrames()
{
    const char* text = std::getenv("ZANT_PHYSICS_SOAK_FRAMES");
    const int frames = text ? std::atoi(text) : 0;
    return frames > kSettleFrames ? frames : kSoakFrames;
}

// The floor and four walls facing into the box, as planes (normal, d).
struct PLANE {
    double n[3];
    double d;
};
const PLANE kBoxPlanes[] = {{{0, 0, 1}, 0},
                            {{1, 0, 0}, kHalfBox},
                            {{-1, 0, 0}, kHalfBox},
                            {{0, 1, 0}, kHalfBox},
                            {{0, -1, 0}, kHalfBox}};

QUAD WallQuad(int side)
{
    const float h = kHalfBox, top = kWallHeight;
    switch (side) {
    case 0:  // x = -h facing +x
        return {qzsPoint3f(-h, -h, 0.0f), qzsPoint3f(-h, h, 0.0f), qzsPoint3f(-h, h, top), qzsPoint3f(-h, -h, top)};
    case 1:  // x = h facing -x
        return {qzsPoint3f(h, -h, 0.0f), qzsPoint3f(h, -h, top), qzsPoint3f(h, h, top), qzsPoint3f(h, h, 0.0f)};
    case 2:  // y = -h facing +y
        return {qzsPoint3f(-h, -h, 0.0f), qzsPoint3f(-h, -h, top), qzsPoint3f(h, -h, top), qzsPoint3f(h, -h, 0.0f)};
    default:  // y = h facing -y
        return {qzsPoint3f(-h, h, 0.0f), qzsPoint3f(h, h, 0.0f), qzsPoint3f(h, h, top), qzsPoint3f(-h, h, top)};
    }
}

using PhysicZantSoakTest = PhysicWorldTest;

} // namespace

TEST_F(PhysicZantSoakTest, SixtyFourBodiesInAWalledBoxRestWithoutSinkingOrGainingEnergy)
{
    AddStatic({Floor(kHalfBox), WallQuad(0), WallQuad(1), WallQuad(2), WallQuad(3)});
    // Four layers of 4 x 4, each body a little off the one below.
    std::mt19937 random(56);
    std::uniform_real_distribution<float> jitter(-8.0f, 8.0f);
    const std::vector<qzsPoint3f> leaves = {qzsPoint3f(-kLeafOffset, 0.0f, 0.0f), qzsPoint3f(kLeafOffset, 0.0f, 0.0f)};
    for (int layer = 0; layer < 4; ++layer)
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const qzsPoint3f at(-135.0f + 90.0f * float(i) + jitter(random),
                                    -135.0f + 90.0f * float(j) + jitter(random), 60.0f + 70.0f * float(layer));
                AddTreeBody(at, kLeafOffset + kLeafRadius, leaves, kLeafRadius);
            }

    // The leaf centres of every body after a step.
    const auto leafCentres = [&](size_t b, qzsPoint3f out[2]) {
        const qzsPoint3f p = Position(bodies[b].get());
        out[0] = p + leaves[0];
        out[1] = p + leaves[1];
    };
    const auto energy = [&] {
        double total = 0.0;
        for (const auto& body : bodies) {
            const float* v = body->newSpeed;
            const double speed2 = double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2];
            total += 0.5 * kMass * speed2 + kMass * kGravity * double(Position(body.get()).z);
        }
        return total;
    };

    const int frames = SoakFrames();
    std::vector<float> restingHeights;
    double settledEnergy = 0.0, worstDepth = -1.0, worstDrift = 0.0, worstEnergyRise = 0.0;
    int mostSubSteps = 0;
    // The fastest body's reported speed once settled, at the settling frame
    // and at worst after it (printed: how much the resting speeds grow),
    // and the time the steps took (printed, never judged).
    const auto fastest = [&] {
        double most = 0.0;
        for (const auto& body : bodies) {
            const float* v = body->newSpeed;
            most = std::max(most, std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]));
        }
        return most;
    };
    double settledSpeed = 0.0, worstRestingSpeed = 0.0;
    std::chrono::steady_clock::duration stepping{};
    for (int frame = 1; frame <= frames; ++frame) {
        const auto before = std::chrono::steady_clock::now();
        world.Step(kFrame);
        stepping += std::chrono::steady_clock::now() - before;
        mostSubSteps = std::max(mostSubSteps, world.GetLastSubSteps());
        for (size_t a = 0; a < bodies.size(); ++a) {
            qzsPoint3f mine[2];
            leafCentres(a, mine);
            for (const qzsPoint3f& c : mine) {
                for (const PLANE& plane : kBoxPlanes) {
                    const double distance = plane.n[0] * c.x + plane.n[1] * c.y + plane.n[2] * c.z + plane.d;
                    worstDepth = std::max(worstDepth, double(kLeafRadius) - distance);
                }
                for (size_t b = a + 1; b < bodies.size(); ++b) {
                    qzsPoint3f theirs[2];
                    leafCentres(b, theirs);
                    for (const qzsPoint3f& o : theirs) {
                        const double dx = double(c.x) - o.x, dy = double(c.y) - o.y, dz = double(c.z) - o.z;
                        const double gap = std::sqrt(dx * dx + dy * dy + dz * dz);
                        worstDepth = std::max(worstDepth, 2.0 * kLeafRadius - gap);
                    }
                }
            }
        }
        ASSERT_LE(worstDepth, 1e-3) << "frame " << frame;
        if (frame == kSettleFrames) {
            for (const auto& body : bodies)
                restingHeights.push_back(Position(body.get()).z);
            settledEnergy = energy();
            settledSpeed = fastest();
        } else if (frame > kSettleFrames) {
            worstRestingSpeed = std::max(worstRestingSpeed, fastest());
            for (size_t b = 0; b < bodies.size(); ++b)
                worstDrift = std::max(worstDrift, std::fabs(double(Position(bodies[b].get()).z) - restingHeights[b]));
            ASSERT_LE(worstDrift, 0.01) << "frame " << frame;
            worstEnergyRise = std::max(worstEnergyRise, energy() - settledEnergy);
            ASSERT_LE(worstEnergyRise, 0.01 * std::fabs(settledEnergy)) << "frame " << frame;
        }
    }
    // Every body came to rest on the floor or on another body.
    for (const auto& body : bodies)
        EXPECT_LT(Position(body.get()).z, 60.0f + 70.0f * 4.0f);
    RecordProperty("mostSubSteps", mostSubSteps);
    RecordProperty("restingVelocityZ", std::to_string(bodies.front()->GetSpeed()[2]));
    std::printf("soak: %d frames, most sub-steps %d, worst depth %g, worst drift %g, energy rise %g of %g, "
                "resting velocity z %g\n",
                frames, mostSubSteps, worstDepth, worstDrift, worstEnergyRise, settledEnergy,
                double(bodies.front()->GetSpeed()[2]));
    std::printf("soak: fastest resting body %g cm/s when settled, %g at worst after; %.3f ms a step\n",
                settledSpeed, worstRestingSpeed,
                std::chrono::duration<double, std::milli>(stepping).count() / double(frames));
}
