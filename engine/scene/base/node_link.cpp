// The link to the scene's higher floors: one process-wide record,
// constant-initialised empty, so that a fill from another source's
// initialiser is never undone.
#include "engine/scene/base/node_link.h"

namespace {

qzsNodeLink g_nodeLink{nullptr, nullptr, nullptr};

} // namespace

void qzSetNodeLink(const qzsNodeLink& link) { g_nodeLink = link; }

const qzsNodeLink& qzGetNodeLink() { return g_nodeLink; }
