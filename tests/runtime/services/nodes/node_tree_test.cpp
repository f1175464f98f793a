// Node-tree save streams: the bytes of the layout written out here from its
// rules, a save restored into a second copy of the scene (matrices, flags,
// parents, materials and textures, and the same bytes saved again),
// created nodes, texture slots a material does not have, and damaged
// streams, each refused with a message and without a change.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/services/nodes/node_search.h"
#include "runtime/services/nodes/node_tree.h"
#include "runtime/base/text/string16.h"
#include "tests/support/capture_log.h"
#include "tests/support/test_renderer.h"

namespace {

using BYTES = std::vector<uint8_t>;

// The stream form written by hand: tags as their characters in reverse,
// little-endian numbers, strings with their 0.
class EXPECTED {
public:
    EXPECTED& Tag(const char* four)
    {
        for (int i = 3; i >= 0; --i)
            bytes.push_back(uint8_t(four[i]));
        return *this;
    }
    EXPECTED& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    EXPECTED& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    EXPECTED& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    EXPECTED& Str(const char* text)
    {
        bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
        return *this;
    }
    EXPECTED& Matrix(const qzsMatrix3x4& m)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                F32(m.m[r][c]);
        return *this;
    }
    EXPECTED& Colour(const qzsColor32& c) { return F32(c.a).F32(c.r).F32(c.g).F32(c.b); }
    BYTES bytes;
};

// The scene the tests save and restore: built the same way each time.
//   scene
//   +- door     object, materials "paint" (3 slots), "handle" (1 slot)
//   |  +- hinge plain node
//   +- lamp     light
//   crate       object without materials, linked nowhere
struct SCENE {
    qztPtr<qzcScene> root;
    qztPtr<qzcObject> door, crate;
    qztPtr<qzcNode> hinge, lamp;
    qztPtr<qzcMaterial> paint, handle;
    qztPtrArray<qzcNode> list;

    template <class T>
    static qztPtr<T> Make(uint32_t classId, const char* name)
    {
        qztPtr<T> object(static_cast<T*>(qzCreate(classId)));
        object->SetName(name);
        return object;
    }

    explicit SCENE(uint32_t handleClass = qzCLASS_MaterialADST1)
    {
        root = Make<qzcScene>(qzCLASS_Scene, "scene");
        door = Make<qzcObject>(qzCLASS_Object, "door");
        crate = Make<qzcObject>(qzCLASS_Object, "crate");
        hinge = Make<qzcNode>(qzCLASS_Node, "hinge");
        lamp = Make<qzcNode>(qzCLASS_LightOmni, "lamp");
        paint = Make<qzcMaterial>(qzCLASS_MaterialADST3, "paint");
        handle = Make<qzcMaterial>(handleClass, "handle");
        door->Link(root.get());
        hinge->Link(door.get());
        lamp->Link(root.get());
        door->GetMaterials().add(paint.get());
        door->GetMaterials().add(handle.get());
        for (qzcNode* node : {static_cast<qzcNode*>(door.get()), hinge.get(), lamp.get(),
                              static_cast<qzcNode*>(crate.get())})
            list.add(node);
        root->Update(0);
    }
    ~SCENE()
    {
        // The links hold no cycle: dropping the list and the handles frees all.
        crate->Unlink();
        list.clear();
    }
};

BYTES Save(const qztPtrArray<qzcNode>& list, qzcNode* root)
{
    IO_MEM io;
    EXPECT_TRUE(SaveNodeTree(io, list, root));
    return BYTES(io.GetData(), io.GetData() + io.GetSize());
}

bool Load(const BYTES& bytes, const qztPtrArray<qzcNode>& list, qzcNode* root)
{
    IO_MEM_EXTERNAL io(bytes.data(), uint32_t(bytes.size()), false);
    return LoadNodeTree(io, list, root);
}

qzsMatrix3x4 Placed(float angle, float x, float y, float z)
{
    qzsMatrix3x4 m(1.0f);
    m.setRotationZ(angle);
    m.o().set(x, y, z);
    return m;
}

class NodeTreeTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        test_renderer::Install();
        qzsGfxInfo info;
        ASSERT_EQ(qzInitRenderer(qzRENDERER_REGISTERED, info), qzOK);
        for (const char* name : {"wood", "metal", "rust"}) {
            qztPtr<qzcBaseTexture> texture(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
            texture->SetName(name);
            qzGetGfxHandle()->AddTexture(texture.get());
            textures.push_back(texture);
        }
    }
    void TearDown() override
    {
        textures.clear();
        qzReleaseRenderer();
        EngineTest::TearDown();
        test_renderer::Uninstall();
    }

    qzcBaseTexture* Texture(const char* name) { return qzGetGfxHandle()->FindTexture(name); }

    std::vector<qztPtr<qzcBaseTexture>> textures;
};

