// 2D frames: the kinds' defaults, the changed flag, alignment and rotation
// centres, the ordered picture stack, background scenes, chunks (checked
// byte for byte against files written by hand), copies and renderer data.
#include <functional>

#include <gtest/gtest.h>

#include "engine/Halvek.h"
#include "tests/engine/scene/frames/frame_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using B = SceneFileBuilder;

// Joins the encoded floats in list order with no count or separator. Each one takes four bytes, so
// six values make a full "bnds" payload of 24 bytes, and the damaged-chunk test below passes three
// to make one that is half as long.
std::string Floats(std::initializer_list<float> values)
{
    std::string s;
    for (float v : values)
        s += B::F32(v);
    return s;
}

// Min corner first, then max corner. The stack tests pass a picture's depth as both z0 and z1, so
// the box is flat and its depth is the same whichever corner is read.
qzsAABB Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return qzsAABB(qzsPoint3f(x0, y0, z0), qzsPoint3f(x1, y1, z1));
}

}  // namespace

// Adds nothing to the scene fixture. The tests that need a gfx and FrameTwin objects run on
// FrameRendererTest further down instead.
class FrameTest : public SceneTest {};

// ------------------------------------------------------------ defaults

TEST_F(FrameTest, EveryKindStartsWithItsFlagsBoundsAndColour)
{
    // The flag words are written out as numbers so that a changed default shows up here. The top
    // bit is the changed flag and 0x08 is the top alignment: kind 27 starts with 0x80000048, so it
    // is marked changed and top-aligned, while the kinds with 0x0 start unmarked.
    const struct {
        uint32_t id;
        uint32_t flags;
        bool wholeView;  // bounds (0, 0, 0) to (1, 1, 1)
    } cases[] = {
        {10, 0x0, false},         {27, 0x80000048, false}, {48, 0x80000008, true},
        {55, 0x80000008, true},   {56, 0x80000008, true},  {69, 0x0, false},
        {83, 0x0, false},         {70, 0x0, false},        {36, 0x21, false},
    };
    for (const auto& c : cases) {
        qztPtr<qzcReference> made(qzCreate(c.id));
        ASSERT_NE(made.get(), nullptr) << c.id;
        // The cast that follows is unchecked, so a wrong class has to end the test here. The later
        // comparisons use EXPECT, so one bad value still lets the remaining kinds run.
        ASSERT_TRUE(qzIsKindOf(made->Class(), qzCLASS_Frame)) << c.id;
        qzcFrame* frame = static_cast<qzcFrame*>(made.get());
        // Compares the whole word, not single bits, so an extra bit raised during construction
        // fails as well as a missing one.
        EXPECT_EQ(frame->GetFlags().word(), c.flags) << c.id;
        const qzsColor32& color = frame->GetColor();
        EXPECT_EQ(color.r, 1.0f);
        EXPECT_EQ(color.g, 1.0f);
        EXPECT_EQ(color.b, 1.0f);
        EXPECT_EQ(frame->GetOpacity(), 1.0f);
        EXPECT_EQ(frame->GetRotation().x, 0.0f);
        EXPECT_EQ(frame->GetRotation().z, 0.0f);
        // Kinds whose entry is false have no bounds check here. For kind 10 the zero bounds are
        // pinned by the test of the unnamed frame below, which compares its "bnds" chunk.
        if (c.wholeView) {
            const qzsAABB& b = frame->GetBounds();
            EXPECT_TRUE(b.x0 == 0 && b.y0 == 0 && b.z0 == 0 && b.x1 == 1 && b.y1 == 1 && b.z1 == 1) << c.id;
        }
    }
    // Scale, crop and texture belong to the picture, not to the base frame, so they are checked
    // apart from the table. The default crop from (0, 0) to (1, 1) is also what the chunk test
    // expects in the "crop" record.
    qztPtr<qzcFramePicture> picture = Make<qzcFramePicture>();
    EXPECT_EQ(picture->GetScale().x, 1.0f);
    EXPECT_EQ(picture->GetScale().y, 1.0f);
    const qzsRect crop = picture->GetCrop();
    EXPECT_TRUE(crop.x0 == 0 && crop.y0 == 0 && crop.x1 == 1 && crop.y1 == 1);
    EXPECT_EQ(picture->GetTexture(), nullptr);
}

// ------------------------------------------------------------ changed flag

