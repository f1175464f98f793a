// Torvalo tiles, blocks and props: extra flags, tile placement, building
// tiles from the scene's templates (props hung on named nodes, refusals of
// indices past the scene's lists), the legacy prop lists, chunks and copies.
#include <cmath>

#include "engine/scene/torvalo/torvalo_scene.h"
#include "engine/scene/torvalo/torvalo_tile.h"
#include "tests/engine/scene/meshes/mesh_fixtures.h"

namespace {

using TorvaloTileTest = SceneTest;
using B = SceneFileBuilder;

// A scene with one block "corner" (2 x 1 cells; template: object "floor"
// with a node "hook" below it, and a plain node "edge") and one prop
// "lamp" (template: object "bulb").
struct World {
    qztPtr<qzcTorvaloScene> scene;
    // Plain pointers into the scene's lists, which own the block and the prop. Putting another
    // block into slot 0 releases this one, and the pointer must not be used after that.
    qzcTorvaloBlock* block;
    qzcTorvaloProp* prop;

    World()
    {
        scene = New<qzcTorvaloScene>();
        qztPtr<qzcTorvaloBlock> b(New<qzcTorvaloBlock>());
        b->SetName("corner");
        b->SetWidth(2);
        b->SetHeight(1);
        // "hook" lies one level below a template's top node and "edge" is a top node itself, so
        // links can be tested at both depths.
        qztPtr<qzcObject> floor(Named<qzcObject>(nullptr, "floor"));
        Named<qzcNode>(floor, "hook");
        b->AddTemplate(floor);
        qztPtr<qzcNode> edge(Named<qzcNode>(nullptr, "edge"));
        b->AddTemplate(edge);
        qztPtr<qzcTorvaloProp> p(New<qzcTorvaloProp>());
        p->SetName("lamp");
        qztPtr<qzcObject> bulb(Named<qzcObject>(nullptr, "bulb"));
        p->AddTemplate(bulb);
        block = b;
        prop = p;
        // The scene has to take its references before b and p go out of scope, or the raw pointers
        // set above would be left without their objects.
        scene->AddBlock(b);
        scene->AddProp(p);
    }
};

TEST_F(TorvaloTileTest, ExtraFlagsKeepRotationMirrorAndTheOtherBits)
{
    qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
    // The value uses only bits 0 to 12, so each expected result is this number plus the rotation
    // and mirror bits.
    tile->SetXFlags(0x1ABC);
    struct Case {
        int32_t rotation, mirror;
        uint16_t expected;  // bits 0-12 kept, 13-14 rotation, 15 mirror
    };
    // For {3, 1}, 3 << 13 is 0x6000 and the mirror adds 0x8000, so 0x1ABC becomes 0xFABC. Only the
    // two low bits of a rotation count: 5 acts as 1 and -1 as 3. A mirror value other than 0, such
    // as 7, sets the bit.
    const Case cases[] = {
        {0, 0, 0x1ABC}, {1, 0, 0x3ABC}, {3, 1, 0xFABC}, {5, 0, 0x3ABC}, {2, 7, 0xDABC}, {-1, 0, 0x7ABC},
    };
    // One tile runs through all the cases, so the setters must also clear bits: {5, 0} after {3,
    // 1} has to remove bits 14 and 15.
    for (const Case& c : cases) {
        tile->SetRotation(c.rotation);
        tile->SetMirror(c.mirror);
        EXPECT_EQ(tile->GetXFlags(), c.expected) << c.rotation << " " << c.mirror;
        EXPECT_EQ(tile->GetRotation(), c.rotation & 3);
        EXPECT_EQ(tile->GetMirror(), c.mirror != 0);
    }
}

// Compares BuildXformTM with a matrix worked out here, for the four rotations without and with the
// mirror.
TEST_F(TorvaloTileTest, PlacingATileTurnsMirrorsAndTranslatesIt)
{
    World world;
    const double s = 3600.0, w = 2 * s, h = 1 * s;
    // Translations keep a W x H block on cells x 0..extent, y -extent..0.
    const double translations[8][2] = {{0, 0}, {0, -w}, {w, -h}, {h, 0}, {w, 0}, {h, -w}, {0, -h}, {0, 0}};
    for (int32_t code = 0; code < 8; ++code) {
        qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
        // The two low bits of the code are the rotation, and codes from 4 up are the mirrored
        // ones.
        tile->SetRotation(code & 3);
        tile->SetMirror(code >= 4);
        // Cleared so that the changed state checked below can only come from placing the tile.
        tile->SetStates(0);
        world.block->BuildXformTM(tile, 3600.0f);
        const qzsMatrix3x4& m = tile->GetXformTM();
        const double a = (code & 3) * M_PI / 2;
        const double sign = code >= 4 ? -1.0 : 1.0;
        // Points are row vectors, so row 0 tells where the x axis goes. The mirror negates the
        // first column, which flips x after the turn.
        const double rows[3][3] = {{sign * std::cos(a), std::sin(a), 0}, {sign * -std::sin(a), std::cos(a), 0}, {0, 0, 1}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m.m[r][c], rows[r][c], 1e-6) << code << " " << r << c;
        EXPECT_NEAR(m.o().x, translations[code][0], 1e-3) << code;
        EXPECT_NEAR(m.o().y, translations[code][1], 1e-3) << code;
        EXPECT_EQ(m.o().z, 0.0f);
        EXPECT_TRUE(tile->GetStates().isEnable(qzNODE_STATE_CHANGED)) << code;
    }
    // Rotation 1 of the 2 x 1 block with cells of 3600.
    qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
    tile->SetRotation(1);
    world.block->BuildXformTM(tile, 3600.0f);
    // The side of two cells now runs along y, so the shift is 2 * 3600.
    EXPECT_EQ(tile->GetXformTM().o().y, -7200.0f);
}

// Build copies the block's templates under the tile and then hangs the tile's props on the nodes
// they name. A prop whose node is not found is dropped with a warning.
TEST_F(TorvaloTileTest, BuildingCopiesTheBlockAndHangsPropsOnNamedNodes)
{
    World world;
    qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
    tile->SetIndex(0);
    const qzsMatrix3x4 place = Transform(0.0f, 1.0f, 1.0f, 2.0f, 3.0f);
    tile->AddProp(0, "first", "hook", place);
    // Stands between two valid props, so the test also shows that removing it does not make Build
    // pass over "second".
    tile->AddProp(0, "lost", "nowhere", place);
    tile->AddProp(0, "second", "edge", place);
    // Taken before Build, while "second" still has index 2. After "lost" is dropped it has index
    // 1.
    qztPtr<qzcTorvaloTileProp> first(tile->GetPropA(0)), second(tile->GetPropA(2));
    log.Clear();
    tile->Build(world.scene);

    // Just the copies of "floor" and "edge" hang directly on the tile, since the props go below
    // the nodes they name.
    ASSERT_EQ(tile->GetChildCount(), 2);
    qzcNode* floor = tile->Find("floor");
    ASSERT_NE(floor, nullptr);
    EXPECT_NE(floor, world.block->GetTemplate(0));  // a copy, not the template
    EXPECT_EQ(floor->GetParent(), tile.get());
    EXPECT_EQ(world.block->GetTemplateCount(), 2);  // the template stays whole
    // The message gives the tile's block index and the block's name, 0 and "corner".
    EXPECT_EQ(log.Count(LogLine::Warning,
                        WarningLine("qzcTorvaloTile::Build -> can't find \"nowhere\" for tile 0 \"corner\"\n")),
              1);
    ASSERT_EQ(tile->GetPropCount(), 2);
    EXPECT_EQ(tile->GetPropA(0), first.get());
    EXPECT_EQ(tile->GetPropA(1), second.get());
    // The objects made by AddProp are themselves hung on the nodes, so the tile's list and the
    // node tree refer to the same instances.
    EXPECT_EQ(first->GetParent(), tile->Find("hook"));
    EXPECT_EQ(second->GetParent(), tile->Find("edge"));
    // Each instance carries the prop's name and a copy of its template.
    for (qzcTorvaloTileProp* p : {first.get(), second.get()}) {
        // Build has replaced the names "first" and "second" with that of the prop.
        EXPECT_STREQ(p->GetName(), "lamp");
        ASSERT_EQ(p->GetChildCount(), 1);
        EXPECT_STREQ(p->GetChild(0)->GetName(), "bulb");
        EXPECT_NE(p->GetChild(0), world.prop->GetTemplate(0));
    }

    // Building again adds nothing.
    const int32_t nodes = tile->GetChildCount();
    log.Clear();
    // Even the warning does not return: "lost" is gone from the list, so no link is left to fail.
    tile->Build(world.scene);
    EXPECT_EQ(tile->GetChildCount(), nodes);
    EXPECT_EQ(first->GetChildCount(), 1);
    EXPECT_TRUE(log.lines.empty());
}

// Index 1 in a list of one entry is the first one outside, the case that a bound wrong by one
// would let through.
TEST_F(TorvaloTileTest, IndicesPastTheScenesListsAreRefused)
{
    World world;
    qztPtr<qzcTorvaloTile> unknown(New<qzcTorvaloTile>());
    unknown->SetName("far");
    unknown->SetIndex(1);  // the scene holds one block
    log.Clear();
    unknown->Build(world.scene);
    EXPECT_EQ(unknown->GetChildCount(), 0);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcTorvaloTile::Build -> no block 1 for tile \"far\"\n")));

    qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
    // The refused prop comes first, so its removal during Build must not make the walk step over
    // "good".
    tile->AddProp(7, "bad", "hook", Transform(0, 1, 0, 0, 0));
    tile->AddProp(0, "good", "hook", Transform(0, 1, 0, 0, 0));
    log.Clear();
    tile->Build(world.scene);
    // The message still says "bad", because the prop is refused before it could take over a prop's
    // name.
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcTorvaloTileProp::Build -> no prop 7 for \"bad\"\n")));
    ASSERT_EQ(tile->GetPropCount(), 1);
    EXPECT_STREQ(tile->GetPropA(0)->GetName(), "lamp");
    EXPECT_EQ(tile->GetPropA(0)->GetParent(), tile->Find("hook"));
}

