// Torvalo map, camera and scene: the map's place under its scene, turned
// block offsets, the background choice, building tiles when the renderer
// objects are made, chunks, byte-exact round trips and refused bad maps.
#include <set>

#include "engine/scene/frames/frame.h"
#include "engine/scene/torvalo/torvalo_camera.h"
#include "engine/scene/torvalo/torvalo_map.h"
#include "engine/scene/torvalo/torvalo_scene.h"
#include "tests/engine/scene/meshes/mesh_fixtures.h"

namespace {

using TorvaloMapTest = SceneTest;
using B = SceneFileBuilder;

// The name is what identifies a frame after copying: a copy has another address than the listed
// frame, so the background tests compare names. The raw pointer returned here goes straight into a
// qztPtr at each call.
qzcFrame* NamedFrame(const char* name)
{
    qzcFrame* frame = New<qzcFrame>();
    frame->SetName(name);
    return frame;
}

// Covers both ways to place a map: SetMap, which swaps the scene's map child, and Link, which is
// refused under a plain scene or a plain node.
TEST_F(TorvaloMapTest, AMapLivesOnlyUnderATorvaloScene)
{
    qztPtr<qzcTorvaloScene> scene(New<qzcTorvaloScene>());
    EXPECT_EQ(scene->GetMap(), nullptr);
    qztPtr<qzcTorvaloMap> a(Named<qzcTorvaloMap>(nullptr, "a"));
    qztPtr<qzcTorvaloMap> b(Named<qzcTorvaloMap>(nullptr, "b"));
    Named<qzcNode>(scene, "other");
    scene->SetMap(a);
    EXPECT_EQ(scene->GetMap(), a.get());
    scene->SetMap(b);
    EXPECT_EQ(scene->GetMap(), b.get());
    // The replaced map loses its parent but stays alive, because the local pointer still holds it.
    // That lets the Link calls below use it again.
    EXPECT_EQ(a->GetParent(), nullptr);
    // The two children are "other" and map b. Three would mean that map a was left behind, one
    // that the swap took "other" away with it.
    EXPECT_EQ(scene->GetChildCount(), 2);

    qztPtr<qzcScene> plain(New<qzcScene>());
    qztPtr<qzcNode> node(Named<qzcNode>(nullptr, "node"));
    // Emptied so that the count of 2 below comes from the two Link calls alone.
    log.Clear();
    a->Link(plain);
    a->Link(node);
    EXPECT_EQ(log.Count(LogLine::Error, ErrorLine("qzcTorvaloMap::Link -> Access to abstract function\n")), 2);
    // A refused Link leaves both sides as they were: the map gets no parent and the scene gets no
    // child.
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(plain->GetChildCount(), 0);
}

// Adding to the block, prop or background list returns the new entry's index, or -1 for null.
// Reading a block outside the list gives null, below 0 as well as past the end.
TEST_F(TorvaloMapTest, SceneListsRefuseNullAndIndicesOutside)
{
    qztPtr<qzcTorvaloScene> scene(New<qzcTorvaloScene>());
    EXPECT_EQ(scene->GetSize(), 3600.0f);
    EXPECT_EQ(scene->AddBlock(nullptr), -1);
    EXPECT_EQ(scene->AddProp(nullptr), -1);
    EXPECT_EQ(scene->AddBackground(nullptr), -1);
    EXPECT_EQ(scene->GetBlockCount(), 0);
    qztPtr<qzcTorvaloBlock> first(New<qzcTorvaloBlock>()), second(New<qzcTorvaloBlock>());
    EXPECT_EQ(scene->AddBlock(first), 0);
    scene->SetBlock(second, 1);  // outside: ignored
    // Null is refused as a replacement, so slot 0 still holds the first block. A slot can still be
    // empty when the block list comes from a file.
    scene->SetBlock(nullptr, 0);
    EXPECT_EQ(scene->GetBlock(0), first.get());
    scene->SetBlock(second, 0);
    EXPECT_EQ(scene->GetBlock(0), second.get());
    EXPECT_EQ(first->GetCount(), 1);  // the old entry was released
    EXPECT_EQ(scene->GetBlock(1), nullptr);
    EXPECT_EQ(scene->GetBlock(-1), nullptr);
    qztPtr<qzcTorvaloProp> prop(New<qzcTorvaloProp>());
    qztPtr<qzcFrame> frame(New<qzcFrame>());
    EXPECT_EQ(scene->AddProp(prop), 0);
    EXPECT_EQ(scene->AddBackground(frame), 0);
    scene->Reset();
    // Counts are not negative, so a sum of 0 means that all three lists are empty.
    EXPECT_EQ(scene->GetBlockCount() + scene->GetPropCount() + scene->GetBackgroundCount(), 0);
    // Only the local pointer is left, so Reset gave up the list's reference along with the slot.
    EXPECT_EQ(second->GetCount(), 1);
}

// An offset byte packs one cell, x in the low four bits and y in the high four. ConvertOffset must
// move each cell to its place in the turned block for the codes 0 to 7.
TEST_F(TorvaloMapTest, ConvertOffsetTurnsCellsWithTheBlock)
{
    // The byte 0x21 (x 1, y 2) of a block 3 wide and 4 high.
    const uint8_t one = 0x21;
    // Code 2, the half turn, sends x 1 to 2 - 1 = 1 and y 2 to 3 - 2 = 1, hence 0x11. Code 1 makes
    // the block 4 wide and 3 high, and the cell lands on x 2, y 1, hence 0x12.
    const struct {
        int32_t code;
        uint8_t expected;
    } cases[] = {{0, 0x21}, {1, 0x12}, {2, 0x11}, {4, 0x21}, {7, 0x12}};
    for (const auto& c : cases) {
        uint8_t* out = qzcTorvaloMap::ConvertOffset(&one, 1, c.code, 3, 4);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out[0], c.expected) << c.code;
        // ConvertOffset returns a newly allocated array that belongs to the caller, who has to
        // release it with qzFree.
        qzFree(out);
    }
    // Missing input or a count of 0 gives null instead of an empty array, so a caller must test
    // the result before reading it.
    EXPECT_EQ(qzcTorvaloMap::ConvertOffset(nullptr, 0, 1, 3, 4), nullptr);
    EXPECT_EQ(qzcTorvaloMap::ConvertOffset(&one, 0, 1, 3, 4), nullptr);

