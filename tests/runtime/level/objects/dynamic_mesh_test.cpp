// "DynamicMesh" and "DynamicTexture": their tables, their fields, the
// natives' checks against a locked view, fills run through the engine
// objects' callbacks with scripts writing one triangle and a mesh shared by
// two objects, the engine object's user pointer after collections, the
// fill giving up while the lock's holder waits for the drawing thread, and
// fills on a drawing thread while scripts run and collect.
#include <atomic>
#include <memory>
#include <thread>

#include "runtime/base/files/io_mem.h"
#include "runtime/physics/terrain.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_type_names.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/script_lock.h"
#include "tests/runtime/level/objects/objects_fixture.h"

namespace {

using namespace native_types;

struct ROW {
    const char* name;
    uint32_t required;
    uint32_t types[4];
    uint32_t result;
};

// Written from the classes' tables (help "DynamicMesh." / "DynamicTexture.").
const ROW kMeshRows[] = {
    {"_SetVertices", 1, {OBJ, NON, NON, NON}, NON},      {"_SetIndices", 1, {OBJ, NON, NON, NON}, NON},
    {"_SetBoundingSphere", 2, {OBJ, NUM, NON, NON}, NON}, {"_SetDrawInterval", 2, {NUM, NUM, NON, NON}, NON},
    {"_IsSameObject", 0, {NON, NON, NON, NON}, BOO},      {"_Dirty", 0, {NON, NON, NON, NON}, NON},
    {"_SetUserData", 1, {UNK, NON, NON, NON}, NON},       {"_GetUserData", 0, {NON, NON, NON, NON}, UNK},
    {"_GetCurrentObject", 0, {NON, NON, NON, NON}, STR},  {"_GetOldObject", 0, {NON, NON, NON, NON}, STR},
};
const ROW kTextureRows[] = {
    {"_Dirty", 0, {NON, NON, NON, NON}, BOO},
    {"_SetUserData", 1, {UNK, NON, NON, NON}, NON},
    {"_GetUserData", 0, {NON, NON, NON, NON}, UNK},
};

void ExpectTable(const NATIVE_ROW* rows, const ROW* expected, size_t n, const char* help)
{
    size_t count = 0;
    while (rows[count].name)
        ++count;
    ASSERT_EQ(count, n) << help;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_STREQ(rows[i].name, expected[i].name) << i;
        EXPECT_EQ(rows[i].required, expected[i].required) << expected[i].name;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(rows[i].types[k], expected[i].types[k]) << expected[i].name << " " << k;
        EXPECT_EQ(rows[i].result, expected[i].result) << expected[i].name;
        EXPECT_STREQ(rows[i].help, help) << expected[i].name;
    }
}

// The script functions the tests set as fields.
const char* const kFunctions =
    "to test dm [ return true ]\n"
    "to refuse dm [ return false ]\n"
    "to number dm [ return 1 ]\n"
    "to three [ return 3 ]\n"
    "to two a b [ return true ]\n"
    "set fTest @test\nset fRefuse @refuse\nset fNumber @number\nset fThree @three\nset fTwo @two\n";

// A fill writing one triangle: positions (0 0 0) (1 0 0) (0 1 0), texture
// coordinates equal to x and y, normals +z; it prints the object being
// filled, whether it is the one filled last, and that one's name.
const char* const kTriangle =
    "to test it [ return true ]\n"
    "to three [ return 3 ]\n"
    "to fill it [\n"
    "  set m using DynamicMesh it\n"
    "  set v new Vector\n"
    "  v._Transform [ ( using Point3 [0 0 0] ) ( using Point2 [0 0] ) ( using Point3 [0 0 1] )"
    " ( using Point3 [1 0 0] ) ( using Point2 [1 0] ) ( using Point3 [0 0 1] )"
    " ( using Point3 [0 1 0] ) ( using Point2 [0 1] ) ( using Point3 [0 0 1] ) ]\n"
    "  m._SetVertices v\n"
    "  set i new Vector\n"
    "  i._Transform [ 2 1 0 ]\n"
    "  m._SetIndices i\n"
    "  _Print m._GetCurrentObject\n"
    "  _Print m._IsSameObject\n"
    "]\n"
    "set dm using DynamicMesh [ @fill @three @three @test ]\n";