TEST_F(TorvaloTileTest, MirrorBitMarksEveryBuiltObject)
{
    World world;
    // With the flag set on the template, the round with mirror 0 shows that Build clears it on the
    // copy instead of passing on the template's value.
    static_cast<qzcObject*>(world.block->GetTemplate(0))->SetFlag(qzOBJECT_MIRRORED, 1);
    for (int32_t mirrored : {1, 0}) {
        qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
        tile->SetMirror(mirrored);
        // Brings "bulb" below the tile, so the flag has to reach objects from prop templates as
        // well as those of the block.
        tile->AddProp(0, "p", "hook", Transform(0, 1, 0, 0, 0));
        tile->Build(world.scene);
        for (const char* name : {"floor", "bulb"}) {
            qzcNode* object = tile->Find(name);
            ASSERT_NE(object, nullptr) << name;
            EXPECT_EQ(object->IsFlagEnable(qzOBJECT_MIRRORED), mirrored) << name;
        }
        // Placing sets them again from the bit.
        tile->SetMirror(!mirrored);
        // Placing also updates objects that are already built. Otherwise a tile whose mirror bit
        // changes after Build would keep flags from the old bit. The cell size has no part in this
        // check.
        world.block->BuildXformTM(tile, 1.0f);
        EXPECT_EQ(tile->Find("floor")->IsFlagEnable(qzOBJECT_MIRRORED), !mirrored);
    }
}

