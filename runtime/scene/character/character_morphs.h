// The character's morph forms worked into a stream mesh: the normal record
// of one vertex of a stream mesh, the form a stream mesh gives, and the
// weighted blend of a morph set's forms into the mesh.
//
// What always holds: nothing is read or written outside the mesh's
// arrays; a form whose point or normal count differs from its set's index
// count takes no part in a blend; a vertex whose weighted normal sum is
// zero keeps its normal.
#pragma once

#include "runtime/scene/character/player.h"

// The first three floats of vertex k's normal record (the submesh that
// holds the vertex gives the record's place and size), or null when the
// vertex has none.
uint8_t* StreamNormalRecord(qzcMeshStream& mesh, int32_t k);

// Every vertex k of the mesh gives the form its position and normal (a
// vertex without a normal record gives (1, 0, 0)).
void FillFormFromStream(qzcMeshStream& mesh, MORPH_FORM& form);

// For each index k of the set that names a vertex of the mesh, that vertex
// becomes the weighted sum of the forms' positions for k, and its normal
// record (when it has one) the weighted sum of their normals scaled to unit
// length; an index beyond the mesh's vertices is skipped.
void BlendMorphForms(const MORPH_SET& set, qzcMeshStream& mesh);
