// The class registry and engine start: the core and platform libraries,
// registration order, creation by id through override links, user classes,
// kind tests, and start, second start and release.
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/file.h"
#include "engine/foundation/registry.h"
#include "tests/engine/foundation/probe_classes.h"

namespace {

// Checks the class registry against a table written out by hand, then exercises lookup, creation,
// override links, kind tests and user registration on it. The RegistryTest cases share the global
// qzGetCore() state: a list of libraries indexed by slot, a flat class list in registration order,
// and a separate list of user classes. They expect an engine that is already started with the
// probe classes registered. Cases that change the core, by swapping the log or releasing the
// engine, put it back before they end. The RegistryStartTest cases run without that fixture, on an
// engine that has not been started.
struct CoreClass {
    uint32_t id;
    const char* name;
    int32_t parentCount;
    // Two slots, because FrameWidgetRenderer has two parents. Unused slots are zero, which is also
    // the id of Reference, so parentCount decides how many entries count.
    uint32_t parents[2];
    // Such a class is registered and found like the others, but qzCreate answers null for its id.
    bool abstract;
};

// The core library: id, record name, parent ids, abstract.
const CoreClass kCore[] = {
    {0, "Reference", 0, {}, false},
    {1, "Renderable", 1, {0}, false},
    {2, "Namable", 1, {0}, false},
    {3, "Clonage", 1, {0}, false},
    {4, "BaseFile", 1, {0}, true},
    {5, "BaseTimer", 1, {0}, true},
    {6, "Node", 1, {66}, false},
    {7, "Sector", 1, {6}, false},
    {8, "Scene", 1, {7}, false},
    {9, "Camera", 1, {6}, false},
    {10, "Frame", 1, {2}, false},
    {11, "PostProcess", 1, {0}, false},
    {12, "Object", 1, {6}, false},
    {13, "BaseMesh", 1, {0}, false},
    {14, "Material", 1, {2}, false},
    {15, "Storage", 1, {0}, false},
    {16, "BaseTexture", 1, {2}, false},
    {17, "Bitmap", 1, {47}, false},
    {18, "Texture", 1, {16}, false},
    {19, "Gfx", 1, {0}, false},
    {20, "MeshEx", 1, {13}, false},
    {21, "MaterialStandard", 1, {14}, false},
    {22, "Keys", 1, {0}, false},
    {23, "KeysPoint3fLinear", 1, {22}, false},
    {24, "KeysQuatLinear", 1, {22}, false},
    {25, "Clock", 1, {0}, false},
    {26, "PosRotScl", 1, {40}, false},
    {27, "FramePicture", 1, {10}, false},
    {28, "FileMem", 1, {4}, false},
    {29, "MeshSkinEx", 1, {20}, false},
    {30, "Skin", 1, {12}, false},
    {31, "Light", 1, {6}, false},
    {32, "LightDirectional", 1, {31}, false},
    {33, "LightOmni", 1, {31}, false},
    {34, "LightSpot", 1, {33}, false},
    {35, "TextureFont", 1, {18}, false},
    {36, "FrameText", 1, {10}, false},
    {37, "MultiAnim", 1, {2}, false},
    {38, "Lines", 1, {12}, false},
    {39, "BitmapRender", 1, {47}, false},
    {40, "Control", 1, {0}, true},
    {41, "KeysFold", 1, {22}, true},
    {42, "KeysPoint3fLinearFold", 1, {41}, false},
    {43, "KeysQuatLinearFold", 1, {41}, false},
    {44, "KeysPoint3f", 1, {22}, false},
    {45, "KeysQuat", 1, {22}, false},
    {46, "TextureRender", 1, {16}, false},
    {47, "BaseBitmap", 1, {2}, false},
    {48, "FrameUV", 1, {10}, false},
    {49, "MeshStream", 1, {13}, false},
    {50, "MaterialADST1", 1, {14}, false},
    {51, "MeshSkinStream", 1, {49}, false},
    {52, "MaterialADSEnv", 1, {50}, false},
    {53, "FileZip", 1, {4}, false},
    {54, "TextureBackground", 1, {18}, false},
    {55, "FrameBackground", 1, {27}, false},
    {56, "FrameBackgroundFrames", 1, {27}, false},
    {57, "MaterialADST2", 1, {50}, false},
    {58, "MaterialADSNT1", 1, {57}, false},
    {59, "MaterialADST3", 1, {57}, false},
    {60, "MaterialADST1Lm", 1, {57}, false},
    {61, "MaterialADSEnvLm", 1, {57}, false},
    {62, "MaterialADST2Lm", 1, {59}, false},
    {63, "MaterialADSNT1Lm", 1, {59}, false},
    {64, "ControlLightColor", 1, {81}, false},
    {65, "KeysColor32Linear", 1, {22}, false},
    {66, "BaseNode", 1, {2}, false},
    {67, "CameraOrtho", 1, {9}, false},
    {68, "TextureAnimated", 1, {16}, false},
    {69, "FrameScene", 1, {10}, false},
    {70, "FrameBackgroundObject", 1, {10}, false},
    {71, "Pastille", 1, {12}, false},
    {72, "TextureVideo", 1, {16}, false},
    {73, "Shader", 1, {2}, false},
    {74, "MaterialShader", 1, {14}, false},
    {75, "Mesh", 1, {13}, false},
    {76, "MeshSkin", 1, {75}, false},
    {77, "ControlCameraFov", 1, {81}, false},
    {78, "KeysF32Linear", 1, {22}, false},
    {79, "KeysBoolLinear", 1, {22}, false},
    {80, "ControlNodeVisibility", 1, {81}, false},
    {81, "ControlKeys", 1, {40}, true},
    {82, "ParticleEmitter", 1, {12}, false},
    {83, "FrameBackgroundScene", 1, {10}, false},
    {84, "MeshDynamic", 1, {13}, false},
    {85, "TextureDynamic", 1, {16}, false},
    {86, "FrameWidgetRenderer", 2, {10, 87}, false},
    {87, "WidgetDrawingStrategy", 1, {0}, true},
    {88, "Widget", 1, {0}, true},
    {89, "TextedWidget", 1, {88}, true},
    {90, "WidgetButton", 1, {88}, false},
    {91, "WidgetCheckBox", 1, {89}, false},
    {92, "WidgetComboBox", 1, {88}, false},
    {93, "WidgetDockPanel", 1, {98}, false},
    {94, "WidgetFixedPanel", 1, {98}, false},
    {95, "WidgetFlowPanel", 1, {98}, false},
    {96, "WidgetLabel", 1, {89}, false},
    {97, "WidgetList", 1, {88}, false},
    {98, "WidgetPanel", 1, {88}, true},
    {99, "WidgetSlider", 1, {88}, false},
    {100, "WidgetRadioButton", 1, {91}, false},
    {101, "WidgetTextBox", 1, {89}, false},
    {0x400, "TorvaloScene", 1, {8}, false},
    {0x401, "TorvaloBlock", 1, {66}, false},
    {0x402, "TorvaloMap", 1, {7}, false},
    {0x403, "TorvaloCamera", 1, {9}, false},
    {0x404, "TorvaloProp", 1, {66}, false},
    {0x405, "TorvaloTile", 1, {6}, false},
    {0x406, "TorvaloTileProp", 1, {6}, false},
};

// Ids 0 to 101 are their own index. The ids from 0x400 follow directly: 0x400 is 1024, and 1024 -
// 922 = 102, so 0x405 lands at 107. Inserting a core class shifts this offset.
int32_t IndexInLibrary(uint32_t id) { return id >= 0x400 ? int32_t(id) - 922 : int32_t(id); }

// Gives the place in registration order, not the slot in a library, and -1 when the id is not in
// the flat list. User classes give -1, as they are kept in a list of their own.
int32_t PositionInClassList(uint32_t id)
{
    const qztArray<qzsClassInfo*>& classes = qzGetCore().classes;
    for (int32_t i = 0; i < classes.size(); ++i)
        if (classes[i]->id == id)
            return i;
    return -1;
}

class RegistryTest : public ObjectTest {};

// The table is compared in both directions: the sizes must match and each row must be found at its
// slot. 102 core classes and 7 Torvalo classes make 109, and the 2 platform classes bring the flat
// list to 111. Adding a class means changing the table and these totals.
TEST_F(RegistryTest, CoreLibraryHoldsEveryClassAtItsIndex)
{
    qzsCore& core = qzGetCore();
    ASSERT_EQ(core.libraries.size(), 3);
    // An ASSERT, because the loop reads slots up to 108 from this library.
    ASSERT_EQ(core.libraries[0].size(), 109);
    EXPECT_EQ(core.libraries[1].size(), 2);
    EXPECT_EQ(core.libraries[2].size(), 0);
    EXPECT_EQ(core.classes.size(), 111);
    ASSERT_EQ(std::size(kCore), 109u);
    for (const CoreClass& c : kCore) {
        SCOPED_TRACE(c.name);
        qzsClassInfo* record = core.libraries[0][IndexInLibrary(c.id)];
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(qzFindClass(c.id), record);
        EXPECT_EQ(record->id, c.id);
        EXPECT_STREQ(record->name, c.name);
        ASSERT_EQ(record->parentCount, c.parentCount);
        for (int32_t i = 0; i < c.parentCount; ++i) {
            EXPECT_EQ(record->parents[i].id, c.parents[i]);
            // The record pointer is filled in at registration from the parent id. Walking up the
            // parents relies on it, so a null here would cut a class off from its ancestors.
            ASSERT_NE(record->parents[i].record, nullptr) << "parent " << c.parents[i] << " unresolved";
            EXPECT_EQ(record->parents[i].record, qzFindClass(c.parents[i]));
        }
        EXPECT_NE(record->create, nullptr);  // abstract classes answer null through it
        // Counts the occurrences in the flat list, so a class that is missing and one registered
        // twice both fail.
        int listed = 0;
        for (int32_t i = 0; i < core.classes.size(); ++i)
            listed += core.classes[i] == record;
        EXPECT_EQ(listed, 1);
        if (c.abstract) {
            EXPECT_EQ(qzCreate(c.id), nullptr);
        }
    }
}

TEST_F(RegistryTest, PlatformLibraryFollowsTheCoreClasses)
{
    struct Case {
        uint32_t id;
        const char* name;
        uint32_t parent;
        int32_t index, position;
    };
    // The platform ids start at 0x01000000. In the flat list the core classes take positions 0 to
    // 108, so File comes at 109 and Timer at 110.
    const Case cases[] = {{0x01000000u, "File", 4, 0, 109}, {0x01000001u, "Timer", 5, 1, 110}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzsClassInfo* record = qzGetCore().libraries[1][c.index];
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(qzFindClass(c.id), record);
        EXPECT_EQ(record->id, c.id);
        EXPECT_STREQ(record->name, c.name);
        ASSERT_EQ(record->parentCount, 1);
        EXPECT_EQ(record->parents[0].record, qzFindClass(c.parent));
        EXPECT_EQ(qzGetCore().classes[c.position], record);
    }
}

// Every parent is registered before its children, so each parent id
// resolves when its child is registered; the Torvalo classes follow the core
// classes in id order.
TEST_F(RegistryTest, ParentsAreRegisteredFirst)
{
    const qztArray<qzsClassInfo*>& classes = qzGetCore().classes;
    // In these pairs the parent has the higher id, for example BaseNode 66 before Node 6.
    // Registering in plain id order would leave such parents unresolved.
    const uint32_t pairs[][2] = {{66, 6}, {47, 17}, {40, 26}, {81, 64}, {87, 86}, {98, 93}};
    for (const auto& pair : pairs)
        EXPECT_LT(PositionInClassList(pair[0]), PositionInClassList(pair[1])) << pair[0] << " before " << pair[1];
    for (int32_t i = 0; i < classes.size(); ++i)
        for (int32_t p = 0; p < classes[i]->parentCount; ++p)
            EXPECT_LT(PositionInClassList(classes[i]->parents[p].id), i)
                << classes[i]->name << " before its parent " << classes[i]->parents[p].id;
    // Position 102 is the first after the 102 core classes, so 0x400 to 0x406 occupy positions 102
    // to 108.
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(classes[102 + i]->id, 0x400u + uint32_t(i));
}

// Ties the id gap to the library slots: 0x400 is in slot 102 and 0x406 in slot 108, although the
// ids between 101 and 0x400 are not in use.
TEST_F(RegistryTest, TorvaloIdsSitBehindTheCoreClasses)
{
    qzsClassInfo* tile = qzFindClass(0x405);
    ASSERT_NE(tile, nullptr);
    EXPECT_STREQ(tile->name, "TorvaloTile");
    EXPECT_EQ(qzGetCore().libraries[0][107], tile);
    EXPECT_EQ(qzGetCore().libraries[0][102], qzFindClass(0x400));
    EXPECT_EQ(qzGetCore().libraries[0][108], qzFindClass(0x406));
    qztPtr<qzcReference> made(qzCreate(0x405));  // created by id like every core class
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Class(), tile);
}

