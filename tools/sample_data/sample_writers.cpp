// The sample games' shared writers (see sample_writers.h).
#include "tools/sample_data/sample_writers.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace sample_data {

namespace {

// Appends the lowest `bytes` bytes of `value`, least significant first, whatever the host's byte
// order: PutLE(out, 22050, 4) appends 0x22 0x56 0x00 0x00. Higher bytes are dropped, and `bytes`
// must not exceed 4, the width of `value`.
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

// The text goes out exactly as passed; fputs adds no line break.
void ConsoleLog::Error(const char* text) { std::fputs(text, stderr); }
void ConsoleLog::Warning(const char* text) { std::fputs(text, stderr); }

// ---- pictures

bool WritePNG(const std::string& path, int width, int height, const std::function<RGB(int, int)>& pixel)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // Constructed before setjmp, so a jump back out of libpng does not bypass the vector's
    // construction or its destructor.
    std::vector<uint8_t> row(size_t(width) * 3);
    // With no error handler given, libpng reports a failure by jumping back here with a non-zero
    // value. The body is then skipped and control falls through to the cleanup with `written`
    // still false.
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const RGB c = pixel(x, y);
                row[size_t(x) * 3] = c.r;
                row[size_t(x) * 3 + 1] = c.g;
                row[size_t(x) * 3 + 2] = c.b;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    // Also reached when either struct could not be created, hence the null choices.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    // fclose stands first so that the file is closed even after a failed write; its own result
    // counts because buffered bytes may reach the disk only then.
    return std::fclose(file) == 0 && written;
}

// ---- sounds