// Blocks and props are sources for copies, not nodes of a scene, so both Link and Unlink are
// refused with an error.
TEST_F(TorvaloTileTest, TemplatesStayOutOfTheSceneGraph)
{
    World world;
    qztPtr<qzcNode> parent(Named<qzcNode>(nullptr, "parent"));
    log.Clear();
    world.block->Link(parent);
    world.block->Unlink();
    world.prop->Link(parent);
    world.prop->Unlink();
    for (const char* line : {"qzcTorvaloBlock::Link -> Access to abstract function\n",
                             "qzcTorvaloBlock::Unlink -> Access to abstract function\n",
                             "qzcTorvaloProp::Link -> Access to abstract function\n",
                             "qzcTorvaloProp::Unlink -> Access to abstract function\n"})
        EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine(line))) << line;
    EXPECT_EQ(parent->GetChildCount(), 0);
    // Template nodes have no parent: a template has no transform to give.
    EXPECT_EQ(world.block->GetTemplate(0)->GetParent(), nullptr);
    EXPECT_EQ(world.prop->GetTemplate(0)->GetParent(), nullptr);
    // The block has two templates but no children: templates are kept in a list of their own.
    EXPECT_EQ(world.block->GetChildCount(), 0);
}

// A block from an old file: legacy prop lists, no "prop" chunk.
std::string LegacyBlockFile()
{
    // The legacy form is three parallel lists: entry k has its prop index in "pidx", its link in
    // "plnk" and its matrix in "ppos".
    B file;
    const int32_t hook = file.Add(6);
    file.Chunk(hook, "name", Z("hook"));
    const int32_t linkA = file.Add(2);
    file.Chunk(linkA, "name", Z("hook"));
    // Left without a "name" chunk, so the second entry ends up with no link.
    const int32_t linkB = file.Add(2);
    const int32_t block = file.Add(0x401);
    float matrices[2][16] = {};
    // Each matrix has four rows of four values. Element 5 * r lies on the diagonal and element 12
    // is the origin's x, 10 for the first entry and 20 for the second.
    for (int k = 0; k < 2; ++k) {
        for (int r = 0; r < 3; ++r)
            matrices[k][5 * r] = 1.0f;
        matrices[k][12] = 10.0f * (k + 1);  // origin x
        matrices[k][15] = 1.0f;
    }
    // The second index, 3, differs from its position, 1, so mixing up the two would show.
    const uint16_t indices[2] = {0, 3};
    file.Chunk(block, "name", Z("old"))
        .Chunk(block, "chld", B::Refs({hook}))
        .Chunk(block, "widt", B::U32(1))
        .Chunk(block, "heig", B::U32(1))
        .Chunk(block, "pidx", Bytes(indices, 2))
        .Chunk(block, "plnk", B::Refs({linkA, linkB}))
        .Chunk(block, "ppos", Bytes(&matrices[0][0], 32));
    return file.Bytes();
}

