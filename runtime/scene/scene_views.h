// What the "Scene" rows of pictures, textures, backgrounds and viewports
// share (scene_views.cpp): the running renderer a row needs, texture names
// read from scripts, the texture manager's look-ups, the picture frame
// every background picture is, and the renderer waits that a native makes
// while it may hold the script lock.
//
// What always holds: every row that reaches the renderer's texture manager,
// its screenshots or its drawing asks for the renderer through
// RendererFor, which names the row when none runs; a wait for the drawing
// thread made from a native goes through DrawWithoutDeadlock, so that a
// dynamic mesh that a script fills on the drawing thread gives up its
// frame instead of waiting for the lock this thread holds. Main thread.
#pragma once

#include <string>

#include "engine/Halvek.h"
#include "runtime/script/values/script_value.h"

namespace scene_views {

// File names of snapshots and textures are at most this long.
constexpr size_t kMaxFileName = 259;

// The renderer singleton; null after "<native> : no renderer\n".
qzcGfx* RendererFor(const char* native);

// A texture name argument as 8-bit text (units below 256 kept, others
// dropped, at most `limit` characters) or as UTF-8; false for another type.
constexpr uint32_t kTextureNameLimit = 255;
bool AnsiName(const SCRIPT_VALUE& value, std::string& name, uint32_t limit = kTextureNameLimit);
bool Utf8Name(const SCRIPT_VALUE& value, std::string& name);

// The texture name of a row's first argument and the running renderer:
// null when the argument is no text (no message) or no renderer runs (the
// row's message).
enum class NAME_TEXT { kAnsi, kUtf8 };
qzcGfx* NameAndRenderer(const SCRIPT_VALUE& value, const char* native, std::string& name, NAME_TEXT text);

// Whether the texture is of the kind, and the bitmap a plain texture holds
// when it is a qzcBitmap (null otherwise).
bool IsKind(const qzcReference* object, uint32_t classId);
qzcBitmap* BitmapOf(qzcBaseTexture* texture);

// A new picture frame showing the texture as a background: aligned to the
// top, no filtering, flag 0x40 cleared, changed, bounds (0, 0, 0) to
// (1, 1, 0); null when it cannot be made.
qztPtr<qzcFramePicture> NewBackgroundPicture(qzcBaseTexture* texture);
// The bounds every background frame covers, the whole viewport; the frame
// is marked changed.
void CoverViewport(qzcFrame* frame);

// Draws the scene without presenting a frame / takes the renderer's
// screenshot (of the render target, or of the back buffer for null),
// letting fills on the drawing thread give up their frame meanwhile.
void PreRenderScene(qzcScene* scene);
qztPtr<qzcBitmap> TakeScreenShot(qzcGfx& gfx, qzcTextureRender* target);

// Builds the renderer data of a texture (or bitmap) whose pixels the rows
// may read again later (to turn, resize, save or print them): the
// renderer keeps the bitmap's pixels in memory instead of dropping them
// once uploaded, since a snapshot has no file to read them back from.
void OpenKeepingPixels(qzcGfx& gfx, qzcReference* object);

// Sets or clears the flag value in a node's flags word.
void SetNodeFlag(qzcBaseNode* node, uint32_t flag, bool on);

} // namespace scene_views
