// Materials and shader descriptions in chunk files: the chunks each kind
// writes, round trips inside scene files, the blend-value and older
// map-info rules of loading, and bad chunks.
#include <algorithm>
#include <string>

#include "engine/scene/materials/material_ads.h"
#include "engine/scene/materials/material_shader.h"
#include "tests/engine/scene/materials/material_fixtures.h"

namespace {

using MaterialFileTest = SceneTest;
using B = SceneFileBuilder;

// The four bytes of reference -1, which stands for no object.
const std::string kNone = Words({0xFFFFFFFFu});

// Names are stored with their closing zero, so "m" makes a body of two bytes. The zero is added as
// a character because building the string from a C string stops before it.
std::string Name(const char* name) { return std::string(name) + '\0'; }

// The material chunks every kind writes first, from the values given.
std::vector<ChunkBytes> MaterialChunks(const char* name, uint32_t flags, uint32_t op, uint32_t src, uint32_t dst,
                                        float bias)
{
    // A null name leaves the name chunk out altogether, while an empty string would still expect
    // one with a single zero byte.
    std::vector<ChunkBytes> chunks;
    if (name)
        chunks.push_back({"name", Name(name)});
    chunks.push_back({"flag", Words({flags})});
    chunks.push_back({"blop", Words({op})});
    chunks.push_back({"srcb", Words({src})});
    chunks.push_back({"dstb", Words({dst})});
    chunks.push_back({"ptbi", Floats({bias})});
    return chunks;
}

void ExpectChunks(const std::vector<ChunkBytes>& actual, const std::vector<ChunkBytes>& expected,
                  const std::string& what)
{
    // Equal tag lists also mean equal lengths, so the loop may index both lists. A mismatch leaves
    // only this helper, and the calling test goes on with its next check.
    ASSERT_EQ(Tags(actual), Tags(expected)) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i].body, expected[i].body) << what << " chunk " << expected[i].tag;
}

} // namespace

TEST_F(MaterialFileTest, TheBaseWritesItsBlendStateAndNameOnlyWhenNamed)
{
    qztPtr<qzcMaterial> m(static_cast<qzcMaterial*>(qzCreate(qzCLASS_Material)));
    // A new material already writes its whole blend state: operator 1, source 5, target 6 and bias
    // 0.25. Only the name is missing until one is set.
    ExpectChunks(TopChunks(SaveToBytes(m)), MaterialChunks(nullptr, 0, 1, 5, 6, 0.25f), "new");
    m->SetName("m");
    m->SetFlags(qzFlags(0xC4));
    // The chunks hold the plain numbers of these enum values: 3 for the operator, 2 for the source
    // and 12 for the target, as expected below.
    m->SetBlendingOperator(qzBLENDOP_REVSUBTRACT);
    m->SetSourceBlendMode(qzBLEND_ONE);
    m->SetTargetBlendMode(qzBLEND_BOTHSRCALPHA);
    m->SetPunchThroughBias(0.5f);
    ExpectChunks(TopChunks(SaveToBytes(m)), MaterialChunks("m", 0xC4, 3, 2, 12, 0.5f), "changed");
}