// Loading leaves the legacy lists as they are. The first Build of a tile that uses the block
// converts them, and the result is stored in the block, not only in that tile.
TEST_F(TorvaloTileTest, LegacyPropListsBecomeTilePropsOnTheFirstBuild)
{
    qztPtr<qzcReference> top = LoadFromBytes(LegacyBlockFile());
    ASSERT_TRUE(top);
    ASSERT_EQ(top->Class()->id, 0x401u);
    qzcTorvaloBlock* block = static_cast<qzcTorvaloBlock*>(top.get());
    EXPECT_EQ(block->GetLegacyPropCount(), 2);
    EXPECT_EQ(block->GetPropCount(), 0);
    // The node in the block's "chld" chunk is loaded as a template.
    EXPECT_EQ(block->GetTemplateCount(), 1);

    World world;
    // Slot 0 is what the new tile below uses by default. This releases the block that World had
    // put there.
    world.scene->SetBlock(block, 0);
    qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
    tile->Build(world.scene);
    ASSERT_EQ(block->GetPropCount(), 2);
    // The legacy lists have to be empty after the conversion, or the next tile built from this
    // block would add the same entries again.
    EXPECT_EQ(block->GetLegacyPropCount(), 0);
    EXPECT_EQ(block->GetPropA(0)->GetIndex(), 0);
    // The index is kept as stored although this scene has a single prop, so the conversion does
    // not check it against the scene.
    EXPECT_EQ(block->GetPropA(1)->GetIndex(), 3);
    EXPECT_STREQ(block->GetPropA(0)->GetLink(), "hook");
    EXPECT_EQ(block->GetPropA(1)->GetLink(), nullptr);  // a link without a name
    EXPECT_EQ(block->GetPropA(1)->GetXformTM().o().x, 20.0f);
    // The block's props are copied into the tile: one under "hook", the one
    // without a link on the tile itself.
    qzcNode* hook = tile->Find("hook");
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->GetChildCount(), 1);
    EXPECT_EQ(tile->GetChildCount(), 2);

    // One "prop" chunk takes the place of the three legacy chunks, so a converted block is saved
    // in the new form.
    EXPECT_EQ(Tags(TopChunks(SaveToBytes(block))),
              (std::vector<std::string>{"name", "flag", "chld", "widt", "heig", "type", "prop"}));
}

