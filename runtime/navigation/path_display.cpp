// A path as the author sees it: a vertical ribbon 200 high centred on its
// corners, drawn through the level items' display (item_display.h).
//
// What always holds: the display is made on the path's first showing with
// a renderer and stays under the path's node (the node is linked and
// unlinked by the showing); the fill writes the mesh only while
// `displayDirty` is set, under the script lock, so it reads the corners as
// one edit left them; a path of fewer than two corners draws nothing.
#include "runtime/navigation/level_items.h"

namespace {

// One texel, bytes blue, green, red, alpha.
constexpr const char* kPathTexture = "PATH_DEFAULT_TEXTURE";
constexpr uint8_t kPathTexel[4] = {0xFF, 0x7F, 0xFF, 0xFF};

constexpr float kMadeOpacity = 1.0f;
constexpr float kSelectedOpacity = 1.0f;
constexpr float kUnselectedOpacity = 0.1f;

// The ribbon reaches this far below and above each corner.
const qzsPoint3f kHalfHeight(0.0f, 0.0f, 100.0f);
const qzsPoint3f kRibbonNormal(0.0f, -1.0f, 0.0f);

} // namespace

void PATH::SetHidden(bool on)
{
    DISPLAYABLE::SetHidden(on);
    if (qzGetGfxHandle() && !hidden && !display.IsMade()) {
        displayDirty = 1;
        const ITEM_DISPLAY::LOOK look = {BorderedTexture(kPathTexture, 1, kPathTexel, kPathTexel), kMadeOpacity,
                                         false};
        display.Make(node.get(), this, FillDisplayMesh, look);
    }
    // The selected corner shows or hides with the path.
    Recompute();
}

bool PATH::SetSelected(bool on)
{
    selected = on;
    Recompute();
    displayDirty = 1;
    return on;
}

bool PATH::FillDisplayMesh(qzcObject* object) { return FillItemDisplay<PATH>(object, FillDisplay); }

bool PATH::FillDisplay(PATH& path, qzcMeshDynamic& mesh)
{
    const int32_t n = path.points.size();
    if (n < 2 || 2 * n > MESH_WRITER::kMaxVertices) {
        mesh.SetDrawInterval(0, 0);
        return false;
    }
    if (!path.displayDirty)
        return true;
    NATIVE_CALL_MARK mark(path);
    path.displayDirty = 0;
    MESH_WRITER out;
    if (!out.Open(mesh, MESH_WRITER::kPositions | MESH_WRITER::kNormals | MESH_WRITER::kIndices, 2 * n, 6 * (n - 1)))
        return true;
    for (int32_t i = 0; i < n; ++i) {
        const qzsPoint3f& p = path.points[i]->position;
        out.Position(2 * i, p - kHalfHeight);
        out.Position(2 * i + 1, p + kHalfHeight);
        out.Normal(2 * i, kRibbonNormal);
        out.Normal(2 * i + 1, kRibbonNormal);
    }
    for (int32_t i = 0; i + 1 < n; ++i) {
        out.Triangle(2 * i, 2 * i + 1, 2 * i + 2);
        out.Triangle(2 * i + 3, 2 * i + 1, 2 * i + 2);
    }
    mesh.SetDrawInterval(0, 2 * n - 2);
    path.display.Material()->SetOpacity(path.selected ? kSelectedOpacity : kUnselectedOpacity);
    return true;
}
