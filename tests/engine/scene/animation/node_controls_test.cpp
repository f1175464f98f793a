// Node updates run the controllers: the position/rotation/scale controller
// first (its matrix is recomputed in the same update), then the list; a
// list entry that is not a controller is passed by.
#include "engine/scene/animation/control_prs.h"
#include "tests/engine/scene/animation/anim_fixtures.h"

namespace {

using NodeControlsTest = SceneTest;

TEST_F(NodeControlsTest, UpdateRunsThePrsThenTheList)
{
    qztPtr<qzcScene> scene(New<qzcScene>());
    qzcClock* clock = New<qzcClock>();
    clock->SetRange(0, 100);
    scene->AddClock(clock);
    qzcNode* child = NamedNode("child");
    child->Link(scene);
    qzcPosRotScl* prs = New<qzcPosRotScl>();
    prs->SetClock(clock);
    prs->SetPosKeys(MakeTrack<qzcKeysPoint3fLinear, qzsKeyPoint3fLinear>(
        {{0, {0.0f, 0.0f, 0.0f}}, {100, {100.0f, 0.0f, 0.0f}}}));
    child->SetPRS(prs);
    qzcControlNodeVisibility* vis = New<qzcControlNodeVisibility>();
    vis->SetClock(clock);
    vis->SetKeys(MakeTrack<qzcKeysBoolLinear, qzsKeyBoolLinear>({{0, 1}, {10, 0}}));
    child->AddControl(vis);
    child->AddControl(New<qzcClock>());
    scene->Update(0);
    EXPECT_TRUE(child->IsVisible());
    scene->Animate(0.5f);  // 15 frames
    scene->Update(0);
    EXPECT_NEAR(child->GetNodeTM().getPosition().x, 15.0, 1e-4);
    EXPECT_FALSE(child->IsVisible());
}

} // namespace
