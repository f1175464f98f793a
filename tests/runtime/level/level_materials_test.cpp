// The level's material and texture rows: materials and textures listed by
// name prefix over the level's meshes, a texture exchanged everywhere, one
// material selected and its colours (alpha, red, green, blue in scripts)
// and texture slots written and read, the refusal of every material row
// while no material is selected, and every camera and material row failing
// silently at its first argument of the wrong type.
#include <gtest/gtest.h>

#include "tests/runtime/level/level_fixture.h"
#include "tests/runtime/level/level_natives_call.h"

// Calls the level's material and texture natives directly and checks both their results and the
// engine objects behind them. SetUp loads a small level file, then hangs three materials on its
// two objects and registers four textures with the graphics handle, so each test starts from the
// same known slots. Row makes one native call and can hand back the lines it printed, and Select
// goes through Row to set the level's current material, which the colour and slot rows act on.
// TearDown releases these resources before the base fixture closes down.
class LevelMaterialsTest : public LevelTest {
protected:
    void SetUp() override
    {
        LevelTest::SetUp();
        qztPtr<qzcScene> file(NewEngineScene());
        AddObject(file, "wall");
        qzcObject* ground = AddObject(file, "static");
        // The object named "static" is given a mesh before saving; it is the one fetched again
        // through FirstStatic once the level is loaded.
        ground->SetMesh(static_cast<qzcBaseMesh*>(qzCreate(qzCLASS_Mesh)));
        SaveLevelFile("mats.qz", file);
        // The level reads the saved file back, so the materials below are added to the objects
        // found in the level and not to those built for the file.
        level = MakeLevel("_SetMesh \"mats.qz\"\n");
        ASSERT_NE(level, nullptr) << RawOutput();
        for (const char* name : {"wood", "metal", "stone", "fresh"})
            textures.push_back(Make<qzcBaseTexture>(qzCLASS_Texture, name, true));
        stoneMat = Make<qzcMaterial>(qzCLASS_MaterialADST3, "matStone");
        glassMat = Make<qzcMaterial>(qzCLASS_MaterialADST3, "matGlass");
        floorMat = Make<qzcMaterial>(qzCLASS_MaterialADST3, "floorMat");
        auto* wall = static_cast<qzcObject*>(level->FindMesh("wall"));
        auto* ground2 = static_cast<qzcObject*>(level->FirstStatic());
        ASSERT_NE(wall, nullptr);
        ASSERT_NE(ground2, nullptr);
        // The order of these additions matters: the listing test expects the wall's two materials
        // first, in this order, and then the static object's one.
        wall->GetMaterials().add(stoneMat.get());
        wall->GetMaterials().add(glassMat.get());
        ground2->GetMaterials().add(floorMat.get());
        stoneMat->SetTexture(Texture("wood"), 0);
        glassMat->SetTexture(Texture("metal"), 0);
        // Slot 2 is used with slots 0 and 1 left empty, so listing "stone" proves that the search
        // looks past the first slot and does not stop at an empty one.
        floorMat->SetTexture(Texture("stone"), 2);
    }
    void TearDown() override
    {
        // The fixture's material references go first, then the manager's entries, then the
        // fixture's own texture references, all before the base TearDown.
        stoneMat = nullptr;
        glassMat = nullptr;
        floorMat = nullptr;
        // This list must match the one in SetUp, or a texture would stay registered under its name
        // after the test.
        for (const char* name : {"wood", "metal", "stone", "fresh"})
            qzGetGfxHandle()->RemoveTexture(name);
        textures.clear();
        LevelTest::TearDown();
    }
    // T must fit classId, because the cast is unchecked. Pass managed as true only for textures:
    // the branch is compiled for materials too, hence the reinterpret_cast, but it must not run
    // for them.
    template <class T>
    qztPtr<T> Make(uint32_t classId, const char* name, bool managed = false)
    {
        qztPtr<T> made(static_cast<T*>(qzCreate(classId)));
        made->SetName(name);
        if (managed)
            qzGetGfxHandle()->AddTexture(reinterpret_cast<qzcBaseTexture*>(made.get()));
        return made;
    }
    qzcBaseTexture* Texture(const char* name) { return qzGetGfxHandle()->FindTexture(name); }
    // The output is replaced and not appended to, so one vector can serve several calls. With no
    // vector given, whatever the row printed is ignored.
    bool Row(const char* name, LEVEL_ARGS& args, std::vector<std::string>* out = nullptr)
    {
        const size_t before = Output().size();
        const bool answer = CallLevel(level, name, args.values);
        if (out)
            *out = OutputSince(before);
        return answer;
    }
    // Returns the native's answer, not whether the material was found: an unknown name also gives
    // true, and the tests look at selectedMaterial to tell the two apart.
    bool Select(const char* name)
    {
        LEVEL_ARGS args;
        args.Text(0, name);
        return Row("_SelectMaterial", args);
    }

