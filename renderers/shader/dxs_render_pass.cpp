// The list passes' common steps, the geometry pass and the light loaders
// (see dxs_render_pass.h).
#include "renderers/shader/dxs_render_pass.h"

#include <algorithm>
#include <cstring>

#include "renderers/d3d9/dx_fetch_ahead.h"
#include "renderers/shader/dxs_gfx.h"
#include "renderers/shader/dxs_material.h"
#include "renderers/shader/dxs_mesh.h"
#include "renderers/shader/dxs_object.h"
#include "renderers/shader/dxs_sector.h"
#include "renderers/shader/dxs_shader_tables.h"

namespace {

constexpr uint32_t kLightClasses[3] = {32, 33, 34};
constexpr UINT kLightRegisters = 165;
constexpr UINT kSecondLightRegisters = 170;
constexpr UINT kFurtherLightRegisters = 175;
constexpr UINT kAmbientRegister = 205;
constexpr int kMaxLights = 8;

// What an item's material gives the light loaders; the default white
// material without one.
struct MaterialColours {
    float ambient[4] = {1, 1, 1, 1};
    float opacity = 1.0f;
    bool unlit = false;
};

MaterialColours ColoursOf(const qzsDxsDrawItem* item)
{
    MaterialColours colours;
    if (const qzcMaterial* material = qzDxsItemMaterial(item)) {
        const qzsColor32& ambient = material->GetAmbient();
        colours.ambient[0] = ambient.r;
        colours.ambient[1] = ambient.g;
        colours.ambient[2] = ambient.b;
        colours.ambient[3] = ambient.a;
        colours.opacity = material->GetOpacity();
        colours.unlit = (item->material->GetFlags() & qzMATERIAL_UNLIT) != 0;
    }
    return colours;
}

IDirect3DDevice9* Device() { return qzGetDxsGfx()->GetDevice(); }

void LoadRecord(qzsDxsLightData& record, const qzsDxsDrawItem* item, UINT reg, float glossinessBias)
{
    qzDxsMarkLightUsed(record.light);
    if (record.materialPending)
        qzDxsApplyMaterial(record, qzDxsItemMaterial(item), glossinessBias);
    Device()->SetVertexShaderConstantF(reg, record.position, 5);
}

// Counted records from `from` on, by kind (directional, omni, spot), from
// register `reg`, until `room` lights are loaded; the counts.
void LoadVertexRecords(qzsDxsDrawItem* item, int32_t from, UINT reg, int room, float glossinessBias, int counts[3])
{
    for (int kind = 0; kind < 3; ++kind) {
        counts[kind] = 0;
        for (int32_t i = from; i < item->lights.size() && room > 0; ++i) {
            qzsDxsLightData& record = item->lights[i];
            if (record.excluded || !record.light || record.light->Class()->id != kLightClasses[kind])
                continue;
            LoadRecord(record, item, reg, glossinessBias);
            reg += 5;
            room -= 1;
            counts[kind] += 1;
        }
    }
}

// The counts into the registers the shader reads them from, as the
// constant table's SetInt writes them: an integer register takes (count,
// 0, 1, 0), a boolean one count != 0, a float one (count, 0, 0, 0). Three
// integer registers in a row go in one call.
void SetCounts(const qzsDxsLightCountRegisters* registers, const int counts[3])
{
    if (!registers)
        return;
    IDirect3DDevice9* device = Device();
    const bool inARow = registers->present[0] && registers->present[1] && registers->present[2] &&
                        registers->set[0] == D3DXRS_INT4 && registers->set[1] == D3DXRS_INT4 &&
                        registers->set[2] == D3DXRS_INT4 && registers->index[1] == registers->index[0] + 1 &&
                        registers->index[2] == registers->index[0] + 2;
    if (inARow) {
        const int loops[12] = {counts[0], 0, 1, 0, counts[1], 0, 1, 0, counts[2], 0, 1, 0};
        device->SetVertexShaderConstantI(registers->index[0], loops, 3);
        return;
    }
    for (int k = 0; k < 3; ++k) {
        if (!registers->present[k])
            continue;
        const UINT index = registers->index[k];
        switch (registers->set[k]) {
        case D3DXRS_INT4: {
            const int loop[4] = {counts[k], 0, 1, 0};
            device->SetVertexShaderConstantI(index, loop, 1);
            break;
        }
        case D3DXRS_BOOL: {
            const BOOL value = counts[k] != 0;
            device->SetVertexShaderConstantB(index, &value, 1);
            break;
        }
        case D3DXRS_FLOAT4: {
            const float vector[4] = {float(counts[k]), 0.0f, 0.0f, 0.0f};
            device->SetVertexShaderConstantF(index, vector, 1);
            break;
        }
        default: break;
        }
    }
}

// The ambient goes where the item's shaders add it, once: pixel register
// 0 for the environment and normal-map families (their pixel shaders add
// it), else vertex register 205 (the vertex-lit shaders start from it).
void LoadAmbient(const qzsDxsDrawItem* item, const float ambient[4])
{
    IDirect3DDevice9* device = Device();
    if (item->e >= 4) {
        const float vertex[4] = {0.0f, 0.0f, 0.0f, ambient[3]};
        device->SetPixelShaderConstantF(0, ambient, 1);
        device->SetVertexShaderConstantF(kAmbientRegister, vertex, 1);
    } else {
        device->SetVertexShaderConstantF(kAmbientRegister, ambient, 1);
    }
}

// Per-pixel light registers 1-4 with nothing loaded: no light.
void ClearPixelLights(UINT first, UINT count)
{
    static const float kZero[16] = {};
    Device()->SetPixelShaderConstantF(first, kZero, count);
}

// What the next batch's items reach: light records, the object's world
// rows and the first line of the state block (see dx_fetch_ahead.h).
void FetchAhead(const std::vector<qzsDxsDrawItem*>& items, size_t at)
{
    qzDxFetchAhead(items.data(), items.size(), at, [](const qzsDxsDrawItem* next) {
        if (next->lights.size() > 0)
            qzDxTouchLines(&next->lights[0], sizeof(qzsDxsLightData) * size_t(next->lights.size()));
        if (next->object)
            qzDxTouchLines(next->object->GetWorldRows(), 12 * sizeof(float));
        if (next->states)
            qzDxTouchLines(next->states->block, sizeof(IDirect3DStateBlock9));
    });
}

// Whether the item's lights would load as those of the item loaded last
// (null: none), whose draw came between: the same records, colours
// combined (so the same register values, light for light), material (the
// ambient, the counts' colours), families (the loader and where the
// ambient goes), mesh, submesh and buffer slot (whose draw sets the same
// registers again, skin bones included, whatever it set over the lights).
// The records compare byte for byte: padding that differs only loads them
// again.
bool LoadsAsLast(const qzsDxsDrawItem* last, const qzsDxsDrawItem* item)
{
    if (!last || item->material != last->material || item->mesh != last->mesh || item->submesh != last->submesh ||
        item->bufferSlot != last->bufferSlot || item->a != last->a || item->e != last->e ||
        item->lights.size() != last->lights.size())
        return false;
    return item->lights.size() == 0 ||
           std::memcmp(&item->lights[0], &last->lights[0], sizeof(qzsDxsLightData) * size_t(item->lights.size())) ==
               0;
}

// Whether the item's draw sets only what every draw of its mesh, submesh
// and material sets: not its material's states anew (a material changed
// since its block was recorded, see qzcDxsBaseMesh::ApplyItem).
bool DrawsAsRecorded(const qzsDxsDrawItem* item)
{
    return !item->material || item->material->GetStamp() == item->materialVersion;
}

} // namespace