    // Every orientation maps the cells of a 3 x 4 block one to one onto the
    // cells of the turned block: 3 x 4 for even codes but 6, 4 x 3 for the
    // quarter-turned ones.
    uint8_t cells[12];
    // The cell x 2, y 3 becomes 2 + 16 * 3 = 0x32. The twelve bytes all differ, which the count of
    // distinct results below relies on.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x)
            cells[y * 3 + x] = uint8_t(x + 16 * y);
    for (int32_t code = 0; code < 8; ++code) {
        uint8_t* out = qzcTorvaloMap::ConvertOffset(cells, 12, code, 3, 4);
        ASSERT_NE(out, nullptr);
        // The odd codes are the quarter turns, which swap width and height. The even ones, 6
        // included, are held to 3 x 4.
        const bool quarter = code == 1 || code == 3 || code == 5 || code == 7;
        const int32_t w = quarter ? 4 : 3, h = quarter ? 3 : 4;
        // Bounds alone would pass if two cells fell together, and distinct values alone would pass
        // if some fell outside. Twelve distinct cells inside a block of twelve cells can only be a
        // one-to-one mapping.
        std::set<uint8_t> seen;
        for (int32_t i = 0; i < 12; ++i) {
            EXPECT_LT(out[i] & 15, w) << code;
            EXPECT_LT(out[i] >> 4, h) << code;
            seen.insert(out[i]);
        }
        EXPECT_EQ(seen.size(), 12u) << code;
        qzFree(out);
    }
}

