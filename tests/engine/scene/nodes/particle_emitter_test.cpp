// Particle emitters: defaults, emission values, emission counts and
// lifetimes over simulated time against closed forms, the pool limit, the
// retirement of lifeless particles, the emitter's one material, and that
// settings are neither saved nor copied.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/engine/scene/materials/material_fixtures.h"

namespace {

using EmitterTest = StepTimerTest;

class EmitterGfxTest : public MaterialGfxTest {
};

qztPtr<qzcParticleEmitter> MakeEmitter() { return qztPtr<qzcParticleEmitter>(New<qzcParticleEmitter>()); }

int32_t Living(const qzcParticleEmitter* e)
{
    int32_t n = 0;
    for (int32_t i = 0; i < qzcParticleEmitter::kPoolSize; ++i)
        n += e->GetParticleArray()[i].life > 0.0f;
    return n;
}

// Free particles reachable from the head: every particle not living.
int32_t FreeChainLength(qzcParticleEmitter* e)
{
    // The head is private; the free chain starts at the one particle that
    // no other free particle links to.
    qzsParticleVertex* pool = e->GetParticleArray();
    std::vector<int> linked(qzcParticleEmitter::kPoolSize, 0);
    for (int32_t i = 0; i < qzcParticleEmitter::kPoolSize; ++i)
        if (pool[i].next)
            ++linked[size_t(pool[i].next - pool)];
    int32_t n = 0;
    for (int32_t i = 0; i < qzcParticleEmitter::kPoolSize; ++i)
        if (!(pool[i].life > 0.0f) && !linked[size_t(i)]) {
            for (qzsParticleVertex* p = &pool[i]; p; p = p->next)
                ++n;
            break;
        }
    return n;
}

} // namespace

