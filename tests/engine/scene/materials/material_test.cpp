// Materials: class records and types, defaults, the neutral answers of the
// base, colours, texture slots and addressing of every kind, flags, blend
// state, the change stamp, the renderer twin and deep copies.
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/materials/material_ads.h"
#include "engine/scene/materials/material_shader.h"
#include "tests/engine/scene/materials/material_fixtures.h"

namespace {

using MaterialTest = SceneTest;
using MaterialStampTest = MaterialGfxTest;

// qzCreate answers a plain reference and the cast to a material is unchecked, so the id has to
// belong to a material class. The holder owns the object, which lets the loops below make a fresh
// material per row without releasing it by hand.
qztPtr<qzcMaterial> MakeById(uint32_t id)
{
    return qztPtr<qzcMaterial>(static_cast<qzcMaterial*>(qzCreate(id)));
}

// Compares exactly, without a tolerance: the expected numbers are the same literals the tests
// store, and no arithmetic lies between. One check per component lets a failure show which of the
// four differs, with the text of the caller beside it.
void ExpectColor(const qzsColor32& c, float r, float g, float b, float a, const std::string& what)
{
    EXPECT_EQ(c.r, r) << what;
    EXPECT_EQ(c.g, g) << what;
    EXPECT_EQ(c.b, b) << what;
    EXPECT_EQ(c.a, a) << what;
}

// What one material class is expected to report. The parent is checked with qzIsKindOf, which
// accepts more distant ancestors too, so a row shows that the class derives from the parent but
// not that it does so directly.
struct KindRow {
    uint32_t id;
    const char* name;
    uint32_t parent;
    int32_t type;
    int32_t textures;  // -1: the size of the texture array (0 when new)
};

// The ADS kinds form a tree under 50: 62, for example, derives from 59, that from 57, that from 50
// and that from 14. Their types run from 1 to 9, while the base, the standard and the shader
// material share type 0, so the type alone does not tell those three apart.
const KindRow kKinds[] = {
    {14, "Material", 2, 0, 0},
    {21, "MaterialStandard", 14, 0, -1},
    {74, "MaterialShader", 14, 0, -1},
    {50, "MaterialADST1", 14, 1, 1},
    {52, "MaterialADSEnv", 50, 2, 1},
    {57, "MaterialADST2", 50, 3, 2},
    {58, "MaterialADSNT1", 57, 4, 2},
    {59, "MaterialADST3", 57, 5, 3},
    {60, "MaterialADST1Lm", 57, 6, 2},
    {61, "MaterialADSEnvLm", 57, 7, 2},
    {62, "MaterialADST2Lm", 59, 8, 3},
    {63, "MaterialADSNT1Lm", 59, 9, 3},
};

// The ADS kinds with their number of texture slots.
struct AdsRow {
    uint32_t id;
    int32_t slots;
};
// Grouped by slot count, since that number decides how an index is mapped to a slot. The standard
// and shader materials are left out because their textures live in arrays that grow by adding.
const AdsRow kAdsKinds[] = {{50, 1}, {52, 1}, {57, 2}, {58, 2}, {60, 2}, {61, 2}, {59, 3}, {62, 3}, {63, 3}};

} // namespace

TEST_F(MaterialTest, EveryKindHasItsRecordTypeAndTextureCount)
{
    for (const KindRow& row : kKinds) {
        qztPtr<qzcMaterial> m = MakeById(row.id);
        ASSERT_NE(m.get(), nullptr) << row.name;
        EXPECT_EQ(m->Class()->id, row.id);
        EXPECT_STREQ(m->Class()->name, row.name);
        EXPECT_TRUE(qzIsKindOf(m->Class(), row.parent)) << row.name;
        EXPECT_TRUE(qzIsKindOf(m->Class(), qzCLASS_Material)) << row.name;
        EXPECT_EQ(m->GetType(), row.type) << row.name;
        // A row with -1 expects 0 here, as nothing has been added to the array of a new material.
        EXPECT_EQ(m->GetTextureCount(), row.textures < 0 ? 0 : row.textures) << row.name;
    }
    // Also shows that asking for the texture count is quiet on the plain material, unlike asking
    // it for a texture.
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MaterialTest, EveryKindStartsWithTheSharedDefaults)
{
    for (const KindRow& row : kKinds) {
        qztPtr<qzcMaterial> m = MakeById(row.id);
        EXPECT_EQ(m->GetBlendingOperator(), 1) << row.name;
        EXPECT_EQ(m->GetSourceBlendMode(), 5) << row.name;
        EXPECT_EQ(m->GetTargetBlendMode(), 6) << row.name;
        EXPECT_EQ(m->GetPunchThroughBias(), 0.25f) << row.name;
        EXPECT_EQ(m->GetFlags().word(), 0u) << row.name;
        // All bits set is the stamp of a material that no change has marked with a renderer frame.
        // Later tests compare with this value to show that a call left the stamp alone.
        EXPECT_EQ(m->GetFrame(), 0xFFFFFFFFu) << row.name;
        // New materials start with dirty textures. A test that wants to see a setter raise the
        // flag therefore has to clear it with DirtyTexture(0) first.
        EXPECT_EQ(m->IsTextureDirty(), 1) << row.name;
        EXPECT_EQ(m->GetRender(), nullptr) << row.name;  // no renderer
        EXPECT_EQ(m->GetName(), nullptr) << row.name;
    }
}