TEST_F(FrameTest, PlacementSettersRaiseTheChangedFlagAndTheOthersDoNot)
{
    // Each row holds one setter call and whether it must raise the changed flag. A new setter
    // needs a row here: one that moves or colours the frame without raising the flag would leave
    // the twin's data unmarked as stale.
    const struct {
        const char* what;
        std::function<void(qzcFramePicture*)> change;
        bool raises;
    } cases[] = {
        {"SetPosition", [](qzcFramePicture* f) { f->SetPosition(qzsPoint3f(0.1f, 0.2f, 0.0f)); }, true},
        {"SetBounds", [](qzcFramePicture* f) { f->SetBounds(Box(0, 0, 0, 1, 1, 0)); }, true},
        {"SetColor", [](qzcFramePicture* f) { f->SetColor(qzsColor32(0.5f, 0.5f, 0.5f, 1.0f)); }, true},
        {"SetOpacity", [](qzcFramePicture* f) { f->SetOpacity(0.5f); }, true},
        {"SetRotation", [](qzcFramePicture* f) { f->SetRotation(qzsPoint3f(0.5f, 0.5f, 1.0f)); }, true},
        {"SetRotationCenter", [](qzcFramePicture* f) { f->SetRotationCenter(qzsPoint2f(0.5f, 0.5f)); }, true},
        {"AlignLeft", [](qzcFramePicture* f) { f->AlignLeft(); }, true},
        {"AlignRight", [](qzcFramePicture* f) { f->AlignRight(); }, true},
        {"AlignCenterX", [](qzcFramePicture* f) { f->AlignCenterX(); }, true},
        {"AlignBaseLine", [](qzcFramePicture* f) { f->AlignBaseLine(); }, true},
        {"AlignTop", [](qzcFramePicture* f) { f->AlignTop(); }, true},
        {"AlignBottom", [](qzcFramePicture* f) { f->AlignBottom(); }, true},
        {"AlignCenterY", [](qzcFramePicture* f) { f->AlignCenterY(); }, true},
        {"EnableFiltering", [](qzcFramePicture* f) { f->EnableFiltering(1); }, false},
        {"EnableAdditive", [](qzcFramePicture* f) { f->EnableAdditive(1); }, false},
        {"EnableTransparency", [](qzcFramePicture* f) { f->EnableTransparency(1); }, false},
        {"SetScale", [](qzcFramePicture* f) { f->SetScale(qzsPoint2f(2.0f, 2.0f)); }, false},
        {"SetCrop", [](qzcFramePicture* f) { f->SetCrop(qzsRect(0.0f, 0.0f, 0.5f, 0.5f)); }, false},
        {"SetTexture", [](qzcFramePicture* f) { f->SetTexture(nullptr); }, false},
    };
    for (const auto& c : cases) {
        qztPtr<qzcFramePicture> frame = Make<qzcFramePicture>();
        // A new picture already carries the flag, as the defaults test shows. Without lowering it
        // first, the rows that expect 1 would pass whatever the setter did, and the rows that
        // expect 0 would fail.
        frame->SetFlags(frame->GetFlags().word() & ~qzFRAME_CHANGED);
        c.change(frame);
        // isEnable is compared with exactly 1 or 0, so it has to answer a plain truth value and
        // not the masked bit, which for this flag would be 0x80000000.
        EXPECT_EQ(frame->GetFlags().isEnable(qzFRAME_CHANGED), c.raises ? 1 : 0) << c.what;
    }
}

// The steps form one walk, so their order matters: each starts from the bits the step before it
// left. The horizontal bits are 0x06 and the vertical ones 0x18. AlignCenterX leaves 0x04, the
// AlignCenterY after it adds 0x18 and gives 0x1C, and AlignLeft then clears the horizontal pair
// and leaves 0x18.
TEST_F(FrameTest, AlignmentSettersWriteTheirBitsOnly)
{
    qztPtr<qzcFramePicture> frame = Make<qzcFramePicture>();
    // Replaces the picture's default word, which includes 0x08, so the walk starts with no
    // alignment bits and two unrelated flags that the setters must leave alone.
    frame->SetFlags(qzFRAME_CLIP | qzFRAME_FILTERING);
    const struct {
        void (qzcFrame::*align)();
        uint32_t bits;  // the alignment bits (0x1E) afterwards
    } steps[] = {
        {&qzcFrame::AlignCenterY, 0x18}, {&qzcFrame::AlignTop, 0x08},    {&qzcFrame::AlignBottom, 0x10},
        {&qzcFrame::AlignBaseLine, 0x00}, {&qzcFrame::AlignRight, 0x02}, {&qzcFrame::AlignCenterX, 0x04},
        {&qzcFrame::AlignCenterY, 0x1C}, {&qzcFrame::AlignLeft, 0x18},
    };
    for (const auto& s : steps) {
        (frame.get()->*s.align)();
        EXPECT_EQ(frame->GetFlags().word() & 0x1E, s.bits);
        // The mask leaves out the alignment bits and the top bit, because each alignment setter
        // also raises the changed flag. What remains must still be the two flags set at the start.
        EXPECT_EQ(frame->GetFlags().word() & 0x7FFFFFE1, uint32_t(qzFRAME_CLIP | qzFRAME_FILTERING));
    }
}