const qzcMaterial* qzDxsItemMaterial(const qzsDxsDrawItem* item)
{
    return item && item->material ? static_cast<const qzcMaterial*>(item->material->GetOwner()) : nullptr;
}

void qzDxsApplyMaterial(qzsDxsLightData& record, const qzcMaterial* material, float glossinessBias)
{
    record.materialPending = 0;
    if (!material) {
        // The default white material: diffuse white, no specular.
        record.specular[0] = record.specular[1] = record.specular[2] = 0.0f;
        record.specular[3] = glossinessBias;
        return;
    }
    const qzsColor32& specular = material->GetSpecular();
    const qzsColor32& diffuse = material->GetDiffuse();
    const float level = material->GetSpecularLevel();
    record.specular[0] = specular.r * record.diffuse[0] * level;
    record.specular[1] = specular.g * record.diffuse[1] * level;
    record.specular[2] = specular.b * record.diffuse[2] * level;
    record.specular[3] = material->GetGlossiness() + glossinessBias;
    record.diffuse[0] *= diffuse.r;
    record.diffuse[1] *= diffuse.g;
    record.diffuse[2] *= diffuse.b;
    record.diffuse[3] *= diffuse.a;
}

void qzDxsLoadVertexLights(qzcDxsSector* sector, qzsDxsDrawItem* item, const qzsDxsLightCountRegisters* registers)
{
    int counts[3];
    LoadVertexRecords(item, 0, kLightRegisters, kMaxLights, 0.01f, counts);
    const MaterialColours colours = ColoursOf(item);
    const qzsColor32& sky = sector->GetAmbient();
    const float ambient[4] = {colours.ambient[0] * sky.r, colours.ambient[1] * sky.g, colours.ambient[2] * sky.b,
                              colours.opacity};
    LoadAmbient(item, ambient);
    // Normal-map families on a stream without a tangent: no per-pixel
    // light reaches them.
    if (item->e >= 6)
        ClearPixelLights(1, 4);
    SetCounts(registers, counts);
}