// Build puts the chosen background into the scene once the tile table has an entry. With an empty
// table it leaves the scene's background alone, whatever the choice.
TEST_F(TorvaloMapTest, TileTableAndBackgroundChoice)
{
    qztPtr<qzcTorvaloScene> scene(New<qzcTorvaloScene>());
    qztPtr<qzcTorvaloMap> map(New<qzcTorvaloMap>());
    EXPECT_EQ(map->GetBackground(), -1);
    qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
    tile->SetIndex(6);
    qztPtr<qzcFrame> old(New<qzcFrame>());
    // A background set beforehand shows whether Build touched it: it is still there after the
    // first call and is replaced after the second.
    scene->SetBackground(old.get());
    map->Build(scene);  // empty tile table: nothing changes
    EXPECT_EQ(scene->GetBackground(), old.get());

    // The table keeps the tile's block index, here 6. A null tile still takes an entry, with the
    // value 0xFFFF, and GetBlock gives the same value past the end, so the value alone does not
    // tell the two cases apart.
    map->AddBlock(tile);
    map->AddBlock(nullptr);
    EXPECT_EQ(map->GetBlock(0), 6);
    EXPECT_EQ(map->GetBlock(1), 0xFFFF);
    EXPECT_EQ(map->GetBlock(2), 0xFFFF);

    qztPtr<qzcFrame> sky(NamedFrame("sky")), sea(NamedFrame("sea"));
    scene->AddBackground(sky);
    scene->AddBackground(sea);
    // SetBackground stores the index and hands back a copy of the listed frame. The copy belongs
    // to the caller, so it goes into a qztPtr.
    qztPtr<qzcReference> copy(map->SetBackground(1, scene));
    EXPECT_EQ(map->GetBackground(), 1);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), sea.get());
    EXPECT_STREQ(static_cast<qzcFrame*>(copy.get())->GetName(), "sea");
    map->Build(scene);
    ASSERT_TRUE(scene->GetBackground());
    EXPECT_NE(scene->GetBackground(), sea.get());
    EXPECT_STREQ(static_cast<qzcFrame*>(scene->GetBackground())->GetName(), "sea");
    EXPECT_EQ(old->GetCount(), 1);  // the previous background was released
    // With -1 no background is chosen, and the next Build clears the scene's background instead of
    // leaving the copy of "sea" in place.
    EXPECT_EQ(map->SetBackground(-1, scene), nullptr);
    map->Build(scene);
    EXPECT_EQ(scene->GetBackground(), nullptr);
    // Index 9 lies past the two listed frames and gives null, the same answer as for -1.
    EXPECT_EQ(map->SetBackground(9, scene), nullptr);
}

// A small world: one block with a floor object and a hook, one prop, a map
// with two tiles (one mirrored and turned), two background frames and a
// Torvalo camera in the scene's camera list.
qzcTorvaloScene* MakeWorld()
{
    // The scene is returned as a raw pointer for the caller to put in a qztPtr. What is added to
    // it below is held by the scene, so the local pointers may go at the end.
    qzcTorvaloScene* scene = New<qzcTorvaloScene>();
    scene->SetName("world");
    // Differs from the default of 3600, so a size lost in saving, loading or copying shows up.
    scene->SetSize(1800.0f);
    qztPtr<qzcTorvaloBlock> block(New<qzcTorvaloBlock>());
    block->SetName("corner");
    block->SetWidth(2);
    block->SetHeight(1);
    // One byte for each cell of the 2 x 1 block: 0x00 is x 0, y 0 and 0x01 is x 1, y 0.
    const uint8_t offsets[2] = {0x00, 0x01};
    block->SetOffset(offsets, 2);
    block->SetType(5);
    qztPtr<qzcObject> floor(Named<qzcObject>(nullptr, "floor"));
    // The props of the block and of the tiles name this node as their link, so it has to be part
    // of the template that Build copies.
    Named<qzcNode>(floor, "hook");
    block->AddTemplate(floor);
    // Prop 0 is "lamp", which joins the scene only further down. The block is given just the
    // index, so it can be filled first.
    block->AddProp(0, "hook", Transform(0.5f, 1.0f, 1.0f, 2.0f, 0.0f));
    scene->AddBlock(block);
    qztPtr<qzcTorvaloProp> prop(New<qzcTorvaloProp>());
    prop->SetName("lamp");
    prop->SetType(qzFlags(3));
    qztPtr<qzcObject> bulb(Named<qzcObject>(nullptr, "bulb"));
    prop->AddTemplate(bulb);
    scene->AddProp(prop);
    qztPtr<qzcFrame> sky(NamedFrame("sky")), sea(NamedFrame("sea"));
    scene->AddBackground(sky);
    scene->AddBackground(sea);
    qztPtr<qzcTorvaloCamera> camera(Named<qzcTorvaloCamera>(scene, "eye"));
    camera->SetPath(qzsSphere(qzsPoint3f(1.0f, 2.0f, 3.0f), 4.0f));
    scene->AddCamera(camera);
    qztPtr<qzcTorvaloMap> map(Named<qzcTorvaloMap>(nullptr, "map"));
    scene->SetMap(map);
    // Both frames have to be listed by now, or index 1 would lie outside the list and the choice
    // would give null.
    qztPtr<qzcReference> chosen(map->SetBackground(1, scene));  // the copy is the caller's
    // The counter t serves as cell position, rotation and mirror bit: t0 stands unturned at x 0,
    // t1 is turned once and mirrored at x 1800. Neither sets a block index, so both use the
    // default 0, the block "corner".
    for (int32_t t = 0; t < 2; ++t) {
        qzcTorvaloTile* tile = Named<qzcTorvaloTile>(map, t ? "t1" : "t0");
        tile->SetXformTM(Transform(0.0f, 1.0f, 1800.0f * t, 0.0f, 0.0f));
        tile->SetRotation(t);
        tile->SetMirror(t);
        // The name "deco" lasts only until Build, which gives the instance the name of its prop,
        // "lamp".
        tile->AddProp(0, "deco", "hook", Transform(0.0f, 1.0f, 0.0f, 0.0f, 5.0f));
    }
    return scene;
}

