// The picking tests' fixture.
#include "tests/runtime/scene/picking_fixture.h"

#include <cmath>

#include "runtime/services/values/value_classes.h"
#include "runtime/physics/physic.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/vm_thread.h"

// Builds the small world that picking tests shoot at and reads back what their scripts returned.
// SetUp gives the scene a fresh physics world before it makes the level, then sets the camera
// looking down from kCameraHeight. The Add methods put targets into that scene: static quads,
// zones, characters, scripted boxes and textured objects. A test's script leaves its answer in the
// main thread's result, which ResultFloats and ResultPoint3 turn into plain numbers.
void PickingTest::SetUp()
{
    ObjectTest::SetUp();
    // Characters take their bodies from the world they are made in.
    UnloadPhysic(scene->physic);
    scene->physic = LoadPhysic("Zant");
    ASSERT_NE(scene->physic, nullptr);
    Camera().SetViewport(qzsRect(0.0f, 0.0f, 1.0f, 1.0f));
    Camera().SetClipNear(kNear);
    Camera().SetClipFar(kFar);
    qzsMatrix3x4 above(1.0f);
    above.setPosition(qzsPoint3f(0.0f, 0.0f, kCameraHeight));
    PlaceCamera(above, 1.0f, 4.0f / 3.0f);
    level = MakeLevel("_Print \"level up\"\n");
    ASSERT_NE(level, nullptr);
}

void PickingTest::TearDown()
{
    // The result can still hold a list or object of the test's last script, so it is dropped
    // before the base fixture tears down.
    MainVMThread->result.Clear();
    ObjectTest::TearDown();
}

void PickingTest::PlaceCamera(const qzsMatrix3x4& world, float fov, float aspect)
{
    Camera().SetFov(fov);
    Camera().SetAspectRatio(aspect);
    Camera().SetXformTM(world);
    Camera().Update(0);
}

// The corners run counter-clockwise seen from above, so both triangles face +z; a half of 10 gives
// a 20 x 20 square centred on the z axis.
void PickingTest::AddFloor(float half, float z, uint32_t material)
{
    const qzsPoint3f corners[4] = {qzsPoint3f(-half, -half, z), qzsPoint3f(half, -half, z), qzsPoint3f(half, half, z),
                                   qzsPoint3f(-half, half, z)};
    AddStaticQuad(corners, material);
}

void PickingTest::AddStaticQuad(const qzsPoint3f (&corners)[4], uint32_t material)
{
    qztPtr<qzcMeshStream> mesh(static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream)));
    // Submesh `material` holds the quad; the ones before it are empty.
    mesh->AllocVertices(4);
    mesh->AllocIndices(6);
    // The submesh index serves as the material number, so material 2 needs three submeshes, of
    // which 0 and 1 stay empty.
    mesh->AllocSubMeshes(int32_t(material) + 1);
    for (int c = 0; c < 4; ++c)
        mesh->GetVertices()[c] = corners[c];
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        mesh->GetIndices()[i] = indices[i];
    mesh->GetSubMeshesInfo()[int32_t(material)] = {0, 0, 2, 0, 4, 0, 0, 0};
    scene->GetPhysic()->AddStaticMesh(mesh.get(), nullptr, false);
}

// The returned pointer has the same limit as the local one: a later collection can move the zone,
// after which it must be read again from the level's list.
ZONE* PickingTest::AddZone(const char* name, float half, float z, float depth, bool collide)
{
    auto* zone = static_cast<ZONE*>(ZONE::Create());
    EXPECT_NE(zone, nullptr);
    zone->name.AppendUtf8(name);
    zone->SetScene(scene);
    RegisterDisplayable(zone);
    level->zones.push_back(zone);
    level->AssignZoneHitId(zone);
    const qzsPoint3f corners[4] = {qzsPoint3f(-half, -half, z), qzsPoint3f(half, -half, z), qzsPoint3f(half, half, z),
                                   qzsPoint3f(-half, half, z)};
    zone = level->zones.back();  // moved by a collection meanwhile
    for (const qzsPoint3f& p : corners)
        EXPECT_TRUE(zone->AddPoint(p));
    zone->SetDepth(depth);
    zone->material = 1;
    if (collide) {
        zone->collide = 1;
        // Joins last, once the points, depth and material are in place.
        EXPECT_TRUE(zone->JoinWorld(scene->GetPhysic()));
    }
    return zone;
}

