// Saving and loading interfaces and panels, as the game's saves write
// objects: an interface made by its script with nested panels comes back
// with its panels, their tree (children know their parent again, so their
// fractions are laid out in their parent), texts, places and colours; the
// font count written is 0 and a pad-less interface writes 'NPAD'. Hostile
// saves are refused: panels that link back into their own tree, panels
// linked twice, names outside the data folder, a wrong word in the pad's
// place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/gui/gui_fixture.h"

namespace {

std::vector<uint8_t> Save(NATIVE_OBJECT* object)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    EXPECT_TRUE(SaveObject(object, &io, &saved));
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}

NATIVE_OBJECT* Load(const std::vector<uint8_t>& bytes, FIRST_REFERENCE_DATA& keep)
{
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    NATIVE_OBJECT* loaded = LoadObject(&in, MainVMThread);
    keep.value.Clear();
    keep.value.SetObject(loaded);
    return loaded;
}

// Where a tag's bytes (little-endian word, first character most
// significant) first lie in the save, or npos.
size_t FindTag(const std::vector<uint8_t>& bytes, const char tag[5])
{
    const uint8_t word[4] = {uint8_t(tag[3]), uint8_t(tag[2]), uint8_t(tag[1]), uint8_t(tag[0])};
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], word, 4) == 0)
            return i;
    return std::string::npos;
}

// An interface as its scene writes it: the reference to its process, which
// the first time holds the process's program and its owner, the interface
// (its own Save). Read back as the scene reads it: the process is made
// again, with a new interface of the class as its owner, which joins the
// scene's list; null when the load fails (the process and its interface are
// then let go by the load itself).
std::vector<uint8_t> SaveInterface(G_U_I* gui)
{
    FIRST_REFERENCE_LIST saved;
    IO_MEM io;
    EXPECT_TRUE(SaveProcessID(gui->GetProcess(), &io, &saved));
    return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
}

G_U_I* LoadInterface(const std::vector<uint8_t>& bytes, SCENE* scene)
{
    ClearRemapTables();
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
    if (!process)
        return nullptr;
    NATIVE_OBJECT* owner = process->GetOwner();
    if (!owner || owner->GetClassRegistration() != &GuiRegistration) {
        ADD_FAILURE() << "the process's owner is no interface";
        return nullptr;
    }
    auto* gui = static_cast<G_U_I*>(owner);
    EXPECT_EQ(gui->GetProcess(), process);
    scene->interfaces.push_back(gui);
    return gui;
}

} // namespace

class GuiSaveTest : public GuiTest {
protected:
    G_U_I* MakeMenu()
    {
        WriteScript("menu.logo",
                    "_CreatePanel\n_CreatePanel\n_CreatePanel\n"
                    "_SetCurrentPanel 0\n_SetPosition 0.1 0.2 0\n_SetSize 0.5 0.5\n_SetText \"root\"\n"
                    "_SetCurrentPanel 1\n_SetPosition 0.5 0.5 1\n_SetSize 0.5 0.5\n_SetText \"child\"\n"
                    "_SetTextColor 10 20 30\n"
                    "set p0 _GetPanelObject 0\nset p1 _GetPanelObject 1\nset p2 _GetPanelObject 2\n"
                    "p1._Link p0\np2._Link p1\n");
        SCENE_ARGS args;
        args.Text(0, "menu.logo");
        EXPECT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
        return static_cast<G_U_I*>(scene->interfaces.back());
    }
};