TEST_F(RegistryTest, BuiltClassesStartWithCountZero)
{
    // A sample of concrete ids from the core and platform libraries. Releasing from count 0
    // deletes the object, so the block count has to return to its start value.
    const uint32_t ids[] = {0, 1, 2, 3, 15, 19, 28, 53, 0x01000000u, 0x01000001u};
    for (uint32_t id : ids) {
        SCOPED_TRACE(id);
        qzcReference* object = qzCreate(id);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->Class(), qzFindClass(id));
        EXPECT_EQ(object->GetCount(), 0);
        object->Release();
    }
    // Id 19 is the renderer itself, so this also checks that building and releasing one leaves no
    // current renderer behind.
    EXPECT_EQ(qzGetGfxHandle(), nullptr);
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart);
}

TEST_F(RegistryTest, UnknownIdsCreateNothing)
{
    // Several of these sit right at an edge: 0x407 is one past the last Torvalo class, 0x3FF one
    // below the first, 0x01000002 one past Timer, and 0xFF lies in the gap after 101. Lookup must
    // answer null there instead of reading outside a library.
    const uint32_t ids[] = {0xFF0000FEu, 0x03000000u, 0x000000FFu, 0x00000407u, 0x000003FFu, 0x00000500u,
                            0x00FFFFFFu, 0x02000000u, 0x01000002u, 0xFE000000u};
    for (uint32_t id : ids) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        EXPECT_EQ(qzFindClass(id), nullptr);
        EXPECT_EQ(qzCreate(id), nullptr);
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart);
}