TEST_F(MaterialFileTest, AdsKindsWriteColoursAndEverySlotWithoutEmptyTextureReferences)
{
    struct Row {
        uint32_t id;
        int32_t slots;
    };
    const char* slotTags[3][3] = {{"text", "addu", "addv"}, {"tex2", "adu2", "adv2"}, {"tex3", "adu3", "adv3"}};
    // Each row pairs a class id with its number of texture slots, two ids for each number. The
    // slot count decides how many address chunks must appear.
    for (const Row& row : {Row{50, 1}, Row{52, 1}, Row{57, 2}, Row{61, 2}, Row{59, 3}, Row{63, 3}}) {
        qztPtr<qzcMaterial> m(static_cast<qzcMaterial*>(qzCreate(row.id)));
        m->SetName("ads");
        m->SetAmbient(qzsColor32(0.1f, 0.2f, 0.3f, 0.0f));
        m->SetSpecularLevel(0.4f);
        m->SetDiffuse(qzsColor32(0.5f, 0.6f, 0.7f, 0.8f));
        m->SetSpecular(qzsColor32(0.9f, 1.0f, 0.25f, 0.0f));
        m->SetGlossiness(0.125f);
        qztPtr<qzcTexture> first = MakeTexture("first");
        m->SetTexture(first, 0);  // the other slots stay empty
        for (int32_t s = 0; s < row.slots; ++s) {
            // The addresses differ by slot and by direction: slot 0 gets 2 and 3, slot 2 gets 4
            // and 5. Mixing up slots, or U and V within a slot, changes a body.
            m->SetTextureAddressU(qzTexAddr(2 + s), s);
            m->SetTextureAddressV(qzTexAddr(3 + s), s);
        }
        const std::string file = SaveToBytes(m);
        std::vector<ChunkBytes> expected = MaterialChunks("ads", 0, 1, 5, 6, 0.25f);
        // The fourth float is not the alpha passed to the setter. In "ambi" it is the specular
        // level, 0.4 here, and in "spec" the glossiness, 0.125, though both colours were set with
        // alpha 0. Only "diff" keeps its own alpha, 0.8.
        expected.push_back({"ambi", Floats({0.1f, 0.2f, 0.3f, 0.4f})});
        expected.push_back({"diff", Floats({0.5f, 0.6f, 0.7f, 0.8f})});
        expected.push_back({"spec", Floats({0.9f, 1.0f, 0.25f, 0.125f})});
        for (int32_t s = 0; s < row.slots; ++s) {
            // The writer numbers objects as it meets them: the material
            // (the top) is 0, its texture 1. An empty slot's reference
            // leaves no chunk.
            if (s == 0)
                expected.push_back({slotTags[s][0], Words({1})});
            expected.push_back({slotTags[s][1], Words({uint32_t(2 + s)})});
            expected.push_back({slotTags[s][2], Words({uint32_t(3 + s)})});
        }
        ExpectChunks(TopChunks(file), expected, m->Class()->name);
    }
}

TEST_F(MaterialFileTest, StandardAndShaderKindsWriteTheirArraysOnlyWhenFilled)
{
    qztPtr<qzcMaterialStandard> standard(New<qzcMaterialStandard>());
    std::vector<ChunkBytes> expected = MaterialChunks(nullptr, 0, 1, 5, 6, 0.25f);
    // The colours are written even when never set: black ambient with a specular level of 1, white
    // diffuse, black specular with no glossiness. The texture and map-info arrays leave no chunk
    // while empty.
    expected.push_back({"ambi", Floats({0, 0, 0, 1})});
    expected.push_back({"diff", Floats({1, 1, 1, 1})});
    expected.push_back({"spec", Floats({0, 0, 0, 0})});
    ExpectChunks(TopChunks(SaveToBytes(standard)), expected, "empty standard");

    qztPtr<qzcTexture> t = MakeTexture("t");
    standard->GetTextures().add(nullptr);
    standard->GetTextures().add(t.get());
    standard->GetMapInfo().add(qzsMapInfoV2{7, 8, qzTEXADDR_CLAMP, qzTEXADDR_MIRROR});
    expected.push_back({"mpi2", Words({7, 8, 3, 2})});
    // One chunk holds the whole array, so an empty entry must be written as 0xFFFFFFFF to keep the
    // later ones in place. An empty ADS slot can be left out because each slot has a tag of its
    // own. The null entry uses up no object number, so the texture is still 1.
    expected.push_back({"text", Words({0xFFFFFFFFu, 1})});
    ExpectChunks(TopChunks(SaveToBytes(standard)), expected, "filled standard");

    qztPtr<qzcMaterialShader> shaded(New<qzcMaterialShader>());
    ExpectChunks(TopChunks(SaveToBytes(shaded)), MaterialChunks(nullptr, 0, 1, 5, 6, 0.25f), "empty shader");
    shaded->SetShader(New<qzcShader>());
    shaded->AddParam(qzsPoint4f(1, 2, 3, 4));
    shaded->AddTexture(t);
    expected = MaterialChunks(nullptr, 0, 1, 5, 6, 0.25f);
    // The shader is met before the texture, so it becomes object 1 and the texture, which was 1 in
    // the standard material, becomes 2 here.
    expected.push_back({"shdr", Words({1})});
    expected.push_back({"parm", Floats({1, 2, 3, 4})});
    expected.push_back({"text", Words({2})});
    ExpectChunks(TopChunks(SaveToBytes(shaded)), expected, "filled shader material");
}