bool WriteWAV(const std::string& path, int rate, const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = uint32_t(samples.size()) * 2;
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the fmt chunk and
    // 8 for the data header make 36. For 11025 samples dataBytes is 22050 and this field 22086.
    PutLE(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLE(out, 16, 4);
    PutLE(out, 1, 2);                  // PCM
    PutLE(out, 1, 2);                  // mono
    PutLE(out, uint32_t(rate), 4);
    PutLE(out, uint32_t(rate) * 2, 4);  // bytes a second
    PutLE(out, 2, 2);                  // bytes a frame
    PutLE(out, 16, 2);                 // bits a sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLE(out, dataBytes, 4);
    // The cast to uint16_t keeps the two's complement bits, so -2 is stored as 0xFE 0xFF.
    for (int16_t sample : samples)
        PutLE(out, uint16_t(sample), 2);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && written;
}

// ---- scenes

void Geometry::Quad(const qzsPoint3f (&c)[4], const qzsPoint3f& normal, float repeat)
{
    // v runs downwards in the picture, so corners 0 and 1 get its bottom edge and corners 2 and 3
    // its top. Callers therefore list a wall's two lower corners first to keep the picture
    // upright.
    Quad(c, normal, {{0, repeat}, {repeat, repeat}, {repeat, 0}, {0, 0}});
}

void Geometry::Quad(const qzsPoint3f (&c)[4], const qzsPoint3f& normal, const float (&uv)[4][2])
{
    // Taken before the corners are appended, so it is the index of this quad's corner 0. Indices
    // are 16-bit, which limits one Geometry to 65536 vertices, or 16384 quads.
    const uint16_t first = uint16_t(positions.size());
    for (int i = 0; i < 4; ++i) {
        positions.push_back(c[i]);
        normals.push_back(normal);
        uvs.push_back(uv[i][0]);
        uvs.push_back(uv[i][1]);
    }
    // Two triangles share the diagonal from corner 0 to corner 2 and keep the corners' winding.
    // The second quad of a geometry gets 4, 5, 6, 4, 6, 7.
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        indices.push_back(uint16_t(first + i));
}

// `hx` and `hy` are half sides but `height` is the full height, so a 100 cm cube is Box(50, 50,
// 100, 1). Faces share no vertices, because each needs its own normal and texture coordinates: 24
// vertices and 36 indices.
Geometry Box(float hx, float hy, float height, float repeat)
{
    Geometry g;
    const float z0 = 0.0f, z1 = height;
    auto p = [](float x, float y, float z) { return qzsPoint3f(x, y, z); };
    g.Quad({p(-hx, -hy, z1), p(hx, -hy, z1), p(hx, hy, z1), p(-hx, hy, z1)}, p(0, 0, 1), repeat);      // top
    g.Quad({p(-hx, -hy, z0), p(hx, -hy, z0), p(hx, -hy, z1), p(-hx, -hy, z1)}, p(0, -1, 0), repeat);   // front
    g.Quad({p(hx, -hy, z0), p(hx, hy, z0), p(hx, hy, z1), p(hx, -hy, z1)}, p(1, 0, 0), repeat);        // right
    g.Quad({p(hx, hy, z0), p(-hx, hy, z0), p(-hx, hy, z1), p(hx, hy, z1)}, p(0, 1, 0), repeat);        // back
    g.Quad({p(-hx, hy, z0), p(-hx, -hy, z0), p(-hx, -hy, z1), p(-hx, hy, z1)}, p(-1, 0, 0), repeat);   // left
    g.Quad({p(-hx, hy, z0), p(hx, hy, z0), p(hx, -hy, z0), p(-hx, -hy, z0)}, p(0, 0, -1), repeat);     // bottom
    return g;
}

// Needs at least one vertex, since the bounds start from positions[0].
qzcMeshStream* MakeMesh(const Geometry& g)
{
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    const int32_t count = int32_t(g.positions.size());
    mesh->AllocVertices(count);
    mesh->AllocIndices(int32_t(g.indices.size()));
    // Sized in bytes: three floats for a normal, two for a texture coordinate pair. The copies
    // below step by the same 12 and 8.
    mesh->AllocNormals(count * 12);
    mesh->AllocDatas(count * 8);
    mesh->AllocSubMeshes(1);
    qzsPoint3f low = g.positions[0], high = g.positions[0];
    for (int32_t i = 0; i < count; ++i) {
        mesh->GetVertices()[i] = g.positions[size_t(i)];
        std::memcpy(&mesh->GetNormals()[i * 12], &g.normals[size_t(i)], 12);
        std::memcpy(&mesh->GetDatas()[i * 8], &g.uvs[size_t(i) * 2], 8);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::fmin(low[a], g.positions[size_t(i)][a]);
            high[a] = std::fmax(high[a], g.positions[size_t(i)][a]);
        }
    }
    std::memcpy(&mesh->GetIndices()[0], g.indices.data(), g.indices.size() * 2);
    qzsSubmeshInfo& sub = mesh->GetSubMeshesInfo()[0];
    sub.declaration = 0;
    sub.triangleCount = uint32_t(g.indices.size() / 3);
    sub.vertexCount = uint32_t(count);
    // The sphere is centred on the bounding box, in the mesh's own coordinates before any node
    // matrix. A 100 cm crate gets centre (0, 0, 50) and a radius of about 86.6.
    const qzsPoint3f centre((low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2);
    float radius = 0.0f;
    for (const qzsPoint3f& q : g.positions)
        radius = std::fmax(radius, (q - centre).norm());
    mesh->SetBoundingSphere(qzsSphere(centre, radius));
    return mesh;
}

qzcMaterialStandard* MakeMaterial(const char* name, const char* picture, const qzsColor32& diffuse, float ambient)
{
    auto* bitmap = static_cast<qzcBitmap*>(qzCreate(qzCLASS_Bitmap));
    bitmap->SetName(picture);  // read from the game folder on first use
    auto* texture = static_cast<qzcTexture*>(qzCreate(qzCLASS_Texture));
    // The bitmap keeps the whole relative path, the texture only the file name:
    // "EXTDataLevel/crate.png" gives "crate.png".
    texture->SetName(std::filesystem::path(picture).filename().string().c_str());
    texture->SetBitmap(bitmap);
    auto* material = static_cast<qzcMaterialStandard*>(qzCreate(qzCLASS_MaterialStandard));
    material->SetName(name);
    material->SetDiffuse(diffuse);
    // With the default factor 0.4, a diffuse red of 0.8 gives an ambient red of 0.32; a factor of
    // 1 makes both colours equal.
    material->SetAmbient(qzsColor32(diffuse.r * ambient, diffuse.g * ambient, diffuse.b * ambient));
    material->SetSpecular(qzsColor32(0.0f, 0.0f, 0.0f));
    material->GetMapInfo().add(qzsMapInfoV2{1, 0, qzTexAddr(1), qzTexAddr(1)});
    material->GetTextures().add(texture);
    return material;
}

void Place(qzcNode* node, qzcNode* parent, const char* name, const qzsMatrix3x4& m)
{
    node->SetName(name);
    node->SetXformTM(m);
    node->Link(parent);
}

// The first three points are the turned x, y and z axes, the last the position. A positive angle
// turns counter-clockwise seen from above: 20 degrees takes the x axis to about (0.94, 0.34, 0).
qzsMatrix3x4 At(float x, float y, float z, float turnDegrees)
{
    const float a = turnDegrees * 3.14159265f / 180.0f;
    return qzsMatrix3x4(qzsPoint3f(std::cos(a), std::sin(a), 0.0f), qzsPoint3f(-std::sin(a), std::cos(a), 0.0f),
                        qzsPoint3f(0.0f, 0.0f, 1.0f), qzsPoint3f(x, y, z));
}

// Each call builds a mesh of its own from `g`, while the material is passed on by pointer, so
// several objects can share one, as the courtyard's crates do.
qzcObject* AddObject(qzcNode* parent, const char* name, const Geometry& g, qzcMaterial* material,
                     const qzsMatrix3x4& m)
{
    auto* object = static_cast<qzcObject*>(qzCreate(qzCLASS_Object));
    object->SetMesh(MakeMesh(g));
    object->GetMaterials().add(material);
    Place(object, parent, name, m);
    return object;
}

qzcCamera* AddCamera(qzcNode* parent, const char* name, float fovDegrees, const float (&eye)[3],
                     const float (&target)[3])
{
    auto* camera = static_cast<qzcCamera*>(qzCreate(qzCLASS_Camera));
    // Degrees become radians here: 60 gives about 1.047.
    camera->SetFov(fovDegrees * 3.14159265f / 180.0f);
    camera->SetAspectRatio(4.0f / 3.0f);
    camera->SetClipNear(10.0f);
    camera->SetClipFar(100000.0f);
    qzsMatrix3x4 view;
    view.lookat(qzsPoint3f(eye[0], eye[1], eye[2]), qzsPoint3f(target[0], target[1], target[2]), qzAXIS_Z);
    Place(camera, parent, name, view);
    return camera;
}

} // namespace sample_data