TEST_F(FrameTest, PositionMovesTheMinCornerAndRotationCentresAreFractionsOfTheBounds)
{
    qztPtr<qzcFrame> frame = Make<qzcFrame>();
    frame->SetBounds(Box(0, 0, 0, 100, 200, 0));
    // The point is given in the same units as the bounds and stored as a fraction of them: (50 -
    // 0) / 100 = 0.5 across and (50 - 0) / 200 = 0.25 down.
    frame->SetRotationCenter(qzsPoint2f(50.0f, 50.0f));
    EXPECT_EQ(frame->GetRotation().x, 0.5f);
    EXPECT_EQ(frame->GetRotation().y, 0.25f);

    qztPtr<qzcFrame> other = Make<qzcFrame>();
    other->SetBounds(Box(20, 40, 0, 60, 120, 0));
    other->SetRotation(qzsPoint3f(0.5f, 0.25f, 3.0f));
    // The other frame's centre is first turned back into a point, then into a fraction of this
    // frame's own bounds: 40 / 100 = 0.4 and 60 / 200 = 0.3. The other frame's angle of 3 is not
    // taken over.
    frame->SetRotationCenter(other.get());  // (20 + 0.5 x 40, 40 + 0.25 x 80) = (40, 60)
    EXPECT_EQ(frame->GetRotation().x, 0.4f);
    EXPECT_EQ(frame->GetRotation().y, 0.3f);
    EXPECT_EQ(frame->GetRotation().z, 0.0f);  // the angle stays

    // Only the min corner moves, so the box changes size instead of sliding: its width drops from
    // 100 to 90. The corners are not put back in order either, as z0 ends at 5 with z1 still 0.
    frame->SetPosition(qzsPoint3f(10.0f, 20.0f, 5.0f));
    const qzsAABB& b = frame->GetBounds();
    EXPECT_TRUE(b.x0 == 10 && b.y0 == 20 && b.z0 == 5 && b.x1 == 100 && b.y1 == 200 && b.z1 == 0);
    EXPECT_EQ(frame->GetPosition().y, 20.0f);

    // No extent along an axis: the centre sits at the min corner, not at
    // infinity.
    frame->SetBounds(Box(5, 5, 0, 5, 25, 0));
    // The axes are handled separately. Across, the bounds run from 5 to 5 and the division is
    // avoided; down, they run from 5 to 25 and the usual rule gives (10 - 5) / 20 = 0.25.
    frame->SetRotationCenter(qzsPoint2f(7.0f, 10.0f));
    EXPECT_EQ(frame->GetRotation().x, 0.0f);
    EXPECT_EQ(frame->GetRotation().y, 0.25f);
}

// ------------------------------------------------------------ picture stacks

TEST_F(FrameTest, PicturesStackInOrderOfDecreasingDepthAndEqualDepthsKeepTheirOrder)
{
    qztPtr<qzcFrameBackgroundFrames> stack = Make<qzcFrameBackgroundFrames>();
    // Worked through: depth 1 goes in at 0; depth 3 goes before it, at 0; the first 2 lands
    // between them at 1; the second 2 goes behind its equal at 2. The stack ends as 3, 2, 2, 1,
    // which is pictures 1, 2, 3, 0.
    const float depths[] = {1.0f, 3.0f, 2.0f, 2.0f};
    const int32_t expectedIndex[] = {0, 0, 1, 2};
    qztPtr<qzcFramePicture> pictures[4];
    for (int i = 0; i < 4; ++i) {
        pictures[i] = Make<qzcFramePicture>();
        pictures[i]->SetBounds(Box(0, 0, depths[i], 1, 1, depths[i]));
        EXPECT_EQ(stack->AddFrame(pictures[i]), expectedIndex[i]);
    }
    const int order[] = {1, 2, 3, 0};
    ASSERT_EQ(stack->GetFrameCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stack->GetFrame(i), pictures[order[i]].get()) << i;
        EXPECT_EQ(stack->GetZ(i), depths[order[i]]) << i;
        // The stack holds a counted reference to each picture, so a caller may drop its own
        // pointer after AddFrame, as other tests here do with their layers.
        EXPECT_EQ(pictures[i]->GetCount(), 2);  // ours and the stack's
    }
    // The depth list keeps the value of the time of insertion.
    pictures[0]->SetPosition(qzsPoint3f(0.0f, 0.0f, 9.0f));
    // Slot 3 belongs to pictures[0], whose min z has just become 9. The stored depth does not
    // follow, so moving a picture after it was added does not change the depth the stack goes by.
    EXPECT_EQ(stack->GetZ(3), 1.0f);
    // A null picture is refused with -1 and leaves the count alone. Outside the range GetFrame
    // answers null and GetZ answers 0, which is also a possible depth, so a caller has to check
    // the index and not the depth.
    EXPECT_EQ(stack->AddFrame(nullptr), -1);
    EXPECT_EQ(stack->GetFrame(4), nullptr);
    EXPECT_EQ(stack->GetFrame(-1), nullptr);
    EXPECT_EQ(stack->GetZ(7), 0.0f);
}

// ------------------------------------------------------------ scene frames

TEST_F(FrameTest, ABackgroundSceneAnimatesAndUpdatesItsSceneAndTheSceneFrameDoesNot)
{
    // With no scene set, Animate must do nothing and Update must answer 0 instead of reaching
    // through a null pointer.
    qztPtr<qzcFrameBackgroundScene> background = Make<qzcFrameBackgroundScene>();
    background->Animate(0.5f);
    EXPECT_EQ(background->Update(5), 0);

    qztPtr<qzcScene> scene = Make<qzcScene>();
    // The clock is the witness: it moves only when the scene holding it is animated, so its tick
    // count shows whether a frame passed the call on.
    qztPtr<qzcClock> clock = Make<qzcClock>();
    scene->AddClock(clock);
    background->SetScene(scene);
    background->Animate(0.5f);
    EXPECT_EQ(clock->GetTickCount(), 0.5f);
    EXPECT_EQ(background->Update(5), 5);  // the scene answers the force it was given

    // This frame shows the same scene, so a reading other than 0.5 afterwards would mean that it
    // had animated the scene too. That would advance a scene once for each view of it.
    qztPtr<qzcFrameScene> plain = Make<qzcFrameScene>();
    plain->SetScene(scene);
    plain->Animate(0.5f);
    EXPECT_EQ(clock->GetTickCount(), 0.5f);
    EXPECT_EQ(plain->Update(5), 0);
}