// Equal bytes show that the loader kept what the writer wrote. The getters add the other half: a
// value that the writer leaves out would be missing from both saves, and the bytes would still
// agree.
TEST_F(TorvaloMapTest, ScenesRoundTripByteExact)
{
    qztPtr<qzcTorvaloScene> scene(MakeWorld());
    for (uint32_t flags : {0u, 2u}) {
        const std::string bytes = SaveToBytes(scene, flags);
        qztPtr<qzcReference> back = LoadFromBytes(bytes);
        ASSERT_TRUE(back) << flags;
        // Checked before the static_cast below, which would not notice an object of another class.
        ASSERT_EQ(back->Class()->id, 0x400u);
        EXPECT_EQ(SaveToBytes(back, flags), bytes) << flags;

        qzcTorvaloScene* loaded = static_cast<qzcTorvaloScene*>(back.get());
        EXPECT_EQ(loaded->GetSize(), 1800.0f);
        ASSERT_EQ(loaded->GetBlockCount(), 1);
        EXPECT_EQ(loaded->GetBlock(0)->GetWidth(), 2);
        EXPECT_EQ(loaded->GetBlock(0)->GetType(), 5u);
        EXPECT_EQ(loaded->GetBlock(0)->GetOffsets().size(), 2);
        EXPECT_EQ(loaded->GetBlock(0)->GetTemplateCount(), 1);
        EXPECT_EQ(loaded->GetBlock(0)->GetPropCount(), 1);
        ASSERT_EQ(loaded->GetPropCount(), 1);
        EXPECT_EQ(loaded->GetPropA(0)->GetType().word(), 3u);
        EXPECT_EQ(loaded->GetBackgroundCount(), 2);
        qzcTorvaloMap* map = loaded->GetMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetParent(), loaded);
        EXPECT_EQ(map->GetBackground(), 1);
        // Width, height and tile table are not written to the file, so they are 0 after loading.
        // The tiles themselves come back as children of the map.
        EXPECT_EQ(map->GetWidth(), 0);
        EXPECT_EQ(map->GetHeight(), 0);
        EXPECT_EQ(map->GetTileCount(), 0);
        ASSERT_EQ(map->GetChildCount(), 2);
        // The second tile is the useful one to check: the first has rotation 0 and mirror 0, which
        // could not be told from lost values.
        qzcTorvaloTile* t1 = static_cast<qzcTorvaloTile*>(map->GetChild(1));
        EXPECT_EQ(t1->GetRotation(), 1);
        EXPECT_EQ(t1->GetMirror(), 1);
        EXPECT_EQ(t1->GetPropCount(), 1);
        ASSERT_EQ(loaded->GetCameraCount(), 1);
        ASSERT_EQ(loaded->GetCamera(0)->Class()->id, 0x403u);
        const qzsSphere path = static_cast<qzcTorvaloCamera*>(loaded->GetCamera(0))->GetPath();
        EXPECT_EQ(path.center.y, 2.0f);
        EXPECT_EQ(path.radius, 4.0f);
    }
}