TEST_F(NodeTreeTest, TheStreamHoldsEachRecordInItsLayout)
{
    SCENE s;
    s.door->SetXformTM(Placed(0.5f, 1.0f, 2.0f, 3.0f));
    s.door->SetFlags(qzFlags(0x0000000Du));
    s.paint->SetTexture(Texture("wood"), 0);
    s.paint->SetTexture(Texture("rust"), 2);
    s.paint->SetTextureAddressU(qzTEXADDR_CLAMP, 2);
    s.paint->SetTextureAddressV(qzTEXADDR_MIRROR, 2);
    s.paint->SetFlags(qzFlags(qzMATERIAL_SORTED | qzMATERIAL_TWO_SIDED | 0x40u));
    s.paint->SetBlendingOperator(qzBLENDOP_MAX);
    s.paint->SetPunchThroughBias(0.125f);
    s.handle->SetFlags(qzFlags(qzMATERIAL_UNLIT | qzMATERIAL_TRANSPARENT));

    EXPECTED e;
    // door: under the scene root, two material records.
    e.Tag("NODE").Str("door").Matrix(s.door->GetXformTM()).U32(0x0000000Du).Tag("SCNE");
    e.Tag("YMAT").Str("paint").Colour(s.paint->GetAmbient()).Colour(s.paint->GetDiffuse()).Colour(s.paint->GetSpecular());
    e.U32(qzMATERIAL_SORTED | qzMATERIAL_TWO_SIDED | 0x40u).U32(qzBLENDOP_MAX);
    e.F32(s.paint->GetGlossiness()).F32(s.paint->GetOpacity()).F32(0.125f).F32(s.paint->GetSpecularLevel());
    e.U32(1).U32(1).U32(0).U32(1);
    e.Tag("TEXT").U8(0).Str("wood").U32(s.paint->GetTextureAddressU(0)).U32(s.paint->GetTextureAddressV(0));
    e.Tag("TEXT").U8(2).Str("rust").U32(qzTEXADDR_CLAMP).U32(qzTEXADDR_MIRROR);
    e.Tag("END_");
    e.Tag("YMAT").Str("handle").Colour(s.handle->GetAmbient()).Colour(s.handle->GetDiffuse()).Colour(s.handle->GetSpecular());
    e.U32(qzMATERIAL_UNLIT | qzMATERIAL_TRANSPARENT).U32(s.handle->GetBlendingOperator());
    e.F32(s.handle->GetGlossiness()).F32(s.handle->GetOpacity()).F32(s.handle->GetPunchThroughBias());
    e.F32(s.handle->GetSpecularLevel()).U32(0).U32(0).U32(1).U32(0);
    e.Tag("END_").Tag("END_");
    // hinge: under a listed node.
    e.Tag("NODE").Str("hinge").Matrix(qzMatrix3x4Identity()).U32(s.hinge->GetFlags().getField(~0u));
    e.Tag("YPAR").Str("door").Tag("NMAT").Tag("END_");
    // lamp: a light under the root.
    e.Tag("NODE").Str("lamp").Matrix(qzMatrix3x4Identity()).U32(s.lamp->GetFlags().getField(~0u));
    e.Tag("SCNE").Tag("NMAT").Tag("END_");
    // crate: an object without materials, linked nowhere.
    e.Tag("NODE").Str("crate").Matrix(qzMatrix3x4Identity()).U32(s.crate->GetFlags().getField(~0u));
    e.Tag("NPAR").Tag("END_");
    e.Tag("END_");
    EXPECT_EQ(Save(s.list, s.root.get()), e.bytes);

    // Without a scene root the door hangs under no listed node.
    const BYTES noRoot = Save(s.list, nullptr);
    EXPECTED start;
    start.Tag("NODE").Str("door").Matrix(s.door->GetXformTM()).U32(0x0000000Du).Tag("NPAR").Tag("YMAT");
    ASSERT_GT(noRoot.size(), start.bytes.size());
    EXPECT_TRUE(std::equal(start.bytes.begin(), start.bytes.end(), noRoot.begin()));
}