// qzCreate follows the link of the requested class until a record has none, then builds that
// class. Callers keep asking for id 19 and get the replacement.
TEST_F(RegistryTest, OverrideLinksChooseTheClassThatIsBuilt)
{
    // qzcGfx -> ProbeGfx: creating id 19 builds the subclass and runs its
    // own creation step.
    qzcGfx::StaticClass()->overrideLink = ProbeGfx::StaticClass();
    qzcReference* made = qzCreate(19);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Class(), ProbeGfx::StaticClass());
    // Shows that the creation step of the subclass ran, and that it ran once, not once per link
    // followed.
    EXPECT_EQ(ProbeGfx::privateCreates, 1);
    EXPECT_EQ(made->GetCount(), 0);
    // Creating a renderer makes it the current one, and its deletion resets the handle to null.
    // Code that asks for the handle therefore sees the subclass.
    EXPECT_EQ(qzGetGfxHandle(), made);
    made->Release();
    EXPECT_EQ(qzGetGfxHandle(), nullptr);

    // Links chain: qzcGfx -> ProbeGfx -> ProbeGfxEx.
    ProbeGfx::StaticClass()->overrideLink = ProbeGfxEx::StaticClass();
    // Starting at 19 takes two links and starting at ProbeGfx takes one; both have to end at
    // ProbeGfxEx.
    for (uint32_t id : {19u, ProbeGfx::kId}) {
        SCOPED_TRACE(id);
        made = qzCreate(id);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Class(), ProbeGfxEx::StaticClass());
        made->Release();
    }
    // qztPtr<qzcGfx>::New() has to honour the links too, so the held object may be of a class
    // derived from the one named in the pointer type.
    qztPtr<qzcGfx> held;
    ASSERT_NE(held.New(), nullptr);
    EXPECT_EQ(held->Class(), ProbeGfxEx::StaticClass());
    EXPECT_EQ(held->GetCount(), 1);
    held = nullptr;
    EXPECT_EQ(qzGetGfxHandle(), nullptr);
}

