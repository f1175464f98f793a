// The renderer base class: settings and statistics records, construction
// defaults, stream declarations, the tick ring and camera stack, twins made
// by Create, the texture manager, the deferred-release list, and the
// hand-over flags under a second thread that plays the render thread.
#include "engine/foundation/gfx.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/memory.h"
#include "engine/foundation/registry.h"
#include "engine/scene/textures/base_texture.h"
#include "tests/support/capture_log.h"

namespace {

// A texture made from a bitmap: class 18 as the texture manager sees it.
// Its record is not registered; it is only read through Class().
class GfxBitmapTexture : public qzcBaseTexture {
    QZ_CLASS(GfxBitmapTexture)
public:
    static GfxBitmapTexture* Make(const char* name, qzcNamable* bitmap)
    {
        auto* texture = static_cast<GfxBitmapTexture*>(_private_new_());
        texture->SetName(name);
        texture->bitmap = bitmap;
        return texture;
    }
    qzcNamable* GetSourceBitmap() const override { return bitmap; }
    qztPtr<qzcNamable> bitmap;

protected:
    GfxBitmapTexture() = default;
};

// A texture that records the renderer-data releases it receives.
class GfxClosedTexture : public qzcBaseTexture {
    QZ_CLASS(GfxClosedTexture)
public:
    static constexpr uint32_t kId = 0xFF000050u;
    void ReleaseGfxRT(uint32_t flags, void* context) override { closes.push_back({flags, context}); }
    struct Close {
        uint32_t flags;
        void* context;
    };
    std::vector<Close> closes;

protected:
    GfxClosedTexture() = default;
};

// An engine object that lives in the "scene" the render thread draws: it
// joins it when its renderer data is built and leaves it when released.
class GfxDrawable : public qzcReference {
    QZ_CLASS(GfxDrawable)
public:
    static constexpr uint32_t kId = 0xFF000051u;
    static std::vector<GfxDrawable*> scene;    // read by the render thread while it draws
    static std::atomic<int> touchedWhileDrawn;  // renderer data changed while the flag was set
    static std::atomic<int> live;
    static std::thread::id lastDeathThread;
    static std::function<void(GfxDrawable*)> onInit;

    ~GfxDrawable() override
    {
        if (twin)
            twin->Release();
        --live;
        lastDeathThread = std::this_thread::get_id();
    }
    void _private_create_() override
    {
        if (qzcGfx* gfx = qzGetGfxHandle()) {
            twin = gfx->Create(Class()->id);
            twin->AddRef();
            twin->SetOwner(this);
        }
    }
    qzEcode InitGfxRT(uint32_t, void*) override
    {
        Check();
        if (onInit)
            onInit(this);
        scene.push_back(this);
        return twin ? twin->InitGfx(this) : qzOK;
    }
    void ReleaseGfxRT(uint32_t, void*) override
    {
        Check();
        for (size_t i = 0; i < scene.size(); ++i)
            if (scene[i] == this) {
                scene.erase(scene.begin() + long(i));
                break;
            }
    }
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override
    {
        Check();
        if (source)
            value = static_cast<GfxDrawable*>(source)->value;
        return qzcReference::CopyIt(source, clonage);
    }

    int32_t value = 0;
    qzcRenderable* twin = nullptr;

protected:
    GfxDrawable() { ++live; }

private:
    static void Check()
    {
        if (qzGetGfxHandle()->RenderingFlag().load() != 0)
            ++touchedWhileDrawn;
    }
};

// A twin class that can replace qzcRenderable in creation.
class GfxTwin : public qzcRenderable {
    QZ_CLASS(GfxTwin)
public:
    static constexpr uint32_t kId = 0xFF000052u;

protected:
    GfxTwin() = default;
};

} // namespace

QZ_DEFINE_CLASS(GfxBitmapTexture, GfxBitmapTexture, 18, {16})
QZ_DEFINE_CLASS(GfxClosedTexture, GfxClosedTexture, GfxClosedTexture::kId, {16})
QZ_DEFINE_CLASS(GfxDrawable, GfxDrawable, GfxDrawable::kId, {0})
QZ_DEFINE_CLASS(GfxTwin, GfxTwin, GfxTwin::kId, {1})

std::vector<GfxDrawable*> GfxDrawable::scene;
std::atomic<int> GfxDrawable::touchedWhileDrawn{0};
std::atomic<int> GfxDrawable::live{0};
std::thread::id GfxDrawable::lastDeathThread;
std::function<void(GfxDrawable*)> GfxDrawable::onInit;

namespace {

// ---------------------------------------------------------------------------
// Settings and statistics records.

TEST(GfxInfo, DefaultsAreWindowedResizableMultithreadedWithItsOwnWindow)
{
    const qzsGfxInfo info;
    EXPECT_EQ(info.flags, 12u);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.anisotropy, 16);
    EXPECT_EQ(info.multisample, 16);
    EXPECT_EQ(info.shadowMapSize, 512);
    EXPECT_EQ(info.freeBitmaps, 0);
    EXPECT_EQ(info.window, nullptr);
    EXPECT_EQ(info.title, nullptr);
    EXPECT_EQ(info.isMultiThreaded(), 1);
    EXPECT_EQ(info.isResizable(), 1);
    EXPECT_EQ(info.isFullscreen(), 0);

    const qzsBaseGfxInfo base;
    EXPECT_EQ(base.flags, 12u);
    EXPECT_EQ(sizeof(qzsBaseGfxInfo), 28u);
}

TEST(GfxInfo, EachAccessorPairOwnsOneFlagBit)
{
    struct Case {
        uint32_t bit;
        int (qzsGfxInfo::*is)() const;
        void (qzsGfxInfo::*enable)(int);
    };
    const Case cases[] = {
        {0x01, &qzsGfxInfo::isFullscreen, &qzsGfxInfo::EnableFullscreen},
        {0x02, &qzsGfxInfo::isVsync, &qzsGfxInfo::EnableVsync},
        {0x04, &qzsGfxInfo::isResizable, &qzsGfxInfo::EnableResizing},
        {0x08, &qzsGfxInfo::isMultiThreaded, &qzsGfxInfo::EnableMultiThreading},
        {0x10, &qzsGfxInfo::isFPUPreserved, &qzsGfxInfo::EnableFPUPreserved},
        {0x20, &qzsGfxInfo::isAnisotropic, &qzsGfxInfo::EnableAnisotropic},
        {0x40, &qzsGfxInfo::isAntialiased, &qzsGfxInfo::EnableAntialias},
        {0x80, &qzsGfxInfo::isSoftwareLighting, &qzsGfxInfo::EnableSoftwareLighting},
    };
    for (const Case& c : cases) {
        qzsGfxInfo info;
        (info.*c.enable)(7);  // any nonzero value sets the bit
        EXPECT_EQ(info.flags, 12u | c.bit) << c.bit;
        EXPECT_EQ((info.*c.is)(), 1) << c.bit;
        (info.*c.enable)(0);
        EXPECT_EQ(info.flags, 12u & ~c.bit) << c.bit;
        EXPECT_EQ((info.*c.is)(), 0) << c.bit;
    }
    qzsGfxInfo info;
    info.EnableFullscreen(1);
    EXPECT_EQ(info.flags, 13u);
}