void qzDxsLoadPixelLights(qzcDxsSector* sector, qzsDxsDrawItem* item, const qzsDxsLightCountRegisters* registers)
{
    IDirect3DDevice9* device = Device();
    int32_t first = -1, second = -1;
    qzDxsPixelLightPair(item->lights, &first, &second);
    const int32_t pair[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
        if (pair[k] < 0) {
            ClearPixelLights(1 + 2 * UINT(k), 2);
            continue;
        }
        qzsDxsLightData& record = item->lights[pair[k]];
        LoadRecord(record, item, k == 0 ? kLightRegisters : kSecondLightRegisters, 0.01f);
        device->SetPixelShaderConstantF(1 + 2 * UINT(k), record.diffuse, 1);
        device->SetPixelShaderConstantF(2 + 2 * UINT(k), record.specular, 1);
    }
    int counts[3] = {0, 0, 0};
    if (second >= 0)
        LoadVertexRecords(item, std::max(first, second) + 1, kFurtherLightRegisters, kMaxLights - 2, 0.01f, counts);
    SetCounts(registers, counts);
    const MaterialColours colours = ColoursOf(item);
    const qzsColor32& sky = sector->GetAmbient();
    const float ambient[4] = {colours.ambient[0] * sky.r, colours.ambient[1] * sky.g, colours.ambient[2] * sky.b,
                              colours.opacity};
    LoadAmbient(item, ambient);
}

void qzDxsLoadAlphaLights(qzcDxsSector* sector, qzsDxsDrawItem* item, const qzsDxsLightCountRegisters* registers)
{
    const MaterialColours colours = ColoursOf(item);
    if (colours.unlit) {
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        LoadAmbient(item, white);
        const int none[3] = {0, 0, 0};
        SetCounts(registers, none);
        return;
    }
    int counts[3];
    LoadVertexRecords(item, 0, kLightRegisters, kMaxLights, 0.0f, counts);
    const qzsColor32& sky = sector->GetAmbient();
    const float ambient[4] = {colours.ambient[0] * sky.r, colours.ambient[1] * sky.g, colours.ambient[2] * sky.b,
                              colours.ambient[3] * sky.a};
    LoadAmbient(item, ambient);
    SetCounts(registers, counts);
}

// List passes.

void qzcDxsListPass::PushFront(size_t list, qzsDxsDrawItem* item)
{
    item->*m_link = m_heads[list];
    m_heads[list] = item;
}

// A depth's bits in an order that unsigned comparison keeps: negative
// depths below positive ones, -0 as 0.
static uint32_t OrderedDepthBits(float depth)
{
    depth += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &depth, 4);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Long lists sort by radix: a pass a byte of the depth bits, stable, so
// keys made in filing order come out as a sort on (depth, filing position)
// puts them. A byte every key shares is passed over. Short lists sort by
// comparison, which costs less than the byte counts.
constexpr size_t kRadixSortFrom = 256;

static void SortByDepthBits(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch)
{
    scratch.resize(keys.size());
    for (int shift = 32; shift < 64; shift += 8) {
        size_t starts[257] = {};
        for (uint64_t key : keys)
            ++starts[((key >> shift) & 0xFF) + 1];
        if (starts[((keys[0] >> shift) & 0xFF) + 1] == keys.size())
            continue;
        for (int b = 0; b < 256; ++b)
            starts[b + 1] += starts[b];
        for (uint64_t key : keys)
            scratch[starts[(key >> shift) & 0xFF]++] = key;
        keys.swap(scratch);
    }
}

