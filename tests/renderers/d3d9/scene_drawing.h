// How both renderers' scene tests draw an engine scene as the device's
// frame does: the engine thread's part (the scene's renderer data opened
// once, transforms brought up to date, the twins synchronised), then the
// drawing thread's (the scene's twin renders it). The caller keeps the
// set of scenes opened and releases them at the end.
#pragma once

#include <gtest/gtest.h>

#include <set>

#include "engine/Halvek.h"

namespace scene_drawing {

inline void SyncScene(std::set<qzcScene*>& opened, qzcScene* scene)
{
    if (!opened.count(scene)) {
        ASSERT_EQ(scene->InitGfxRT(1, nullptr), qzOK);
        opened.insert(scene);
    }
    scene->Update(1);
    scene->qzcBaseNode::Synchronize();
}

inline void RenderScene(qzcScene* scene)
{
    ASSERT_NE(scene->GetRender(), nullptr);
    scene->GetRender()->Render(static_cast<qzcBaseNode*>(scene));
}

// Each opened scene's renderer data released; the set emptied.
inline void ReleaseScenes(std::set<qzcScene*>& opened)
{
    for (qzcScene* scene : opened)
        scene->ReleaseGfxRT(1, nullptr);
    opened.clear();
}

} // namespace scene_drawing
