// Scene files: round trips to identical bytes, merging, bad files and saves
// that fail.
#include <cstdio>
#include <string>

#include "tests/engine/scene/scene_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

using SceneFileTest = SceneTest;
using B = SceneFileBuilder;

// Links the node under its parent, which then holds it, so callers can keep plain pointers for as
// long as the parent lives. The result has the base type, which is why BuildScene casts it back
// where it needs the real class.
qzcNode* Child(qzcNode* parent, qzcNode* node, const char* name)
{
    node->SetName(name);
    node->Link(parent);
    return node;
}

// A scene with sectors, cameras, lights, clocks, a post-process, a
// sub-scene and a deep chain of nodes with pivots.
qzcScene* BuildScene()
{
    // The scene is returned as a plain pointer without a holder, so a caller has to put it in a
    // qztPtr at once.
    qzcScene* scene = New<qzcScene>();
    scene->SetName("world");
    scene->SetAmbient(qzsColor32(0.1f, 0.2f, 0.3f, 1.0f));
    scene->SetBackgroundColor(qzsColor8(10, 20, 30, 40));
    qzcSector* hall = static_cast<qzcSector*>(Child(scene, New<qzcSector>(), "hall"));
    qzcSector* room = static_cast<qzcSector*>(Child(hall, New<qzcSector>(), "room"));
    hall->SetAmbient(qzsColor32(0.5f, 0.5f, 0.5f, 1.0f));
    room->SetAmbient(qzsColor32(0.0f, 0.0f, 0.0f, 1.0f));
    // The two sectors refer to each other, and room also lists its own parent. A save therefore
    // has to cope with references that run in circles, and a load has to bring them back to the
    // same two objects.
    hall->AddLink(room);
    room->AddLink(hall);
    room->AddSector(hall);
    qzcCamera* camera = static_cast<qzcCamera*>(Child(hall, New<qzcCamera>(), "cam"));
    camera->SetFov(1.0f);
    camera->SetViewport(qzsRect(0.0f, 0.0f, 0.5f, 0.5f));
    qzcCamera* ortho = static_cast<qzcCamera*>(Child(scene, New<qzcCameraOrtho>(), "ortho"));
    // Both cameras already sit in the tree; this adds them to the scene's camera list too. The
    // order matters, since LoadedSceneKeepsStructureAndValues expects "cam" at index 0 and the
    // ortho camera at index 1.
    scene->AddCamera(camera);
    scene->AddCamera(ortho);
    Child(room, New<qzcLightDirectional>(), "sun");
    qzcLightOmni* omni = static_cast<qzcLightOmni*>(Child(room, New<qzcLightOmni>(), "lamp"));
    omni->EnableAttenuation(1);
    omni->SetAttenuation(qzsRange(2.0f, 20.0f));
    qzcLightSpot* spot = static_cast<qzcLightSpot*>(Child(camera, New<qzcLightSpot>(), "torch"));
    spot->SetSpot(qzsRange(0.3f, 0.6f));
    spot->SetColor(qzsColor32(1.0f, 0.5f, 0.25f, 1.0f));
    // Each pass hangs the new node under the one before, giving a single chain from n0 to n39.
    // Pivots go to every third node, and as 39 % 3 is 0 the deepest node has one, which the load
    // test relies on.
    qzcNode* at = scene;
    for (int i = 0; i < 40; ++i) {
        const std::string name = "n" + std::to_string(i);
        at = Child(at, New<qzcNode>(), name.c_str());
        at->SetXformTM(Transform(0.1f * float(i), 1.0f, float(i), 0.0f, 1.0f));
        if (i % 3 == 0)
            at->SetPivotTM(Transform(0.05f, 1.0f, 0.0f, 1.0f, 0.0f));
    }
    qzcClock* clock = New<qzcClock>();
    clock->SetRange(0, 90);
    clock->SetRangeBehavior(qzORT_PINGPONG, qzORT_CLAMP);
    scene->AddClock(clock);
    scene->AddPostProcess(New<qzcPostProcess>());
    qzcScene* sub = New<qzcScene>();
    sub->SetName("overlay");
    Child(sub, New<qzcNode>(), "hud");
    scene->AddScene(sub);
    // Brings the world transforms up to date before the scene is handed out.
    // LoadedSceneKeepsStructureAndValues reads them from the original without an update of its
    // own, so it depends on this call.
    scene->Update(0);
    return scene;
}

