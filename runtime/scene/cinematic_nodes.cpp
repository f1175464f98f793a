// The node and camera lists of a loaded cinematic (see cinematic_nodes.h).
#include "runtime/scene/cinematic_nodes.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/scene_cinematic.h"

namespace {

const char* NameOf(const qzcBaseNode* node)
{
    const char* name = node->GetName();
    // A node without a name yields the fallback text, so strcmp and std::string never receive a
    // null pointer.
    return name ? name : "";
}

// The null test comes first, so IsCameraNode also answers false for null.
bool IsKind(const qzcReference* object, uint32_t id) { return object && qzIsKindOf(object->Class(), id); }

struct NODE_WALK {
    qztPtrArray<qzcNode>* nodes;
    std::unordered_set<std::string> names;
};

qzFlags OfferNode(qzsNodeInfo* info)
{
    auto* walk = static_cast<NODE_WALK*>(info->user);
    qzcBaseNode* node = info->node;
    const char* name = NameOf(node);
    if (std::strcmp(name, SCENE_CINEMATIC::kIgnoredNode) == 0 || IsKind(node, qzCLASS_Scene) ||
        !IsKind(node, qzCLASS_Node))
        return qzFlags(qzBROWSE_CONTINUE);
    // The insert fails for a name already seen; nodes without a name share one fallback, so at
    // most the first of them is listed.
    if (!walk->names.insert(name).second) {
        DebugPrint((std::string("Warning : Node ") + name + "\n").c_str());
        return qzFlags(qzBROWSE_CONTINUE);
    }
    walk->nodes->add(static_cast<qzcNode*>(node));
    return qzFlags(qzBROWSE_CONTINUE);
}

qzFlags OfferCamera(qzsNodeInfo* info)
{
    if (IsCameraNode(info->node)) {
        static_cast<qztPtrArray<qzcNode>*>(info->user)->add(static_cast<qzcNode*>(info->node));
        DebugPrint((std::string("Camera : ") + NameOf(info->node) + "\n").c_str());
    }
    return qzFlags(qzBROWSE_CONTINUE);
}

} // namespace

bool IsCameraNode(const qzcBaseNode* node) { return IsKind(node, qzCLASS_Camera); }

bool CollectCinematicNodes(qzcScene* loaded, qztPtrArray<qzcNode>& nodes, qztPtrArray<qzcNode>& cameras)
{
    nodes.clear();
    cameras.clear();
    NODE_WALK walk{&nodes, {}};
    // The walk state lives on this stack frame and reaches OfferNode through the user pointer.
    qzsNodeInfo info{nullptr, OfferNode, &walk};
    loaded->Browse(&info);
    // OfferCamera checks no names, so a camera left out of the node list is still found beneath a
    // listed node.
    for (int32_t i = 0; i < nodes.size(); ++i) {
        qzsNodeInfo cameraInfo{nullptr, OfferCamera, &cameras};
        nodes[i]->Browse(&cameraInfo);
    }
    // The default camera joins only the camera list, not the node list or the loaded scene.
    if (cameras.size() == 0) {
        auto* camera = static_cast<qzcNode*>(qzCreate(qzCLASS_Camera));
        // The node list stays filled on this failure.
        if (!camera)
            return false;
        cameras.add(camera);
    }
    return true;
}
