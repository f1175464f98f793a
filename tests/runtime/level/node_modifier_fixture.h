// The node modifier's test fixture: a running level (see level_fixture.h)
// whose modifier's rows are called as the machine calls them, argument
// objects held in roots, and engine objects with stream meshes built in
// the test: a closed sphere-like mesh whose triangles face outwards.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/level/node_modifier.h"
#include "runtime/services/values/value_classes.h"
#include "tests/runtime/level/level_fixture.h"

class NodeModifierTest : public LevelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls the "NodeModifier" row of that name on the modifier with the
    // held arguments; its output entries go to `out`.
    bool Row(NODE_MODIFIER* modifier, const char* name, std::vector<std::string>* out = nullptr);
    // Argument n: a text, a number, a boolean, a new value object, or an
    // object (kept in a root).
    void Text(int n, const char* text);
    void Number(int n, float value);
    void Boolean(int n, bool on);
    void Point(int n, float x, float y, float z);
    void Quaternion(int n, float x, float y, float z, float w);
    void Matrix(int n, const qzsMatrix3x4& m);
    void Object(int n, NATIVE_OBJECT* object);
    void ClearArguments();
    // The level's modifier.
    NODE_MODIFIER* Modifier() const { return level->nodeModifier; }
    // The result as texts (a list or a Vector of texts; a number of a
    // Vector as its "%g" form).
    std::vector<std::string> ResultItems() const;

    LEVEL* level = nullptr;

private:
    std::unique_ptr<FIRST_REFERENCE_DATA> m_arguments[4];
    SCRIPT_VALUE m_call[4];
};

// A stream mesh of a sphere of that radius around the origin: `rings`
// bands of `segments` quads (two triangles each, the poles as fans), one
// submesh, every triangle counter-clockwise seen from outside, its
// bounding sphere set.
qzcMeshStream* NewSphereMesh(float radius, int rings, int segments);
// An object with that mesh under the parent, its local transform given.
qzcObject* AddMeshObject(qzcNode* parent, const char* name, qzcMeshStream* mesh, const qzsMatrix3x4& xform);
