// Stream mesh and object twins: geometry built once per mesh and shared,
// one item per submesh, streams bound as the mesh has them, culling of
// mirrored objects, a changed material re-captured into the item's state
// block, recorded states shared between objects only while they would
// record the same, items built once, checked file data, statistics of a
// frame, and items surviving a device reset.
#include "tests/renderers/shader/sector_fixture.h"

namespace {

using namespace sector_scene;

// Tests of the renderer's mesh and object twins, run on a real device. Most build a mesh with one
// entry per submesh, give it to objects, and look at the draw items made for them. What an item
// recorded is found by applying its state block and reading the device back, so a check sees the
// block itself and not what the last draw left. Tests of a changed material first render an empty
// frame, so that the change gets a newer stamp than the items, and then draw the item to have it
// captured.
class StreamMeshTest : public SectorSceneTest {
protected:
    static qzcDxsMeshStream* MeshTwin(qzcMeshStream* mesh) { return static_cast<qzcDxsMeshStream*>(mesh->GetRender()); }
    DWORD State(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        device->GetRenderState(state, &value);
        return value;
    }
    // The states an item's block holds, applied over a known cull mode.
    DWORD CullAfterApply(const qzsDxsDrawItem& item)
    {
        // 0x7F is none of the three cull modes (1 to 3), so a block that doesn't record the mode
        // can't pass on a value left by an earlier step.
        device->SetRenderState(D3DRS_CULLMODE, DWORD(0x7F));
        item.states->block->Apply();
        return State(D3DRS_CULLMODE);
    }
};

TEST_F(StreamMeshTest, TwoObjectsShareTheBuffersAndEachHasItsItems)
{
    qzcMeshStream* mesh = NewMesh({{1.0f}, {2.0f}, {3.0f}});
    qzcMaterial* material = NewMaterial();
    qzcObject* first = NewObject(mesh, {material, material, material}, nullptr);
    // Kept to compare after the second object is made: the same pointer means its set-up reused
    // the buffer and did not build another.
    IDirect3DIndexBuffer9* indices = MeshTwin(mesh)->GetIndexBuffer();
    ASSERT_NE(indices, nullptr);
    qzcObject* second = NewObject(mesh, {material, material, material}, nullptr);
    EXPECT_EQ(MeshTwin(mesh)->GetIndexBuffer(), indices);
    for (qzcObject* object : {first, second}) {
        const auto& items = ObjectTwin(object)->GetItems();
        ASSERT_EQ(items.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(items[i]->materialIndex, i);
            EXPECT_EQ(items[i]->submesh, i);
            EXPECT_EQ(items[i]->object, ObjectTwin(object));
            EXPECT_NE(items[i]->states, nullptr);
        }
    }
    // The buffers are shared but the items are not, as each item points back to its own object.
    EXPECT_NE(ObjectTwin(first)->GetItems()[0].get(), ObjectTwin(second)->GetItems()[0].get());
    // Setup again builds nothing more.
    EXPECT_EQ(MeshTwin(mesh)->Setup(first), qzOK);
    EXPECT_EQ(ObjectTwin(first)->GetItems().size(), 3u);
}

TEST_F(StreamMeshTest, EmptyDataStreamHasNoBufferAndItsItemBindsNothingThere)
{
    qzcMeshStream* mesh = NewMesh({{1.0f}}, false);
    qzcObject* object = NewObject(mesh, {NewMaterial()}, nullptr);
    EXPECT_EQ(MeshTwin(mesh)->GetStreamBuffer(2), nullptr);
    EXPECT_NE(MeshTwin(mesh)->GetStreamBuffer(1), nullptr);
    IDirect3DVertexBuffer9* bound = nullptr;
    UINT offset = 0, stride = 0;
    // Something is bound to stream 2 first, so a null found there afterwards has to come from the
    // item's block and not from the stream having been empty all along.
    device->SetStreamSource(2, MeshTwin(mesh)->GetStreamBuffer(1), 0, 12);
    ObjectTwin(object)->GetItems()[0]->states->block->Apply();
    // GetStreamSource adds a reference to the buffer it returns, which is why each result is
    // released below.
    device->GetStreamSource(2, &bound, &offset, &stride);
    EXPECT_EQ(bound, nullptr);
    if (bound)
        bound->Release();
    device->GetStreamSource(1, &bound, &offset, &stride);
    EXPECT_EQ(bound, MeshTwin(mesh)->GetStreamBuffer(1));
    if (bound)
        bound->Release();
}

TEST_F(StreamMeshTest, MirroredObjectsCullTheOtherWayUnlessTwoSided)
{
    // Mirroring swaps the winding on screen, so the culled side swaps with it. Two-sided turns
    // culling off for the drawn pass only. The shadow pass still follows the mirroring and culls
    // the side opposite to one-sided drawing.
    const struct {
        bool mirrored, twoSided;
        DWORD drawn, shadow;
    } rows[] = {
        {false, false, D3DCULL_CW, D3DCULL_CCW},
        {true, false, D3DCULL_CCW, D3DCULL_CW},
        {true, true, D3DCULL_NONE, D3DCULL_CW},
        {false, true, D3DCULL_NONE, D3DCULL_CCW},
    };
    for (const auto& row : rows) {
        qzcMaterial* material = NewMaterial(kADST1, row.twoSided ? uint32_t(qzMATERIAL_TWO_SIDED) : 0u);
        auto* object = New<qzcObject>(kObjectClass);
        object->SetMesh(NewMesh({{1.0f}}));
        object->GetMaterials().add(material);
        // Bit 0x10 is what sets the mirrored rows apart. The flags go in before InitGfxRT because
        // that call builds the items and records their cull mode.
        object->SetFlags(qzFlags(row.mirrored ? 0x11u : 0x1u));
        ASSERT_EQ(object->InitGfxRT(0, nullptr), qzOK);
        const qzsDxsDrawItem& item = *ObjectTwin(object)->GetItems()[0];
        EXPECT_EQ(CullAfterApply(item), row.drawn) << row.mirrored << row.twoSided;
        int32_t punchThrough = 0;
        static_cast<qzcDxsMeshStream*>(item.mesh)->DrawShadowCaster(ObjectTwin(object), &punchThrough, nullptr, nullptr);
        // The check above left the drawn mode on the device, and in each row it differs from the
        // shadow mode, so a shadow draw that set nothing would fail here.
        EXPECT_EQ(State(D3DRS_CULLMODE), row.shadow) << row.mirrored << row.twoSided;
    }
}

TEST_F(StreamMeshTest, ChangedMaterialIsCapturedAgainAtTheNextDraw)
{
    qzcMaterial* material = NewMaterial();
    qzcObject* object = NewObject(NewMesh({{1.0f}}), {material}, nullptr);
    qzsDxsDrawItem& item = *ObjectTwin(object)->GetItems()[0];
    EXPECT_EQ(CullAfterApply(item), DWORD(D3DCULL_CW));
    gfx->Render(nullptr, nullptr);  // the next frame, whose number stamps changes
    material->EnableTwoSided(1);
    // Passes the change on to the material's render twin. The item's block still holds the old
    // states until the item is drawn.
    material->Synchronize();
    device->BeginScene();
    item.mesh->Draw(&item);
    device->EndScene();
    EXPECT_EQ(CullAfterApply(item), DWORD(D3DCULL_NONE));
    // The item takes over the stamp of the material it captured, so the two are level again after
    // the draw.
    EXPECT_EQ(item.materialVersion, static_cast<qzcDxsMaterial*>(material->GetRender())->GetStamp());
}

TEST_F(StreamMeshTest, ObjectsRecordingTheSameStatesShareThem)
{
    qzcMeshStream* mesh = NewMesh({{1.0f}, {2.0f}});
    qzcMaterial* red = NewMaterial();
    qzcMaterial* blue = NewMaterial();
    // Red and blue come from the same call with the same arguments, yet they must not share
    // states: what counts is which material it is, along with the submesh and the mirroring.
    qzcObject* first = NewObject(mesh, {red, blue}, nullptr);
    qzcObject* second = NewObject(mesh, {red, blue}, nullptr);
    qzcObject* swapped = NewObject(mesh, {blue, red}, nullptr);
    const auto& items = ObjectTwin(first)->GetItems();
    EXPECT_EQ(ObjectTwin(second)->GetItems()[0]->states, items[0]->states);
    EXPECT_EQ(ObjectTwin(second)->GetItems()[1]->states, items[1]->states);
    EXPECT_NE(items[0]->states, items[1]->states);
    // Another material on a submesh, or the other submesh, records anew.
    EXPECT_NE(ObjectTwin(swapped)->GetItems()[0]->states, items[0]->states);
    EXPECT_NE(ObjectTwin(swapped)->GetItems()[1]->states, items[1]->states);
    // So does a mirrored object.
    auto* mirrored = New<qzcObject>(kObjectClass);
    mirrored->SetMesh(mesh);
    mirrored->GetMaterials().add(red);
    mirrored->GetMaterials().add(blue);
    mirrored->SetFlags(qzFlags(0x11u));
    ASSERT_EQ(mirrored->InitGfxRT(0, nullptr), qzOK);
    EXPECT_NE(ObjectTwin(mirrored)->GetItems()[0]->states, items[0]->states);
    EXPECT_EQ(CullAfterApply(*ObjectTwin(mirrored)->GetItems()[0]), DWORD(D3DCULL_CCW));
    // Recording the mirrored object must leave the states the first two objects share as they
    // were.
    EXPECT_EQ(CullAfterApply(*items[0]), DWORD(D3DCULL_CW));
}

TEST_F(StreamMeshTest, ChangedMaterialShowsOnTheObjectsThatUseItOnly)
{
    qzcMeshStream* mesh = NewMesh({{1.0f}});
    qzcMaterial* changed = NewMaterial();
    qzcMaterial* kept = NewMaterial();
    qzcObject* first = NewObject(mesh, {changed}, nullptr);
    qzcObject* other = NewObject(mesh, {kept}, nullptr);
    qzcObject* second = NewObject(mesh, {changed}, nullptr);
    gfx->Render(nullptr, nullptr);
    changed->EnableTwoSided(1);
    changed->Synchronize();
    // The unchanged material is synchronized too, to show that this alone does not alter what its
    // object records.
    kept->Synchronize();
    device->BeginScene();
    // The object with the other material is drawn between the two that use the changed one. The
    // second of those must show the change as well, whether it captures it or takes the states the
    // first one captured.
    for (qzcObject* object : {first, other, second}) {
        qzsDxsDrawItem& item = *ObjectTwin(object)->GetItems()[0];
        item.mesh->Draw(&item);
    }
    device->EndScene();
    EXPECT_EQ(CullAfterApply(*ObjectTwin(first)->GetItems()[0]), DWORD(D3DCULL_NONE));
    EXPECT_EQ(CullAfterApply(*ObjectTwin(second)->GetItems()[0]), DWORD(D3DCULL_NONE));
    EXPECT_EQ(CullAfterApply(*ObjectTwin(other)->GetItems()[0]), DWORD(D3DCULL_CW));
}

TEST_F(StreamMeshTest, ObjectMirroredSinceItsSetUpCapturesAChangeIntoStatesOfItsOwn)
{
    qzcMeshStream* mesh = NewMesh({{1.0f}});
    qzcMaterial* material = NewMaterial();
    qzcObject* turned = NewObject(mesh, {material}, nullptr);
    qzcObject* plain = NewObject(mesh, {material}, nullptr);
    // The rest of the test rests on this: only if both objects start with one shared block can a
    // capture for one of them spoil the other.
    ASSERT_EQ(ObjectTwin(turned)->GetItems()[0]->states, ObjectTwin(plain)->GetItems()[0]->states);
    // The object is mirrored after its items were recorded, so its block still has the unmirrored
    // cull mode.
    turned->SetFlags(qzFlags(0x11u));
    ObjectTwin(turned)->Synchronize(turned);
    gfx->Render(nullptr, nullptr);
    // The bias has no bearing on culling. It is changed only to make the next draw capture the
    // material again, and the object's new mirroring with it.
    material->SetPunchThroughBias(0.5f);
    material->Synchronize();
    qzsDxsDrawItem& item = *ObjectTwin(turned)->GetItems()[0];
    device->BeginScene();
    item.mesh->Draw(&item);
    device->EndScene();
    EXPECT_EQ(CullAfterApply(item), DWORD(D3DCULL_CCW));
    // This object is never drawn here, so its block must still be the first one. A capture written
    // into the shared states would show up as D3DCULL_CCW.
    EXPECT_EQ(CullAfterApply(*ObjectTwin(plain)->GetItems()[0]), DWORD(D3DCULL_CW));
}

TEST_F(StreamMeshTest, ObjectMadeAfterTwoChangesInOneFrameRecordsTheLast)
{
    qzcMeshStream* mesh = NewMesh({{1.0f}});
    qzcMaterial* material = NewMaterial(kADST1, qzMATERIAL_PUNCH_THROUGH);
    material->SetPunchThroughBias(0.5f);  // stamped with this frame
    qzcObject* before = NewObject(mesh, {material}, nullptr);
    // No frame is rendered between the two changes, so neither the stamp nor the flags tell them
    // apart. Sharing states on those alone would hand the second object the first one's bias.
    material->SetPunchThroughBias(0.75f);  // the same frame, the same stamp, the same flags
    qzcObject* after = NewObject(mesh, {material}, nullptr);
    const auto alphaReference = [&](const qzcObject* object) {
        // Zeroed first, so the value read back is the one the block applied.
        device->SetRenderState(D3DRS_ALPHAREF, 0);
        ObjectTwin(object)->GetItems()[0]->states->block->Apply();
        return State(D3DRS_ALPHAREF);
    };
    // The conversion cuts off the fraction: 127.5 becomes 127 here, and 191.25 becomes 191 below.
    // The first object keeps its old value because nothing has drawn it since the change.
    EXPECT_EQ(alphaReference(before), DWORD(0.5f * 255.0f));
    EXPECT_EQ(alphaReference(after), DWORD(0.75f * 255.0f));
}

TEST_F(StreamMeshTest, NoSpecularFlagFollowsTheSpecularLevel)
{
    // The middle row guards the boundary: 0.001 is less than one step of 255, yet it must not be
    // taken for zero.
    const struct {
        float level;
        uint8_t b;
    } rows[] = {{0.0f, 1}, {0.001f, 0}, {1.0f, 0}};
    for (const auto& row : rows) {
        qzcMaterial* material = NewMaterial();
        // Set before the object is made, since the items are built with the object.
        material->SetSpecularLevel(row.level);
        qzcObject* object = NewObject(NewMesh({{1.0f}}), {material}, nullptr);
        EXPECT_EQ(ObjectTwin(object)->GetItems()[0]->b, row.b) << row.level;
    }
}

TEST_F(StreamMeshTest, SubmeshPastTheMaterialsTakesTheFirstWithoutOneTheDefault)
{
    qzcMaterial* material = NewMaterial();
    qzcObject* object = NewObject(NewMesh({{1.0f}, {2.0f}}), {material}, nullptr);
    const auto& items = ObjectTwin(object)->GetItems();
    ASSERT_EQ(items.size(), 2u);
    // Submesh 1 has no entry in a list of one material, so it falls back to entry 0.
    EXPECT_EQ(items[1]->material, material->GetRender());
    log.Clear();
    qzcObject* bare = NewObject(NewMesh({{1.0f}, {2.0f}}), {}, nullptr);
    for (const auto& item : ObjectTwin(bare)->GetItems()) {
        EXPECT_EQ(item->material, nullptr);
        EXPECT_EQ(item->blendClass, 0);
        EXPECT_EQ(item->b, 1);
    }
    EXPECT_EQ(log.Count(LogLine::Warning,
                        "Warning: qzcDxsMeshStream::Setup -> submesh 0 has no material of this renderer, drawn white\n"),
              1);
    // Both submeshes lack a material, but only the first one is reported, so an object without
    // materials does not fill the log with a line for each submesh.
    EXPECT_FALSE(log.Has(LogLine::Warning,
                         "Warning: qzcDxsMeshStream::Setup -> submesh 1 has no material of this renderer, drawn white\n"));
}

TEST_F(StreamMeshTest, DamagedSubmeshesDrawNothingAndAreLoggedOnce)
{
    // Each row damages only the middle one of three submeshes, so the items on either side show
    // that the damage stays where it is. With two triangles a submesh, indices 6 to 11 belong to
    // submesh 1, which puts index 7 inside it, and 100 triangles would need 300 indices where the
    // mesh has 18.
    const struct {
        const char* name;
        const char* what;
        void (*damage)(qzcMeshStream*);
    } rows[] = {
        {"stream type 7", "stream layout", [](qzcMeshStream* m) { m->GetSubMeshesInfo()[1].declaration = 7; }},
        {"stream type 40", "stream layout", [](qzcMeshStream* m) { m->GetSubMeshesInfo()[1].declaration = 40; }},
        {"index range", "index range", [](qzcMeshStream* m) { m->GetSubMeshesInfo()[1].triangleCount = 100; }},
        {"index past the vertices", "vertex index", [](qzcMeshStream* m) { m->GetIndices()[7] = 4; }},
        {"positions", "positions", [](qzcMeshStream* m) { m->GetSubMeshesInfo()[1].vertexOffset = 1200; }},
        {"normals", "normals", [](qzcMeshStream* m) { m->GetSubMeshesInfo()[1].normalOffset = 4000; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qzcMeshStream* mesh = NewMesh({{1.0f}, {2.0f}, {3.0f}});
        // The damage is done before the first object is made, because making it sets up the mesh,
        // and that is when the index values are checked.
        row.damage(mesh);
        log.Clear();
        qzcMaterial* material = NewMaterial();
        qzcObject* object = NewObject(mesh, {material, material, material}, nullptr);
        const auto& items = ObjectTwin(object)->GetItems();
        // Damaged submeshes keep their item, so the item's position still matches the submesh
        // number.
        ASSERT_EQ(items.size(), 3u);
        EXPECT_FALSE(items[0]->damaged);
        EXPECT_TRUE(items[1]->damaged);
        EXPECT_FALSE(items[2]->damaged);
        const std::string line =
            std::string("Error: qzcDxsMeshStream::Setup -> damaged submesh 1 (") + row.what + "), not drawn\n";
        EXPECT_EQ(log.Count(LogLine::Error, line), 1);
        // A second object on the same mesh must not bring the message again.
        NewObject(mesh, {material, material, material}, nullptr);
        EXPECT_EQ(log.Count(LogLine::Error, line), 1) << "logged once per mesh";
    }
}

// A mesh shared by several objects is checked once, when its buffers are
// made: what the index buffer holds was checked, so a later change to the
// mesh's index array (which the buffer never sees) leaves the next
// object's items whole; a changed submesh record is checked again.
TEST_F(StreamMeshTest, SharedMeshIsCheckedWhenItsBuffersAreMade)
{
    qzcMeshStream* mesh = NewMesh({{1.0f}, {2.0f}, {3.0f}});
    qzcMaterial* material = NewMaterial();
    qzcObject* first = NewObject(mesh, {material, material, material}, nullptr);
    ASSERT_EQ(ObjectTwin(first)->GetItems().size(), 3u);
    mesh->GetIndices()[7] = 4;  // past submesh 1's vertices, in the array only
    // Drops what the first set-up logged, so the counts below cover the later objects only.
    log.Clear();
    for (int copy = 0; copy < 2; ++copy) {
        qzcObject* object = NewObject(mesh, {material, material, material}, nullptr);
        const auto& items = ObjectTwin(object)->GetItems();
        ASSERT_EQ(items.size(), 3u);
        for (const auto& item : items)
            EXPECT_FALSE(item->damaged) << copy;
    }
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcDxsMeshStream::Setup -> damaged submesh 1 (vertex index), not drawn\n"),
              0);

    // Unlike the index values, the record is looked at for each new object, so the damage is found
    // even though the buffers already exist.
    mesh->GetSubMeshesInfo()[1].triangleCount = 100;
    qzcObject* last = NewObject(mesh, {material, material, material}, nullptr);
    const auto& items = ObjectTwin(last)->GetItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0]->damaged);
    EXPECT_TRUE(items[1]->damaged);
    EXPECT_FALSE(items[2]->damaged);
    EXPECT_EQ(log.Count(LogLine::Error, "Error: qzcDxsMeshStream::Setup -> damaged submesh 1 (index range), not drawn\n"),
              1);
}

