// The interactive object's save record: every field comes back in a new
// object (mesh and root, animations, bitmaps, transform, crop, intersect
// function, current bitmap, box, rotation, flags, selected material, the
// node tree), the playing animation does not; a mesh whose root was
// missing saves the root it asked for; damaged records and names outside
// the data folder are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/vm/process_id.h"
#include "tests/runtime/level/objects/object_fixture.h"

namespace {

std::vector<uint8_t> SaveRecord(OBJECT* object)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    EXPECT_TRUE(object->Save(io, &saved));
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}

size_t Find(const std::vector<uint8_t>& bytes, const std::string& text)
{
    for (size_t i = 0; i + text.size() <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], text.data(), text.size()) == 0)
            return i;
    return std::string::npos;
}

class ObjectSaveTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        qztPtr<qzcScene> crate(NewEngineScene());
        qzcNode* root = AddNode(crate, "_root_object");
        AddNode(root, "lid");
        qzcObject* body = AddObject(root, "body");
        qztPtr<qzcMaterial> paint(static_cast<qzcMaterial*>(qzCreate(qzCLASS_MaterialADST3)));
        paint->SetName("paint");
        body->GetMaterials().add(paint.get());
        SaveObjectFile("crate.qz", crate);
        qztPtr<qzcScene> bare(NewEngineScene());
        AddNode(bare, "lid");
        SaveObjectFile("bare.qz", bare);
        qztPtr<qzcScene> walk(NewAnimationScene(0.0f, 20.0f, 30.0f));
        SaveAnimationFile("walk.qz", walk);
    }
    void TearDown() override
    {
        for (SCRIPTABLE* owner : owners)
            owner->DeleteLater();
        ObjectTest::TearDown();
    }
    // A new object of the scene reading the record; null when refused (the
    // refused object is queued for deletion).
    OBJECT* LoadRecord(const std::vector<uint8_t>& bytes)
    {
        ClearRemapTables();
        auto* object = new OBJECT(scene);
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        const bool read = object->Load(in, MainVMThread) != nullptr;
        // The record's process is read in full with an owner of its own,
        // which goes at the end of the test.
        PROCESS_ID* process = object->GetProcess();
        auto* owner = process ? dynamic_cast<SCRIPTABLE*>(process->GetOwner()) : nullptr;
        if (owner && owner != object)
            owners.push_back(owner);
        if (!read) {
            object->DeleteLater();
            return nullptr;
        }
        scene->objects.push_back(object);
        return object;
    }

    std::vector<SCRIPTABLE*> owners;
};