TEST_F(EmitterTest, ANewEmitterHasItsDefaults)
{
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    EXPECT_EQ(e->Class()->id, 82u);
    EXPECT_STREQ(e->Class()->name, "ParticleEmitter");
    EXPECT_EQ(e->IsEmitterActive(), 1);
    EXPECT_EQ(e->GetDirection().z, 1.0f);
    EXPECT_EQ(e->GetDirection().x, 0.0f);
    EXPECT_EQ(e->GetPositionVariation().x, 0.0f);
    EXPECT_EQ(e->GetDirectionVariation().y, 0.1f);
    EXPECT_EQ(e->GetDensity(), 1u);
    EXPECT_FLOAT_EQ(e->GetEmitRate(), 33.0f);
    EXPECT_EQ(e->GetParticleLife(), 1000.0f);
    float lo = -1, hi = -1;
    e->GetOrientation(&lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    e->GetAngularSpeed(&lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
    uint32_t a = 0, b = 0;
    e->GetParticleSize(&a, &b);
    EXPECT_EQ(a, 32u);
    EXPECT_EQ(b, 32u);
    EXPECT_EQ(e->GetBlendMode(), 0u);
    EXPECT_EQ(e->GetParticleCount(), 0);
    EXPECT_EQ(e->GetFlags().word() & 0xCu, 0u);
    EXPECT_EQ(e->GetBoundingSphere().radius, 10.0f);
    EXPECT_EQ(e->GetBoundingSphere().center.x, 0.0f);
    const qzsParticleVertex* pool = e->GetParticleArray();
    for (int32_t i = 0; i + 1 < qzcParticleEmitter::kPoolSize; ++i)
        ASSERT_EQ(pool[i].next, &pool[i + 1]) << i;
    EXPECT_EQ(pool[qzcParticleEmitter::kPoolSize - 1].next, nullptr);
    EXPECT_EQ(pool[7].life, 0.0f);
}

// The emitter's own timer measures real time: after a pause longer than
// the 33 ms period one particle comes; an update right after adds none.
TEST_F(SceneTest, WithItsOwnTimerAnEmitterEmitsByRealTime)
{
    qztPtr<qzcParticleEmitter> e(New<qzcParticleEmitter>());
    e->Update(0);
    const int32_t before = e->GetParticleCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    e->Update(0);
    EXPECT_EQ(e->GetParticleCount(), before + 1);
    e->Update(0);
    EXPECT_EQ(e->GetParticleCount(), before + 1);
    EXPECT_GT(e->GetParticleArray()[0].life, 0.0f);
    EXPECT_LT(e->GetParticleArray()[0].life, 1000.0f);
}

TEST_F(EmitterTest, SettersStoreInTheirUnits)
{
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    e->SetEmitRate(50.0f);
    EXPECT_FLOAT_EQ(e->GetEmitRate(), 50.0f);
    e->SetDensity(70000);  // stored in 16 bits
    EXPECT_EQ(e->GetDensity(), 70000u & 0xFFFFu);
    e->SetBlendMode(0x1FF);
    EXPECT_EQ(e->GetBlendMode(), 0xFFu);
    e->SetParticleSize(3, 0x10005);
    uint32_t a = 0, b = 0;
    e->GetParticleSize(&a, &b);
    EXPECT_EQ(a, 3u);
    EXPECT_EQ(b, 5u);
    e->SetParticleLifeTime(250.0f, 20.0f);
    float life = 0, variation = 0;
    e->GetParticleLifeTime(&life, &variation);
    EXPECT_EQ(life, 250.0f);
    EXPECT_EQ(variation, 20.0f);
    e->SetEmitDuration(4.0f);
    EXPECT_EQ(e->GetEmitDuration(), 4.0f);
    e->SetParticleColor(0x80FF0000u);
    EXPECT_EQ(e->GetParticleColor(), 0x80FF0000u);
    e->SetActive(false);
    EXPECT_EQ(e->IsEmitterActive(), 0);
}

TEST_F(EmitterTest, EmittedParticlesTakeTheirValuesFromTheSettings)
{
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    // A quarter turn about z: the world axes send x to y.
    e->SetXformTM(Transform(float(M_PI / 2), 1.0f, 5.0f, 6.0f, 7.0f));
    e->Update(0);
    e->SetDirection(qzsPoint3f(1, 0, 0));
    e->SetDirectionVariation(qzsPoint3f(0, 0, 0));
    e->SetOrientation(1.0f, 1.0f);
    e->SetAngularSpeed(0.5f, 0.0f);
    e->SetParticleSize(10, 10);
    e->SetParticleLifeTime(500.0f, 0.0f);
    EXPECT_EQ(e->EmitParticles(3, qzsColor8(1, 2, 3, 4)), 1);
    EXPECT_EQ(e->GetParticleCount(), 3);
    const qzsParticleVertex* pool = e->GetParticleArray();
    for (int i = 0; i < 3; ++i) {
        const qzsParticleVertex& p = pool[i];  // taken from the head, in pool order
        EXPECT_NEAR(p.position.x, 5.0, 1e-5);
        EXPECT_NEAR(p.position.y, 6.0, 1e-5);
        EXPECT_NEAR(p.position.z, 7.0, 1e-5);
        EXPECT_NEAR(p.velocity.x, 0.0, 1e-6);
        EXPECT_NEAR(p.velocity.y, 1.0, 1e-6);
        EXPECT_NEAR(p.velocity.z, 0.0, 1e-6);
        EXPECT_EQ(p.angle, 10430);        // 1 rad x 10430.0596, truncated
        EXPECT_EQ(p.angularSpeed, 5215);  // 0.5 rad/s
        EXPECT_EQ(p.size, 10.0f);
        EXPECT_EQ(p.life, 500.0f);
        EXPECT_EQ(uint32_t(p.color), uint32_t(qzsColor8(1, 2, 3, 4)));
        EXPECT_EQ(p.next, nullptr);
    }
    EXPECT_EQ(pool[3].life, 0.0f);
    EXPECT_EQ(FreeChainLength(e), qzcParticleEmitter::kPoolSize - 3);
}

TEST_F(EmitterTest, VariationsStayWithinTheirRanges)
{
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    e->SetPositionVariation(qzsPoint3f(1, 2, 3));
    e->SetDirectionVariation(qzsPoint3f(0.5f, 0.5f, 0.5f));
    e->SetParticleLifeTime(1000.0f, 100.0f);
    e->SetParticleSize(4, 8);
    e->SetOrientation(0.0f, 2.0f);
    e->EmitParticles(2000, qzsColor8(0u));
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int32_t i = 0; i < 2000; ++i) {
        const qzsParticleVertex& p = e->GetParticleArray()[i];
        const float c[3] = {p.position.x, p.position.y, p.position.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], c[k]);
            hi[k] = std::max(hi[k], c[k]);
        }
        ASSERT_GE(p.life, 900.0f);
        ASSERT_LE(p.life, 1100.0f);
        ASSERT_GE(p.size, 4.0f);
        ASSERT_LE(p.size, 8.0f);
        ASSERT_LE(p.angle, 20861);  // 2 rad
        ASSERT_GE(p.velocity.z, 0.5f);
        ASSERT_LE(p.velocity.z, 1.5f);
    }
    const float v[3] = {1, 2, 3};
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(lo[k], -v[k]);
        EXPECT_LE(hi[k], v[k]);
        // Two thousand draws reach close to both ends.
        EXPECT_LT(lo[k], -0.95f * v[k]);
        EXPECT_GT(hi[k], 0.95f * v[k]);
    }
}

