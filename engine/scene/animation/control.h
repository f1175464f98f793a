// Animation controllers: a clock paired with key tracks, writing an animated
// value into the node being updated. qzcControl holds the clock;
// qzcControlKeys adds one track and its cursor; the single-track kinds set a
// camera's field of view, a light's colour and a node's visible flag. The
// position/rotation/scale controller is in control_prs.h.
//
// What must always hold: a track held by a controller writes the value type
// of its slot (qzGetKeyValueType): the setters and the chunk readers refuse
// any other track, because evaluation writes the track's value into a record
// of the slot's type. Every setter adds a reference to the new object before
// it releases the old one. Update skips its work when the clock or the track
// is missing, or when the target is not of the class whose field it writes
// (a scene file may attach any controller to any node).
#pragma once

#include "engine/foundation/ptr.h"
#include "engine/scene/base/clock.h"
#include "engine/scene/animation/keys.h"

class HALVEK_API qzcControl : public qzcReference {
    QZ_CLASS(qzcControl)
public:
    ~qzcControl() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    virtual void Update(qzcReference* target) = 0;

    void SetClock(qzcClock* clock) { m_clock = clock; }
    qzcClock* GetClock() const { return m_clock; }

protected:
    qzcControl() = default;
    qzcControl(const qzcControl&) = default;
    qzcControl& operator=(const qzcControl&) = default;

    qztPtr<qzcClock> m_clock;
};

class HALVEK_API qzcControlKeys : public qzcControl {
    QZ_CLASS(qzcControlKeys)
public:
    ~qzcControlKeys() override;
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    void SaveChunk(qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override;

    // A track of another value type than this kind's is refused (error
    // logged, the track cleared).
    void SetKeys(qzcKeys* keys);
    qzcKeys* GetKeys() const { return m_keys; }
    uint32_t GetCursor() const { return m_cursor; }
    // The value type of this kind's track.
    qzKeyValueType ValueType() const;

protected:
    qzcControlKeys() = default;
    qzcControlKeys(const qzcControlKeys&) = default;
    qzcControlKeys& operator=(const qzcControlKeys&) = default;
    // Evaluates the track at the clock's current frame; false when the
    // clock or the track is missing (value untouched).
    bool Evaluate(void* value);
    // True when the target is of the class (or a kind of it).
    static bool Targets(const qzcReference* target, uint32_t classId);

    qztPtr<qzcKeys> m_keys;
    uint32_t m_cursor = 0;
};

// The light's colour from a colour track (class 65).
class HALVEK_API qzcControlLightColor : public qzcControlKeys {
    QZ_CLASS(qzcControlLightColor)
public:
    qzcControlLightColor(const qzcControlLightColor&) = default;
    qzcControlLightColor& operator=(const qzcControlLightColor&) = default;
    ~qzcControlLightColor() override = default;
    // The target is a qzcLight.
    void Update(qzcReference* target) override;

protected:
    qzcControlLightColor() = default;
};

// The camera's field of view from a float track (class 78).
class HALVEK_API qzcControlCameraFov : public qzcControlKeys {
    QZ_CLASS(qzcControlCameraFov)
public:
    qzcControlCameraFov(const qzcControlCameraFov&) = default;
    qzcControlCameraFov& operator=(const qzcControlCameraFov&) = default;
    ~qzcControlCameraFov() override = default;
    // The target is a qzcCamera.
    void Update(qzcReference* target) override;

protected:
    qzcControlCameraFov() = default;
};

// The node's visible flag from a boolean track (class 79); no other flag
// bit changes.
class HALVEK_API qzcControlNodeVisibility : public qzcControlKeys {
    QZ_CLASS(qzcControlNodeVisibility)
public:
    qzcControlNodeVisibility(const qzcControlNodeVisibility&) = default;
    qzcControlNodeVisibility& operator=(const qzcControlNodeVisibility&) = default;
    ~qzcControlNodeVisibility() override = default;
    // The target is a qzcBaseNode.
    void Update(qzcReference* target) override;

protected:
    qzcControlNodeVisibility() = default;
};

// Reads one track reference of the current chunk: the track when it writes
// `type`, else null (a warning names the refused class). A failed read
// answers null too; the caller tests the storage.
HALVEK_API qzcKeys* qzLoadTrackRef(qzcStorage* storage, qzKeyValueType type, const char* where);
// 1 when the track is null or writes `type`; else logs an error and answers 0.
HALVEK_API int32_t qzAcceptTrack(qzcKeys* track, qzKeyValueType type, const char* where);
