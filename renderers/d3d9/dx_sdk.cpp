// The layer's registration in the engine's renderer class library: the
// eleven class records and their release (see dx_sdk.h), and the graphics
// device's reports sent to the engine's log while the layer is registered
// (so the game's log holds them, not standard error alone). Runs on the
// engine thread.
#include "renderers/d3d9/dx_sdk.h"

#include "platform/gfx/gfx.h"
#include "renderers/d3d9/dx_frame.h"
#include "renderers/d3d9/dx_gfx.h"
#include "renderers/d3d9/dx_material.h"
#include "renderers/d3d9/dx_resource.h"
#include "renderers/d3d9/dx_texture.h"
#include "renderers/d3d9/dx_texture_animated.h"
#include "renderers/d3d9/dx_texture_background.h"
#include "renderers/d3d9/dx_texture_dynamic_user.h"
#include "renderers/d3d9/dx_texture_render.h"
#include "renderers/d3d9/dx_texture_video.h"

namespace {

qzsClassInfo* const kRecords[qzDX_CLASS_COUNT] = {
    qzcDxGfx::StaticClass(),
    qzcDxResource::StaticClass(),
    qzcDxTexture::StaticClass(),
    qzcDxTextureRender::StaticClass(),
    qzcDxTextureBackground::StaticClass(),
    qzcDxTextureAnimated::StaticClass(),
    qzcDxTextureDynamic::StaticClass(),
    qzcDxTextureVideo::StaticClass(),
    qzcDxTextureDynamicUser::StaticClass(),
    qzcDxMaterial::StaticClass(),
    qzcDxFrame::StaticClass(),
};

// A report of the graphics device, a whole line, as the engine's log line
// of its level.
void ReportToEngineLog(gfx::ReportLevel level, const char* text)
{
    switch (level) {
    case gfx::ReportLevel::Error: qzLogError("%s", text); break;
    case gfx::ReportLevel::Warning: qzLogWarning("%s", text); break;
    default: qzLogPrint("%s", text); break;
    }
}

} // namespace

const qzsClassInfo* const* qzDxClassRecords() { return kRecords; }

qzEcode qzInitDirectxSDK(const qzsGfxInfo&)
{
    qzsCore& core = qzGetCore();
    if (core.libraries.size() <= int32_t(qzLIBRARY_RENDERER)) {
        qzLogError("qzInitDirectxSDK -> not enough libs\n");
        return qzFAIL;
    }
    gfx::SetReportFunction(ReportToEngineLog);
    qztArray<qzsClassInfo*>& library = core.libraries[qzLIBRARY_RENDERER];
    library.prepareCount(qzDX_CLASS_COUNT);
    for (int32_t slot = 0; slot < qzDX_CLASS_COUNT; ++slot) {
        qzsClassInfo* record = kRecords[slot];
        core.classes.add(record);
        library[slot] = record;
        qzBuildDependency(record);
        // From now on creating the engine's renderer builds the layer's
        // device class (or the plug-in's, linked on from it).
        if (slot == 0)
            qzcGfx::StaticClass()->overrideLink = record;
    }
    return qzOK;
}

void qzReleaseDirectxSDK()
{
    if (qzcDxGfx* device = qzGetDxGfx())
        device->Release();
    gfx::SetReportFunction(nullptr);
    qzsCore& core = qzGetCore();
    core.classes.remove(qzcDxGfx::StaticClass());
    qzcGfx::StaticClass()->overrideLink = nullptr;
    if (core.libraries.size() <= int32_t(qzLIBRARY_RENDERER))
        return;
    qztArray<qzsClassInfo*>& library = core.libraries[qzLIBRARY_RENDERER];
    if (library.size() > 0)
        library[0] = nullptr;
    for (qzsClassInfo* record : library)
        if (record)
            core.classes.remove(record);
    library.free();
}
