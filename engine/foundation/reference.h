// qzcReference: the root of every engine object.
//
// Every engine object is made through the class registry (qzCreate,
// qztPtr<T>::New, the renderer's Create) into engine memory and never lives on
// the stack or in static storage. Counts start at 0; the release that brings
// the count below 1 first asks the renderer singleton, when there is one, to
// close the object's renderer twin, then deletes the object. Counting is plain:
// engine objects belong to the thread that runs the engine.
//
// The virtual table order is fixed (destructor, Class, LoadChunk, SaveChunk,
// EndianIt, CopyIt, _private_create_, AddRef, Release, InitGfxRT,
// ReleaseGfxRT); subclasses append theirs after it.
#pragma once

#include "engine/foundation/class_info.h"
#include "engine/foundation/types.h"

class qzcStorage;
class qzcClonage;
struct qzsChunk;

class HALVEK_API qzcReference {
public:
    // Called with +1 after counting up and with -1 before counting down.
    typedef int32_t (*Callback)(void* user, qzcReference* object, int32_t delta);

    virtual ~qzcReference() = default;
    virtual qzsClassInfo* Class() const;
    virtual qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage);
    virtual void SaveChunk(qzcStorage* storage);
    virtual void EndianIt();
    virtual qzEcode CopyIt(qzcReference* source, qzcClonage* clonage);
    virtual void _private_create_();
    virtual void AddRef();
    virtual void Release();
    virtual qzEcode InitGfxRT(uint32_t flags, void* context);
    virtual void ReleaseGfxRT(uint32_t flags, void* context);

    int32_t GetCount() const { return m_count; }
    // Counts down like Release but leaves the object alive at count 0: for a
    // maker that held an object only while letting others go and hands it
    // on unheld (the loaded top object).
    void Disown();
    void SetCallback(Callback callback, void* user);
    // Deep copy of the graph reachable from this object; count 0.
    qzcReference* Copy();
    // 3 (no renderer) without a renderer singleton.
    qzEcode InitGfx(uint32_t flags, void* context);
    void ReleaseGfx(uint32_t flags, void* context);

    static qzsClassInfo* StaticClass();
    static qzcReference* _private_new_();

    // Engine objects live in engine memory.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

protected:
    qzcReference() = default;
    qzcReference(const qzcReference& other);
    qzcReference& operator=(const qzcReference& other);

private:
    Callback m_callback = nullptr;
    void* m_callbackUser;
    int32_t m_count = 0;
};

// The log line every unknown chunk gets; shared by classes that do not pass
// an id to their base.
HALVEK_API qzEcode qzUnknownChunk(const qzsChunk& chunk);