TEST_F(GuiSaveTest, AnInterfaceComesBackWithItsPanelTree)
{
    G_U_I* menu = MakeMenu();
    ASSERT_EQ(menu->GetPanelCount(), 3u);
    menu->SetZ(0.25f);
    const std::vector<uint8_t> bytes = SaveInterface(menu);
    EXPECT_NE(FindTag(bytes, "NPAD"), std::string::npos);
    EXPECT_NE(FindTag(bytes, "CHLD"), std::string::npos);

    const size_t listed = scene->interfaces.size();
    G_U_I* loaded = LoadInterface(bytes, scene);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    // One interface is made, and its process is its own.
    EXPECT_NE(loaded, menu);
    EXPECT_EQ(scene->interfaces.size(), listed + 1);
    EXPECT_EQ(loaded->GetProcess()->GetOwner(), loaded);
    EXPECT_FLOAT_EQ(loaded->z, 250.0f);
    EXPECT_TRUE(loaded->fonts.empty());
    ASSERT_EQ(loaded->GetPanelCount(), 3u);
    PANEL* root = loaded->GetPanel(0);
    PANEL* child = loaded->GetPanel(1);
    PANEL* grandchild = loaded->GetPanel(2);
    EXPECT_EQ(root->gui, loaded);
    EXPECT_EQ(root->parent, nullptr);
    EXPECT_EQ(root->firstChild, child);
    EXPECT_EQ(child->parent, root);
    EXPECT_EQ(child->firstChild, grandchild);
    EXPECT_EQ(grandchild->parent, child);
    auto text = child->text.ToUtf8();
    EXPECT_STREQ(text.get(), "child");
    EXPECT_EQ(child->textColor.g, 20);
    // The child is laid out in its parent: (0.35, 0.45) to (0.6, 0.7).
    const qzsAABB& b = child->GetPicture()->GetBounds();
    EXPECT_NEAR(b.x0, 0.35f, 1e-6f);
    EXPECT_NEAR(b.y0, 0.45f, 1e-6f);
    EXPECT_NEAR(b.x1, 0.6f, 1e-6f);
    EXPECT_NEAR(b.y1, 0.7f, 1e-6f);
    // Saved again: as long as before.
    EXPECT_EQ(SaveInterface(loaded).size(), bytes.size());
}

