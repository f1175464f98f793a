// BLOCK_BITS: one bit for every 16 bytes of an arena buffer, kept outside
// the buffer, so that the collector finds the blocks it must visit (the
// marked ones, the ones that may need their destructor) by reading words
// of bits instead of every block's header.
//
// What always holds: bit i stands for the 16 bytes at offset 16 * i of the
// buffer; the words are allocated zeroed, and the memory of words never
// set stays untouched (a large buffer's bits cost real memory only where
// blocks have been). Used only with the script lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

class BLOCK_BITS {
public:
    static constexpr unsigned kGranuleShift = 4;

    // Bits for a buffer of the given size in bytes, all clear.
    explicit BLOCK_BITS(size_t bufferSize) : m_count(WordsFor(bufferSize))
    {
        m_words = static_cast<uint64_t*>(std::calloc(m_count ? m_count : 1, sizeof(uint64_t)));
        if (!m_words)
            throw std::bad_alloc();
    }
    ~BLOCK_BITS() { std::free(m_words); }
    BLOCK_BITS(const BLOCK_BITS&) = delete;
    BLOCK_BITS& operator=(const BLOCK_BITS&) = delete;

    static size_t WordsFor(size_t bytes) { return ((bytes >> kGranuleShift) + 63) >> 6; }

    void Set(size_t offset)
    {
        const size_t bit = offset >> kGranuleShift;
        m_words[bit >> 6] |= uint64_t(1) << (bit & 63);
    }
    void Reset(size_t offset)
    {
        const size_t bit = offset >> kGranuleShift;
        m_words[bit >> 6] &= ~(uint64_t(1) << (bit & 63));
    }
    bool Test(size_t offset) const
    {
        const size_t bit = offset >> kGranuleShift;
        return (m_words[bit >> 6] >> (bit & 63)) & 1;
    }
    // Sets the bits of the granules of [offset, offset + length), a word
    // at a time.
    void SetRange(size_t offset, size_t length)
    {
        size_t bit = offset >> kGranuleShift;
        const size_t end = (offset + length + (size_t(1) << kGranuleShift) - 1) >> kGranuleShift;
        while (bit < end) {
            const size_t inWord = bit & 63;
            const size_t count = (end - bit < 64 - inWord) ? end - bit : 64 - inWord;
            const uint64_t ones = count == 64 ? ~uint64_t(0) : ((uint64_t(1) << count) - 1);
            m_words[bit >> 6] |= ones << inWord;
            bit += count;
        }
    }
    // The word of bits of the 64 granules from offset 1024 * index.
    uint64_t Word(size_t index) const { return m_words[index]; }
    const uint64_t* Words() const { return m_words; }
    // Clears the bits of [0, bytes).
    void ClearBelow(size_t bytes)
    {
        const size_t words = WordsFor(bytes + (size_t(1) << kGranuleShift) - 1);
        std::memset(m_words, 0, (words < m_count ? words : m_count) * sizeof(uint64_t));
    }

    // The offset of the first set bit of a or b at or after offset, below
    // end; end when there is none.
    static size_t NextInEither(const BLOCK_BITS& a, const BLOCK_BITS& b, size_t offset, size_t end)
    {
        if (offset >= end)
            return end;
        size_t word = (offset >> kGranuleShift) >> 6;
        const size_t lastWord = ((end - 1) >> kGranuleShift) >> 6;
        uint64_t bits = (a.m_words[word] | b.m_words[word]) & (~uint64_t(0) << ((offset >> kGranuleShift) & 63));
        while (!bits) {
            if (++word > lastWord)
                return end;
            bits = a.m_words[word] | b.m_words[word];
        }
        const size_t found = ((word << 6) + size_t(__builtin_ctzll(bits))) << kGranuleShift;
        return found < end ? found : end;
    }

private:
    uint64_t* m_words;
    size_t m_count;
};
