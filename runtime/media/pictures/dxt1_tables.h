// The constant tables of the DXT1 encoder, made by the compiler from their
// definitions so that no set-up runs before the first block.
//
// - Mul8Bit(a, b): a x b / 255 rounded, for a in -255..255 and b in 0..255.
// - Quantisation tables, indexed by v + 8 for v from -8 to 263: v clamped to
//   0..255, reduced to a 5-bit (6-bit) level and expanded back to 8 bits.
// - Optimal single-colour tables: for each 8-bit value the pair (first,
//   second) of 5-bit (6-bit) levels whose 2:1 mix of the expanded levels
//   comes closest to it; the pair found first (outer loop over the second
//   level, inner over the first) wins ties.
#pragma once

#include <array>
#include <cstdint>

namespace dxt1 {

constexpr int Mul8Bit(int a, int b)
{
    const int t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

constexpr int Expand5(int level) { return (level << 3) | (level >> 2); }
constexpr int Expand6(int level) { return (level << 2) | (level >> 4); }

constexpr int kQuantOffset = 8;
constexpr int kQuantSize = 256 + 2 * kQuantOffset;

using QuantTable = std::array<uint8_t, kQuantSize>;
using SingleColourTable = std::array<std::array<uint8_t, 2>, 256>;

constexpr QuantTable MakeQuantTable(int bits)
{
    QuantTable table{};
    const int top = (1 << bits) - 1;
    for (int i = 0; i < kQuantSize; ++i) {
        int v = i - kQuantOffset;
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        const int q = Mul8Bit(v, top);
        table[size_t(i)] = uint8_t(bits == 5 ? Expand5(q) : Expand6(q));
    }
    return table;
}

// Every pair's mix is an 8-bit value, so the search goes through the mixes:
// first the pair that comes first in the search order for each mix, then
// for each value the nearest mixes, the earlier pair winning between a mix
// below and one above at the same distance.
constexpr SingleColourTable MakeSingleColourTable(int bits)
{
    const int levels = 1 << bits;
    constexpr int kNone = 1 << 20;
    std::array<int, 256> firstPair{};
    for (int& order : firstPair)
        order = kNone;
    for (int second = 0; second < levels; ++second) {
        for (int first = 0; first < levels; ++first) {
            const int e0 = bits == 5 ? Expand5(first) : Expand6(first);
            const int e1 = bits == 5 ? Expand5(second) : Expand6(second);
            const int mix = e0 + Mul8Bit(e1 - e0, 0x55);
            const int order = second * levels + first;
            if (order < firstPair[size_t(mix)])
                firstPair[size_t(mix)] = order;
        }
    }
    SingleColourTable table{};
    for (int i = 0; i < 256; ++i) {
        for (int distance = 0; distance < 256; ++distance) {
            const int below = i - distance >= 0 ? firstPair[size_t(i - distance)] : kNone;
            const int above = i + distance < 256 ? firstPair[size_t(i + distance)] : kNone;
            const int order = below < above ? below : above;
            if (order != kNone) {
                table[size_t(i)] = {uint8_t(order % levels), uint8_t(order / levels)};
                break;
            }
        }
    }
    return table;
}

// Red and blue take the 5-bit tables, green the 6-bit ones.
inline constexpr QuantTable kQuant5 = MakeQuantTable(5);
inline constexpr QuantTable kQuant6 = MakeQuantTable(6);
inline constexpr SingleColourTable kSingle5 = MakeSingleColourTable(5);
inline constexpr SingleColourTable kSingle6 = MakeSingleColourTable(6);

}  // namespace dxt1