TEST(GfxInfo, AssignmentCopiesEveryWord)
{
    qzsGfxInfo source;
    source.flags = 0xA5;
    source.width = 1;
    source.height = 2;
    source.anisotropy = 3;
    source.multisample = 4;
    source.shadowMapSize = 5;
    source.freeBitmaps = 6;
    int window = 0;
    source.window = &window;
    source.title = "title";
    qzsGfxInfo copy;
    copy = source;
    EXPECT_EQ(std::memcmp(&copy, &source, sizeof(qzsGfxInfo)), 0);
}

TEST(GfxStat, IsTwentyWordsWithTheSharedOnesWhereRenderersExpectThem)
{
    EXPECT_EQ(sizeof(qzsGfxStat), 80u);
    EXPECT_EQ(offsetof(qzsGfxStat, renderTime), 0u);
    EXPECT_EQ(offsetof(qzsGfxStat, syncTime), 4u);
    EXPECT_EQ(offsetof(qzsGfxStat, polygons), 8u);
    EXPECT_EQ(offsetof(qzsGfxStat, textures), 15u * 4);
    EXPECT_EQ(offsetof(qzsGfxStat, memoryBytes), 18u * 4);
    EXPECT_EQ(offsetof(qzsGfxStat, memoryBlocks), 19u * 4);
}

// ---------------------------------------------------------------------------
// The renderer base class.

class GfxTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (qzsClassInfo* record : {GfxClosedTexture::StaticClass(), GfxDrawable::StaticClass(), GfxTwin::StaticClass()})
            ASSERT_EQ(qzRegisterUserClass(record), qzOK);
        GfxDrawable::scene.clear();
        GfxDrawable::touchedWhileDrawn = 0;
        GfxDrawable::live = 0;
        blocksAtStart = qzGetAllocatedMemoryBlock();
        bytesAtStart = qzGetAllocatedMemorySize();
        gfx = static_cast<qzcGfx*>(qzCreate(19));
        ASSERT_NE(gfx, nullptr);
        gfx->AddRef();
    }
    void TearDown() override
    {
        if (gfx)
            gfx->Release();
        EXPECT_EQ(qzGetGfxHandle(), nullptr);
        EXPECT_EQ(GfxDrawable::live.load(), 0);
        EXPECT_EQ(qzcGfx::GetTrashCount(), 0);
        EXPECT_EQ(qzGetAllocatedMemoryBlock(), blocksAtStart) << "a block outlived the renderer";
        EXPECT_EQ(qzGetAllocatedMemorySize(), bytesAtStart);
        qzcRenderable::StaticClass()->overrideLink = nullptr;
        EngineTest::TearDown();
    }

    static qzcNamable* NewBitmap(const char* name)
    {
        auto* bitmap = static_cast<qzcNamable*>(qzCreate(2));
        bitmap->SetName(name);
        return bitmap;
    }
    static qzcBaseTexture* NewTexture(const char* name)
    {
        auto* texture = static_cast<qzcBaseTexture*>(qzCreate(16));
        texture->SetName(name);
        return texture;
    }
    static GfxDrawable* NewDrawable(int32_t value)
    {
        auto* drawable = static_cast<GfxDrawable*>(qzCreate(GfxDrawable::kId));
        drawable->value = value;
        return drawable;
    }
    std::string Warning(const std::string& text) const { return "Warning: " + text; }

    qzcGfx* gfx = nullptr;
    uint32_t blocksAtStart = 0;
    uint32_t bytesAtStart = 0;
};

TEST_F(GfxTest, ConstructionSetsTheDefaultsAndMakesTheSingleton)
{
    EXPECT_EQ(qzGetGfxHandle(), gfx);
    EXPECT_EQ(gfx->Class()->id, 19u);
    EXPECT_STREQ(gfx->Class()->name, "Gfx");
    EXPECT_EQ(gfx->GetFrame(), 0u);
    EXPECT_EQ(gfx->GetTextureResizeMin(), 32);
    EXPECT_EQ(gfx->GetTextureResizeLevel(), 0);
    EXPECT_EQ(gfx->GetFreeBitmaps(), 0);
    EXPECT_EQ(gfx->IsWireframeEnable(), 0);
    EXPECT_EQ(gfx->CanRender(), 1);
    EXPECT_EQ(gfx->RenderingFlag().load(), 0);
    EXPECT_EQ(gfx->GetLock().load(), 0);
    EXPECT_EQ(gfx->GetScene(), nullptr);
    EXPECT_EQ(gfx->GetCamera(), nullptr);
    EXPECT_EQ(gfx->GetWindowHandle(), nullptr);
    EXPECT_EQ(gfx->ScreenShot(nullptr), nullptr);
    ASSERT_NE(gfx->GetTimer(), nullptr);
    EXPECT_EQ(gfx->GetTimer()->Class()->id, 0x01000001u);
    EXPECT_EQ(gfx->GetTickRing().capacity(), 256);
    EXPECT_EQ(gfx->GetTickRing().size(), 0);
    ASSERT_NE(gfx->GetStat(), nullptr);
    const qzsGfxStat zero = {};
    EXPECT_EQ(std::memcmp(gfx->GetStat(), &zero, sizeof(qzsGfxStat)), 0);
}

TEST_F(GfxTest, ALaterRendererReplacesTheSingletonAndItsEndClearsIt)
{
    qzcGfx* second = static_cast<qzcGfx*>(qzCreate(19));
    EXPECT_EQ(qzGetGfxHandle(), second);
    second->AddRef();
    second->Release();
    EXPECT_EQ(qzGetGfxHandle(), nullptr);  // the newest registration ended
    gfx->Release();
    gfx = nullptr;
}

