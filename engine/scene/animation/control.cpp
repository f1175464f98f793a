// Animation controllers: the clock and track chunks, the single-track kinds.
#include "engine/scene/animation/control.h"

#include "engine/foundation/clonage.h"
#include "engine/foundation/log.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/base/chunk_ids.h"
#include "engine/scene/nodes/light.h"

// Feeds key track values into lights, cameras and nodes, and loads, saves and copies the
// controllers that do so. An Update reads the target's present value, lets Evaluate overwrite it
// with the track's value at the clock's current frame, then sets it back on the target. Evaluate
// writes through an untyped pointer, so SetKeys and LoadChunk check a track's value type before it
// takes the slot. Loading hands unknown chunk ids down to the base class, while saving and copying
// run the base class first.
QZ_DEFINE_ABSTRACT_CLASS(qzcControl, Control, 40, {0})
QZ_DEFINE_ABSTRACT_CLASS(qzcControlKeys, ControlKeys, 81, {40})
QZ_DEFINE_CLASS(qzcControlLightColor, ControlLightColor, 64, {81})
QZ_DEFINE_CLASS(qzcControlCameraFov, ControlCameraFov, 77, {81})
QZ_DEFINE_CLASS(qzcControlNodeVisibility, ControlNodeVisibility, 80, {81})

qzcKeys* qzLoadTrackRef(qzcStorage* storage, qzKeyValueType type, const char* where)
{
    qzcReference* object = qzLoadKindRef(storage, qzCLASS_Keys, where);
    if (!object)
        return nullptr;
    // A track of the wrong type costs only itself: the storage is not marked as failed here, so
    // the load goes on with an empty slot.
    if (qzGetKeyValueType(object) != type) {
        qzLogWarning("%s -> track of class \"%s\" left out\n", where, object->Class()->name);
        return nullptr;
    }
    return static_cast<qzcKeys*>(object);
}

int32_t qzAcceptTrack(qzcKeys* track, qzKeyValueType type, const char* where)
{
    // Null passes, so a setter can be called with null to empty its slot without logging an error.
    if (!track || qzGetKeyValueType(track) == type)
        return 1;
    qzLogError("%s -> a \"%s\" track does not fit\n", where, track->Class()->name);
    return 0;
}

// ---------------------------------------------------------------- qzcControl

qzcControl::~qzcControl() { m_clock = nullptr; }

void qzcControl::SaveChunk(qzcStorage* storage)
{
    if (m_clock)
        storage->Write(m_clock, kClockChunk);
}

qzEcode qzcControl::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id != kClockChunk)
        return qzcReference::LoadChunk(chunk, storage);
    // A second clock chunk goes to qzRepeatedChunk and the clock already held stays in place.
    if (m_clock)
        return qzRepeatedChunk(chunk, "qzcControl::LoadChunk");
    m_clock = static_cast<qzcClock*>(qzLoadKindRef(storage, qzCLASS_Clock, "qzcControl::LoadChunk"));
    // A null clock from a storage that has not failed still counts as loaded; such a controller
    // simply writes nothing when updated.
    return storage->Failed() ? qzFILE_ERROR : qzOK;
}

qzEcode qzcControl::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcReference::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    // The clonage chooses which clock the copy refers to, so the source's pointer must go through
    // Instance instead of being assigned directly.
    m_clock = static_cast<qzcClock*>(clonage->Instance(static_cast<qzcControl*>(source)->m_clock));
    return qzOK;
}

// ---------------------------------------------------------------- qzcControlKeys

qzcControlKeys::~qzcControlKeys() { m_keys = nullptr; }

