// The plug-in Sorvane as the engine loads it: renderer kind 2, found by the
// engine's loader beside the engine library ("Sorvane.dll" names it),
// started, released and unloaded, then loaded again from a clean registry.
#include <gtest/gtest.h>

#include "engine/Halvek.h"
#include "tests/support/capture_log.h"

namespace {

using SorvanePluginTest = EngineTest;

TEST_F(SorvanePluginTest, LoadsReleasesAndLoadsAgain)
{
    EXPECT_STREQ(qzRendererFileName(qzRENDERER_SORVANE), "Sorvane.dll");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        qzsGfxInfo settings;
        settings.width = 32;
        settings.height = 32;
        log.Clear();
        ASSERT_EQ(qzInitRenderer(qzRENDERER_SORVANE, settings), qzOK);
        qzcGfx* gfx = qzGetGfxHandle();
        ASSERT_NE(gfx, nullptr);
        EXPECT_STREQ(gfx->Class()->name, "DxsGfx");
        EXPECT_TRUE(log.Has(LogLine::Print, "Initializing DirectX Shader Renderer\n"));
        const qzsCore& core = qzGetCore();
        ASSERT_EQ(core.libraries[qzLIBRARY_RENDERER].size(), 44);
        EXPECT_STREQ(core.libraries[qzLIBRARY_RENDERER][0x1f]->name, "Dxs2MaterialADST1");
        // A texture twin through the layer.
        qzcRenderable* texture = gfx->Create(18);
        ASSERT_NE(texture, nullptr);
        texture->AddRef();
        texture->Release();

        qzReleaseRenderer();
        EXPECT_EQ(qzGetGfxHandle(), nullptr);
        EXPECT_EQ(core.libraries[qzLIBRARY_RENDERER].size(), 0);
        for (const qzsClassInfo* record : core.classes)
            EXPECT_NE(record->id >> 24, uint32_t(qzLIBRARY_RENDERER)) << record->name;
        EXPECT_EQ(qzcGfx::StaticClass()->overrideLink, nullptr);
    }
}

} // namespace