// Built children are left out of the file because Build makes them again from the block index and
// the prop list.
TEST_F(TorvaloTileTest, TilesAndTilePropsSaveWithoutTheirBuiltChildren)
{
    World world;
    qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
    tile->SetName("t");
    // Mirror (0x8000), rotation 1 (0x2000) and the low bits 5 together, so a loss in one of the
    // parts would show.
    tile->SetXFlags(0xA005);
    tile->SetIndex(0);
    tile->AddProp(0, "p", "hook", Transform(0, 1, 4, 5, 6));
    tile->Build(world.scene);
    // If nothing had been built, the missing "chld" chunk below would prove nothing.
    ASSERT_GT(tile->GetChildCount(), 0);
    const std::string bytes = SaveToBytes(tile);
    const std::vector<ChunkBytes> chunks = TopChunks(bytes);
    EXPECT_EQ(Tags(chunks), (std::vector<std::string>{"name", "flag", "xfrm", "bidx", "xflg", "prop"}));
    EXPECT_EQ(chunks[4].body, U16(0xA005));
    // Records: the tile prop, its link, the tile.
    const std::vector<ChunkBytes> prop = RecordChunks(bytes, 1);
    // The tile prop holds a copy of "bulb" by now, yet its record has no "chld" chunk either. The
    // link is a reference to a record of its own.
    EXPECT_EQ(Tags(prop), (std::vector<std::string>{"name", "flag", "xfrm", "pidx", "link"}));

    qztPtr<qzcReference> back = LoadFromBytes(bytes);
    ASSERT_TRUE(back);
    qzcTorvaloTile* loaded = static_cast<qzcTorvaloTile*>(back.get());
    EXPECT_EQ(loaded->GetChildCount(), 0);
    EXPECT_EQ(loaded->GetXFlags(), 0xA005);
    ASSERT_EQ(loaded->GetPropCount(), 1);
    EXPECT_STREQ(loaded->GetPropA(0)->GetLink(), "hook");
    EXPECT_EQ(loaded->GetPropA(0)->GetXformTM().o().y, 5.0f);
    // The loaded tile is not built, but it saves to the same bytes as the built one, so built
    // children leave no trace in the file.
    EXPECT_EQ(SaveToBytes(back), bytes);
}