// The fourth components are shared with other properties: that of ambient is the specular level,
// that of diffuse the opacity and that of specular the glossiness. The colours ending in 1, 1 and
// 0 thus agree with the level of 1, opacity of 1 and glossiness of 0 checked further down.
TEST_F(MaterialTest, ColourKindsStartWithTheirColours)
{
    for (uint32_t id : {21u, 50u, 52u, 57u, 58u, 59u, 60u, 61u, 62u, 63u}) {
        qztPtr<qzcMaterial> m = MakeById(id);
        const std::string what = m->Class()->name;
        ExpectColor(m->GetAmbient(), 0, 0, 0, 1, what + " ambient");
        ExpectColor(m->GetDiffuse(), 1, 1, 1, 1, what + " diffuse");
        ExpectColor(m->GetSpecular(), 0, 0, 0, 0, what + " specular");
    }
    qztPtr<qzcMaterialADST1> t1 = Make<qzcMaterialADST1>();
    EXPECT_EQ(t1->GetOpacity(), 1.0f);
    EXPECT_EQ(t1->GetGlossiness(), 0.0f);
    EXPECT_EQ(t1->GetSpecularLevel(), 1.0f);
    EXPECT_EQ(t1->GetTextureAddressU(0), 1);
    EXPECT_EQ(t1->GetTextureAddressV(0), 1);
    // Index 5 falls back to slot 0 on a one-slot kind. The answer is null because that slot is
    // still empty, not because the index is refused.
    EXPECT_EQ(t1->GetTexture(5), nullptr);
    EXPECT_TRUE(log.lines.empty());
}

// Runs each accessor on kinds that lack the field behind it. A getter has to answer a fixed
// neutral value, a setter has to do nothing, and both have to log one warning. The neutral address
// is 1, the value of wrap, while numbers and colours answer zero and textures null.
TEST_F(MaterialTest, KindsWithoutAFieldWarnAndAnswerNeutrally)
{
    struct Row {
        std::function<void(qzcMaterial*)> call;
        const char* warning;
    };
    const qzsColor32 red(1.0f, 0.0f, 0.0f, 1.0f);
    // Captured by reference and filled in after the table is built, so the SetTexture row passes
    // the real texture by the time it runs. Capturing it by value would pass null and make the
    // reference count check below meaningless.
    qzcBaseTexture* texture = nullptr;
    const Row rows[] = {
        {[](qzcMaterial* m) { ExpectColor(m->GetAmbient(), 0, 0, 0, 0, "ambient"); },
         "qzcMaterial::GetAmbient -> no ambient field\n"},
        {[&](qzcMaterial* m) { m->SetAmbient(red); }, "qzcMaterial::SetAmbient -> no ambient field\n"},
        {[](qzcMaterial* m) { ExpectColor(m->GetDiffuse(), 0, 0, 0, 0, "diffuse"); },
         "qzcMaterial::GetDiffuse -> no diffuse field\n"},
        {[&](qzcMaterial* m) { m->SetDiffuse(red); }, "qzcMaterial::SetDiffuse -> no diffuse field\n"},
        {[](qzcMaterial* m) { ExpectColor(m->GetSpecular(), 0, 0, 0, 0, "specular"); },
         "qzcMaterial::GetSpecular -> no specular field\n"},
        {[&](qzcMaterial* m) { m->SetSpecular(red); }, "qzcMaterial::SetSpecular -> no specular field\n"},
        {[](qzcMaterial* m) { EXPECT_EQ(m->GetGlossiness(), 0.0f); },
         "qzcMaterial::GetGlossiness -> no glossiness field\n"},
        {[](qzcMaterial* m) { m->SetGlossiness(2.0f); }, "qzcMaterial::SetGlossiness -> no glossiness field\n"},
        {[](qzcMaterial* m) { EXPECT_EQ(m->GetSpecularLevel(), 0.0f); },
         "qzcMaterial::GetSpecularLevel -> no speccular level field\n"},
        {[](qzcMaterial* m) { m->SetSpecularLevel(2.0f); },
         "qzcMaterial::SetSpecularLevel -> no speccular level field\n"},
        {[](qzcMaterial* m) { EXPECT_EQ(m->GetOpacity(), 0.0f); }, "qzcMaterial::GetOpacity -> no opacity field\n"},
        {[](qzcMaterial* m) { m->SetOpacity(0.5f); }, "qzcMaterial::SetOpacity -> no opacity field\n"},
        {[&](qzcMaterial* m) { m->SetTexture(texture, 0); }, "qzcMaterial::SetTexture -> no texture field\n"},
        {[](qzcMaterial* m) { EXPECT_EQ(m->GetTexture(0), nullptr); },
         "qzcMaterial::GetTexture -> no texture field\n"},
        {[](qzcMaterial* m) { m->SetTextureAddressU(qzTEXADDR_CLAMP, 0); },
         "qzcMaterial::SetTextureAddressU -> no texture address field\n"},
        {[](qzcMaterial* m) { EXPECT_EQ(m->GetTextureAddressU(0), 1); },
         "qzcMaterial::GetTextureAddressU -> no texture address field\n"},
        {[](qzcMaterial* m) { m->SetTextureAddressV(qzTEXADDR_CLAMP, 0); },
         "qzcMaterial::SetTextureAddressV -> no texture address field\n"},
        {[](qzcMaterial* m) { EXPECT_EQ(m->GetTextureAddressV(0), 1); },
         "qzcMaterial::GetTextureAddressV -> no texture address field\n"},
    };
    qztPtr<qzcTexture> t = MakeTexture("t");
    texture = t;
    // The shader material is run beside the plain one because it keeps textures of its own, yet
    // through a qzcMaterial pointer it has to answer like the base.
    for (uint32_t id : {14u, 74u}) {
        qztPtr<qzcMaterial> m = MakeById(id);
        for (const Row& row : rows) {
            // Cleared before each call, so the count of one line belongs to this row alone.
            log.Clear();
            row.call(m);
            ASSERT_EQ(log.lines.size(), 1u) << row.warning;
            EXPECT_EQ(log.lines[0].kind, LogLine::Warning);
            EXPECT_EQ(log.lines[0].text, WarningLine(row.warning));
        }
        // Nothing changed: the stamp and the colours the getters answer.
        EXPECT_EQ(m->GetFrame(), 0xFFFFFFFFu);
        // Still just the holder of the test: the refused SetTexture took no reference.
        EXPECT_EQ(t->GetCount(), 1);
    }
}