TEST_F(EmitterTest, TwoEmittersWithTheSameSettingsEmitDifferentParticles)
{
    qztPtr<qzcParticleEmitter> emitters[2] = {MakeEmitter(), MakeEmitter()};
    for (qzcParticleEmitter* e : emitters) {
        e->SetPositionVariation(qzsPoint3f(1, 2, 3));
        e->SetParticleSize(4, 8);
        e->EmitParticles(16, qzsColor8(0u));
    }
    int32_t same = 0;
    for (int32_t i = 0; i < 16; ++i) {
        const qzsParticleVertex& a = emitters[0]->GetParticleArray()[i];
        const qzsParticleVertex& b = emitters[1]->GetParticleArray()[i];
        same += a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
                a.size == b.size;
    }
    EXPECT_EQ(same, 0);
}

// Steps of 1/128 s (exact in binary): with the default 33 ms period an
// emission happens on every 5th step (4 steps are 31.25 ms), and a life of
// 1000 ms lasts 128 decrements of 7.8125 ms, the first in the emission's
// own step. So after step n the emissions are those of steps 5, 10, ...
// and the particle of step e is alive while n < e + 127.
TEST_F(EmitterTest, EmissionCountsAndLifetimesFollowTheClosedForm)
{
    StepTimer::step = 1.0f / 128.0f;
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    e->SetDirectionVariation(qzsPoint3f(0, 0, 0));
    for (int32_t n = 1; n <= 600; ++n) {
        e->Update(0);
        int32_t expected = 0;
        for (int32_t emission = 5; emission <= n; emission += 5)
            if (n < emission + 127)
                ++expected;
        ASSERT_EQ(e->GetParticleCount(), expected) << "step " << n;
        ASSERT_EQ(Living(e), expected) << "step " << n;
        // The youngest particle, of step n / 5 x 5, has had n - e + 1
        // decrements; the oldest living one, of the earliest emission still
        // counted, the most.
        if (n >= 5) {
            const int32_t youngest = n / 5 * 5;
            int32_t oldest = youngest;
            while (oldest - 5 >= 5 && n < oldest - 5 + 127)
                oldest -= 5;
            float most = 0.0f, least = 2000.0f;
            for (int32_t i = 0; i < qzcParticleEmitter::kPoolSize; ++i) {
                const float life = e->GetParticleArray()[i].life;
                if (life > 0.0f) {
                    most = std::max(most, life);
                    least = std::min(least, life);
                }
            }
            if (expected > 0) {
                EXPECT_EQ(most, 1000.0f - 7.8125f * float(n - youngest + 1)) << "step " << n;
                EXPECT_EQ(least, 1000.0f - 7.8125f * float(n - oldest + 1)) << "step " << n;
            }
        }
    }
    EXPECT_EQ(FreeChainLength(e), qzcParticleEmitter::kPoolSize - e->GetParticleCount());
}

