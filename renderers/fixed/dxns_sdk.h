// The fixed-function renderer's registration and entry. qzDxnsInitRenderer
// registers the Direct3D 9 layer, then the renderer's 39 twin classes in
// the engine's renderer class library (slots 11-49), links the layer's
// device record to the renderer's device, creates the device and starts it
// with the settings; qzDxnsReleaseRenderer undoes that. The plug-in's two
// exports call them; tests call them in-process.
//
// What always holds: both run on the engine thread; after the release no
// record of the renderer library is left in the registry.
#pragma once

#include "engine/Halvek.h"

qzEcode qzDxnsInitRenderer(const qzsGfxInfo& settings);
void qzDxnsReleaseRenderer();
// The renderer's class records in slot order (slots 11-49).
const qzsClassInfo* const* qzDxnsClassRecords();
