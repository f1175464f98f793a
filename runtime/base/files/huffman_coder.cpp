// HUFFMAN_CODER: building the code, the table's stream form, encoding and
// decoding. The tree is built exactly as the format defines it (leaves in
// order of first appearance, stable sort by weight, a new node ahead of older
// nodes of equal weight), so that one block always gives the same table.
#include "runtime/base/files/huffman_coder.h"

#include <algorithm>

#include "runtime/base/files/io.h"

namespace {

struct NODE {
    uint64_t weight;
    int32_t left;   // -1 for a leaf
    int32_t right;
    uint16_t symbol;
};

// Lookup entries: a resolved entry has kLookupLeaf, the bits it uses in its
// low 6 bits and its first symbol in bits 8-16; with kLookupPair a second
// symbol follows in bits 17-25. An unresolved entry is the index of the node
// reached after the whole prefix.
constexpr uint32_t kLookupLeaf = 0x80000000u;
constexpr uint32_t kLookupPair = 0x40000000u;
constexpr uint32_t kLookupBitsUsed = 0x3F;

uint32_t FirstSymbol(uint32_t entry) { return (entry >> 8) & 0x1FF; }
uint32_t SecondSymbol(uint32_t entry) { return (entry >> 17) & 0x1FF; }

// Lays the subtree of `node` out in depth-first order from table[next] on and
// records the leaves' codes; false when a code passes 32 bits.
bool Walk(const std::vector<NODE>& nodes, int32_t node, uint64_t code, uint32_t length,
          std::vector<uint16_t>& table, uint32_t& next, uint32_t (*codes)[2])
{
    const uint32_t index = next++;
    const NODE& n = nodes[node];
    if (n.left < 0) {
        if (length > HUFFMAN_CODER::kMaxCodeLength)
            return false;
        table[index] = HUFFMAN_CODER::kLeaf | n.symbol;
        codes[n.symbol][0] = static_cast<uint32_t>(code);
        codes[n.symbol][1] = length;
        return true;
    }
    if (!Walk(nodes, n.left, code * 2, length + 1, table, next, codes))
        return false;
    table[index] = static_cast<uint16_t>(next);
    return Walk(nodes, n.right, code * 2 + 1, length + 1, table, next, codes);
}

// Checks the subtree that starts at table[position] and moves past it.
bool CheckSubtree(const std::vector<uint16_t>& table, uint32_t& position, bool* seen)
{
    if (position >= table.size())
        return false;
    const uint16_t entry = table[position++];
    if (entry & HUFFMAN_CODER::kLeaf) {
        const uint32_t symbol = entry & ~HUFFMAN_CODER::kLeaf;
        if (symbol >= HUFFMAN_CODER::kSymbols || seen[symbol])
            return false;
        seen[symbol] = true;
        return true;
    }
    if (!CheckSubtree(table, position, seen))
        return false;
    // The right child lies right after the left subtree, so every step of a
    // walk moves forward.
    return entry == position && CheckSubtree(table, position, seen);
}

// Fills the lookup entries of every prefix that starts with `prefix` (of
// `depth` bits), reached at `node`.
void FillLookup(const std::vector<uint16_t>& table, uint32_t node, uint32_t depth,
                uint32_t prefix, uint32_t bits, std::vector<uint32_t>& lookup)
{
    const uint16_t entry = table[node];
    if (entry & HUFFMAN_CODER::kLeaf) {
        const uint32_t value = kLookupLeaf | depth | (uint32_t(entry & ~HUFFMAN_CODER::kLeaf) << 8);
        const uint32_t first = prefix << (bits - depth);
        std::fill(lookup.begin() + first, lookup.begin() + first + (1u << (bits - depth)), value);
        return;
    }
    if (depth == bits) {
        lookup[prefix] = node;
        return;
    }
    FillLookup(table, node + 1, depth + 1, prefix * 2, bits, lookup);
    FillLookup(table, entry, depth + 1, prefix * 2 + 1, bits, lookup);
}

} // namespace

void HUFFMAN_CODER::Clear()
{
    for (CODE& code : m_codes)
        code = CODE();
    m_canEncode = false;
    m_table.clear();
    m_lookup.clear();
}

