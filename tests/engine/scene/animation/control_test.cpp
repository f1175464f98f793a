// Animation controllers: the local matrix from position, rotation and scale,
// the single-track kinds, shared clocks and tracks, chunks, copies and
// tracks of the wrong value type.
#include "engine/scene/animation/control_prs.h"
#include "tests/engine/scene/animation/anim_fixtures.h"

namespace {

using ControlTest = SceneTest;
using F = SceneFileBuilder;

// Makes a clock standing at the given frame; the range is set first and the tests stay within 0 to
// 100. The result carries no counted reference of its own: after one SetClock its count is 1, so
// the controller is its sole owner.
qzcClock* ClockAt(float frame)
{
    qzcClock* clock = New<qzcClock>();
    clock->SetRange(0, 100);
    clock->SetCurrentFrame(frame);
    return clock;
}

qzcKeysPoint3f* ConstantPoint(float x, float y, float z)
{
    // The plain track class holds a single value and no frame numbers, so the clock's frame does
    // not affect the result.
    qzcKeysPoint3f* track = New<qzcKeysPoint3f>();
    track->SetKey(qzsPoint3f(x, y, z));
    return track;
}

// The order is x, y, z, w, so (0, 0, 0, 1) is the identity rotation.
qzcKeysQuat* ConstantQuat(float x, float y, float z, float w)
{
    qzcKeysQuat* track = New<qzcKeysQuat>();
    track->SetKey(qzsQuat(x, y, z, w));
    return track;
}

TEST_F(ControlTest, PositionRotationScaleBuildTheLocalMatrix)
{
    qztPtr<qzcPosRotScl> prs(New<qzcPosRotScl>());
    prs->SetClock(ClockAt(0));
    prs->SetPosKeys(ConstantPoint(5, 0, 0));
    prs->SetRotKeys(ConstantQuat(0, 0, 0, 1));
    prs->SetSclKeys(ConstantPoint(2, 1, 1));
    qztPtr<qzcNode> node(New<qzcNode>());
    // The node is updated first to clear its dirty state, and the assertion makes sure of it. The
    // flag found at the end can then only have come from the controller.
    node->Update(0);
    ASSERT_FALSE(node->GetStates().isEnable(qzNODE_STATE_DIRTY));
    prs->Update(node);
    // The rows are the axes i, j, k and then the origin. The x scale of 2 lengthens row i alone
    // and must not touch the origin, which stays at 5.
    const Affine expected{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 0, 0}}};
    ExpectNear(node->GetXformTM(), expected, "prs");
    EXPECT_TRUE(node->GetStates().isEnable(qzNODE_STATE_DIRTY));
}

TEST_F(ControlTest, RotationTrackEvaluatedAtTheClockFrameMayHaveAnyLength)
{
    // Keys (0, 0, 0, 1) at 0 and (0, 0, 1, 0) at 10: frame 5 gives
    // (0, 0, 0.5, 0.5), the same rotation as (0, 0, 0.7071, 0.7071).
    qztPtr<qzcPosRotScl> prs(New<qzcPosRotScl>());
    // Frame 5 is halfway between the keys, so the position is (5, -10, 2). The quaternion (0, 0,
    // 0.5, 0.5) has length 0.7071; put into the unit formula as it is, it would give 1 - 2 * 0.25
    // = 0.5 in the first diagonal element, where a quarter turn has 0.
    prs->SetClock(ClockAt(5));
    prs->SetRotKeys(MakeTrack<qzcKeysQuatLinear, qzsKeyQuatLinear>(
        {{0, {0.0f, 0.0f, 0.0f, 1.0f}}, {10, {0.0f, 0.0f, 1.0f, 0.0f}}}));
    prs->SetPosKeys(MakeTrack<qzcKeysPoint3fLinear, qzsKeyPoint3fLinear>(
        {{0, {0.0f, 0.0f, 0.0f}}, {10, {10.0f, -20.0f, 4.0f}}}));
    qztPtr<qzcNode> node(New<qzcNode>());
    prs->Update(node);
    // 90 degrees about z: i -> j, j -> -i.
    ExpectNear(node->GetXformTM(), RotationRows({0, 0, 0.7071067811865476, 0.7071067811865476}, 5, -10, 2),
               "half-length quaternion");
}

