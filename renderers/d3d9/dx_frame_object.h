// The hand-over both renderers' object background frames share: the
// frame's object, its materials first, copied into their twins on the
// engine thread, so that the drawing thread only places the object's twin
// around the camera. A frame without an object copies nothing.
#pragma once

#include "engine/Halvek.h"

void qzDxSynchronizeFrameObject(const qzcFrameBackgroundObject* frame);
