// The plug-in Quellin as the engine loads it: renderer kind 0, found by the
// engine's loader beside the engine library ("Quellin.dll" names it),
// started, a frame drawn, released and unloaded, then loaded again from a
// clean registry.
#include <gtest/gtest.h>

#include "engine/Halvek.h"
#include "tests/support/capture_log.h"

namespace {

using QuellinPluginTest = EngineTest;

constexpr uint32_t kSceneClass = 8;

TEST_F(QuellinPluginTest, LoadsRunsAFrameAndLoadsAgain)
{
    EXPECT_STREQ(qzRendererFileName(qzRENDERER_QUELLIN), "Quellin.dll");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        qzsGfxInfo settings;
        settings.flags = qzGFX_MULTITHREADED;
        settings.width = 32;
        settings.height = 32;
        log.Clear();
        ASSERT_EQ(qzInitRenderer(qzRENDERER_QUELLIN, settings), qzOK);
        qzcGfx* gfx = qzGetGfxHandle();
        ASSERT_NE(gfx, nullptr);
        EXPECT_STREQ(gfx->Class()->name, "DxnsGfx");
        EXPECT_TRUE(log.Has(LogLine::Print, "Initializing DirectX Oldschool Renderer\n"));
        const qzsCore& core = qzGetCore();
        ASSERT_EQ(core.libraries[qzLIBRARY_RENDERER].size(), 50);
        EXPECT_STREQ(core.libraries[qzLIBRARY_RENDERER][0x20]->name, "DxnsMaterialStandard");

        auto* scene = static_cast<qzcScene*>(qzCreate(kSceneClass));
        ASSERT_NE(scene, nullptr);
        scene->AddRef();
        const uint32_t frame = gfx->GetFrame();
        qzsGfxStat stat{};
        EXPECT_EQ(gfx->Render(scene, &stat), qzOK);
        gfx->WaitWhileRendering();
        EXPECT_EQ(gfx->GetFrame(), frame + 1);
        scene->Release();

        qzReleaseRenderer();
        EXPECT_EQ(qzGetGfxHandle(), nullptr);
        EXPECT_EQ(core.libraries[qzLIBRARY_RENDERER].size(), 0);
        for (const qzsClassInfo* record : core.classes)
            EXPECT_NE(record->id >> 24, uint32_t(qzLIBRARY_RENDERER)) << record->name;
        EXPECT_EQ(qzcGfx::StaticClass()->overrideLink, nullptr);
    }
}

} // namespace