// A scene shown in a panel is saved with it ('YSCN') and shown again by
// the loaded panel: the scene is made anew by the load; panels showing no
// scene write 'NSCN'.
TEST_F(GuiSaveTest, ASceneShownInAPanelComesBackWithIt)
{
    SCENE* inset = MakeSceneWith("Inset", "set here 1\n");
    ASSERT_NE(inset, nullptr) << RawOutput();
    G_U_I* menu = MakeMenu();
    SCENE_ARGS args;
    args.Text(0, "Inset");
    ASSERT_TRUE(CallPanel(menu->GetPanel(1), "_SetScene", args.values)) << RawOutput();
    ASSERT_EQ(menu->GetPanel(1)->GetSceneInPanel(), inset);
    const std::vector<uint8_t> bytes = SaveInterface(menu);
    EXPECT_NE(FindTag(bytes, "YSCN"), std::string::npos);
    EXPECT_NE(FindTag(bytes, "NSCN"), std::string::npos);

    G_U_I* loaded = LoadInterface(bytes, scene);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    ABSTRACT_SCENE* again = Engine().FindScene(STRING("Inset"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, inset);
    ASSERT_EQ(loaded->GetPanelCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        PANEL* panel = loaded->GetPanel(i);
        EXPECT_EQ(panel->GetSceneInPanel(), i == 1 ? again : nullptr) << i;
        EXPECT_EQ(panel->sceneFrame != nullptr, i == 1) << i;
    }
    EXPECT_EQ(loaded->GetPanel(1)->panelScene.get(), again->GetEngineScene());
}

TEST_F(GuiSaveTest, PanelsLinkedIntoALoopOrTwiceAreRefused)
{
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(NewPanel(), nullptr);
    struct CASE {
        const char* what;
        // child, brother per panel (-1 none)
        int links[4][2];
    } cases[] = {
        {"itself as its child", {{0, -1}, {-1, -1}, {-1, -1}, {-1, -1}}},
        {"its parent as a child", {{1, -1}, {0, -1}, {-1, -1}, {-1, -1}}},
        {"brothers in a ring", {{1, -1}, {-1, 2}, {-1, 1}, {-1, -1}}},
        {"one child of two parents", {{1, -1}, {3, 2}, {3, -1}, {-1, -1}}},
    };
    for (const CASE& c : cases) {
        for (uint32_t i = 0; i < 4; ++i) {
            PANEL* p = gui->GetPanel(i);
            p->firstChild = c.links[i][0] < 0 ? nullptr : gui->GetPanel(uint32_t(c.links[i][0]));
            p->brother = c.links[i][1] < 0 ? nullptr : gui->GetPanel(uint32_t(c.links[i][1]));
        }
        const std::vector<uint8_t> bytes = Save(gui->GetPanel(0));
        for (uint32_t i = 0; i < 4; ++i)
            gui->GetPanel(i)->firstChild = gui->GetPanel(i)->brother = nullptr;
        FIRST_REFERENCE_DATA keep;
        EXPECT_EQ(Load(bytes, keep), nullptr) << c.what;
        EXPECT_EQ(LastOutput() + "\n", "ERRR : Panel save links a panel twice!!!!\n") << c.what;
    }
}

// Names of look-up only (a texture shown by a panel, a bitmap a script drew)
// are never taken for paths: a hostile one opens no file and a drawn
// bitmap's name loads back; names that open a file still pass the path
// rule, and a wrong word in the pad's place is refused.
TEST_F(GuiSaveTest, LookUpNamesAreNeverPathsAndFileNamesPassThePathRule)
{
    ASSERT_NE(NewPanel(), nullptr);
    // A panel texture name with "..": the same length as the real one,
    // patched in. The renderer knows no texture of that name: the panel
    // shows its default picture and nothing is made under that name.
    qztPtr<qzcTexture> texture(static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture)));
    texture->SetName("ab/cd.tga");
    gui->GetPanel(0)->GetPicture()->SetTexture(texture.get());
    std::vector<uint8_t> bytes = Save(gui->GetPanel(0));
    const size_t at = FindTag(bytes, "YTEX");
    ASSERT_NE(at, std::string::npos);
    std::memcpy(&bytes[at + 4], "../cd.tga", 9);
    WriteFile("cd.tga", TgaPicture(4, 2, 0x10, 0x20, 0x30, 0xFF));
    FIRST_REFERENCE_DATA keep;
    auto* panel = static_cast<PANEL*>(Load(bytes, keep));
    ASSERT_NE(panel, nullptr) << RawOutput();
    ASSERT_NE(panel->GetPicture()->GetTexture(), nullptr);
    EXPECT_STREQ(panel->GetPicture()->GetTexture()->GetName(), PANEL::kDefaultTextureName);
    EXPECT_EQ(qzGetGfxHandle()->FindTexture("../cd.tga"), nullptr);

    // The interface: a wrong word where the pad's tag stands.
    G_U_I* gui = MakeMenu();
    std::vector<uint8_t> menu = SaveInterface(gui);
    const size_t pad = FindTag(menu, "NPAD");
    ASSERT_NE(pad, std::string::npos);
    std::vector<uint8_t> wrong = menu;
    std::memcpy(&wrong[pad], "XPAD", 4);
    EXPECT_EQ(LoadInterface(wrong, scene), nullptr);

    // Bitmap names: a file of the texture folder loads from it; a name
    // outside the data folder (of the same length, patched in) is a look-up
    // name whose file, there though it is, is never opened.
    WriteFile("EXTDatasTexture/abcd.tga", TgaPicture(4, 2, 0x10, 0x20, 0x30, 0xFF));
    ASSERT_NE(gui->AddBitmap("abcd.tga"), nullptr);
    std::vector<uint8_t> named = SaveInterface(gui);
    qzcGfx* gfx = qzGetGfxHandle();
    gfx->RemoveTexture(gfx->FindTexture("abcd.tga"));
    gui->bitmaps.clear();
    G_U_I* loaded = LoadInterface(named, scene);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    ASSERT_EQ(loaded->bitmaps.size(), 1u);
    EXPECT_EQ(loaded->bitmaps[0]->GetWidth(0), 4);
    const char* good = "abcd.tga";
    auto it = std::search(named.begin(), named.end(), good, good + 8);
    ASSERT_NE(it, named.end());
    std::memcpy(&*it, "../c.tga", 8);
    loaded = LoadInterface(named, scene);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    ASSERT_EQ(loaded->bitmaps.size(), 1u);
    EXPECT_STREQ(loaded->bitmaps[0]->GetName(), "../c.tga");
    EXPECT_EQ(loaded->bitmaps[0]->GetWidth(0), 0);

    // A font name outside the data folder would open a file: refused.
    std::vector<uint8_t> font = SaveInterface(gui);
    const char* arial = "Arial";
    it = std::search(font.begin(), font.end(), arial, arial + 5);
    ASSERT_NE(it, font.end());
    std::memcpy(&*it, "../ab", 5);
    const std::string patched(reinterpret_cast<const char*>(&*it));
    EXPECT_EQ(LoadInterface(font, scene), nullptr);
    EXPECT_EQ(LastOutput(), "ERRR : Font name outside the data folder : " + patched);
}