// Follows the calls down the chain: the host passes Animate and Update to its background frame,
// that frame passes them to the scene behind it, and the scene reaches its clock and its child
// node. Nothing here animates or updates the inner scene directly.
TEST_F(FrameTest, AHostSceneAnimatesAndUpdatesItsBackgroundFrame)
{
    qztPtr<qzcScene> behind = Make<qzcScene>();
    qztPtr<qzcClock> clock = Make<qzcClock>();
    behind->AddClock(clock);
    qztPtr<qzcNode> child = Make<qzcNode>();
    child->Link(behind);
    qzsMatrix3x4 moved(1.0f);
    // The offset is set through SetXformTM and looked for later in GetNodeTM, so the test passes
    // only if an update has carried it from the one to the other.
    moved.o() = qzsPoint3f(1, 2, 3);
    child->SetXformTM(moved);
    qztPtr<qzcFrameBackgroundScene> background = Make<qzcFrameBackgroundScene>();
    background->SetScene(behind);

    qztPtr<qzcScene> host = Make<qzcScene>();
    host->SetBackground(background);
    host->Animate(0.25f);
    EXPECT_EQ(clock->GetTickCount(), 0.25f);
    host->Update(1);
    // The background scene's tree was brought up to date by the host's update.
    EXPECT_EQ(child->GetNodeTM().o().x, 1.0f);
    EXPECT_EQ(child->GetNodeTM().o().z, 3.0f);
}

// ------------------------------------------------------------ chunks

// Each kind's record, as the writer must lay it out, written by hand.
TEST_F(FrameTest, EveryKindWritesItsChunksInOrder)
{
    // Writes the five chunks that the kinds share, in the order the saver must use. The name is
    // four bytes because its closing zero is stored. The numbers repeat what the loop below sets
    // on the frame, so both places must change together; they are exact in binary, which keeps the
    // byte comparison free of rounding.
    const auto common = [](int32_t object, B& file, uint32_t flags) {
        file.Chunk(object, "name", std::string("hud", 4))
            .Chunk(object, "flag", B::U32(flags))
            .Chunk(object, "bnds", Floats({0.25f, 0.5f, 2.0f, 0.75f, 1.0f, 2.0f}))
            .Chunk(object, "colr", Floats({1.0f, 0.5f, 0.25f, 0.75f}))
            .Chunk(object, "rota", Floats({0.5f, 0.5f, 1.5f}));
    };
    // Scale, crop and channel appear with their defaults because the loop never sets them.
    // Contents that are not there write no chunk: a picture without a texture, a stack without
    // pictures, a frame without a scene or object and a text frame without items add nothing.
    const struct {
        uint32_t id;
        std::vector<std::pair<std::string, std::string>> own;  // chunks after the frame's
    } cases[] = {
        {10, {}},
        {27, {{"scal", Floats({1.0f, 1.0f})}, {"crop", Floats({0.0f, 0.0f, 1.0f, 1.0f})}}},
        {55, {{"scal", Floats({1.0f, 1.0f})}, {"crop", Floats({0.0f, 0.0f, 1.0f, 1.0f})}}},
        {56, {{"scal", Floats({1.0f, 1.0f})}, {"crop", Floats({0.0f, 0.0f, 1.0f, 1.0f})}}},
        {48, {{"chan", B::U32(0)}}},
        {69, {}},
        {83, {}},
        {70, {}},
        {36, {}},
    };
    for (const auto& c : cases) {
        qztPtr<qzcReference> made(qzCreate(c.id));
        qzcFrame* frame = static_cast<qzcFrame*>(made.get());
        frame->SetName("hud");
        frame->SetBounds(Box(0.25f, 0.5f, 2.0f, 0.75f, 1.0f, 2.0f));
        frame->SetColor(qzsColor32(1.0f, 0.5f, 0.25f, 0.75f));
        frame->SetRotation(qzsPoint3f(0.5f, 0.5f, 1.5f));
        B file;
        const int32_t object = file.Add(c.id);
        // The flags are read back from the frame because the setters above have raised the changed
        // flag on it. The saver stores the word as it stands, that bit included.
        common(object, file, frame->GetFlags().word());
        for (const auto& chunk : c.own) {
            // Five characters, zero-filled: the four of the tag and the zero that ends it, since
            // the pair holds a std::string and copying its characters brings no terminator.
            char tag[5] = {};
            std::copy(chunk.first.begin(), chunk.first.end(), tag);
            file.Chunk(object, tag, chunk.second);
        }
        // Comparing the whole file, not chunk by chunk, also catches a chunk too many, one out of
        // order and a wrong record size.
        EXPECT_EQ(SaveToBytes(frame), file.Bytes()) << c.id;
        // And the hand-written file reads back into the same frame.
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr) << c.id;
        EXPECT_EQ(loaded->Class()->id, c.id);
        // Saving the loaded frame again stands in for a comparison field by field: a value the
        // loader dropped or changed would give different bytes.
        EXPECT_EQ(SaveToBytes(loaded), file.Bytes()) << c.id;
    }
}

// A frame without a name leaves the chunk out; it does not write an empty one. Being a plain frame
// of kind 10 with nothing set, it also pins that kind's defaults: no flags, zero bounds, white and
// opaque, no rotation.
TEST_F(FrameTest, AnUnnamedFrameWritesNoNameChunk)
{
    qztPtr<qzcFrame> frame = Make<qzcFrame>();
    B file;
    const int32_t object = file.Add(10);
    file.Chunk(object, "flag", B::U32(0))
        .Chunk(object, "bnds", Floats({0, 0, 0, 0, 0, 0}))
        .Chunk(object, "colr", Floats({1, 1, 1, 1}))
        .Chunk(object, "rota", Floats({0, 0, 0}));
    EXPECT_EQ(SaveToBytes(frame), file.Bytes());
}