TEST_F(ObjectSaveTest, EveryFieldComesBackButThePlayingAnimation)
{
    OBJECT* object = MakeObject("to hit p [ _Print p ]\n"
                                "_LoadMesh \"crate.qz\"\n"
                                "set w _GetAnimation \"walk.qz\"\n"
                                "_LoadBitmap \"face.tga\"\n"
                                "_LoadBitmap \"back.tga\"\n"
                                "_SetCurrentBitmap 1\n"
                                "_CropBitmap 0.25 0.5 0.75 1\n"
                                "_SetPosition 1 2 3\n"
                                "_SetExtends 4 5 6\n"
                                "_SetMeshRotation 0 90 0\n"
                                "_SetVisible false\n"
                                "_SetOnIntersectFunction @hit\n"
                                "_PlayAnimation w false true\n");
    ASSERT_NE(object, nullptr) << RawOutput();
    LEVEL_ARGS select;
    select.Text(0, "paint");
    ASSERT_TRUE(Row(object, "_SelectMaterial", select));
    ASSERT_NE(object->selectedMaterial.get(), nullptr);
    object->attached = 1;
    qzsMatrix3x4 lidPlace;
    lidPlace.setIdentity();
    lidPlace.setPosition(qzsPoint3f{7.0f, 8.0f, 9.0f});
    object->FindNode("lid")->SetXformTM(lidPlace);

    const std::vector<uint8_t> bytes = SaveRecord(object);
    EXPECT_NE(Find(bytes, "CSRY"), std::string::npos);  // 'YRSC', little-endian
    OBJECT* loaded = LoadRecord(bytes);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    ASSERT_NE(loaded->mesh.get(), nullptr);
    EXPECT_STREQ(loaded->mesh->GetName(), "crate.qz");
    ASSERT_EQ(loaded->node->GetChildCount(), 1);
    EXPECT_STREQ(loaded->node->GetChild(0)->GetName(), "_root_object");
    ASSERT_EQ(loaded->animations.size(), 1);
    EXPECT_STREQ(loaded->animations[0]->GetName(), "walk.qz");
    ASSERT_EQ(loaded->bitmaps.size(), 2);
    EXPECT_STREQ(loaded->bitmaps[1]->GetName(), "back.tga");
    EXPECT_EQ(loaded->currentBitmap, 1);
    EXPECT_EQ(std::vector<float>(loaded->crop, loaded->crop + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(loaded->matrix.m[r][c], object->matrix.m[r][c]) << r << c;
    EXPECT_EQ(loaded->matrix.getPosition(), (qzsPoint3f{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(loaded->box.centre, (qzsPoint3f{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(loaded->box.half, (qzsPoint3f{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(loaded->meshRotation, (qzsPoint3f{0.0f, 90.0f, 0.0f}));
    EXPECT_EQ(loaded->attached, 1);
    EXPECT_EQ(loaded->visible, 0);
    ASSERT_NE(loaded->selectedMaterial.get(), nullptr);
    EXPECT_STREQ(loaded->selectedMaterial->GetName(), "paint");
    EXPECT_EQ(loaded->intersectFunction.type, TYPE_FUNCTION);
    EXPECT_EQ(loaded->FindNode("lid")->GetXformTM().getPosition(), (qzsPoint3f{7.0f, 8.0f, 9.0f}));
    // Hidden, its whole mesh is.
    for (int32_t i = 0; i < loaded->nodes.size(); ++i)
        EXPECT_EQ(loaded->nodes[i]->IsVisible(), 0) << loaded->nodes[i]->GetName();
    // Restored flags take effect through later operations: the load links
    // nothing under the scene.
    EXPECT_EQ(loaded->node->GetParent(), nullptr);
    EXPECT_EQ(object->currentAnimation.get() != nullptr, true);
    EXPECT_EQ(loaded->currentAnimation.get(), nullptr);
}

TEST_F(ObjectSaveTest, AMeshWithoutItsRootSavesTheRootItAskedFor)
{
    OBJECT* object = MakeObject("_Print \"up\"\n");
    ASSERT_NE(object, nullptr);
    ASSERT_FALSE(object->LoadMeshSetRoot("bare.qz", "hatch"));
    const std::vector<uint8_t> bytes = SaveRecord(object);
    EXPECT_NE(Find(bytes, std::string("bare.qz\0hatch", 13)), std::string::npos);
    OBJECT* loaded = LoadRecord(bytes);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->mesh.get(), nullptr);
    EXPECT_EQ(loaded->rootName, "hatch");
}

// The root of `_LoadMeshSetRoot` names a node of the mesh's file, not a
// file: whatever the script gave (':' and ".." included) is saved, and a
// load takes it back under the same rule instead of refusing the record.
TEST_F(ObjectSaveTest, ARootNameTheScriptGaveComesBackFromTheSave)
{
    // The longest root the save record holds, too.
    const std::string longest(OBJECT::kSavedNameSize - 1, 'r');
    const std::string roots[] = {"a:b", "..", "lid/../x", longest};
    qztPtr<qzcScene> odd(NewEngineScene());
    for (const std::string& root : roots)
        AddNode(odd, root.c_str());
    AddNode(odd, (longest + "r").c_str());
    SaveObjectFile("odd.qz", odd);
    for (const std::string& root : roots) {
        SCOPED_TRACE(root);
        OBJECT* object =
            MakeObject(std::string("_LoadMeshSetRoot \"odd.qz\" \"") + root + "\"\n_Print \"rooted\"\n");
        ASSERT_NE(object, nullptr) << RawOutput();
        EXPECT_EQ(object->rootName, root);
        OBJECT* loaded = LoadRecord(SaveRecord(object));
        ASSERT_NE(loaded, nullptr) << RawOutput();
        ASSERT_NE(loaded->mesh.get(), nullptr);
        EXPECT_EQ(loaded->rootName, root);
    }
    // One longer is refused by the row, as the record could not hold it.
    const size_t before = Output().size();
    OBJECT* refused = MakeObject("_LoadMeshSetRoot \"odd.qz\" \"" + longest + "r\"\n_Print \"rooted\"\n");
    ASSERT_NE(refused, nullptr) << RawOutput();
    EXPECT_EQ(refused->mesh.get(), nullptr);
    EXPECT_EQ(refused->rootName, "");
    const std::vector<std::string> said = OutputSince(before);
    const auto named = std::find(said.begin(), said.end(), "_LoadMeshSetRoot");
    ASSERT_NE(named, said.end()) << RawOutput();
    ASSERT_NE(named + 1, said.end());
    EXPECT_EQ(*(named + 1), " : name too long");
    EXPECT_EQ(std::find(said.begin(), said.end(), "rooted"), said.end());
}

TEST_F(ObjectSaveTest, DamagedRecordsAndForeignNamesAreRefused)
{
    OBJECT* object = MakeObject("_LoadMesh \"crate.qz\"\n"
                                "set w _GetAnimation \"walk.qz\"\n"
                                "_LoadBitmap \"face.tga\"\n");
    ASSERT_NE(object, nullptr) << RawOutput();
    const std::vector<uint8_t> bytes = SaveRecord(object);
    // Every cut refuses the record, none crashes.
    for (size_t size = 0; size < bytes.size(); size += 7) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(size));
        EXPECT_EQ(LoadRecord(cut), nullptr) << size;
    }
    // An unknown tag in the mesh's place.
    std::vector<uint8_t> wrongTag = bytes;
    const size_t mesh = Find(wrongTag, "CSRY");
    ASSERT_NE(mesh, std::string::npos);
    wrongTag[mesh] = 'X';
    EXPECT_EQ(LoadRecord(wrongTag), nullptr);
    // Names outside the data folder: the mesh, an animation, a bitmap.
    for (const char* name : {"crate.qz", "walk.qz", "face.tga"}) {
        std::vector<uint8_t> foreign = bytes;
        const size_t at = Find(foreign, name);
        ASSERT_NE(at, std::string::npos) << name;
        foreign[at] = '/';
        const size_t before = Output().size();
        EXPECT_EQ(LoadRecord(foreign), nullptr) << name;
        const std::vector<std::string> out = OutputSince(before);
        const auto said = std::find(out.begin(), out.end(), "OBJECT : name refused in the save : ");
        ASSERT_NE(said, out.end()) << name;
        ASSERT_NE(said + 1, out.end()) << name;
        EXPECT_EQ(*(said + 1), "/" + std::string(name + 1)) << name;
    }
    FlushDeletedObjects();
}

} // namespace