TEST_F(TorvaloTileTest, OldChunkFormsAreRead)
{
    B file;
    const int32_t prop = file.Add(0x406);
    // Four rows of four values, with the origin 7, 8, 9 in the last row. The fourth column is
    // filled with 9 to show that the loader does not keep it.
    float matrix[16] = {0, 1, 0, 9, -1, 0, 0, 9, 0, 0, 1, 9, 7, 8, 9, 9};
    file.Chunk(prop, "matx", Bytes(matrix, 16)).Chunk(prop, "flag", U16(0xFFFF)).Chunk(prop, "pidx", U16(4));
    const int32_t tile = file.Add(0x405);
    // Both chunks have the same tag, so the size of the body alone decides which flags are meant,
    // and neither value may overwrite the other.
    file.Chunk(tile, "flag", U16(0x6001))            // two bytes: the extra flags
        .Chunk(tile, "flag", B::U32(0x5))             // four: the node flags
        .Chunk(tile, "prop", B::Refs({prop}));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(top);
    qzcTorvaloTile* t = static_cast<qzcTorvaloTile*>(top.get());
    EXPECT_EQ(t->GetXFlags(), 0x6001);
    // 0x6001 >> 13 is 3, and bit 15 is clear.
    EXPECT_EQ(t->GetRotation(), 3);
    EXPECT_EQ(t->GetFlags().word(), 0x5u);
    ASSERT_EQ(t->GetPropCount(), 1);
    qzcTorvaloTileProp* p = t->GetPropA(0);
    EXPECT_EQ(p->GetIndex(), 4);
    EXPECT_EQ(p->GetXformTM().m[0][1], 1.0f);
    EXPECT_EQ(p->GetXformTM().o().x, 7.0f);
    EXPECT_EQ(p->GetXformTM().m[0][3], 0.0f);  // the affine column is restored
    EXPECT_EQ(p->GetFlags().word(), 1u);        // the old flag word is ignored
}

TEST_F(TorvaloTileTest, CopiesShareOrCloneAsEachClassKeepsThem)
{
    World world;
    world.block->SetType(9);
    const uint8_t offsets[2] = {0x00, 0x01};
    world.block->SetOffset(offsets, 2);
    world.block->AddProp(0, "hook", Transform(0, 1, 0, 0, 0));
    qztPtr<qzcTorvaloBlock> block(static_cast<qzcTorvaloBlock*>(world.block->Copy()));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->GetWidth(), 2);
    EXPECT_EQ(block->GetType(), 9u);
    ASSERT_EQ(block->GetOffsets().size(), 2);
    EXPECT_EQ(block->GetOffsets()[1], 0x01);
    // Building a tile copies the block's props, so two blocks can hold the same ones. A change to
    // a shared prop shows in both blocks.
    EXPECT_EQ(block->GetPropA(0), world.block->GetPropA(0));  // shared
    ASSERT_EQ(block->GetTemplateCount(), 2);                   // the template comes along
    EXPECT_NE(block->GetTemplate(0), world.block->GetTemplate(0));
    EXPECT_STREQ(block->GetTemplate(0)->GetName(), "floor");

    qztPtr<qzcTorvaloTile> tile(New<qzcTorvaloTile>());
    // The scene has neither block 3 nor prop 2. That does not matter here, because the tile is
    // copied and not built.
    tile->SetIndex(3);
    tile->SetXFlags(0x8001);
    tile->AddProp(2, "n", "hook", Transform(0, 1, 0, 0, 0));
    qztPtr<qzcTorvaloTile> copy(static_cast<qzcTorvaloTile*>(tile->Copy()));
    EXPECT_EQ(copy->GetIndex(), 3);
    EXPECT_EQ(copy->GetXFlags(), 0x8001);
    ASSERT_EQ(copy->GetPropCount(), 1);
    // Build hangs a tile's own props on its nodes and renames them, so two tiles cannot share them
    // and the copy gets clones.
    EXPECT_NE(copy->GetPropA(0), tile->GetPropA(0));
    EXPECT_EQ(copy->GetPropA(0)->GetIndex(), 2);
    EXPECT_STREQ(copy->GetPropA(0)->GetLink(), "hook");
    // Equal text at different addresses: the copied prop has a string of its own and does not
    // depend on the original's.
    EXPECT_NE(copy->GetPropA(0)->GetLink(), tile->GetPropA(0)->GetLink());

    world.prop->SetType(qzFlags(0x30));
    qztPtr<qzcTorvaloProp> prop(static_cast<qzcTorvaloProp*>(world.prop->Copy()));
    EXPECT_EQ(prop->GetType().word(), 0x30u);
    // A prop's copy brings its template along, as a block's copy does.
    EXPECT_EQ(prop->GetTemplateCount(), 1);
}

} // namespace
