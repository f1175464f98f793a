// Fuzz target: the pathway file reader. The first byte chooses whether the
// rest is read by a new pathway itself or inside an object-graph reference
// naming the class; what loads must name only its own waypoints (edges,
// link lists, table entries), hold no self edge or repeated pair, write
// back bytes that load into the same network, and, when small, survive a
// precalculation (every next hop then an edge) and a simplification in an
// empty world. The arena runs in its stress mode; after each input every
// arena object is gone again.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/navigation/pathway.h"
#include "runtime/physics/physic_zant.h"
#include "runtime/script/objects/class_registration.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

// Networks up to this size are precalculated and simplified too.
constexpr int32_t kSmallNetwork = 48;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckLinks(const PATHWAY& net)
{
    const int32_t n = net.waypoints.size();
    std::set<std::pair<int, int>> pairs;
    std::vector<int32_t> out(size_t(n), 0), in(size_t(n), 0);
    for (const PATHWAY_EDGE& e : net.edges) {
        Check(e.from < n && e.to < n && e.from != e.to);
        Check(pairs.insert({e.from, e.to}).second);
        ++out[e.from];
        ++in[e.to];
    }
    for (int32_t i = 0; i < n; ++i) {
        const WAYPOINT& w = net.waypoints[i];
        Check(w.successors.size() == out[size_t(i)] && w.predecessors.size() == in[size_t(i)]);
        for (uint16_t s : w.successors)
            Check(pairs.count({i, s}) == 1);
        for (uint16_t p : w.predecessors)
            Check(pairs.count({p, i}) == 1);
    }
    if (net.table)
        for (size_t k = 0; k < size_t(n) * size_t(n); ++k)
            Check(net.table[k] == PATHWAY::kNoRoute || net.table[k] < n);
}

std::vector<uint8_t> Written(const PATHWAY& net)
{
    IO_MEM out;
    Check(net.Write(out));
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetSize());
}

void Exercise(FIRST_REFERENCE_DATA& held)
{
    auto* net = static_cast<PATHWAY*>(held.value.GetObject());
    CheckLinks(*net);
    const std::vector<uint8_t> bytes = Written(*net);
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    Check(net->Load(in, nullptr) == net);
    Check(Written(*net) == bytes);
    if (net->waypoints.size() > kSmallNetwork)
        return;
    net->Unlock();
    net->PrecalcRoutes();
    CheckLinks(*net);
    const int32_t n = net->waypoints.size();
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b) {
            const uint16_t hop = net->NextHop(a, b);
            Check(a != b || hop == PATHWAY::kNoRoute);
            Check(hop == PATHWAY::kNoRoute || net->FindEdge(uint16_t(a), hop) >= 0);
        }
    net->Unlock();
    PHYSIC_ZANT world;
    net->radius = 20.0f;
    net->Simplify(&world);
    CheckLinks(*net);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (StartStressedPrograms(), true);
    (void)started;
    if (size == 0 || size > 1 << 16)
        return 0;
    const CLASS_REGISTRATION* registration = FindClassRegistration("PATHWAY");
    Check(registration && registration->create);
    {
        FIRST_REFERENCE_DATA held;
        if (LoadClassRecord(registration, data + 1, size - 1, (data[0] & 1) != 0, held))
            Exercise(held);
    }
    EndSavedObjectInput();
    return 0;
}