qzKeyValueType qzcControlKeys::ValueType() const
{
    // The type follows from the object's class record, not from a virtual method. A new
    // single-track kind needs its own branch here; without one it gets qzKEY_VALUE_NONE, and
    // SetKeys then refuses every track that has a real value type.
    const qzsClassInfo* record = Class();
    if (qzIsKindOf(record, qzCLASS_ControlLightColor))
        return qzKEY_VALUE_COLOR;
    if (qzIsKindOf(record, qzCLASS_ControlCameraFov))
        return qzKEY_VALUE_F32;
    if (qzIsKindOf(record, qzCLASS_ControlNodeVisibility))
        return qzKEY_VALUE_BOOL;
    return qzKEY_VALUE_NONE;
}

void qzcControlKeys::SetKeys(qzcKeys* keys)
{
    m_keys = qzAcceptTrack(keys, ValueType(), "qzcControlKeys::SetKeys") ? keys : nullptr;
}

bool qzcControlKeys::Evaluate(void* value)
{
    // True means that a clock and a track exist, not that a value was written: a track without
    // keys leaves the record untouched. Callers must therefore fill the record before the call.
    if (!m_clock || !m_keys)
        return false;
    // The cursor is kept between calls, so the next search starts at the key found last and takes
    // few steps while the clock moves forward.
    m_keys->GetValue(m_clock->GetCurrentFrame(), value, m_cursor);
    return true;
}

void qzcControlKeys::SaveChunk(qzcStorage* storage)
{
    qzcControl::SaveChunk(storage);
    if (m_keys)
        storage->Write(m_keys, kKeysChunk);
}

qzEcode qzcControlKeys::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id != kKeysChunk)
        return qzcControl::LoadChunk(chunk, storage);
    if (m_keys)
        return qzRepeatedChunk(chunk, "qzcControlKeys::LoadChunk");
    // A refused track leaves the slot null, so a later track chunk in the same controller is still
    // accepted rather than treated as repeated.
    m_keys = qzLoadTrackRef(storage, ValueType(), "qzcControlKeys::LoadChunk");
    return storage->Failed() ? qzFILE_ERROR : qzOK;
}

qzEcode qzcControlKeys::CopyIt(qzcReference* source, qzcClonage* clonage)
{
    const qzEcode result = qzcControl::CopyIt(source, clonage);
    if (result != qzOK)
        return result;
    const qzcControlKeys* from = static_cast<qzcControlKeys*>(source);
    m_keys = static_cast<qzcKeys*>(clonage->Instance(from->m_keys));
    // The cursor is only a hint for where to start searching, so it stays valid even if the copy
    // ends up with a shorter track.
    m_cursor = from->m_cursor;
    return qzOK;
}

// ---------------------------------------------------------------- single-track kinds

// Scene files attach controllers to any node, so each kind makes sure the
// target has the field it writes before it writes it.
bool qzcControlKeys::Targets(const qzcReference* target, uint32_t classId)
{
    return target && qzIsKindOf(target->Class(), classId);
}

void qzcControlLightColor::Update(qzcReference* target)
{
    if (!Targets(target, qzCLASS_Light))
        return;
    qzsColor32 color;
    qzcLight* light = static_cast<qzcLight*>(target);
    // Starting from the light's own colour makes a track without keys harmless; otherwise an unset
    // colour would be written back.
    color = light->GetColor();
    if (Evaluate(&color))
        light->SetColor(color);
}

void qzcControlCameraFov::Update(qzcReference* target)
{
    if (!Targets(target, qzCLASS_Camera))
        return;
    qzcCamera* camera = static_cast<qzcCamera*>(target);
    float fov = camera->GetFov();
    if (Evaluate(&fov))
        camera->SetFov(fov);
}

void qzcControlNodeVisibility::Update(qzcReference* target)
{
    if (!Targets(target, qzCLASS_BaseNode))
        return;
    qzcBaseNode* node = static_cast<qzcBaseNode*>(target);
    // The boolean track writes a 32-bit word, so this must stay an int32_t; a bool would be too
    // small for it.
    int32_t visible = node->IsVisible();
    // Key values may hold any bit pattern, so 2 or -1 also turns the node visible.
    if (Evaluate(&visible))
        node->EnableVisibility(visible != 0);
}
