// qztArray<T>: the engine's growable array, in engine memory.
//
// Fields {data, capacity, count}. Capacity grows to max(count + n,
// 2 x capacity) and never shrinks except by free(). Element types are either
// plain (copied as bytes) or owning (strings, nested arrays, records holding
// arrays: qzIsOwning<T> is true). Owning types must be valid when all-zero and
// movable as bytes; slots beyond the count of an owning array are always empty
// (all-zero), so growth zeroes them and removal resets them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>

#include "engine/foundation/memory.h"
#include "engine/foundation/types.h"

class qzcStorage;
class qzcReference;

// Chunk access for the containers; the storage class defines them.
HALVEK_API void qzStorageWriteChunk(qzcStorage* storage, const void* data, uint32_t n, uint32_t id);
HALVEK_API qzEcode qzStorageRead(qzcStorage* storage, void* buffer, uint32_t n);
HALVEK_API int32_t qzStorageWriteRef(qzcStorage* storage, qzcReference* object);
HALVEK_API qzcReference* qzStorageReadRef(qzcStorage* storage);
// True once a load met a violation (bad reference, read past a chunk).
HALVEK_API bool qzStorageFailed(qzcStorage* storage);

template <class T>
struct qzIsOwning : std::false_type {};

template <class T>
class qztArray {
public:
    static constexpr bool kOwning = qzIsOwning<T>::value;

    qztArray() = default;
    qztArray(const qztArray& other) { add(other); }
    qztArray& operator=(const qztArray& other)
    {
        if (this != &other) {
            clear();
            add(other);
        }
        return *this;
    }
    ~qztArray() { free(); }

    // Room for n more elements; the count (unchanged), or -1 when the block
    // could not grow (array unchanged).
    int32_t prepare(int32_t n)
    {
        if (n < 0)
            return -1;
        const int64_t needed = int64_t(m_count) + n;
        if (needed > m_capacity) {
            int64_t capacity = int64_t(m_capacity) * 2;
            if (capacity < needed)
                capacity = needed;
            if (capacity > kMaxElements)
                capacity = needed;
            if (capacity > kMaxElements)
                return -1;
            T* data = static_cast<T*>(qzRealloc(m_data, size_t(capacity) * sizeof(T)));
            if (!data)
                return -1;
            if (kOwning)
                std::memset(static_cast<void*>(data + m_capacity), 0, size_t(capacity - m_capacity) * sizeof(T));
            m_data = data;
            m_capacity = int32_t(capacity);
        }
        return m_count;
    }

    // Count 0, room for n, then count n (plain contents not initialised).
    int32_t prepareCount(int32_t n)
    {
        resetRange(0, m_count);
        m_count = 0;
        if (prepare(n) < 0)
            return -1;
        m_count = n;
        return m_count;
    }

    // Appends n items; the new count, or -1.
    int32_t add(const T* items, int32_t n)
    {
        if (holds(items)) {
            qztArray copy;
            return copy.add(items, n) < 0 ? -1 : add(copy.m_data, n);
        }
        if (prepare(n) < 0)
            return -1;
        copyInto(m_count, items, n);
        m_count += n;
        return m_count;
    }
    // Appends one element; its index, or -1.
    int32_t add(const T& value)
    {
        if (holds(&value)) {
            const T copy(value);
            return add(copy);
        }
        if (prepare(1) < 0)
            return -1;
        copyInto(m_count, &value, 1);
        return m_count++;
    }
    int32_t add(const qztArray& other)
    {
        if (&other == this) {
            qztArray copy(other);
            return add(copy.m_data, copy.m_count);
        }
        return add(other.m_data, other.m_count);
    }

    // Grows by one element and answers its index.
    int32_t next()
    {
        if (prepare(1) < 0)
            return -1;
        return m_count++;
    }

    // Inserts n items at the index; the count before the insertion.
    int32_t insert(int32_t index, const T* items, int32_t n)
    {
        const int32_t before = m_count;
        if (index >= 0 && index <= m_count && holds(items)) {
            qztArray copy;
            return copy.add(items, n) < 0 ? -1 : insert(index, copy.m_data, n);
        }
        if (index < 0 || index > m_count || prepare(n) < 0)
            return -1;
        std::memmove(static_cast<void*>(m_data + index + n), m_data + index, size_t(m_count - index) * sizeof(T));
        if (kOwning)
            std::memset(static_cast<void*>(m_data + index), 0, size_t(n) * sizeof(T));
        copyInto(index, items, n);
        m_count += n;
        return before;
    }

    void removeAt(int32_t index) { removeAt(index, 1); }
    void removeAt(int32_t index, int32_t n)
    {
        if (index < 0 || n <= 0 || index >= m_count)
            return;
        if (n > m_count - index)
            n = m_count - index;
        resetRange(index, index + n);
        std::memmove(static_cast<void*>(m_data + index), m_data + index + n, size_t(m_count - index - n) * sizeof(T));
        std::memset(static_cast<void*>(m_data + m_count - n), 0, size_t(n) * sizeof(T));
        m_count -= n;
    }

