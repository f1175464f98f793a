// The scene floor as the foundation reaches it. The foundation sits below
// engine/scene/ and includes none of its headers; the three things of the
// foundation that need a scene class's behaviour call through this link:
// the base renderer's frame (the scene's twins copy their state), the
// frustum of a camera node (by the camera's exact class) and the renderer's
// texture manager (textures shared by name, one manager per renderer). The
// scene floor fills the link once, while the library loads
// (engine/scene/scene_link.cpp), with functions kept beside the classes
// they serve.
//
// What always holds: the link is filled before any user of the library
// runs; its entries never change afterwards, so any thread may read it.
// A null entry is never called: each caller says what it does without it.
#pragma once

#include <cstdint>

#include "engine/foundation/types.h"

class qzcBaseTexture;
class qzcCamera;
class qzcGfx;
class qzcRenderable;
class qzcScene;
struct qzsFrustum;

// A renderer's texture manager: the textures shared by name (exact,
// case-sensitive), each held by one reference while managed. qzcGfx's
// texture calls (FindTexture, AddTexture, ...) are answered here; their
// comments in gfx.h say what each does.
class qzcGfxTextures {
public:
    virtual ~qzcGfxTextures() = default;
    virtual qzcBaseTexture* Find(qzcBaseTexture* texture) = 0;
    virtual qzcBaseTexture* Find(const char* name) = 0;
    virtual qzcBaseTexture* Add(qzcBaseTexture* texture) = 0;
    virtual qzEcode Remove(const char* name) = 0;
    virtual qzEcode Remove(qzcBaseTexture* texture) = 0;
    // Drops each managed texture's renderer data through gfx.Close.
    virtual void ReleaseAll(qzcGfx& gfx) = 0;
    // Lets go the textures only the manager holds; the number left.
    virtual int32_t Purge() = 0;
};

struct qzsSceneLink {
    // A new, empty texture manager for a renderer being built (the renderer
    // deletes it when it goes).
    qzcGfxTextures* (*makeTextureManager)();
    // The frame's copy: the scene's twin and every node's twin take the
    // state of their node. Answers the scene's twin (null: none) and, in
    // node, what the twin's Render takes to draw the scene.
    qzcRenderable* (*synchronizeScene)(qzcScene* scene, void** node);
    // Sets the frustum of a camera node whose class is exactly one of the
    // camera classes and answers true; false, the frustum untouched, for
    // any other class. Never called with null.
    bool (*cameraFrustum)(qzcCamera* camera, qzsFrustum& frustum);
};

// Filled by the scene floor; every entry null before.
HALVEK_API void qzSetSceneLink(const qzsSceneLink& link);
HALVEK_API const qzsSceneLink& qzGetSceneLink();