// A scene holding every kind with its references, saved, loaded and saved
// again: the same bytes, and the loaded objects hold what was set.
TEST_F(FrameTest, ASceneWithEveryKindOfFrameRoundTripsByteForByte)
{
    // The order of the AddFrame calls fixes the indices read after loading: picture 0, uv 1, scene
    // frame 2, background scene 3, background object 4. The stack is the scene's background and is
    // not counted among those five.
    qztPtr<qzcScene> scene = Make<qzcScene>();
    qztPtr<qzcTexture> texture = Make<qzcTexture>();
    texture->SetName("wall");
    qztPtr<qzcFramePicture> picture = Make<qzcFramePicture>();
    picture->SetTexture(texture);
    picture->SetScale(qzsPoint2f(2.0f, 0.5f));
    picture->SetCrop(qzsRect(0.125f, 0.25f, 0.5f, 0.75f));
    scene->AddFrame(picture);

    qztPtr<qzcFrameBackgroundFrames> stack = Make<qzcFrameBackgroundFrames>();
    // Added out of order on purpose, so the stack has to sort them before saving and the loaded
    // one must still read 3, 2, 1.
    for (float depth : {1.0f, 3.0f, 2.0f}) {
        qztPtr<qzcFramePicture> layer = Make<qzcFramePicture>();
        layer->SetBounds(Box(0, 0, depth, 1, 1, depth));
        layer->SetTexture(texture);
        stack->AddFrame(layer);
    }
    scene->SetBackground(stack);

    qztPtr<qzcFrameUV> uv = Make<qzcFrameUV>();
    uv->SetTexture(texture);
    // A channel without a mesh: the channel number must survive saving although there is no mesh
    // to write.
    uv->SetMesh(nullptr, 3);
    scene->AddFrame(uv);

    qztPtr<qzcScene> inner = Make<qzcScene>();
    inner->SetName("inner");
    qztPtr<qzcFrameScene> sceneFrame = Make<qzcFrameScene>();
    sceneFrame->SetScene(inner);
    scene->AddFrame(sceneFrame);
    qztPtr<qzcFrameBackgroundScene> backScene = Make<qzcFrameBackgroundScene>();
    backScene->SetScene(inner);
    scene->AddFrame(backScene);
    qztPtr<qzcObject> ball = Make<qzcObject>();
    ball->SetName("ball");
    qztPtr<qzcFrameBackgroundObject> backObject = Make<qzcFrameBackgroundObject>();
    backObject->SetObject(ball);
    scene->AddFrame(backObject);

    // Each pass saves the loaded scene with the flags of the first save, since bytes can be
    // compared only between two saves of the same form.
    for (uint32_t flags : {0u, uint32_t(qzSAVE_COMPRESSED)}) {
        const std::string first = SaveToBytes(scene, flags);
        qztPtr<qzcReference> loaded = LoadFromBytes(first);
        ASSERT_NE(loaded.get(), nullptr);
        EXPECT_EQ(SaveToBytes(loaded, flags), first);

        qzcScene* s = static_cast<qzcScene*>(loaded.get());
        ASSERT_EQ(s->GetFrameCount(), 5);
        const qzcFramePicture* p = static_cast<const qzcFramePicture*>(s->GetFrame(0));
        // The class id is asserted before the members of the derived class are used, because the
        // static_cast would accept another kind of frame without complaint.
        ASSERT_EQ(p->Class()->id, 27u);
        ASSERT_NE(p->GetTexture(), nullptr);
        EXPECT_STREQ(p->GetTexture()->GetName(), "wall");
        EXPECT_EQ(p->GetScale().x, 2.0f);
        EXPECT_EQ(p->GetCrop().x0, 0.125f);
        const qzcFrameUV* u = static_cast<const qzcFrameUV*>(s->GetFrame(1));
        EXPECT_EQ(u->GetChannel(), 3);
        EXPECT_EQ(u->GetTexture(), p->GetTexture());  // one texture, shared
        const qzcFrameScene* f = static_cast<const qzcFrameScene*>(s->GetFrame(2));
        const qzcFrameBackgroundScene* g = static_cast<const qzcFrameBackgroundScene*>(s->GetFrame(3));
        ASSERT_NE(f->GetScene(), nullptr);
        EXPECT_STREQ(f->GetScene()->GetName(), "inner");
        // Both frames were given the same inner scene, so the loader has to resolve their
        // references to one object and not build a copy for each.
        EXPECT_EQ(g->GetScene(), f->GetScene());
        const auto* o = static_cast<const qzcFrameBackgroundObject*>(s->GetFrame(4));
        ASSERT_EQ(o->Class()->id, 70u);
        ASSERT_NE(o->GetObject(), nullptr);
        EXPECT_STREQ(o->GetObject()->GetName(), "ball");
        const qzcFrameBackgroundFrames* b = static_cast<const qzcFrameBackgroundFrames*>(s->GetBackground());
        ASSERT_EQ(b->Class()->id, 56u);
        ASSERT_EQ(b->GetFrameCount(), 3);
        for (int i = 0; i < 3; ++i) {
            // The expected depth follows from the index: 3, 2 and 1 for slots 0, 1 and 2. The
            // stored depth and the picture's own bounds are checked separately because the file
            // holds both.
            EXPECT_EQ(b->GetZ(i), float(3 - i));
            EXPECT_EQ(b->GetFrame(i)->GetBounds().z0, float(3 - i));
        }
    }
    // The same through the scene-file entry points.
    TempDir dir;
    ASSERT_EQ(qzSave(dir.File("a.qz").c_str(), scene, 0), qzOK);
    qztPtr<qzcReference> loaded(qzLoad(dir.File("a.qz").c_str(), nullptr, nullptr));
    ASSERT_NE(loaded.get(), nullptr);
    ASSERT_EQ(qzSave(dir.File("b.qz").c_str(), loaded, 0), qzOK);
    EXPECT_EQ(dir.Read("b.qz"), dir.Read("a.qz"));
    // Ties the file functions to the in-memory helper used above: both must produce the same bytes
    // for the same scene, so what the byte tests prove also holds for files on disk.
    EXPECT_EQ(dir.Read("a.qz"), SaveToBytes(scene));
}