TEST_F(ControlTest, MissingComponentsAreSkipped)
{
    qztPtr<qzcNode> node(New<qzcNode>());
    // The starting pose has a rotation, a scale and an offset, so a part that is wrongly reset
    // shows up in the comparison.
    node->SetXformTM(Transform(0.5f, 3.0f, 1, 2, 3));
    qztPtr<qzcPosRotScl> prs(New<qzcPosRotScl>());
    prs->SetPosKeys(ConstantPoint(9, 9, 9));
    prs->Update(node);  // no clock: nothing
    ExpectNear(node->GetXformTM(), ToAffine(Transform(0.5f, 3.0f, 1, 2, 3)), "no clock");
    prs->SetClock(ClockAt(0));
    prs->Update(node);  // position only: the axes stay
    ExpectNear(node->GetXformTM(), ToAffine(Transform(0.5f, 3.0f, 9, 9, 9)), "position only");
    prs->SetPosKeys(nullptr);
    // The origin expected after this step, (9, 9, 9), is what the previous update left in the
    // node, as no position track is set any more.
    prs->SetSclKeys(ConstantPoint(2, 2, 2));
    prs->Update(node);  // scale without rotation: the identity rotation, origin kept
    ExpectNear(node->GetXformTM(), ToAffine(Transform(0, 2.0f, 9, 9, 9)), "scale only");
}

TEST_F(ControlTest, VisibilityTrackSetsOnlyTheVisibleFlag)
{
    qztPtr<qzcControlNodeVisibility> control(New<qzcControlNodeVisibility>());
    qzcClock* clock = ClockAt(0);
    control->SetClock(clock);
    // The first key is 7, not 1, to show that any nonzero value means visible and sets one bit
    // only. From 0xC the flags become 0xD; merging the raw 7 would give 0xF. The key at frame 10
    // clears that bit again and leaves 0xC.
    control->SetKeys(MakeTrack<qzcKeysBoolLinear, qzsKeyBoolLinear>({{0, 7}, {10, 0}}));
    qztPtr<qzcNode> node(New<qzcNode>());
    node->SetFlags(qzFlags(0x8 | 0x4));
    control->Update(node);
    EXPECT_EQ(node->GetFlags().word(), 0xDu);
    clock->SetCurrentFrame(10);
    control->Update(node);
    EXPECT_EQ(node->GetFlags().word(), 0xCu);
}

TEST_F(ControlTest, FovAndLightColourFollowTheirTracks)
{
    qztPtr<qzcControlCameraFov> fov(New<qzcControlCameraFov>());
    // Frame 3 is three quarters of the way from key 0 to key 4: 1 + 0.75 * (2 - 1) = 1.75.
    fov->SetClock(ClockAt(3));
    fov->SetKeys(MakeTrack<qzcKeysF32Linear, qzsKeyF32Linear>({{0, 1.0f}, {4, 2.0f}}));
    qztPtr<qzcCamera> camera(New<qzcCamera>());
    fov->Update(camera);
    EXPECT_NEAR(camera->GetFov(), 1.75, 1e-6);

    qztPtr<qzcControlLightColor> colour(New<qzcControlLightColor>());
    // Frame 1 is halfway between the keys, so each channel is half its end value, alpha included.
    colour->SetClock(ClockAt(1));
    colour->SetKeys(MakeTrack<qzcKeysColor32Linear, qzsKeyColor32Linear>(
        {{0, {0.0f, 0.0f, 0.0f, 0.0f}}, {2, {1.0f, 0.5f, 0.25f, 1.0f}}}));
    qztPtr<qzcLight> light(static_cast<qzcLight*>(qzCreate(qzCLASS_LightOmni)));
    colour->Update(light);
    EXPECT_NEAR(light->GetColor().r, 0.5, 1e-6);
    EXPECT_NEAR(light->GetColor().g, 0.25, 1e-6);
    EXPECT_NEAR(light->GetColor().b, 0.125, 1e-6);
    EXPECT_NEAR(light->GetColor().a, 0.5, 1e-6);
}

// A scene file may attach any controller to any node: a kind whose field
// the target lacks leaves the target alone.
TEST_F(ControlTest, TargetsWithoutTheFieldAreLeftAlone)
{
    qztPtr<qzcControlCameraFov> fov(New<qzcControlCameraFov>());
    fov->SetClock(ClockAt(0));
    fov->SetKeys(MakeTrack<qzcKeysF32Linear, qzsKeyF32Linear>({{0, 5.0f}}));
    qztPtr<qzcControlLightColor> colour(New<qzcControlLightColor>());
    colour->SetClock(ClockAt(0));
    colour->SetKeys(MakeTrack<qzcKeysColor32Linear, qzsKeyColor32Linear>({{0, {1.0f, 1.0f, 1.0f, 1.0f}}}));
    qztPtr<qzcPosRotScl> prs(New<qzcPosRotScl>());
    prs->SetClock(ClockAt(0));
    prs->SetPosKeys(ConstantPoint(1, 2, 3));
    qztPtr<qzcNode> node(New<qzcNode>());
    const qzsMatrix3x4 before = node->GetXformTM();
    qztPtr<qzcCamera> camera(New<qzcCamera>());
    const float fovBefore = camera->GetFov();
    // The targets are crossed on purpose: a plain node has no field of view and a camera no light
    // colour. Writing without checking the target's class would overwrite some other memory.
    fov->Update(node);
    colour->Update(camera);
    EXPECT_EQ(camera->GetFov(), fovBefore);
    ExpectNear(node->GetXformTM(), ToAffine(before), "untouched");
    // A clock is not a node at all, so the matrix controller has to check its target too.
    qztPtr<qzcClock> notANode(New<qzcClock>());
    prs->Update(notANode);
    fov->Update(nullptr);
    // After the refused targets the same controller still drives a real camera, so the earlier
    // calls did nothing because of the target and not because of the controller's setup.
    fov->Update(camera);
    EXPECT_EQ(camera->GetFov(), 5.0f);
}