TEST_F(SceneFileTest, SaveLoadSaveGivesIdenticalBytes)
{
    qztPtr<qzcScene> scene(BuildScene());
    for (uint32_t flags : {0u, 2u}) {
        const std::string first = SaveToBytes(scene, flags);
        qztPtr<qzcReference> loaded = LoadFromBytes(first);
        ASSERT_NE(loaded.get(), nullptr);
        ASSERT_EQ(loaded->Class()->id, 8u);
        // The loaded copy is saved with the same flags as the first save; with other flags the
        // bytes need not match.
        EXPECT_EQ(SaveToBytes(loaded, flags), first) << "flags " << flags;
    }
    // And through files on disk.
    TempDir dir;
    const std::string path = dir.File("scene.qz");
    ASSERT_EQ(qzSave(path.c_str(), scene, 0), qzOK);
    const std::string onDisk = dir.Read("scene.qz");
    qztPtr<qzcReference> loaded(qzLoad(path.c_str(), nullptr, nullptr));
    ASSERT_NE(loaded.get(), nullptr);
    // Saved under a second name, so the first file stays as it was and the two can be compared by
    // content.
    ASSERT_EQ(qzSave(dir.File("again.qz").c_str(), loaded, 0), qzOK);
    EXPECT_EQ(dir.Read("again.qz"), onDisk);
}

TEST_F(SceneFileTest, LoadedSceneKeepsStructureAndValues)
{
    qztPtr<qzcScene> original(BuildScene());
    qztPtr<qzcReference> loaded = LoadFromBytes(SaveToBytes(original));
    ASSERT_NE(loaded.get(), nullptr);
    qzcScene* scene = static_cast<qzcScene*>(loaded.get());
    EXPECT_EQ(scene->GetFlags().word(), 0xF5u);
    EXPECT_EQ(scene->GetStates().word(), 3u);
    EXPECT_EQ(scene->GetBackgroundColor().a, 40);
    EXPECT_EQ(scene->GetAmbient().b, 0.3f);
    ASSERT_EQ(scene->GetCameraCount(), 2);
    // The list entry and the node found by name must be one object. Two equal cameras would mean
    // that the reference was loaded twice instead of being resolved.
    EXPECT_EQ(scene->GetCamera(0), scene->Find("cam"));
    // The list hands out plain qzcCamera pointers, so the id shows that the ortho camera kept its
    // own class through the file.
    EXPECT_EQ(scene->GetCamera(1)->Class()->id, 67u);
    EXPECT_EQ(scene->GetCamera(0)->GetFov(), 1.0f);
    EXPECT_EQ(scene->GetCamera(0)->GetViewport().x1, 0.5f);
    ASSERT_EQ(scene->GetClockCount(), 1);
    EXPECT_EQ(scene->GetClock(0)->GetRange().end, 90.0f);
    EXPECT_EQ(scene->GetPostProcessCount(), 1);
    ASSERT_EQ(scene->GetSceneCount(), 1);
    EXPECT_NE(scene->GetScene(0)->Find("hud"), nullptr);

    qzcSector* hall = static_cast<qzcSector*>(scene->Find("hall"));
    qzcSector* room = static_cast<qzcSector*>(scene->Find("room"));
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetParent(), hall);
    EXPECT_EQ(hall->GetParent(), scene);
    ASSERT_EQ(hall->GetLinkCount(), 1);
    EXPECT_EQ(hall->GetLink(0), room);
    EXPECT_EQ(room->GetSector(0), hall);
    qzcLightOmni* lamp = static_cast<qzcLightOmni*>(scene->Find("lamp"));
    EXPECT_EQ(lamp->GetAttenuation().end, 20.0f);
    qzcLightSpot* torch = static_cast<qzcLightSpot*>(scene->Find("torch"));
    EXPECT_EQ(torch->GetSpot().end, 0.6f);
    EXPECT_EQ(torch->GetColor().g, 0.5f);
    qzcNode* deepest = scene->Find("n39");
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->GetParent(), scene->Find("n38"));
    EXPECT_TRUE(scene->Find("n39")->HasPivotTM());
    // Only the loaded scene needs this; BuildScene has already updated the original.
    scene->Update(0);
    const qzcNode* source = original->Find("n39");
    // The transform of n39 is built up through forty nested nodes, so a wrong matrix or pivot
    // anywhere along the chain would show here.
    ExpectNear(deepest->GetNodeTM(), ToAffine(source->GetNodeTM()), "deep world after load");
    ExpectNear(deepest->GetObjectTM(), ToAffine(source->GetObjectTM()), "deep object after load");
}

