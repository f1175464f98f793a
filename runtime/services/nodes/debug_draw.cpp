// Debug drawing into the active scene's debug lines (see debug_draw.h).
#include "runtime/services/nodes/debug_draw.h"

#include <atomic>
#include <vector>

#include "engine/scene/nodes/lines.h"
#include "runtime/services/game/game_services.h"

namespace {

// Overrides where shapes are drawn. Each drawing function asks ActiveLines for its target when it
// is called and keeps no pointer afterwards; the cross and the polyline only build point pairs and
// pass them to DebugDrawLines.
std::atomic<DEBUG_LINES_SOURCE> g_source{nullptr};

// The colours the helpers pick themselves.
const qzsColor32 kGreen(0.0f, 1.0f, 0.0f, 0.0f);
const qzsColor32 kWhite(1.0f, 1.0f, 1.0f, 1.0f);

qzcLines* ActiveLines()
{
    // The pointer is loaded once, so the one tested is the one called even if the source is
    // replaced in between. A source that answers null means no drawing; the active scene is not
    // tried instead.
    if (const DEBUG_LINES_SOURCE source = g_source.load())
        return source();
    GAME_SERVICES* engine = GetGameServices();
    return engine ? engine->GetActiveDebugLines() : nullptr;
}

void AddSphere(qzcLines& lines, const qzsSphere& sphere, const qzsColor32& colour)
{
    // A count of 0 recolours every segment of the entry.
    lines.UpdateLinesColor(lines.AddSphere(sphere), qzsColor8(colour), 0);
}

} // namespace

void SetDebugLinesSource(DEBUG_LINES_SOURCE source) { g_source.store(source); }

void DebugDrawLines(const qzsPoint3f* points, int32_t count, const qzsColor32& colour)
{
    if (qzcLines* lines = ActiveLines())
        lines->AddLines(points, count, qzsColor8(colour));
}

void DebugDrawCross(const qzsPoint3f& point, float size)
{
    const qzsPoint3f points[6] = {
        point - qzsPoint3f(size, 0.0f, 0.0f), point + qzsPoint3f(size, 0.0f, 0.0f),
        point - qzsPoint3f(0.0f, size, 0.0f), point + qzsPoint3f(0.0f, size, 0.0f),
        point - qzsPoint3f(0.0f, 0.0f, size), point + qzsPoint3f(0.0f, 0.0f, size),
    };
    // The 3 counts segments, not points: the six points form three pairs.
    DebugDrawLines(points, 3, kGreen);
}

void DebugDrawSphere(const qzsSphere& sphere, const qzsColor32& colour)
{
    if (qzcLines* lines = ActiveLines())
        AddSphere(*lines, sphere, colour);
}

void DebugDrawPolyline(const qzsPoint3f* points, int32_t count)
{
    // Above INT32_MAX / 2 the number of points, twice the count, would no longer fit an int32_t.
    if (!points || count <= 0 || count > INT32_MAX / 2)
        return;
    std::vector<qzsPoint3f> pairs;
    pairs.reserve(size_t(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        pairs.push_back(points[i]);
        // The remainder closes the loop: three points give the pairs 0-1, 1-2 and 2-0, and a
        // single point is paired with itself.
        pairs.push_back(points[(i + 1) % count]);
    }
    DebugDrawLines(pairs.data(), count, kGreen);
}

void DebugDrawAxes(const qzsMatrix3x4& matrix, float length)
{
    qzcLines* lines = ActiveLines();
    if (!lines)
        return;
    const qzsPoint3f o = matrix.o();
    const qzsColor8 colours[3] = {qzsColor8(255, 0, 0, 255), qzsColor8(0, 255, 0, 255), qzsColor8(0, 0, 255, 255)};
    // The axis number picks both the matrix row and its colour. Rows are not normalised, so a
    // scaled matrix draws scaled axes.
    for (int32_t axis = 0; axis < 3; ++axis)
        lines->AddLine(o, o + matrix.getRow(axis) * length, colours[axis]);
}