TEST_F(GfxTest, StreamDeclarationsListBothStreamsAndTheirSizes)
{
    struct Case {
        int32_t normalStride;
        int32_t dataStride;
    };
    // Sums of the element sizes FLOAT2 8, FLOAT3 12, FLOAT4 16 per stream.
    const Case cases[qzSTREAM_TYPE_COUNT] = {
        {12, 8}, {12, 0}, {12, 16}, {28, 8}, {12, 24}, {28, 16}, {28, 24}, {0, 0}, {0, 8},
    };
    for (int32_t type = 0; type < qzSTREAM_TYPE_COUNT; ++type) {
        const qzStreamType t = qzStreamType(type);
        EXPECT_EQ(qzcGfx::GetStreamNormalStride(t), cases[type].normalStride) << type;
        EXPECT_EQ(qzcGfx::GetStreamDataStride(t), cases[type].dataStride) << type;
        const qzsStreamDeclaration* declaration = qzcGfx::GetStreamDeclaration(t);
        ASSERT_NE(declaration, nullptr);
        EXPECT_EQ(declaration->size[0], cases[type].normalStride);
        EXPECT_EQ(declaration->size[1], cases[type].dataStride);
    }
    // The richest layout, element by element.
    const qzsStreamDeclaration* six = qzcGfx::GetStreamDeclaration(qzStreamType(6));
    const int32_t types[7] = {2, 3, -1, 1, 1, 1, -1};
    const int32_t usages[7] = {3, 12, -1, 13, 14, 15, -1};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(six->type[i], types[i]) << i;
        EXPECT_EQ(six->usage[i], usages[i]) << i;
    }
    const qzsStreamDeclaration* eight = qzcGfx::GetStreamDeclaration(qzStreamType(8));
    EXPECT_EQ(eight->type[0], -1);
    EXPECT_EQ(eight->type[1], 1);
    EXPECT_EQ(eight->usage[1], 12);
    EXPECT_EQ(eight->type[2], -1);

    const int32_t sizes[qzVERTEX_TYPE_COUNT] = {4, 8, 12, 16, 4, 4, 4, 8};
    for (int32_t type = 0; type < qzVERTEX_TYPE_COUNT; ++type)
        EXPECT_EQ(qzcGfx::GetVertexSize(qzVertexType(type)), sizes[type]) << type;
    EXPECT_EQ(qzcGfx::GetStreamDeclaration(qzStreamType(9)), nullptr);
    EXPECT_EQ(qzcGfx::GetVertexSize(qzVertexType(8)), 0);
}

TEST_F(GfxTest, SetTickCountGivesRoomForTheLargestPowerOfTwoNotAbove)
{
    struct Case {
        int32_t n;
        int32_t room;
    };
    const Case cases[] = {{300, 256}, {256, 256}, {255, 128}, {1000, 512}, {1, 1}, {3, 2}, {0, 256}, {-4, 256}};
    for (const Case& c : cases) {
        gfx->GetTickRing().add(1.0f);
        gfx->SetTickCount(c.n);
        EXPECT_EQ(gfx->GetTickRing().capacity(), c.room) << c.n;
        EXPECT_EQ(gfx->GetTickRing().size(), 0) << c.n;
        EXPECT_EQ(gfx->GetTickSum(), 0.0f);
        EXPECT_EQ(gfx->GetTickIndex(), 0);
    }
}

TEST_F(GfxTest, CameraStackPushesPopsAndShowsItsTop)
{
    // The stack only keeps the pointers; nothing is read through them.
    auto* first = reinterpret_cast<qzcCamera*>(0x1000);
    auto* second = reinterpret_cast<qzcCamera*>(0x2000);
    gfx->PushCamera(first);
    EXPECT_EQ(gfx->GetCamera(), first);
    gfx->PushCamera(second);
    EXPECT_EQ(gfx->GetCamera(), second);
    gfx->PopCamera();
    EXPECT_EQ(gfx->GetCamera(), first);
    gfx->PopCamera();
    EXPECT_EQ(gfx->GetCamera(), nullptr);
    gfx->PopCamera();  // an unbalanced pop leaves the stack empty
    EXPECT_EQ(gfx->GetCamera(), nullptr);
}

TEST_F(GfxTest, SettersStoreTheirValues)
{
    gfx->SetTextureResizeLevel(1);
    gfx->SetTextureResizeMin(64);
    gfx->SetFreeBitmaps(1);
    gfx->EnableWireframe(1);
    const qzsRect screen(0, 0, 800, 600), main(1, 2, 3, 4), view(5, 6, 7, 8);
    gfx->SetScreenViewport(screen);
    gfx->SetMainViewport(main);
    gfx->SetViewport(view);
    EXPECT_EQ(gfx->GetTextureResizeLevel(), 1);
    EXPECT_EQ(gfx->GetTextureResizeMin(), 64);
    EXPECT_EQ(gfx->GetFreeBitmaps(), 1);
    EXPECT_EQ(gfx->IsWireframeEnable(), 1);
    EXPECT_EQ(gfx->GetScreenViewport().x1, 800.0f);
    EXPECT_EQ(gfx->GetMainViewport().y0, 2.0f);
    EXPECT_EQ(gfx->GetViewport().y1, 8.0f);
}

TEST_F(GfxTest, CreateMakesAPlainTwinOrTheClassRegisteredOverIt)
{
    for (uint32_t id : {0u, 16u, 19u, 0x02000005u, 0xFFFFFFFFu}) {
        qzcRenderable* twin = gfx->Create(id);
        ASSERT_NE(twin, nullptr) << id;
        EXPECT_EQ(twin->Class()->id, 1u) << id;
        EXPECT_EQ(twin->GetCount(), 0);
        twin->AddRef();
        twin->Release();
    }
    qzcRenderable::StaticClass()->overrideLink = GfxTwin::StaticClass();
    qzcRenderable* twin = gfx->Create(12);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Class()->id, GfxTwin::kId);
    twin->AddRef();
    twin->Release();
    // Creation ran under the hand-over and left no flag behind.
    EXPECT_EQ(gfx->GetLock().load(), 0);
}

// ---------------------------------------------------------------------------
// Texture manager.