TEST_F(NodeTreeTest, AFreshCopyOfTheSceneTakesBackEverythingSaved)
{
    SCENE a, b;
    // Scripts moved, reparented and repainted the first copy.
    a.door->SetXformTM(Placed(1.25f, 4.0f, -2.0f, 0.5f));
    a.door->SetFlags(qzFlags(0x0000000Cu));
    a.hinge->SetXformTM(Placed(-0.5f, 0.0f, 1.0f, 0.0f));
    a.hinge->Link(a.lamp.get());
    a.lamp->SetXformTM(Placed(0.0f, 0.0f, 0.0f, 10.0f));
    a.lamp->Unlink();
    a.crate->Link(a.root.get());
    a.paint->SetAmbient(qzsColor32(0.1f, 0.2f, 0.3f, 0.4f));
    a.paint->SetDiffuse(qzsColor32(0.5f, 0.6f, 0.7f, 0.8f));
    a.paint->SetSpecular(qzsColor32(0.9f, 1.0f, 0.25f, 0.75f));
    a.paint->SetFlags(qzFlags(qzMATERIAL_SORTED | qzMATERIAL_PUNCH_THROUGH));
    a.paint->SetBlendingOperator(qzBLENDOP_SUBTRACT);
    a.paint->SetPunchThroughBias(0.5f);
    a.paint->SetTexture(Texture("metal"), 0);
    a.paint->SetTexture(Texture("rust"), 2);
    a.paint->SetTextureAddressU(qzTEXADDR_BORDER, 0);
    a.paint->SetTextureAddressV(qzTEXADDR_MIRRORONCE, 2);
    a.handle->SetFlags(qzFlags(qzMATERIAL_UNLIT | qzMATERIAL_TWO_SIDED));
    a.handle->SetTexture(Texture("wood"), 0);
    b.paint->SetTexture(Texture("wood"), 1);

    // The renderer moved on since the materials last changed.
    qzGetGfxHandle()->Render(b.root.get(), nullptr);
    const uint32_t frame = qzGetGfxHandle()->GetFrame();
    ASSERT_NE(b.paint->GetFrame(), frame);

    const BYTES saved = Save(a.list, a.root.get());
    ASSERT_TRUE(Load(saved, b.list, b.root.get()));

    for (int n = 0; n < b.list.size(); ++n) {
        qzcNode* restored = b.list[n];
        qzcNode* original = a.list[n];
        SCOPED_TRACE(restored->GetName());
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(restored->GetXformTM().m[r][c], original->GetXformTM().m[r][c]);
        EXPECT_EQ(restored->GetFlags().getField(~0u), original->GetFlags().getField(~0u));
        const char* parent = restored->GetParent() ? restored->GetParent()->GetName() : nullptr;
        const char* expected = original->GetParent() ? original->GetParent()->GetName() : nullptr;
        EXPECT_STREQ(parent ? parent : "(none)", expected ? expected : "(none)");
    }
    EXPECT_EQ(b.lamp->GetParent(), nullptr);
    EXPECT_EQ(b.hinge->GetParent(), b.lamp.get());
    EXPECT_EQ(b.crate->GetParent(), b.root.get());
    // The final update placed the children of the scene root.
    EXPECT_EQ(b.door->GetObjectTM().o(), qzsPoint3f(4.0f, -2.0f, 0.5f));

    EXPECT_EQ(b.paint->GetAmbient().r, 0.1f);
    EXPECT_EQ(b.paint->GetDiffuse().g, 0.6f);
    EXPECT_EQ(b.paint->GetSpecular().b, 0.25f);
    EXPECT_EQ(b.paint->GetFlags().getField(~0u), a.paint->GetFlags().getField(~0u));
    EXPECT_EQ(b.paint->GetBlendingOperator(), qzBLENDOP_SUBTRACT);
    EXPECT_EQ(b.paint->GetPunchThroughBias(), 0.5f);
    EXPECT_EQ(b.paint->GetTexture(0), Texture("metal"));
    EXPECT_EQ(b.paint->GetTexture(2), Texture("rust"));
    // Slot 1 held no texture in the save: the copy keeps its own.
    EXPECT_EQ(b.paint->GetTexture(1), Texture("wood"));
    EXPECT_EQ(b.paint->GetTextureAddressU(0), qzTEXADDR_BORDER);
    EXPECT_EQ(b.paint->GetTextureAddressV(2), qzTEXADDR_MIRRORONCE);
    EXPECT_EQ(b.paint->GetFrame(), frame);
    EXPECT_FALSE(b.handle->IsLit());
    EXPECT_TRUE(b.handle->IsTwoSided());
    EXPECT_EQ(b.handle->GetTexture(0), Texture("wood"));

    // Saved again, the copy gives the same bytes.
    b.paint->SetTexture(nullptr, 1);
    EXPECT_EQ(Save(b.list, b.root.get()), saved);
}