TEST_F(MaterialFileTest, ShadersWriteTheirNameAndTheFilledArrays)
{
    qztPtr<qzcShader> shader(New<qzcShader>());
    shader->SetName("fx");
    ExpectChunks(TopChunks(SaveToBytes(shader)), {{"name", Name("fx")}}, "empty");
    shader->AddVertexDeclaration(qzsVertexDeclaration{{1, 2}});
    shader->AddSampler(qzsShaderSampler{{9, 1, 2, 3, 4, 5, 6, 7}});
    shader->AddParam(qzsShaderParam{{5, 6, 7, 8}});
    // Raised before the second save, so a flag chunk in that file would break the comparison of
    // the tags.
    shader->GetFlags().raise(0x3);  // never saved
    // The arrays are written as their raw words, one after the other and without a count. The
    // reader has to work out the number of entries from the chunk's length.
    ExpectChunks(TopChunks(SaveToBytes(shader)),
                 {{"name", Name("fx")},
                  {"vd  ", Words({1, 2})},
                  {"smpl", Words({9, 1, 2, 3, 4, 5, 6, 7})},
                  {"parm", Words({5, 6, 7, 8})}},
                 "filled");
}

// ------------------------------------------------------------ round trips

namespace {

// A scene with an object using every material kind (textures shared
// between kinds, a shader material with its description), a lines object,
// a pastille and a particle emitter.
qzcScene* BuildMaterialScene()
{
    qzcScene* scene = New<qzcScene>();
    scene->SetName("world");
    qzcObject* wall = New<qzcObject>();
    wall->SetName("wall");
    wall->Link(scene);
    qzcTexture* brick = New<qzcTexture>();
    brick->SetName("brick");
    qzcTexture* moss = New<qzcTexture>();
    moss->SetName("moss");
    // The order matters: later tests pick materials by their place in this list, 21 at index 1, 74
    // at index 2 and 50 at index 3. Add new ids at the end.
    const uint32_t ids[] = {14, 21, 74, 50, 52, 57, 58, 59, 60, 61, 62, 63};
    float f = 0.0f;
    for (uint32_t id : ids) {
        qzcMaterial* m = static_cast<qzcMaterial*>(qzCreate(id));
        // Steps of 1/16 are exact in a float, so each material gets a bias of its own, up to 0.75
        // for the twelfth, and comparing with EXPECT_EQ is sound.
        f += 0.0625f;
        m->SetName(m->Class()->name);
        m->SetFlags(qzFlags(id * 3));
        // The remainders keep the values inside the ranges loading accepts, 1 to 5 for the
        // operator and 1 to 15 for the blend modes. Id 50 gets 1, 6 and 13. A value outside would
        // load as the default with a warning and break the round trip.
        m->SetBlendingOperator(qzBlendingOperator(1 + id % 5));
        m->SetSourceBlendMode(qzBlending(1 + id % 15));
        m->SetTargetBlendMode(qzBlending(1 + (id + 7) % 15));
        m->SetPunchThroughBias(f);
        // These two kinds write no colour chunks, so colours set on them could not come back from
        // a file.
        if (id != 14 && id != 74) {
            m->SetAmbient(qzsColor32(f, 0.5f, 0.25f, 0.0f));
            m->SetDiffuse(qzsColor32(0.5f, f, 0.75f, 0.5f));
            m->SetSpecular(qzsColor32(0.25f, 0.5f, f, 0.0f));
            m->SetGlossiness(f * 2.0f);
        }
        if (id == 21) {
            qzcMaterialStandard* s = static_cast<qzcMaterialStandard*>(m);
            s->GetTextures().add(brick);
            // An empty entry between two filled ones, so the round trip also covers the -1
            // reference inside an array.
            s->GetTextures().add(nullptr);
            s->GetTextures().add(moss);
            // Entry 2 gets kind 2, channel 12 and the addresses 3 and 3.
            // LoadedMaterialsKeepTheirValues looks for that channel.
            for (uint32_t k = 0; k < 3; ++k)
                s->GetMapInfo().add(qzsMapInfoV2{k, k + 10, qzTexAddr(1 + k), qzTexAddr(3 + k % 2)});
        } else if (id == 74) {
            qzcMaterialShader* s = static_cast<qzcMaterialShader*>(m);
            qzcShader* shader = New<qzcShader>();
            shader->SetName("bump");
            shader->AddVertexDeclaration(qzsVertexDeclaration{{1, 2}});
            shader->AddVertexDeclaration(qzsVertexDeclaration{{3, 4}});
            shader->AddSampler(qzsShaderSampler{{1, 2, 3, 4, 5, 6, 7, 8}});
            shader->AddParam(qzsShaderParam{{11, 12, 13, 14}});
            s->SetShader(shader);
            s->AddParam(qzsPoint4f(0.5f, 1.5f, 2.5f, 3.5f));
            s->AddTexture(moss);
            s->AddTexture(brick);
        } else if (id != 14) {
            for (int32_t slot = 0; slot < m->GetTextureCount(); ++slot) {
                // Slots 0 and 2 take brick, slot 1 moss. U counts up from 1 and V down from 5, so
                // the two differ in slots 0 and 1 and meet at 3 in slot 2.
                m->SetTexture(slot % 2 ? moss : brick, slot);
                m->SetTextureAddressU(qzTexAddr(1 + slot), slot);
                m->SetTextureAddressV(qzTexAddr(5 - slot), slot);
            }
            // Done after the loop, so slot 1 loses its texture but keeps its addresses, which are
            // written for empty slots too.
            if (m->GetTextureCount() == 3)
                m->SetTexture(nullptr, 1);  // an empty slot between filled ones
        }
        wall->GetMaterials().add(m);
    }
    qzcLines* lines = New<qzcLines>();
    lines->SetName("debug");
    lines->Link(scene);
    lines->AddLine(qzsPoint3f(0, 0, 0), qzsPoint3f(1, 1, 1), qzsColor8(255, 0, 0));
    qzcPastille* pastille = New<qzcPastille>();
    pastille->SetName("decal");
    pastille->SetRadius(12.5f);
    pastille->SetLength(3.0f);
    pastille->SetTexture(brick);
    // The same material as the wall's fourth, id 50, so the file holds one that two objects refer
    // to.
    pastille->GetMaterials().add(wall->GetMaterials()[3]);
    pastille->Link(wall);
    qzcParticleEmitter* emitter = New<qzcParticleEmitter>();
    emitter->SetName("smoke");
    emitter->SetDensity(9);
    emitter->Link(scene);
    scene->Update(1);
    return scene;
}

} // namespace