// The call goes through the scene, which passes it on to its map, and the map builds the tiles. A
// map refuses the call when it is not given its own scene.
TEST_F(TorvaloMapTest, MakingTheRendererObjectsBuildsEveryTileOnce)
{
    qztPtr<qzcTorvaloScene> scene(MakeWorld());
    qzcTorvaloMap* map = scene->GetMap();
    log.Clear();
    EXPECT_EQ(scene->InitGfxRT(1, nullptr), 0);
    for (int32_t t = 0; t < 2; ++t) {
        qzcNode* tile = map->GetChild(t);
        ASSERT_NE(tile->Find("floor"), nullptr) << t;
        EXPECT_NE(tile->Find("lamp"), nullptr) << t;  // the tile prop took the prop's name
        // The counter doubles as the expected flag: 0 for the plain tile, 1 for the mirrored one.
        EXPECT_EQ(tile->Find("floor")->IsFlagEnable(qzOBJECT_MIRRORED), t);
    }
    // The count after the first call is the measure for the second, which must find the tiles
    // built and add no further copies.
    const int32_t children = map->GetChild(0)->GetChildCount();
    EXPECT_EQ(scene->InitGfxRT(1, nullptr), 0);
    EXPECT_EQ(map->GetChild(0)->GetChildCount(), children);

    log.Clear();
    // First no scene, then a scene that is not the map's parent. Both are refused with -1 and log
    // one error each, hence the count of 2.
    EXPECT_EQ(map->InitGfxRT(1, nullptr), -1);
    qztPtr<qzcTorvaloScene> stranger(New<qzcTorvaloScene>());
    EXPECT_EQ(map->InitGfxRT(1, stranger.get()), -1);
    EXPECT_EQ(log.Count(LogLine::Error, ErrorLine("qzcTorvaloMap::InitGfxRT -> wrong call\n")), 2);
}

// A map's width, height and tile table are read when a file has them but are not written again.
TEST_F(TorvaloMapTest, ChunksWrittenAndReadOnly)
{
    qztPtr<qzcTorvaloMap> map(New<qzcTorvaloMap>());
    const std::vector<ChunkBytes> chunks = TopChunks(SaveToBytes(map));
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().tag, "back");
    // The default background index, -1, is stored as the 32-bit value 0xFFFFFFFF.
    EXPECT_EQ(chunks.back().body, B::U32(0xFFFFFFFFu));
    for (const ChunkBytes& c : chunks)
        EXPECT_TRUE(c.tag != "widt" && c.tag != "heig" && c.tag != "tile") << c.tag;

    qztPtr<qzcTorvaloCamera> camera(New<qzcTorvaloCamera>());
    EXPECT_EQ(camera->GetCenter().z, -10000.0f);
    EXPECT_EQ(camera->GetRadius(), 10000.0f);
    const std::vector<ChunkBytes> cameraChunks = TopChunks(SaveToBytes(camera));
    EXPECT_EQ(cameraChunks.back().tag, "path");
    // The body is the path sphere as four floats: centre x, y and z, then the radius.
    EXPECT_EQ(cameraChunks.back().body, B::F32(0) + B::F32(0) + B::F32(-10000.0f) + B::F32(10000.0f));

    // The map's working data and the old "map " chunk are read.
    B file;
    const int32_t tile = file.Add(0x405);
    file.Chunk(tile, "bidx", U16(0));
    const int32_t stray = file.Add(6);
    const int32_t m = file.Add(0x402);
    // One of the three references counts as a tile: -1 refers to nothing, and the stray record is
    // a plain node.
    file.Chunk(m, "widt", B::U32(7)).Chunk(m, "heig", B::U32(9)).Chunk(m, "tile", B::Refs({tile, -1, stray}));
    const int32_t scene = file.Add(0x400);
    // The map is named by "map " alone, without a "chld" chunk, so loading the old chunk has to
    // link it under the scene. The parent check below depends on that.
    file.Chunk(scene, "map ", B::Refs({m})).Chunk(scene, "size", B::F32(900.0f));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(top);
    qzcTorvaloScene* loaded = static_cast<qzcTorvaloScene*>(top.get());
    qzcTorvaloMap* loadedMap = loaded->GetMap();
    ASSERT_NE(loadedMap, nullptr);
    EXPECT_EQ(loadedMap->GetParent(), loaded);
    EXPECT_EQ(loadedMap->GetWidth(), 7);
    EXPECT_EQ(loadedMap->GetHeight(), 9);
    EXPECT_EQ(loadedMap->GetTileCount(), 1);  // the null and the plain node are left out
    EXPECT_EQ(loaded->GetSize(), 900.0f);
}