// Of the three colour setters, SetDiffuse alone takes over the fourth component it is given.
// SetAmbient keeps the specular level and SetSpecular keeps the glossiness, so those two change
// through their own setters. The ids cover a one-slot ADS kind, the standard material and a
// three-slot ADS kind.
TEST_F(MaterialTest, ColourSettersFollowTheFourthComponentRules)
{
    for (uint32_t id : {50u, 21u, 63u}) {
        qztPtr<qzcMaterial> m = MakeById(id);
        const std::string what = m->Class()->name;
        m->SetDiffuse(qzsColor32(0.2f, 0.4f, 0.6f, 0.5f));
        EXPECT_EQ(m->GetOpacity(), 0.5f) << what;
        ExpectColor(m->GetDiffuse(), 0.2f, 0.4f, 0.6f, 0.5f, what);
        m->SetSpecularLevel(0.75f);
        // The fourth component passed is 0, but the level of 0.75 set just before has to survive.
        m->SetAmbient(qzsColor32(1.0f, 1.0f, 1.0f, 0.0f));
        EXPECT_EQ(m->GetSpecularLevel(), 0.75f) << what;
        ExpectColor(m->GetAmbient(), 1, 1, 1, 0.75f, what);
        m->SetGlossiness(0.3f);
        // Here 0.9 is passed and 0.3 stays, as the glossiness was set first. Setting them in the
        // other order would not show that the colour setter leaves it alone.
        m->SetSpecular(qzsColor32(0.1f, 0.2f, 0.3f, 0.9f));
        EXPECT_EQ(m->GetGlossiness(), 0.3f) << what;
        ExpectColor(m->GetSpecular(), 0.1f, 0.2f, 0.3f, 0.3f, what);
        // The reverse direction: SetOpacity replaces the fourth component of diffuse and leaves
        // red, green and blue as they were.
        m->SetOpacity(0.25f);
        ExpectColor(m->GetDiffuse(), 0.2f, 0.4f, 0.6f, 0.25f, what);
    }
    EXPECT_TRUE(log.lines.empty());
}

// Slot choice of the ADS kinds, written out from the rules: the getters
// read slot 1 for index 1 and slot 2 for index 2 where they exist, else
// slot 0; the setters the same, except that a three-slot kind changes no
// slot for an index outside 0 to 2; dirty only for the highest slot.
namespace {

// With two slots, index 1 gives 1 while 2, 7 and -1 give 0. With three slots, 2 gives 2 and 7
// still gives 0. A one-slot kind answers 0 for whatever index it gets.
int32_t ReadSlot(int32_t slots, int32_t index)
{
    if (slots >= 2 && index == 1)
        return 1;
    if (slots >= 3 && index == 2)
        return 2;
    return 0;
}

// Answers -1 when no slot may change. Index 7 gives -1 with three slots but 0 with two, where the
// write lands in the first slot. On a three-slot kind reading and writing thus differ:
// GetTexture(7) reads slot 0, while SetTexture at 7 leaves it alone.
int32_t WriteSlot(int32_t slots, int32_t index)
{
    if (slots == 3 && (index < 0 || index > 2))
        return -1;
    return ReadSlot(slots, index);
}

} // namespace