void qzcDxsListPass::TakeList(size_t list, bool byDepth, std::vector<qzsDxsDrawItem*>& items)
{
    std::vector<qzsDxsDrawItem*>& filed = byDepth ? m_filed : items;
    filed.clear();
    for (qzsDxsDrawItem* item = m_heads[list]; item; item = item->*m_link)
        filed.push_back(item);
    m_heads[list] = nullptr;
    if (!byDepth)
        return;
    // The list holds the last filed first. Sorted on keys side by side (the
    // depth, then the filing position) rather than through the items, so
    // each item is read once instead of at every comparison.
    const size_t count = filed.size();
    m_keys.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_keys[i] = uint64_t(OrderedDepthBits(filed[count - 1 - i]->depth)) << 32 | uint64_t(i);
    if (count < kRadixSortFrom)
        std::sort(m_keys.begin(), m_keys.end());
    else
        SortByDepthBits(m_keys, m_sortedKeys);
    items.resize(count);
    for (size_t i = 0; i < count; ++i)
        items[i] = filed[count - 1 - size_t(uint32_t(m_keys[i]))];
}

void qzcDxsListPass::SetShaders(IDirect3DDevice9* device, const qzcDxsShaderSet& set, int vertex, int pixel)
{
    if (vertex != m_lastVertex && vertex < set.VertexCount()) {
        device->SetVertexShader(set.Vertex(vertex));
        m_lastVertex = vertex;
    }
    if (pixel != m_lastPixel && pixel < set.PixelCount()) {
        device->SetPixelShader(set.Pixel(pixel));
        m_lastPixel = pixel;
    }
}

void qzcDxsListPass::DrawLists(qzcDxsSector* sector, const qzcDxsShaderSet& set, int pixelShaders, bool byDepth,
                               void (*load)(qzcDxsSector*, qzsDxsDrawItem*, const qzsDxsLightCountRegisters*))
{
    IDirect3DDevice9* device = qzGetDxsGfx()->GetDevice();
    m_lastVertex = m_lastPixel = -1;
    std::vector<qzsDxsDrawItem*>& items = m_items;
    for (size_t list = 0; list < m_heads.size(); ++list) {
        if (!m_heads[list])
            continue;
        TakeList(list, byDepth, items);
        if (!set.IsLoaded())
            continue;
        if (m_grouped)
            m_groups.Group(
                items, [](const qzsDxsDrawItem* item) -> const void* { return item->material; },
                [](const qzsDxsDrawItem* item) {
                    return item->material &&
                           (item->material->GetFlags() & (qzMATERIAL_NO_ZWRITE | qzMATERIAL_TRANSPARENT)) != 0;
                });
        const int v = int(list) / pixelShaders;
        SetShaders(device, set, v, int(list) % pixelShaders);
        // The registers hold the lights of `last` still, but for what its
        // draw set, which the next draw of the same mesh, submesh and
        // material sets again after the load: items of one material under
        // the same lights, drawn one after another, load them once.
        const qzsDxsDrawItem* last = nullptr;
        for (size_t at = 0; at < items.size(); ++at) {
            qzsDxsDrawItem* item = items[at];
            FetchAhead(items, at);
            if (load && !LoadsAsLast(last, item))
                load(sector, item, set.LightCounts(v));
            last = DrawsAsRecorded(item) ? item : nullptr;
            item->mesh->Draw(item);
        }
    }
}

// Geometry pass.

size_t qzcDxsGeometryPass::ListOf(const qzsDxsDrawItem& item)
{
    return size_t(qzDxsGeometryVertexIndex(int(item.a), int(item.b), int(item.c), int(item.d))) * 30 +
           size_t(qzDxsGeometryPixelIndex(int(item.e), int(item.f)));
}

void qzcDxsGeometryPass::Add(qzcDxsSector*, qzsDxsDrawItem* item)
{
    if (item->blendClass != qzcDxsMaterial::kOpaque)
        return;
    const size_t list = ListOf(*item);
    if (list < m_heads.size())
        PushFront(list, item);
}

// The geometry pass loads per-vertex or per-pixel lights by family.
static void LoadGeometryLights(qzcDxsSector* sector, qzsDxsDrawItem* item, const qzsDxsLightCountRegisters* registers)
{
    if (item->a < 4)
        qzDxsLoadVertexLights(sector, item, registers);
    else
        qzDxsLoadPixelLights(sector, item, registers);
}

// Opaque items are drawn grouped by material, nearest first within each
// material, where the depth test decides the picture.
void qzcDxsGeometryPass::Render(qzcDxsSector* sector, const qzsFrustum&)
{
    m_grouped = qzcDxDrawGroups::DepthDecides(qzGetDxsGfx()->GetDevice());
    DrawLists(sector, qzGetDxsGfx()->GetShaderSet(qzDXS_TABLE_GEOMETRY), 30, true, &LoadGeometryLights);
}
