// A "ParticleEmitter" tuned by its script and linked under a sector by the
// script's `_LinkParticleEmitter`, drawn headless by the fixed-function
// renderer through the sector: the particles' square shows at the
// emitter's place on screen, worked out here, and the rest keeps the clear
// colour (pixels near the square's edges are not compared).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "runtime/level/node_modifier.h"
#include "runtime/navigation/fill_support.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/renderers/fixed/item_drawing.h"
#include "tests/renderers/fixed/scene_fixture.h"
#include "tests/renderers/fixed/sector_fixture.h"
#include "tests/runtime/level/objects/fixed_draw_fixture.h"
#include "tests/support/wait_until.h"

namespace {

constexpr D3DCOLOR kEmitterClear = 0xFF102030u;
constexpr uint32_t kSectorClass = 7;

// Yellow particles of size 1 that stay where they are born, at (0.25,
// 0.25, 0.5) below the sector; `link` selects the sector "spark" and links
// the emitter under it.
const char* const kScript =
    "set em new ParticleEmitter\n"
    "set at new Point3\n"
    "at._SetXYZ 0.25 0.25 0.5\n"
    "em._SetPosition at\n"
    "set still new Point3\n"
    "em._SetDirection still\n"
    "em._SetDirectionVariation still\n"
    "em._SetPositionVariation still\n"
    "em._SetParticleLifeTime 100 100\n"
    "em._SetParticleColor 1 1 0\n"
    "em._SetParticleSize 1 1\n"
    "em._SetEmitRate 0.001\n"
    "em._SetDensity 4\n"
    "set nm new NodeModifier\n"
    "to link [\n"
    "  nm._SelectNode \"spark\"\n"
    "  nm._LinkParticleEmitter em\n"
    "]\n"
    "set fLink @link\n";

class EmitterDrawTest : public FixedDrawObjectsTest {
protected:
    void SetUp() override
    {
        FixedDrawObjectsTest::SetUp();
        extraClasses.push_back(&NODE_MODIFIER::Descriptor());
    }
};

TEST_F(EmitterDrawTest, LinkedEmitterDrawsAtItsPlace)
{
    ASSERT_EQ(RunObjects(kScript), "");
    const size_t em = HoldGlobal("em");
    const size_t nm = HoldGlobal("nm");
    qztPtr<qzcSector> sector(static_cast<qzcSector*>(qzCreate(kSectorClass)));
    sector->SetName("spark");
    sector->EnableVisibility(1);
    At<NODE_MODIFIER>(nm).AddScene(sector.get());

    SCRIPT_VALUE* link = Global("fLink");
    ASSERT_NE(link, nullptr);
    SCRIPT_VALUE answer;
    ASSERT_TRUE(CallFillFunction(CallbackVMThread, *link, nullptr, answer));
    qzcParticleEmitter* emitter = At<PARTICLE_EMITTER>(em).Emitter();
    ASSERT_EQ(emitter->GetParent(), sector.get());
    ASSERT_EQ(emitter->InitGfxRT(0, nullptr), qzOK);
    // The emitter's clock runs in real time: it emits once a millisecond
    // has passed.
    ASSERT_TRUE(WaitUntil([&] {
        sector->Update(1);
        return emitter->GetParticleCount() > 0;
    }));
    sector->Synchronize();

    BeginIdentityFrame(device, 0xFFFFFFFFu, kEmitterClear);
    auto* twin = static_cast<qzcDxnsSector*>(sector->GetRender());
    ASSERT_NE(twin, nullptr);
    twin->RenderSector(SeeAll());
    device->EndScene();
    const std::vector<uint32_t> pixels = ReadBackPixels(kWidth, kHeight);

    // Each particle is a screen-facing square of side 1 (its size) around
    // (0.25, 0.25), at full life opaque: pixels two or more pixels inside
    // it are yellow, those two or more outside keep the clear colour.
    const Point low = Screen(0.25f - 0.5f, 0.25f - 0.5f, kWidth, kHeight);
    const Point high = Screen(0.25f + 0.5f, 0.25f + 0.5f, kWidth, kHeight);
    int inside = 0, outside = 0, wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double margin = std::min(std::min(px - low.x, high.x - px), std::min(py - high.y, low.y - py));
            if (std::fabs(margin) < 2.0)
                continue;
            const D3DCOLOR expected = margin > 0 ? 0xFFFFFF00u : kEmitterClear;
            (margin > 0 ? inside : outside)++;
            const D3DCOLOR got = pixels[size_t(y) * kWidth + size_t(x)];
            if (!scene_test::Near(got, expected) && wrong++ < 3)
                ADD_FAILURE() << "(" << x << "," << y << "): " << std::hex << got << " not " << expected;
        }
    EXPECT_GT(inside, 400);
    EXPECT_GT(outside, 1500);
    EXPECT_EQ(wrong, 0);
}

} // namespace