TEST_F(SceneFileTest, ChunkRulesOfLightsAndCameras)
{
    qztPtr<qzcLightOmni> omni(New<qzcLightOmni>());
    // Attenuation is off on a new light, and its chunk is written only once it is enabled. The tag
    // is looked up in the raw bytes, so this test needs no load.
    EXPECT_EQ(SaveToBytes(omni).find("atte"), std::string::npos);
    omni->EnableAttenuation(1);
    const std::string withAtte = SaveToBytes(omni);
    ASSERT_NE(withAtte.find("atte"), std::string::npos);
    EXPECT_LT(withAtte.find("scol"), withAtte.find("atte"));
    EXPECT_LT(withAtte.find("atte"), withAtte.find("cnar"));
    qztPtr<qzcCamera> camera(New<qzcCamera>());
    // A camera without a render target writes no chunk for it, just as the new scene below writes
    // no "bgpt" but does write its colours.
    EXPECT_EQ(SaveToBytes(camera).find("rtgt"), std::string::npos);
    qztPtr<qzcScene> scene(New<qzcScene>());
    const std::string bytes = SaveToBytes(scene);
    EXPECT_EQ(bytes.find("bgpt"), std::string::npos);
    EXPECT_NE(bytes.find("bckg"), std::string::npos);
    EXPECT_NE(bytes.find("ambi"), std::string::npos);
    // Node chunks in order, then the sector's, then the scene's.
    std::string::size_type last = 0;
    for (const char* tag : {"flag", "xfrm", "ambi", "bckg"}) {
        const auto at = bytes.find(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        // For "flag" the comparison is with 0, so something has to stand before the first node
        // chunk. After that each tag must lie behind the one before it.
        EXPECT_GT(at, last) << tag;
        last = at;
    }
}

// A spot's hotspot wider than its falloff is taken as the falloff, whether
// set or read from a file (its bytes written here past the setter).
TEST_F(SceneFileTest, ASpotHotspotWiderThanItsFalloffIsTakenAsTheFalloff)
{
    qztPtr<qzcLightSpot> spot(New<qzcLightSpot>());
    // The start of 0.9 is beyond the end of 0.6, so the start is pulled down to 0.6 and the end
    // stays.
    spot->SetSpot(qzsRange(0.9f, 0.6f));
    EXPECT_EQ(spot->GetSpot().start, 0.6f);
    EXPECT_EQ(spot->GetSpot().end, 0.6f);
    // A valid range passes unchanged. It also puts a known pair of floats into the save, which the
    // search below needs to find.
    spot->SetSpot(qzsRange(0.3f, 0.6f));
    EXPECT_EQ(spot->GetSpot().start, 0.3f);
    std::string bytes = SaveToBytes(spot);
    const float saved[2] = {0.3f, 0.6f}, wider[2] = {0.9f, 0.6f};
    const auto at = bytes.find(std::string(reinterpret_cast<const char*>(saved), sizeof(saved)));
    ASSERT_NE(at, std::string::npos);
    // The new pair is as long as the old one, so the sizes recorded in the file still fit and the
    // load reaches the value itself.
    bytes.replace(at, sizeof(wider), reinterpret_cast<const char*>(wider), sizeof(wider));
    qztPtr<qzcReference> loaded = LoadFromBytes(bytes);
    ASSERT_NE(loaded.get(), nullptr);
    ASSERT_EQ(loaded->Class()->id, 34u);
    EXPECT_EQ(static_cast<qzcLightSpot*>(loaded.get())->GetSpot().start, 0.6f);
    EXPECT_EQ(static_cast<qzcLightSpot*>(loaded.get())->GetSpot().end, 0.6f);
}

// Shared between a test and OnProgress through the user pointer. The default abortAt of -1 never
// matches, because calls are counted from 1.
struct Progress {
    int calls = 0;
    void* seen = nullptr;
    int abortAt = -1;
};

int32_t OnProgress(float, void* user)
{
    Progress* p = static_cast<Progress*>(user);
    p->seen = user;
    // The count goes up before the comparison: with abortAt at 3 the answers are 0, 0 and then 1,
    // and the 1 stops the load.
    return ++p->calls == p->abortAt ? 1 : 0;
}

TEST_F(SceneFileTest, MergeAppendsTheTopLevelNodesInFileOrder)
{
    TempDir dir;
    const std::string path = dir.File("part.qz");
    {
        // The inner scope releases this scene before the merge, so whatever turns up in the target
        // must have come from the file.
        qztPtr<qzcScene> part(New<qzcScene>());
        Child(part, New<qzcNode>(), "a");
        Child(part, New<qzcCamera>(), "b");
        Child(part, New<qzcLightOmni>(), "keep");
        part->AddCamera(static_cast<qzcCamera*>(part->Find("b")));
        part->AddClock(New<qzcClock>());
        ASSERT_EQ(qzSave(path.c_str(), part, 2), qzOK);
    }
    qztPtr<qzcScene> target(New<qzcScene>());
    qzcNode* keep = Child(target, New<qzcNode>(), "keep");
    Progress progress;
    ASSERT_EQ(qzMerge(target, path.c_str(), &OnProgress, &progress), qzOK);
    EXPECT_GT(progress.calls, 0);
    EXPECT_EQ(progress.seen, &progress);
    ASSERT_EQ(target->GetChildCount(), 4);
    // The target's own child stays in front and the three loaded nodes follow in the order they
    // were linked. The second "keep" is the light from the file.
    const char* names[] = {"keep", "a", "b", "keep"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(target->GetChild(i)->GetName(), names[i]);
        EXPECT_EQ(target->GetChild(i)->GetParent(), target.get());
    }
    // Names are not changed: the host's node of the same name is found first.
    EXPECT_EQ(target->Find("keep"), keep);
    // The loaded scene's lists went with it: the camera survives as a node
    // only, the clock and the scene's camera list are not the target's.
    EXPECT_EQ(target->GetChild(2)->Class()->id, 9u);
    // A count of 1 means that the target's child list is the sole holder. A leftover from the
    // loaded scene's camera list would make it 2.
    EXPECT_EQ(target->GetChild(2)->GetCount(), 1);
    EXPECT_EQ(target->GetCameraCount(), 0);
    EXPECT_EQ(target->GetClockCount(), 0);
}

TEST_F(SceneFileTest, MergeRefusesWhatIsNotAScene)
{
    TempDir dir;
    const std::string path = dir.File("node.qz");
    {
        qztPtr<qzcNode> node(New<qzcNode>());
        // The file is valid and its top even has a child, so the refusal can only come from the
        // top not being a scene.
        Child(node, New<qzcNode>(), "x");
        ASSERT_EQ(qzSave(path.c_str(), node, 0), qzOK);
    }
    qztPtr<qzcNode> target(New<qzcNode>());
    EXPECT_EQ(qzMerge(target, path.c_str(), nullptr, nullptr), qzFAIL);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzMerge -> not a scene\n")));
    EXPECT_EQ(target->GetChildCount(), 0);
    // Without this the message from the first merge would still be in the log and the check for
    // its absence below would fail.
    log.Clear();
    EXPECT_EQ(qzMerge(target, dir.File("missing.qz").c_str(), nullptr, nullptr), qzFAIL);
    EXPECT_FALSE(log.Has(LogLine::Error, ErrorLine("qzMerge -> not a scene\n")));
    // The same missing file gives a null pointer here, where qzMerge answers with qzFAIL.
    EXPECT_EQ(qzLoad(dir.File("missing.qz").c_str(), nullptr, nullptr), nullptr);
}

TEST_F(SceneFileTest, AProgressAnswerOfOneAbortsTheLoad)
{
    TempDir dir;
    const std::string path = dir.File("s.qz");
    qztPtr<qzcScene> scene(BuildScene());
    ASSERT_EQ(qzSave(path.c_str(), scene, 0), qzOK);
    Progress progress;
    progress.abortAt = 3;
    EXPECT_EQ(qzLoad(path.c_str(), &OnProgress, &progress), nullptr);
    // Exactly three calls: the load does not ask again after it has been told to stop.
    EXPECT_EQ(progress.calls, 3);
}

// ------------------------------------------------------------ bad files

std::string NodeChunks(const char* name) { return std::string(name) + '\0'; }

TEST_F(SceneFileTest, UnknownClassesAndTruncatedChunksAreRefused)
{
    B unknown;
    unknown.Add(0x00000FFFu);
    // A second record of a known class shows that one unknown class refuses the whole file, not
    // just its own record.
    unknown.Add(6);
    EXPECT_EQ(LoadFromBytes(unknown.Bytes()).get(), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcStorage::Load -> unknown class 0x00000fff\n")));

    // A "flag" body of two bytes: the read past the chunk fails the load.
    B shortFlag;
    const int32_t n = shortFlag.Add(6);
    shortFlag.Chunk(n, "flag", "\x01\x00");
    log.Clear();
    EXPECT_EQ(LoadFromBytes(shortFlag.Bytes()).get(), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcStorage::Read -> read past the chunk end\n")));

    // Every prefix of a good file is refused without a crash.
    qztPtr<qzcScene> scene(BuildScene());
    const std::string good = SaveToBytes(scene);
    // The first cut leaves no bytes at all. As seven is odd, the cuts fall on every position
    // within a four-byte word: 0, 7, 14 and 21 leave remainders of 0, 3, 2 and 1.
    for (size_t cut = 0; cut < good.size(); cut += 7)
        EXPECT_EQ(LoadFromBytes(good.substr(0, cut)).get(), nullptr) << cut;
}

TEST_F(SceneFileTest, ANodeThatWouldBeItsOwnAncestorIsLeftOut)
{
    // a -> b -> a and b -> b: the link back to a and the self link are
    // refused; c lists b as a child although a holds it already.
    B file;
    // The expected tree depends on a being handled before b. First a takes b, then b's link back
    // to a is refused, and last c finds b taken but a still free, which gives c -> a -> b.
    const int32_t a = file.Add(6), b = file.Add(6), c = file.Add(6);
    file.Chunk(a, "name", NodeChunks("a")).Chunk(a, "chld", B::Refs({b}));
    file.Chunk(b, "name", NodeChunks("b")).Chunk(b, "chld", B::Refs({a, b}));
    file.Chunk(c, "name", NodeChunks("c")).Chunk(c, "chld", B::Refs({b, a}));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_NE(top.get(), nullptr);
    qzcNode* nodeC = static_cast<qzcNode*>(top.get());
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcBaseNode::LoadChunk -> \"a\" would be its own ancestor\n")));
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcBaseNode::LoadChunk -> \"b\" would be its own ancestor\n")));
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcBaseNode::LoadChunk -> \"b\" has a parent already\n")));
    // c takes a, which a refused cycle left a root; a keeps b.
    ASSERT_EQ(nodeC->GetChildCount(), 1);
    qzcNode* nodeA = nodeC->GetChild(0);
    EXPECT_STREQ(nodeA->GetName(), "a");
    ASSERT_EQ(nodeA->GetChildCount(), 1);
    // Neither the link back to a nor the one to itself may have left a child under b.
    EXPECT_EQ(nodeA->GetChild(0)->GetChildCount(), 0);
    EXPECT_EQ(nodeA->GetChild(0)->GetParent(), nodeA);
    // The walks end.
    EXPECT_EQ(nodeC->Find("zz"), nullptr);
    EXPECT_EQ(nodeC->Update(1), 1);
}

