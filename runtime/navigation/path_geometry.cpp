// A path's geometry and editing: sampling by the fraction of its length,
// the nearest fraction to a point, and the edits of its corners (see
// level_items.h).
//
// What always holds: `length` is the sum of the segment lengths as the
// last Recompute found it (a load keeps the stored value, a translation
// changes none); a sample never divides by a segment of no length (such
// segments neither add length nor stop a walk), so no answer is NaN; of a
// path's points only the selected point of a selected, shown path is
// shown. Main thread only, with the script lock held.
#include <algorithm>
#include <vector>

#include "runtime/navigation/level_items.h"

namespace {

// Where a walk along the corners stopped: the segment from point `index`
// to the next, `reached` the length walked to its end; `stopped` false
// when the walk passed the last point.
struct WALK {
    int32_t index = 0;
    float reached = 0.0f;
    bool stopped = false;
};

const qzsPoint3f& At(const qztArray<PLACEMENT_POINT*>& points, int32_t i) { return points[i]->position; }

// Accumulates the segment lengths from the first point and stops at the
// first segment whose end reaches the target distance. With `skipEmpty`
// the segments of two equal points are passed over.
WALK Walk(const qztArray<PLACEMENT_POINT*>& points, float target, bool skipEmpty)
{
    WALK walk;
    for (int32_t i = 0; i + 1 < points.size(); ++i) {
        const qzsPoint3f& a = At(points, i);
        const qzsPoint3f& b = At(points, i + 1);
        if (skipEmpty && a == b)
            continue;
        walk.reached += (a - b).norm();
        if (target <= walk.reached) {
            walk.index = i;
            walk.stopped = true;
            return walk;
        }
    }
    walk.index = points.size() - 1;
    return walk;
}

// The point on the segment where the walk stopped at the target distance.
qzsPoint3f Interpolate(const qztArray<PLACEMENT_POINT*>& points, const WALK& walk, float target)
{
    const qzsPoint3f& a = At(points, walk.index);
    const qzsPoint3f s = At(points, walk.index + 1) - a;
    return a + s * (1.0f - (walk.reached - target) / s.norm());
}

// The start of both samples: false without points. Otherwise `out` is the
// first point for a path of no length, the last one for a walk that
// passes it; `walk.stopped` says the walk stopped at `target` on a segment.
bool Reach(const qztArray<PLACEMENT_POINT*>& points, float length, float t, WALK& walk, float& target,
           qzsPoint3f& out)
{
    if (points.size() == 0)
        return false;
    walk = WALK();
    if (length == 0.0f) {
        out = At(points, 0);
        return true;
    }
    target = std::clamp(t, 0.0f, 1.0f) * length;
    walk = Walk(points, target, true);
    if (!walk.stopped)
        out = At(points, points.size() - 1);
    return true;
}

} // namespace

// ---- sampling

bool PATH::GetPositionAt(float t, qzsPoint3f& out) const
{
    WALK walk;
    float target = 0.0f;
    if (!Reach(points, length, t, walk, target, out))
        return false;
    if (walk.stopped)
        out = Interpolate(points, walk, target);
    return true;
}

bool PATH::GetOffsetPositionAt(qzsPoint3f& out, float t, const float offsets[2]) const
{
    WALK walk;
    float target = 0.0f;
    if (!Reach(points, length, t, walk, target, out))
        return false;
    if (!walk.stopped)
        return true;  // the first or last point, without offset
    qzsPoint3f d = At(points, walk.index + 1) - At(points, walk.index);
    d.normalize();
    // d x (1, 0, 0) and d x (0, 0, 1): the second is horizontal, sideways.
    const qzsPoint3f across(0.0f, d.z, -d.y);
    const qzsPoint3f sideways(d.y, -d.x, 0.0f);
    out = Interpolate(points, walk, target) + across * offsets[0] + sideways * offsets[1];
    return true;
}

bool PATH::GetSegmentAt(float t, int32_t& index) const
{
    if (points.size() == 0)
        return false;
    if (length == 0.0f) {
        index = 0;
        return true;
    }
    index = Walk(points, std::clamp(t, 0.0f, 1.0f) * length, false).index;
    return true;
}

