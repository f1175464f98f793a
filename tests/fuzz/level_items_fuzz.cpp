// Reads arbitrary bytes as saved level items: the first byte chooses the
// class (placement point, path, timeline, zone) and whether the record is read by
// a new item itself or inside an object-graph reference of that class; the
// rest is the stream. Whatever loads is moved, turned, saved again and
// collected: its parent, points and paths must be items of their classes
// (a timeline's paths may be none), a zone's child zones and door zones
// zones. A path is sampled and edited, a timeline evaluated and a zone
// delivers its loaded lists: positions of finite corners stay finite.
// The arena runs in its stress mode; after each input every arena object is
// gone again.
#include <cmath>
#include <cstdint>

#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/navigation/level_items.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/objects/scriptable.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/fuzz/script_fuzz_support.h"

namespace {

const char* const kClasses[] = {"PLACEMENT_POINT", "PATH", "TIMELINE", "ZONE"};
constexpr uint32_t kClassCount = sizeof kClasses / sizeof kClasses[0];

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

bool Finite(const qzsPoint3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Samples and edits a loaded path: with finite corners and a length the
// corners give, every position is finite.
void Sample(PATH& path)
{
    bool finite = true;
    for (int32_t i = 0; i < path.points.size(); ++i)
        finite = finite && Finite(path.points[i]->position);
    path.Recompute();
    finite = finite && std::isfinite(path.length);
    const float offsets[2] = {3.0f, -4.0f};
    for (float t : {-1.0f, 0.0f, 0.3f, 1.0f, 2.0f}) {
        qzsPoint3f at, off;
        int32_t segment;
        if (path.GetPositionAt(t, at))
            Check(!finite || Finite(at));
        if (path.GetOffsetPositionAt(off, t, offsets))
            Check(!finite || Finite(off));
        if (path.GetSegmentAt(t, segment))
            Check(segment >= 0 && segment < path.points.size());
    }
    const float nearest = path.GetNearestParam(qzsPoint3f(1.0f, 1.0f, 1.0f));
    Check(!finite || (nearest >= 0.0f && nearest <= 1.0f + 1e-4f));
    path.SelectPoint(path.selectedIndex + 1);
    path.DeleteSelectedPoint();
    path.CopyPoints(path);
}

// Every link of a loaded item names an item of the class it must have.
void Exercise(NATIVE_OBJECT* object)
{
    auto* item = dynamic_cast<HIERARCHY*>(object);
    Check(item != nullptr);
    if (HIERARCHY* parent = item->GetParent())
        Check(dynamic_cast<HIERARCHY*>(static_cast<NATIVE_OBJECT*>(parent)) != nullptr);
    if (auto* path = dynamic_cast<PATH*>(item)) {
        for (int32_t i = 0; i < path->points.size(); ++i)
            Check(dynamic_cast<PLACEMENT_POINT*>(static_cast<NATIVE_OBJECT*>(path->points[i])) != nullptr);
        Sample(*path);
    }
    if (auto* timeline = dynamic_cast<TIMELINE*>(item)) {
        // A record without its data part leaves the paths none, as new.
        Check(!timeline->cameraPath || dynamic_cast<PATH*>(static_cast<NATIVE_OBJECT*>(timeline->cameraPath)));
        Check(!timeline->targetPath || dynamic_cast<PATH*>(static_cast<NATIVE_OBJECT*>(timeline->targetPath)));
        qzsPoint3f camera, target;
        float fov = 0.0f;
        timeline->Evaluate(qzsPoint3f(10.0f, 20.0f, 30.0f), camera, target, fov);
        const float t = timeline->ParamOf(qzsPoint3f(-5.0f, 0.0f, 1.0f));
        Check(!Finite(timeline->segmentStart) || !Finite(timeline->segmentEnd) || (t >= 0.0f && t <= 1.0f));
    }
    if (auto* zone = dynamic_cast<ZONE*>(item)) {
        const auto isZone = [](ZONE* z) { return dynamic_cast<ZONE*>(static_cast<NATIVE_OBJECT*>(z)) != nullptr; };
        for (int32_t i = 0; i < zone->childZones.size(); ++i)
            Check(isZone(zone->childZones[i]));
        for (int32_t i = 0; i < zone->doors.size(); ++i) {
            Check(!zone->doors[i]->owner || isZone(zone->doors[i]->owner));
            Check(!zone->doors[i]->target || isZone(zone->doors[i]->target));
        }
        Check(zone->depth >= ZONE::kMinDepth);
        Check(zone->planes.size() == (zone->points.size() < 3 ? 0 : zone->points.size() + 2));
        FACE_LIST faces;
        zone->BuildFaces(faces);
        faces.Free();
        float t;
        zone->IntersectSegment(qzsPoint3f(0.0f, 0.0f, 100.0f), qzsPoint3f(0.0f, 0.0f, -200.0f), t);
        // The loaded found and inside lists, delivered: both end consistent.
        SCRIPT_LOCKED locked;
        zone->UpdateEvents();
        Check(zone->foundList.size() == 0);
    }
    SCRIPT_LOCKED locked;
    item->Translate(qzsPoint3f(1.0f, 2.0f, 3.0f));
    qzsPoint3f pivot;
    if (item->GetPivot(pivot))
        item->Rotate(pivot, 0.5f, -0.25f);
    item->SetHidden(false);
    item->SetSelected(true);
    FIRST_REFERENCE_LIST saved;
    IO_MEM out;
    SaveObject(item, &out, &saved);  // a user value may be one no save holds
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = Start();
    (void)started;
    if (size == 0 || size > 8192)
        return 0;
    bool inGraph;
    const CLASS_REGISTRATION* registration = ChosenClass(data[0], kClasses, kClassCount, inGraph);
    {
        FIRST_REFERENCE_DATA held;
        if (LoadClassRecord(registration, data + 1, size - 1, inGraph, held))
            Exercise(held.value.GetObject());
    }
    EndSavedObjectInput();
    return 0;
}