class DynamicTest : public ObjectsTest {
protected:
    DYNAMIC_MESH& Mesh(size_t slot) { return At<DYNAMIC_MESH>(slot); }
    bool MeshRow(const char* name, size_t self, const std::vector<ARG>& arguments = {})
    {
        return Call(DYNAMIC_MESH::Descriptor(), name, self, arguments);
    }
    // A drawable object named `name` drawing the held mesh's engine mesh.
    qztPtr<qzcObject> ObjectWith(size_t slot, const char* name)
    {
        qztPtr<qzcObject> object(static_cast<qzcObject*>(qzCreate(12)));
        object->SetName(name);
        object->SetMesh(Mesh(slot).Mesh());
        return object;
    }
    // The engine's call of the fill, as a renderer twin makes it.
    bool EngineFill(qzcObject* object)
    {
        auto* mesh = static_cast<qzcMeshDynamic*>(object->GetMesh());
        return mesh->GetCallback() && mesh->GetCallback()(object);
    }
};

TEST_F(DynamicTest, TablesAndFieldRecords)
{
    ExpectTable(DynamicMeshNatives, kMeshRows, std::size(kMeshRows), "DynamicMesh.");
    ExpectTable(DynamicTextureNatives, kTextureRows, std::size(kTextureRows), "DynamicTexture.");
    const uint32_t meshFields[] = {FUN, FUN, FUN, FUN, NON};
    const uint32_t textureFields[] = {STR, FUN, NUM, NUM, NUM, FUN, NON};
    for (size_t i = 0; i < std::size(meshFields); ++i)
        EXPECT_EQ(DYNAMIC_MESH::Descriptor().itemTypes[i].type, meshFields[i]) << i;
    for (size_t i = 0; i < std::size(textureFields); ++i)
        EXPECT_EQ(DYNAMIC_TEXTURE::Descriptor().itemTypes[i].type, textureFields[i]) << i;
    // Registered, each class brings the waiting places of its fillers.
    NATIVE_FUNCTION_ARRAY natives;
    const size_t m = Hold(DYNAMIC_MESH::Create());
    const size_t t = Hold(DYNAMIC_TEXTURE::Create());
    At<DYNAMIC_MESH>(m).RegisterNatives(natives);
    At<DYNAMIC_TEXTURE>(t).RegisterNatives(natives);
    ASSERT_EQ(natives.size(), 5u);
    const char* const names[] = {"DynamicMesh", "Terrain", "MeshShape", "DynamicTexture", "TextureEditable"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_STREQ(natives[i]->name, names[i]) << i;
    EXPECT_EQ(natives[0], &DYNAMIC_MESH::Descriptor());
    // The terrain's table stands in its place; the interface has no rows.
    EXPECT_EQ(natives[1], &TerrainDescriptor());
    EXPECT_STREQ(natives[1]->GetRow(0)->name, "_Apply");
    EXPECT_EQ(natives[2]->GetRow(0), nullptr);
    // The objects: sizes, field counts, engine objects of classes 84 and 85
    // naming them, dirty at creation, never saved.
    EXPECT_EQ(Mesh(m).GetSize(), 180u);
    EXPECT_EQ(At<DYNAMIC_TEXTURE>(t).GetSize(), 88u);
    EXPECT_EQ(Mesh(m).GetFieldCount(), 4);
    EXPECT_EQ(At<DYNAMIC_TEXTURE>(t).GetFieldCount(), 6);
    EXPECT_EQ(Mesh(m).Mesh()->Class()->id, 84u);
    EXPECT_EQ(At<DYNAMIC_TEXTURE>(t).texture->Class()->id, 85u);
    EXPECT_EQ(Mesh(m).Mesh()->GetUserData(), &Mesh(m));
    EXPECT_EQ(At<DYNAMIC_TEXTURE>(t).texture->GetUserData(), &At<DYNAMIC_TEXTURE>(t));
    EXPECT_EQ(Mesh(m).dirty, 1);
    EXPECT_EQ(At<DYNAMIC_TEXTURE>(t).dirty, 1);
    SCRIPT_VALUE out;
    EXPECT_FALSE(Mesh(m).GetField(0, &out));
    IO_MEM io;
    EXPECT_FALSE(Mesh(m).Save(io, nullptr));
    EXPECT_FALSE(At<DYNAMIC_TEXTURE>(t).Save(io, nullptr));
}

// Function fields take a function of the field's parameter count ("me"
// included) and nothing else.
TEST_F(DynamicTest, FieldsTakeFunctionsOfTheirCount)
{
    ASSERT_EQ(RunObjects(kFunctions), "");
    const size_t m = Hold(DYNAMIC_MESH::Create());
    const size_t t = Hold(DYNAMIC_TEXTURE::Create());
    struct CASE {
        bool texture;
        uint16_t index;
        const char* global;  // null: the number 5
        bool accepted;
    };
    const CASE cases[] = {
        {false, 0, "fTest", true},  {false, 0, "fTwo", false},  {false, 0, "fThree", false},
        {false, 1, "fThree", true}, {false, 1, "fTest", false}, {false, 2, "fThree", true},
        {false, 3, "fTest", true},  {false, 3, nullptr, false}, {false, 4, "fTest", false},
        {true, 1, "fTest", true},   {true, 1, "fThree", false}, {true, 2, nullptr, true},
        {true, 2, "fTest", false},  {true, 5, "fTwo", false},   {true, 6, "fTest", false},
    };
    for (const CASE& c : cases) {
        SCRIPT_VALUE five;
        five.SetInteger(5);
        const SCRIPT_VALUE* value = c.global ? Global(c.global) : &five;
        ASSERT_NE(value, nullptr);
        NATIVE_OBJECT& object = c.texture ? static_cast<NATIVE_OBJECT&>(At<DYNAMIC_TEXTURE>(t)) : Mesh(m);
        EXPECT_EQ(object.SetField(c.index, value, &Main()), c.accepted)
            << (c.texture ? "texture " : "mesh ") << c.index << " " << (c.global ? c.global : "5");
    }
    EXPECT_EQ(Mesh(m).fillFunction.type, TYPE_FUNCTION);
    EXPECT_EQ(Mesh(m).testFunction.type, TYPE_FUNCTION);
    EXPECT_EQ(At<DYNAMIC_TEXTURE>(t).width, 5u);
    // A texture's width set to a text is refused and stays.
    SCRIPT_VALUE text;
    text.SetStringCopy(std::make_unique<STRING>("wide").get());
    EXPECT_FALSE(At<DYNAMIC_TEXTURE>(t).SetField(2, &text, &Main()));
    EXPECT_EQ(At<DYNAMIC_TEXTURE>(t).width, 5u);
    // Field 0 names a new engine texture.
    qzcTextureDynamic* before = At<DYNAMIC_TEXTURE>(t).texture;
    ASSERT_TRUE(At<DYNAMIC_TEXTURE>(t).SetField(0, &text, &Main()));
    EXPECT_NE(At<DYNAMIC_TEXTURE>(t).texture.get(), before);
    EXPECT_STREQ(At<DYNAMIC_TEXTURE>(t).texture->GetName(), "wide");
}

// The natives' checks against a view locked by hand, as a fill holds one.
TEST_F(DynamicTest, VerticesAndIndicesAreCheckedAgainstTheLockedView)
{
    const size_t m = Hold(DYNAMIC_MESH::Create());
    std::vector<float> positions(9, -1.0f), normals(9, -1.0f), uvs(6, -1.0f);
    std::vector<uint16_t> indices(3, 7);
    qzsMeshDynamicVB view = {15, 0, 3, positions.data(), normals.data(), uvs.data(), 0, 3, indices.data()};
    // The vectors, made by a script (a text in place of the Point2 breaks
    // the first triple of "broken"; "goodIndices" holds a text too).
    ASSERT_EQ(RunObjects("set p0 using Point3 [1 2 3]\nset uv using Point2 [0.5 0.25]\nset n using Point3 [0 0 1]\n"
                         "set nine new Vector\nnine._Transform [ p0 uv n p0 uv n p0 uv n ]\n"
                         "set six new Vector\nsix._Transform [ p0 uv n p0 uv n ]\n"
                         "set broken new Vector\nbroken._Transform [ p0 \"x\" n n uv p0 p0 uv n ]\n"
                         "set goodIndices new Vector\ngoodIndices._Transform [ 2 \"x\" 2.9 ]\n"
                         "set bigIndex new Vector\nbigIndex._Transform [ 2 2 3 ]\n"
                         "set negativeIndex new Vector\nnegativeIndex._Transform [ -1 2 2 ]\n"
                         "set fourIndices new Vector\nfourIndices._Transform [ 2 2 2 2 ]\n"),
              "");
    const size_t p0 = HoldGlobal("p0"), nine = HoldGlobal("nine"), six = HoldGlobal("six");
    const size_t broken = HoldGlobal("broken"), goodIndices = HoldGlobal("goodIndices");
    const size_t bigIndex = HoldGlobal("bigIndex"), negativeIndex = HoldGlobal("negativeIndex");
    const size_t fourIndices = HoldGlobal("fourIndices");

    // Outside a fill: false.
    EXPECT_FALSE(MeshRow("_SetVertices", m, {ARG::Held(nine)}));
    EXPECT_FALSE(MeshRow("_SetIndices", m, {ARG::Held(goodIndices)}));

    Mesh(m).buffers = &view;
    EXPECT_FALSE(MeshRow("_SetVertices", m, {ARG::Held(six)}));
    EXPECT_FALSE(MeshRow("_SetVertices", m, {ARG::Held(p0)}));
    EXPECT_EQ(positions, std::vector<float>(9, -1.0f));
    ASSERT_TRUE(MeshRow("_SetVertices", m, {ARG::Held(broken)}));
    // Triple 0 broken; triple 1 is (Point3 n, Point2 uv, Point3 p0) ->
    // vertex 0; triple 2 (p0, uv, n) -> vertex 1; vertex 2 untouched.
    EXPECT_EQ(positions, (std::vector<float>{0, 0, 1, 1, 2, 3, -1, -1, -1}));
    EXPECT_EQ(normals, (std::vector<float>{1, 2, 3, 0, 0, 1, -1, -1, -1}));
    EXPECT_EQ(uvs, (std::vector<float>{0.5f, 0.25f, 0.5f, 0.25f, -1, -1}));
    ASSERT_TRUE(MeshRow("_SetVertices", m, {ARG::Held(nine)}));
    EXPECT_EQ(positions, (std::vector<float>{1, 2, 3, 1, 2, 3, 1, 2, 3}));

    for (size_t bad : {bigIndex, negativeIndex, fourIndices, p0}) {
        EXPECT_FALSE(MeshRow("_SetIndices", m, {ARG::Held(bad)})) << bad;
        EXPECT_EQ(indices, std::vector<uint16_t>(3, 7)) << bad;
    }
    // Numbers written, other items leave their index.
    ASSERT_TRUE(MeshRow("_SetIndices", m, {ARG::Held(goodIndices)}));
    EXPECT_EQ(indices, (std::vector<uint16_t>{2, 7, 2}));
    Mesh(m).buffers = nullptr;

    // The rows that work at any time.
    const size_t centre = NewPoint3(1, 2, 3);
    ASSERT_TRUE(MeshRow("_SetBoundingSphere", m, {ARG::Held(centre), ARG::Float(4.5f)}));
    EXPECT_EQ(Mesh(m).Mesh()->GetBoundingSphere().radius, 4.5f);
    EXPECT_EQ(Mesh(m).Mesh()->GetBoundingSphere().center.y, 2.0f);
    ASSERT_TRUE(MeshRow("_SetDrawInterval", m, {ARG::Float(3.7f), ARG::Int(1)}));
    EXPECT_EQ(Mesh(m).Mesh()->GetFirstIndex(), 3);
    EXPECT_EQ(Mesh(m).Mesh()->GetFaceCount(), 1);
    Mesh(m).dirty = 0;
    ASSERT_TRUE(MeshRow("_Dirty", m));
    EXPECT_EQ(Mesh(m).dirty, 1);
    ASSERT_TRUE(MeshRow("_SetUserData", m, {ARG::Int(42)}));
    ASSERT_TRUE(MeshRow("_GetUserData", m));
    EXPECT_EQ(Result().AsInteger(), 42);
    ASSERT_TRUE(MeshRow("_GetCurrentObject", m));
    EXPECT_EQ(Result().type, TYPE_NONE);
    ASSERT_TRUE(MeshRow("_IsSameObject", m));
    EXPECT_EQ(Result().type, TYPE_BOOLEAN);
    EXPECT_TRUE(Result().GetBoolean());
}

// One triangle written by the script's fill, called as the renderer twin
// calls it; then a second object drawing the same mesh.
TEST_F(DynamicTest, ScriptsFillATriangleForEachObjectDrawingTheMesh)
{
    StartRenderer();
    ASSERT_EQ(RunObjects(kTriangle), "");
    const size_t m = HoldGlobal("dm");
    qztPtr<qzcObject> first = ObjectWith(m, "first");
    qztPtr<qzcObject> second = ObjectWith(m, "second");
    TestMeshTwin* twin = TwinOf(Mesh(m).Mesh());
    ASSERT_NE(twin, nullptr);

    EXPECT_TRUE(EngineFill(first));
    EXPECT_EQ(twin->locks, 1);
    EXPECT_EQ(twin->positions, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(twin->normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(twin->texCoords, (std::vector<float>{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(twin->indices, (std::vector<uint16_t>{2, 1, 0}));
    EXPECT_EQ(Mesh(m).dirty, 0);
    EXPECT_EQ(Mesh(m).buffers, nullptr);
    EXPECT_EQ(Mesh(m).currentObject, nullptr);
    EXPECT_EQ(Mesh(m).oldObject, first.get());
    // The user pointer names the object where it lies now (a collection
    // during the fill moves it).
    EXPECT_EQ(Mesh(m).Mesh()->GetUserData(), &Mesh(m));

    EXPECT_TRUE(EngineFill(second));
    EXPECT_TRUE(EngineFill(second));
    EXPECT_EQ(twin->locks, 3);
    ASSERT_TRUE(MeshRow("_GetOldObject", m));
    ASSERT_EQ(Result().type, TYPE_STRING);
    EXPECT_TRUE(Result().GetString()->EqualsText("second"));
}

TEST_F(DynamicTest, TheFillTellsWhichObjectItIsAskedFor)
{
    StartRenderer();
    ASSERT_EQ(RunObjects(kTriangle), "");
    const size_t m = HoldGlobal("dm");
    qztPtr<qzcObject> first = ObjectWith(m, "first");
    qztPtr<qzcObject> second = ObjectWith(m, "second");
    struct CASE {
        qzcObject* object;
        const char* oldName;  // after the fill
    };
    const CASE cases[] = {{first, "first"}, {second, "second"}, {second, "second"}};
    for (const CASE& c : cases) {
        ASSERT_TRUE(EngineFill(c.object));
        ASSERT_TRUE(MeshRow("_GetOldObject", m));
        ASSERT_EQ(Result().type, TYPE_STRING);
        EXPECT_TRUE(Result().GetString()->EqualsText(c.oldName)) << c.oldName;
    }
    // During the second object's fill the last filled one was the first.
    EXPECT_EQ(Printed(), "first\nfalse\nsecond\nfalse\nsecond\ntrue\n");
}

// The test function decides: false fills nothing (true to the engine), a
// non-boolean answer fails the fill, a count that is no number ends it.
TEST_F(DynamicTest, TheTestFunctionAndCountsGateTheFill)
{
    StartRenderer();
    ASSERT_EQ(RunObjects("to yes dm [ return true ]\n"
                         "to no dm [ return false ]\n"
                         "to odd dm [ return 1 ]\n"
                         "to three [ return 3 ]\n"
                         "to word [ return \"three\" ]\n"
                         "to fill dm [ _Print \"filled\" ]\n"
                         "set a using DynamicMesh [ @fill @three @three @no ]\n"
                         "set b using DynamicMesh [ @fill @three @three @odd ]\n"
                         "set c using DynamicMesh [ @fill @word @three @yes ]\n"
                         "set d using DynamicMesh [ @fill @three @three @yes ]\n"
                         "set none new DynamicMesh\n"),
              "");
    struct CASE {
        const char* global;
        bool answer;
        int32_t locks;
        uint8_t dirty;
    };
    const CASE cases[] = {{"a", true, 0, 1}, {"b", false, 0, 1}, {"c", true, 0, 1}, {"d", true, 1, 0},
                          {"none", false, 0, 1}};
    for (const CASE& c : cases) {
        const size_t m = HoldGlobal(c.global);
        qztPtr<qzcObject> object = ObjectWith(m, c.global);
        EXPECT_EQ(EngineFill(object), c.answer) << c.global;
        EXPECT_EQ(TwinOf(Mesh(m).Mesh())->locks, c.locks) << c.global;
        EXPECT_EQ(Mesh(m).dirty, c.dirty) << c.global;
        EXPECT_EQ(Mesh(m).currentObject, nullptr) << c.global;
    }
}

// The lock's holder waits for the drawing thread: the fill there gives up
// its frame instead of waiting for the lock (which would never come).
TEST_F(DynamicTest, AFillGivesUpWhileTheHolderWaitsForTheDrawingThread)
{
    StartRenderer();
    ASSERT_EQ(RunObjects(kTriangle), "");
    const size_t m = HoldGlobal("dm");
    qztPtr<qzcObject> object = ObjectWith(m, "first");
    std::atomic<int> answer{-1};
    {
        SCRIPT_LOCKED locked;
        DRAWING_WAIT waiting;
        std::thread drawing([&] { answer = EngineFill(object) ? 1 : 0; });
        drawing.join();
    }
    EXPECT_EQ(answer.load(), 0);
    EXPECT_EQ(TwinOf(Mesh(m).Mesh())->locks, 0);
    // The lock free again, the same fill runs.
    std::thread drawing([&] { answer = EngineFill(object) ? 1 : 0; });
    drawing.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(TwinOf(Mesh(m).Mesh())->locks, 1);
}

// Fills on a drawing thread while the main thread runs scripts that
// allocate (and, under the stress build, collect and move every object).
TEST_F(DynamicTest, FillsOnTheDrawingThreadWhileScriptsRun)
{
    StartRenderer();
    ASSERT_EQ(RunObjects(std::string(kTriangle) +
                         "to churn [ repeat 20 [ set v new Vector v._Add 1 set p using Point3 [1 2 3] ] ]\n"
                         "set fChurn @churn\n"),
              "");
    const size_t m = HoldGlobal("dm");
    qztPtr<qzcObject> object = ObjectWith(m, "first");
    TestMeshTwin* twin = TwinOf(Mesh(m).Mesh());
    FIRST_REFERENCE_DATA churn;
    churn.value.Assign(*Global("fChurn"));
    const int fills = kStress ? 5 : 50;
    std::atomic<int> good{0};
    std::thread drawing([&] {
        for (int i = 0; i < fills; ++i)
            good += EngineFill(object) ? 1 : 0;
    });
    // The script thread's side: each call under the lock, as a frame's
    // update runs its scripts.
    for (int i = 0; i < 20; ++i) {
        SCRIPT_LOCKED locked;
        SCRIPT_VALUE result;
        EXPECT_TRUE(CallScriptFunction(churn.value, nullptr, &result));
    }
    drawing.join();
    EXPECT_EQ(good.load(), fills);
    EXPECT_EQ(twin->locks, fills);
    EXPECT_EQ(twin->indices, (std::vector<uint16_t>{2, 1, 0}));
    EXPECT_EQ(Mesh(m).Mesh()->GetUserData(), &Mesh(m));
}

// Gone, the script object takes its callback off the engine mesh, which
// may live on in a drawable object.
TEST_F(DynamicTest, AnEngineMeshOutlivingItsObjectNoLongerFills)
{
    StartRenderer();
    qztPtr<qzcMeshDynamic> kept;
    {
        const size_t m = Hold(DYNAMIC_MESH::Create());
        kept = Mesh(m).Mesh();
        ASSERT_NE(kept->GetCallback(), nullptr);
        DropHeld();
    }
    GetMemoryManager()->Collect();
    EXPECT_EQ(kept->GetCallback(), nullptr);
    EXPECT_EQ(kept->GetUserData(), nullptr);
}

// Textures: registered with the renderer by field 5, filled through the
// engine texture's callback.
TEST_F(DynamicTest, TexturesRegisterAndFill)
{
    ASSERT_EQ(RunObjects("to yes dt [ return true ]\n"
                         "to fill dt [ _Print \"filled\" ]\n"
                         "set fYes @yes\nset fFill @fill\n"),
              "");
    const size_t t = Hold(DYNAMIC_TEXTURE::Create());
    DYNAMIC_TEXTURE& texture = At<DYNAMIC_TEXTURE>(t);
    SCRIPT_VALUE name, width, height;
    name.SetStringCopy(std::make_unique<STRING>("screen").get());
    width.SetInteger(4);
    height.SetFloat(2.9f);
    ASSERT_TRUE(texture.SetField(0, &name, &Main()));
    ASSERT_TRUE(texture.SetField(1, Global("fFill"), &Main()));
    ASSERT_TRUE(texture.SetField(2, &width, &Main()));
    ASSERT_TRUE(texture.SetField(3, &height, &Main()));
    // Without a renderer, field 5 fails with a message.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(At<DYNAMIC_TEXTURE>(t).SetField(5, Global("fYes"), &Main()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no renderer runs"), std::string::npos);

    // With the renderer, a texture named again has its twin.
    StartRenderer();
    ASSERT_TRUE(At<DYNAMIC_TEXTURE>(t).SetField(0, &name, &Main()));
    // A managed texture of that name of another kind: refused.
    qztPtr<qzcTexture> plain(static_cast<qzcTexture*>(qzCreate(18)));
    plain->SetName("screen");
    gfx->AddTexture(plain);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(At<DYNAMIC_TEXTURE>(t).SetField(5, Global("fYes"), &Main()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("another kind"), std::string::npos);
    gfx->RemoveTexture(plain);

    ASSERT_TRUE(At<DYNAMIC_TEXTURE>(t).SetField(5, Global("fYes"), &Main()));
    qzcTextureDynamic* engine = At<DYNAMIC_TEXTURE>(t).texture;
    EXPECT_EQ(gfx->FindTexture("screen"), engine);
    EXPECT_EQ(engine->GetWidth(0), 4);
    EXPECT_EQ(engine->GetHeight(0), 2);
    EXPECT_EQ(engine->GetMipmapCount(), 1);
    EXPECT_EQ(engine->GetUserData(), &At<DYNAMIC_TEXTURE>(t));
    ASSERT_NE(TwinOf(engine), nullptr);
    engine->GetCallback()(engine);
    EXPECT_EQ(Printed(), "filled\n");
    EXPECT_EQ(TwinOf(engine)->locks, 1);
    EXPECT_EQ(TwinOf(engine)->pixels.size(), 8u);
    EXPECT_EQ(At<DYNAMIC_TEXTURE>(t).dirty, 0);
    EXPECT_EQ(At<DYNAMIC_TEXTURE>(t).buffers, nullptr);
    EXPECT_EQ(engine->GetUserData(), &At<DYNAMIC_TEXTURE>(t));
    gfx->RemoveTexture(engine);
}

} // namespace