// Damaged or hostile records: a short chunk fails the load, references to
// the wrong class are left out, repeated references are skipped, and a
// depth list that disagrees with its pictures is not taken.
TEST_F(FrameTest, BadChunksAreRefusedOrLeftOutWithoutHarm)
{
    {
        B file;
        const int32_t frame = file.Add(27);
        // Two bytes where the flags need four. The length is given because the second byte is a
        // zero, which would otherwise end the literal.
        file.Chunk(frame, "flag", std::string("\1\0", 2));
        EXPECT_EQ(LoadFromBytes(file.Bytes()).get(), nullptr);
    }
    {
        B file;
        const int32_t frame = file.Add(27);
        file.Chunk(frame, "bnds", Floats({1, 2, 3}));
        EXPECT_EQ(LoadFromBytes(file.Bytes()).get(), nullptr);
    }
    {
        // A clock where a texture belongs, a picture stack holding a clock
        // and a scene, and a second "scn " chunk.
        B file;
        const int32_t clock = file.Add(qzCLASS_Clock);
        const int32_t scene = file.Add(qzCLASS_Scene);
        const int32_t picture = file.Add(27);
        // Depth 4 differs from both depths in the stack's "z   " chunk below, so the result shows
        // where the stack took its depth from.
        file.Chunk(picture, "text", B::Refs({clock})).Chunk(picture, "bnds", Floats({0, 0, 4, 1, 1, 4}));
        const int32_t back = file.Add(83);
        file.Chunk(back, "scn ", B::Refs({scene})).Chunk(back, "scn ", B::Refs({scene}));
        const int32_t stack = file.Add(56);
        // Four references of which one can be used: the clock and the scene are of the wrong class
        // and -1 refers to nothing. The depth list is measured against the one picture that is
        // left, not against the four entries.
        file.Chunk(stack, "pict", B::Refs({clock, picture, -1, scene}));
        file.Chunk(stack, "z   ", Floats({1.0f, 2.0f}));  // two depths for one picture
        // Added last, because the load hands back the last object of the file; the others are
        // reached through this scene's background and frame.
        const int32_t top = file.Add(qzCLASS_Scene);
        file.Chunk(top, "bgpt", B::Refs({stack})).Chunk(top, "fram", B::Refs({back}));
        // Forgets earlier lines, so the warnings looked for below can only come from this load.
        log.Clear();
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr);
        const qzcScene* s = static_cast<const qzcScene*>(loaded.get());
        const auto* b = static_cast<const qzcFrameBackgroundFrames*>(s->GetBackground());
        ASSERT_EQ(b->GetFrameCount(), 1);
        EXPECT_EQ(b->GetFrame(0)->GetTexture(), nullptr);
        EXPECT_EQ(b->GetZ(0), 4.0f);  // from the picture's bounds
        EXPECT_TRUE(log.Has(LogLine::Warning,
                            WarningLine("qzcFramePicture::LoadChunk -> object of class \"Clock\" left out\n")));
        EXPECT_TRUE(log.Has(LogLine::Warning,
                            WarningLine("qzcFrameBackgroundFrames::LoadChunk -> 2 depths for 1 pictures\n")));
        EXPECT_TRUE(log.Has(LogLine::Warning,
                            WarningLine("qzcFrameBackgroundScene::LoadChunk -> chunk \"scn \" repeated, skipped\n")));
        const auto* bs = static_cast<const qzcFrameBackgroundScene*>(s->GetFrame(0));
        ASSERT_NE(bs->GetScene(), nullptr);
        // A count of 1 means that the frame is the sole owner: the skipped second chunk took no
        // extra reference, and the loader kept none.
        EXPECT_EQ(bs->GetScene()->GetCount(), 1);
    }
}

// ------------------------------------------------------------ copies