TEST_F(GfxTest, TheSameNameGivesTheSameTexture)
{
    qzcBaseTexture* first = NewTexture("wood");
    qzcBaseTexture* second = NewTexture("wood");
    qzcBaseTexture* other = NewTexture("stone");
    EXPECT_EQ(gfx->AddTexture(first), first);
    EXPECT_EQ(first->GetCount(), 1);  // the manager holds it
    EXPECT_EQ(gfx->AddTexture(second), first);
    EXPECT_EQ(second->GetCount(), 0);  // not taken
    EXPECT_EQ(gfx->AddTexture(first), first);
    EXPECT_EQ(first->GetCount(), 1);  // held once
    EXPECT_EQ(gfx->AddTexture(other), other);
    EXPECT_EQ(gfx->FindTexture("wood"), first);
    EXPECT_EQ(gfx->FindTexture(second), first);
    EXPECT_EQ(gfx->FindTexture("stone"), other);
    EXPECT_EQ(gfx->FindTexture("Wood"), nullptr);  // names are case-sensitive
    EXPECT_EQ(gfx->FindTexture("woo"), nullptr);
    EXPECT_EQ(gfx->FindTexture(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(gfx->FindTexture(static_cast<qzcBaseTexture*>(nullptr)), nullptr);
    EXPECT_EQ(gfx->AddTexture(nullptr), nullptr);
    EXPECT_TRUE(log.lines.empty());  // equal textures of one class warn about nothing
    second->AddRef();
    second->Release();
}

TEST_F(GfxTest, ANamelessTextureIsManagedAsNull)
{
    qzcBaseTexture* first = NewTexture(nullptr);
    qzcBaseTexture* second = NewTexture(nullptr);
    EXPECT_EQ(gfx->AddTexture(first), first);
    EXPECT_STREQ(first->GetName(), "NULL");
    EXPECT_TRUE(log.Has(LogLine::Warning, Warning("qzcGfx::AddTexture -> no name in texture\n")));
    EXPECT_EQ(gfx->AddTexture(second), first);
    EXPECT_EQ(log.Count(LogLine::Warning, Warning("qzcGfx::AddTexture -> no name in texture\n")), 2);
    EXPECT_EQ(gfx->FindTexture("NULL"), first);
    // A managed texture that has lost its name is skipped by name lookups.
    first->SetName(nullptr);
    EXPECT_EQ(gfx->FindTexture("NULL"), nullptr);
    EXPECT_EQ(gfx->RemoveTexture("NULL"), qzFAIL);
    second->AddRef();
    second->Release();
}

TEST_F(GfxTest, DifferentClassesOfOneNameWarnAndTheFirstWins)
{
    qzcBaseTexture* plain = NewTexture("sky");
    GfxBitmapTexture* fromBitmap = GfxBitmapTexture::Make("sky", NewBitmap("sky.tga"));
    ASSERT_EQ(GfxBitmapTexture::StaticClass()->id, 18u);
    gfx->AddTexture(plain);
    EXPECT_EQ(gfx->AddTexture(fromBitmap), plain);
    EXPECT_TRUE(log.Has(LogLine::Warning, Warning("qzcGfx::AddTexture -> different ids for \"sky\"\n")));
    EXPECT_EQ(log.lines.size(), 1u);
    fromBitmap->AddRef();
    fromBitmap->Release();
}

TEST_F(GfxTest, BitmapTexturesOfOneNameCompareTheirBitmaps)
{
    struct Case {
        const char* managedBitmap;  // "-": no bitmap; nullptr: a bitmap without a name
        const char* newBitmap;
        const char* warning;        // nullptr: none
    };
    const Case cases[] = {
        {"a.tga", "b.tga", "qzcGfx::AddTexture -> different bitmaps for \"wall\"\n"},
        {"a.tga", "a.tga", nullptr},
        {"a.tga", nullptr, nullptr},
        {nullptr, "b.tga", nullptr},
        {"a.tga", "-", "qzcGfx::AddTexture -> no bitmap for \"wall\"\n"},
        {"-", "a.tga", "qzcGfx::AddTexture -> no bitmap for \"wall\"\n"},
        {"-", "-", "qzcGfx::AddTexture -> no bitmap for \"wall\"\n"},
    };
    auto bitmap = [](const char* name) { return name && !std::strcmp(name, "-") ? nullptr : NewBitmap(name); };
    for (const Case& c : cases) {
        log.Clear();
        GfxBitmapTexture* managed = GfxBitmapTexture::Make("wall", bitmap(c.managedBitmap));
        GfxBitmapTexture* fresh = GfxBitmapTexture::Make("wall", bitmap(c.newBitmap));
        ASSERT_EQ(gfx->AddTexture(managed), managed);
        EXPECT_EQ(gfx->AddTexture(fresh), managed);
        if (c.warning) {
            EXPECT_EQ(log.lines.size(), 1u);
            EXPECT_TRUE(log.Has(LogLine::Warning, Warning(c.warning))) << c.warning;
        } else {
            EXPECT_TRUE(log.lines.empty()) << (c.managedBitmap ? c.managedBitmap : "unnamed");
        }
        fresh->AddRef();
        fresh->Release();
        EXPECT_EQ(gfx->RemoveTexture(managed), qzOK);
    }
}

TEST_F(GfxTest, RemoveTextureByNameOrObject)
{
    qzcBaseTexture* a = NewTexture("a");
    qzcBaseTexture* b = NewTexture("b");
    qzcBaseTexture* stranger = NewTexture("a");
    gfx->AddTexture(a);
    gfx->AddTexture(b);
    a->AddRef();  // our own reference tells when the manager lets go
    EXPECT_EQ(gfx->RemoveTexture(static_cast<const char*>(nullptr)), qzFAIL);
    EXPECT_EQ(gfx->RemoveTexture("c"), qzFAIL);
    EXPECT_EQ(gfx->RemoveTexture(stranger), qzFAIL);  // same name, other object
    EXPECT_EQ(gfx->RemoveTexture(static_cast<qzcBaseTexture*>(nullptr)), qzFAIL);
    EXPECT_EQ(gfx->RemoveTexture("a"), qzOK);
    EXPECT_EQ(a->GetCount(), 1);
    EXPECT_EQ(gfx->FindTexture("a"), nullptr);
    EXPECT_EQ(gfx->RemoveTexture("a"), qzFAIL);
    EXPECT_EQ(gfx->RemoveTexture(b), qzOK);
    EXPECT_EQ(gfx->FindTexture("b"), nullptr);
    EXPECT_EQ(gfx->RemoveTexture(b), qzFAIL);
    a->Release();
    stranger->AddRef();
    stranger->Release();
}

TEST_F(GfxTest, PurgeReleasesTexturesOnlyTheManagerHolds)
{
    qzcBaseTexture* kept = NewTexture("kept");
    gfx->AddTexture(NewTexture("one"));
    gfx->AddTexture(kept);
    gfx->AddTexture(NewTexture("two"));
    kept->AddRef();
    EXPECT_EQ(gfx->PurgeTextureManager(), 1);
    EXPECT_EQ(gfx->FindTexture("kept"), kept);
    EXPECT_EQ(gfx->FindTexture("one"), nullptr);
    EXPECT_EQ(gfx->FindTexture("two"), nullptr);
    kept->Release();
    EXPECT_EQ(gfx->PurgeTextureManager(), 0);
}

TEST_F(GfxTest, ReleaseTexturesDropsRendererDataAndKeepsTheTextures)
{
    auto* a = static_cast<GfxClosedTexture*>(qzCreate(GfxClosedTexture::kId));
    auto* b = static_cast<GfxClosedTexture*>(qzCreate(GfxClosedTexture::kId));
    a->SetName("a");
    b->SetName("b");
    gfx->AddTexture(a);
    gfx->AddTexture(b);
    gfx->ReleaseTextures();
    for (GfxClosedTexture* texture : {a, b}) {
        ASSERT_EQ(texture->closes.size(), 1u);
        EXPECT_EQ(texture->closes[0].flags, 1u);
        EXPECT_EQ(texture->closes[0].context, nullptr);
        EXPECT_EQ(texture->GetCount(), 1);
    }
    EXPECT_EQ(gfx->FindTexture("a"), a);
    EXPECT_EQ(gfx->GetLock().load(), 0);
}

TEST_F(GfxTest, EndingTheRendererReleasesEveryManagedTexture)
{
    // Textures held only by the manager, with bitmaps: everything returns to
    // engine memory when the renderer ends (checked by the fixture).
    gfx->AddTexture(GfxBitmapTexture::Make("x", NewBitmap("x.tga")));
    gfx->AddTexture(GfxBitmapTexture::Make("y", NewBitmap("y.tga")));
    gfx->AddTexture(NewTexture("z"));
    EXPECT_GT(qzGetAllocatedMemoryBlock(), blocksAtStart);
}

// ---------------------------------------------------------------------------
// Frames and the deferred-release list.

TEST_F(GfxTest, RenderCountsFramesAndReportsItsTime)
{
    qzsGfxStat stat = {};
    stat.renderTime = -1.0f;
    EXPECT_EQ(gfx->Render(nullptr, &stat), qzOK);
    EXPECT_EQ(gfx->GetFrame(), 1u);
    EXPECT_GE(stat.renderTime, 0.0f);
    EXPECT_LT(stat.renderTime, 1.0f);
    EXPECT_EQ(gfx->PreRender(nullptr, nullptr), qzOK);
    EXPECT_EQ(gfx->GetFrame(), 1u);  // a pre-render draws no frame of its own
    EXPECT_EQ(gfx->Render(nullptr, nullptr), qzOK);
    EXPECT_EQ(gfx->GetFrame(), 2u);
    EXPECT_EQ(gfx->CanRender(), 1);
    EXPECT_EQ(gfx->GetLock().load(), 0);
}

TEST_F(GfxTest, TrashIsHeldUntilAFrameIsDrawn)
{
    GfxDrawable* object = NewDrawable(1);
    qzcGfx::AddRefTrash(object);
    qzcGfx::AddRefTrash(nullptr);  // takes a slot too
    EXPECT_EQ(object->GetCount(), 1);
    EXPECT_EQ(qzcGfx::GetTrashCount(), 2);
    gfx->ReleaseDrawnTrash();  // no frame drawn since: nothing is due
    EXPECT_EQ(GfxDrawable::live.load(), 1);
    EXPECT_EQ(gfx->Render(nullptr, nullptr), qzOK);
    EXPECT_EQ(GfxDrawable::live.load(), 0);
    EXPECT_EQ(qzcGfx::GetTrashCount(), 0);

    // An object held elsewhere too only loses the list's reference.
    GfxDrawable* held = NewDrawable(2);
    held->AddRef();
    qzcGfx::AddRefTrash(held);
    EXPECT_EQ(held->GetCount(), 2);
    EXPECT_EQ(gfx->PreRender(nullptr, nullptr), qzOK);
    EXPECT_EQ(held->GetCount(), 1);
    held->Release();
}

TEST_F(GfxTest, WithoutARendererTheEngineShutDownReleasesTheTrash)
{
    gfx->Release();  // no renderer: no frame will ever be drawn
    gfx = nullptr;
    qzcGfx::AddRefTrash(NewDrawable(1));
    qzcGfx::AddRefTrash(nullptr);
    ASSERT_EQ(GfxDrawable::live.load(), 1);  // the list's reference alone keeps it
    ASSERT_EQ(qzcGfx::GetTrashCount(), 2);
    qzReleaseSDK();
    EXPECT_EQ(GfxDrawable::live.load(), 0);
    EXPECT_EQ(qzcGfx::GetTrashCount(), 0);
    ASSERT_EQ(qzInitSDK(&log), qzOK);  // for the fixture's own shut-down
    ASSERT_EQ(qzRegisterUserClass(GfxDrawable::StaticClass()), qzOK);
    blocksAtStart = qzGetAllocatedMemoryBlock();  // the new start's own tables
    bytesAtStart = qzGetAllocatedMemorySize();
}

TEST_F(GfxTest, FramesFinishedOnARenderThreadReleaseOnTheEngineThread)
{
    const std::thread::id engine = std::this_thread::get_id();
    GfxDrawable* early = NewDrawable(1);
    qzcGfx::AddRefTrash(early);
    // The render thread finishes a frame: nothing is released there.
    std::thread([this] { gfx->FreeCopyTrash(); }).join();
    EXPECT_EQ(GfxDrawable::live.load(), 1);
    // Joined after that frame: it waits for the next one.
    GfxDrawable* late = NewDrawable(2);
    qzcGfx::AddRefTrash(late);
    gfx->ReleaseDrawnTrash();  // the engine thread's hand-over
    EXPECT_EQ(GfxDrawable::live.load(), 1);
    EXPECT_EQ(GfxDrawable::lastDeathThread, engine);
    EXPECT_EQ(qzcGfx::GetTrashCount(), 1);
    EXPECT_EQ(late->GetCount(), 1);
    // A hand-over from another thread releases nothing.
    std::thread([this] {
        gfx->FreeCopyTrash();
        gfx->ReleaseDrawnTrash();
    }).join();
    EXPECT_EQ(GfxDrawable::live.load(), 1);
    gfx->Render(nullptr, nullptr);
    EXPECT_EQ(GfxDrawable::live.load(), 0);
    EXPECT_EQ(GfxDrawable::lastDeathThread, engine);
}

TEST_F(GfxTest, FinishingAFrameOnTheEngineThreadReleasesAtOnce)
{
    GfxDrawable* object = NewDrawable(1);
    qzcGfx::AddRefTrash(object);
    gfx->FreeCopyTrash();
    EXPECT_EQ(GfxDrawable::live.load(), 0);
    // Not while a frame is still marked as drawn: the release waits for the
    // next hand-over.
    qzcGfx::AddRefTrash(NewDrawable(2));
    gfx->RenderingFlag() = 1;
    gfx->FreeCopyTrash();
    EXPECT_EQ(GfxDrawable::live.load(), 1);
    gfx->RenderingFlag() = 0;
    gfx->ReleaseDrawnTrash();
    EXPECT_EQ(GfxDrawable::live.load(), 0);
}

TEST_F(GfxTest, EndingTheRendererReleasesTheWholeList)
{
    qzcGfx::AddRefTrash(NewDrawable(1));
    qzcGfx::AddRefTrash(NewDrawable(2));
    gfx->Release();
    gfx = nullptr;
    EXPECT_EQ(GfxDrawable::live.load(), 0);
    EXPECT_EQ(qzcGfx::GetTrashCount(), 0);
}

// ---------------------------------------------------------------------------
// Hand-over flags.

TEST_F(GfxTest, AnOpenFromInsideAnotherRunsAtOnce)
{
    GfxDrawable* outer = NewDrawable(1);
    GfxDrawable* inner = NewDrawable(2);
    outer->AddRef();
    inner->AddRef();
    std::vector<std::string> steps;
    GfxDrawable::onInit = [&](GfxDrawable* object) {
        steps.push_back("init " + std::to_string(object->value) + " opening " +
                        std::to_string(gfx->GetLock().load()));
        if (object != outer)
            return;
        // A waiting call would never return while this flag stands.
        gfx->RenderingFlag() = 1;
        EXPECT_EQ(inner->InitGfx(0, nullptr), qzOK);
        inner->ReleaseGfx(0, nullptr);
        gfx->RenderingFlag() = 0;
        steps.push_back("inner done opening " + std::to_string(gfx->GetLock().load()));
    };
    EXPECT_EQ(outer->InitGfx(0, nullptr), qzOK);
    GfxDrawable::onInit = nullptr;
    const std::vector<std::string> expected = {"init 1 opening 1", "init 2 opening 1", "inner done opening 1"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(gfx->GetLock().load(), 0);
    GfxDrawable::touchedWhileDrawn = 0;  // the inner calls ran under the flag on purpose
    outer->Release();
    inner->Release();
}

// A batch holds the opening side from its start to its end: the opens and
// closes inside it run at once, and a frame asked for meanwhile begins when
// the batch ends, not between two of them.
TEST_F(GfxTest, ABatchHoldsTheOpeningSideFromItsStartToItsEnd)
{
    GfxDrawable* first = NewDrawable(1);
    GfxDrawable* second = NewDrawable(2);
    first->AddRef();
    second->AddRef();
    std::atomic<bool> began{false};
    std::thread renderThread;
    {
        qzcGfxBatch batch;
        EXPECT_TRUE(gfx->HoldsLock());
        EXPECT_EQ(gfx->GetLock().load(), 1);
        renderThread = std::thread([&] {
            gfx->BeginRendering();
            began = true;
            gfx->EndRendering();
        });
        EXPECT_EQ(first->InitGfx(0, nullptr), qzOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(began.load());
        EXPECT_EQ(second->InitGfx(0, nullptr), qzOK);
        first->ReleaseGfx(0, nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(began.load());
        EXPECT_EQ(gfx->GetLock().load(), 1);
        second->ReleaseGfx(0, nullptr);
    }
    EXPECT_FALSE(gfx->HoldsLock());
    renderThread.join();
    EXPECT_TRUE(began.load());
    EXPECT_EQ(gfx->GetLock().load(), 0);
    first->Release();
    second->Release();
}

TEST_F(GfxTest, LockWaitsForTheFrameInFlight)
{
    gfx->RenderingFlag() = 1;
    std::atomic<bool> cleared{false};
    std::thread renderThread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cleared = true;
        gfx->EndRendering();
    });
    gfx->Lock();
    EXPECT_TRUE(cleared.load());
    EXPECT_EQ(gfx->GetLock().load(), 1);
    gfx->Unlock();
    renderThread.join();

    // And a frame waits for the engine thread's work.
    gfx->Lock();
    std::atomic<bool> began{false};
    renderThread = std::thread([&] {
        gfx->BeginRendering();
        began = true;
        gfx->EndRendering();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(began.load());
    gfx->Unlock();
    renderThread.join();
    EXPECT_TRUE(began.load());
}

// The host's hook of the waits below: counts its calls on the waiting
// thread and, at the fifth, lets the wait go by itself (which it can only
// do when the hook runs without the hand-over's own lock held).
struct WaitHookRecord {
    static std::atomic<int> calls;
    static std::atomic<int> callsElsewhere;
    static std::thread::id waiter;
    static std::function<void()> release;
    static void Hook()
    {
        if (std::this_thread::get_id() != waiter) {
            ++callsElsewhere;
            return;
        }
        if (++calls == 5)
            release();
    }
};
std::atomic<int> WaitHookRecord::calls{0};
std::atomic<int> WaitHookRecord::callsElsewhere{0};
std::thread::id WaitHookRecord::waiter;
std::function<void()> WaitHookRecord::release;

// A wait for the other side that does not end is never blind: the hook
// runs every slice on the waiting thread until the wait ends, and no more
// after it (a frame in flight, and another opener that holds the opening
// side while it waits for a frame itself).
TEST_F(GfxTest, AWaitThatLastsCallsTheHostsHookEverySlice)
{
    struct Case {
        const char* name;
        std::function<void()> holdUp, wait, release, after;
    };
    std::thread opener;
    const Case cases[] = {
        {"Lock while a frame is drawn", [&] { gfx->RenderingFlag() = 1; }, [&] { gfx->Lock(); },
         [&] { gfx->EndRendering(); }, [&] { gfx->Unlock(); }},
        {"the next hand-over while a frame is drawn", [&] { gfx->RenderingFlag() = 1; },
         [&] { gfx->WaitWhileBusy(); }, [&] { gfx->RenderingFlag() = 0; }, [] {}},
        {"Lock while another opener waits for a frame",
         [&] {
             // The opener takes the opening side, then waits for a frame
             // raised after it: Lock here waits for the opener's turn.
             std::atomic<bool> holding{false};
             opener = std::thread([&] {
                 gfx->Lock();
                 holding = true;
                 gfx->RenderingFlag().store(1);
                 gfx->WaitWhileRendering();
                 gfx->Unlock();
             });
             while (!holding)
                 std::this_thread::yield();
         },
         [&] { gfx->Lock(); }, [&] { gfx->RenderingFlag() = 0; },
         [&] {
             gfx->Unlock();
             opener.join();
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WaitHookRecord::calls = 0;
        WaitHookRecord::callsElsewhere = 0;
        WaitHookRecord::waiter = std::this_thread::get_id();
        WaitHookRecord::release = test.release;
        test.holdUp();
        qzSetHandOverWaitHook(WaitHookRecord::Hook);
        const auto start = std::chrono::steady_clock::now();
        test.wait();
        const auto waited = std::chrono::steady_clock::now() - start;
        const int calls = WaitHookRecord::calls.load();
        test.after();
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * qzHANDOVER_WAIT_SLICE_MS));
        qzSetHandOverWaitHook(nullptr);
        // The release came from the fifth call (more slices may pass before
        // a released opener lets go of the opening side).
        EXPECT_GE(calls, 5);
        EXPECT_EQ(WaitHookRecord::calls.load(), calls) << "the hook ran after the wait";
        // Five slices at least were slept through before the release.
        EXPECT_GE(waited, std::chrono::milliseconds(5 * qzHANDOVER_WAIT_SLICE_MS));
        EXPECT_EQ(gfx->RenderingFlag().load(), 0);
        EXPECT_EQ(gfx->GetLock().load(), 0);
    }
}

// What the block hooks saw: begins and ends on the waiting thread (and
// whether an end got the begin's answer back), calls on other threads.
struct BlockHookRecord {
    static constexpr int kAnswer = 7;
    static std::atomic<int> begins;
    static std::atomic<int> ends;
    static std::atomic<int> endsWithTheAnswer;
    static std::atomic<int> callsElsewhere;
    static std::thread::id waiter;
    static int Begin()
    {
        if (std::this_thread::get_id() != waiter)
            ++callsElsewhere;
        else
            ++begins;
        return kAnswer;
    }
    static void End(int begun)
    {
        if (std::this_thread::get_id() != waiter) {
            ++callsElsewhere;
            return;
        }
        ++ends;
        if (begun == kAnswer)
            ++endsWithTheAnswer;
    }
};
std::atomic<int> BlockHookRecord::begins{0};
std::atomic<int> BlockHookRecord::ends{0};
std::atomic<int> BlockHookRecord::endsWithTheAnswer{0};
std::atomic<int> BlockHookRecord::callsElsewhere{0};
std::thread::id BlockHookRecord::waiter;

// Every side that blocks on the other says so to the host's block hooks
// before it sleeps, on its own thread, and says once that it goes on, the
// begin's answer handed back; a side that need not wait says nothing.
TEST_F(GfxTest, ABlockingWaitTellsTheHostsBlockHooksWhenItStartsAndWhenItEnds)
{
    struct Case {
        const char* name;
        bool blocks;
        std::function<void()> holdUp, wait, release, after;
    };
    const Case cases[] = {
        {"Lock while a frame is drawn", true, [&] { gfx->RenderingFlag() = 1; }, [&] { gfx->Lock(); },
         [&] { gfx->EndRendering(); }, [&] { gfx->Unlock(); }},
        {"BeginRendering while the engine opens", true, [&] { gfx->Lock(); }, [&] { gfx->BeginRendering(); },
         [&] { gfx->Unlock(); }, [&] { gfx->EndRendering(); }},
        {"the next hand-over while a frame is drawn", true, [&] { gfx->RenderingFlag() = 1; },
         [&] { gfx->WaitWhileBusy(); }, [&] { gfx->RenderingFlag() = 0; }, [] {}},
        {"a screenshot while a frame is drawn", true, [&] { gfx->RenderingFlag() = 1; },
         [&] { gfx->WaitWhileRendering(); }, [&] { gfx->RenderingFlag() = 0; }, [] {}},
        {"Lock with no frame drawn", false, [] {}, [&] { gfx->Lock(); }, [] {}, [&] { gfx->Unlock(); }},
    };
    qzSetHandOverBlockHooks(qzsHandOverBlockHooks{BlockHookRecord::Begin, BlockHookRecord::End});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BlockHookRecord::begins = 0;
        BlockHookRecord::ends = 0;
        BlockHookRecord::endsWithTheAnswer = 0;
        BlockHookRecord::callsElsewhere = 0;
        test.holdUp();
        std::atomic<bool> waiting{true};
        int begunWhileWaiting = 0, endedWhileWaiting = 0;
        std::thread waiter([&] {
            BlockHookRecord::waiter = std::this_thread::get_id();
            test.wait();
            waiting = false;
            test.after();
        });
        if (test.blocks) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (BlockHookRecord::begins.load() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            begunWhileWaiting = BlockHookRecord::begins.load();
            endedWhileWaiting = BlockHookRecord::ends.load();
            EXPECT_TRUE(waiting.load());
        }
        test.release();
        waiter.join();
        const int once = test.blocks ? 1 : 0;
        EXPECT_EQ(begunWhileWaiting, once);
        EXPECT_EQ(endedWhileWaiting, 0);
        EXPECT_EQ(BlockHookRecord::begins.load(), once);
        EXPECT_EQ(BlockHookRecord::ends.load(), once);
        EXPECT_EQ(BlockHookRecord::endsWithTheAnswer.load(), once);
        EXPECT_EQ(BlockHookRecord::callsElsewhere.load(), 0);
        EXPECT_EQ(gfx->RenderingFlag().load(), 0);
        EXPECT_EQ(gfx->GetLock().load(), 0);
    }
    qzSetHandOverBlockHooks(qzsHandOverBlockHooks{nullptr, nullptr});
}

// Processor time the process has used, in seconds.
double ProcessorSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Each waiting side of the hand-over, held up for a while by the other:
// the time it spends waiting must be spent asleep (the holding side sleeps
// too, so the process's processor time is the waiter's).
TEST_F(GfxTest, WaitingSidesSleepInsteadOfSpinning)
{
    constexpr auto kHeld = std::chrono::milliseconds(300);
    constexpr double kMostProcessorSeconds = 0.05;
    struct Case {
        const char* name;
        std::function<void()> holdUp, wait, release, after;
    };
    const Case cases[] = {
        {"Lock while a frame is drawn", [&] { gfx->RenderingFlag() = 1; }, [&] { gfx->Lock(); },
         [&] { gfx->EndRendering(); }, [&] { gfx->Unlock(); }},
        {"BeginRendering while the engine opens", [&] { gfx->Lock(); }, [&] { gfx->BeginRendering(); },
         [&] { gfx->Unlock(); }, [&] { gfx->EndRendering(); }},
        {"the next hand-over while a frame is drawn", [&] { gfx->RenderingFlag() = 1; },
         [&] { gfx->WaitWhileBusy(); }, [&] { gfx->RenderingFlag() = 0; }, [] {}},
        {"a screenshot while a frame is drawn", [&] { gfx->RenderingFlag() = 1; },
         [&] { gfx->WaitWhileRendering(); }, [&] { gfx->RenderingFlag() = 0; }, [] {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.holdUp();
        std::atomic<bool> released{false};
        std::atomic<bool> passedEarly{false};
        double used = 0;
        std::thread waiter([&] {
            const double start = ProcessorSeconds();
            test.wait();
            used = ProcessorSeconds() - start;
            passedEarly = !released.load();
            test.after();
        });
        std::this_thread::sleep_for(kHeld);
        released = true;
        test.release();
        waiter.join();
        EXPECT_FALSE(passedEarly.load());
        EXPECT_LT(used, kMostProcessorSeconds) << "seconds of processor time spent waiting";
        EXPECT_EQ(gfx->RenderingFlag().load(), 0);
        EXPECT_EQ(gfx->GetLock().load(), 0);
    }
}

// Runs a frame on a thread of its own and answers whether it ended within a
// few seconds. A frame stuck waiting for itself is let go by clearing its
// flag afterwards, so the test ends either way.
bool FrameEnds(qzcGfx* gfx, const std::function<void()>& frame)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread drawer([&] {
        frame();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    bool inTime;
    {
        std::unique_lock<std::mutex> lock(mutex);
        inTime = ended.wait_for(lock, std::chrono::seconds(5), [&] { return done; });
    }
    if (!inTime)
        gfx->RenderingFlag() = 0;
    drawer.join();
    return inTime;
}

// The last reference of an engine object dropped while its thread draws
// the frame (a twin's Render letting go of what it held): the release's
// hand-over must not wait for the very frame it is part of.
TEST_F(GfxTest, ALastReleaseInsideTheFrameGoesThroughOnTheDrawingThread)
{
    // The frame drawn where it was handed over (no render thread).
    GfxDrawable* held = NewDrawable(1);
    held->AddRef();
    held->InitGfx(0, nullptr);
    EXPECT_TRUE(FrameEnds(gfx, [&] {
        gfx->BeginRendering();
        held->Release();  // the last reference: its renderer data is closed
        EXPECT_EQ(gfx->GetLock().load(), 0);
        gfx->EndRendering();
    }));
    EXPECT_EQ(GfxDrawable::live.load(), 0);
    EXPECT_TRUE(GfxDrawable::scene.empty());
    GfxDrawable::touchedWhileDrawn = 0;  // closed inside the frame on purpose

    // A render thread taking the frame the engine thread handed over.
    held = NewDrawable(2);
    held->AddRef();
    gfx->RenderingFlag() = 1;
    EXPECT_TRUE(FrameEnds(gfx, [&] {
        gfx->BeginDrawing();
        EXPECT_TRUE(gfx->IsDrawingThread());
        held->Release();
        gfx->EndRendering();
    }));
    EXPECT_FALSE(gfx->IsDrawingThread());
    EXPECT_EQ(GfxDrawable::live.load(), 0);
    GfxDrawable::touchedWhileDrawn = 0;
    EXPECT_EQ(gfx->RenderingFlag().load(), 0);
    EXPECT_EQ(gfx->GetLock().load(), 0);
}

// Only the drawing thread passes: the engine thread still waits for a frame
// drawn elsewhere.
TEST_F(GfxTest, OtherThreadsStillWaitForTheFrameItsOwnerDraws)
{
    std::atomic<bool> drawing{false};
    std::atomic<bool> finished{false};
    std::thread renderThread([&] {
        gfx->BeginRendering();
        drawing = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
        gfx->EndRendering();
    });
    while (!drawing.load())
        std::this_thread::yield();
    EXPECT_FALSE(gfx->IsDrawingThread());
    gfx->Lock();
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(gfx->GetLock().load(), 1);
    gfx->Unlock();
    renderThread.join();
    EXPECT_EQ(gfx->GetLock().load(), 0);
}

// A second thread plays the render thread: it raises the rendering flag,
// draws (reads every object of the scene and its twin), finishes the frame
// and clears the flag, over and over. Meanwhile the engine thread creates
// objects, opens and closes their renderer data, copies them and puts copies
// on the deferred-release list. No renderer data may change while a frame is
// drawn; under ThreadSanitizer the scene list and the objects are checked
// for races as well.
TEST_F(GfxTest, TheHandOverFencesTwinsAndCopiesFromTheRenderThread)
{
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::atomic<int64_t> drawn{0};
    std::thread renderThread([&] {
        while (!stop.load()) {
            gfx->BeginRendering();
            int64_t sum = 0;
            for (GfxDrawable* object : GfxDrawable::scene)
                sum += object->value + (object->twin && object->twin->GetOwner() == object ? 1 : 0);
            drawn += sum;
            ++frames;
            gfx->FreeCopyTrash();
            gfx->EndRendering();
            std::this_thread::yield();
        }
    });

    // At least kRounds rounds, and on until the render thread has drawn
    // kFrames frames meanwhile (a loaded machine may starve it for a while);
    // kMaxRounds bounds the test.
    constexpr int kRounds = 5000;
    constexpr int kFrames = 50;
    constexpr int kMaxRounds = 2000000;
    GfxDrawable* resident = NewDrawable(7);  // stays in the scene throughout
    resident->AddRef();
    resident->InitGfx(0, nullptr);
    for (int round = 0; round < kMaxRounds && (round < kRounds || frames.load() < kFrames); ++round) {
        GfxDrawable* object = NewDrawable(round);
        object->AddRef();
        EXPECT_EQ(object->InitGfx(0, nullptr), qzOK);
        auto* copy = static_cast<GfxDrawable*>(object->Copy());
        ASSERT_NE(copy, nullptr);
        copy->AddRef();
        copy->InitGfx(0, nullptr);
        qzcGfx::AddRefTrash(copy);
        copy->Release();
        object->ReleaseGfx(0, nullptr);
        object->Release();
        gfx->ReleaseDrawnTrash();
        std::this_thread::yield();  // room for frames between the rounds
    }
    const int framesDuringWork = frames.load();
    stop = true;
    renderThread.join();
    resident->Release();
    gfx->FreeCopyTrash();  // the last frame's objects

    EXPECT_EQ(GfxDrawable::touchedWhileDrawn.load(), 0);
    EXPECT_GE(framesDuringWork, kFrames) << "the two threads hardly overlapped";
    EXPECT_GT(drawn.load(), 0);
    EXPECT_TRUE(GfxDrawable::scene.empty());
    EXPECT_EQ(GfxDrawable::live.load(), 0);
    EXPECT_EQ(gfx->RenderingFlag().load(), 0);
    EXPECT_EQ(gfx->GetLock().load(), 0);
}

// Threads other than the engine thread (a decode thread, say) opening and
// closing renderer data: the opening side is a real lock, so their calls
// never overlap each other nor a frame drawn meanwhile.
TEST_F(GfxTest, TwinWorkOfSeveralThreadsTakesTurns)
{
    constexpr int kWorkers = 3;
    constexpr int kRounds = 300;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    GfxDrawable::onInit = [&](GfxDrawable*) {
        if (inside.fetch_add(1) != 0)
            ++overlaps;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        --inside;
    };
    std::vector<GfxDrawable*> objects;
    for (int i = 0; i < kWorkers; ++i) {
        objects.push_back(NewDrawable(i));
        objects.back()->AddRef();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread renderThread([&] {
        while (!stop.load()) {
            gfx->BeginRendering();
            if (inside.load() != 0)
                ++overlaps;
            ++frames;
            gfx->EndRendering();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    for (GfxDrawable* object : objects)
        workers.emplace_back([object] {
            for (int round = 0; round < kRounds; ++round) {
                EXPECT_EQ(object->InitGfx(0, nullptr), qzOK);
                object->ReleaseGfx(0, nullptr);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    stop = true;
    renderThread.join();
    GfxDrawable::onInit = nullptr;
    for (GfxDrawable* object : objects)
        object->Release();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(GfxDrawable::touchedWhileDrawn.load(), 0);
    EXPECT_GT(frames.load(), 0);
    EXPECT_TRUE(GfxDrawable::scene.empty());
    EXPECT_EQ(gfx->GetLock().load(), 0);
    EXPECT_EQ(gfx->RenderingFlag().load(), 0);
}

} // namespace
