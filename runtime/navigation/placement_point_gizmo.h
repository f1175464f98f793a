// The placement points' shared gizmo scene ("XYZ.qzs"): whether it is
// loaded, and its release with the level item classes (the stop of the
// script system). Main thread only.
#pragma once

bool IsPlacementPointGizmoLoaded();
void ReleasePlacementPointGizmo();
