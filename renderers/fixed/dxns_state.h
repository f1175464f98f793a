// The fixed-function renderer's render-state record and render item.
//
// A state record holds the eight render states a material decides for an
// item; its key packs them so that equal records have equal keys: bits 0-1
// cull mode, bit 2 alpha blending, bits 3-6 source blend, bits 7-10
// destination blend, bits 11-13 blend operation, bit 14 alpha test, bits
// 15-22 alpha reference, bit 23 depth write. Every value fits its field
// (Pack keeps that: a value too wide for its field becomes the default).
//
// A render item is one drawable part of an object (one mesh part with one
// material), built by the mesh twin, owned by the object twin and queued
// into one of the sector's 21 buckets: 0-9 unlit and 10-19 lit by material
// kind, 20 blended.
#pragma once

#include <cstdint>

#include "platform/gfx/d3d9.h"

class qzcDxnsObject;
class qzcDxnsBaseMesh;
class qzcDxnsMaterial;

constexpr int32_t qzDXNS_BUCKET_COUNT = 21;
constexpr int32_t qzDXNS_BUCKET_BLENDED = 20;

struct qzsDxnsStateRecord {
    uint32_t key = 0xA00B2Au;
    // The two the drawing order asks of every item (see the item below).
    uint32_t alphaBlend = 0;
    uint32_t zWrite = 1;
    uint32_t cull = D3DCULL_CW;
    uint32_t sourceBlend = D3DBLEND_SRCALPHA;
    uint32_t destBlend = D3DBLEND_INVSRCALPHA;
    uint32_t blendOp = D3DBLENDOP_ADD;
    uint32_t alphaTest = 0;
    uint32_t alphaRef = 0x40;

    // Brings every value into its field and computes the key.
    void Pack()
    {
        if (cull < D3DCULL_NONE || cull > D3DCULL_CCW)
            cull = D3DCULL_CW;
        alphaBlend = alphaBlend ? 1 : 0;
        if (sourceBlend < 1 || sourceBlend > 15)
            sourceBlend = D3DBLEND_SRCALPHA;
        if (destBlend < 1 || destBlend > 15)
            destBlend = D3DBLEND_INVSRCALPHA;
        if (blendOp < 1 || blendOp > 5)
            blendOp = D3DBLENDOP_ADD;
        alphaTest = alphaTest ? 1 : 0;
        alphaRef &= 0xFF;
        zWrite = zWrite ? 1 : 0;
        key = cull | alphaBlend << 2 | sourceBlend << 3 | destBlend << 7 | blendOp << 11 | alphaTest << 14 |
              alphaRef << 15 | zWrite << 23;
    }
};

// One render item. The mesh kinds fill the fields they use. The queueing
// and the drawing order (which groups the items by orderedMaterial,
// pinning those blended or not writing depth) read the first fields, up to
// the state record's first three: together at the item's start, one cache
// line mostly holds them.
struct qzsDxnsRender {
    int32_t bucket = 0;
    // The index of the object's material the item shows (every kind but
    // the plain ones).
    int32_t material = 0;
    qzcDxnsObject* object = nullptr;
    // The item's material twin as it was when the item was queued
    // (qzcDxnsSector::Append), for the draws of that queueing.
    qzcDxnsMaterial* orderedMaterial = nullptr;
    qzsDxnsStateRecord states;
    // (Here, beside the state record's nine words, it takes no padding.)
    int32_t materialVersion = -2;  // never a material's stamp: built at first draw
    qzcDxnsBaseMesh* mesh = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    // The material twin whose textures and lighting material the item's
    // last draw set (null: the device's white ones).
    const qzcDxnsMaterial* drawnMaterial = nullptr;
    // Extended kinds: the group's triangles and buffer; stream and dynamic
    // kinds: the submesh.
    int32_t triangleCount = 0;
    int32_t buffer = 0;
    int32_t submesh = 0;
    IDirect3DVertexBuffer9* streams[3] = {nullptr, nullptr, nullptr};
    UINT offsets[3] = {0, 0, 0};
    UINT strides[3] = {0, 0, 0};
};
