// Node-tree save streams: the records with which levels, characters and
// interactive objects keep, inside their save streams, what scripts changed
// in the engine nodes they hold (local matrix, flags, place in the tree,
// and for drawable objects every material's colours, flags and textures),
// and apply it again to a freshly loaded scene. Nodes and materials are
// matched by name.
//
// Stream form (little-endian; a tag is the value of its four characters
// read as a big-endian number, written as a u32, so 'NODE' lies in a
// stream as the bytes "EDON"; strings are their bytes and a 0, at most 260
// bytes with the 0):
//   per node: 'NODE', name, local matrix (12 floats: rows i, j, k, o, each
//   x, y, z), node flags (u32); then 'SCNE' (hangs under the scene root),
//   'YPAR' and the parent's name (hangs under a listed node) or 'NPAR';
//   then one material record per material of a drawable object, or 'NMAT'
//   for any other node; 'END_'. After the last node, 'END_'.
//   Material record: 'YMAT', name, ambient, diffuse and specular (each the
//   fourth component, red, green, blue as floats), material flags (u32),
//   blend operator (u32), glossiness, opacity, punch-through bias,
//   specular level (floats), lit, sorted, transparent, two-sided (u32
//   each), one 'TEXT' record per slot holding a texture (slot as u8, the
//   texture's name, address U and V as u32), 'END_'.
//
// What always holds: a load reads and checks the whole node tree before it
// touches a node, so a damaged stream (a failed read, an unexpected tag, a
// value out of its range, a material record for a node that is not a
// drawable object) is refused with a message and changes nothing; texture
// slots at or beyond a material's texture count are ignored. Everything
// runs on the main thread.
#pragma once

#include "engine/Halvek.h"

class IO;

// Writes the records of the listed nodes; `sceneRoot` may be null (no node
// then writes 'SCNE'). True when every write succeeded (the writing goes on
// after a failure; a name longer than 259 bytes is written cut and also
// answers false).
bool SaveNodeTree(IO& io, const qztPtrArray<qzcNode>& nodes, qzcNode* sceneRoot);

// Applies the records to the listed nodes (matched by exact name; a name
// not listed gets a new drawable object, which survives only when it is
// linked somewhere), then updates the scene root's tree. False, with a
// message and nothing changed, for a damaged stream.
bool LoadNodeTree(IO& io, const qztPtrArray<qzcNode>& nodes, qzcNode* sceneRoot);