// Fills the slots of each kind with known textures and wrap addressing, writes once through the
// index under test, then compares all slots with what WriteSlot predicts. Checking the untouched
// slots as well catches a write that lands in the wrong place or in two places.
TEST_F(MaterialTest, AdsTextureSlotsFollowTheIndexRules)
{
    for (const AdsRow& kind : kAdsKinds)
        for (int32_t index : {-1, 0, 1, 2, 3, 7}) {
            qztPtr<qzcMaterial> m = MakeById(kind.id);
            const std::string what = std::string(m->Class()->name) + " index " + std::to_string(index);
            qztPtr<qzcTexture> base[3] = {MakeTexture("a"), MakeTexture("b"), MakeTexture("c")};
            // Slots are filled through their own indices, which map to themselves. Afterwards each
            // texture in a slot has a count of 2, one for the local holder and one for the
            // material.
            for (int32_t s = 0; s < kind.slots; ++s) {
                m->SetTexture(base[s], s);
                m->SetTextureAddressU(qzTEXADDR_WRAP, s);
                m->SetTextureAddressV(qzTEXADDR_WRAP, s);
            }
            for (int32_t s = 0; s < kind.slots; ++s)
                ASSERT_EQ(m->GetTexture(s), base[s].get()) << what;
            // Filling the slots raised the flag, so it is lowered before the write being tested.
            m->DirtyTexture(0);
            qztPtr<qzcTexture> fresh = MakeTexture("new");
            m->SetTexture(fresh, index);
            m->SetTextureAddressU(qzTEXADDR_MIRROR, index);
            m->SetTextureAddressV(qzTEXADDR_BORDER, index);
            const int32_t written = WriteSlot(kind.slots, index);
            for (int32_t s = 0; s < kind.slots; ++s) {
                EXPECT_EQ(m->GetTexture(s), s == written ? fresh.get() : base[s].get()) << what << " slot " << s;
                // Mirror is 2 and wrap is 1; in the next check border is 4. Using different modes
                // for U and V shows that the two are stored apart.
                EXPECT_EQ(m->GetTextureAddressU(s), s == written ? 2 : 1) << what << " slot " << s;
                EXPECT_EQ(m->GetTextureAddressV(s), s == written ? 4 : 1) << what << " slot " << s;
                // Counted: the old texture of the written slot is released.
                EXPECT_EQ(base[s]->GetCount(), s == written ? 1 : 2) << what << " slot " << s;
            }
            // A write that changes no slot must not keep a reference, so the count stays at 1 for
            // index 7 on a three-slot kind.
            EXPECT_EQ(fresh->GetCount(), written >= 0 ? 2 : 1) << what;
            // On a one-slot kind slot 0 is also the highest, so each index here raises the flag.
            // On a two-slot kind index 7 writes slot 0 and leaves it down, and with three slots
            // the refused write gives -1, which does not match 2.
            EXPECT_EQ(m->IsTextureDirty(), written == kind.slots - 1 ? 1 : 0) << what;
            const int32_t read = ReadSlot(kind.slots, index);
            EXPECT_EQ(m->GetTexture(index), m->GetTexture(read)) << what;
            EXPECT_EQ(m->GetTextureAddressU(index), m->GetTextureAddressU(read)) << what;
        }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MaterialTest, OnAnAdst2OnlyTheSecondSlotRaisesTextureDirty)
{
    qztPtr<qzcMaterialADST2> m = Make<qzcMaterialADST2>();
    qztPtr<qzcTexture> t = MakeTexture("t"), u = MakeTexture("u");
    m->DirtyTexture(0);
    m->SetTexture(t, 0);
    EXPECT_EQ(m->IsTextureDirty(), 0);
    m->SetTexture(u, 1);
    EXPECT_EQ(m->IsTextureDirty(), 1);
    // Neither 1 nor beyond reach: index 7 reads slot 0, which holds the first texture.
    EXPECT_EQ(m->GetTexture(7), t.get());
}

// Drives each pair of accessors through member pointers and checks the whole flag word, so a
// setter that disturbs a neighbouring bit fails. Lighting and depth writing are stored inverted:
// their bit is set when the feature is off, which makes a word of zero mean lit and written.
TEST_F(MaterialTest, FlagAccessorsSetTheirBits)
{
    struct Row {
        void (qzcMaterial::*enable)(int32_t);
        int32_t (qzcMaterial::*is)() const;
        uint32_t bit;
        bool inverted;  // the bit is set by "off"
    };
    const Row rows[] = {
        {&qzcMaterial::EnableLighting, &qzcMaterial::IsLit, 0x1, true},
        {&qzcMaterial::EnableTransparency, &qzcMaterial::IsTransparent, 0x2, false},
        {&qzcMaterial::EnableSorting, &qzcMaterial::IsSorted, 0x8, false},
        {&qzcMaterial::EnablePunchThrough, &qzcMaterial::IsCrunched, 0x10, false},
        {&qzcMaterial::EnableTwoSided, &qzcMaterial::IsTwoSided, 0x20, false},
        {&qzcMaterial::EnableZWrite, &qzcMaterial::IsZWritten, 0x80, true},
    };
    for (const Row& row : rows) {
        qztPtr<qzcMaterialADST1> m = Make<qzcMaterialADST1>();
        m->SetFlags(qzFlags(0x44));  // bits without accessors are kept
        EXPECT_EQ(((*m).*row.is)(), row.inverted ? 1 : 0) << row.bit;
        ((*m).*row.enable)(row.inverted ? 0 : 1);
        // For lighting, turning it off gives 0x44 | 0x1 = 0x45; for transparency, turning it on
        // gives 0x46.
        EXPECT_EQ(m->GetFlags().word(), 0x44u | row.bit) << row.bit;
        EXPECT_EQ(((*m).*row.is)(), row.inverted ? 0 : 1) << row.bit;
        // IsFlagEnable reads the bit itself, so for an inverted row it answers 1 while the feature
        // is off.
        EXPECT_EQ(m->IsFlagEnable(row.bit), 1) << row.bit;
        ((*m).*row.enable)(row.inverted ? 7 : 0);
        // The inverted rows were switched back on with 7 instead of 1, so a nonzero argument has
        // to count as on and must not be copied into the word.
        EXPECT_EQ(m->GetFlags().word(), 0x44u) << row.bit;
    }
    qztPtr<qzcMaterialADST1> m = Make<qzcMaterialADST1>();
    m->SetFlag(0x2, 1);
    EXPECT_EQ(m->IsTransparent(), 1);
}

