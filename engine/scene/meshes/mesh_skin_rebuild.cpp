// qzcMeshSkinStream::Rebuild: splits every submesh into parts that each use
// at most maxBones distinct bones, for shaders with a bone palette of that
// size.
//
// Per submesh, the whole vertex block is copied first; parts are then made
// by walking the triangles still waiting, in order, and taking each one
// whose new bones still fit the part's palette. The first part to use a
// vertex keeps the block's copy; later parts use duplicates appended after
// the block. Every vertex's bone bytes become positions in its part's
// palette.
//
// Everything the walk reads is checked before anything is made: each
// submesh lies inside the position, index, normal, data and bone arrays,
// its indices stay below its vertex count, and no single triangle needs
// more than maxBones bones (no part could ever take it, and the walk would
// not end). The 16-bit indices of the result must also hold every
// duplicate. A mesh failing a check gives null and an error.
#include <vector>

#include "engine/foundation/log.h"
#include "engine/foundation/registry.h"
#include "engine/scene/meshes/mesh_skin.h"

namespace {

constexpr const char* kRebuild = "qzcMeshSkinStream::Rebuild";

bool Inside(uint64_t offset, uint64_t bytes, int64_t size) { return offset + bytes <= uint64_t(size); }

// Appends n bytes from src to dst; false when the array cannot grow.
bool Append(qztArray<uint8_t>& dst, const uint8_t* src, uint64_t n)
{
    return n == 0 || (n <= 0x7FFFFFFF && dst.add(src, int32_t(n)) >= 0);
}

} // namespace

