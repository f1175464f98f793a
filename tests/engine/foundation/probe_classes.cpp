/*
 * Keeps static counters and logs that tests compare with what the engine did to their objects.
 * Constructors and destructors move the live counts, while hooks and overrides record calls or let
 * a test step in. Because this state outlasts a single test, SetUp resets it after registering the
 * classes, and TearDown checks the counts before it shuts the engine down.
 */
#include "tests/engine/foundation/probe_classes.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/registry.h"

QZ_DEFINE_CLASS(Probe, Probe, Probe::kId, {0})
QZ_DEFINE_CLASS(CopyNode, CopyNode, CopyNode::kId, {2})
QZ_DEFINE_CLASS(CopyNodeEx, CopyNodeEx, CopyNodeEx::kId, {CopyNode::kId})
QZ_DEFINE_CLASS(ProbeGfx, ProbeGfx, ProbeGfx::kId, {19})
QZ_DEFINE_CLASS(ProbeGfxEx, ProbeGfxEx, ProbeGfxEx::kId, {ProbeGfx::kId})

int Probe::live = 0;
int CopyNode::live = 0;
std::function<void(CopyNode*, CopyNode*)> CopyNode::onCopy;
std::vector<ProbeGfx::CloseCall> ProbeGfx::closes;
int ProbeGfx::privateCreates = 0;

std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

Probe::~Probe()
{
    --live;
    Events().push_back("~" + std::to_string(tag));
}

void Probe::_private_create_() { ++privateCreates; }

qzEcode Probe::InitGfxRT(uint32_t flags, void* context)
{
    // A set hook replaces the base call, so a test can choose the returned code.
    return onInitGfx ? onInitGfx(flags, context) : qzcReference::InitGfxRT(flags, context);
}

void Probe::ReleaseGfxRT(uint32_t flags, void* context)
{
    if (onReleaseGfx)
        onReleaseGfx(flags, context);
}

qzEcode CopyNode::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    // With either argument null, onCopy does not run and no field here changes; the base call
    // decides the result.
    if (!source || !clonage)
        return qzcNamable::CopyIt(source, clonage);
    CopyNode* from = static_cast<CopyNode*>(source);
    // Runs before any field is assigned, so the hook sees a fresh copy with value still 0.
    if (onCopy)
        onCopy(this, from);
    value = from->value;
    first = static_cast<CopyNode*>(clonage->Clone(from->first));
    second = static_cast<CopyNode*>(clonage->Clone(from->second));
    shared = clonage->Instance(from->shared);
    return qzcNamable::CopyIt(source, clonage);
}

void ProbeGfx::_private_create_() { ++privateCreates; }

void ProbeGfx::Close(qzcReference* object, uint32_t flags, void* context)
{
    // Recorded before the base call, so the count and Probe::live are those on entry.
    closes.push_back({object, flags, context, object->Class()->id, Probe::live, object->GetCount()});
    qzcGfx::Close(object, flags, context);
}

void ObjectTest::SetUp()
{
    EngineTest::SetUp();
    for (qzsClassInfo* record : {Probe::StaticClass(), CopyNode::StaticClass(), CopyNodeEx::StaticClass(),
                                 ProbeGfx::StaticClass(), ProbeGfxEx::StaticClass()})
        ASSERT_EQ(qzRegisterUserClass(record), qzOK);
    Probe::live = 0;
    CopyNode::live = 0;
    CopyNode::onCopy = nullptr;
    ProbeGfx::closes.clear();
    ProbeGfx::privateCreates = 0;
    Events().clear();
    // Taken after registration, so what that allocated is already in the baseline.
    blocksAtStart = qzGetAllocatedMemoryBlock();
    bytesAtStart = qzGetAllocatedMemorySize();
}

void ObjectTest::TearDown()
{
    EXPECT_EQ(qzGetGfxHandle(), nullptr) << "a test left its renderer alive";
    EXPECT_EQ(Probe::live, 0);
    EXPECT_EQ(CopyNode::live, 0);
    CopyNode::onCopy = nullptr;
    // A link left set would redirect creation in later tests.
    qzcGfx::StaticClass()->overrideLink = nullptr;
    ProbeGfx::StaticClass()->overrideLink = nullptr;
    CopyNode::StaticClass()->overrideLink = nullptr;
    EngineTest::TearDown();
}

Probe* ObjectTest::NewProbe(int tag)
{
    Probe* probe = static_cast<Probe*>(qzCreate(Probe::kId));
    if (probe)
        probe->tag = tag;
    return probe;
}

ProbeGfx* ObjectTest::NewRenderer()
{
    // The link makes the creation below yield a ProbeGfx, which the cast relies on.
    qzcGfx::StaticClass()->overrideLink = ProbeGfx::StaticClass();
    return static_cast<ProbeGfx*>(qzCreate(19));
}
