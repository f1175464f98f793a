// The "Character" rows of what the skin looks like, on a character with the
// test skin and drawable objects added under "_root_perso": stream meshes
// "body" (4 vertices), "shapeA" and "shapeB" (4), "big" (6) and "small"
// (2 vertices, its normal stream holding two spare records), a triangle
// mesh "tri" and an object "bare" without a mesh. Tables of calls with
// their answers, messages and effects for the material, texture, vertex
// and morph rows; morph blends against weighted sums worked out here;
// vertices rewritten by script functions, also when a call fails halfway.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "runtime/level/node_modifier.h"
#include "runtime/script/program/program.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/physics/script_list_text.h"
#include "tests/runtime/scene/character/character_fixture.h"
#include "tests/runtime/scene/character/character_natives_call.h"

namespace {

using Lines = std::vector<std::string>;

// _TransformVertices hands its function four arguments: the vertex's x, y and z and the value of
// the pair. "three" declares one parameter too few, so the row has something to refuse. "pick"
// returns the pair's value untouched, so the list given to the row decides whether the function
// answers a list or a number.
constexpr const char* kScript = "to move x y z v [ set a x + v return [a y z] ]\n"
                                "to pick x y z v [ return v ]\n"
                                "to three a b c [ return 0 ]\n";

// A stream mesh of one submesh over all its vertices (declaration 1: a
// 12-byte normal record per vertex) and a normal stream of the records
// given, which may hold more records than the mesh has vertices.
qzcMeshStream* NewStreamMesh(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals)
{
    // qzCreate is told the class by its id and the cast is unchecked, so id and cast type must
    // name the same class.
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    mesh->AllocVertices(int32_t(positions.size()));
    for (size_t k = 0; k < positions.size(); ++k)
        mesh->GetVertices()[int32_t(k)] = qzsPoint3f(positions[k].x, positions[k].y, positions[k].z);
    // AllocNormals counts bytes, not records: four normals take 4 * 12 = 48 bytes.
    mesh->AllocNormals(int32_t(normals.size() * 12));
    // The copy relies on glm::vec3 being three packed floats, 12 bytes, the same size as a normal
    // record of declaration 1.
    std::memcpy(mesh->GetNormals().data(), normals.data(), normals.size() * 12);
    mesh->AllocSubMeshes(1);
    qzsSubmeshInfo& info = mesh->GetSubMeshesInfo()[0];
    // The fields not set below start at zero, so the submesh begins at the start of the mesh's
    // data.
    info = {};
    info.declaration = 1;
    // The count comes from the positions and not from the normals. This is what leaves the extra
    // normal records of "small" outside the submesh.
    info.vertexCount = uint32_t(positions.size());
    return mesh;
}

// Answers a copy as a glm vector, so that tests can compare it with == and use it in weighted
// sums. Later changes to the mesh do not show in it.
glm::vec3 Position(qzcMeshStream* mesh, int32_t k)
{
    const qzsPoint3f p = mesh->GetVertices()[k];
    return {p.x, p.y, p.z};
}

// Reads record k from byte 12 * k, so k = 2 starts at byte 24. The index is not checked against
// the vertex count, which lets a test read spare records; the caller must keep it below the number
// of records in the stream.
glm::vec3 Normal(qzcMeshStream* mesh, int32_t k)
{
    glm::vec3 n;
    std::memcpy(&n, mesh->GetNormals().data() + 12 * k, 12);
    return n;
}

// Compares with an absolute tolerance for blended values, which carry rounding. The checks do not
// stop at the first mismatch, so a failure shows each component that is off. Values that must be
// untouched are compared with == instead.
void ExpectNear(const glm::vec3& got, const glm::vec3& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// The two shapes differ at each vertex, and some normals are longer than 1 on purpose. Vertex 1 at
// weights 0.25 and 0.75 sums to (0.75, 0, 0.5) before it is normalized; normalizing the inputs
// first would give (0.75, 0, 0.25), another direction, so the blend test can tell the two orders
// apart.
const std::vector<glm::vec3> kShapeA = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {4, 4, 4}};
const std::vector<glm::vec3> kShapeANormals = {{0, 0, 1}, {0, 0, 2}, {1, 0, 0}, {0, 3, 0}};
const std::vector<glm::vec3> kShapeB = {{2, 2, 2}, {3, 0, 1}, {0, 5, 0}, {-4, 0, 8}};
const std::vector<glm::vec3> kShapeBNormals = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 3, 0}};

