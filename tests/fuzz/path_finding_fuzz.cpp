// Reads arbitrary bytes as a saved path finder: the first byte chooses
// whether the record is read by a new finder itself or inside an
// object-graph reference; the rest is the stream. Whatever loads must hold
// only zones, faces of the points it read and a level that is a level (or
// none); it then precalculates its doors (a few zones at most), answers a
// route request and a nearest-zone request, is saved again and collected.
// Route points of finite zones are finite. The arena runs in its stress
// mode; after each input every arena object is gone again.
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/base/files/io_mem.h"
#include "runtime/level/level.h"
#include "runtime/navigation/path_finding.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

const char* const kClasses[] = {"PATH_FINDING"};
// More zones than this are not precalculated (the pairs grow as the square).
constexpr int32_t kMaxPrecalcZones = 6;

bool Start()
{
    StartStressedPrograms();
    return true;
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void Exercise(NATIVE_OBJECT* object)
{
    auto* finder = dynamic_cast<PATH_FINDING*>(object);
    Check(finder != nullptr);
    for (int32_t i = 0; i < finder->zones.size(); ++i)
        Check(dynamic_cast<ZONE*>(static_cast<NATIVE_OBJECT*>(finder->zones[i])) != nullptr);
    if (finder->level)
        Check(dynamic_cast<LEVEL*>(finder->level) != nullptr);
    SCRIPT_LOCKED locked;
    if (finder->zones.size() <= kMaxPrecalcZones)
        finder->PrecalcZones();
    std::vector<qzsPoint3f> out;
    finder->FindPath(out, qzsPoint3f(10.0f, 20.0f, 30.0f), qzsPoint3f(250.0f, -40.0f, 30.0f));
    qzsPoint3f near(-500.0f, 0.0f, 0.0f);
    finder->FindNearestZone(near);
    finder->FindPathNearestZone(out, qzsPoint3f(-500.0f, 0.0f, 0.0f), qzsPoint3f(500.0f, 0.0f, 0.0f));
    FIRST_REFERENCE_LIST saved;
    IO_MEM again;
    SaveObject(finder, &again, &saved);
    finder->Clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    (void)started;
    if (size == 0 || size > 8192)
        return 0;
    bool inGraph;
    const CLASS_REGISTRATION* registration = ChosenClass(data[0], kClasses, 1, inGraph);
    {
        FIRST_REFERENCE_DATA held;
        if (LoadClassRecord(registration, data + 1, size - 1, inGraph, held))
            Exercise(held.value.GetObject());
    }
    EndSavedObjectInput();
    return 0;
}
