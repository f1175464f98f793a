// The pathway file, all values little-endian: "PION", the waypoint count
// (u16), each waypoint's x, y, z (f32) and keep mark (u8); "EGDE", the edge
// count (u32), each edge's from and to (u16); and, only while the pathway
// is locked, "HTAP" and the count x count next-hop table (u16, row-major).
// Also the files under the data root's "/EXTDataLevel/" that the level's
// `_SavePathway` and `_LoadPathway` name.
//
// What always holds: a file is outside input. The whole file is read and
// checked before the network changes: edge ends must name waypoints, table
// entries must name waypoints or be kNoRoute, and the table is read only as
// far as the file holds it (its block grows as the bytes arrive, never to
// a size the file only claims). A refused file leaves the network, its
// lock and its selection as they were, and is named in one line with the
// broken rule. The tags are not checked, and a
// count above kMaxWaypoints (negative as a signed 16-bit number) loads no
// waypoints, as files have always been read.
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "runtime/base/files/io_file.h"
#include "runtime/services/debug/debug_output.h"
#include "runtime/services/game/game_services.h"
#include "runtime/services/names/native_file_names.h"
#include "runtime/navigation/pathway.h"
#include "runtime/script/natives/core_natives_support.h"

namespace {

// Table entries read at a time.
constexpr size_t kTableChunk = 1 << 16;

// What a file holds, read and checked before the pathway changes.
struct PATHWAY_FILE {
    std::vector<qzsPoint3f> positions;
    std::vector<uint8_t> keep;
    std::vector<PATHWAY_EDGE> edges;
    uint16_t* table = nullptr;  // engine memory, handed to the pathway
    bool hasTable = false;

    PATHWAY_FILE() = default;
    PATHWAY_FILE(const PATHWAY_FILE&) = delete;
    PATHWAY_FILE& operator=(const PATHWAY_FILE&) = delete;
    ~PATHWAY_FILE() { qzFree(table); }
};

// "Pathway file refused: SOURCE (WHY)".
bool Refuse(const std::string& source, const char* why)
{
    DebugPrint(("Pathway file refused: " + source + " (" + why + ")\n").c_str());
    return false;
}

// The count x count entries, each a waypoint or kNoRoute.
bool ReadTable(IO& io, size_t count, PATHWAY_FILE& file, const std::string& source)
{
    const size_t total = count * count;
    size_t capacity = 0;
    for (size_t done = 0; done < total;) {
        const size_t n = total - done < kTableChunk ? total - done : kTableChunk;
        if (done + n > capacity) {
            capacity = capacity * 2 > done + n ? capacity * 2 : done + n;
            capacity = capacity < total ? capacity : total;
            auto* grown = static_cast<uint16_t*>(qzRealloc(file.table, capacity * sizeof(uint16_t)));
            if (!grown)
                return Refuse(source, "not enough memory for the next-hop table");
            file.table = grown;
        }
        if (!ReadExactly(io, file.table + done, uint32_t(n * sizeof(uint16_t))))
            return Refuse(source, "the next-hop table is cut short");
        for (size_t k = done; k < done + n; ++k)
            if (file.table[k] != PATHWAY::kNoRoute && file.table[k] >= count)
                return Refuse(source, "a next-hop entry names no waypoint");
        done += n;
    }
    if (!file.table)  // an empty network's table still locks it
        file.table = static_cast<uint16_t*>(qzMalloc(sizeof(uint16_t)));
    if (!file.table)
        return Refuse(source, "not enough memory for the next-hop table");
    file.hasTable = true;
    return true;
}

bool ReadFile(IO& io, PATHWAY_FILE& file, const std::string& source)
{
    uint32_t tag;
    int16_t signedCount;
    if (!io.ReadULong(tag) || !io.ReadShort(signedCount))
        return Refuse(source, "the waypoint count is missing");
    const size_t count = signedCount < 0 ? 0 : size_t(signedCount);
    for (size_t i = 0; i < count; ++i) {
        qzsPoint3f p;
        bool keep;
        if (!io.ReadFloat(p.x) || !io.ReadFloat(p.y) || !io.ReadFloat(p.z) || !io.ReadBool(keep))
            return Refuse(source, "a waypoint is cut short");
        file.positions.push_back(p);
        file.keep.push_back(keep ? 1 : 0);
    }
    uint32_t edgeCount;
    if (!io.ReadULong(tag) || !io.ReadULong(edgeCount))
        return Refuse(source, "the edge count is missing");
    // The list grows as edges arrive: a count the file does not hold ends
    // at the first missing edge.
    for (uint32_t e = 0; e < edgeCount; ++e) {
        PATHWAY_EDGE edge;
        if (!io.ReadUShort(edge.from) || !io.ReadUShort(edge.to))
            return Refuse(source, "an edge is cut short");
        if (edge.from >= count || edge.to >= count)
            return Refuse(source, "an edge end names no waypoint");
        file.edges.push_back(edge);
    }
    // A file that ends after its edges has no table.
    if (!io.ReadULong(tag) || tag != PATHWAY::kTagTable)
        return true;
    return ReadTable(io, count, file, source);
}

// Swaps two arrays' contents; arrays are movable as bytes.
template <class T>
void SwapArrays(qztArray<T>& a, qztArray<T>& b)
{
    unsigned char bytes[sizeof(qztArray<T>)];
    std::memcpy(bytes, static_cast<void*>(&a), sizeof bytes);
    std::memcpy(static_cast<void*>(&a), static_cast<void*>(&b), sizeof bytes);
    std::memcpy(static_cast<void*>(&b), bytes, sizeof bytes);
}

} // namespace

