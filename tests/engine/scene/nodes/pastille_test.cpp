// Pastilles: defaults, chunks, copy, the sphere and the managed texture.
#include "engine/scene/materials/material_ads.h"
#include "tests/engine/scene/materials/material_fixtures.h"

namespace {

using PastilleTest = SceneTest;
using PastilleGfxTest = MaterialGfxTest;

} // namespace

TEST_F(PastilleTest, ANewPastilleHasItsDefaults)
{
    qztPtr<qzcPastille> p(New<qzcPastille>());
    // The hand-built file further down asks for a pastille record by this same number, so a
    // changed id breaks that test as well.
    EXPECT_EQ(p->Class()->id, 71u);
    EXPECT_STREQ(p->Class()->name, "Pastille");
    EXPECT_TRUE(qzIsKindOf(p->Class(), qzCLASS_Object));
    EXPECT_EQ(p->GetRadius(), 50.0f);
    EXPECT_EQ(p->GetLength(), 20.0f);
    EXPECT_EQ(p->GetTexture(), nullptr);
}

TEST_F(PastilleTest, ChunksFollowTheObjectsAndTheTextureOnlyWhenSet)
{
    qztPtr<qzcPastille> p(New<qzcPastille>());
    p->SetRadius(7.5f);
    // A negative length is accepted as it stands: -2 is stored, written and read back without
    // being clamped.
    p->SetLength(-2.0f);
    std::vector<ChunkBytes> chunks = TopChunks(SaveToBytes(p));
    std::vector<std::string> tags = Tags(chunks);
    // The next line steps back two places from the end, which is undefined on a shorter list, so
    // the test has to stop here. It compares from the end because other chunks may come before the
    // pastille's own.
    ASSERT_GE(tags.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(tags.end() - 2, tags.end()), (std::vector<std::string>{"radi", "leng"}));
    EXPECT_EQ(BodyOf(chunks, "text"), "<none>");
    EXPECT_EQ(BodyOf(chunks, "radi"), Floats({7.5f}));
    EXPECT_EQ(BodyOf(chunks, "leng"), Floats({-2.0f}));

    qztPtr<qzcTexture> t = MakeTexture("decal");
    qztPtr<qzcMaterialADST1> m(New<qzcMaterialADST1>());
    p->SetTexture(t);
    p->SetMesh(New<qzcBaseMesh>());
    p->GetMaterials().add(m.get());
    chunks = TopChunks(SaveToBytes(p));
    tags = Tags(chunks);
    ASSERT_GE(tags.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(tags.end() - 5, tags.end()),
              (std::vector<std::string>{"mesh", "mtl ", "text", "radi", "leng"}));

    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(p));
    ASSERT_NE(loaded.get(), nullptr);
    qzcPastille* back = static_cast<qzcPastille*>(loaded.get());
    EXPECT_EQ(back->GetRadius(), 7.5f);
    EXPECT_EQ(back->GetLength(), -2.0f);
    ASSERT_NE(back->GetTexture(), nullptr);
    EXPECT_STREQ(back->GetTexture()->GetName(), "decal");
    EXPECT_EQ(back->GetMaterials().size(), 1);
    // Comparing whole saves also catches a difference in something the checks above do not read.
    EXPECT_EQ(SaveToBytes(loaded), SaveToBytes(p));
}

TEST_F(PastilleTest, ATextureChunkOfAnotherKindIsLeftOut)
{
    SceneFileBuilder file;
    const int32_t target = file.Add(46);  // a texture, but not a bitmap texture
    const int32_t p = file.Add(71);
    // "radi" follows the refused "text", so the radius of 3 shows that the load goes on past it.
    file.Chunk(p, "text", Words({uint32_t(target)})).Chunk(p, "radi", Floats({3.0f}));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_NE(loaded.get(), nullptr);
    EXPECT_EQ(static_cast<qzcPastille*>(loaded.get())->GetTexture(), nullptr);
    EXPECT_EQ(static_cast<qzcPastille*>(loaded.get())->GetRadius(), 3.0f);
    // The whole list of complaints is compared, so an extra one fails the test too.
    EXPECT_EQ(Complaints(log),
              std::vector<std::string>{WarningLine("qzcPastille::LoadChunk -> object of class \"TextureRender\" left out\n")});
}