TEST_F(ControlTest, SharedClockAndTrackWithOwnCursorsGiveTheSameValue)
{
    qzcClock* clock = ClockAt(0);
    // The values are uneven, rising by 1, 3, 5 and 7, so a cursor left in the wrong segment gives
    // a visibly different result.
    qzcKeysF32Linear* track =
        MakeTrack<qzcKeysF32Linear, qzsKeyF32Linear>({{0, 0}, {10, 1}, {20, 4}, {30, 9}, {40, 16}});
    qztPtr<qzcControlCameraFov> a(New<qzcControlCameraFov>()), b(New<qzcControlCameraFov>());
    for (qzcControlCameraFov* c : {a.get(), b.get()}) {
        c->SetClock(clock);
        c->SetKeys(track);
    }
    qztPtr<qzcCamera> ca(New<qzcCamera>()), cb(New<qzcCamera>());
    // a walks its cursor back and forth; b evaluates once, from key 0.
    for (float frame : {35.0f, 5.0f, 25.0f, 12.0f}) {
        // The frames jump both ways, so the cursor has to move back as well as forward. The last
        // one leaves the shared clock at 12, where b is then evaluated.
        clock->SetCurrentFrame(frame);
        a->Update(ca);
    }
    b->Update(cb);
    // Both must use the same pair of keys and the same arithmetic, so the results are equal to the
    // last bit, however each cursor got there.
    EXPECT_EQ(ca->GetFov(), cb->GetFov());
    EXPECT_NEAR(cb->GetFov(), 1.6, 1e-6);  // 1 + (4 - 1) x 2 / 10
    EXPECT_NE(a->GetCursor(), 0u);
}

TEST_F(ControlTest, SettingTheHeldClockKeepsItAlive)
{
    qztPtr<qzcPosRotScl> prs(New<qzcPosRotScl>());
    qzcClock* clock = ClockAt(0);
    prs->SetClock(clock);
    EXPECT_EQ(clock->GetCount(), 1);
    // The controller holds the only reference. Releasing the old clock before taking the new one
    // would bring the count to 0 and destroy the very clock being set. The rotation track below is
    // put through the same check.
    prs->SetClock(prs->GetClock());
    EXPECT_EQ(clock->GetCount(), 1);
    qzcKeysQuat* rot = ConstantQuat(0, 0, 0, 1);
    prs->SetRotKeys(rot);
    prs->SetRotKeys(prs->GetRotKeys());
    EXPECT_EQ(rot->GetCount(), 1);
}

TEST_F(ControlTest, TracksOfTheWrongValueTypeAreRefused)
{
    qztPtr<qzcPosRotScl> prs(New<qzcPosRotScl>());
    // The test keeps its own reference, because a refused track gets no owner from the controller.
    qztPtr<qzcKeys> rotation(ConstantQuat(0, 0, 0, 1));
    prs->SetPosKeys(rotation);
    EXPECT_EQ(prs->GetPosKeys(), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcPosRotScl::SetPosKeys -> a \"KeysQuat\" track does not fit\n")));
    qztPtr<qzcControlCameraFov> fov(New<qzcControlCameraFov>());
    qztPtr<qzcKeys> flags(MakeTrack<qzcKeysBoolLinear, qzsKeyBoolLinear>({{0, 1}}));
    fov->SetKeys(flags);
    EXPECT_EQ(fov->GetKeys(), nullptr);

    // From a file: a quaternion track in the position slot is left out, so
    // evaluation never writes four floats into a point.
    F file;
    const int32_t quat = file.Add(qzCLASS_KeysQuat);
    file.Chunk(quat, "key ", F::F32(1) + F::F32(2) + F::F32(3) + F::F32(4));
    const int32_t clock = file.Add(qzCLASS_Clock);
    const int32_t top = file.Add(qzCLASS_PosRotScl);
    // One quaternion record is referred to from both the position and the scale slot, so each slot
    // must check the class for itself. The clock that is read with them shows that a bad track
    // does not spoil the rest of the record.
    file.Chunk(top, "clok", F::Refs({clock})).Chunk(top, "posk", F::Refs({quat})).Chunk(top, "sclk", F::Refs({quat}));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(loaded);
    qzcPosRotScl* read = static_cast<qzcPosRotScl*>(loaded.get());
    EXPECT_EQ(read->GetPosKeys(), nullptr);
    EXPECT_EQ(read->GetSclKeys(), nullptr);
    EXPECT_NE(read->GetClock(), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Warning,
                        WarningLine("qzcPosRotScl::LoadChunk -> track of class \"KeysQuat\" left out\n")));
    qztPtr<qzcNode> node(New<qzcNode>());
    // Both slots are empty by now, so this update has a clock but nothing to evaluate; it only has
    // to return.
    read->Update(node);
}