TEST_F(FrameTest, CopiesCarryThePlacementAndTakeOrCloneTheirContent)
{
    qztPtr<qzcTexture> texture = Make<qzcTexture>();
    qztPtr<qzcFramePicture> picture = Make<qzcFramePicture>();
    picture->SetName("p");
    picture->SetTexture(texture);
    picture->SetBounds(Box(0.25f, 0.25f, 1.0f, 0.5f, 0.5f, 1.0f));
    picture->SetColor(qzsColor32(0.5f, 0.25f, 0.125f, 0.75f));
    picture->SetRotation(qzsPoint3f(0.5f, 0.5f, 2.0f));
    picture->SetScale(qzsPoint2f(3.0f, 4.0f));
    picture->SetCrop(qzsRect(0.5f, 0.5f, 1.0f, 1.0f));
    qztPtr<qzcReference> copied(picture->Copy());
    const qzcFramePicture* copy = static_cast<const qzcFramePicture*>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, picture.get());
    EXPECT_STREQ(copy->GetName(), "p");
    // The copied flags include the changed flag, so the copy is marked for its first
    // synchronisation just as the original is.
    EXPECT_EQ(copy->GetFlags(), picture->GetFlags());
    EXPECT_EQ(copy->GetBounds().x1, 0.5f);
    EXPECT_EQ(copy->GetColor().g, 0.25f);
    EXPECT_EQ(copy->GetRotation().z, 2.0f);
    EXPECT_EQ(copy->GetScale().y, 4.0f);
    EXPECT_EQ(copy->GetCrop().x0, 0.5f);
    EXPECT_EQ(copy->GetTexture(), texture.get());  // taken, not cloned

    qztPtr<qzcScene> scene = Make<qzcScene>();
    qztPtr<qzcFrameBackgroundScene> back = Make<qzcFrameBackgroundScene>();
    back->SetScene(scene);
    qztPtr<qzcFrameScene> plain = Make<qzcFrameScene>();
    plain->SetScene(scene);
    // The two kinds differ in what a copy owns. The background scene animates its scene, so its
    // copy gets a clone that can run by itself; the plain scene frame only shows one, and its copy
    // shows the same object.
    qztPtr<qzcReference> backCopy(back->Copy());
    qztPtr<qzcReference> plainCopy(plain->Copy());
    const qzcScene* cloned = static_cast<qzcFrameBackgroundScene*>(backCopy.get())->GetScene();
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, scene.get());
    EXPECT_EQ(static_cast<qzcFrameScene*>(plainCopy.get())->GetScene(), scene.get());
    qztPtr<qzcObject> object = Make<qzcObject>();
    qztPtr<qzcFrameBackgroundObject> backObject = Make<qzcFrameBackgroundObject>();
    backObject->SetObject(object);
    qztPtr<qzcReference> objectCopy(backObject->Copy());
    const qzcObject* clonedObject = static_cast<qzcFrameBackgroundObject*>(objectCopy.get())->GetObject();
    ASSERT_NE(clonedObject, nullptr);
    EXPECT_NE(clonedObject, object.get());

    qztPtr<qzcFrameBackgroundFrames> stack = Make<qzcFrameBackgroundFrames>();
    stack->AddFrame(picture);
    // The copied stack has a list of its own but the same pictures, so a change to a picture shows
    // in both stacks. The depth comes along as 1, the picture's z.
    qztPtr<qzcReference> stackCopy(stack->Copy());
    const auto* s = static_cast<const qzcFrameBackgroundFrames*>(stackCopy.get());
    ASSERT_EQ(s->GetFrameCount(), 1);
    EXPECT_EQ(s->GetFrame(0), picture.get());
    EXPECT_EQ(s->GetZ(0), 1.0f);
}

// ------------------------------------------------------------ renderer

class FrameRendererTest : public FrameGfxTest {};

// Covers the life of a twin: it exists as soon as the frame does, takes the frame's data in
// Synchronize and is called by Render.
TEST_F(FrameRendererTest, EveryKindTakesATwinThatDrawsItAndLowersTheChangedFlag)
{
    for (uint32_t id : {10u, 27u, 36u, 48u, 55u, 56u, 69u, 70u, 83u}) {
        qztPtr<qzcReference> made(qzCreate(id));
        qzcFrame* frame = static_cast<qzcFrame*>(made.get());
        ASSERT_NE(frame->GetRender(), nullptr) << id;
        EXPECT_EQ(frame->GetRender()->GetOwner(), static_cast<void*>(frame));
        frame->SetBounds(Box(0, 0, 0, 0.5f, 0.5f, 0));
        // Read after SetBounds, so the changed flag is raised even for the kinds that start
        // without it.
        const uint32_t before = frame->GetFlags().word();
        EXPECT_TRUE(before & qzFRAME_CHANGED);
        frame->Synchronize();
        FrameTwin* twin = static_cast<FrameTwin*>(frame->GetRender());
        // The twin has to receive the flags with the changed flag still raised, or it could not
        // tell that anything is new. The frame lowers its own flag only after handing them over.
        EXPECT_EQ(twin->flags, before);
        EXPECT_EQ(twin->bounds.x1, 0.5f);
        EXPECT_EQ(frame->GetFlags().word(), before & ~qzFRAME_CHANGED) << id;
        frame->EnableAdditive(1);
        EXPECT_FALSE(frame->GetFlags().isEnable(qzFRAME_CHANGED));
        frame->SetOpacity(0.5f);
        EXPECT_TRUE(frame->GetFlags().isEnable(qzFRAME_CHANGED));
        // The counters are static and so shared by the twins of all frames; each count starts with
        // a reset just before the call it measures.
        FrameTwin::renders = 0;
        frame->Render();
        EXPECT_EQ(FrameTwin::renders, 1);
        EXPECT_EQ(FrameTwin::lastContext, static_cast<void*>(frame));
    }
}