bool HUFFMAN_CODER::Build(const uint8_t* bytes, uint32_t count)
{
    Clear();
    uint64_t counts[256] = {};
    uint8_t order[256];
    uint32_t distinct = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (counts[bytes[i]]++ == 0)
            order[distinct++] = bytes[i];

    std::vector<NODE> nodes;
    nodes.reserve(kMaxTableEntries);
    std::vector<int32_t> pending;
    for (uint32_t i = 0; i < distinct; ++i) {
        nodes.push_back({counts[order[i]], -1, -1, order[i]});
        pending.push_back(static_cast<int32_t>(i));
    }
    nodes.push_back({1, -1, -1, kEndSymbol});
    pending.push_back(static_cast<int32_t>(distinct));
    std::stable_sort(pending.begin(), pending.end(), [&nodes](int32_t a, int32_t b) {
        return nodes[a].weight < nodes[b].weight;
    });

    while (pending.size() > 1) {
        const int32_t a = pending[0];
        const int32_t b = pending[1];
        const uint64_t weight = nodes[a].weight + nodes[b].weight;
        nodes.push_back({weight, a, b, 0});
        pending.erase(pending.begin(), pending.begin() + 2);
        const auto place = std::find_if(pending.begin(), pending.end(), [&](int32_t n) {
            return nodes[n].weight >= weight;
        });
        pending.insert(place, static_cast<int32_t>(nodes.size() - 1));
    }

    const uint32_t leaves = distinct + 1;
    m_table.assign(2 * leaves - 1, 0);
    uint32_t codes[kSymbols][2] = {};
    uint32_t next = 0;
    if (!Walk(nodes, pending[0], 0, 0, m_table, next, codes)) {
        Clear();
        return false;
    }
    for (uint32_t s = 0; s < kSymbols; ++s)
        m_codes[s] = {codes[s][0], static_cast<uint8_t>(codes[s][1])};
    m_canEncode = true;
    BuildLookup();
    return true;
}

bool HUFFMAN_CODER::WriteTable(IO& stream) const
{
    bool good = stream.WriteShort(static_cast<int16_t>(m_table.size()));
    for (uint16_t entry : m_table)
        good = stream.WriteUShort(entry) && good;
    return good;
}

bool HUFFMAN_CODER::CheckTable() const
{
    bool seen[kSymbols] = {};
    uint32_t position = 0;
    return CheckSubtree(m_table, position, seen) && position == m_table.size() &&
           seen[kEndSymbol];
}

bool HUFFMAN_CODER::ReadTable(IO& stream)
{
    Clear();
    int16_t stored;
    if (!stream.ReadShort(stored))
        return false;
    const uint16_t count = static_cast<uint16_t>(stored);
    if (count == 0 || count > kMaxTableEntries)
        return false;
    m_table.resize(count);
    for (uint16_t& entry : m_table) {
        if (!stream.ReadUShort(entry)) {
            Clear();
            return false;
        }
    }
    if (!CheckTable()) {
        Clear();
        return false;
    }
    BuildLookup();
    return true;
}

void HUFFMAN_CODER::BuildLookup()
{
    m_lookup.clear();
    if (m_table[0] & kLeaf)
        return;
    constexpr uint32_t kMask = (1u << kLookupBits) - 1;
    std::vector<uint32_t> single(size_t(1) << kLookupBits);
    FillLookup(m_table, 0, 0, 0, kLookupBits, single);
    // A code short enough leaves room in the prefix for the next one; after
    // the end symbol nothing is decoded.
    m_lookup.resize(single.size());
    for (uint32_t prefix = 0; prefix <= kMask; ++prefix) {
        uint32_t entry = single[prefix];
        const uint32_t used = entry & kLookupBitsUsed;
        if ((entry & kLookupLeaf) && FirstSymbol(entry) != kEndSymbol && used < kLookupBits) {
            const uint32_t next = single[(prefix << used) & kMask];
            const uint32_t total = used + (next & kLookupBitsUsed);
            if ((next & kLookupLeaf) && total <= kLookupBits)
                entry = kLookupLeaf | kLookupPair | total | (FirstSymbol(entry) << 8) |
                        (FirstSymbol(next) << 17);
        }
        m_lookup[prefix] = entry;
    }
}