TEST_F(MaterialFileTest, EveryKindRoundTripsByteExactInsideASceneFile)
{
    qztPtr<qzcScene> scene(BuildMaterialScene());
    // Both passes save the same scene. The second save must use the flags of the first, as the
    // files are compared byte by byte.
    for (uint32_t flags : {0u, 2u}) {
        const std::string first = SaveToBytes(scene, flags);
        qztPtr<qzcReference> loaded = LoadFromBytes(first);
        ASSERT_NE(loaded.get(), nullptr) << flags;
        // Equal bytes mean that the loaded scene gives the same objects in the same order with the
        // same numbers, besides the same values. A chunk that loading drops or changes shows up
        // here even when no other test reads its value.
        EXPECT_EQ(SaveToBytes(loaded, flags), first) << "flags " << flags;
    }
    // Looked at once, after both passes: a warning or error from building, saving or loading fails
    // the test, plain print lines do not.
    EXPECT_EQ(Complaints(log), std::vector<std::string>());
}

TEST_F(MaterialFileTest, LoadedMaterialsKeepTheirValues)
{
    qztPtr<qzcScene> scene(BuildMaterialScene());
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(scene));
    ASSERT_NE(loaded.get(), nullptr);
    qzcObject* source = static_cast<qzcObject*>(scene->Find("wall"));
    // Found by name, as the loaded wall is a different object from the source's.
    qzcObject* wall = static_cast<qzcObject*>(static_cast<qzcScene*>(loaded.get())->Find("wall"));
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(wall->GetMaterials().size(), source->GetMaterials().size());
    for (int32_t i = 0; i < wall->GetMaterials().size(); ++i) {
        qzcMaterial* a = source->GetMaterials()[i];
        qzcMaterial* b = wall->GetMaterials()[i];
        const std::string what = a->Class()->name;
        // Checked with ASSERT because the casts after the loop rely on each index holding the same
        // class as in the source.
        ASSERT_EQ(b->Class()->id, a->Class()->id);
        EXPECT_STREQ(b->GetName(), a->GetName());
        EXPECT_EQ(b->GetFlags().word(), a->GetFlags().word()) << what;
        EXPECT_EQ(b->GetBlendingOperator(), a->GetBlendingOperator()) << what;
        EXPECT_EQ(b->GetSourceBlendMode(), a->GetSourceBlendMode()) << what;
        EXPECT_EQ(b->GetTargetBlendMode(), a->GetTargetBlendMode()) << what;
        EXPECT_EQ(b->GetPunchThroughBias(), a->GetPunchThroughBias()) << what;
        // The base has neither colours nor slots to compare, and the shader material is looked at
        // by itself after the loop.
        if (a->Class()->id == 14 || a->Class()->id == 74)
            continue;
        EXPECT_EQ(b->GetOpacity(), a->GetOpacity()) << what;
        EXPECT_EQ(b->GetGlossiness(), a->GetGlossiness()) << what;
        EXPECT_EQ(b->GetAmbient().r, a->GetAmbient().r) << what;
        EXPECT_EQ(b->GetTextureCount(), a->GetTextureCount()) << what;
        for (int32_t s = 0; s < a->GetTextureCount(); ++s) {
            EXPECT_EQ(b->GetTexture(s) != nullptr, a->GetTexture(s) != nullptr) << what << s;
            if (a->GetTexture(s)) {
                // The loaded textures are new objects, so names are compared and not pointers.
                EXPECT_STREQ(b->GetTexture(s)->GetName(), a->GetTexture(s)->GetName()) << what << s;
            }
            EXPECT_EQ(b->GetTextureAddressU(s), a->GetTextureAddressU(s)) << what << s;
            EXPECT_EQ(b->GetTextureAddressV(s), a->GetTextureAddressV(s)) << what << s;
        }
    }
    // One texture object per file record: the kinds share the loaded brick.
    EXPECT_EQ(wall->GetMaterials()[3]->GetTexture(0), wall->GetMaterials()[1]->GetTexture(0));
    // Index 2 is id 74 in the builder's list. The numbers below are the last values given there,
    // such as 8 for the eighth sampler word, so an array cut short would show. Moss was added
    // before brick, which puts brick at texture 1.
    qzcMaterialShader* shaded = static_cast<qzcMaterialShader*>(wall->GetMaterials()[2]);
    ASSERT_NE(shaded->GetShader(), nullptr);
    EXPECT_EQ(shaded->GetShader()->GetVertexDeclarationCount(), 2);
    EXPECT_EQ(shaded->GetShader()->GetSampler(0).words[7], 8u);
    EXPECT_EQ(shaded->GetShader()->GetParam(0).words[3], 14u);
    EXPECT_EQ(shaded->GetParams()[0].z, 2.5f);
    EXPECT_STREQ(shaded->GetTexture(1)->GetName(), "brick");
    qzcMaterialStandard* standard = static_cast<qzcMaterialStandard*>(wall->GetMaterials()[1]);
    EXPECT_EQ(standard->GetMapInfo()[2].channel, 12u);
}