TEST_F(MaterialStampTest, ChangesStampTheRendererFrameAndOthersDoNot)
{
    struct Row {
        const char* what;
        std::function<void(qzcMaterial*)> change;
        bool stamps;
    };
    qztPtr<qzcTexture> t = MakeTexture("t");
    qzcTexture* texture = t;
    const qzsColor32 c(0.5f, 0.5f, 0.5f, 0.5f);
    // Rows marked false change the material without stamping it. SetFlag(0x2, 1) sets the same bit
    // as EnableTransparency(1), but just the latter stamps, so code that writes flags directly and
    // wants a stamp has to call Dirty itself.
    const Row rows[] = {
        {"EnableTwoSided", [](qzcMaterial* m) { m->EnableTwoSided(1); }, true},
        {"EnableTransparency", [](qzcMaterial* m) { m->EnableTransparency(1); }, true},
        {"EnablePunchThrough", [](qzcMaterial* m) { m->EnablePunchThrough(1); }, true},
        {"SetBlendingOperator", [](qzcMaterial* m) { m->SetBlendingOperator(qzBLENDOP_MAX); }, true},
        {"SetSourceBlendMode", [](qzcMaterial* m) { m->SetSourceBlendMode(qzBLEND_ONE); }, true},
        {"SetTargetBlendMode", [](qzcMaterial* m) { m->SetTargetBlendMode(qzBLEND_ZERO); }, true},
        {"SetPunchThroughBias", [](qzcMaterial* m) { m->SetPunchThroughBias(0.5f); }, true},
        {"Dirty", [](qzcMaterial* m) { m->Dirty(); }, true},
        {"SetAmbient", [&](qzcMaterial* m) { m->SetAmbient(c); }, true},
        {"SetDiffuse", [&](qzcMaterial* m) { m->SetDiffuse(c); }, true},
        {"SetSpecular", [&](qzcMaterial* m) { m->SetSpecular(c); }, true},
        {"SetGlossiness", [](qzcMaterial* m) { m->SetGlossiness(1.0f); }, true},
        {"SetSpecularLevel", [](qzcMaterial* m) { m->SetSpecularLevel(1.0f); }, true},
        {"SetOpacity", [](qzcMaterial* m) { m->SetOpacity(1.0f); }, true},
        {"SetTexture", [&](qzcMaterial* m) { m->SetTexture(texture, 0); }, true},
        {"SetTextureAddressU", [](qzcMaterial* m) { m->SetTextureAddressU(qzTEXADDR_CLAMP, 0); }, true},
        {"SetTextureAddressV", [](qzcMaterial* m) { m->SetTextureAddressV(qzTEXADDR_CLAMP, 0); }, true},
        {"SetFlags", [](qzcMaterial* m) { m->SetFlags(qzFlags(0xFF)); }, false},
        {"SetFlag", [](qzcMaterial* m) { m->SetFlag(0x2, 1); }, false},
        {"EnableLighting", [](qzcMaterial* m) { m->EnableLighting(0); }, false},
        {"EnableSorting", [](qzcMaterial* m) { m->EnableSorting(1); }, false},
        {"EnableZWrite", [](qzcMaterial* m) { m->EnableZWrite(0); }, false},
        {"DirtyTexture", [](qzcMaterial* m) { m->DirtyTexture(5); }, false},
    };
    for (const Row& row : rows) {
        // A new material for each row, since a stamp left by an earlier row would hide a setter
        // that fails to stamp.
        qztPtr<qzcMaterialADST3> m = Make<qzcMaterialADST3>();
        gfx->SetFrame(41);
        row.change(m);
        EXPECT_EQ(m->GetFrame(), row.stamps ? 41u : 0xFFFFFFFFu) << row.what;
    }
    // ADST3 stamps an index it has no slot for without changing a slot.
    qztPtr<qzcMaterialADST3> m = Make<qzcMaterialADST3>();
    gfx->SetFrame(9);
    m->SetTexture(texture, 5);
    EXPECT_EQ(m->GetFrame(), 9u);
    // The materials of the loop are gone and have released the texture, and the write at index 5
    // took no reference, so the holder's count is the one left.
    EXPECT_EQ(t->GetCount(), 1);
}