// A bitmap a script drew under a name that is no file name ("hud:red") is
// saved under that name and loads back in a run whose renderer no longer
// knows it: the panel that showed it shows the bitmap of that name again.
TEST_F(GuiSaveTest, ABitmapDrawnUnderALookUpNameLoadsBack)
{
    WriteScript("hud.logo", "to red o u v [ return [255 255 0 0] ]\n"
                            "set first _CreateBitmap \"hud:red\" 2 2 @red\n"
                            "set second _CreateBitmap \"hud:blue\" 2 2 @red\n"
                            "_CreatePanel\n_SetCurrentPanel 0\n_SetBitmap first\n"
                            "_CreatePanel\n_SetCurrentPanel 1\n_SetBitmap second\n");
    SCENE_ARGS args;
    args.Text(0, "hud.logo");
    ASSERT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
    auto* hud = static_cast<G_U_I*>(scene->interfaces.back());
    ASSERT_EQ(hud->bitmaps.size(), 2u) << RawOutput();
    const std::vector<uint8_t> bytes = SaveInterface(hud);
    qzcGfx* gfx = qzGetGfxHandle();
    for (const char* name : {"hud:red", "hud:blue"})
        gfx->RemoveTexture(gfx->FindTexture(name));
    hud->bitmaps.clear();
    for (uint32_t i = 0; i < 2; ++i)
        hud->GetPanel(i)->GetPicture()->SetTexture(nullptr);

    G_U_I* loaded = LoadInterface(bytes, scene);
    ASSERT_NE(loaded, nullptr) << RawOutput();
    ASSERT_EQ(loaded->bitmaps.size(), 2u);
    const char* names[] = {"hud:red", "hud:blue"};
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_STREQ(loaded->bitmaps[i]->GetName(), names[i]);
        EXPECT_EQ(loaded->GetPanel(i)->GetPicture()->GetTexture(), loaded->bitmaps[i].get()) << i;
    }
}

// Before a renderer starts, an interface that lists a bitmap cannot load:
// refused, and the reason said.
class GuiSaveBeforeRendererTest : public SceneTest {};

TEST_F(GuiSaveBeforeRendererTest, AnInterfaceWithABitmapIsRefusedWithTheReason)
{
    ASSERT_EQ(qzGetGfxHandle(), nullptr);
    SCENE* scene = MakeScene("S", nullptr);
    ASSERT_NE(scene, nullptr);
    WriteScript("hud.logo", "set here 1\n");
    SCENE_ARGS args;
    args.Text(0, "hud.logo");
    ASSERT_TRUE(CallScene(scene, "_CreateInterface", args.values)) << RawOutput();
    std::vector<uint8_t> bytes = SaveInterface(static_cast<G_U_I*>(scene->interfaces.back()));
    // No bitmap, font or panel: the three counts before the end.
    const uint8_t empty[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '_', 'D', 'N', 'E'};
    auto it = std::search(bytes.begin(), bytes.end(), empty, empty + 16);
    ASSERT_NE(it, bytes.end());
    const uint8_t one[11] = {1, 0, 0, 0, 'o', 'k', '.', 't', 'g', 'a', 0};
    it = bytes.erase(it, it + 4);
    bytes.insert(it, one, one + 11);
    EXPECT_EQ(LoadInterface(bytes, scene), nullptr);
    const std::vector<std::string> out = Output();
    EXPECT_NE(std::find(out.begin(), out.end(), "ERRR : Bitmap cannot load before the renderer starts : ok.tga"),
              out.end())
        << RawOutput();
}