PLAYER* PickingTest::AddCharacter(const qzsPoint3f& at)
{
    WriteScript("C.logo", "_Print \"character up\"\n");
    auto* player = new PLAYER(scene, true);
    EXPECT_TRUE(scene->AddPlayer(player));
    SCRIPT* program = player->Restart(STRING("C.logo"));
    EXPECT_TRUE(program && program->Run(MainVMThread));
    // Placed after the script has run, so this position wins over one set while it ran.
    player->SetPosition(at);
    return player;
}

OBJECT* PickingTest::AddBoxObject(const qzsPoint3f& at, float half)
{
    const std::string source = "_SetPosition " + std::to_string(at.x) + " " + std::to_string(at.y) + " " +
                               std::to_string(at.z) + "\n_SetExtends " + std::to_string(half) + " " +
                               std::to_string(half) + " " + std::to_string(half) + "\n_AttachToScene\n";
    // The object count keeps script names apart: O0.logo for an empty scene, O1.logo once it holds
    // one object.
    return MakeObject(source, ("O" + std::to_string(scene->objects.size()) + ".logo").c_str());
}

qzcObject* PickingTest::AddTexturedQuad(const char* name, const TEXTURED_QUAD& quad, const qzsMatrix3x4& world)
{
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    mesh->AllocVertices(4);
    mesh->AllocIndices(6);
    // Eight bytes a vertex, one pair of texture coordinates; corner 2 fills bytes 16 to 23.
    mesh->AllocDatas(4 * 8);
    mesh->AllocSubMeshes(1);
    qzsPoint3f centre(0.0f, 0.0f, 0.0f);
    for (int c = 0; c < 4; ++c) {
        mesh->GetVertices()[c] = quad.corners[c];
        std::memcpy(mesh->GetDatas().data() + 8 * c, &quad.uv[c], 8);
        centre += quad.corners[c] * 0.25f;
    }
    float radius = 0.0f;
    for (const qzsPoint3f& corner : quad.corners)
        radius = std::max(radius, (corner - centre).norm());
    // The sphere is centred on the corners' mean and reaches the farthest one: a flat square with
    // corners at ±10 gets a radius of about 14.14.
    mesh->SetBoundingSphere(qzsSphere(centre, radius));
    // Same winding, different cut: the first splits the quad along corners 0-2, the second along
    // 1-3, which changes how uneven texture coordinates interpolate inside it.
    const uint16_t first[6] = {0, 1, 2, 0, 2, 3}, second[6] = {0, 1, 3, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        mesh->GetIndices()[i] = quad.diagonal13 ? second[i] : first[i];
    mesh->GetSubMeshesInfo()[0] = {0, 0, 2, 0, 4, 0, 0, 0};
    auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    object->SetName(name);
    object->SetMesh(mesh);
    object->SetXformTM(world);
    scene->AttachNode(object);
    object->Update(0);
    return object;
}

// A result that is no list gives an empty vector, just as an empty list does. Items keep their
// positions: true, 2.5 and a string become 1, 2.5 and NaN.
std::vector<float> PickingTest::ResultFloats()
{
    std::vector<float> out;
    const SCRIPT_VALUE& result = MainVMThread->result;
    if (result.type != TYPE_LIST)
        return out;
    LIST* list = result.GetList();
    for (uint32_t i = 0; i < list->Count(); ++i) {
        const SCRIPT_VALUE& item = list->Items()[i];
        out.push_back(item.type == TYPE_BOOLEAN ? (item.GetBoolean() ? 1.0f : 0.0f)
                      : item.IsNumber()         ? item.AsFloat()
                                                : std::nanf(""));
    }
    return out;
}

// The item index counts only when the result is a list; a lone point is read whatever the index.
// NaN coordinates stand for failure, and they compare unequal to everything, themselves included.
qzsPoint3f PickingTest::ResultPoint3(uint32_t item)
{
    const SCRIPT_VALUE& result = MainVMThread->result;
    const SCRIPT_VALUE* value = &result;
    if (result.type == TYPE_LIST) {
        if (item >= result.GetList()->Count())
            return qzsPoint3f(NAN, NAN, NAN);
        value = &result.GetList()->Items()[item];
    }
    if (value->type != TYPE_OBJECT)
        return qzsPoint3f(NAN, NAN, NAN);
    if (auto* p3 = dynamic_cast<POINT_3*>(value->GetObject()))
        return p3->Get();
    // A two-dimensional point comes back with z = 0.
    if (auto* p2 = dynamic_cast<POINT_2*>(value->GetObject()))
        return qzsPoint3f(p2->Get().x, p2->Get().y, 0.0f);
    return qzsPoint3f(NAN, NAN, NAN);
}
