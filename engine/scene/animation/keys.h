// Key tracks: the value of one animated quantity at a frame. qzcKeys is the
// base (no values); linear tracks hold timed keys and interpolate between
// them component by component; constant tracks hold one untimed value.
// Folding tracks live in keys_fold.h.
//
// What must always hold: a key search never leaves the key array. Whatever
// the cursor the caller hands in (a stale one, one from a longer track) and
// whatever the key times hold (unsorted, not numbers), the search clamps to
// [0, count - 1]; outside the keyed range the first or the last key's value
// is held, and a track with one key holds it. A track with no key writes
// nothing. Evaluation allocates nothing; the cursor is the caller's.
#pragma once

#include "engine/foundation/array.h"
#include "engine/foundation/color.h"
#include "engine/foundation/point.h"
#include "engine/foundation/quaternion.h"
#include "engine/foundation/reference.h"
#include "engine/foundation/storage.h"

// Key records, as they lie in a "keys" chunk (little-endian).
struct qzsKeyBoolLinear {
    float time;
    int32_t value;  // any bit pattern; 0 is false
};
struct qzsKeyF32Linear {
    float time;
    float value;
};
struct qzsKeyPoint3fLinear {
    float time;
    qzsPoint3f value;
};
struct qzsKeyQuatLinear {
    float time;
    qzsQuat value;
};
struct qzsKeyColor32Linear {
    float time;
    qzsColor32 value;
};
static_assert(sizeof(qzsKeyBoolLinear) == 8 && sizeof(qzsKeyF32Linear) == 8, "key records are stored as they lie");
static_assert(sizeof(qzsKeyPoint3fLinear) == 16 && sizeof(qzsKeyQuatLinear) == 20 &&
                  sizeof(qzsKeyColor32Linear) == 20,
              "key records are stored as they lie");

class HALVEK_API qzcKeys : public qzcReference {
    QZ_CLASS(qzcKeys)
public:
    ~qzcKeys() override = default;
    void SaveChunk(qzcStorage* storage) override;

    // Writes the value at the frame `time` into `value` (a record of the
    // track's value type); `cursor` is the caller's search start, written back.
    virtual void GetValue(float time, void* value, uint32_t& cursor);
    virtual int32_t GetKeyCount();
    virtual void SetKey(void* value);

protected:
    qzcKeys() = default;
    qzcKeys(const qzcKeys&) = default;
    qzcKeys& operator=(const qzcKeys&) = default;
};

// The value type a track writes, by its class: what a controller slot or a
// blender slot checks before it evaluates a track into a record of its own.
enum qzKeyValueType : int32_t {
    qzKEY_VALUE_NONE = 0,  // the base class and unknown kinds: no value
    qzKEY_VALUE_BOOL,      // 32-bit word (class 79)
    qzKEY_VALUE_F32,       // f32 (class 78)
    qzKEY_VALUE_POINT,     // qzsPoint3f (classes 23, 42, 44)
    qzKEY_VALUE_QUAT,      // qzsQuat (classes 24, 43, 45)
    qzKEY_VALUE_COLOR,     // qzsColor32 (class 65)
};
HALVEK_API qzKeyValueType qzGetKeyValueType(const qzcReference* track);

// The search every linear track shares: starting from the cursor (clamped
// into the array), walks back while the key lies after `time` and forward
// while the next key lies at or before it; the key found goes to the cursor
// and is returned. count must be at least 1. Bounded for any key times.
template <class Key>
int32_t qzSearchKey(const Key* keys, int32_t count, float time, uint32_t& cursor)
{
    int32_t i = cursor < uint32_t(count) ? int32_t(cursor) : count - 1;
    while (i > 0 && keys[i].time > time)
        --i;
    while (i + 1 < count && keys[i + 1].time <= time)
        ++i;
    cursor = uint32_t(i);
    return i;
}

// The fraction from key i toward key i + 1 at `time`, or -1 when key i is
// held: the last key, a time before the first key, or a time that is not a
// number. A fraction answered lies in [0, 1).
template <class Key>
float qzKeyFraction(const Key* keys, int32_t count, int32_t i, float time)
{
    if (i + 1 >= count || !(keys[i].time <= time))
        return -1.0f;
    const float span = keys[i + 1].time - keys[i].time;
    return (time - keys[i].time) / span;
}