    LEVEL* level = nullptr;
    // Keeps a reference to each texture for the length of the test, while Texture() finds them by
    // name in the manager.
    std::vector<qztPtr<qzcBaseTexture>> textures;
    qztPtr<qzcMaterial> stoneMat, glassMat, floorMat;
};

TEST_F(LevelMaterialsTest, MaterialsAndTexturesAreListedByPrefixOverTheMeshesEachTreeOnce)
{
    struct CASE {
        const char* row;
        const char* prefix;
        std::vector<std::string> names;
    };
    // The match is case-sensitive and starts at the first letter: "mat" finds matStone and
    // matGlass but not floorMat, and "Mat" finds nothing although floorMat contains it. "fresh" is
    // in the manager but on no material, so the empty prefix does not list it.
    const CASE cases[] = {
        {"_GetMaterials", "", {"matStone", "matGlass", "floorMat"}},
        {"_GetMaterials", "mat", {"matStone", "matGlass"}},
        {"_GetMaterials", "Mat", {}},
        {"_GetTextures", "", {"wood", "metal", "stone"}},
        {"_GetTextures", "me", {"metal"}},
    };
    for (const CASE& c : cases) {
        LEVEL_ARGS args;
        args.Text(0, c.prefix);
        ASSERT_TRUE(Row(c.row, args)) << c.row << " " << c.prefix;
        EXPECT_EQ(ResultTexts(), c.names) << c.row << " " << c.prefix;
    }
    LEVEL_ARGS number;
    number.Number(0, 1);
    std::vector<std::string> out;
    EXPECT_FALSE(Row("_GetMaterials", number, &out));
    EXPECT_TRUE(out.empty());
}