TEST_F(SceneFileTest, ChildrenOfAPlainBaseNodeAreSkippedLikeAnUnknownChunk)
{
    // Taken before anything is loaded and compared after the inner scope has released its holders,
    // so a record that is never freed shows up as a difference.
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        // A base node has no transform to hang children under: its "chld"
        // costs the usual warning, the chunk after it is read, and the
        // child that nothing else holds is released.
        B file;
        // AddTop makes the base node the object that the load returns, although the child is added
        // after it.
        const int32_t base = file.AddTop(66), child = file.Add(6);
        file.Chunk(base, "chld", B::Refs({child})).Chunk(base, "name", NodeChunks("base"));
        file.Chunk(child, "name", NodeChunks("child"));
        qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
        ASSERT_NE(top.get(), nullptr);
        const qzcBaseNode* node = static_cast<qzcBaseNode*>(top.get());
        EXPECT_EQ(node->Class()->id, 66u);
        EXPECT_STREQ(node->GetName(), "base");
        EXPECT_EQ(node->GetChildCount(), 0);
        EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcReference::LoadChunk -> chunk \"chld\" not found\n")));
        // Skipping the chunk may cost a warning, but no error line at all may appear.
        for (const LogLine& line : log.lines)
            EXPECT_NE(line.kind, LogLine::Error) << line.text;
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

