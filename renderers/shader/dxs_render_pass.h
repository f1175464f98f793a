// The render passes of a shader sector, drawn in this order for each
// camera: geometry (opaque items, 700 × 30 lists by shader pair, each
// nearest first, lit per vertex or per pixel), self-illumination (glowing
// items, 35 × 4 lists, last filed first), dynamic shadow maps, alpha
// (alpha-blended items, 35 × 10 lists, nearest first, lit per vertex) and
// lines (the lines twins queued on the device, drawn into the back buffer).
// Shaders are set only when they differ from the last ones set. Where the
// depth test decides the picture, each geometry list is drawn grouped by
// material, nearest first within a material (dx_draw_groups.h).
//
// The light loaders put one item's light records into the registers its
// shaders read: lights in vertex registers 165 on (5 a light), per-pixel
// lights also in pixel registers 1-4, the ambient in vertex register 205
// or pixel register 0 (never both: the environment and normal-map pixel
// shaders add pixel register 0, the vertex-lit vertex shaders add vertex
// register 205), and the three light counts.
//
// What always holds: Add runs on the drawing thread between the sector's
// queueing and the pass's Render for the same camera; Render draws every
// list it holds and leaves them all empty.
#pragma once

#include <vector>

#include "platform/gfx/d3dx9.h"
#include "renderers/d3d9/dx_draw_groups.h"
#include "renderers/shader/dxs_draw_item.h"
#include "renderers/shader/dxs_shader_tables.h"

class qzcDxsSector;

class qzcDxsRenderPass {
public:
    // Pass flag: the pass takes the shadow casters objects offer.
    static constexpr uint32_t kTakesShadowCasters = 0x1;

    virtual ~qzcDxsRenderPass() = default;
    virtual void Add(qzcDxsSector* sector, qzsDxsDrawItem* item) = 0;
    virtual void OfferShadowCaster(qzcDxsSector*, qzsDxsDrawItem*) {}
    virtual void Render(qzcDxsSector* sector, const qzsFrustum& frustum) = 0;

    uint32_t GetFlags() const { return m_flags; }

protected:
    uint32_t m_flags = 0;
};

// A pass with one singly linked list per index, through one link field of
// the item; the last shader indices set.
class qzcDxsListPass : public qzcDxsRenderPass {
public:
    using Link = qzsDxsDrawItem* qzsDxsDrawItem::*;

    qzcDxsListPass(size_t lists, Link link) : m_heads(lists, nullptr), m_link(link) {}
    qzsDxsDrawItem* GetHead(size_t list) const { return m_heads[list]; }
    size_t GetListCount() const { return m_heads.size(); }
    // Empties a list into `items` in drawing order: nearest first with
    // equal depths in filing order (byDepth), else last filed first.
    void TakeList(size_t list, bool byDepth, std::vector<qzsDxsDrawItem*>& items);

protected:
    // Files an item at the head of its list (the drawing order is made
    // when the list is taken, so filing stays constant time).
    void PushFront(size_t list, qzsDxsDrawItem* item);
    // Sets the vertex and pixel shader when they differ from the last set.
    void SetShaders(IDirect3DDevice9* device, const qzcDxsShaderSet& set, int vertex, int pixel);
    // Draws every list in index order with the set's shaders (list index =
    // vertex shader × pixelShaders + pixel shader), the items in drawing
    // order, each after load (item, the vertex shader's light count
    // registers) when given; empties the lists.
    void DrawLists(qzcDxsSector* sector, const qzcDxsShaderSet& set, int pixelShaders, bool byDepth,
                   void (*load)(qzcDxsSector*, qzsDxsDrawItem*, const qzsDxsLightCountRegisters*));

    std::vector<qzsDxsDrawItem*> m_heads;
    Link m_link;
    int m_lastVertex = -1;
    int m_lastPixel = -1;
    // Whether DrawLists groups each list's items by material (opaque
    // passes whose depth test decides the picture), and its scratch.
    bool m_grouped = false;
    qzcDxDrawGroups m_groups;
    // DrawLists' list being drawn, kept so its storage serves every frame.
    std::vector<qzsDxsDrawItem*> m_items;
    // TakeList's sort keys (and their radix sort's scratch) and the list in
    // filing order.
    std::vector<uint64_t> m_keys;
    std::vector<uint64_t> m_sortedKeys;
    std::vector<qzsDxsDrawItem*> m_filed;
};