bool HUFFMAN_CODER::Encode(const uint8_t* bytes, IO& stream, uint32_t count) const
{
    if (!m_canEncode)
        return false;
    // Fewer than 32 bits wait in the low end of `pending`; a code of up to
    // 32 bits joins them without overflowing 64 bits.
    uint64_t pending = 0;
    uint32_t pendingBits = 0;
    bool good = true;
    auto put = [&](const CODE& code) {
        pending = (pending << code.length) | code.code;
        pendingBits += code.length;
        if (pendingBits >= 32) {
            pendingBits -= 32;
            good = stream.WriteLong(static_cast<int32_t>(static_cast<uint32_t>(pending >> pendingBits))) && good;
            pending &= (uint64_t(1) << pendingBits) - 1;
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        const CODE& code = m_codes[bytes[i]];
        if (code.length == 0)
            return false;
        put(code);
    }
    put(m_codes[kEndSymbol]);
    if (pendingBits)
        good = stream.WriteLong(static_cast<int32_t>(static_cast<uint32_t>(pending << (32 - pendingBits)))) && good;
    return good;
}

bool HUFFMAN_CODER::Decode(IO& stream, uint8_t* out, uint32_t& length) const
{
    if (m_table.empty())
        return false;
    const uint32_t capacity = length;
    // A table of one leaf is the empty block: its end symbol has no bits.
    if (m_table[0] & kLeaf) {
        length = 0;
        return true;
    }
    constexpr uint32_t kMask = (1u << kLookupBits) - 1;
    const uint16_t* table = m_table.data();
    const uint32_t* lookup = m_lookup.data();
    // The low `available` bits of `bits` are the bits not yet used (bits
    // above them are stale and always masked off). A word is read only when
    // the symbols being decoded need more bits than are available, so the
    // decoder never reads a word past the one that holds the end symbol.
    uint64_t bits = 0;
    uint32_t available = 0;
    uint32_t produced = 0;
    // Stores a decoded symbol: 0 go on, 1 the end symbol, 2 no room.
    auto put = [&](uint32_t symbol) {
        if (symbol == kEndSymbol)
            return 1;
        if (produced == capacity)
            return 2;
        out[produced++] = static_cast<uint8_t>(symbol);
        return 0;
    };
    int state = 0;
    for (;;) {
        // Codes that the lookup resolves, while a whole lookup's bits are at hand.
        uint32_t entry = 0;
        while (available >= kLookupBits) {
            entry = lookup[uint32_t(bits >> (available - kLookupBits)) & kMask];
            if (!(entry & kLookupLeaf))
                break;
            available -= entry & kLookupBitsUsed;
            if ((state = put(FirstSymbol(entry))) != 0)
                break;
            if ((entry & kLookupPair) && (state = put(SecondSymbol(entry))) != 0)
                break;
        }
        if (state == 0 && available < kLookupBits) {
            // The missing bits taken as zeros: codes no longer than the bits
            // at hand are the symbols; anything else lies deeper than them.
            entry = lookup[uint32_t(bits << (kLookupBits - available)) & kMask];
            if (!(entry & kLookupLeaf) || (entry & kLookupBitsUsed) > available) {
                uint32_t word;
                if (!stream.ReadULong(word))
                    return false;
                bits = (bits << 32) | word;
                available += 32;
                continue;
            }
            available -= entry & kLookupBitsUsed;
            state = put(FirstSymbol(entry));
            if (state == 0 && (entry & kLookupPair))
                state = put(SecondSymbol(entry));
        } else if (state == 0) {
            // A code longer than a lookup: on from the node it reached.
            available -= kLookupBits;
            uint32_t node = entry;
            while (!(table[node] & kLeaf)) {
                if (available == 0) {
                    uint32_t word;
                    if (!stream.ReadULong(word))
                        return false;
                    bits = word;
                    available = 32;
                }
                --available;
                node = (bits >> available) & 1 ? table[node] : node + 1;
            }
            state = put(table[node] & ~kLeaf);
        }
        if (state == 1) {
            length = produced;
            return true;
        }
        if (state == 2)
            return false;
    }
}