float PATH::GetNearestParam(const qzsPoint3f& q) const
{
    if (points.size() == 0 || length == 0.0f)
        return 0.0f;
    float best = 0.0f;
    float bestDistance = (q - At(points, 0)).norm2();
    float before = 0.0f;
    for (int32_t i = 0; i + 1 < points.size(); ++i) {
        const qzsPoint3f& a = At(points, i);
        const qzsPoint3f s = At(points, i + 1) - a;
        const float s2 = s.norm2();
        const float u = s2 > 0.0f ? std::clamp(((q - a) * s) / s2, 0.0f, 1.0f) : 0.0f;
        const qzsPoint3f c = a + s * u;
        const float distance = (q - c).norm2();
        if (distance < bestDistance) {
            bestDistance = distance;
            best = (before + (c - a).norm()) / length;
        }
        before += s.norm();
    }
    return best;
}

// ---- editing

void PATH::Recompute()
{
    length = 0.0f;
    if (points.size() == 0)
        return;
    qzsPoint3f min = At(points, 0), max = min;
    for (int32_t i = 0; i < points.size(); ++i) {
        if (i + 1 < points.size())
            length += (At(points, i) - At(points, i + 1)).norm();
        ExtendBounds(At(points, i), min, max);
    }
    display.SetBounds(min, max);
    for (int32_t i = 0; i < points.size(); ++i)
        points[i]->SetHidden(true);
    ShowSelectedPoint(true);
}

void PATH::ShowSelectedPoint(bool withSelection)
{
    if (selectedIndex < 0 || selectedIndex >= points.size())
        return;
    PLACEMENT_POINT* point = points[selectedIndex];
    point->SetHidden(selected ? hidden != 0 : true);
    if (withSelection)
        point->SetSelected(selected != 0);
}

void PATH::SelectPoint(int32_t index)
{
    selectedIndex = index;
    if (selectedIndex > points.size() - 1)
        selectedIndex = points.size() - 1;
    if (selectedIndex < 0)
        selectedIndex = 0;
    for (int32_t i = 0; i < points.size(); ++i)
        points[i]->SetHidden(true);
    ShowSelectedPoint(false);
}

void PATH::AddPoint(PLACEMENT_POINT* point)
{
    displayDirty = 1;
    if (points.size() == 0) {
        if (points.add(point) < 0)
            return;  // the point is dropped
        selectedIndex = 0;
        SelectPoint(0);
        point->SetScene(scene);
        Recompute();
        return;
    }
    if (selectedIndex >= points.size())
        selectedIndex = 0;
    if (selectedIndex >= 0 && At(points, selectedIndex) == point->position)
        return;  // a corner on the selected one adds nothing
    // After the selection (a damaged stored index below -1 counts as none).
    const int32_t at = std::max(selectedIndex, -1) + 1;
    point->SetScene(scene);
    if (points.insert(at, &point, 1) < 0)
        return;  // the point is dropped
    selectedIndex = at;
    SelectPoint(selectedIndex);
    Recompute();
}

void PATH::DeleteSelectedPoint()
{
    if (selectedIndex < 0 || selectedIndex >= points.size())
        return;
    PLACEMENT_POINT* point = points[selectedIndex];
    point->SetHidden(true);
    point->SetScene(nullptr);
    points.removeAt(selectedIndex);
    SelectPoint(selectedIndex - 1);
    displayDirty = 1;
    Recompute();
}

void PATH::MoveSelectedPoint(const qzsPoint3f& p)
{
    if (selectedIndex < 0 || selectedIndex >= points.size())
        return;
    points[selectedIndex]->SetPosition(p);
    displayDirty = 1;
    Recompute();
}

void PATH::ClearPoints()
{
    for (int32_t i = 0; i < points.size(); ++i)
        points[i]->SetHidden(true);
    points.clear();
    length = 0.0f;
}

void PATH::CopyPoints(const PATH& other)
{
    // Read first: the other path may be this one.
    const std::vector<PLACEMENT_POINT*> corners(other.points.begin(), other.points.end());
    ClearPoints();
    for (PLACEMENT_POINT* point : corners)
        AddPoint(point);
}

void PATH::TranslatePoints(const qzsPoint3f& v)
{
    for (int32_t i = 0; i < points.size(); ++i)
        points[i]->SetPosition(At(points, i) + v);
    // The ribbon follows its corners.
    displayDirty = 1;
}