TEST_F(EmitterTest, ParticlesMoveWithTheirVelocityAndTurnWithTheirSpeed)
{
    StepTimer::step = 0.25f;
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    e->SetActive(true);
    e->SetDirectionVariation(qzsPoint3f(0, 0, 0));
    e->SetDirection(qzsPoint3f(0, 2, 0));
    e->SetAngularSpeed(-0.5f, 0.0f);  // -5215 units per second
    e->SetEmitRate(1e6f);             // no emission from the timer
    e->EmitParticles(1, qzsColor8(0u));
    const qzsParticleVertex& p = e->GetParticleArray()[0];
    EXPECT_EQ(p.angle, 0);
    e->Update(0);
    EXPECT_EQ(p.position.y, 0.5f);
    EXPECT_EQ(p.life, 750.0f);
    // -5215 x 0.25 = -1303.75, truncated toward zero: -1303, wrapping.
    EXPECT_EQ(p.angle, uint16_t(65536 - 1303));
    e->Update(0);
    EXPECT_EQ(p.angle, uint16_t(65536 - 2606));
}

TEST_F(EmitterTest, APoolOfFourThousandNinetySixEmitsNoMoreUntilParticlesDie)
{
    StepTimer::step = 0.0625f;  // 62.5 ms: every step may emit
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    e->SetDensity(5000);
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    // 1000 ms is 16 decrements: emitted at step 1, gone after step 16.
    for (int32_t n = 1; n <= 40; ++n) {
        e->Update(0);
        const int32_t expected = (n - 1) % 16 < 15 ? 4096 : 0;
        ASSERT_EQ(e->GetParticleCount(), expected) << "step " << n;
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);  // emitting never allocates
    e->EmitParticles(100, qzsColor8(0u));
    EXPECT_EQ(e->GetParticleCount(), 4096);
}

TEST_F(EmitterTest, AParticleBornWithoutLifeIsRetiredAtEmission)
{
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    const float lifes[] = {0.0f, -5.0f, std::nanf("")};
    for (float life : lifes) {
        e->SetParticleLifeTime(life, 0.0f);
        e->EmitParticles(10, qzsColor8(0u));
        EXPECT_EQ(e->GetParticleCount(), 0) << life;
        EXPECT_EQ(Living(e), 0);
    }
    // Half the lives fall below zero: only the living ones count.
    e->SetParticleLifeTime(0.0f, 100.0f);
    e->EmitParticles(1000, qzsColor8(0u));
    EXPECT_EQ(e->GetParticleCount(), Living(e));
    EXPECT_GT(e->GetParticleCount(), 300);
    EXPECT_LT(e->GetParticleCount(), 700);
    EXPECT_EQ(FreeChainLength(e), qzcParticleEmitter::kPoolSize - e->GetParticleCount());
    // The pool is whole: once they die, all 4096 can live again.
    StepTimer::step = 1.0f;
    e->SetActive(true);
    e->SetEmitRate(1e6f);
    e->Update(0);
    EXPECT_EQ(e->GetParticleCount(), 0);
    e->SetParticleLifeTime(1000.0f, 0.0f);
    e->EmitParticles(5000, qzsColor8(0u));
    EXPECT_EQ(e->GetParticleCount(), 4096);
}

TEST_F(EmitterTest, AnInactiveEmitterKeepsItsParticlesFrozen)
{
    StepTimer::step = 0.1f;
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    e->SetDirectionVariation(qzsPoint3f(0, 0, 0));
    e->EmitParticles(4, qzsColor8(0u));
    e->SetActive(false);
    const qzsParticleVertex before = e->GetParticleArray()[0];
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(e->Update(0), 1);
    const qzsParticleVertex& after = e->GetParticleArray()[0];
    EXPECT_EQ(after.life, before.life);
    EXPECT_EQ(after.position.z, before.position.z);
    EXPECT_EQ(e->GetParticleCount(), 4);
}

