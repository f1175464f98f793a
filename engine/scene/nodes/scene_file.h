// Whole scene files in one call: qzLoad reads a chunk file into an object
// graph, qzSave writes one, qzMerge moves a loaded scene's top-level nodes
// under a node of the host. Files come from the file class 0x01000000 or
// whatever a host registered over it (so scenes can come from archives).
#pragma once

#include "engine/foundation/reference.h"

class qzcNode;

typedef int32_t (*qzProgressCallback)(float percent, void* user);

// The top object with count 0 (nothing holds it yet), or null. A missing or
// unreadable file gives null; the storage logs why.
HALVEK_API qzcReference* qzLoad(const char* path, qzProgressCallback progress, void* user);
// 0, or the first error of the open or of the writes; on failure the file
// that was at path before is left in place. flags go to qzcStorage::Save
// (2 writes the compressed form).
HALVEK_API qzEcode qzSave(const char* path, qzcReference* top, uint32_t flags);
// 0 when the file's scene was merged under target (its top-level nodes
// appended in file order), -1 otherwise.
HALVEK_API qzEcode qzMerge(qzcNode* target, const char* path, qzProgressCallback progress, void* user);
