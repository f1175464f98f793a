// Runs the cinematic scene's reading of a file over arbitrary bytes: the
// engine's scene-file loader, then, for a graph whose top is a scene, the
// node and camera lists the cinematic takes from it (every node but the
// scenes and "static" once by name, the cameras under each listed node, a
// default camera when there is none). Every input must end without a
// crash, a hang, a leak or an out-of-bounds access; the lists must hold
// only nodes, at least one camera, and no name twice among the nodes.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "runtime/services/debug/debug_output.h"
#include "runtime/scene/cinematic_nodes.h"
#include "tests/fuzz/scene_file_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetDebugPrintSwitch(false);
    qztPtr<qzcReference> top = LoadFromMemory(data, size);
    if (!top || !qzIsKindOf(top->Class(), qzCLASS_Scene))
        return 0;
    qztPtrArray<qzcNode> nodes;
    qztPtrArray<qzcNode> cameras;
    if (!CollectCinematicNodes(static_cast<qzcScene*>(top.get()), nodes, cameras))
        __builtin_trap();
    if (cameras.size() == 0)
        __builtin_trap();
    std::set<std::string> names;
    for (int32_t i = 0; i < nodes.size(); ++i) {
        const char* name = nodes[i]->GetName() ? nodes[i]->GetName() : "";
        if (std::strcmp(name, "static") == 0 || qzIsKindOf(nodes[i]->Class(), qzCLASS_Scene) ||
            !names.insert(name).second)
            __builtin_trap();
    }
    for (int32_t i = 0; i < cameras.size(); ++i)
        if (!IsCameraNode(cameras[i]))
            __builtin_trap();
    nodes.free();
    cameras.free();
    return 0;
}