// Builds one character with its meshes, material and textures anew for each test. Within a test
// the cases of a table share this state: what one case selects, adds or moves is the starting
// point of the next, so cases cannot be reordered or removed on their own.
class CharacterLookNativesTest : public CharacterTest {
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        character = MakeSkinned(kScript);
        // A fatal failure here ends SetUp and keeps the test body from running, so the tests use
        // the character without checking it again. TearDown still runs.
        ASSERT_NE(character, nullptr) << RawOutput();
        const std::vector<glm::vec3> up(6, glm::vec3(0, 0, 1));
        // The start values (9, 9, 9) and (0, 0, 1) serve as marks: a vertex that still has them
        // after a morph was not written. Only four of the six normals are taken, one for each
        // vertex.
        AddObject("body", NewStreamMesh({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, {up.begin(), up.begin() + 4}));
        AddObject("shapeA", NewStreamMesh(kShapeA, kShapeANormals));
        AddObject("shapeB", NewStreamMesh(kShapeB, kShapeBNormals));
        AddObject("big", NewStreamMesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, up));
        // Two vertices, four normal records: the last two are no vertex's.
        AddObject("small", NewStreamMesh({{7, 7, 7}, {7, 7, 7}}, {{0, 0, 1}, {0, 0, 1}, {5, 6, 7}, {5, 6, 7}}));
        auto* triangles = static_cast<qzcMeshEx*>(qzCreate(qzCLASS_MeshEx));
        triangles->AllocVertices(3);
        triangles->AllocBaseIndices();
        // The table maps each vertex to a base vertex, and vertices 0 and 2 share base 0. One pair
        // given to _TransformVertices therefore has to reach two vertices.
        const uint32_t baseIndices[] = {0, 1, 0};
        for (int32_t k = 0; k < 3; ++k) {
            // The vertices become (0, 0, 0), (1, 10, 0) and (2, 20, 0). All differ, so a result
            // written to the wrong vertex shows.
            triangles->GetVertex(k) = qzsPoint3f(float(k), 10.0f * float(k), 0.0f);
            triangles->GetBaseIndex(k) = baseIndices[k];
        }
        AddObject("tri", triangles);
        AddObject("bare", nullptr);
        material = static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST3));
        material->SetName("skinMat");
        // "body" was added above as a qzcObject, which the unchecked cast needs. The material
        // hangs on this object, and the cases later select it by its name "skinMat".
        static_cast<qzcObject*>(Node("body"))->GetMaterials().add(material.get());
        for (const char* name : {"wood", "metal"}) {
            qztPtr<qzcBaseTexture> texture(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
            texture->SetName(name);
            // The texture is registered with the graphics handle, which is not part of this
            // fixture, so TearDown has to remove it by name again.
            qzGetGfxHandle()->AddTexture(texture.get());
            textures.push_back(texture);
        }
        // Slot 0 starts with "wood". The _ReplaceTexture cases read this slot to see whether a
        // call changed it.
        material->SetTexture(textures[0].get(), 0);
    }
    void TearDown() override
    {
        // The fixture's own references and registrations go first and the base class cleans up
        // last, the reverse of SetUp.
        material = nullptr;
        for (const char* name : {"wood", "metal"})
            qzGetGfxHandle()->RemoveTexture(name);
        textures.clear();
        CharacterTest::TearDown();
    }
    // Names the object, gives it the mesh and links it below "_root_perso", where Node() finds it
    // by name. The mesh may be null, which is how "bare" is made.
    void AddObject(const char* name, qzcBaseMesh* mesh)
    {
        auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
        object->SetName(name);
        object->SetMesh(mesh);
        object->Link(character->FindNode("_root_perso"));
        character->nodeModifier->AddScene(object);
    }

public:
    bool Call(const char* row, SCENE_ARGS& args) { return CallCharacter(character, row, args.values); }
    qzcNode* Node(const char* name) { return character->FindNode(name); }
    // Both casts are unchecked, so the name must be that of an object holding a stream mesh. "tri"
    // holds another mesh class and is read through TriVertex; "bare" has no mesh to answer.
    qzcMeshStream* Stream(const char* name)
    {
        return static_cast<qzcMeshStream*>(static_cast<qzcObject*>(Node(name))->GetMesh());
    }
    // Puts a function of the character's own script into argument i, so the name must be one of
    // those in kScript. The lookup happens when the case builds its arguments, after SetUp has
    // loaded the script.
    void Function(SCENE_ARGS& args, int i, const char* name)
    {
        args.values[i].Clear();
        args.values[i].SetFunction(nullptr, character->GetScript()->FindFunction(name));
    }
    // Runs the cases, messages without the engine's trace.
    template <size_t N>
    void Run(const CALL_CASE<CharacterLookNativesTest> (&cases)[N])
    {
        // The three callbacks make the call, mark the end of the output so far and fetch the lines
        // printed after that mark. Each case is thus compared with its own messages and not with
        // those of earlier cases.
        RunCallCases(
            cases, *this, [this](const char* row, SCENE_ARGS& args) { return Call(row, args); },
            [this] { return Output().size(); },
            [this](size_t before) { return WithoutEngineTrace(OutputSince(before)); });
    }

    PLAYER* character = nullptr;
    qztPtr<qzcMaterial> material;
    // Kept in the order of creation: index 0 is "wood" and index 1 is "metal". The _ReplaceTexture
    // checks compare against these positions.
    std::vector<qztPtr<qzcBaseTexture>> textures;
};