// The linear tracks' shared part: the key array and its "keys" chunk.
template <class Key>
class qztKeysLinear : public qzcKeys {
public:
    int32_t GetKeyCount() override { return m_keys.size(); }
    // Written even without keys: an empty body.
    void SaveChunk(qzcStorage* storage) override
    {
        static const Key none{};
        const Key* keys = m_keys.size() ? m_keys.data() : &none;
        storage->Write(keys, uint32_t(m_keys.size()) * uint32_t(sizeof(Key)), ChunkId());
    }
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override;
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override
    {
        const qzEcode result = qzcKeys::CopyIt(source, clonage);
        if (result != qzOK)
            return result;
        m_keys = static_cast<qztKeysLinear*>(source)->m_keys;
        return qzOK;
    }

    qztArray<Key>& GetKeys() { return m_keys; }
    const qztArray<Key>& GetKeys() const { return m_keys; }
    void SetKeys(const Key* keys, int32_t count)
    {
        m_keys.clear();
        m_keys.add(keys, count);
    }

protected:
    static constexpr uint32_t ChunkId() { return qzFourCC("keys"); }
    qztKeysLinear() = default;
    qztKeysLinear(const qztKeysLinear&) = default;
    qztKeysLinear& operator=(const qztKeysLinear&) = default;

    qztArray<Key> m_keys;
};

// Keys out of ascending time (or not numbers) still evaluate within the
// array, but not as their author meant: the load says so.
HALVEK_API void qzWarnUnsortedKeys(const qzcReference* track);

// A "keys" chunk holds body size / key size whole keys; a remainder is
// ignored. A failed read leaves the track without keys.
template <class Key>
qzEcode qztKeysLinear<Key>::LoadChunk(const qzsChunk& chunk, qzcStorage* storage)
{
    if (chunk.id != ChunkId())
        return qzcKeys::LoadChunk(chunk, storage);
    const qzEcode result = m_keys.load(storage, chunk.size);
    if (result != qzOK) {
        m_keys.clear();
        return result;
    }
    for (int32_t i = 0; i + 1 < m_keys.size(); ++i)
        if (!(m_keys[i].time <= m_keys[i + 1].time)) {
            qzWarnUnsortedKeys(this);
            break;
        }
    return qzOK;
}

class HALVEK_API qzcKeysBoolLinear : public qztKeysLinear<qzsKeyBoolLinear> {
    QZ_CLASS(qzcKeysBoolLinear)
public:
    qzcKeysBoolLinear(const qzcKeysBoolLinear&) = default;
    qzcKeysBoolLinear& operator=(const qzcKeysBoolLinear&) = default;
    ~qzcKeysBoolLinear() override = default;
    // Writes a 32-bit word: the value of the key at or before `time`.
    void GetValue(float time, void* value, uint32_t& cursor) override;

protected:
    qzcKeysBoolLinear() = default;
};

class HALVEK_API qzcKeysF32Linear : public qztKeysLinear<qzsKeyF32Linear> {
    QZ_CLASS(qzcKeysF32Linear)
public:
    qzcKeysF32Linear(const qzcKeysF32Linear&) = default;
    qzcKeysF32Linear& operator=(const qzcKeysF32Linear&) = default;
    ~qzcKeysF32Linear() override = default;
    void GetValue(float time, void* value, uint32_t& cursor) override;

protected:
    qzcKeysF32Linear() = default;
};

class HALVEK_API qzcKeysPoint3fLinear : public qztKeysLinear<qzsKeyPoint3fLinear> {
    QZ_CLASS(qzcKeysPoint3fLinear)
public:
    qzcKeysPoint3fLinear(const qzcKeysPoint3fLinear&) = default;
    qzcKeysPoint3fLinear& operator=(const qzcKeysPoint3fLinear&) = default;
    ~qzcKeysPoint3fLinear() override = default;
    void GetValue(float time, void* value, uint32_t& cursor) override;

protected:
    qzcKeysPoint3fLinear() = default;
};