// The standard material stamps when a texture is replaced but not when its addressing changes. The
// shader material stamps for none of the calls made here.
TEST_F(MaterialStampTest, StandardAndShaderKindsStampOnlyWhereTheirRulesSay)
{
    qztPtr<qzcMaterialStandard> standard = Make<qzcMaterialStandard>();
    qztPtr<qzcTexture> t = MakeTexture("t");
    // The setters do not grow the arrays, so entry 0 has to exist in both. Without it the missing
    // stamp after the address calls could come from an index out of range.
    standard->GetTextures().add(nullptr);
    standard->GetMapInfo().add(qzsMapInfoV2{7, 8, qzTEXADDR_WRAP, qzTEXADDR_WRAP});
    gfx->SetFrame(3);
    standard->SetTextureAddressU(qzTEXADDR_CLAMP, 0);
    standard->SetTextureAddressV(qzTEXADDR_CLAMP, 0);
    EXPECT_EQ(standard->GetFrame(), 0xFFFFFFFFu);
    standard->SetTexture(t, 0);
    EXPECT_EQ(standard->GetFrame(), 3u);

    qztPtr<qzcMaterialShader> shader = Make<qzcMaterialShader>();
    shader->SetShader(New<qzcShader>());
    shader->AddParam(qzsPoint4f(1, 2, 3, 4));
    shader->AddTexture(t);
    // The shader material takes the index first and the texture second, the opposite of the base
    // class call used above.
    shader->SetTexture(0, t.get());
    EXPECT_EQ(shader->GetFrame(), 0xFFFFFFFFu);
}

// The stamp comes from the renderer's frame counter. With no renderer there is no frame to copy,
// so the same calls that stamp in the tests above must run through and leave the initial value.
TEST_F(MaterialTest, WithoutARendererChangesLeaveTheStamp)
{
    qztPtr<qzcMaterialADST1> m = Make<qzcMaterialADST1>();
    m->SetOpacity(0.5f);
    m->EnableTwoSided(1);
    m->Dirty();
    EXPECT_EQ(m->GetFrame(), 0xFFFFFFFFu);
}

