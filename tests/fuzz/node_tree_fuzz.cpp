// Reads arbitrary bytes as a node-tree save stream into a small scene made
// afresh for each input (a scene root; an object with a three-slot and a
// one-slot material, a plain node under it, a light, an object linked
// nowhere), with the in-process test renderer holding the textures a
// stream may name. Every input must end without a crash, a hang, a leak or
// an out-of-bounds access. A refused stream must change nothing: the
// scene's own save is the same before and after, or the input traps; an
// accepted one must save again and load back into a fresh scene.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Halvek.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/services/nodes/node_tree.h"
#include "runtime/services/debug/debug_output.h"
#include "tests/support/silent_log.h"
#include "tests/support/test_renderer.h"

namespace {

template <class T>
qztPtr<T> Make(uint32_t classId, const char* name)
{
    qztPtr<T> object(static_cast<T*>(qzCreate(classId)));
    object->SetName(name);
    return object;
}

struct SCENE {
    qztPtr<qzcScene> root = Make<qzcScene>(qzCLASS_Scene, "scene");
    qztPtr<qzcObject> door = Make<qzcObject>(qzCLASS_Object, "door");
    qztPtr<qzcObject> crate = Make<qzcObject>(qzCLASS_Object, "crate");
    qztPtr<qzcNode> hinge = Make<qzcNode>(qzCLASS_Node, "hinge");
    qztPtr<qzcNode> lamp = Make<qzcNode>(qzCLASS_LightOmni, "lamp");
    qztPtrArray<qzcNode> list;

    SCENE()
    {
        door->Link(root.get());
        hinge->Link(door.get());
        lamp->Link(root.get());
        door->GetMaterials().add(Make<qzcMaterial>(qzCLASS_MaterialADST3, "paint").get());
        door->GetMaterials().add(Make<qzcMaterial>(qzCLASS_MaterialADST1, "handle").get());
        for (qzcNode* node : {static_cast<qzcNode*>(door.get()), hinge.get(), lamp.get(),
                              static_cast<qzcNode*>(crate.get())})
            list.add(node);
    }
    ~SCENE()
    {
        // Nodes the stream linked under listed nodes or the root go with them.
        for (qzcNode* node : {static_cast<qzcNode*>(door.get()), hinge.get(), lamp.get(),
                              static_cast<qzcNode*>(crate.get())})
            node->Unlink();
        list.clear();
    }

    std::vector<uint8_t> Save()
    {
        IO_MEM io;
        if (!SaveNodeTree(io, list, root.get()))
            __builtin_trap();
        return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static SilentLog silent;
    qzInitSDK(&silent);
    SetDebugPrintSwitch(false);
    test_renderer::Install();
    qzsGfxInfo info;
    qzInitRenderer(qzRENDERER_REGISTERED, info);
    for (const char* name : {"a", "wood", "metal"}) {
        qzcBaseTexture* texture = static_cast<qzcBaseTexture*>(qzCreate(qzCLASS_Texture));
        texture->SetName(name);
        qzGetGfxHandle()->AddTexture(texture);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    SCENE scene;
    const std::vector<uint8_t> before = scene.Save();
    IO_MEM_EXTERNAL io(data, uint32_t(size), false);
    if (!LoadNodeTree(io, scene.list, scene.root.get())) {
        if (scene.Save() != before || scene.root->GetChildCount() != 2)
            __builtin_trap();
        return 0;
    }
    const std::vector<uint8_t> saved = scene.Save();
    SCENE fresh;
    IO_MEM_EXTERNAL again(saved.data(), uint32_t(saved.size()), false);
    if (!LoadNodeTree(again, fresh.list, fresh.root.get()))
        __builtin_trap();
    return 0;
}
