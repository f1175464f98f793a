// qzcRenderable (renderable.h): the defaults do nothing; a renderer twin
// overrides what it draws and synchronises.
#include "engine/foundation/renderable.h"

QZ_DEFINE_CLASS(qzcRenderable, Renderable, 1, {0})

qzEcode qzcRenderable::InitGfx(void*) { return qzOK; }
void qzcRenderable::ReleaseGfx(void*) {}
void qzcRenderable::Render(void*) {}
void qzcRenderable::Synchronize(void*) {}
void* qzcRenderable::Do(int32_t, ...) { return nullptr; }