TEST_F(SceneFileTest, RecordsNothingHoldsAreReleasedAndLinksToThemDropped)
{
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        // 0 is refused as a child (it would be its own ancestor through 1)
        // and is left without holder; sector 2 only links to it.
        B file;
        // a holds b, so when a is released b has to go with it. The last record is the one
        // returned, and it never holds a.
        const int32_t a = file.Add(7), b = file.Add(6), top = file.Add(7);
        file.Chunk(a, "name", NodeChunks("a")).Chunk(a, "chld", B::Refs({b}));
        file.Chunk(b, "chld", B::Refs({a}));
        // The "sect" chunk names a twice, so dropping just the first entry would leave a dangling
        // pointer and a count of 1.
        file.Chunk(top, "link", B::Refs({a})).Chunk(top, "sect", B::Refs({a, a}));
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr);
        const qzcSector* sector = static_cast<qzcSector*>(loaded.get());
        EXPECT_EQ(sector->GetLinkCount(), 0);
        EXPECT_EQ(sector->GetSectorCount(), 0);
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

TEST_F(SceneFileTest, ATrackThatRefersBackToTheTopButNothingHoldsIsReleased)
{
    // Found by fuzzing: a position/rotation controller's record whose class
    // became a quaternion track. The top (index 0) no longer reads "posk"
    // and "rotk", so the point track and the fold track are held by nothing,
    // while the fold's "keys" names the top as its inner track. Both tracks
    // go; the top comes back alone, and everything goes with it.
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        B file;
        // AddTop makes the controller the loaded object although it comes last here. The two
        // tracks are reached only through its "posk" and "rotk" chunks.
        const int32_t point = file.Add(23), fold = file.Add(43), top = file.AddTop(24);
        std::string keys;
        for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 5.0f, 0.0f, 20.0f, 3.0f, 5.0f, 1.0f})
            keys += B::F32(v);
        file.Chunk(point, "keys", keys);
        std::string inner = B::Refs({top});
        for (uint32_t v : {0u, 0u, 0u, 0x3F80A000u, 0x41000000u, 0u, 0u, 0x3F3504F4u, 0x3F3504F4u})
            inner += B::U32(v);  // the rest of the damaged chunk, skipped
        file.Chunk(fold, "keys", inner);
        file.Chunk(top, "posk", B::Refs({point})).Chunk(top, "rotk", B::Refs({fold}));
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr);
        EXPECT_EQ(loaded->Class()->id, 24u);
        // A reference left over from the fold track would make this 2 and keep the top alive after
        // the test lets go of it.
        EXPECT_EQ(loaded->GetCount(), 1);  // held by this test only
        EXPECT_EQ(static_cast<qzcKeys*>(loaded.get())->GetKeyCount(), 0);
        EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcReference::LoadChunk -> chunk \"posk\" not found\n")));
        EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcReference::LoadChunk -> chunk \"rotk\" not found\n")));
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