// ------------------------------------------------------------ loading rules

TEST_F(MaterialFileTest, OutOfRangeBlendValuesLoadAsTheDefaultsWithAWarning)
{
    struct Row {
        const char* tag;
        uint32_t value;
        int32_t expected;
        const char* warning;  // null: none
    };
    // The rows try both sides of the limits: 0 and 16 fail for a source mode while 1 and 15 pass,
    // and 0 and 6 fail for the operator while 5 passes. The defaults, 5, 6 and 1, are those of a
    // new material.
    const Row rows[] = {
        {"srcb", 0, 5, "qzcMaterial::LoadChunk -> wrong srcb\n"},
        {"srcb", 16, 5, "qzcMaterial::LoadChunk -> wrong srcb\n"},
        {"srcb", 15, 15, nullptr},
        {"srcb", 1, 1, nullptr},
        {"dstb", 0, 6, "qzcMaterial::LoadChunk -> wrong dstb\n"},
        {"dstb", 0xFFFFFFFFu, 6, "qzcMaterial::LoadChunk -> wrong dstb\n"},
        {"dstb", 2, 2, nullptr},
        {"blop", 6, 1, "qzcMaterial::LoadChunk -> wrong blop\n"},
        {"blop", 0, 1, "qzcMaterial::LoadChunk -> wrong blop\n"},
        {"blop", 5, 5, nullptr},
    };
    for (const Row& row : rows) {
        B file;
        const int32_t m = file.Add(50);
        // All three start from a valid 3, which is no default. A bad value after it must give the
        // default: 16 in "srcb" ends as 5, where merely skipping the chunk would leave 3. The
        // valid rows show that a repeated value chunk replaces the earlier one, unlike repeated
        // reference chunks.
        file.Chunk(m, "blop", Words({3})).Chunk(m, "srcb", Words({3})).Chunk(m, "dstb", Words({3}));
        std::string tag(row.tag);
        file.Chunk(m, tag == "srcb" ? "srcb" : tag == "dstb" ? "dstb" : "blop", Words({row.value}));
        file.Chunk(m, "ptbi", Floats({0.5f}));  // loading goes on after the bad value
        // Each row compares the complete list of complaints, so those of the row before must be
        // gone.
        log.Clear();
        qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
        ASSERT_NE(top.get(), nullptr) << row.tag << row.value;
        const qzcMaterial* material = static_cast<qzcMaterial*>(top.get());
        const int32_t got = tag == "srcb"   ? int32_t(material->GetSourceBlendMode())
                            : tag == "dstb" ? int32_t(material->GetTargetBlendMode())
                                            : int32_t(material->GetBlendingOperator());
        EXPECT_EQ(got, row.expected) << row.tag << " " << row.value;
        EXPECT_EQ(material->GetPunchThroughBias(), 0.5f);
        const std::vector<std::string> expected =
            row.warning ? std::vector<std::string>{WarningLine(row.warning)} : std::vector<std::string>();
        EXPECT_EQ(Complaints(log), expected) << row.tag << " " << row.value;
    }
}