TEST_F(FrameRendererTest, OpeningAPictureTakesTheManagedTextureOfItsName)
{
    qztPtr<qzcTexture> managed = Make<qzcTexture>();
    managed->SetName("sky");
    gfx->AddTexture(managed);
    // A second texture object with the managed one's name. The lookup goes by name, so opening
    // must replace this reference with the managed object in both kinds of frame.
    qztPtr<qzcTexture> mine = Make<qzcTexture>();
    mine->SetName("sky");
    qztPtr<qzcFramePicture> picture = Make<qzcFramePicture>();
    picture->SetTexture(mine);
    qztPtr<qzcFrameUV> uv = Make<qzcFrameUV>();
    uv->SetTexture(mine);
    FrameTwin::inits = 0;
    EXPECT_EQ(picture->InitGfx(0, nullptr), qzOK);
    EXPECT_EQ(uv->InitGfx(0, nullptr), qzOK);
    EXPECT_EQ(picture->GetTexture(), managed.get());
    EXPECT_EQ(uv->GetTexture(), managed.get());
    EXPECT_EQ(FrameTwin::inits, 4);  // each texture's twin, then each frame's
}

TEST_F(FrameRendererTest, AStackOpensItsPicturesAndClosingTakesTheirTexturesFromTheManager)
{
    qztPtr<qzcFrameBackgroundFrames> stack = Make<qzcFrameBackgroundFrames>();
    qztPtr<qzcTexture> textures[2];
    for (int i = 0; i < 2; ++i) {
        textures[i] = Make<qzcTexture>();
        textures[i]->SetName(i ? "far" : "near");
        qztPtr<qzcFramePicture> layer = Make<qzcFramePicture>();
        layer->SetTexture(textures[i]);
        stack->AddFrame(layer);
    }
    // The textures were never added to the manager by hand. Opening the stack opens its pictures,
    // and each picture registers its texture under its name, which is why the lookups succeed.
    EXPECT_EQ(stack->InitGfx(0, nullptr), qzOK);
    EXPECT_EQ(gfx->FindTexture("near"), textures[0].get());
    EXPECT_EQ(gfx->FindTexture("far"), textures[1].get());
    stack->ReleaseGfx(0, nullptr);
    EXPECT_EQ(gfx->FindTexture("near"), nullptr);
    EXPECT_EQ(gfx->FindTexture("far"), nullptr);
    // Counted after the release: the manager holds no reference any more, while the picture keeps
    // its texture and could be opened again. The layer itself lives on through the stack alone.
    EXPECT_EQ(textures[0]->GetCount(), 2);  // ours and the picture's
}

// The frames that hold a scene open it first and stop at its failure; the
// failing part here is a text frame whose font is no font.
TEST_F(FrameRendererTest, AContentThatFailsToOpenStopsItsFrame)
{
    qztPtr<qzcScene> inner = Make<qzcScene>();
    qztPtr<qzcFrameText> text = Make<qzcFrameText>();
    // A plain texture instead of a font makes the text frame's InitGfx fail, which fails the inner
    // scene and then the frame that shows it.
    text->SetTexture(Make<qzcTexture>());
    inner->AddFrame(text);
    qztPtr<qzcFrameScene> view = Make<qzcFrameScene>();
    view->SetScene(inner);
    qztPtr<qzcFrameBackgroundScene> back = Make<qzcFrameBackgroundScene>();
    back->SetScene(inner);
    for (qzcFrame* frame : {static_cast<qzcFrame*>(view.get()), static_cast<qzcFrame*>(back.get())}) {
        FrameTwin::inits = 0;
        EXPECT_EQ(frame->InitGfx(0, nullptr), qzFAIL);
        EXPECT_EQ(FrameTwin::inits, 1);  // the inner scene's own twin only
    }
    // With the failing part gone the same frame opens, so a failed attempt must not leave the
    // scene or the view in a state that blocks the next one.
    inner->RemoveFrame(text);
    FrameTwin::inits = 0;
    EXPECT_EQ(view->InitGfx(0, nullptr), qzOK);
    EXPECT_EQ(FrameTwin::inits, 2);  // the scene's, then the frame's
}

// A scene whose background frame shows the scene itself (a cycle a file can
// make): opening, animating and updating end.
TEST_F(FrameRendererTest, AFrameThatLeadsBackToItsSceneIsEnteredOnce)
{
    // Sets up three loops: the scene's background shows the scene, one of its frames shows it too,
    // and the stack lists itself. Each recursive call needs a guard against entering an object
    // that is already being worked on, or it would run until the call stack overflows.
    qztPtr<qzcScene> scene = Make<qzcScene>();
    qztPtr<qzcFrameBackgroundScene> back = Make<qzcFrameBackgroundScene>();
    back->SetScene(scene);
    scene->SetBackground(back);
    qztPtr<qzcFrameScene> view = Make<qzcFrameScene>();
    view->SetScene(scene);
    scene->AddFrame(view);
    qztPtr<qzcFrameBackgroundFrames> stack = Make<qzcFrameBackgroundFrames>();
    stack->AddFrame(stack);
    scene->AddFrame(stack);
    EXPECT_EQ(scene->InitGfx(1, nullptr), qzOK);
    back->Animate(0.25f);
    // The call starts at the background frame, goes into the scene and meets the same frame again.
    // The second entry must end there, and the outer call still answers the force it was given.
    EXPECT_EQ(back->Update(1), 1);
    // Break the cycles so the objects go.
    scene->SetBackground(nullptr);
    scene->RemoveFrame(view);
    scene->RemoveFrame(stack);
    // The stack holds itself: assigning an empty stack lets go of it.
    qztPtr<qzcFrameBackgroundFrames> empty = Make<qzcFrameBackgroundFrames>();
    *stack = *empty;
}