// A copied scene must be able to build without the original, so its blocks are clones with their
// own templates, not shared entries.
TEST_F(TorvaloMapTest, CopiesKeepListsSizeBackgroundAndPath)
{
    qztPtr<qzcTorvaloScene> scene(MakeWorld());
    qztPtr<qzcTorvaloScene> copy(static_cast<qzcTorvaloScene*>(scene->Copy()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetSize(), 1800.0f);
    ASSERT_EQ(copy->GetBlockCount(), 1);
    EXPECT_NE(copy->GetBlock(0), scene->GetBlock(0));
    EXPECT_EQ(copy->GetBlock(0)->GetTemplateCount(), 1);
    EXPECT_EQ(copy->GetPropCount(), 1);
    EXPECT_EQ(copy->GetBackgroundCount(), 2);
    ASSERT_NE(copy->GetMap(), nullptr);
    EXPECT_EQ(copy->GetMap()->GetBackground(), 1);
    // The radius 4 comes from MakeWorld. A new camera starts with 10000, so a path that was not
    // copied would show.
    EXPECT_EQ(static_cast<qzcTorvaloCamera*>(copy->GetCamera(0))->GetRadius(), 4.0f);
    // The copy builds from its own templates.
    EXPECT_EQ(copy->InitGfxRT(1, nullptr), 0);
    EXPECT_NE(copy->GetMap()->GetChild(0)->Find("floor"), nullptr);
}

// The two chunks name different maps, so the name tells which one stays: the child from "chld".
// The map from the later "map " chunk is skipped with a warning.
TEST_F(TorvaloMapTest, AnOldMapChunkBesideAMapChildIsSkipped)
{
    B file;
    const int32_t first = file.Add(0x402);
    file.Chunk(first, "name", Z("first"));
    const int32_t second = file.Add(0x402);
    file.Chunk(second, "name", Z("second"));
    const int32_t scene = file.Add(0x400);
    file.Chunk(scene, "chld", B::Refs({first})).Chunk(scene, "map ", B::Refs({second}));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(top);
    qzcTorvaloScene* loaded = static_cast<qzcTorvaloScene*>(top.get());
    ASSERT_NE(loaded->GetMap(), nullptr);
    EXPECT_STREQ(loaded->GetMap()->GetName(), "first");
    // A count of 2 would mean that the second map had been linked beside the first.
    EXPECT_EQ(loaded->GetChildCount(), 1);
    EXPECT_TRUE(log.Has(LogLine::Warning,
                        WarningLine("qzcTorvaloScene::LoadChunk -> chunk \"map \" repeated, skipped\n")));
}

// If loading dropped the empty slot, "wide" would move to index 1 and the tile's index 2 would lie
// past the end.
TEST_F(TorvaloMapTest, AnEmptyBlockSlotKeepsTheBlocksAfterItAtTheirIndex)
{
    // Blocks {small, none, wide}: the tile of block index 2 is built from
    // the wide block.
    B file;
    // AddTop marks the scene as the object that loading returns, although other records follow it.
    const int32_t scene = file.AddTop(0x400);
    const int32_t small = file.Add(0x401), wide = file.Add(0x401), tile = file.Add(0x405), map = file.Add(0x402);
    file.Chunk(small, "name", Z("small")).Chunk(small, "widt", B::U32(1)).Chunk(small, "heig", B::U32(1));
    file.Chunk(wide, "name", Z("wide")).Chunk(wide, "widt", B::U32(2)).Chunk(wide, "heig", B::U32(1));
    file.Chunk(tile, "name", Z("tile")).Chunk(tile, "bidx", U16(2));
    file.Chunk(map, "chld", B::Refs({tile}));
    file.Chunk(scene, "chld", B::Refs({map})).Chunk(scene, "bloc", B::Refs({small, -1, wide}));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(top);
    qzcTorvaloScene* loaded = static_cast<qzcTorvaloScene*>(top.get());
    ASSERT_EQ(loaded->GetBlockCount(), 3);
    EXPECT_EQ(loaded->GetBlock(1), nullptr);
    ASSERT_NE(loaded->GetBlock(2), nullptr);
    EXPECT_STREQ(loaded->GetBlock(2)->GetName(), "wide");
    log.Clear();
    EXPECT_EQ(loaded->InitGfxRT(1, nullptr), 0);
    // InitGfxRT returns 0 even when a tile finds no block, so the log, not the return value, tells
    // whether index 2 was found.
    for (const LogLine& line : log.lines)
        EXPECT_NE(line.kind, LogLine::Error) << line.text;
}

// A scene whose tiles name blocks and props the scene does not have.
std::string UnknownTilesFile()
{
    // The scene has one block and no props. The tile "good" finds its block but has a prop with
    // index 9, while "bad" already fails at its block index, so the two reach different refusals.
    B file;
    const int32_t block = file.Add(0x401);
    file.Chunk(block, "widt", B::U32(1)).Chunk(block, "heig", B::U32(1));
    const int32_t prop = file.Add(0x406);
    file.Chunk(prop, "pidx", U16(9));
    const int32_t good = file.Add(0x405);
    file.Chunk(good, "name", Z("good")).Chunk(good, "bidx", U16(0)).Chunk(good, "prop", B::Refs({prop}));
    const int32_t bad = file.Add(0x405);
    file.Chunk(bad, "name", Z("bad")).Chunk(bad, "bidx", U16(0xFFFF));
    const int32_t map = file.Add(0x402);
    file.Chunk(map, "chld", B::Refs({good, bad}));
    const int32_t scene = file.Add(0x400);
    file.Chunk(scene, "chld", B::Refs({map})).Chunk(scene, "bloc", B::Refs({block}));
    return file.Bytes();
}

// A wrong index costs only the tile or tile prop that carries it: the scene's InitGfxRT still
// returns 0, and the log holds the errors.
TEST_F(TorvaloMapTest, UnknownTilesAreRefusedWhenBuilt)
{
    qztPtr<qzcReference> top = LoadFromBytes(UnknownTilesFile());
    ASSERT_TRUE(top);
    qzcTorvaloScene* scene = static_cast<qzcTorvaloScene*>(top.get());
    ASSERT_NE(scene->GetMap(), nullptr);
    log.Clear();
    EXPECT_EQ(scene->InitGfxRT(1, nullptr), 0);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcTorvaloTile::Build -> no block 65535 for tile \"bad\"\n")));
    // The quoted name is empty because the prop's record has no "name" chunk.
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcTorvaloTileProp::Build -> no prop 9 for \"\"\n")));
    qzcTorvaloTile* good = static_cast<qzcTorvaloTile*>(scene->GetMap()->Find("good"));
    qzcTorvaloTile* bad = static_cast<qzcTorvaloTile*>(scene->GetMap()->Find("bad"));
    ASSERT_TRUE(good && bad);
    // The refused prop is taken out of the tile's list rather than kept there without its content.
    EXPECT_EQ(good->GetPropCount(), 0);
    EXPECT_EQ(bad->GetChildCount(), 0);
}

