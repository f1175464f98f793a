// Node, material and texture search over a small engine tree built here:
// exact names, walk order (a node before its children), materials and
// textures listed once, texture exchange in every slot, tree updates and
// the node description lines, all worked out from the tree's shape.
#include <string>
#include <vector>

#include "runtime/services/nodes/node_search.h"
#include "runtime/base/text/string16.h"
#include "runtime/script/values/list.h"
#include "tests/support/capture_log.h"

namespace {

// root
// +- objA          materials: shared "metal", "metalDark"
// |  +- lamp       (a light)
// +- objB          materials: shared "metal", "wood"
//    +- objC       (a plain node)
class NodeSearchTest : public EngineTest {
protected:
    // The base fixture is set up before the first qzCreate and torn down after the last handle is
    // released, so every engine object made here lives within its span.
    void SetUp() override
    {
        EngineTest::SetUp();
        root = Make<qzcNode>(qzCLASS_Node, "root");
        objA = Make<qzcObject>(qzCLASS_Object, "objA");
        objB = Make<qzcObject>(qzCLASS_Object, "objB");
        objC = Make<qzcNode>(qzCLASS_Node, "objC");
        lamp = Make<qzcNode>(qzCLASS_LightOmni, "lamp");
        // The link order fixes the walk order that the listing tests expect: objA goes under root
        // before objB, so objA and its lamp are listed before objB and objC.
        objA->Link(root);
        lamp->Link(objA);
        objB->Link(root);
        objC->Link(objB);
        metal = Make<qzcMaterial>(qzCLASS_MaterialADST3, "metal");
        metalDark = Make<qzcMaterial>(qzCLASS_MaterialADST3, "metalDark");
        wood = Make<qzcMaterial>(qzCLASS_MaterialADST3, "wood");
        // Without the removal of duplicates a walk over both objects would give metal, metalDark,
        // metal, wood. The shared entry is what makes listing once observable.
        objA->GetMaterials().add(metal.get());
        objA->GetMaterials().add(metalDark.get());
        objB->GetMaterials().add(metal.get());
        objB->GetMaterials().add(wood.get());
        texMetal = Make<qzcBaseTexture>(qzCLASS_Texture, "tex_metal");
        texWood = Make<qzcBaseTexture>(qzCLASS_Texture, "tex_wood");
        // Its name differs from that of texMetal in letter case alone, so a comparison that
        // ignored case would show up in the listing and in the replacement.
        texUpper = Make<qzcBaseTexture>(qzCLASS_Texture, "TEX_METAL");
        metal->SetTexture(texMetal.get(), 0);
        // Slot 1 stays empty between two uses of the same texture. A replacement that stopped at
        // the first empty slot or after the first hit would miss slot 2.
        metal->SetTexture(texMetal.get(), 2);
        metalDark->SetTexture(texUpper.get(), 1);
        wood->SetTexture(texWood.get(), 0);
    }
    void TearDown() override
    {
        // The loops run over pointers to the handles, so the assignment clears the members
        // themselves and not copies. Each handle type needs its own loop.
        for (qztPtr<qzcNode>* node : {&root, &objC, &lamp})
            *node = nullptr;
        objA = nullptr;
        objB = nullptr;
        for (qztPtr<qzcMaterial>* material : {&metal, &metalDark, &wood})
            *material = nullptr;
        for (qztPtr<qzcBaseTexture>* texture : {&texMetal, &texWood, &texUpper})
            *texture = nullptr;
        EngineTest::TearDown();
    }

    // The cast is unchecked, so the class id must name a class that is a T. The lamp is created as
    // a light but held as a qzcNode, its base.
    template <class T>
    static qztPtr<T> Make(uint32_t classId, const char* name)
    {
        qztPtr<T> object(static_cast<T*>(qzCreate(classId)));
        object->SetName(name);
        return object;
    }

    // An entry that is not a string becomes "?", which keeps the entry count and makes the
    // comparison with the expected names fail visibly.
    static std::vector<std::string> Names(LIST& list)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list.Count(); ++i)
            names.push_back(list.At(i).type == TYPE_STRING ? list.At(i).GetString()->ToUtf8().get() : "?");
        return names;
    }

    qztPtr<qzcNode> root, objC, lamp;
    qztPtr<qzcObject> objA, objB;
    qztPtr<qzcMaterial> metal, metalDark, wood;
    qztPtr<qzcBaseTexture> texMetal, texWood, texUpper;
};

TEST_F(NodeSearchTest, NodesAreFoundByTheirExactName)
{
    // objC is listed twice, so the lookup must cope with a repeated entry. The misses below cover
    // a different case, a mere prefix and a null name.
    qztPtrArray<qzcNode> list;
    list.add(objC.get());
    list.add(objA.get());
    list.add(objC.get());
    EXPECT_EQ(FindNodeInList("objC", list), objC.get());
    EXPECT_EQ(FindNodeInList("objc", list), nullptr);
    EXPECT_EQ(FindNodeInList("obj", list), nullptr);
    EXPECT_EQ(FindNodeInList(nullptr, list), nullptr);
    // Materials are named engine objects as well.
    EXPECT_EQ(FindNodeInList("wood", objB->GetMaterials()), wood.get());

    EXPECT_EQ(FindNodeByName(root.get(), STRING("root")), root.get());
    EXPECT_EQ(FindNodeByName(root.get(), STRING("lamp")), lamp.get());
    EXPECT_EQ(FindNodeByName(root.get(), STRING("objC")), objC.get());
    EXPECT_EQ(FindNodeByName(root.get(), STRING("OBJC")), nullptr);
    // The search covers the start node and what hangs below it. The lamp hangs under objA, so a
    // search from objB must not reach it.
    EXPECT_EQ(FindNodeByName(objB.get(), STRING("lamp")), nullptr);
}