// Textures and map infos are two separate arrays that the caller fills. Reading outside them gives
// null or wrap, writing outside them does nothing, and neither logs a warning. The slot fallback
// of the ADS kinds does not apply.
TEST_F(MaterialTest, StandardTexturesAndAddressingUseTheirArrays)
{
    qztPtr<qzcMaterialStandard> m = Make<qzcMaterialStandard>();
    qztPtr<qzcTexture> a = MakeTexture("a"), b = MakeTexture("b");
    m->GetTextures().add(a.get());
    // A null entry counts towards the size, so a null answer alone does not tell an empty entry
    // from an index out of range.
    m->GetTextures().add(nullptr);
    m->GetMapInfo().add(qzsMapInfoV2{1, 2, qzTEXADDR_WRAP, qzTEXADDR_WRAP});
    m->GetMapInfo().add(qzsMapInfoV2{3, 4, qzTEXADDR_WRAP, qzTEXADDR_WRAP});
    EXPECT_EQ(m->GetTextureCount(), 2);
    EXPECT_EQ(m->GetTexture(0), a.get());
    EXPECT_EQ(m->GetTexture(1), nullptr);
    EXPECT_EQ(m->GetTexture(2), nullptr);
    EXPECT_EQ(m->GetTexture(-1), nullptr);

    m->DirtyTexture(0);
    m->SetTexture(b, 0);
    EXPECT_EQ(m->GetTexture(0), b.get());
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(b->GetCount(), 2);
    // Replacing a texture here leaves the dirty flag down, whereas an ADS kind raises it for its
    // highest slot.
    EXPECT_EQ(m->IsTextureDirty(), 0);
    m->SetTexture(a, 2);  // beyond the array: not grown
    EXPECT_EQ(m->GetTextureCount(), 2);
    EXPECT_EQ(a->GetCount(), 1);

    m->SetTextureAddressU(qzTEXADDR_MIRRORONCE, 1);
    m->SetTextureAddressV(qzTEXADDR_BORDER, 1);
    EXPECT_EQ(m->GetMapInfo()[1].addressU, qzTEXADDR_MIRRORONCE);
    EXPECT_EQ(m->GetMapInfo()[1].addressV, qzTEXADDR_BORDER);
    // The address setters write into the existing entry, and the other fields of it have to stay.
    EXPECT_EQ(m->GetMapInfo()[1].kind, 3u);
    EXPECT_EQ(m->GetTextureAddressU(1), 5);
    EXPECT_EQ(m->GetTextureAddressV(1), 4);
    EXPECT_EQ(m->GetTextureAddressU(0), 1);
    EXPECT_EQ(m->GetTextureAddressU(9), 1);  // no such map info
    // Out of range, so no entry may be added; the size below stays at 2.
    m->SetTextureAddressU(qzTEXADDR_CLAMP, 9);
    EXPECT_EQ(m->GetMapInfo().size(), 2);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(MaterialTest, ShaderMaterialHoldsItsShaderParametersAndTextures)
{
    qztPtr<qzcMaterialShader> m = Make<qzcMaterialShader>();
    qztPtr<qzcShader> shader(New<qzcShader>());
    qztPtr<qzcTexture> a = MakeTexture("a"), b = MakeTexture("b");
    m->SetShader(shader);
    EXPECT_EQ(m->GetShader(), shader.get());
    EXPECT_EQ(shader->GetCount(), 2);
    m->AddParam(qzsPoint4f(1, 2, 3, 4));
    m->AddParam(qzsPoint4f(5, 6, 7, 8));
    ASSERT_EQ(m->GetParams().size(), 2);
    EXPECT_EQ(m->GetParams()[1].z, 7.0f);
    m->AddTexture(a);
    m->AddTexture(a);
    EXPECT_EQ(m->GetTextureCount(), 2);
    // One for the holder and one for each of the two entries: the same texture may be added twice
    // and is counted twice. Replacing entry 1 then brings it down to 2.
    EXPECT_EQ(a->GetCount(), 3);
    m->SetTexture(1, b.get());
    EXPECT_EQ(m->GetTexture(1), b.get());
    EXPECT_EQ(a->GetCount(), 2);
    m->SetTexture(4, b.get());  // outside the array: nothing
    EXPECT_EQ(m->GetTexture(4), nullptr);
    EXPECT_EQ(b->GetCount(), 2);
    EXPECT_TRUE(log.lines.empty());
    // Through the base, the texture accessors stay neutral.
    qzcMaterial* base = m;
    // Entry 0 holds a texture, yet the base pointer answers null with a warning, because the
    // shader material's own GetTexture does not take the place of the base one. Callers need the
    // derived type to reach these textures.
    EXPECT_EQ(base->GetTexture(0), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcMaterial::GetTexture -> no texture field\n")));
}

// The fixture links CountingTwin in place of the renderable class, so each object made here has to
// get one as its twin. Opening, synchronising and releasing the object must each reach that twin
// once, with the object itself passed as owner.
TEST_F(MaterialStampTest, MaterialsAndShadersTakeTwinsThatOpenAndSynchronise)
{
    for (uint32_t id : {14u, 21u, 50u, 59u, 74u, 73u}) {
        qztPtr<qzcReference> object(qzCreate(id));
        ASSERT_NE(object.get(), nullptr);
        // Id 73 is a shader, which is not a material but has a GetRender of its own, so the cast
        // has to follow the id.
        qzcRenderable* twin = id == 73u ? static_cast<qzcShader*>(object.get())->GetRender()
                                        : static_cast<qzcMaterial*>(object.get())->GetRender();
        ASSERT_NE(twin, nullptr) << id;
        EXPECT_EQ(twin->GetOwner(), object.get());
        // The counters are shared by all twins and would otherwise add up over the loop.
        CountingTwin::inits = CountingTwin::releases = CountingTwin::syncs = 0;
        EXPECT_EQ(object->InitGfx(0, nullptr), qzOK);
        EXPECT_EQ(CountingTwin::inits, 1) << id;
        EXPECT_EQ(CountingTwin::lastOwner, object.get());
        if (id != 73u) {
            static_cast<qzcMaterial*>(object.get())->Synchronize();
            EXPECT_EQ(CountingTwin::syncs, 1) << id;
        }
        object->ReleaseGfx(0, nullptr);
        EXPECT_EQ(CountingTwin::releases, 1) << id;
    }
}

// Without a linked twin GetRender is null. Opening then has to report success, and releasing and
// synchronising have to return without using the missing twin.
TEST_F(MaterialTest, WithoutATwinOpeningAndSynchronisingDoNothing)
{
    qztPtr<qzcMaterialADST1> m = Make<qzcMaterialADST1>();
    EXPECT_EQ(m->InitGfxRT(1, nullptr), qzOK);
    m->ReleaseGfxRT(1, nullptr);
    m->Synchronize();
    qztPtr<qzcShader> s(New<qzcShader>());
    EXPECT_EQ(s->InitGfxRT(1, nullptr), qzOK);
    s->ReleaseGfxRT(1, nullptr);
}

// Copying an ADS material by itself keeps pointing at the same textures. The fields are given
// values that differ from the defaults, so a field the copy forgets shows up as a wrong number.
TEST_F(MaterialTest, AdsCopiesShareTexturesUnlessClonedInTheSameCopy)
{
    qztPtr<qzcMaterialADST3> m = Make<qzcMaterialADST3>();
    m->SetName("stone");
    m->SetFlags(qzFlags(0xFF));
    m->SetBlendingOperator(qzBLENDOP_MIN);
    m->SetSourceBlendMode(qzBLEND_DESTCOLOR);
    m->SetTargetBlendMode(qzBLEND_INVBLENDFACTOR);
    m->SetPunchThroughBias(0.75f);
    m->SetAmbient(qzsColor32(0.1f, 0.2f, 0.3f, 0.4f));
    m->SetDiffuse(qzsColor32(0.5f, 0.6f, 0.7f, 0.8f));
    // The 0.1 is dropped because SetSpecular keeps the glossiness, which is still 0; the copy is
    // therefore expected to end in 0.
    m->SetSpecular(qzsColor32(0.9f, 1.0f, 0.0f, 0.1f));
    qztPtr<qzcTexture> t[3] = {MakeTexture("a"), MakeTexture("b"), MakeTexture("c")};
    for (int32_t s = 0; s < 3; ++s) {
        m->SetTexture(t[s], s);
        // Each slot gets its own pair, 2 and 3 for slot 0 up to 4 and 5 for slot 2, so swapped
        // slots or swapped axes are noticed.
        m->SetTextureAddressU(qzTexAddr(s + 2), s);
        m->SetTextureAddressV(qzTexAddr(s + 3), s);
    }
    // Lowered in the source, so that the raised flag seen in the copy cannot have been taken over
    // from it.
    m->DirtyTexture(0);

    qztPtr<qzcMaterialADST3> copy(static_cast<qzcMaterialADST3*>(m->Copy()));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_STREQ(copy->GetName(), "stone");
    EXPECT_EQ(copy->GetFlags().word(), 0xFFu);
    EXPECT_EQ(copy->GetBlendingOperator(), 4);
    EXPECT_EQ(copy->GetSourceBlendMode(), 9);
    EXPECT_EQ(copy->GetTargetBlendMode(), 15);
    EXPECT_EQ(copy->GetPunchThroughBias(), 0.75f);
    ExpectColor(copy->GetAmbient(), 0.1f, 0.2f, 0.3f, 1.0f, "ambient");  // SetAmbient keeps the level
    ExpectColor(copy->GetDiffuse(), 0.5f, 0.6f, 0.7f, 0.8f, "diffuse");
    ExpectColor(copy->GetSpecular(), 0.9f, 1.0f, 0.0f, 0.0f, "specular");
    for (int32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(copy->GetTexture(s), t[s].get()) << s;  // shared
        EXPECT_EQ(copy->GetTextureAddressU(s), s + 2);
        EXPECT_EQ(copy->GetTextureAddressV(s), s + 3);
    }
    EXPECT_EQ(copy->IsTextureDirty(), 1);  // the copy's own
    EXPECT_EQ(copy->GetFrame(), 0xFFFFFFFFu);

    // A texture cloned earlier in the same copy is replaced by its clone.
    qztPtr<qzcClonage> clonage(static_cast<qzcClonage*>(qzCreate(qzCLASS_Clonage)));
    // The texture has to be cloned before the material, through the same clonage object, which
    // remembers the clones it made. The material then finds the clone for slot 1 and keeps the
    // originals in slots 0 and 2.
    qzcReference* textureCopy = clonage->Clone(t[1]);
    qztPtr<qzcReference> hold(textureCopy);
    qztPtr<qzcMaterialADST3> second(static_cast<qzcMaterialADST3*>(clonage->Clone(m)));
    ASSERT_NE(second.get(), nullptr);
    EXPECT_EQ(second->GetTexture(0), t[0].get());
    EXPECT_EQ(second->GetTexture(1), textureCopy);
    EXPECT_EQ(second->GetTexture(2), t[2].get());
}

// Unlike the ADS kinds, these two take their textures along: the copy gets new objects with the
// same names, even though nothing was cloned beforehand. The shader of a shader material is cloned
// the same way.
TEST_F(MaterialTest, StandardAndShaderCopiesCloneTheirTextures)
{
    qztPtr<qzcMaterialStandard> standard = Make<qzcMaterialStandard>();
    qztPtr<qzcTexture> a = MakeTexture("a");
    standard->GetTextures().add(a.get());
    // A null entry has to stay null at its own position, or later textures would no longer match
    // their map infos.
    standard->GetTextures().add(nullptr);
    standard->GetMapInfo().add(qzsMapInfoV2{11, 12, qzTEXADDR_CLAMP, qzTEXADDR_MIRROR});
    standard->SetDiffuse(qzsColor32(0.1f, 0.2f, 0.3f, 0.4f));
    qztPtr<qzcMaterialStandard> copy(static_cast<qzcMaterialStandard*>(standard->Copy()));
    ASSERT_EQ(copy->GetTextureCount(), 2);
    ASSERT_NE(copy->GetTexture(0), nullptr);
    EXPECT_NE(copy->GetTexture(0), a.get());
    EXPECT_STREQ(copy->GetTexture(0)->GetName(), "a");
    EXPECT_EQ(copy->GetTexture(1), nullptr);
    ASSERT_EQ(copy->GetMapInfo().size(), 1);
    EXPECT_EQ(copy->GetMapInfo()[0].kind, 11u);
    EXPECT_EQ(copy->GetMapInfo()[0].channel, 12u);
    EXPECT_EQ(copy->GetTextureAddressU(0), 3);
    EXPECT_EQ(copy->GetTextureAddressV(0), 2);
    ExpectColor(copy->GetDiffuse(), 0.1f, 0.2f, 0.3f, 0.4f, "diffuse");

    qztPtr<qzcMaterialShader> shaded = Make<qzcMaterialShader>();
    qztPtr<qzcShader> shader(New<qzcShader>());
    shader->SetName("fx");
    shader->AddParam(qzsShaderParam{{1, 2, 3, 4}});
    shaded->SetShader(shader);
    shaded->AddParam(qzsPoint4f(1, 2, 3, 4));
    shaded->AddTexture(a);
    qztPtr<qzcMaterialShader> shadedCopy(static_cast<qzcMaterialShader*>(shaded->Copy()));
    ASSERT_NE(shadedCopy->GetShader(), nullptr);
    EXPECT_NE(shadedCopy->GetShader(), shader.get());
    EXPECT_STREQ(shadedCopy->GetShader()->GetName(), "fx");
    // The shader has parameters of its own, apart from those of the material checked next, and
    // both sets have to arrive in the copy.
    EXPECT_EQ(shadedCopy->GetShader()->GetParamCount(), 1);
    ASSERT_EQ(shadedCopy->GetParams().size(), 1);
    EXPECT_EQ(shadedCopy->GetParams()[0].w, 4.0f);
    ASSERT_EQ(shadedCopy->GetTextureCount(), 1);
    EXPECT_NE(shadedCopy->GetTexture(0), a.get());
    EXPECT_STREQ(shadedCopy->GetTexture(0)->GetName(), "a");
}