TEST_F(TorvaloMapTest, LinksKeepOnlyTheNameOfWhatTheFileNames)
{
    // A tile prop and a block whose links name the scene holding them: only
    // a name is ever taken, the scene is not held (no reference cycle).
    B file;
    const int32_t prop = file.Add(0x406);
    const int32_t block = file.Add(0x401);
    const int32_t tile = file.Add(0x405);
    file.Chunk(tile, "prop", B::Refs({prop}));
    const int32_t map = file.Add(0x402);
    file.Chunk(map, "chld", B::Refs({tile}));
    // The scene holds the map, the map the tile and the tile its prop. A reference from the prop's
    // link back to the scene would close a ring, and no count in it could fall to 0.
    const int32_t scene = file.AddTop(0x400);
    file.Chunk(scene, "name", Z("world")).Chunk(scene, "chld", B::Refs({map})).Chunk(scene, "bloc", B::Refs({block}));
    file.Chunk(prop, "link", B::Refs({scene}));
    file.Chunk(block, "pidx", U16(0)).Chunk(block, "plnk", B::Refs({scene}));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(top);
    // The one reference is that of the local pointer. A link that held the scene would add to the
    // count.
    EXPECT_EQ(top->GetCount(), 1);
    qzcTorvaloScene* loaded = static_cast<qzcTorvaloScene*>(top.get());
    qzcTorvaloTile* t = static_cast<qzcTorvaloTile*>(loaded->GetMap()->GetChild(0));
    ASSERT_EQ(t->GetPropCount(), 1);
    // A new tile has block index 0, so Build takes the loaded block, whose legacy entry has not
    // been converted yet.
    qztPtr<qzcTorvaloTile> fresh(New<qzcTorvaloTile>());
    fresh->Build(loaded);  // converts the block's legacy entry
    EXPECT_EQ(loaded->GetBlock(0)->GetPropCount(), 1);
    EXPECT_EQ(top->GetCount(), 1);
}