TEST_F(SceneFileTest, ARepeatedReferenceChunkIsSkipped)
{
    // A second "clok" would release the clock the first one stored while
    // the load still refers to it; "chld" and "prs " likewise.
    const uint32_t blocks = qzGetAllocatedMemoryBlock();
    {
        B file;
        // "other" is named only in chunks that are skipped, so nothing holds it and it has to be
        // freed. The block count at the end proves that.
        const int32_t clock = file.Add(25), other = file.Add(25), node = file.Add(6), scene = file.Add(8);
        file.Chunk(scene, "clok", B::Refs({clock}))
            .Chunk(scene, "clok", B::Refs({other}))
            .Chunk(scene, "chld", B::Refs({node}))
            .Chunk(scene, "chld", B::Refs({}))
            .Chunk(scene, "scen", B::Refs({}))
            .Chunk(scene, "clok", B::Refs({clock, other}));
        qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
        ASSERT_NE(top.get(), nullptr);
        const qzcScene* s = static_cast<qzcScene*>(top.get());
        ASSERT_EQ(s->GetClockCount(), 1);
        // The third "clok" names this clock again, yet it must not add a second reference.
        EXPECT_EQ(s->GetClock(0)->GetCount(), 1);
        // The repeated "chld" is empty. If it were applied, the node from the first one would be
        // lost.
        EXPECT_EQ(s->GetChildCount(), 1);
        // Three "clok" chunks give two warnings, since the first one is the one that counts.
        EXPECT_EQ(log.Count(LogLine::Warning, WarningLine("qzcScene::LoadChunk -> chunk \"clok\" repeated, skipped\n")), 2);
        EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcBaseNode::LoadChunk -> chunk \"chld\" repeated, skipped\n")));
    }
    EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocks);
}