TEST_F(NodeSearchTest, MaterialsAreFoundInObjectsAndTrees)
{
    EXPECT_EQ(FindMaterialByName(objB.get(), STRING("wood")), wood.get());
    // This lookup stays within one object's own material list: metalDark belongs to objA, so objB
    // does not find it. FindMaterialInTree below goes through the objects of a whole branch.
    EXPECT_EQ(FindMaterialByName(objB.get(), STRING("metalDark")), nullptr);
    EXPECT_EQ(FindMaterialByName(objA.get(), "metalDark"), metalDark.get());
    EXPECT_EQ(FindMaterialInTree(root.get(), STRING("wood")), wood.get());
    EXPECT_EQ(FindMaterialInTree(root.get(), STRING("metal")), metal.get());
    EXPECT_EQ(FindMaterialInTree(objA.get(), STRING("wood")), nullptr);
    EXPECT_EQ(FindMaterialInTree(root.get(), STRING("Wood")), nullptr);
}

TEST_F(NodeSearchTest, ListsByPrefixFollowTheWalkAndNameMaterialsAndTexturesOnce)
{
    // The three listing functions share one signature, so a function pointer lets a single loop
    // check them all.
    struct CASE {
        void (*list)(qzcBaseNode*, const STRING&, LIST&);
        const char* prefix;
        std::vector<std::string> expected;
    };
    // An empty prefix matches each name, and "rootless" is longer than "root", so a comparison
    // limited to the name's length would wrongly match. For textures the walk meets tex_metal
    // twice in metal, then TEX_METAL, then tex_wood.
    const CASE cases[] = {
        {ListNodesByPrefix, "", {"root", "objA", "lamp", "objB", "objC"}},
        {ListNodesByPrefix, "obj", {"objA", "objB", "objC"}},
        {ListNodesByPrefix, "Obj", {}},
        {ListNodesByPrefix, "rootless", {}},
        {ListMaterialsByPrefix, "", {"metal", "metalDark", "wood"}},
        {ListMaterialsByPrefix, "metal", {"metal", "metalDark"}},
        {ListTexturesByPrefix, "tex_", {"tex_metal", "tex_wood"}},
        {ListTexturesByPrefix, "", {"tex_metal", "TEX_METAL", "tex_wood"}},
    };
    for (const CASE& c : cases) {
        // Each case gets a new list, so entries of one case cannot count towards the next.
        LIST out;
        c.list(root.get(), STRING(c.prefix), out);
        EXPECT_EQ(Names(out), c.expected) << "prefix \"" << c.prefix << "\"";
    }
}

TEST_F(NodeSearchTest, TexturesAreReplacedInEverySlotByExactName)
{
    qztPtr<qzcBaseTexture> fresh = Make<qzcBaseTexture>(qzCLASS_Texture, "fresh");
    ReplaceTextureInTree(root.get(), STRING("tex_metal"), fresh.get());
    EXPECT_EQ(metal->GetTexture(0), fresh.get());
    EXPECT_EQ(metal->GetTexture(1), nullptr);
    EXPECT_EQ(metal->GetTexture(2), fresh.get());
    // A name that differs only in letter case is another texture.
    EXPECT_EQ(metalDark->GetTexture(1), texUpper.get());
    EXPECT_EQ(wood->GetTexture(0), texWood.get());
    // The slots are emptied while the local handle is still alive, so metal no longer refers to
    // the texture when the test ends.
    metal->SetTexture(nullptr, 0);
    metal->SetTexture(nullptr, 2);
}

TEST_F(NodeSearchTest, AnUpdateOfTheTreeReachesEveryNodeBelow)
{
    // The offsets add up along the chain: objC has (0, 2, 0) of its own under objB at (1, 0, 0),
    // which gives (1, 2, 0).
    qzsMatrix3x4 m(1.0f);
    m.o().set(1.0f, 0.0f, 0.0f);
    objB->SetXformTM(m);
    m.o().set(0.0f, 2.0f, 0.0f);
    objC->SetXformTM(m);
    UpdateNodeTree(root.get());
    EXPECT_EQ(objC->GetObjectTM().o(), qzsPoint3f(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(objB->GetObjectTM().o(), qzsPoint3f(1.0f, 0.0f, 0.0f));
}

TEST_F(NodeSearchTest, DescriptionLinesNameTheNodeItsParentAndItsPosition)
{
    // The lamp has no offset of its own, yet its line shows the numbers of objA: the printed
    // position is the world position. The values are exact in binary, so six decimals print
    // without rounding.
    qzsMatrix3x4 m(1.0f);
    m.o().set(1.5f, -2.0f, 0.25f);
    objA->SetXformTM(m);
    // Updating from the root composes the world matrices that the lines are read from, so it has
    // to come before the browse.
    root->Update(0);
    STRING text;
    qzsNodeInfo info{nullptr, DescribeNodeLine, &text};
    objA->Browse(&info);
    EXPECT_STREQ(text.ToUtf8().get(),
                 "NODE \"objA\" PARENT \"root\"  1.500000 -2.000000 0.250000\n"
                 "NODE \"lamp\" PARENT \"objA\"  1.500000 -2.000000 0.250000\n");
    STRING rootLine;
    info.user = &rootLine;
    // The flag added to the callback's answer stops the browse from going below root, which leaves
    // a single line. As root has no parent, its line has no PARENT part.
    info.callback = [](qzsNodeInfo* i) { return qzFlags(DescribeNodeLine(i).getField(~0u) | qzBROWSE_SKIP_CHILDREN); };
    root->Browse(&info);
    EXPECT_STREQ(rootLine.ToUtf8().get(), "NODE \"root\"  0.000000 0.000000 0.000000\n");
}

} // namespace