TEST_F(StreamMeshTest, FrameCountsObjectsDrawCallsAndPolygons)
{
    qzcSector* sector = NewSector();
    qzcMaterial* material = NewMaterial();
    // Two submeshes make two draw calls and the next object adds one, which gives the three calls
    // expected, with two triangles in each. Had the hidden object been counted, the totals would
    // be 3 objects, 4 calls and 8 polygons.
    NewObject(NewMesh({{1.0f}, {1.0f}}), {material, material}, sector);
    NewObject(NewMesh({{1.0f}}), {material}, sector, At(2.0f, 0.0f, 0.0f));
    qzcObject* hidden = NewObject(NewMesh({{1.0f}}), {material}, sector);
    hidden->EnableVisibility(0);
    qzcCamera* camera = NewCamera(0.0f, 0.0f, 10.0f);
    *gfx->GetStat() = qzsGfxStat{};
    // The statistics were zeroed just before, so they hold this one frame and nothing from the
    // set-up.
    Frame(sector, camera);
    EXPECT_EQ(gfx->GetStat()->objects, 2u);
    EXPECT_EQ(gfx->GetStat()->drawCalls, 3u);
    EXPECT_EQ(gfx->GetStat()->polygons, 6u);
    // The hidden object must not be left marked as queued after the frame.
    EXPECT_EQ(ObjectTwin(hidden)->GetFlags() & qzcDxsObject::kQueued, 0u);
}

TEST_F(StreamMeshTest, DeviceResetKeepsEveryObjectsItemCount)
{
    qzcMaterial* material = NewMaterial();
    // The two objects have different item counts, so items lost, built twice (six in place of
    // three) or mixed up between objects would all show.
    qzcObject* three = NewObject(NewMesh({{1.0f}, {2.0f}, {3.0f}}), {material, material, material}, nullptr);
    qzcObject* one = NewObject(NewMesh({{1.0f}}), {material}, nullptr);
    gfx->RequestFullReset();
    // The request alone changes nothing that is checked here; the reset is carried out in this
    // call.
    EXPECT_EQ(gfx->CheckDatas(), 3);
    EXPECT_EQ(ObjectTwin(three)->GetItems().size(), 3u);
    EXPECT_EQ(ObjectTwin(one)->GetItems().size(), 1u);
    // Direct3D 9 requires state blocks to be released before a device reset, so each item needs
    // its states recorded again afterwards.
    for (const auto& item : ObjectTwin(three)->GetItems())
        EXPECT_NE(item->states, nullptr);
}

} // namespace