TEST_F(NodeTreeTest, TexturesOutsideTheManagerOrTheMaterialsSlotsChangeNothing)
{
    // The save's handle has three slots; the copy's has one.
    SCENE a(qzCLASS_MaterialADST3), b(qzCLASS_MaterialADST1);
    qztPtr<qzcBaseTexture> unmanaged(static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture)));
    unmanaged->SetName("unmanaged");
    a.paint->SetTexture(unmanaged.get(), 0);
    a.handle->SetTexture(Texture("metal"), 2);
    a.handle->SetTextureAddressU(qzTEXADDR_CLAMP, 2);
    b.paint->SetTexture(Texture("wood"), 0);
    b.handle->SetTexture(Texture("rust"), 0);
    ASSERT_TRUE(Load(Save(a.list, a.root.get()), b.list, b.root.get()));
    EXPECT_EQ(b.paint->GetTexture(0), Texture("wood"));
    // Slot 2 is none of the one-slot material's: its slot 0 keeps its own.
    EXPECT_EQ(b.handle->GetTexture(0), Texture("rust"));
    EXPECT_EQ(b.handle->GetTextureAddressU(0), a.handle->GetTextureAddressU(0));
}

TEST_F(NodeTreeTest, NamesNotListedGetNewObjectsThatLiveWhereTheyAreLinked)
{
    SCENE a, b;
    a.crate->Link(a.root.get());
    qztPtr<qzcNode> loose = SCENE::Make<qzcNode>(qzCLASS_Node, "loose");
    qztPtrArray<qzcNode> saved;
    for (qzcNode* node : {static_cast<qzcNode*>(a.crate.get()), loose.get(), a.hinge.get()})
        saved.add(node);
    a.hinge->Link(a.crate.get());
    // The copy lists only the hinge: "crate" and "loose" are made anew.
    qztPtrArray<qzcNode> listed;
    listed.add(b.hinge.get());
    ASSERT_TRUE(Load(Save(saved, a.root.get()), listed, b.root.get()));
    qzcBaseNode* made = FindNodeByName(b.root.get(), STRING("crate"));
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, b.crate.get());
    EXPECT_TRUE(IsDrawableObject(made));
    EXPECT_EQ(made->GetParent(), b.root.get());
    EXPECT_EQ(FindNodeByName(b.root.get(), STRING("loose")), nullptr);
    // The hinge's parent is not listed in the copy: it stays where it was.
    EXPECT_EQ(b.hinge->GetParent(), b.door.get());
    loose = nullptr;
}

// A valid stream with one change, found by searching its bytes.
BYTES Patched(BYTES bytes, const BYTES& from, const BYTES& to)
{
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end());
    if (at == bytes.end())
        return bytes;
    const size_t offset = size_t(at - bytes.begin());
    bytes.erase(at, at + long(from.size()));
    bytes.insert(bytes.begin() + long(offset), to.begin(), to.end());
    return bytes;
}

BYTES Of(const EXPECTED& e) { return e.bytes; }