// The position of the first chunk with that tag after the given offset.
size_t ChunkAt(const std::string& bytes, const char* tag, size_t from = 0)
{
    // This is a plain byte search, so it finds the first place with these letters, be it a tag or
    // not. A miss is reported as a failure and returned as npos, which the caller has to test
    // before using the position.
    const size_t at = bytes.find(tag, from);
    EXPECT_NE(at, std::string::npos) << tag;
    return at;
}

TEST_F(TorvaloMapTest, MapsWithSizesPastTheDataAreRefused)
{
    qztPtr<qzcTorvaloScene> scene(MakeWorld());
    const std::string good = SaveToBytes(scene);
    // Every cut of the file is refused or loads; none crashes.
    for (size_t n = 0; n < good.size(); n += 7) {
        qztPtr<qzcReference> cut = LoadFromBytes(good.substr(0, n));
        EXPECT_FALSE(cut) << n;
    }
    // A chunk length past its record, and chunk bodies shorter than their
    // values, in the map's and the tiles' chunks.
    struct Damage {
        const char* tag;
        uint32_t size;
    };
    // "back" and "bloc" get sizes that are too large. The others get too little for their value:
    // "bidx" and "xflg" hold two bytes but are given 1, and "size" holds a four-byte float but is
    // given 3.
    const Damage damages[] = {{"back", 0x7FFFFFF0u}, {"bidx", 1}, {"xflg", 1}, {"bloc", 1000}, {"size", 3}};
    for (const Damage& d : damages) {
        // Each case starts from a new copy, so just one size is wrong at a time.
        std::string bad = good;
        const size_t at = ChunkAt(bad, d.tag);
        if (at == std::string::npos)
            continue;
        const std::string size = B::U32(d.size);
        // The four-byte size follows the four-letter tag, hence at + 4. Four bytes replace four,
        // so the rest of the file stays where it was.
        bad.replace(at + 4, 4, size);
        qztPtr<qzcReference> top = LoadFromBytes(bad);
        EXPECT_FALSE(top) << d.tag;
    }
}

} // namespace
