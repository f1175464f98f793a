// Runs the mesh readers over arbitrary scene files: every drawable object
// that loads is asked for its transformed (or skinned) triangles, skinned
// stream meshes are rebuilt into bone-limited parts, and editable meshes
// go through the vertex stream builder with channels of every source kind.
#include <cstdint>

#include "engine/Halvek.h"
#include "engine/scene/meshes/vertex_stream_builder.h"
#include "tests/fuzz/scene_file_fuzz.h"

namespace {

using Info = qzsStreamBuilder::sVertexInfo;

void Exercise(qzcBaseMesh* mesh)
{
    if (!mesh)
        return;
    if (qzIsKindOf(mesh->Class(), qzCLASS_MeshSkinStream)) {
        qzcMeshSkinStream* stream = static_cast<qzcMeshSkinStream*>(mesh);
        for (int32_t maxBones : {40, 3}) {
            qztArray<qzsSubmeshSkinInfo> parts;
            qztPtr<qzcMeshSkinStream> result(stream->Rebuild(maxBones, parts));
        }
    }
    if (qzIsKindOf(mesh->Class(), qzCLASS_MeshEx)) {
        qztArray<Info> channels;
        for (int32_t kind = 0; kind < 7; ++kind)
            channels.add(Info{kind, {{kind, 0, 0}, {kind, 1, 1}, {kind, 2, 0}, {kind, -1, 0}}});
        qzsStreamBuilder builder(static_cast<qzcMeshEx*>(mesh));
        builder.Build(channels, 0, 0);
        builder.Build(channels, 1, 3);
    }
}

qzFlags Visit(qzsNodeInfo* info)
{
    if (qzIsKindOf(info->node->Class(), qzCLASS_Object)) {
        qzcObject* object = static_cast<qzcObject*>(info->node);
        qztArray<qzsPoint3f> points;
        object->GetXformTriangles(points, -1);
        object->GetXformTriangles(points, 1);
        Exercise(object->GetMesh());
        if (qzIsKindOf(object->Class(), qzCLASS_Skin))
            static_cast<qzcSkin*>(object)->Check(nullptr);
    }
    return qzFlags(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qztPtr<qzcReference> top = LoadFromMemory(data, size);
    if (!top)
        return 0;
    if (qzIsKindOf(top->Class(), qzCLASS_BaseNode)) {
        qzcBaseNode* node = static_cast<qzcBaseNode*>(top.get());
        node->Update(1);
        qzsNodeInfo info{nullptr, &Visit, nullptr};
        node->Browse(&info);
    } else if (qzIsKindOf(top->Class(), qzCLASS_BaseMesh)) {
        Exercise(static_cast<qzcBaseMesh*>(top.get()));
    }
    return 0;
}
