// Small engine classes for the object-model tests, registered as user
// classes: a counted probe that logs its life and its renderer hooks, a
// copyable node for deep copies (and a subclass for override links), and a
// renderer subclass that records every twin close. ObjectTest starts the
// engine with them and leaves no override link, renderer or probe behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/gfx.h"
#include "engine/foundation/namable.h"
#include "engine/foundation/ptr.h"
#include "tests/support/capture_log.h"

// What happened to probes, in order: "~tag" for a destruction, plus whatever
// a test's hooks write.
std::vector<std::string>& Events();

class Probe : public qzcReference {
    QZ_CLASS(Probe)
public:
    static constexpr uint32_t kId = 0xFF000010u;
    static int live;

    ~Probe() override;
    void _private_create_() override;
    qzEcode InitGfxRT(uint32_t flags, void* context) override;
    void ReleaseGfxRT(uint32_t flags, void* context) override;

    int tag = 0;
    int privateCreates = 0;
    std::function<qzEcode(uint32_t, void*)> onInitGfx;
    std::function<void(uint32_t, void*)> onReleaseGfx;

protected:
    Probe() { ++live; }
};

// Held parts: `first` and `second` are copied with Clone, `shared` is
// shared through Instance.
class CopyNode : public qzcNamable {
    QZ_CLASS(CopyNode)
public:
    static constexpr uint32_t kId = 0xFF000011u;
    static int live;
    // Called at the start of every CopyIt with the copy and its source.
    static std::function<void(CopyNode*, CopyNode*)> onCopy;

    ~CopyNode() override { --live; }
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    int32_t value = 0;
    qztPtr<CopyNode> first;
    qztPtr<CopyNode> second;
    qztPtr<qzcReference> shared;

protected:
    CopyNode() { ++live; }
};

// Replaces CopyNode in creation when CopyNode's override link names it.
class CopyNodeEx : public CopyNode {
    QZ_CLASS(CopyNodeEx)
public:
    static constexpr uint32_t kId = 0xFF000012u;

protected:
    CopyNodeEx() = default;
};

// A renderer that records each Close it receives, with what the object
// looked like at that moment.
class ProbeGfx : public qzcGfx {
    QZ_CLASS(ProbeGfx)
public:
    static constexpr uint32_t kId = 0xFF000013u;
    struct CloseCall {
        qzcReference* object;
        uint32_t flags;
        void* context;
        uint32_t classId;  // read through the object's virtual Class()
        int probesLive;
        int32_t count;
    };
    static std::vector<CloseCall> closes;
    static int privateCreates;

    void _private_create_() override;
    void Close(qzcReference* object, uint32_t flags, void* context) override;

protected:
    ProbeGfx() = default;
};

// A second link in an override chain over qzcGfx.
class ProbeGfxEx : public ProbeGfx {
    QZ_CLASS(ProbeGfxEx)
public:
    static constexpr uint32_t kId = 0xFF000014u;

protected:
    ProbeGfxEx() = default;
};

// Engine started with a CaptureLog and the probe classes registered.
class ObjectTest : public EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static Probe* NewProbe(int tag);
    // Makes the renderer singleton: qzcGfx's record linked to ProbeGfx.
    static ProbeGfx* NewRenderer();

    uint32_t blocksAtStart = 0;
    uint32_t bytesAtStart = 0;
};