// Takes red, green, blue, alpha, while the script rows take alpha first. The row arguments 0.1,
// 0.2, 0.3, 0.4 therefore match Color(0.2, 0.3, 0.4, 0.1).
qzsColor32 Color(float r, float g, float b, float a)
{
    qzsColor32 c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

// The colour material keeps red, green and blue of its ambient and
// specular colours, and the alpha of its diffuse colour too.
void ExpectColor(const qzsColor32& got, const qzsColor32& want, bool withAlpha = false)
{
    EXPECT_FLOAT_EQ(got.r, want.r);
    EXPECT_FLOAT_EQ(got.g, want.g);
    EXPECT_FLOAT_EQ(got.b, want.b);
    // Alpha is compared only on request, because the material does not keep it for the ambient and
    // specular colours.
    if (withAlpha) {
        EXPECT_FLOAT_EQ(got.a, want.a);
    }
}

using Case = CALL_CASE<CharacterLookNativesTest>;
using T = CharacterLookNativesTest;

// Follows one selection through its life: none at first, then an unknown name, "skinMat", and an
// unknown name again. A colour row without a selection still answers true and only prints its
// warning, while an argument of the wrong type answers false without a message and leaves the
// former colour in place.
TEST_F(CharacterLookNativesTest, MaterialAndTextureRowsAnswerPrintAndChangeAsTheySay)
{
    const Case cases[] = {
        {"_SetMaterialDiffuse",
         [](SCENE_ARGS& a) { a.Number(0, 1.0f).Number(1, 0.5f).Number(2, 0.5f).Number(3, 0.5f); }, true,
         {"WARNING : Error : no material selected!!!"}, nullptr},
        {"_SelectMaterial", [](SCENE_ARGS& a) { a.Text(0, "nope"); }, true,
         {"warning : material  nope doesn't exit"}, [](T& t) { EXPECT_EQ(t.character->selectedMaterial, nullptr); }},
        {"_SelectMaterial", [](SCENE_ARGS& a) { a.Number(0, 1.0f); }, false, {}, nullptr},
        {"_SelectMaterial", [](SCENE_ARGS& a) { a.Text(0, "skinMat"); }, true, {},
         [](T& t) { EXPECT_EQ(t.character->selectedMaterial.get(), t.material.get()); }},
        {"_SetMaterialAmbient",
         [](SCENE_ARGS& a) { a.Number(0, 0.1f).Number(1, 0.2f).Number(2, 0.3f).Number(3, 0.4f); }, true, {},
         [](T& t) { ExpectColor(t.material->GetAmbient(), Color(0.2f, 0.3f, 0.4f, 0.1f)); }},
        {"_SetMaterialDiffuse",
         [](SCENE_ARGS& a) { a.Number(0, 0.5f).Number(1, 0.6f).Number(2, 0.7f).Number(3, 0.8f); }, true, {},
         [](T& t) { ExpectColor(t.material->GetDiffuse(), Color(0.6f, 0.7f, 0.8f, 0.5f), true); }},
        {"_SetMaterialSpecular",
         [](SCENE_ARGS& a) { a.Number(0, 1.0f).Number(1, 0.0f).Number(2, 0.25f).Number(3, 0.75f); }, true, {},
         [](T& t) { ExpectColor(t.material->GetSpecular(), Color(0.0f, 0.25f, 0.75f, 1.0f)); }},
        {"_SetMaterialSpecular",
         [](SCENE_ARGS& a) { a.Number(0, 1.0f).Text(1, "red").Number(2, 0.25f).Number(3, 0.75f); }, false, {},
         [](T& t) { ExpectColor(t.material->GetSpecular(), Color(0.0f, 0.25f, 0.75f, 1.0f)); }},
        // An unknown name empties the selection: the colour rows warn again.
        {"_SelectMaterial", [](SCENE_ARGS& a) { a.Text(0, "other"); }, true,
         {"warning : material  other doesn't exit"}, nullptr},
        {"_SetMaterialAmbient",
         [](SCENE_ARGS& a) { a.Number(0, 0.9f).Number(1, 0.9f).Number(2, 0.9f).Number(3, 0.9f); }, true,
         {"WARNING : Error : no material selected!!!"},
         [](T& t) { ExpectColor(t.material->GetAmbient(), Color(0.2f, 0.3f, 0.4f, 0.1f)); }},
        {"_GetTextures", [](SCENE_ARGS& a) { a.Text(0, "wo"); }, true, {},
         [](T&) {
             // The row's answer is left in the thread's result. "wo" matches "wood" but not
             // "metal", hence one item; the count is asserted first because At(0) needs an item. A
             // text that matches nothing gives an empty list and still succeeds.
             LIST* list = MainVMThread->result.GetList();
             ASSERT_EQ(list->Count(), 1u);
             EXPECT_TRUE(list->At(0).GetString()->EqualsText("wood"));
         }},
        {"_GetTextures", [](SCENE_ARGS& a) { a.Text(0, "x"); }, true, {},
         [](T&) { EXPECT_EQ(MainVMThread->result.GetList()->Count(), 0u); }},
        {"_GetTextures", [](SCENE_ARGS& a) { a.Number(0, 2.0f); }, false, {}, nullptr},
        // Equal names do nothing, even for a texture nobody has.
        {"_ReplaceTexture", [](SCENE_ARGS& a) { a.Text(0, "ghost").Text(1, "ghost"); }, true, {},
         [](T& t) { EXPECT_EQ(t.material->GetTexture(0), t.textures[0].get()); }},
        {"_ReplaceTexture", [](SCENE_ARGS& a) { a.Text(0, "wood").Text(1, "ghost"); }, false,
         {"Texture doesn't exist!!!"}, [](T& t) { EXPECT_EQ(t.material->GetTexture(0), t.textures[0].get()); }},
        {"_ReplaceTexture", [](SCENE_ARGS& a) { a.Text(0, "wood").Number(1, 1.0f); }, false, {}, nullptr},
        {"_ReplaceTexture", [](SCENE_ARGS& a) { a.Text(0, "wood").Text(1, "metal"); }, true, {},
         [](T& t) { EXPECT_EQ(t.material->GetTexture(0), t.textures[1].get()); }},
    };
    Run(cases);
}

// Builds one set on "body" step by step: indices, two forms, a changed weight, then the blend. The
// refused calls in between also check that they leave no form behind, since a leftover would shift
// the numbers 0 and 1 that the good calls must answer.
TEST_F(CharacterLookNativesTest, MorphRowsCheckTheirArgumentsAndBlendWeightedForms)
{
    const Case cases[] = {
        {"_SetMorphIndices", [](SCENE_ARGS& a) { a.Text(0, "nope"); ListArgument(a, 1, "[0 1]"); }, false,
         {"Node doesn't exist!!!!"}, [](T& t) { EXPECT_TRUE(t.character->morphSets.empty()); }},
        {"_SetMorphIndices", [](SCENE_ARGS& a) { a.Text(0, "arm"); ListArgument(a, 1, "[0 1]"); }, false,
         {"Node isn't an editable mesh!!!!"}, [](T& t) { EXPECT_TRUE(t.character->morphSets.empty()); }},
        {"_SetMorphIndices", [](SCENE_ARGS& a) { a.Text(0, "body").Number(1, 3.0f); }, false, {}, nullptr},
        // The indices before an item that is not a number stay.
        {"_SetMorphIndices", [](SCENE_ARGS& a) { a.Text(0, "body"); ListArgument(a, 1, "[5 6 \"x\" 7]"); }, false,
         {},
         [](T& t) {
             // The size is asserted before the set is indexed; the call answered false but has
             // still created the set.
             ASSERT_EQ(t.character->morphSets.size(), 1u);
             EXPECT_EQ(t.character->morphSets[0].indices, (std::vector<uint32_t>{5, 6}));
         }},
        {"_SetMorphIndices", [](SCENE_ARGS& a) { a.Text(0, "body"); ListArgument(a, 1, "[0 1 2 3]"); }, true, {},
         [](T& t) {
             // Still one set: a second call for the same node replaces the indices {5, 6} instead
             // of adding another set.
             ASSERT_EQ(t.character->morphSets.size(), 1u);
             EXPECT_EQ(t.character->morphSets[0].indices, (std::vector<uint32_t>{0, 1, 2, 3}));
             EXPECT_EQ(t.character->morphSets[0].node.get(), t.Node("body"));
         }},
        {"_AddMorphForm", [](SCENE_ARGS& a) { a.Text(0, "tri").Number(2, 1.0f); ListArgument(a, 1, "[]"); },
         false, {"this node is not in the morph"}, nullptr},
        {"_AddMorphForm",
         [](SCENE_ARGS& a) { a.Text(0, "body").Number(2, 1.0f); ListArgument(a, 1, "[[0 0 0] [0 0 0] [0 0 0]]"); },
         false, {"indices list doesnt fit this one!"},
         [](T& t) { EXPECT_TRUE(t.character->morphSets[0].forms.empty()); }},
        {"_AddMorphForm",
         [](SCENE_ARGS& a) { a.Text(0, "body").Number(2, 1.0f); ListArgument(a, 1, "[[0 0 0] [0 0] [0 0 0] [1 1 1]]"); },
         false, {}, [](T& t) { EXPECT_TRUE(t.character->morphSets[0].forms.empty()); }},
        {"_AddMorphForm",
         [](SCENE_ARGS& a) { a.Text(0, "body").Number(2, 0.5f); ListArgument(a, 1, "[[0 0 0] [1 2 3] [4 0 0] [2 2 2]]"); },
         true, {}, [](T&) { EXPECT_EQ(MainVMThread->result.AsInteger(), 0); }},
        {"_AddMorphForm",
         [](SCENE_ARGS& a) { a.Text(0, "body").Number(2, 0.1f); ListArgument(a, 1, "[[2 2 2] [3 2 1] [0 0 8] [0 0 0]]"); },
         true, {},
         [](T& t) {
             // The answer is the form's place in the set, counted from 0. It is the number
             // _SetMorphWeight takes, so with two forms 2 and -1 are refused.
             EXPECT_EQ(MainVMThread->result.AsInteger(), 1);
             // A form given as a list brings positions but no normals. The 1 expected here agrees
             // with the normal (1, 0, 0) that the blend below has to write.
             EXPECT_EQ(t.character->morphSets[0].forms[1].secondPoints[2].x, 1.0f);
         }},
        {"_SetMorphWeight", [](SCENE_ARGS& a) { a.Text(0, "tri").Integer(1, 0).Number(2, 1.0f); }, false,
         {"this node is not in the morph"}, nullptr},
        {"_SetMorphWeight", [](SCENE_ARGS& a) { a.Text(0, "body").Integer(1, 2).Number(2, 1.0f); }, false,
         {"indice of form doesnt exists!"}, nullptr},
        {"_SetMorphWeight", [](SCENE_ARGS& a) { a.Text(0, "body").Integer(1, -1).Number(2, 1.0f); }, false,
         {"indice of form doesnt exists!"}, nullptr},
        {"_SetMorphWeight", [](SCENE_ARGS& a) { a.Text(0, "body").Text(1, "1").Number(2, 1.0f); }, false, {},
         nullptr},
        {"_SetMorphWeight", [](SCENE_ARGS& a) { a.Text(0, "body").Integer(1, 1).Number(2, 0.5f); }, true, {},
         [](T& t) { EXPECT_EQ(t.character->morphSets[0].forms[1].weight, 0.5f); }},
        {"_RecalcMorph", [](SCENE_ARGS& a) { a.Text(0, "tri"); }, false, {"this node is not in the morph"}, nullptr},
        {"_RecalcMorph", [](SCENE_ARGS& a) { a.Number(0, 1.0f); }, false, {}, nullptr},
        // Weights 0.5 and 0.5: vertex 0 lies halfway from (0, 0, 0) to (2, 2, 2).
        {"_RecalcMorph", [](SCENE_ARGS& a) { a.Text(0, "body"); }, true, {},
         [](T& t) {
             // The same points as in the two accepted _AddMorphForm calls. The second form was
             // added with weight 0.1 and then set to 0.5; with the old weight, vertex 0 would come
             // out at (0.2, 0.2, 0.2) instead of (1, 1, 1).
             const glm::vec3 one[] = {{0, 0, 0}, {1, 2, 3}, {4, 0, 0}, {2, 2, 2}};
             const glm::vec3 two[] = {{2, 2, 2}, {3, 2, 1}, {0, 0, 8}, {0, 0, 0}};
             ExpectNear(Position(t.Stream("body"), 0), glm::vec3(1, 1, 1));
             for (int32_t k = 0; k < 4; ++k) {
                 ExpectNear(Position(t.Stream("body"), k), 0.5f * one[k] + 0.5f * two[k]);
                 ExpectNear(Normal(t.Stream("body"), k), glm::vec3(1, 0, 0));
             }
         }},
    };
    Run(cases);
}

// Forms taken from other nodes' stream meshes: a set made from the first
// one with an index per vertex, their positions and normals blended; a
// mesh of another vertex count refused; a triangle mesh gives an empty form
// that takes no part in the blend.
TEST_F(CharacterLookNativesTest, FormsFromOtherNodesBlendTheirPositionsAndNormals)
{
    // The refused calls come first and must leave morphSets empty, so the set seen after the first
    // good call was made by that call. No _SetMorphIndices is needed beforehand.
    const Case cases[] = {
        {"_AddMorphFormFromNode", [](SCENE_ARGS& a) { a.Text(0, "body").Text(1, "nope").Number(2, 1.0f); }, false,
         {"Node for form doesn't exist!!!!"}, nullptr},
        {"_AddMorphFormFromNode", [](SCENE_ARGS& a) { a.Text(0, "body").Text(1, "arm").Number(2, 1.0f); }, false,
         {"Node for form isn't an editable mesh!!!!"}, [](T& t) { EXPECT_TRUE(t.character->morphSets.empty()); }},
        {"_AddMorphFormFromNode", [](SCENE_ARGS& a) { a.Text(0, "nope").Text(1, "shapeA").Number(2, 1.0f); }, false,
         {"Node doesn't exist!!!!"}, [](T& t) { EXPECT_TRUE(t.character->morphSets.empty()); }},
        {"_AddMorphFormFromNode", [](SCENE_ARGS& a) { a.Text(0, "body").Text(1, "shapeA").Number(2, 0.25f); }, true,
         {},
         [](T& t) {
             EXPECT_EQ(MainVMThread->result.AsInteger(), 0);
             ASSERT_EQ(t.character->morphSets.size(), 1u);
             const MORPH_SET& set = t.character->morphSets[0];
             EXPECT_EQ(set.indices, (std::vector<uint32_t>{0, 1, 2, 3}));
             ASSERT_EQ(set.forms.size(), 1u);
             EXPECT_EQ(set.forms[0].weight, 0.25f);
         }},
        {"_AddMorphFormFromNode", [](SCENE_ARGS& a) { a.Text(0, "body").Text(1, "big").Number(2, 1.0f); }, false,
         {"vertices number differs"}, [](T& t) { EXPECT_EQ(t.character->morphSets[0].forms.size(), 1u); }},
        {"_AddMorphFormFromNode", [](SCENE_ARGS& a) { a.Text(0, "body").Text(1, "shapeB").Number(2, 0.75f); }, true,
         {}, [](T&) { EXPECT_EQ(MainVMThread->result.AsInteger(), 1); }},
        {"_AddMorphFormFromNode", [](SCENE_ARGS& a) { a.Text(0, "body").Text(1, "tri").Number(2, 5.0f); }, true, {},
         [](T& t) {
             EXPECT_EQ(MainVMThread->result.AsInteger(), 2);
             // The form is accepted and numbered although it has no points. Its weight of 5 is
             // large so that the blend below would clearly miss its expected values if the form
             // counted.
             EXPECT_TRUE(t.character->morphSets[0].forms[2].points.empty());
         }},
        {"_RecalcMorph", [](SCENE_ARGS& a) { a.Text(0, "body"); }, true, {},
         [](T& t) {
             for (int32_t k = 0; k < 4; ++k) {
                 // ExpectNear reports failures from its own lines, so the trace is what tells
                 // which vertex was wrong.
                 SCOPED_TRACE(k);
                 // Expected values come from the constants and not from the meshes. Vertex 3 gives
                 // 0.25 * (4, 4, 4) + 0.75 * (-4, 0, 8) = (-2, 1, 7).
                 ExpectNear(Position(t.Stream("body"), k), 0.25f * kShapeA[size_t(k)] + 0.75f * kShapeB[size_t(k)]);
                 ExpectNear(Normal(t.Stream("body"), k), glm::normalize(0.25f * kShapeANormals[size_t(k)] +
                                                                        0.75f * kShapeBNormals[size_t(k)]));
             }
         }},
    };
    Run(cases);
}

// A character's script morphs the vertices its index list names: indices
// [2 0] give form entry 0 to vertex 2 and entry 1 to vertex 0; vertices 1
// and 3 keep their positions and normals.
TEST_F(CharacterLookNativesTest, AScriptMorphsTheVerticesItsIndicesName)
{
    // The printed list holds the answer of _AddMorphForm, so the line "form 0" shows both that the
    // call was made from the script and which number it gave back.
    WriteScript("Morph.logo", "_SetMorphIndices \"body\" [2 0]\n"
                              "_Print [\"form \" _AddMorphForm \"body\" [[1 2 3] [4 5 6]] 1]\n"
                              "_RecalcMorph \"body\"\n"
                              "_Print \"morphed\"\n");
    // Marked before the restart, so that a message printed while the script loads would also break
    // the exact comparison of the two lines below.
    const size_t before = Output().size();
    SCRIPT* program = character->Restart(STRING("Morph.logo"));
    ASSERT_NE(program, nullptr) << RawOutput();
    ASSERT_TRUE(program->Run(MainVMThread)) << RawOutput();
    EXPECT_EQ(OutputSince(before), (std::vector<std::string>{"form 0", "morphed"})) << RawOutput();
    qzcMeshStream* body = Stream("body");
    ExpectNear(Position(body, 2), glm::vec3(1, 2, 3));
    ExpectNear(Position(body, 0), glm::vec3(4, 5, 6));
    for (int32_t k : {0, 2})
        ExpectNear(Normal(body, k), glm::vec3(1, 0, 0));
    // Compared exactly: these vertices must still hold the values from SetUp, not values computed
    // back to something close.
    for (int32_t k : {1, 3}) {
        EXPECT_EQ(Position(body, k), glm::vec3(9, 9, 9)) << k;
        EXPECT_EQ(Normal(body, k), glm::vec3(0, 0, 1)) << k;
    }
}

// A set of four indices on a mesh of two vertices writes the two vertices
// and nothing past them; a zero weighted normal sum keeps the normal; a
// node without a stream mesh is left as it is.
TEST_F(CharacterLookNativesTest, BlendsStayInsideTheMeshAndKeepNormalsThatSumToZero)
{
    // The two weights cancel out, which separates positions from normals. Positions are plain
    // weighted sums, not divided by the total weight: vertex 0 gets 0.5 * (2, 0, 0) - 0.5 * (0, 2,
    // 0) = (1, -1, 0). The normals sum to zero, have no direction and must stay as they were.
    const Case cases[] = {
        {"_SetMorphIndices", [](SCENE_ARGS& a) { a.Text(0, "small"); ListArgument(a, 1, "[0 1 2 3]"); }, true, {},
         nullptr},
        {"_AddMorphForm",
         [](SCENE_ARGS& a) { a.Text(0, "small").Number(2, 0.5f); ListArgument(a, 1, "[[2 0 0] [0 4 0] [9 9 9] [9 9 9]]"); },
         true, {}, nullptr},
        {"_AddMorphForm",
         [](SCENE_ARGS& a) { a.Text(0, "small").Number(2, -0.5f); ListArgument(a, 1, "[[0 2 0] [0 0 4] [9 9 9] [9 9 9]]"); },
         true, {}, nullptr},
        {"_RecalcMorph", [](SCENE_ARGS& a) { a.Text(0, "small"); }, true, {},
         [](T& t) {
             qzcMeshStream* mesh = t.Stream("small");
             ASSERT_EQ(mesh->GetVertexCount(), 2);
             ExpectNear(Position(mesh, 0), glm::vec3(1, -1, 0));
             ExpectNear(Position(mesh, 1), glm::vec3(0, 2, -2));
             // Normals (1, 0, 0) at 0.5 and -0.5 sum to zero: kept.
             for (int32_t k = 0; k < 2; ++k)
                 EXPECT_EQ(Normal(mesh, k), glm::vec3(0, 0, 1));
             // 48 bytes are four records of 12, so reading records 2 and 3 below stays inside the
             // stream.
             ASSERT_EQ(mesh->GetNormalSize(), 48);
             for (int32_t k = 2; k < 4; ++k)
                 EXPECT_EQ(Normal(mesh, k), glm::vec3(5, 6, 7));
         }},
        {"_SetMorphIndices", [](SCENE_ARGS& a) { a.Text(0, "tri"); ListArgument(a, 1, "[0 1 2]"); }, true, {},
         nullptr},
        {"_AddMorphForm",
         [](SCENE_ARGS& a) { a.Text(0, "tri").Number(2, 1.0f); ListArgument(a, 1, "[[5 5 5] [5 5 5] [5 5 5]]"); },
         true, {}, nullptr},
        {"_RecalcMorph", [](SCENE_ARGS& a) { a.Text(0, "tri"); }, true, {},
         [](T& t) {
             // The rows accept "tri" and answer true, but its vertices must not move. The y values
             // stay 0, 10 and 20, where the form would have put 5.
             auto* mesh = static_cast<qzcMeshEx*>(static_cast<qzcObject*>(t.Node("tri"))->GetMesh());
             for (int32_t k = 0; k < 3; ++k)
                 EXPECT_EQ(mesh->GetVertex(k).y, 10.0f * float(k));
         }},
    };
    Run(cases);
}

// Takes the fixture because the checks in the case tables are handed only that. Its results are
// compared with ==, which works as the tests use small whole numbers that floats hold exactly.
glm::vec3 TriVertex(T& t, int32_t k)
{
    const qzsPoint3f p = static_cast<qzcMeshEx*>(static_cast<qzcObject*>(t.Node("tri"))->GetMesh())->GetVertex(k);
    return {p.x, p.y, p.z};
}

// The triangle mesh's index table is {0, 1, 0}: pair (1, v) rewrites
// vertices 0 and 2, pair (2, v) vertex 1. "move" adds the value to x;
// "pick" answers the value itself.
TEST_F(CharacterLookNativesTest, TransformVerticesCallsTheFunctionPerVertexOfEachPair)
{
    // Pairs are worked from the end of the list to its start, and a failure does not undo the
    // pairs already done. The expected values therefore add up over the table: vertex 0 goes from
    // 0 to 10 with [1 10 2 100] and to 11 with [7 1 1], and vertex 2 from 2 to 12 and then 13.
    const Case cases[] = {
        {"_TransformVertices",
         [this](SCENE_ARGS& a) { a.Text(0, "nope"); ListArgument(a, 1, "[1 1]"); Function(a, 2, "move"); }, false,
         {"Node doesn't exist!!!!"}, nullptr},
        {"_TransformVertices",
         [this](SCENE_ARGS& a) { a.Text(0, "arm"); ListArgument(a, 1, "[1 1]"); Function(a, 2, "move"); }, false,
         {"Node isn't an editable mesh!!!!"}, nullptr},
        {"_TransformVertices",
         [this](SCENE_ARGS& a) { a.Text(0, "bare"); ListArgument(a, 1, "[1 1]"); Function(a, 2, "move"); }, false,
         {"Node isn't an editable mesh!!!!"}, nullptr},
        {"_TransformVertices",
         [this](SCENE_ARGS& a) { a.Text(0, "tri"); ListArgument(a, 1, "[1 1]"); Function(a, 2, "three"); }, false,
         {"function doesn't take enough parameters!!!!"}, nullptr},
        {"_TransformVertices", [](SCENE_ARGS& a) { a.Text(0, "tri"); ListArgument(a, 1, "[1 1]"); a.Number(2, 1.0f); },
         false, {}, nullptr},
        {"_TransformVertices",
         [this](SCENE_ARGS& a) { a.Text(0, "tri"); ListArgument(a, 1, "[1 10 2 100]"); Function(a, 2, "move"); },
         true, {},
         [](T& t) {
             // "move" answers a list for each vertex, but none of these may be left behind as the
             // answer of the row itself.
             EXPECT_EQ(MainVMThread->result.type, TYPE_NONE);
             EXPECT_EQ(TriVertex(t, 0), glm::vec3(10, 0, 0));
             // Pair (2, 100) means base index 1, as pairs count from 1: 1 + 100 = 101, with y and
             // z unchanged.
             EXPECT_EQ(TriVertex(t, 1), glm::vec3(101, 10, 0));
             EXPECT_EQ(TriVertex(t, 2), glm::vec3(12, 20, 0));
         }},
        // An index that is not a number: the last pair fails first.
        {"_TransformVertices",
         [this](SCENE_ARGS& a) { a.Text(0, "tri"); ListArgument(a, 1, "[1 10 \"x\" 5]"); Function(a, 2, "move"); },
         false, {}, [](T& t) { EXPECT_EQ(TriVertex(t, 0), glm::vec3(10, 0, 0)); }},
        // An odd count: the pair from the end is done, the lone first item fails.
        {"_TransformVertices",
         [this](SCENE_ARGS& a) { a.Text(0, "tri"); ListArgument(a, 1, "[7 1 1]"); Function(a, 2, "move"); }, false,
         {},
         [](T& t) {
             EXPECT_EQ(TriVertex(t, 0), glm::vec3(11, 0, 0));
             EXPECT_EQ(TriVertex(t, 2), glm::vec3(13, 20, 0));
         }},
        // The last pair answers a list, the first a number: vertex 1 stays rewritten.
        {"_TransformVertices",
         [this](SCENE_ARGS& a) { a.Text(0, "tri"); ListArgument(a, 1, "[1 5 2 [7 8 9]]"); Function(a, 2, "pick"); },
         false, {"Function must return a list type [ x y z ] !!!!"},
         [](T& t) {
             // Pair (2, [7 8 9]) runs first and its list is taken as the new position. Pair (1, 5)
             // then answers the number 5, which stops the call before vertices 0 and 2 change.
             EXPECT_EQ(TriVertex(t, 1), glm::vec3(7, 8, 9));
             EXPECT_EQ(TriVertex(t, 0), glm::vec3(11, 0, 0));
             EXPECT_EQ(TriVertex(t, 2), glm::vec3(13, 20, 0));
         }},
        // A stream mesh through its own index table.
        {"_TransformVertices",
         [this](SCENE_ARGS& a) { a.Text(0, "shapeA"); ListArgument(a, 1, "[1 1]"); Function(a, 2, "move"); }, true,
         {}, [](T& t) { ExpectNear(Position(t.Stream("shapeA"), 3), glm::vec3(5, 4, 4)); }},
    };
    // NewStreamMesh makes no index table, so it is added here, before the cases run.
    qzcMeshStream* stream = Stream("shapeA");
    stream->AllocBaseIndices();
    // Pair (1, 1) looks for base index 0, which only vertex 3 has, so (4, 4, 4) becomes (5, 4, 4).
    // Using the pair's number as a vertex index would move another vertex.
    const uint32_t table[] = {5, 5, 5, 0};
    for (int32_t k = 0; k < 4; ++k)
        stream->GetBaseIndices()[k] = table[k];
    Run(cases);
}

} // namespace