TEST_F(LevelMaterialsTest, ReplaceTextureNeedsTheNewTextureInTheManagerAndPutsItInEverySlot)
{
    LEVEL_ARGS missing;
    // The old texture is in use and only the new name is unknown, so the refusal must come from
    // the manager look-up, and slot 0 must still hold "wood" afterwards.
    missing.Text(0, "wood").Text(1, "nothing");
    std::vector<std::string> out;
    EXPECT_FALSE(Row("_ReplaceTexture", missing, &out));
    EXPECT_EQ(out, std::vector<std::string>{"Texture doesn't exist!!!"});
    EXPECT_EQ(stoneMat->GetTexture(0), Texture("wood"));

    // Puts "wood" in a second slot of the same material, so that a replacement which stopped at
    // the first match would leave slot 2 unchanged.
    stoneMat->SetTexture(Texture("wood"), 2);
    LEVEL_ARGS args;
    args.Text(0, "wood").Text(1, "fresh");
    ASSERT_TRUE(Row("_ReplaceTexture", args, &out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(stoneMat->GetTexture(0), Texture("fresh"));
    EXPECT_EQ(stoneMat->GetTexture(2), Texture("fresh"));
    EXPECT_EQ(glassMat->GetTexture(0), Texture("metal"));
}

TEST_F(LevelMaterialsTest, EveryMaterialRowRefusesToRunWithoutASelectedMaterialBeforeReadingArguments)
{
    std::vector<std::string> out;
    LEVEL_ARGS missing;
    missing.Text(0, "nothing");
    // The row answers true although nothing is found; the failure shows only in the three printed
    // pieces and in the empty selection.
    ASSERT_TRUE(Row("_SelectMaterial", missing, &out));
    EXPECT_EQ(out, (std::vector<std::string>{"warning : material  ", "nothing", " doesn't exit"}));
    for (const char* row : {"_SetMaterialAmbient", "_SetMaterialDiffuse", "_SetMaterialSpecular", "_SetMaterialTexture",
                            "_GetMaterialAmbient", "_GetMaterialDiffuse", "_GetMaterialSpecular",
                            "_GetMaterialTexture"}) {
        LEVEL_ARGS args;
        // Text is the wrong type for these rows' first argument. Getting the selection message,
        // where a wrong type alone is silent, shows that the selection is checked first.
        args.Text(0, "not a number");
        EXPECT_FALSE(Row(row, args, &out)) << row;
        EXPECT_EQ(out, std::vector<std::string>{"Error : no material selected!!!"}) << row;
    }
    // A failed search drops the previous selection.
    ASSERT_TRUE(Select("matGlass"));
    EXPECT_EQ(level->selectedMaterial.get(), glassMat.get());
    ASSERT_TRUE(Select("nothing"));
    EXPECT_EQ(level->selectedMaterial.get(), nullptr);
    ASSERT_TRUE(Select("floorMat"));
    EXPECT_EQ(level->selectedMaterial.get(), floorMat.get());
}

TEST_F(LevelMaterialsTest, ColoursAreWrittenAndReadAsAlphaRedGreenBlue)
{
    ASSERT_TRUE(Select("matStone"));
    struct CASE {
        const char* set;
        const char* get;
        // Reads the colour straight from the material, so a set row and a get row that mixed up
        // the channels in the same way could not hide each other's mistake.
        const qzsColor32& (qzcMaterial::*read)() const;
        float argb[4];
    };
    const CASE cases[] = {
        {"_SetMaterialAmbient", "_GetMaterialAmbient", &qzcMaterial::GetAmbient, {1.0f, 0.5f, 0.25f, 0.0f}},
        {"_SetMaterialDiffuse", "_GetMaterialDiffuse", &qzcMaterial::GetDiffuse, {0.75f, 0.125f, 1.0f, 0.5f}},
        {"_SetMaterialSpecular", "_GetMaterialSpecular", &qzcMaterial::GetSpecular, {0.0f, 0.3f, 0.6f, 0.9f}},
    };
    for (const CASE& c : cases) {
        LEVEL_ARGS args;
        // Argument 0 is alpha. For the ambient case, 1.0, 0.5, 0.25, 0.0 must arrive as a = 1.0, r
        // = 0.5, g = 0.25, b = 0.0.
        for (int i = 0; i < 4; ++i)
            args.Number(i, c.argb[i]);
        ASSERT_TRUE(Row(c.set, args)) << c.set;
        const qzsColor32& color = (stoneMat.get()->*c.read)();
        EXPECT_EQ(color.a, c.argb[0]) << c.set;
        EXPECT_EQ(color.r, c.argb[1]) << c.set;
        EXPECT_EQ(color.g, c.argb[2]) << c.set;
        EXPECT_EQ(color.b, c.argb[3]) << c.set;
        LEVEL_ARGS none;
        ASSERT_TRUE(Row(c.get, none)) << c.get;
        EXPECT_EQ(ResultNumbers(), std::vector<float>(c.argb, c.argb + 4)) << c.get;
    }
    // A colour component of the wrong type fails without a message.
    LEVEL_ARGS wrong;
    // Alpha and red are valid here and come before the bad component. Red would become 1 if values
    // were stored as they were read, so finding 0.5 from the first case shows that this did not
    // happen.
    wrong.Number(0, 1).Number(1, 1).Text(2, "x").Number(3, 1);
    std::vector<std::string> out;
    EXPECT_FALSE(Row("_SetMaterialAmbient", wrong, &out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(stoneMat->GetAmbient().r, 0.5f);
}

TEST_F(LevelMaterialsTest, TextureSlotsAreWrittenFromTheManagerAndReadAsNamesOrNil)
{
    ASSERT_TRUE(Select("matStone"));
    // Slot 1 has no texture yet, so the row succeeds with nil; the same arguments are used again
    // after the slot is filled.
    LEVEL_ARGS slot1;
    slot1.Number(0, 1);
    ASSERT_TRUE(Row("_GetMaterialTexture", slot1));
    EXPECT_EQ(MainVMThread->result.type, uint32_t(TYPE_NIL));

    struct CASE {
        float slot;
        const char* texture;
        bool answer;
    };
    const CASE cases[] = {
        {1.9f, "metal", true},    // the slot is read as an integer: 1
        {0, "nothing", false},    // not in the manager: no message
        {5, "stone", false},      // not a slot of this material
        {-1, "stone", false},
    };
    for (const CASE& c : cases) {
        LEVEL_ARGS args;
        args.Number(0, c.slot).Text(1, c.texture);
        std::vector<std::string> out;
        EXPECT_EQ(Row("_SetMaterialTexture", args, &out), c.answer) << c.slot << " " << c.texture;
        EXPECT_TRUE(out.empty()) << c.slot;
    }
    // Slot 0 keeps "wood" because the unknown texture name was refused and did not empty the slot,
    // while 1.9 wrote to slot 1.
    EXPECT_EQ(stoneMat->GetTexture(0), Texture("wood"));
    EXPECT_EQ(stoneMat->GetTexture(1), Texture("metal"));
    ASSERT_TRUE(Row("_GetMaterialTexture", slot1));
    // The type must be asserted before GetString, which is meaningful only for a string result.
    ASSERT_EQ(MainVMThread->result.type, uint32_t(TYPE_STRING));
    EXPECT_STREQ(MainVMThread->result.GetString()->ToUtf8().get(), "metal");
}

TEST_F(LevelMaterialsTest, EveryRowFailsWithoutAMessageAtItsFirstArgumentOfTheWrongType)
{
    struct CASE {
        const char* row;
        int wrong;  // the argument given as a boolean; the others are right
        std::vector<char> kinds;  // t text, n number, l list
    };
    const CASE cases[] = {
        {"_SetCameraActive", 0, {'t'}},         {"_GetCameraInfo", 0, {'t'}},
        {"_SetCameraPosition", 1, {'n', 'n'}},  {"_SetCameraOrientation", 0, {'n', 'n'}},
        {"_CameraMap", 1, {'t', 't'}},          {"_SetFreeCameraPosTarget", 1, {'l', 'l'}},
        {"_SetFreeCameraFov", 0, {'n'}},        {"_SetFreeCameraRoll", 0, {'n'}},
        {"_AddCameraRendering", 0, {'t'}},      {"_RemoveCameraRendering", 0, {'t'}},
        {"_SetCameraRenderTarget", 1, {'t', 't'}},
        {"_GetTextures", 0, {'t'}},             {"_GetMaterials", 0, {'t'}},
        {"_ReplaceTexture", 1, {'t', 't'}},     {"_SelectMaterial", 0, {'t'}},
        // These read after the selected material is checked.
        {"_SetMaterialAmbient", 3, {'n', 'n', 'n', 'n'}}, {"_SetMaterialDiffuse", 0, {'n', 'n', 'n', 'n'}},
        {"_SetMaterialSpecular", 2, {'n', 'n', 'n', 'n'}}, {"_SetMaterialTexture", 1, {'n', 't'}},
        {"_SetMaterialTexture", 0, {'n', 't'}},  {"_GetMaterialTexture", 0, {'n'}},
    };
    // Without a selection the material rows would stop at their "no material selected" message,
    // and the check for empty output would fail.
    ASSERT_TRUE(Select("matStone"));
    for (const CASE& c : cases) {
        // Four values cover the longest row in the table; for shorter rows the rest stay as
        // constructed.
        SCRIPT_VALUE values[4];
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            if (int(i) == c.wrong)
                values[i].SetBoolean(1);
            else if (c.kinds[i] == 't')
                SetText(values[i], "CamA");
            else if (c.kinds[i] == 'n')
                values[i].SetFloat(1.0f);
            else {
                // The value must become a list before GetList is used. It then holds the three
                // numbers 1, 2 and 3, a well-formed argument for the camera row.
                values[i].Reset(TYPE_LIST);
                for (float number : {1.0f, 2.0f, 3.0f}) {
                    SCRIPT_VALUE item;
                    item.SetFloat(number);
                    values[i].GetList()->Add(item, nullptr);
                }
            }
        }
        const size_t before = Output().size();
        EXPECT_FALSE(CallLevel(level, c.row, values)) << c.row << " " << c.wrong;
        EXPECT_TRUE(OutputSince(before).empty()) << c.row << " " << c.wrong;
        // Clears all four values, including those the case did not fill, before the array goes out
        // of scope.
        for (SCRIPT_VALUE& value : values)
            value.Clear();
    }
    // The ambient case passes 1.0 for alpha, red and green and fails only at blue, so a red of 0
    // means that the refused call wrote no red.
    EXPECT_EQ(stoneMat->GetAmbient().r, 0.0f);
}
