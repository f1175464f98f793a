// PAGED_ARRAY: a growable array of trivially copyable items outside the
// arena, for the indexes that grow by one item at a time beside the script
// containers (a dictionary's whole-number keys).
//
// Items lie in pages of fixed size found through a table of pages, so
// growing never moves or copies an item; a freed page goes back to a
// small process-wide pool (kPoolPages pages at most), from which the next
// array takes its pages first, so a container built again and again does
// not touch fresh memory (a page fault per 4 KB) every time.
//
// What always holds: items [0, Size()) are initialised; the array owns its
// pages (not copyable); the pool is guarded by its own mutex, so arrays on
// any thread may grow and die at once; allocation failure ends the process,
// as std::vector's would.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace paged_array {

constexpr size_t kPageBytes = 64 * 1024;  // below malloc's own mapping threshold
constexpr size_t kPoolPages = 64;         // 4 MB kept for the next arrays at most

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
    static constexpr size_t kPageItems = paged_array::kPageBytes / sizeof(T);

public:
    PAGED_ARRAY() = default;
    PAGED_ARRAY(const PAGED_ARRAY&) = delete;
    PAGED_ARRAY& operator=(const PAGED_ARRAY&) = delete;
    ~PAGED_ARRAY()
    {
        for (T* page : m_pages)
            paged_array::GivePage(page);
    }

    size_t Size() const { return m_size; }
    T& operator[](size_t i) { return m_pages[i / kPageItems][i % kPageItems]; }
    const T& operator[](size_t i) const { return m_pages[i / kPageItems][i % kPageItems]; }

    void PushBack(const T& item)
    {
        if (m_size == m_pages.size() * kPageItems)
            m_pages.push_back(static_cast<T*>(paged_array::TakePage()));
        new (&m_pages[m_size / kPageItems][m_size % kPageItems]) T(item);
        ++m_size;
    }

    template <class F>
    void ForEach(F&& visit)
    {
        for (size_t i = 0; i < m_size; ++i)
            visit((*this)[i]);
    }

private:
    std::vector<T*> m_pages;
    size_t m_size = 0;
};