    // Removes every element equal to the value, searching from the end.
    void remove(const T& value)
    {
        for (int32_t i = m_count - 1; i >= 0; --i)
            if (m_data[i] == value)
                removeAt(i);
    }

    // Stores at the index; an index at or beyond the count grows the array.
    void set(int32_t index, const T& value)
    {
        if (index < 0)
            return;
        if (index >= m_count && holds(&value)) {
            const T copy(value);
            set(index, copy);
            return;
        }
        if (index >= m_count) {
            if (prepare(index + 1 - m_count) < 0)
                return;
            m_count = index + 1;
        }
        if (kOwning)
            m_data[index] = value;
        else
            std::memcpy(static_cast<void*>(m_data + index), &value, sizeof(T));
    }

    // Index of the last element equal to the value, -1 when none.
    int32_t find(const T& value) const { return find(value, m_count); }
    int32_t find(const T& value, int32_t n) const
    {
        if (n > m_count)
            n = m_count;
        for (int32_t i = n - 1; i >= 0; --i)
            if (m_data[i] == value)
                return i;
        return -1;
    }

    T& operator[](int32_t index) { return m_data[index]; }
    const T& operator[](int32_t index) const { return m_data[index]; }
    T& last() { return m_data[m_count - 1]; }
    const T& last() const { return m_data[m_count - 1]; }
    T pop() { return m_data[--m_count]; }
    int32_t size() const { return m_count; }
    int32_t capacity() const { return m_capacity; }
    static constexpr int32_t itemSize() { return int32_t(sizeof(T)); }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

    // Count 0, storage kept (owning elements are emptied).
    void clear()
    {
        resetRange(0, m_count);
        m_count = 0;
    }
    void free()
    {
        if (kOwning)
            for (int32_t i = 0; i < m_capacity; ++i)
                m_data[i].~T();
        qzFree(m_data);
        m_data = nullptr;
        m_capacity = 0;
        m_count = 0;
    }

    void sort(int (*compare)(const void*, const void*))
    {
        if (m_count > 1)
            std::qsort(m_data, size_t(m_count), sizeof(T), compare);
    }

    // One chunk with the elements' bytes as they lie in memory; none when empty.
    void save(qzcStorage* storage, uint32_t id) const
    {
        static_assert(!kOwning, "owning elements are not stored as raw bytes");
        if (m_count)
            qzStorageWriteChunk(storage, m_data, uint32_t(m_count) * uint32_t(sizeof(T)), id);
    }
    // Reads size / itemSize() whole elements of the current chunk. The array
    // grows as the bytes arrive, so a chunk whose size lies about its body
    // fails at the first missing byte instead of reserving the claimed size.
    qzEcode load(qzcStorage* storage, uint32_t size)
    {
        static_assert(!kOwning, "owning elements are not stored as raw bytes");
        const int64_t total = size / sizeof(T);
        prepareCount(0);
        const int64_t step = kLoadStepBytes / int64_t(sizeof(T)) + 1;
        for (int64_t done = 0; done < total;) {
            const int64_t n = total - done < step ? total - done : step;
            if (done + n > kMaxElements || prepare(int32_t(n)) < 0)
                return qzFILE_ERROR;
            const qzEcode result = qzStorageRead(storage, m_data + done, uint32_t(n * int64_t(sizeof(T))));
            if (result != qzOK)
                return result;
            m_count = int32_t(done + n);
            done += n;
        }
        return qzOK;
    }

private:
    static constexpr int64_t kMaxElements = int64_t(qzMEMORY_MAX_BLOCK / sizeof(T)) < 0x7FFFFFFF
                                                ? int64_t(qzMEMORY_MAX_BLOCK / sizeof(T))
                                                : 0x7FFFFFFF;
    static constexpr int64_t kLoadStepBytes = 16 << 20;

    // Items taken from this array's own storage would move with a resize
    // (and shift with an insertion): such calls copy them out first.
    bool holds(const T* p) const
    {
        const std::less<const T*> before{};
        return m_data && !before(p, m_data) && before(p, m_data + m_capacity);
    }
    void copyInto(int32_t index, const T* items, int32_t n)
    {
        if (!items || n <= 0)
            return;
        if (kOwning)
            for (int32_t i = 0; i < n; ++i)
                m_data[index + i] = items[i];
        else
            std::memcpy(static_cast<void*>(m_data + index), items, size_t(n) * sizeof(T));
    }
    // Empties owning elements in [from, to) back to all-zero.
    void resetRange(int32_t from, int32_t to)
    {
        if (!kOwning)
            return;
        for (int32_t i = from; i < to; ++i) {
            m_data[i].~T();
            std::memset(static_cast<void*>(m_data + i), 0, sizeof(T));
        }
    }

    T* m_data = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};

template <class U>
struct qzIsOwning<qztArray<U>> : std::true_type {};
