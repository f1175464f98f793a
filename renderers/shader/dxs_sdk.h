// The shader renderer's registration and entry. qzDxsInitRenderer
// registers the Direct3D 9 layer, then the renderer's 33 classes in the
// engine's renderer class library (slots 11-43), links the layer's device
// record to the renderer's device, creates the device and starts it with
// the settings; qzDxsReleaseRenderer undoes that. The plug-in's two exports
// call them; tests call them in-process.
//
// What always holds: both run on the engine thread; after the release no
// record of the renderer library is left in the registry, and creating the
// layer's device class builds a plain layer device again.
#pragma once

#include "engine/Halvek.h"

qzEcode qzDxsInitRenderer(const qzsGfxInfo& settings);
void qzDxsReleaseRenderer();
// The renderer's class records in slot order (slots 11-43).
const qzsClassInfo* const* qzDxsClassRecords();