TEST_F(RegistryTest, KindOfFollowsEveryParentDepthFirst)
{
    struct Case {
        uint32_t record, id;
        int kind;
    };
    // Rows are record, id asked for, expected answer. LightSpot 34 climbs 33, 31, 6, 66, 2, 0, so
    // its sibling 32 is no ancestor. FrameWidgetRenderer 86 reaches 87 only through its second
    // parent, which a search along first parents would miss. A class counts as its own kind, and
    // the relation does not run downwards: 0 is not a kind of 1.
    const Case cases[] = {
        {34, 31, 1}, {34, 33, 1}, {34, 34, 1}, {34, 6, 1},  {34, 66, 1},  {34, 2, 1},  {34, 0, 1},
        {34, 32, 0}, {34, 9, 0},  {86, 87, 1}, {86, 10, 1}, {86, 2, 1},   {86, 88, 0}, {100, 88, 1},
        {100, 89, 1}, {0x405, 6, 1}, {0x405, 2, 1}, {0x01000001u, 5, 1}, {0x01000000u, 4, 1},
        {0, 1, 0},   {67, 9, 1},  {67, 12, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qzIsKindOf(qzFindClass(c.record), c.id), c.kind) << c.record << " kind of " << c.id;
    EXPECT_EQ(qzIsKindOf(ProbeGfxEx::StaticClass(), 19), 1);  // user class over a core class
    EXPECT_EQ(qzIsKindOf(ProbeGfxEx::StaticClass(), ProbeGfx::kId), 1);
    EXPECT_EQ(qzIsKindOf(ProbeGfxEx::StaticClass(), 2), 0);
}

TEST_F(RegistryTest, UserClassesResolveTheirParentsAndStayOutOfTheClassList)
{
    qzsCore& core = qzGetCore();
    for (qzsClassInfo* record : {ProbeGfx::StaticClass(), ProbeGfxEx::StaticClass(), CopyNode::StaticClass()}) {
        qzUnregisterUserClass(record);
        // Clears the resolved parent left by the earlier registration. Without this the checks
        // below would pass even if registration resolved nothing.
        record->parents[0].record = nullptr;
    }
    // Taken after the three removals, so the later sizes can be read as users plus what this test
    // adds.
    const int32_t users = core.userClasses.size();
    ASSERT_EQ(qzRegisterUserClass(ProbeGfx::StaticClass()), qzOK);
    // ProbeGfx has to be registered by now, because the parent of ProbeGfxEx is looked up among
    // the classes known at this moment.
    ASSERT_EQ(qzRegisterUserClass(ProbeGfxEx::StaticClass()), qzOK);
    ASSERT_EQ(qzRegisterUserClass(CopyNode::StaticClass()), qzOK);
    EXPECT_EQ(ProbeGfx::StaticClass()->parents[0].record, qzFindClass(19));
    EXPECT_EQ(ProbeGfxEx::StaticClass()->parents[0].record, ProbeGfx::StaticClass());
    EXPECT_EQ(CopyNode::StaticClass()->parents[0].record, qzFindClass(2));
    EXPECT_EQ(core.userClasses.size(), users + 3);
    EXPECT_EQ(core.classes.size(), 111);
    EXPECT_EQ(PositionInClassList(ProbeGfx::kId), -1);
    EXPECT_EQ(qzFindClass(ProbeGfx::kId), ProbeGfx::StaticClass());

    // A second registration of the same id changes nothing.
    EXPECT_EQ(qzRegisterUserClass(ProbeGfx::StaticClass()), qzFAIL);
    EXPECT_EQ(core.userClasses.size(), users + 3);

    // Unregistration removes every occurrence.
    core.userClasses.add(Probe::StaticClass());
    qzUnregisterUserClass(Probe::StaticClass());
    EXPECT_EQ(core.userClasses.find(Probe::StaticClass()), -1);
    EXPECT_EQ(qzCreate(Probe::kId), nullptr);
    // Probe was already counted once in users. The list goes from users + 3 to users + 4 with the
    // duplicate, and removing both entries leaves users + 2.
    EXPECT_EQ(core.userClasses.size(), users + 2);
}

// The error arrives in the second log and the first stays empty. The new log is thus put in place
// before the start is refused, so even a failed qzInitSDK changes where messages go.
TEST_F(RegistryTest, SecondStartFailsAndTakesTheNewLog)
{
    CaptureLog second;
    EXPECT_EQ(qzInitSDK(&second), qzFAIL);
    EXPECT_TRUE(log.lines.empty());
    ASSERT_EQ(second.lines.size(), 1u);
    EXPECT_EQ(second.lines[0].kind, LogLine::Error);
    EXPECT_EQ(second.lines[0].text, "Error: qzInitSDK -> already initialized\n");
    EXPECT_EQ(qzGetCore().classes.size(), 111);  // nothing registered twice
    EXPECT_EQ(qzGetCore().log->Host(), &second);
    // The core keeps a pointer to the log host, and second is a local about to be destroyed, so
    // the fixture's log has to be put back first.
    qzAssignLog(&log);
}

// Releases the engine in mid-test and starts it again, so a restart has to register everything
// afresh: 111 classes once more, not 222 and not fewer.
TEST_F(RegistryTest, ReleaseEmptiesTheRegistryAndTheEngineStartsAgain)
{
    // Set before the release so that the check further down can tell whether releasing touches the
    // links in the static class records.
    qzcGfx::StaticClass()->overrideLink = ProbeGfx::StaticClass();
    qzReleaseSDK();
    qzsCore& core = qzGetCore();
    EXPECT_EQ(core.classes.size(), 0);
    EXPECT_EQ(core.libraries.size(), 0);
    EXPECT_EQ(core.userClasses.size(), 0);
    EXPECT_EQ(core.log, nullptr);
    EXPECT_EQ(qzFindClass(2), nullptr);
    EXPECT_EQ(qzCreate(2), nullptr);
    // A null data pointer shows that the list gave its storage back; a size of 0 alone would also
    // fit a list that kept its buffer.
    EXPECT_EQ(qzGetCore().classes.data(), nullptr);
    EXPECT_EQ(qzcGfx::StaticClass()->overrideLink, ProbeGfx::StaticClass());  // links are left as they are

    // Starting again has to succeed without a log line, in contrast to a second start without a
    // release, which fails with an error.
    ASSERT_EQ(qzInitSDK(&log), qzOK);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(core.classes.size(), 111);
    EXPECT_EQ(core.libraries[0].size(), 109);
    qzcReference* named = qzCreate(2);
    ASSERT_NE(named, nullptr);
    named->Release();
}

// qzInitWin32SDK fills a library that the core start provides. Called on its own it has to fail,
// log one error and register nothing.
TEST(RegistryStartTest, PlatformLibraryNeedsTheLibraryList)
{
    CaptureLog log;
    // The log is assigned by hand, since no engine start has done so and the error line would
    // otherwise not be captured.
    qzAssignLog(&log);
    // States the precondition: with libraries present from an earlier start, the call below would
    // not take the failing path.
    ASSERT_EQ(qzGetCore().libraries.size(), 0);
    EXPECT_EQ(qzInitWin32SDK(), qzFAIL);
    EXPECT_EQ(qzGetCore().classes.size(), 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].kind, LogLine::Error);
    EXPECT_EQ(log.lines[0].text, "Error: qzInitWin32SDK -> not enough libs\n");
    // The log is a local variable, so the core's pointer to it is withdrawn before it goes out of
    // scope.
    qzAssignLog(nullptr);
}

TEST(RegistryStartTest, FourCharacterCodesReadInFileOrder)
{
    // The first character goes into the lowest byte: 'n' is 0x6E, 'a' 0x61, 'm' 0x6D and 'e' 0x65,
    // giving 0x656D616E.
    EXPECT_EQ(qzFourCC("name"), 0x656D616Eu);
    EXPECT_EQ(qzFourCC("-QZ-"), 0x2D5A512Du);
    const uint32_t code = qzFourCC("QZTG");
    char bytes[4];
    // Copying the code into bytes shows that it lies in memory in reading order, so on a
    // little-endian machine it can be written to or compared with a file as it is.
    std::memcpy(bytes, &code, 4);
    EXPECT_EQ(std::string(bytes, 4), "QZTG");
    EXPECT_EQ(qzFourCC('a', 'b', 'c', 'd'), qzFourCC("abcd"));
}

} // namespace