TEST_F(MaterialFileTest, TheOlderMapInfoChunkLoadsWithWrapAddressing)
{
    B file;
    const int32_t m = file.Add(21);
    // An older entry is two words, kind and channel, so the 27 bytes hold three of them and three
    // bytes over, which loading ignores.
    file.Chunk(m, "mapi", Words({1, 2, 3, 4, 5, 6}) + "xyz");  // three entries and a partial one
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_NE(top.get(), nullptr);
    qzcMaterialStandard* standard = static_cast<qzcMaterialStandard*>(top.get());
    ASSERT_EQ(standard->GetMapInfo().size(), 3);
    for (uint32_t i = 0; i < 3; ++i) {
        // Entry i comes from words 2i and 2i + 1 of the chunk: entry 2 has kind 5 and channel 6.
        // The old form holds no addresses, and both load as 1.
        EXPECT_EQ(standard->GetMapInfo()[int32_t(i)].kind, 1 + 2 * i);
        EXPECT_EQ(standard->GetMapInfo()[int32_t(i)].channel, 2 + 2 * i);
        EXPECT_EQ(standard->GetTextureAddressU(int32_t(i)), 1);
        EXPECT_EQ(standard->GetTextureAddressV(int32_t(i)), 1);
    }
    // Saved again, the entries take the current form.
    EXPECT_EQ(BodyOf(TopChunks(SaveToBytes(top)), "mpi2"), Words({1, 2, 1, 1, 3, 4, 1, 1, 5, 6, 1, 1}));
}

TEST_F(MaterialFileTest, ShaderArraysTakeWholeRecordsOfTheirChunks)
{
    // The number of entries is the chunk's length divided by the record size, 8 bytes for a
    // declaration, 32 for a sampler and 16 for a parameter. What is left over is dropped and the
    // load still succeeds.
    B file;
    const int32_t s = file.Add(73);
    file.Chunk(s, "name", Name("fx"))
        .Chunk(s, "vd  ", Words({1, 2, 3, 4, 5}))              // 20 bytes: 2 declarations
        .Chunk(s, "smpl", Words({7, 0, 0, 0, 0, 0, 0, 1, 9}))  // 36 bytes: 1 sampler
        .Chunk(s, "parm", Words({1, 2, 3}));                   // 12 bytes: none
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_NE(top.get(), nullptr);
    qzcShader* shader = static_cast<qzcShader*>(top.get());
    EXPECT_STREQ(shader->GetName(), "fx");
    ASSERT_EQ(shader->GetVertexDeclarationCount(), 2);
    // The second declaration starts at the third word, so it holds 3 and 4, and the fifth word
    // belongs to no entry.
    EXPECT_EQ(shader->GetVertexDeclaration(1).words[0], 3u);
    EXPECT_EQ(shader->GetVertexDeclaration(1).words[1], 4u);
    ASSERT_EQ(shader->GetSamplerCount(), 1);
    EXPECT_EQ(shader->GetSampler(0).words[7], 1u);
    EXPECT_EQ(shader->GetParamCount(), 0);
}

// ------------------------------------------------------------ bad chunks