TEST_F(SceneFileTest, ReferencesToTheWrongClassAreLeftOut)
{
    B file;
    // The clock is the odd one out: it is no node, no camera and no controller. It is offered in
    // several places, and the scene's clock list is the one that takes it.
    const int32_t clock = file.Add(25), node = file.Add(6), camera = file.Add(9), scene = file.AddTop(8);
    file.Chunk(node, "prs ", B::Refs({clock}));  // not a position controller
    file.Chunk(node, "ntrk", B::Refs({scene, clock}));  // a node is no note track
    file.Chunk(camera, "rtgt", B::Refs({node}));  // not a render texture
    file.Chunk(scene, "chld", B::Refs({clock, node, camera}))
        .Chunk(scene, "came", B::Refs({node, camera, -1}))
        .Chunk(scene, "clok", B::Refs({camera, clock}))
        .Chunk(scene, "scen", B::Refs({scene}))
        .Chunk(scene, "link", B::Refs({node}));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_NE(top.get(), nullptr);
    qzcScene* s = static_cast<qzcScene*>(top.get());
    // Of clock, node and camera only the last two stay, so the node moves up to index 0 and the
    // camera to index 1, which the checks below use.
    ASSERT_EQ(s->GetChildCount(), 2);
    // The list names the node, the camera and -1. The node has the wrong class and -1 yields no
    // entry, which leaves one camera.
    ASSERT_EQ(s->GetCameraCount(), 1);
    EXPECT_EQ(s->GetCamera(0)->Class()->id, 9u);
    ASSERT_EQ(s->GetClockCount(), 1);
    EXPECT_EQ(s->GetClock(0)->Class()->id, 25u);
    EXPECT_EQ(s->GetSceneCount(), 0);
    EXPECT_EQ(s->GetLinkCount(), 0);
    EXPECT_EQ(s->GetChild(0)->GetPRS(), nullptr);
    EXPECT_EQ(s->GetChild(0)->GetNotetrackCount(), 0);
    // The name is empty because no record in this file has a "name" chunk. The node meant here is
    // the scene, which was offered as a note track.
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcBaseNode::LoadChunk -> node \"\" is no note track\n")));
    EXPECT_EQ(static_cast<qzcCamera*>(s->GetChild(1))->GetRenderTarget(), nullptr);
    // Each line names the class whose LoadChunk turned the object away, then the class of that
    // object.
    for (const char* line : {"qzcBaseNode::LoadChunk -> object of class \"Clock\" left out\n",
                             "qzcNode::LoadChunk -> object of class \"Clock\" left out\n",
                             "qzcCamera::LoadChunk -> object of class \"Node\" left out\n",
                             "qzcScene::LoadChunk -> object of class \"Node\" left out\n",
                             "qzcScene::LoadChunk -> object of class \"Camera\" left out\n",
                             "qzcSector::LoadChunk -> object of class \"Node\" left out\n"})
        EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine(line))) << line;
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcScene::LoadChunk -> the scene would contain itself\n")));
}