TEST_F(EmitterTest, SetPositionWaitsForAForcedUpdate)
{
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    e->Update(0);
    e->SetPosition(qzsPoint3f(3, 4, 5));
    EXPECT_EQ(e->GetXformTM().o().y, 4.0f);
    EXPECT_EQ(e->Update(0), 0);
    EXPECT_EQ(e->GetPosition().y, 0.0f);
    EXPECT_EQ(e->Update(1), 1);
    EXPECT_EQ(e->GetPosition().y, 4.0f);
    EXPECT_EQ(e->GetBoundingSphere().center.z, 5.0f);
    EXPECT_EQ(e->GetBoundingSphere().radius, 10.0f);
}

TEST_F(EmitterTest, UpdateParticlesWritesTheFirstEntries)
{
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    std::vector<qzsPoint3f> points(5000, qzsPoint3f(1, 2, 3));
    e->UpdateParticles(points.data(), 5000, qzsColor8(9, 9, 9));
    EXPECT_EQ(e->GetParticleArray()[4095].position.z, 3.0f);
    EXPECT_EQ(uint32_t(e->GetParticleArray()[0].color), uint32_t(qzsColor8(9, 9, 9)));
    EXPECT_EQ(e->GetParticleCount(), 0);  // states untouched
}

TEST_F(EmitterTest, SettingsAreNeitherSavedNorCopied)
{
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    e->SetDensity(9);
    e->SetEmitRate(80.0f);
    qztPtr<qzcParticleEmitter> copy(static_cast<qzcParticleEmitter*>(e->Copy()));
    EXPECT_EQ(copy->GetDensity(), 1u);
    EXPECT_FLOAT_EQ(copy->GetEmitRate(), 33.0f);
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(e));
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(static_cast<qzcParticleEmitter*>(loaded.get())->GetDensity(), 1u);
}

TEST_F(EmitterGfxTest, TheEmitterMakesItsMaterialOnceAndReusesIt)
{
    qztPtr<qzcParticleEmitter> e(New<qzcParticleEmitter>());
    for (int open = 0; open < 3; ++open) {
        CountingTwin::opened.clear();
        EXPECT_EQ(gfx->Open(e, 1, nullptr), qzOK);
        ASSERT_EQ(e->GetMaterials().size(), 1) << "opening " << open;
        qzcMaterial* m = e->GetMaterials()[0];
        EXPECT_EQ(m->Class()->id, 58u);
        // The material's data is built on every opening, then the node's.
        EXPECT_EQ(CountingTwin::opened, (std::vector<void*>{m, e.get()}));
        gfx->Close(e, 1, nullptr);
    }
    // Copies and reloads carry the list, and so the material.
    qztPtr<qzcParticleEmitter> copy(static_cast<qzcParticleEmitter*>(e->Copy()));
    EXPECT_EQ(gfx->Open(copy, 1, nullptr), qzOK);
    EXPECT_EQ(copy->GetMaterials().size(), 1);
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(e));
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(gfx->Open(loaded, 1, nullptr), qzOK);
    EXPECT_EQ(static_cast<qzcParticleEmitter*>(loaded.get())->GetMaterials().size(), 1);
}

TEST_F(EmitterTest, WithoutARendererOpeningStillMakesOneMaterial)
{
    qztPtr<qzcParticleEmitter> e = MakeEmitter();
    EXPECT_EQ(e->InitGfxRT(1, nullptr), qzOK);
    EXPECT_EQ(e->InitGfxRT(1, nullptr), qzOK);
    ASSERT_EQ(e->GetMaterials().size(), 1);
    EXPECT_EQ(e->GetMaterials()[0]->GetCount(), 1);
}
