// Engine objects drawn straight through their twins' items, as a sector
// draws a bucket, under identity view and projection with depth off; and
// the coverage of a triangle worked out from its corners on screen, to
// compare the drawn pixels with.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "renderers/fixed/dxns_gfx.h"
#include "renderers/fixed/dxns_material.h"
#include "renderers/fixed/dxns_mesh.h"

struct Point {
    double x, y;
};

// The screen point of a position (view and projection are identity) in a
// target of that size.
inline Point Screen(float x, float y, int width = 64, int height = 48)
{
    return Point{(x + 1.0) / 2.0 * width, (1.0 - y) / 2.0 * height};
}

// Signed distance in pixels from the edge a->b (positive inside for a
// triangle listed counter-clockwise on screen).
inline double Edge(Point a, Point b, Point p)
{
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    return -cross / std::hypot(b.x - a.x, b.y - a.y);
}

// -1 clearly outside, 1 clearly inside, 0 near an edge (within two
// pixels), for the centre of pixel (x, y).
inline int Coverage(const Point (&corners)[3], int x, int y)
{
    const Point p{x + 0.5, y + 0.5};
    double nearest = 1e9;
    for (int i = 0; i < 3; ++i)
        nearest = std::min(nearest, Edge(corners[i], corners[(i + 1) % 3], p));
    return nearest > 2.0 ? 1 : (nearest < -2.0 ? -1 : 0);
}

// The sector's frame states: identity view and projection, hardware
// lighting with the given global ambient, depth off, the target cleared.
inline void BeginIdentityFrame(IDirect3DDevice9* device, D3DCOLOR ambient, D3DCOLOR clear)
{
    D3DMATRIX identity{};
    identity.m[0][0] = identity.m[1][1] = identity.m[2][2] = identity.m[3][3] = 1.0f;
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, ambient);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    device->BeginScene();
}

// Draws every item of the object as its bucket would.
inline void DrawObjectItems(qzcObject* object)
{
    qzcDxnsObject* twin = qzDxnsObjectOf(object);
    ASSERT_NE(twin, nullptr);
    for (const auto& item : twin->GetItems()) {
        if (qzcDxnsMaterial* material = qzcDxnsBaseMesh::MaterialOf(item.get()))
            material->SetStages(item->bucket);
        item->mesh->Draw(item.get());
    }
}
