// The plug-in Sorvane: renderer kind 2 of the engine, the shader renderer.
// Its two exports start and release it.
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/shader/dxs_sdk.h"

QZ_DX_EXPORT qzEcode qzInitRendererSDK(const qzsGfxInfo& settings) { return qzDxsInitRenderer(settings); }

QZ_DX_EXPORT void qzReleaseRendererSDK() { qzDxsReleaseRenderer(); }