TEST_F(MaterialFileTest, ShortValueChunksRefuseTheLoad)
{
    // Each of these chunks needs at least four bytes and gets two. Class 59 is used because it has
    // three slots, so that "adv3" is read as well.
    const char tags[][5] = {"flag", "blop", "srcb", "dstb", "ptbi", "ambi", "diff", "spec", "addu", "adv3"};
    for (const auto& tag : tags) {
        B file;
        const int32_t m = file.Add(59);
        file.Chunk(m, tag, "\x01\x02");
        log.Clear();
        // A short value refuses the whole file, whereas a bad blend value only falls back to its
        // default.
        EXPECT_EQ(LoadFromBytes(file.Bytes()).get(), nullptr) << tag;
        EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcStorage::Read -> read past the chunk end\n"))) << tag;
    }
}

TEST_F(MaterialFileTest, AnEmptySlotWrittenAsReferenceMinusOneReadsEmpty)
{
    // Files written before empty references left no chunk hold -1.
    B file;
    const int32_t texture = file.Add(18);
    const int32_t m = file.AddTop(57);
    // The length is given because the string would otherwise end before the zero that closes the
    // name.
    file.Chunk(texture, "name", std::string("t\0", 2));
    // The chunks after the -1 show that reading goes on: slot 0 still gets its address and slot 1
    // its texture.
    file.Chunk(m, "text", kNone).Chunk(m, "addu", Words({2})).Chunk(m, "tex2", Words({uint32_t(texture)}));
    log.Clear();
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_NE(top.get(), nullptr);
    qzcMaterial* back = static_cast<qzcMaterial*>(top.get());
    EXPECT_EQ(back->GetTexture(0), nullptr);
    EXPECT_EQ(back->GetTextureAddressU(0), 2);
    ASSERT_NE(back->GetTexture(1), nullptr);
    EXPECT_STREQ(back->GetTexture(1)->GetName(), "t");
    // Reference -1 is a normal way to say empty, so it must load without a warning or an error.
    for (const LogLine& line : log.lines)
        EXPECT_EQ(line.kind, LogLine::Print) << line.text;
    // Written again, the empty slot leaves no chunk.
    std::vector<std::string> tags;
    for (const ChunkBytes& chunk : TopChunks(SaveToBytes(back)))
        tags.push_back(chunk.tag);
    // Only the "text" reference disappears. The texture of slot 1 keeps its own tag and does not
    // move up into the free slot.
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "text"), 0);
    EXPECT_EQ(std::count(tags.begin(), tags.end(), "tex2"), 1);
}

TEST_F(MaterialFileTest, ReferencesOfTheWrongClassAreLeftOut)
{
    // Slot 0 and the shader material's shader point at a node, the standard
    // material's second texture at a node: those references are dropped
    // with a warning, the other entries keep their places.
    B file;
    const int32_t node = file.Add(6), texture = file.Add(18);
    const int32_t ads = file.Add(57), standard = file.Add(21), shaded = file.Add(74);
    file.Chunk(ads, "text", Words({uint32_t(node)})).Chunk(ads, "tex2", Words({uint32_t(texture)}));
    // The wrong object stands between two right ones, so an entry that was removed and not emptied
    // would move the last texture from index 2 to 1.
    file.Chunk(standard, "text", Words({uint32_t(texture), uint32_t(node), uint32_t(texture)}));
    // The texture is the wrong class for "shdr" but the right one for "text", so the same object
    // is dropped in one chunk and kept in the other.
    file.Chunk(shaded, "shdr", Words({uint32_t(texture)}))
        .Chunk(shaded, "text", Words({uint32_t(node), uint32_t(texture)}));
    const int32_t holder = file.Add(12);
    // One object holds all three materials, so a single load covers them, at indices 0 to 2 in
    // this order.
    file.Chunk(holder, "mtl ", Words({uint32_t(ads), uint32_t(standard), uint32_t(shaded)}));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_NE(top.get(), nullptr);
    qzcObject* object = static_cast<qzcObject*>(top.get());
    ASSERT_EQ(object->GetMaterials().size(), 3);
    qzcMaterial* a = object->GetMaterials()[0];
    EXPECT_EQ(a->GetTexture(0), nullptr);
    ASSERT_NE(a->GetTexture(1), nullptr);
    qzcMaterialStandard* s = static_cast<qzcMaterialStandard*>(object->GetMaterials()[1]);
    ASSERT_EQ(s->GetTextureCount(), 3);
    // Compared as pointers: all of these references name one record, which loads as one object.
    EXPECT_EQ(s->GetTexture(0), a->GetTexture(1));
    EXPECT_EQ(s->GetTexture(1), nullptr);
    EXPECT_EQ(s->GetTexture(2), a->GetTexture(1));
    qzcMaterialShader* sh = static_cast<qzcMaterialShader*>(object->GetMaterials()[2]);
    EXPECT_EQ(sh->GetShader(), nullptr);
    EXPECT_EQ(sh->GetTextureCount(), 2);
    EXPECT_EQ(sh->GetTexture(0), nullptr);
    // Each line must come exactly once. The ADST1 prefix does not follow the material's own kind:
    // it is expected for id 57 here and for id 59 in the test of repeated chunks.
    for (const char* line : {"qzcMaterialADST1::LoadChunk -> object of class \"Node\" left out\n",
                             "qzcMaterialStandard::LoadChunk -> object of class \"Node\" left out\n",
                             "qzcMaterialShader::LoadChunk -> object of class \"Texture\" left out\n",
                             "qzcMaterialShader::LoadChunk -> object of class \"Node\" left out\n"})
        EXPECT_EQ(log.Count(LogLine::Warning, WarningLine(line)), 1) << line;
}