// Quaternions are interpolated component by component, exactly like
// colours: no shorter-arc test, no renormalisation. Whoever makes a rotation
// of the result accepts any non-zero length (qzsMatrix3x3::setRotation).
class HALVEK_API qzcKeysQuatLinear : public qztKeysLinear<qzsKeyQuatLinear> {
    QZ_CLASS(qzcKeysQuatLinear)
public:
    qzcKeysQuatLinear(const qzcKeysQuatLinear&) = default;
    qzcKeysQuatLinear& operator=(const qzcKeysQuatLinear&) = default;
    ~qzcKeysQuatLinear() override = default;
    void GetValue(float time, void* value, uint32_t& cursor) override;

protected:
    qzcKeysQuatLinear() = default;
};

class HALVEK_API qzcKeysColor32Linear : public qztKeysLinear<qzsKeyColor32Linear> {
    QZ_CLASS(qzcKeysColor32Linear)
public:
    qzcKeysColor32Linear(const qzcKeysColor32Linear&) = default;
    qzcKeysColor32Linear& operator=(const qzcKeysColor32Linear&) = default;
    ~qzcKeysColor32Linear() override = default;
    void GetValue(float time, void* value, uint32_t& cursor) override;

protected:
    qzcKeysColor32Linear() = default;
};

// The constant tracks' shared part: one untimed value, written whatever
// the time, and its "key " chunk. A failed read keeps the value held.
template <class Value>
class qztKeysConstant : public qzcKeys {
public:
    qzEcode LoadChunk(const qzsChunk& chunk, qzcStorage* storage) override
    {
        if (chunk.id != ChunkId())
            return qzcKeys::LoadChunk(chunk, storage);
        Value key;
        const qzEcode result = storage->Read(&key, sizeof(key));
        if (result == qzOK)
            m_key = key;
        return result;
    }
    void SaveChunk(qzcStorage* storage) override { storage->Write(&m_key, sizeof(m_key), ChunkId()); }
    qzEcode CopyIt(qzcReference* source, qzcClonage* clonage) override
    {
        const qzEcode result = qzcKeys::CopyIt(source, clonage);
        if (result == qzOK)
            m_key = static_cast<qztKeysConstant*>(source)->m_key;
        return result;
    }
    void GetValue(float, void* value, uint32_t&) override { *static_cast<Value*>(value) = m_key; }
    void SetKey(void* value) override { m_key = *static_cast<const Value*>(value); }

    void SetKey(const Value& key) { m_key = key; }
    const Value& GetKey() const { return m_key; }

protected:
    static constexpr uint32_t ChunkId() { return qzFourCC("key "); }
    explicit qztKeysConstant(const Value& initial) : m_key(initial) {}
    qztKeysConstant(const qztKeysConstant&) = default;
    qztKeysConstant& operator=(const qztKeysConstant&) = default;

private:
    Value m_key;
};

// A constant point: (0, 0, 0) until its chunk or SetKey gives it one.
class HALVEK_API qzcKeysPoint3f : public qztKeysConstant<qzsPoint3f> {
    QZ_CLASS(qzcKeysPoint3f)
public:
    qzcKeysPoint3f(const qzcKeysPoint3f&) = default;
    qzcKeysPoint3f& operator=(const qzcKeysPoint3f&) = default;
    ~qzcKeysPoint3f() override = default;

protected:
    qzcKeysPoint3f() : qztKeysConstant(qzsPoint3f(0.0f, 0.0f, 0.0f)) {}
};

// A constant quaternion: the identity (0, 0, 0, 1) until set.
class HALVEK_API qzcKeysQuat : public qztKeysConstant<qzsQuat> {
    QZ_CLASS(qzcKeysQuat)
public:
    qzcKeysQuat(const qzcKeysQuat&) = default;
    qzcKeysQuat& operator=(const qzcKeysQuat&) = default;
    ~qzcKeysQuat() override = default;

protected:
    qzcKeysQuat() : qztKeysConstant(qzsQuat(0.0f, 0.0f, 0.0f, 1.0f)) {}
};