TEST_F(PastilleTest, TheSphereSitsAtTheOriginWithThePastillesRadius)
{
    qztPtr<qzcNode> parent(New<qzcNode>());
    qzcPastille* p = New<qzcPastille>();
    p->Link(parent);
    p->SetRadius(4.0f);
    p->SetXformTM(Transform(0.0f, 3.0f, 1.0f, 2.0f, 3.0f));
    // The parent's offset of 10 and the pastille's own 1 add up to the expected x of 11. The scale
    // of 3 on the pastille must leave the radius at 4.
    parent->SetXformTM(Transform(0.0f, 1.0f, 10.0f, 0.0f, 0.0f));
    parent->Update(0);
    EXPECT_EQ(p->GetBoundingSphere().center.x, 11.0f);
    EXPECT_EQ(p->GetBoundingSphere().center.y, 2.0f);
    EXPECT_EQ(p->GetBoundingSphere().center.z, 3.0f);
    EXPECT_EQ(p->GetBoundingSphere().radius, 4.0f);  // not scaled
    p->SetRadius(9.0f);
    parent->Update(0);  // nothing moved: the sphere stays
    EXPECT_EQ(p->GetBoundingSphere().radius, 4.0f);
}

TEST_F(PastilleTest, CopiesShareTheTextureAndKeepRadiusAndLength)
{
    qztPtr<qzcPastille> p(New<qzcPastille>());
    qztPtr<qzcTexture> t = MakeTexture("decal");
    p->SetTexture(t);
    p->SetRadius(1.5f);
    p->SetLength(2.5f);
    qztPtr<qzcPastille> copy(static_cast<qzcPastille*>(p->Copy()));
    ASSERT_NE(copy.get(), nullptr);
    // The pointers are compared, so a duplicate texture with the same name would fail.
    EXPECT_EQ(copy->GetTexture(), t.get());
    EXPECT_EQ(copy->GetRadius(), 1.5f);
    EXPECT_EQ(copy->GetLength(), 2.5f);
}

TEST_F(PastilleGfxTest, OpeningTakesTheManagedTextureAndSkipsMaterialsAndMesh)
{
    qztPtr<qzcTexture> managed = MakeTexture("decal");
    ASSERT_EQ(gfx->AddTexture(managed), managed.get());
    qztPtr<qzcPastille> p(New<qzcPastille>());
    // Same name as the managed texture but another object, so the pointer check below can tell
    // which of the two the pastille ends up with.
    qztPtr<qzcTexture> own = MakeTexture("decal");
    p->SetTexture(own);
    qztPtr<qzcMaterialADST1> m(New<qzcMaterialADST1>());
    p->GetMaterials().add(m.get());
    p->SetMesh(New<qzcBaseMesh>());
    // The list is static and may hold entries from earlier work; cleared here, it shows what
    // InitGfxRT alone opens.
    CountingTwin::opened.clear();
    EXPECT_EQ(p->InitGfxRT(0, nullptr), qzOK);
    EXPECT_EQ(p->GetTexture(), managed.get());
    // The order counts: the texture is opened before the pastille that uses it. The material, the
    // mesh and the replaced texture must not appear.
    EXPECT_EQ(CountingTwin::opened, (std::vector<void*>{managed.get(), p.get()}));

    // A texture the manager does not hold yet joins it.
    qztPtr<qzcPastille> q(New<qzcPastille>());
    qztPtr<qzcTexture> fresh = MakeTexture("other");
    q->SetTexture(fresh);
    EXPECT_EQ(q->InitGfxRT(0, nullptr), qzOK);
    EXPECT_EQ(q->GetTexture(), fresh.get());
    EXPECT_EQ(gfx->FindTexture("other"), fresh.get());
}