class qzcDxsGeometryPass : public qzcDxsListPass {
public:
    static constexpr size_t kLists = 700 * 30;
    qzcDxsGeometryPass() : qzcDxsListPass(kLists, &qzsDxsDrawItem::geometryLink) {}
    void Add(qzcDxsSector* sector, qzsDxsDrawItem* item) override;
    void Render(qzcDxsSector* sector, const qzsFrustum& frustum) override;
    // The list of an item: vertex shader × 30 + pixel shader.
    static size_t ListOf(const qzsDxsDrawItem& item);
};

class qzcDxsSelfIllumPass : public qzcDxsListPass {
public:
    static constexpr size_t kLists = 35 * 4;
    qzcDxsSelfIllumPass() : qzcDxsListPass(kLists, &qzsDxsDrawItem::selfIllumLink) {}
    void Add(qzcDxsSector* sector, qzsDxsDrawItem* item) override;
    void Render(qzcDxsSector* sector, const qzsFrustum& frustum) override;
    // The list of an item of blend class 1 and e at most 4, or -1: vertex
    // shader (a × 5 + c) × 4 + pixel shader g.
    static int ListOf(const qzsDxsDrawItem& item);
};

// The dynamic shadow-map pass: it first lays the sector's pastilles in
// view on the plain objects queued this camera whose mesh twin is a stream
// mesh (alpha-blended, clamped, with the textured coloured shaders). Then,
// while the device has shadow maps, each shadow-casting omni or spot light
// renders the distance of the casters around it into the cube or spot map
// (see dxs_shadow_lights.cpp) and the opaque receivers it reaches are drawn
// again, adding its light where the map says they see it. Receivers are
// filed by shader row 3X (X = (b×7 + a)×5 + c) and column 6e: list 3X × 60
// + 6e; the lists are walked once per light and emptied at the end.
class qzcDxsDynamicShadowMapPass : public qzcDxsListPass {
public:
    static constexpr size_t kColumns = 60;
    static constexpr size_t kLists = 210 * kColumns;
    qzcDxsDynamicShadowMapPass() : qzcDxsListPass(kLists, &qzsDxsDrawItem::shadowLink) { m_flags = kTakesShadowCasters; }
    void Add(qzcDxsSector* sector, qzsDxsDrawItem* item) override;
    void Render(qzcDxsSector* sector, const qzsFrustum& frustum) override;
    static size_t ListOf(const qzsDxsDrawItem& item);

private:
    static void DrawPastilles(qzcDxsSector* sector);
    // One light's maps and receivers (kind 1 omni, 2 spot).
    void CastShadow(qzcDxsSector* sector, const qzsFrustum& frustum, qzcLight* light, int kind);
    void DrawReceivers(qzcDxsSector* sector, qzcLight* light, int kind);
};

class qzcDxsAlphaPass : public qzcDxsListPass {
public:
    static constexpr size_t kLists = 35 * 10;
    qzcDxsAlphaPass() : qzcDxsListPass(kLists, &qzsDxsDrawItem::alphaLink) {}
    void Add(qzcDxsSector* sector, qzsDxsDrawItem* item) override;
    void Render(qzcDxsSector* sector, const qzsFrustum& frustum) override;
    static size_t ListOf(const qzsDxsDrawItem& item);
};

// Draws the lines twins queued on the device into the back buffer, in the
// current viewport; with none queued it changes nothing. The render target,
// depth surface and viewport in use before are set again afterwards.
class qzcDxsLinesPass : public qzcDxsRenderPass {
public:
    void Add(qzcDxsSector*, qzsDxsDrawItem*) override {}
    void Render(qzcDxsSector* sector, const qzsFrustum& frustum) override;
};

// Light loading of one item (where its vertex shader reads the light
// counts; null: the counts are not loaded).
// Material colours combined into a record once (its pending word cleared):
// register 3 := light colour × diffuse, register 4 := light colour ×
// specular × specular level with w := glossiness + glossinessBias.
void qzDxsApplyMaterial(qzsDxsLightData& record, const qzcMaterial* material, float glossinessBias);
void qzDxsLoadVertexLights(qzcDxsSector* sector, qzsDxsDrawItem* item, const qzsDxsLightCountRegisters* registers);
void qzDxsLoadPixelLights(qzcDxsSector* sector, qzsDxsDrawItem* item, const qzsDxsLightCountRegisters* registers);
void qzDxsLoadAlphaLights(qzcDxsSector* sector, qzsDxsDrawItem* item, const qzsDxsLightCountRegisters* registers);
// The engine material an item draws with (null: the default white one).
const qzcMaterial* qzDxsItemMaterial(const qzsDxsDrawItem* item);