TEST_F(NodeTreeTest, DamagedStreamsAreRefusedWithAMessageAndChangeNothing)
{
    SCENE a, b;
    a.door->SetXformTM(Placed(0.75f, 1.0f, 1.0f, 1.0f));
    a.hinge->Link(a.root.get());
    a.paint->SetTexture(Texture("metal"), 0);
    a.paint->SetFlags(qzFlags(qzMATERIAL_SORTED));
    const BYTES good = Save(a.list, a.root.get());
    const BYTES before = Save(b.list, b.root.get());
    const int children = b.root->GetChildCount();

    struct CASE {
        const char* what;
        BYTES bytes;
        const char* why;  // in the message
    };
    const char* const kUnexpected = "an unexpected tag";
    std::vector<CASE> cases = {
        {"unknown top-level tag", Patched(good, Of(EXPECTED().Tag("NODE").Str("hinge")), Of(EXPECTED().Tag("NOPE").Str("hinge"))),
         kUnexpected},
        {"unknown tag in a node", Patched(good, Of(EXPECTED().Tag("NMAT")), Of(EXPECTED().Tag("XMAT"))), kUnexpected},
        {"unknown tag in a material", Patched(good, Of(EXPECTED().Tag("TEXT")), Of(EXPECTED().Tag("TEXX"))), kUnexpected},
        {"blend operator out of range",
         Patched(good, Of(EXPECTED().U32(qzMATERIAL_SORTED).U32(qzBLENDOP_ADD)),
                 Of(EXPECTED().U32(qzMATERIAL_SORTED).U32(9))),
         "blend operator 9 out of range"},
        {"address mode out of range",
         Patched(good, Of(EXPECTED().Str("metal").U32(qzTEXADDR_WRAP)), Of(EXPECTED().Str("metal").U32(0))),
         "texture address mode out of range"},
        {"name without its end", Patched(good, Of(EXPECTED().Str("hinge")), BYTES(300, 'h')),
         "a name that does not end within 260 bytes"},
    };
    // The light's record carries a well-formed material record in place
    // of its 'NMAT'.
    {
        EXPECTED material;
        material.Tag("SCNE").Tag("YMAT").Str("paint");
        for (int i = 0; i < 12; ++i)
            material.F32(0.0f);
        material.U32(0).U32(qzBLENDOP_ADD).F32(0).F32(0).F32(0).F32(0).U32(1).U32(0).U32(0).U32(0).Tag("END_");
        material.Tag("END_").Tag("NODE").Str("crate");
        cases.push_back({"material record for a light",
                         Patched(good, Of(EXPECTED().Tag("SCNE").Tag("NMAT").Tag("END_").Tag("NODE").Str("crate")),
                                 material.bytes),
                         "a material record for \"lamp\", which is not a drawable object"});
    }
    // Every cut of the good stream short of its end.
    for (size_t n = 0; n < good.size(); n += 7)
        cases.push_back({"cut", BYTES(good.begin(), good.begin() + long(n)), nullptr});
    cases.push_back({"cut inside the last tag", BYTES(good.begin(), good.end() - 1), "the stream ends inside a record"});

    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Load(c.bytes, b.list, b.root.get()));
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("LoadNodeTree -> damaged node tree, nothing restored: "), std::string::npos) << message;
        if (c.why) {
            EXPECT_NE(message.find(c.why), std::string::npos) << message;
        }
        EXPECT_EQ(Save(b.list, b.root.get()), before);
        EXPECT_EQ(b.root->GetChildCount(), children);
    }
    // The good stream itself loads.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Load(good, b.list, b.root.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(b.hinge->GetParent(), b.root.get());
}

// The final update of a load costs the branches of the scene root that hold
// a restored node, not the whole scene (a scene of many characters loads a
// node tree per character): every restored node ends at its parent's place
// plus its own, while a branch holding none keeps the world matrix of its
// last update. A root that moved since its last update makes the load
// update the whole scene. The places are worked out here from the
// translations alone (no rotation anywhere).
TEST_F(NodeTreeTest, ALoadUpdatesTheBranchesItRestoresAndTheWholeSceneWhenTheRootMoved)
{
    struct PLACE {
        float x, y, z;
    };
    const auto at = [](const qzcNode& node) {
        const qzsMatrix3x4& world = node.GetNodeTM();
        return PLACE{world.o().x, world.o().y, world.o().z};
    };
    const auto expectAt = [&](const qzcNode& node, PLACE want, const char* what) {
        const PLACE got = at(node);
        EXPECT_FLOAT_EQ(got.x, want.x) << what;
        EXPECT_FLOAT_EQ(got.y, want.y) << what;
        EXPECT_FLOAT_EQ(got.z, want.z) << what;
    };
    SCENE saved;
    saved.door->SetXformTM(Placed(0.0f, 1.0f, 2.0f, 3.0f));
    saved.hinge->SetXformTM(Placed(0.0f, 4.0f, 0.0f, 0.0f));
    const BYTES bytes = Save(saved.list, saved.root.get());
    for (const bool rootMoved : {false, true}) {
        SCOPED_TRACE(rootMoved ? "the root moved" : "the root stood still");
        SCENE restored;
        // A branch without a listed node, moved since the last update.
        qztPtr<qzcNode> statue = SCENE::Make<qzcNode>(qzCLASS_Node, "statue");
        statue->Link(restored.root.get());
        restored.root->Update(0);
        statue->SetXformTM(Placed(0.0f, 7.0f, 8.0f, 9.0f));
        const float lift = rootMoved ? 1.0f : 0.0f;
        if (rootMoved)
            restored.root->SetXformTM(Placed(0.0f, 0.0f, 0.0f, lift));

        ASSERT_TRUE(Load(bytes, restored.list, restored.root.get()));
        expectAt(*restored.door, {1.0f, 2.0f, 3.0f + lift}, "door");
        expectAt(*restored.hinge, {5.0f, 2.0f, 3.0f + lift}, "hinge");
        expectAt(*restored.lamp, {0.0f, 0.0f, lift}, "lamp");
        if (rootMoved)
            expectAt(*statue, {7.0f, 8.0f, 9.0f + lift}, "statue");
        else
            expectAt(*statue, {0.0f, 0.0f, 0.0f}, "statue");
        statue->Unlink();
    }
}

} // namespace