TEST_F(SceneFileTest, ScenesNeverBecomeChildren)
{
    // The inner scene is a sub-scene too, so the file stays whole.
    B file;
    const int32_t inner = file.Add(8), outer = file.Add(8);
    file.Chunk(inner, "name", NodeChunks("inner"));
    // The same scene is offered twice: the "chld" entry is refused and the "scen" entry accepted,
    // so the refusal does not spoil the other reference.
    file.Chunk(outer, "chld", B::Refs({inner})).Chunk(outer, "scen", B::Refs({inner}));
    qztPtr<qzcReference> top = LoadFromBytes(file.Bytes());
    ASSERT_NE(top.get(), nullptr);
    qzcScene* scene = static_cast<qzcScene*>(top.get());
    EXPECT_EQ(scene->GetChildCount(), 0);
    EXPECT_EQ(scene->GetSceneCount(), 1);
    // A sub-scene is held through the scene list and has no parent, unlike a node in the tree.
    EXPECT_EQ(scene->GetScene(0)->GetParent(), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcBaseNode::LoadChunk -> scene \"inner\" is never a child\n")));
}

// A file class over the engine's that fails its writes after a budget, as
// a full disk would.
class FailingFile : public qzcFile {
    // Goes with QZ_DEFINE_CLASS at the end, which takes the id from kId.
    QZ_CLASS(FailingFile)
public:
    static constexpr uint32_t kId = 0xFF000603u;
    // Static because qzSave makes the file object itself, so the test never has an instance on
    // which to set a limit.
    static int budget;
    qzEcode Write(const void* data, int32_t count) override
    {
        // The old value is tested before it is lowered: a budget of 2 lets two writes through and
        // fails the third, and 0 fails the very first. Below zero it keeps failing.
        if (budget-- <= 0)
            return qzFILE_ERROR;
        return qzcFile::Write(data, count);
    }

protected:
    FailingFile() = default;
};
int FailingFile::budget;

TEST_F(SceneFileTest, AFailedSaveReportsAndLeavesThePreviousFile)
{
    TempDir dir;
    const std::string path = dir.File("keep.qz");
    dir.Write("keep.qz", "previous contents");
    ASSERT_EQ(qzRegisterUserClass(FailingFile::StaticClass()), qzOK);
    // From here on a request for a qzcFile yields a FailingFile, which is how qzSave comes to use
    // it without knowing.
    qzcFile::StaticClass()->overrideLink = FailingFile::StaticClass();
    qztPtr<qzcScene> scene(BuildScene());
    for (uint32_t flags : {0u, 2u}) {
        // Set again in each round, because the failed writes of the round before have taken it
        // below zero.
        FailingFile::budget = 0;
        log.Clear();
        EXPECT_NE(qzSave(path.c_str(), scene, flags), qzOK);
        // The old contents must survive, so a failed save may not have touched the file under its
        // final name.
        EXPECT_EQ(dir.Read("keep.qz"), "previous contents");
        EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzSave -> writing \"" + path + "\" failed\n")));
    }
    // Far more writes than this scene needs. The save now succeeds with the override still in
    // place, so the failures above came from the budget alone.
    FailingFile::budget = 1000000;
    EXPECT_EQ(qzSave(path.c_str(), scene, 0), qzOK);
    EXPECT_NE(dir.Read("keep.qz"), "previous contents");
    // The link is cleared before the class is unregistered, so qzcFile never points to a class
    // that is no longer known. Later tests get the plain file class back.
    qzcFile::StaticClass()->overrideLink = nullptr;
    qzUnregisterUserClass(FailingFile::StaticClass());

    // The plain file class is active again, so this failure comes from the folder that does not
    // exist. The next line has a good path but no object to save.
    EXPECT_NE(qzSave(dir.File("no/such/folder/x.qz").c_str(), scene, 0), qzOK);
    EXPECT_EQ(qzSave(path.c_str(), nullptr, 0), qzFAIL);
}

} // namespace

// Stands outside the unnamed namespace, whose class is still visible in the rest of this source
// file.
QZ_DEFINE_CLASS(FailingFile, FailingFile, FailingFile::kId, {0x01000000})
