// The node modifier's test fixture.
#include "tests/runtime/level/node_modifier_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/script/values/list.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"

// The ASSERT checks leave SetUp at once on failure, so a test body that runs can use the level and
// its nodeModifier without checking either for null.
void NodeModifierTest::SetUp()
{
    LevelTest::SetUp();
    level = MakeLevel("_Print \"level up\"\n");
    ASSERT_NE(level, nullptr) << RawOutput();
    ASSERT_NE(level->nodeModifier, nullptr);
}

// Drops what the test left in the argument slots and in the main thread's shared result while the
// level fixture is still up; the base TearDown therefore has to come last.
void NodeModifierTest::TearDown()
{
    ClearArguments();
    MainVMThread->result.Clear();
    LevelTest::TearDown();
}

void NodeModifierTest::ClearArguments()
{
    for (int i = 0; i < 4; ++i) {
        m_arguments[i].reset();
        m_call[i].Clear();
    }
}

// Resetting the holder matters as much as setting the text: Row overwrites slot n from any holder
// still there, so an object set earlier would replace the string.
void NodeModifierTest::Text(int n, const char* text)
{
    m_arguments[n].reset();
    SetText(m_call[n], text);
}

void NodeModifierTest::Number(int n, float value)
{
    m_arguments[n].reset();
    m_call[n].Clear();
    m_call[n].SetFloat(value);
}

void NodeModifierTest::Boolean(int n, bool on)
{
    m_arguments[n].reset();
    m_call[n].Clear();
    m_call[n].SetBoolean(on ? 1 : 0);
}

// The object goes into the holder only, and the call slot stays cleared until Row fills it. Slots
// run from 0 to 3.
void NodeModifierTest::Object(int n, NATIVE_OBJECT* object)
{
    m_call[n].Clear();
    m_arguments[n] = std::make_unique<FIRST_REFERENCE_DATA>();
    m_arguments[n]->value.SetObject(object);
}

void NodeModifierTest::Point(int n, float x, float y, float z) { Object(n, POINT_3::New(qzsPoint3f(x, y, z))); }

void NodeModifierTest::Quaternion(int n, float x, float y, float z, float w) { Object(n, QUATERNION::New(qzsQuat(x, y, z, w))); }

void NodeModifierTest::Matrix(int n, const qzsMatrix3x4& m) { Object(n, MATRIX_3X4::New(m)); }

// Calls the row of that name on the modifier with the four prepared slots and returns the row's
// answer. An unknown name fails the test and returns false. The slots are not cleared afterwards,
// so a second Row call sees the same arguments unless they are set again or ClearArguments runs.
bool NodeModifierTest::Row(NODE_MODIFIER* modifier, const char* name, std::vector<std::string>* out)
{
    for (int i = 0; i < 4; ++i)
        if (m_arguments[i])
            m_call[i].SetObject(m_arguments[i]->value.GetObject());
    // Marks where the output stands, so that out receives only what was printed during this call.
    const size_t before = Output().size();
    bool answer = false;
    bool found = false;
    for (const NATIVE_ROW* row = NodeModifierNatives; row->name; ++row)
        if (std::strcmp(row->name, name) == 0) {
            found = true;
            // The mark lives in this block, so it covers the call and ends right after it.
            NATIVE_CALL_MARK mark(*modifier);
            answer = row->function(m_call, MainVMThread, modifier);
        }
    EXPECT_TRUE(found) << "no row " << name;
    if (out)
        *out = OutputSince(before);
    return answer;
}

// Turns the last result into text, one entry per item of a list or Vector; a result of another
// type gives an empty list. Numbers go through %g, so 2.0 reads "2" and 0.5 reads "0.5".
std::vector<std::string> NodeModifierTest::ResultItems() const
{
    std::vector<std::string> items;
    const SCRIPT_VALUE& result = MainVMThread->result;
    auto add = [&items](const SCRIPT_VALUE& item) {
        if (item.type == TYPE_STRING) {
            items.push_back(item.GetString()->ToUtf8().get());
        } else if (item.type == TYPE_NUMERIC) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", item.AsFloat());
            items.push_back(text);
        } else {
            items.push_back("<?>");
        }
    };
    if (result.type == TYPE_LIST) {
        LIST* list = result.GetList();
        for (uint32_t i = 0; i < list->Count(); ++i)
            add(list->Items()[i]);
    } else if (result.type == TYPE_OBJECT && result.GetObject() &&
               std::strcmp(result.GetObject()->GetClassName(), "Vector") == 0) {
        // The class name compared above is what permits this cast.
        auto* vector = static_cast<VECTOR*>(result.GetObject());
        for (uint32_t i = 0; i < vector->GetCount(); ++i) {
            bool outOfRange = false;
            const SCRIPT_VALUE* item = vector->GetItem(i, outOfRange);
            if (item && !outOfRange)
                add(*item);
        }
    }
    return items;
}

