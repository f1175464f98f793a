// A zone as the author sees it: its display (the volume drawn as a prism
// through an engine dynamic mesh, see item_display.h), its description and
// the text of its points for the editor.
//
// What always holds: the display is made on the zone's first showing with
// a renderer and then only linked and unlinked; the fill writes the mesh
// only while `displayDirty` is set (the twin keeps what it was given);
// the fill runs under the script lock, so it reads the points, depth,
// flags and normal as one edit left them.
#include <cstdio>
#include <memory>
#include <string>

#include "runtime/services/editor/editor_link.h"
#include "runtime/navigation/level_items.h"

namespace {

// The zone's two textures: 256 x 256, bytes blue, green, red, alpha.
constexpr const char* kZoneTexture0 = "ZONE_DEFAULT_TEXTURE0";
constexpr const char* kZoneTexture1 = "ZONE_DEFAULT_TEXTURE1";
constexpr int32_t kZoneTextureSide = 256;
constexpr uint8_t kBorder0[4] = {0x7F, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kInside0[4] = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kBorder1[4] = {0x7F, 0x7F, 0xFF, 0xFF};
constexpr uint8_t kInside1[4] = {0x7F, 0x7F, 0x7F, 0xFF};

// The display's opacities: as made, drawn selected, drawn unselected.
constexpr float kZoneMadeOpacity = 0.1f;
constexpr float kZoneSelectedOpacity = 1.0f;
constexpr float kZoneUnselectedOpacity = 0.5f;
// An inactive zone closed to the path finder is drawn yellow.
const qzsColor32 kClosedAmbient(1.0f, 1.0f, 0.0f, 0.0f);

void AppendWord(STRING& out, const char* word)
{
    out.AppendUtf8(word);
    out.AppendUtf8(" ");
}

void AppendValue(STRING& out, const char* label, const SCRIPT_VALUE& value)
{
    AppendWord(out, label);
    std::unique_ptr<STRING> description(value.Describe());
    if (description)
        out.Append(*description);
    out.AppendUtf8(" ");
}

void AppendFlag(STRING& out, const char* label, uint8_t flag)
{
    AppendWord(out, label);
    AppendWord(out, "BOOLEAN");
    AppendWord(out, flag ? "true" : "false");
}

} // namespace

// ---- display

void ZONE::SetHidden(bool on)
{
    DISPLAYABLE::SetHidden(on);
    if (!qzGetGfxHandle() || hidden) {
        display.Unlink();
        return;
    }
    if (!display.IsMade()) {
        displayDirty = 1;
        BorderedTexture(kZoneTexture1, kZoneTextureSide, kBorder1, kInside1);
        const ITEM_DISPLAY::LOOK look = {BorderedTexture(kZoneTexture0, kZoneTextureSide, kBorder0, kInside0),
                                         kZoneMadeOpacity, true};
        display.Make(node.get(), this, FillDisplayMesh, look);
    } else if (node && !display.Object()->GetParent()) {
        // Shown again: the same display goes back under the node.
        display.Object()->Link(node.get());
    }
    Rebuild();
}

bool ZONE::SetSelected(bool on)
{
    selected = on;
    displayDirty = 1;
    return on;
}

void ZONE::UpdateDisplayBounds()
{
    if (!display.Mesh() || points.size() == 0)
        return;
    const qzsPoint3f off = normal * depth;
    qzsPoint3f min = points[0], max = points[0];
    for (int32_t k = 0; k < points.size(); ++k) {
        ExtendBounds(points[k], min, max);
        ExtendBounds(points[k] + off, min, max);
    }
    display.SetBounds(min, max);
}

bool ZONE::FillDisplayMesh(qzcObject* object) { return FillItemDisplay<ZONE>(object, FillDisplay); }

bool ZONE::FillDisplay(ZONE& zone, qzcMeshDynamic& mesh)
{
    const int32_t n = zone.points.size();
    if (n < 3 || 2 * n + 2 > MESH_WRITER::kMaxVertices) {
        mesh.SetDrawInterval(0, 0);
        return false;
    }
    if (!zone.displayDirty)
        return true;
    NATIVE_CALL_MARK mark(zone);
    zone.displayDirty = 0;
    MESH_WRITER out;
    if (!out.Open(mesh, MESH_WRITER::kPositions | MESH_WRITER::kTexCoords | MESH_WRITER::kIndices, 2 * n + 2,
                  12 * n - 6))
        return true;
    qzsPlane plane;
    zone.GetPlane(plane);
    zone.normal = plane.normal;
    const qzsPoint3f off = zone.normal * zone.depth;
    for (int32_t k = 0; k <= n; ++k) {
        const qzsPoint3f& p = zone.points[k % n];
        const float u = k % 2 == 0 ? 1.0f : 0.0f;
        const qzsPoint3f corners[2] = {p, p + off};
        for (int32_t end = 0; end < 2; ++end) {
            out.Position(2 * k + end, corners[end]);
            out.TexCoord(2 * k + end, u, float(end));
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        out.Triangle(2 * k, 2 * k + 1, 2 * k + 2);
        out.Triangle(2 * k + 1, 2 * k + 3, 2 * k + 2);
    }
    for (int32_t k = 1; k <= n - 2; ++k) {
        out.Triangle(2 * k, 2 * k + 2, 0);
        out.Triangle(2 * k + 3, 2 * k + 1, 1);
    }
    mesh.SetDrawInterval(0, 4 * n - 4);
    qzcMaterial* material = zone.display.Material();
    material->SetOpacity(zone.selected ? kZoneSelectedOpacity : kZoneUnselectedOpacity);
    // The texture the display was made with stays on stage 0 (the renderer's
    // texture list is the main thread's, never looked at from a fill). An
    // inactive zone closed to the path finder is yellow; any other gets
    // its made colour back.
    if (!zone.active && !zone.open)
        material->SetAmbient(kClosedAmbient);
    else
        material->SetAmbient(zone.display.MadeAmbient());
    return true;
}

// ---- description and editor text

void ZONE::Describe(STRING& out)
{
    AppendWord(out, "UserID");
    AppendWord(out, "NUMERIC");
    char number[16];
    std::snprintf(number, sizeof number, "%u", userId);
    AppendWord(out, number);
    AppendValue(out, "UserData", userData);
    AppendWord(out, "OnEnteredList");
    AppendWord(out, "LIST");
    const STRING blank(" ");
    std::unique_ptr<STRING> entries(onEnteredList.ToSeparatedString(blank, blank));
    out.AppendUtf8("[ ");
    if (entries)
        out.Append(*entries);
    out.AppendUtf8(" ] ");
    AppendValue(out, "OnExit", onExit);
    AppendValue(out, "OnFrame", onFrame);
    AppendValue(out, "ForEachEntityIn", forEachEntityIn);
    AppendFlag(out, "Active", active);
    AppendFlag(out, "CollideAllFaces", collideAllFaces);
    AppendFlag(out, "FlipFaces", flipFaces);
    AppendFlag(out, "Material", material);
    AppendFlag(out, "Collide", collide);
    AppendFlag(out, "Dirty", dirty);
    AppendFlag(out, "Open", open);
    AppendWord(out, "Depth");
    AppendWord(out, "NUMERIC");
    out.AppendFloat(depth);
    out.AppendUtf8(" ");
}

std::string ZONE::PointsText() const
{
    std::string text;
    char part[160];
    for (int32_t i = 0; i < points.size(); ++i) {
        std::snprintf(part, sizeof part, "%f %f %f ", double(points[i].x), double(points[i].y),
                      double(points[i].z));
        text += part;
    }
    std::snprintf(part, sizeof part, "DEPTH %f", double(depth));
    return text + part;
}

void ZONE::PrintPoints() const
{
    EDITOR_LINK* link = EDITOR_LINK::GetExisting();
    if (link && link->IsAttached())
        link->SendResult(PointsText().c_str());
}
