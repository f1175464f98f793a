// The plug-in Quellin: renderer kind 0 of the engine, the fixed-function
// renderer. Its two exports start and release it.
#include "renderers/d3d9/dx_sdk.h"
#include "renderers/fixed/dxns_sdk.h"

QZ_DX_EXPORT qzEcode qzInitRendererSDK(const qzsGfxInfo& settings) { return qzDxnsInitRenderer(settings); }

QZ_DX_EXPORT void qzReleaseRendererSDK() { qzDxnsReleaseRenderer(); }