// Builds a sphere around the origin from two poles and rings - 1 circles of segments points. With
// 4 rings and 8 segments that is 2 + 3 * 8 = 26 points and 48 triangles. It needs at least 2
// rings, and few enough points for 16-bit indices.
qzcMeshStream* NewSphereMesh(float radius, int rings, int segments)
{
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    std::vector<qzsPoint3f> points;
    // Rings of latitude from the north pole (excluded) to the south pole.
    points.emplace_back(0.0f, 0.0f, radius);
    for (int r = 1; r < rings; ++r) {
        const double polar = M_PI * r / rings;
        for (int s = 0; s < segments; ++s) {
            const double azimuth = 2.0 * M_PI * s / segments;
            points.emplace_back(float(radius * std::sin(polar) * std::cos(azimuth)),
                                float(radius * std::sin(polar) * std::sin(azimuth)), float(radius * std::cos(polar)));
        }
    }
    points.emplace_back(0.0f, 0.0f, -radius);
    const int south = int(points.size()) - 1;
    std::vector<uint16_t> indices;
    // Rings count from 1 because index 0 is the north pole. The modulo closes the circle: with 8
    // segments, at(1, 8) is 1 again, the same as at(1, 0).
    auto at = [segments](int ring, int s) { return 1 + (ring - 1) * segments + (s % segments); };
    auto triangle = [&](int a, int b, int c) {
        // Counter-clockwise seen from outside: the normal leaves the centre.
        const qzsPoint3f n = (points[b] - points[a]) ^ (points[c] - points[a]);
        const qzsPoint3f centre = (points[a] + points[b] + points[c]) * (1.0f / 3.0f);
        // The sphere is centred on the origin, so the triangle's centre also serves as the outward
        // direction. A negative dot product means the normal points inward, and swapping two
        // corners turns it round; callers may pass corners in either order.
        if (n * centre < 0.0f)
            std::swap(b, c);
        indices.push_back(uint16_t(a)), indices.push_back(uint16_t(b)), indices.push_back(uint16_t(c));
    };
    for (int s = 0; s < segments; ++s) {
        triangle(0, at(1, s), at(1, s + 1));
        // Two triangles per quad between neighbouring rings; with 2 rings there is no such band
        // and only the pole caps remain.
        for (int r = 1; r + 1 < rings; ++r) {
            triangle(at(r, s), at(r + 1, s), at(r + 1, s + 1));
            triangle(at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
        triangle(south, at(rings - 1, s + 1), at(rings - 1, s));
    }
    mesh->AllocVertices(int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        mesh->GetVertices()[int32_t(i)] = points[i];
    mesh->AllocIndices(int32_t(indices.size()));
    for (size_t i = 0; i < indices.size(); ++i)
        mesh->GetIndices()[int32_t(i)] = indices[i];
    mesh->AllocSubMeshes(1);
    // One submesh spans the whole mesh, its triangle count being a third of the indices: 144 give
    // 48.
    qzsSubmeshInfo& info = mesh->GetSubMeshesInfo()[0];
    info.firstIndex = 0;
    info.triangleCount = uint32_t(indices.size() / 3);
    info.vertexOffset = 0;
    info.vertexCount = uint32_t(points.size());
    mesh->SetBoundingSphere(qzsSphere(qzsPoint3f(0.0f, 0.0f, 0.0f), radius));
    return mesh;
}

qzcObject* AddMeshObject(qzcNode* parent, const char* name, qzcMeshStream* mesh, const qzsMatrix3x4& xform)
{
    qzcObject* object = AddObject(parent, name);
    object->SetMesh(mesh);
    object->SetXformTM(xform);
    object->SetFlag(qzNODE_VISIBLE, 1);
    return object;
}
