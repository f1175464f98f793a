// PAGED_ARRAY: a growable array of trivially copyable items outside the
// arena, for the indexes that grow by one item at a time beside the script
// containers (a dictionary's whole-number keys, the chunks of a chain).
//
// Items lie in pages of fixed size found through a table of pages, so
// growing past the first page never moves or copies an item; a freed page
// goes back to a small process-wide pool (kPoolPages pages at most), from
// which the next array takes its pages first, so a container built again
// and again does not touch fresh memory (a page fault per 4 KB) every time.
// The first page starts small and doubles until it is a whole page, so a
// small array costs a few bytes, not a page.
//
// A page holds a power of two of items (as many as fit in kPageBytes), so
// finding an item is a shift and a mask.
//
// What always holds: items [0, Size()) are initialised; item i lies in
// page i / kPageItems at i % kPageItems (the first page's room may be
// smaller than a page while it is the only one); the array owns its pages
// (not copyable); the pool is guarded by its own mutex, so arrays on any
// thread may grow and die at once; allocation failure ends the process,
// as std::vector's would.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace paged_array {

constexpr size_t kPageBytes = 64 * 1024;  // below malloc's own mapping threshold
constexpr size_t kPoolPages = 64;         // 4 MB kept for the next arrays at most

// The largest power of two not above n (n >= 1).
constexpr size_t FloorPowerOfTwo(size_t n)
{
    size_t power = 1;
    while (power <= n / 2)
        power *= 2;
    return power;
}

struct POOL {
    std::mutex lock;
    std::vector<void*> pages;
    ~POOL()
    {
        for (void* page : pages)
            std::free(page);
    }
};

inline POOL& Pool()
{
    static POOL pool;
    return pool;
}

inline void* TakePage()
{
    POOL& pool = Pool();
    {
        std::lock_guard<std::mutex> held(pool.lock);
        if (!pool.pages.empty()) {
            void* page = pool.pages.back();
            pool.pages.pop_back();
            return page;
        }
    }
    void* page = std::malloc(kPageBytes);
    if (!page)
        throw std::bad_alloc();
    return page;
}

inline void GivePage(void* page)
{
    POOL& pool = Pool();
    {
        std::lock_guard<std::mutex> held(pool.lock);
        if (pool.pages.size() < kPoolPages) {
            pool.pages.push_back(page);
            return;
        }
    }
    std::free(page);
}

}  // namespace paged_array

template <typename T>
class PAGED_ARRAY {
    static_assert(std::is_trivially_copyable<T>::value, "PAGED_ARRAY keeps its items as bytes");

public:
    static_assert(sizeof(T) <= paged_array::kPageBytes, "a page holds at least one item");
    static constexpr size_t kPageItems = paged_array::FloorPowerOfTwo(paged_array::kPageBytes / sizeof(T));
    // Items the first page holds when it is first made.
    static constexpr size_t kFirstItems = kPageItems < 4 ? kPageItems : 4;

    PAGED_ARRAY() = default;
    PAGED_ARRAY(const PAGED_ARRAY&) = delete;
    PAGED_ARRAY& operator=(const PAGED_ARRAY&) = delete;
    ~PAGED_ARRAY()
    {
        for (T* page : m_pages)
            Release(page);
    }

    size_t Size() const { return m_size; }
    // Whether PushBack can place an item without growing the pages.
    bool HasRoom() const { return m_size != m_room; }
    T& operator[](size_t i) { return m_pages[i / kPageItems][i % kPageItems]; }
    const T& operator[](size_t i) const { return m_pages[i / kPageItems][i % kPageItems]; }
    T& Back() { return (*this)[m_size - 1]; }
    const T& Back() const { return (*this)[m_size - 1]; }

    // Appends the item; answers where it now lies.
    T& PushBack(const T& item)
    {
        MakeRoom();
        return PushBackInRoom(item);
    }
    // Room for one item more.
    void MakeRoom()
    {
        if (m_size == m_room)
            Grow();
    }
    // PushBack when HasRoom() holds: never grows.
    T& PushBackInRoom(const T& item)
    {
        T* place = new (&(*this)[m_size]) T(item);
        ++m_size;
        return *place;
    }
    // Drops the last item (the array keeps its pages).
    void PopBack() { --m_size; }
    // Puts the item at `at` (<= Size()), later items one place up.
    void Insert(size_t at, const T& item)
    {
        PushBack(item);
        for (size_t i = m_size - 1; i > at; --i)
            (*this)[i] = (*this)[i - 1];
        (*this)[at] = item;
    }
    // Removes the item at `at` (< Size()), later items one place down.
    void Erase(size_t at)
    {
        for (size_t i = at; i + 1 < m_size; ++i)
            (*this)[i] = (*this)[i + 1];
        --m_size;
    }

    template <class F>
    void ForEach(F&& visit)
    {
        for (size_t i = 0; i < m_size; ++i)
            visit((*this)[i]);
    }

    // Walking in order (range-for).
    template <class ARRAY, class ITEM>
    class WALK {
    public:
        WALK(ARRAY* array, size_t at) : m_array(array), m_at(at) {}
        ITEM& operator*() const { return (*m_array)[m_at]; }
        WALK& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator!=(const WALK& other) const { return m_at != other.m_at; }

    private:
        ARRAY* m_array;
        size_t m_at;
    };
    WALK<PAGED_ARRAY, T> begin() { return {this, 0}; }
    WALK<PAGED_ARRAY, T> end() { return {this, m_size}; }
    WALK<const PAGED_ARRAY, const T> begin() const { return {this, 0}; }
    WALK<const PAGED_ARRAY, const T> end() const { return {this, m_size}; }

private:
    // Room for one item more: the first page doubles until it is whole,
    // then each further page comes whole.
    __attribute__((noinline)) void Grow()
    {
        if (m_pages.empty()) {
            m_pages.push_back(static_cast<T*>(Allocate(kFirstItems)));
            m_room = kFirstItems;
        } else if (m_room < kPageItems) {
            const size_t room = m_room * 2 < kPageItems ? m_room * 2 : kPageItems;
            T* page = static_cast<T*>(Allocate(room));
            std::memcpy(static_cast<void*>(page), m_pages[0], m_size * sizeof(T));
            Release(m_pages[0]);
            m_pages[0] = page;
            m_room = room;
        } else {
            m_pages.push_back(static_cast<T*>(paged_array::TakePage()));
            m_room += kPageItems;
        }
    }
    // Memory for `items` items: a pooled page when that is a whole page.
    static void* Allocate(size_t items)
    {
        if (items == kPageItems)
            return paged_array::TakePage();
        void* memory = std::malloc(items * sizeof(T));
        if (!memory)
            throw std::bad_alloc();
        return memory;
    }
    // A page of the table: whole pages go back to the pool.
    void Release(T* page)
    {
        if (page == m_pages[0] && m_room < kPageItems)
            std::free(page);
        else
            paged_array::GivePage(page);
    }

    std::vector<T*> m_pages;
    size_t m_size = 0;
    size_t m_room = 0;  // items the pages hold
};