qzcMeshSkinStream* qzcMeshSkinStream::Rebuild(int32_t maxBones, qztArray<qzsSubmeshSkinInfo>& parts)
{
    const int32_t bpv = m_bonesPerVertex;
    const uint32_t R = uint32_t(GetBoneRecordSize());
    if (bpv < 1 || uint32_t(bpv) > R) {
        qzLogError("%s -> %d bones per vertex\n", kRebuild, int(bpv));
        return nullptr;
    }
    qztArray<qzsPoint3f>& positions = GetVertices();
    qztArray<uint16_t>& indices = GetIndices();
    qztArray<uint8_t>& normals = GetNormals();
    qztArray<uint8_t>& datas = GetDatas();
    qztArray<qzsSubmeshInfo>& submeshes = GetSubMeshesInfo();

    // Check every submesh against the arrays before reading through it.
    for (int32_t s = 0; s < submeshes.size(); ++s) {
        const qzsSubmeshInfo& info = submeshes[s];
        const uint64_t V = info.vertexCount;
        const bool fits = info.declaration < 9 && info.vertexOffset % 12 == 0 &&
                          Inside(info.vertexOffset, V * 12, int64_t(positions.size()) * 12) &&
                          Inside(info.firstIndex, uint64_t(info.triangleCount) * 3, indices.size()) &&
                          Inside(info.normalOffset, V * uint64_t(qzStreamNormalSize(info.declaration)), normals.size()) &&
                          Inside(info.dataOffset, V * uint64_t(qzStreamDataSize(info.declaration)), datas.size()) &&
                          Inside(info.boneOffset, V * R, m_bones.size());
        if (!fits) {
            qzLogError("%s -> submesh %d lies outside the mesh's arrays\n", kRebuild, int(s));
            return nullptr;
        }
        for (uint64_t i = 0; i < uint64_t(info.triangleCount) * 3; ++i) {
            if (indices[int32_t(info.firstIndex + i)] >= V) {
                qzLogError("%s -> submesh %d has an index past its %u vertices\n", kRebuild, int(s), unsigned(V));
                return nullptr;
            }
        }
        for (uint32_t t = 0; t < info.triangleCount; ++t) {
            uint8_t seen[24];
            int32_t distinct = 0;
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t v = indices[int32_t(info.firstIndex + 3 * t + c)];
                for (int32_t j = 0; j < bpv; ++j) {
                    const uint8_t bone = m_bones[int32_t(info.boneOffset + v * R + j)];
                    bool known = false;
                    for (int32_t k = 0; k < distinct; ++k)
                        known = known || seen[k] == bone;
                    if (!known)
                        seen[distinct++] = bone;
                }
            }
            if (distinct > maxBones) {
                qzLogError("%s -> a triangle of submesh %d uses %d bones, more than %d\n", kRebuild, int(s),
                           int(distinct), int(maxBones));
                return nullptr;
            }
        }
    }

    qzcReference* made = qzCreate(qzCLASS_MeshSkinStream);
    if (!made || !qzIsKindOf(made->Class(), qzCLASS_MeshSkinStream)) {
        qzLogError("%s -> can't create the result\n", kRebuild);
        if (made) {
            made->AddRef();
            made->Release();
        }
        return nullptr;
    }
    qzcMeshSkinStream* result = static_cast<qzcMeshSkinStream*>(made);
    result->m_bonesPerVertex = bpv;
    const int32_t firstPart = parts.size();

    uint32_t firstIndex = 0, vertexOffset = 0, normalOffset = 0, dataOffset = 0, boneOffset = 0;
    bool ok = true;
    for (int32_t s = 0; s < submeshes.size() && ok; ++s) {
        const qzsSubmeshInfo info = submeshes[s];
        const uint32_t N = uint32_t(qzStreamNormalSize(info.declaration));
        const uint32_t D = uint32_t(qzStreamDataSize(info.declaration));
        const uint32_t V = info.vertexCount;
        const uint32_t firstVertex = info.vertexOffset / 12;
        const uint8_t* sourceBones = m_bones.data() + info.boneOffset;

        std::vector<uint16_t> waiting(indices.data() + info.firstIndex,
                                      indices.data() + info.firstIndex + size_t(info.triangleCount) * 3);
        uint32_t vPrime = V;
        std::vector<uint8_t> claimed(V, 0);
        std::vector<int32_t> partOf(V, -1);     // part that last listed the vertex in F or Dup
        std::vector<int32_t> dupIndex(V, -1);   // its position in that part's Dup

        ok = result->GetVertices().add(positions.data() + firstVertex, int32_t(V)) >= 0 &&
             Append(result->GetNormals(), normals.data() + info.normalOffset, uint64_t(V) * N) &&
             Append(result->GetDatas(), datas.data() + info.dataOffset, uint64_t(V) * D) &&
             Append(result->m_bones, sourceBones, uint64_t(V) * R);

        int32_t partNumber = 0;
        while (ok && !waiting.empty()) {
            const int32_t slot = parts.next();
            if (slot < 0) {
                ok = false;
                break;
            }
            qzsSubmeshSkinInfo& part = parts[slot];
            part.sourceSubmesh = uint32_t(s);
            qztArray<uint8_t>& palette = part.palette;
            std::vector<uint16_t> taken, first, dups, left;
            left.reserve(waiting.size());
            for (size_t t = 0; t < waiting.size(); t += 3) {
                uint8_t fresh[24];
                int32_t freshCount = 0;
                for (size_t c = 0; c < 3; ++c) {
                    const uint8_t* record = sourceBones + size_t(waiting[t + c]) * R;
                    for (int32_t j = 0; j < bpv; ++j) {
                        bool known = palette.find(record[j]) >= 0;
                        for (int32_t k = 0; k < freshCount && !known; ++k)
                            known = fresh[k] == record[j];
                        if (!known)
                            fresh[freshCount++] = record[j];
                    }
                }
                if (palette.size() + freshCount > maxBones) {
                    left.insert(left.end(), waiting.begin() + ptrdiff_t(t), waiting.begin() + ptrdiff_t(t) + 3);
                    continue;
                }
                palette.add(fresh, freshCount);
                for (size_t c = 0; c < 3; ++c) {
                    const uint16_t v = waiting[t + c];
                    taken.push_back(v);
                    if (partOf[v] == partNumber)
                        continue;
                    partOf[v] = partNumber;
                    if (claimed[v]) {
                        dupIndex[v] = int32_t(dups.size());
                        dups.push_back(v);
                    } else {
                        dupIndex[v] = -1;
                        first.push_back(v);
                    }
                }
            }
            waiting.swap(left);
            for (uint16_t v : first)
                claimed[v] = 1;

            if (uint64_t(vPrime) + dups.size() > 65536) {
                qzLogError("%s -> submesh %d needs more than 65536 vertices\n", kRebuild, int(s));
                ok = false;
                break;
            }
            part.info = qzsSubmeshInfo{info.declaration, firstIndex, uint32_t(taken.size() / 3), vertexOffset,
                                       vPrime + uint32_t(dups.size()), normalOffset, dataOffset, boneOffset};
            for (uint16_t v : dups) {
                ok = ok && result->GetVertices().add(positions[int32_t(firstVertex + v)]) >= 0 &&
                     Append(result->GetNormals(), normals.data() + info.normalOffset + size_t(v) * N, N) &&
                     Append(result->GetDatas(), datas.data() + info.dataOffset + size_t(v) * D, D) &&
                     Append(result->m_bones, sourceBones + size_t(v) * R, R);
            }
            uint8_t* blockBones = result->m_bones.data() + boneOffset;
            for (uint16_t v : taken) {
                const uint32_t index = dupIndex[v] >= 0 ? vPrime + uint32_t(dupIndex[v]) : v;
                ok = ok && result->GetIndices().add(uint16_t(index)) >= 0;
                for (int32_t j = 0; j < bpv && ok; ++j)
                    blockBones[size_t(index) * R + j] = uint8_t(palette.find(sourceBones[size_t(v) * R + j]));
            }
            firstIndex += uint32_t(taken.size());
            vPrime += uint32_t(dups.size());
            ++partNumber;
        }
        vertexOffset += vPrime * 12;
        normalOffset += vPrime * N;
        dataOffset += vPrime * D;
        boneOffset += vPrime * R;
    }
    if (!ok) {
        while (parts.size() > firstPart)
            parts.removeAt(parts.size() - 1);
        made->AddRef();
        made->Release();
        return nullptr;
    }
    return result;  // count 0: the caller adds the reference
}
