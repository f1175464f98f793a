// DYNAMIC_TEXTURE_FILL: a script class's dynamic texture as the shapes that
// fill it (TEXTURE_SHAPE, texture_editable.h) see it from inside its fill
// function. The dynamic texture class ("DynamicTexture", DYNAMIC_TEXTURE in
// runtime/level/objects/dynamic_texture.h) implements it, and only it, so
// a script object that answers this interface is a "DynamicTexture".
//
// What always holds: the fill's buffers are non-null only while the
// texture's fill function runs (on the filling thread, under the script
// lock).
#pragma once

#include "engine/Halvek.h"

class DYNAMIC_TEXTURE_FILL {
public:
    // The fill's own request: the pixels to write and their pitch (null
    // outside a fill).
    virtual qzsTextureDynamic* GetFillBuffers() const = 0;
    // The engine texture (null when there is none).
    virtual qzcTextureDynamic* GetFillTexture() const = 0;

protected:
    ~DYNAMIC_TEXTURE_FILL() = default;
};
