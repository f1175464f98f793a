// The nodes and cameras of a loaded cinematic file, as the cinematic scene
// lists them: every node of the file but the scenes and the nodes named
// "static", each name once (the first node of a name is kept, a later one
// is skipped with "Warning : Node <name>"), then the cameras found under
// each listed node in list order (a camera under other listed nodes is
// listed once for each of them and once for itself, "Camera : <name>" each
// time); a file without a camera gets a new default camera.
//
// What always holds: the file's graph is only read; both lists hold
// counted references and are emptied first; a walk visits each node of a
// tree once (the engine's nodes form trees), so the work is bounded by the
// file's node count times its depth.
#pragma once

#include "engine/Halvek.h"

// True for a node that is a camera (class 9 or derived).
bool IsCameraNode(const qzcBaseNode* node);
// Fills both lists from the loaded scene; false when the default camera
// could not be made (the camera list then stays empty).
bool CollectCinematicNodes(qzcScene* loaded, qztPtrArray<qzcNode>& nodes, qztPtrArray<qzcNode>& cameras);