TEST_F(ControlTest, PrsWithoutScaleSavesThreeChunksAndRoundTripsByteExact)
{
    qztPtr<qzcPosRotScl> prs(New<qzcPosRotScl>());
    prs->SetClock(ClockAt(0));
    prs->SetPosKeys(ConstantPoint(1, 2, 3));
    prs->SetRotKeys(ConstantQuat(0, 0, 0, 1));
    const std::string bytes = SaveToBytes(prs);
    // The top record is the last: three reference chunks of 4 bytes each.
    const std::string tail = bytes.substr(bytes.size() - 36);
    // Each chunk takes 12 bytes: the four letters, four more bytes of header and one 4-byte
    // reference. That puts the names at 0, 12 and 24. A chunk written for the missing scale would
    // push "clok" out of these 36 bytes.
    EXPECT_EQ(tail.substr(0, 4), "clok");
    EXPECT_EQ(tail.substr(12, 4), "posk");
    EXPECT_EQ(tail.substr(24, 4), "rotk");
    qztPtr<qzcReference> loaded = LoadFromBytes(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(static_cast<qzcPosRotScl*>(loaded.get())->GetSclKeys(), nullptr);
    // Saving what was loaded must give the same bytes, so the order of records and chunks has to
    // survive the round trip as well as the values.
    EXPECT_EQ(SaveToBytes(loaded), bytes);

    qztPtr<qzcControlNodeVisibility> vis(New<qzcControlNodeVisibility>());
    vis->SetClock(ClockAt(0));
    vis->SetKeys(MakeTrack<qzcKeysBoolLinear, qzsKeyBoolLinear>({{0, 1}, {3, 0}}));
    const std::string visBytes = SaveToBytes(vis);
    qztPtr<qzcReference> visLoaded = LoadFromBytes(visBytes);
    ASSERT_TRUE(visLoaded);
    EXPECT_EQ(SaveToBytes(visLoaded), visBytes);
}

TEST_F(ControlTest, UnknownAndRepeatedChunks)
{
    F file;
    const int32_t c1 = file.Add(qzCLASS_Clock);
    const int32_t c2 = file.Add(qzCLASS_Clock);
    const int32_t top = file.Add(qzCLASS_ControlCameraFov);
    // The two "clok" chunks refer to different clocks, and the second is skipped with a warning.
    // The unknown chunk has no data and is only warned about; neither makes the load fail.
    file.Chunk(top, "clok", F::Refs({c1})).Chunk(top, "clok", F::Refs({c2})).Chunk(top, "what", "");
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcReference::LoadChunk -> chunk \"what\" not found\n")));
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcControl::LoadChunk -> chunk \"clok\" repeated, skipped\n")));
}

TEST_F(ControlTest, DeepCopyTakesClockAndTracksThroughTheCopyContext)
{
    qztPtr<qzcPosRotScl> prs(New<qzcPosRotScl>());
    prs->SetClock(ClockAt(0));
    prs->SetPosKeys(ConstantPoint(1, 2, 3));
    // Copied on its own, the controller shares its clock and tracks with the original, as the
    // equal pointers show, and an empty slot stays empty.
    qztPtr<qzcPosRotScl> copy(static_cast<qzcPosRotScl*>(prs->Copy()));
    EXPECT_EQ(copy->GetClock(), prs->GetClock());
    EXPECT_EQ(copy->GetPosKeys(), prs->GetPosKeys());
    EXPECT_EQ(copy->GetRotKeys(), nullptr);
    qztPtr<qzcNode> a(New<qzcNode>()), b(New<qzcNode>());
    // Each controller gets a new node, so the copy's matrix cannot be left over from the
    // original's update.
    prs->Update(a);
    copy->Update(b);
    ExpectNear(b->GetXformTM(), ToAffine(a->GetXformTM()), "copy");
}

} // namespace