TEST_F(MaterialFileTest, RepeatedReferenceChunksAreSkippedAndNothingLeaks)
{
    // Counted before anything is built. The inner block then ends the life of the file and the
    // loaded objects before the second count, so a reference kept by a skipped chunk shows as a
    // block left over.
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        B file;
        const int32_t t1 = file.Add(18), t2 = file.Add(18), shader = file.Add(73);
        const int32_t ads = file.Add(59), standard = file.Add(21), shaded = file.Add(74);
        file.Chunk(ads, "tex3", Words({uint32_t(t1)})).Chunk(ads, "tex3", Words({uint32_t(t2)}));
        file.Chunk(standard, "text", Words({uint32_t(t1)})).Chunk(standard, "text", Words({uint32_t(t2)}));
        // The same shader twice: the pointer would look right either way, so only the warning and
        // the block count can tell that the second chunk was skipped.
        file.Chunk(shaded, "shdr", Words({uint32_t(shader)})).Chunk(shaded, "shdr", Words({uint32_t(shader)}));
        const int32_t holder = file.Add(12);
        file.Chunk(holder, "mtl ", Words({uint32_t(ads), uint32_t(standard), uint32_t(shaded)}));
        qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
        ASSERT_NE(top.get(), nullptr);
        qzcObject* object = static_cast<qzcObject*>(top.get());
        // The first chunks of both materials name t1. With the second ones skipped, slot 2 of the
        // one and entry 0 of the other hold the same object.
        EXPECT_EQ(object->GetMaterials()[0]->GetTexture(2), object->GetMaterials()[1]->GetTexture(0));
        for (const char* line : {"qzcMaterialADST1::LoadChunk -> chunk \"tex3\" repeated, skipped\n",
                                 "qzcMaterialStandard::LoadChunk -> chunk \"text\" repeated, skipped\n",
                                 "qzcMaterialShader::LoadChunk -> chunk \"shdr\" repeated, skipped\n"})
            EXPECT_EQ(log.Count(LogLine::Warning, WarningLine(line)), 1) << line;
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

TEST_F(MaterialFileTest, ReferenceIndicesOutsideTheTableRefuseTheLoad)
{
    const char tags[][5] = {"text", "tex2", "shdr"};
    for (const auto& tag : tags) {
        B file;
        const std::string t(tag);
        // Each tag goes to a class that reads it as a reference: 74 for the shader, 21 for the
        // texture array and 57 for a second slot.
        const int32_t m = file.Add(t == "shdr" ? 74 : t == "text" ? 21 : 57);
        // The file has a single record, so 0 is the only index inside the table. Unlike -1, which
        // means empty, 7 makes the load fail.
        file.Chunk(m, tag, Words({7}));
        EXPECT_EQ(LoadFromBytes(file.Bytes()).get(), nullptr) << tag;
    }
}

TEST_F(MaterialFileTest, EveryPrefixOfAGoodFileIsRefusedWithoutACrash)
{
    qztPtr<qzcScene> scene(BuildMaterialScene());
    const std::string good = SaveToBytes(scene);
    // Steps of 5 keep the test short and still cut at each place within a four-byte word: 0, 5, 10
    // and 15 leave remainders 0, 1, 2 and 3. The limit keeps the complete file out, since that one
    // would load.
    for (size_t cut = 0; cut < good.size(); cut += 5)
        EXPECT_EQ(LoadFromBytes(good.substr(0, cut)).get(), nullptr) << cut;
}
