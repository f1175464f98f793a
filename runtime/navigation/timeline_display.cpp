// A timeline as the author sees it: its rail as an upright quad 200 high
// and, while selected, a thin wedge from each end of the rail to the
// position each of its paths gives there, drawn through the level items'
// display (item_display.h).
//
// What always holds: the display is made on the first showing with a
// renderer and stays under the timeline's node; the fill writes the mesh
// only while `displayDirty` is set, under the script lock; the drawn
// triangles are the rail's two and two per wedge drawn, from the first.
#include "runtime/navigation/level_items.h"

namespace {

// 16 x 16 texels, bytes blue, green, red, alpha.
constexpr const char* kTimelineTexture = "TIMELINE_DEFAULT_TEXTURE";
constexpr int32_t kTimelineTextureSide = 16;
constexpr uint8_t kTimelineTexel[4] = {0x7F, 0xFF, 0xFF, 0xFF};

constexpr float kTimelineMadeOpacity = 1.0f;
constexpr float kTimelineSelectedOpacity = 1.0f;
constexpr float kTimelineUnselectedOpacity = 0.1f;

// The rail and two wedges: 4 + 6 + 6 vertices, 6 + 6 + 6 indices.
constexpr int32_t kVertices = 16;
constexpr int32_t kIndices = 18;
const qzsPoint3f kRailHalfHeight(0.0f, 0.0f, 100.0f);
const qzsPoint3f kWedgeHalfHeight(0.0f, 0.0f, 10.0f);
constexpr float kRailTexCoord = 0.2f;
constexpr float kWedgeTexCoord = 0.7f;

// Where the path puts the camera (or target) at that fraction; the rail's
// end itself when the path has no points.
qzsPoint3f PathPoint(const PATH& path, float t, const qzsPoint3f& otherwise)
{
    qzsPoint3f at = otherwise;
    path.GetPositionAt(t, at);
    return at;
}

} // namespace

void TIMELINE::SetHidden(bool on)
{
    DISPLAYABLE::SetHidden(on);
    if (!qzGetGfxHandle() || hidden || display.IsMade())
        return;
    const ITEM_DISPLAY::LOOK look = {
        BorderedTexture(kTimelineTexture, kTimelineTextureSide, kTimelineTexel, kTimelineTexel), kTimelineMadeOpacity,
        false};
    display.Make(node.get(), this, FillDisplayMesh, look);
    // The stored rail's bounds; whether a rail was ever set stays as it was.
    const uint8_t wasSet = segmentSet;
    SetSegment(segmentStart, segmentEnd);
    segmentSet = wasSet;
}

bool TIMELINE::SetSelected(bool on)
{
    selected = on;
    displayDirty = 1;
    return on;
}

bool TIMELINE::FillDisplayMesh(qzcObject* object) { return FillItemDisplay<TIMELINE>(object, FillDisplay); }

bool TIMELINE::FillDisplay(TIMELINE& timeline, qzcMeshDynamic& mesh)
{
    if (!timeline.displayDirty)
        return true;
    NATIVE_CALL_MARK mark(timeline);
    timeline.displayDirty = 0;
    MESH_WRITER out;
    if (!out.Open(mesh, MESH_WRITER::kPositions | MESH_WRITER::kTexCoords | MESH_WRITER::kIndices, kVertices,
                  kIndices))
        return true;
    const qzsPoint3f& a = timeline.segmentStart;
    const qzsPoint3f& b = timeline.segmentEnd;
    const qzsPoint3f rail[4] = {a - kRailHalfHeight, a + kRailHalfHeight, b - kRailHalfHeight, b + kRailHalfHeight};
    for (int32_t k = 0; k < 4; ++k) {
        out.Position(k, rail[k]);
        out.TexCoord(k, kRailTexCoord, kRailTexCoord);
    }
    out.Triangle(0, 1, 2);
    out.Triangle(3, 1, 2);
    int32_t next = 4;
    int32_t triangles = 2;
    const auto wedges = [&](const PATH* path, const float times[2]) {
        if (!path || !timeline.selected)
            return;
        const qzsPoint3f corners[6] = {a - kWedgeHalfHeight, a + kWedgeHalfHeight, PathPoint(*path, times[0], a),
                                       b - kWedgeHalfHeight, b + kWedgeHalfHeight, PathPoint(*path, times[1], b)};
        for (int32_t k = 0; k < 6; ++k) {
            out.Position(next + k, corners[k]);
            out.TexCoord(next + k, kWedgeTexCoord, kWedgeTexCoord);
        }
        out.Triangle(next, next + 1, next + 2);
        out.Triangle(next + 3, next + 4, next + 5);
        next += 6;
        triangles += 2;
    };
    wedges(timeline.cameraPath, timeline.pathTimes);
    wedges(timeline.targetPath, timeline.targetPathTimes);
    // The vertices and indices not drawn are written too (the first
    // vertex, empty triangles), so the buffers hold nothing stale.
    for (int32_t k = next; k < kVertices; ++k) {
        out.Position(k, rail[0]);
        out.TexCoord(k, kRailTexCoord, kRailTexCoord);
    }
    for (int32_t t = triangles; t < kIndices / 3; ++t)
        out.Triangle(0, 0, 0);
    mesh.SetDrawInterval(0, triangles);
    timeline.display.Material()->SetOpacity(timeline.selected ? kTimelineSelectedOpacity : kTimelineUnselectedOpacity);
    return true;
}