bool PATHWAY::Write(IO& io) const
{
    const int32_t count = waypoints.size();
    bool good = io.WriteULong(kTagWaypoints) && io.WriteUShort(uint16_t(count));
    for (int32_t i = 0; good && i < count; ++i) {
        const WAYPOINT& w = waypoints[i];
        good = io.WriteFloat(w.position.x) && io.WriteFloat(w.position.y) && io.WriteFloat(w.position.z) &&
               io.WriteUChar(w.keep);
    }
    good = good && io.WriteULong(kTagEdges) && io.WriteULong(uint32_t(edges.size()));
    for (int32_t e = 0; good && e < edges.size(); ++e)
        good = io.WriteUShort(edges[e].from) && io.WriteUShort(edges[e].to);
    if (good && table) {
        good = io.WriteULong(kTagTable);
        // Row by row: a whole table may pass the 32-bit size of one block.
        for (int32_t a = 0; good && a < count; ++a)
            good = io.WriteBlock(table + size_t(a) * size_t(count), uint32_t(count) * sizeof(uint16_t));
    }
    return good;
}

bool PATHWAY::Save(IO& io, FIRST_REFERENCE_LIST*)
{
    // A file may end after its edges; a record inside a graph may not.
    return Write(io) && (table || io.WriteULong(0));
}

NATIVE_OBJECT* PATHWAY::Load(IO& io, VM_THREAD*) { return LoadFrom(io, "a saved pathway"); }

NATIVE_OBJECT* PATHWAY::LoadFrom(IO& io, const std::string& source)
{
    PATHWAY_FILE file;
    if (!ReadFile(io, file, source))
        return nullptr;
    // The new network is built beside the old one, which it replaces only
    // once every array is made.
    qztArray<WAYPOINT> newWaypoints;
    qztArray<PATHWAY_EDGE> newEdges;
    const int32_t count = int32_t(file.positions.size());
    if (newWaypoints.prepareCount(count) < 0) {
        Refuse(source, "not enough memory for the waypoints");
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i) {
        newWaypoints[i].position = file.positions[size_t(i)];
        newWaypoints[i].keep = file.keep[size_t(i)];
    }
    // AddEdge's rule: self edges and repeated pairs are dropped.
    std::unordered_set<uint32_t> seen;
    for (const PATHWAY_EDGE& edge : file.edges) {
        if (edge.from == edge.to || !seen.insert((uint32_t(edge.from) << 16) | edge.to).second)
            continue;
        if (newEdges.add(edge) < 0 || newWaypoints[edge.from].successors.add(edge.to) < 0 ||
            newWaypoints[edge.to].predecessors.add(edge.from) < 0) {
            Refuse(source, "not enough memory for the edges");
            return nullptr;
        }
    }
    SwapArrays(waypoints, newWaypoints);
    SwapArrays(edges, newEdges);
    edgesClean = 0;
    Unlock();
    if (file.hasTable) {
        table = file.table;
        file.table = nullptr;
    }
    return this;
}

bool PATHWAY::SaveFile(const std::string& name, const char* native) const
{
    if (!IsAcceptedDataName(name, native, 0, PATHWAY::kMaxFileName))
        return false;
    const std::string path = std::string(GetDataRoot()) + kFolder + name;
    auto* self = const_cast<PATHWAY*>(this);
    return core_natives::SaveReplacing(self, native, path, true, [&](IO_FILE& out) { return Write(out); });
}

bool PATHWAY::LoadFile(const std::string& name, const char* native)
{
    if (!IsAcceptedDataName(name, native, 0, PATHWAY::kMaxFileName))
        return false;
    const std::string path = std::string(GetDataRoot()) + kFolder + name;
    IO_FILE in(path.c_str(), false);
    if (!in.IsOpen()) {
        DebugPrint((std::string(native) + ": cannot read \"" + path + "\"\n").c_str());
        return false;
    }
    return LoadFrom(in, path) != nullptr;
}
