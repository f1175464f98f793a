// The built-in body: its defaults, its orientation against rotations
// composed here in double precision, forces, points turned into world
// space, and the sweeps it hands to its shape.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/physic_object_zant.h"
#include "runtime/physics/physic_recorder.h"
#include "runtime/physics/sphere_tree.h"
#include "tests/runtime/physics/script_list_text.h"

namespace {

using MATRIX = double[3][3];

// RotX(a) x RotY(b) x RotZ(c) with the rows of the system's rotations, in
// double, from angles in degrees.
void Orientation(double a, double b, double c, MATRIX out)
{
    const double k = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(a * k), sa = std::sin(a * k), cb = std::cos(b * k), sb = std::sin(b * k),
                 cc = std::cos(c * k), sc = std::sin(c * k);
    // Row i is where axis i goes, for points taken as row vectors. With c = 90 the first row of z
    // is (0, 1, 0): x turns onto y.
    const MATRIX x = {{1, 0, 0}, {0, ca, sa}, {0, -sa, ca}};
    const MATRIX y = {{cb, 0, -sb}, {0, 1, 0}, {sb, 0, cb}};
    const MATRIX z = {{cc, sc, 0}, {-sc, cc, 0}, {0, 0, 1}};
    MATRIX xy;
    // The product is taken left to right, so a point turns about x first, then y, then z. Another
    // order gives another matrix as soon as two angles differ from zero.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            xy[r][col] = 0.0;
            for (int i = 0; i < 3; ++i)
                xy[r][col] += x[r][i] * y[i][col];
        }
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) {
            out[r][col] = 0.0;
            for (int i = 0; i < 3; ++i)
                out[r][col] += xy[r][i] * z[i][col];
        }
}

// A body with no world behind it, which is enough for the tests that call the body directly.
std::unique_ptr<PHYSIC_OBJECT_ZANT> NewBody()
{
    return std::make_unique<PHYSIC_OBJECT_ZANT>(nullptr);
}

// Type 0 is the sphere tree, filled from a list of centre, radius and then any children. An ASSERT
// that fails in here leaves this helper, not the calling test, which carries on.
void SetTree(PHYSIC_OBJECT& body, const char* list)
{
    body.SetShape(0);
    ASSERT_NE(body.GetShape(), nullptr);
    ASSERT_TRUE(body.GetShape()->SetFromList(*script_list_text::Parse(list)));
}

} // namespace

TEST(PhysicObjectZantTest, ABodyStartsAtRestWithTheDefaults)
{
    PHYSIC_RECORDER world;
    std::unique_ptr<PHYSIC_OBJECT> made(world.CreateObject());
    auto* body = dynamic_cast<PHYSIC_OBJECT_ZANT*>(made.get());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetWorld(), &world);
    EXPECT_EQ(body->GetShape(), nullptr);
    EXPECT_EQ(body->GetMass(), 70.0f);
    EXPECT_EQ(body->GetHeight(), 0.0f);
    EXPECT_EQ(body->GetRotationZ(), 0.0f);
    EXPECT_TRUE(body->IsGravityActive());
    EXPECT_TRUE(body->IsActive());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(body->GetSpeed()[i], 0.0f);
        EXPECT_EQ(body->GetDisplacement()[i], 0.0f);
        EXPECT_EQ(body->GetScale()[i], 1.0f);
    }
    const qzsMatrix3x4& m = *body->GetTransform();
    EXPECT_EQ(body->GetTransformToo(), &m);
    // Four rows of three: the identity, then the position in row 3, where r == c is never true and
    // zeros are expected.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
    EXPECT_EQ(made->user, nullptr);
    EXPECT_EQ(made->onFloor, 0);
    // release() gives up ownership, so that the unique_ptr does not delete the body a second time.
    world.DestroyObject(made.release());  // never added: deleted without error
}

TEST(PhysicObjectZantTest, SetRotationComposesTheThreeRotationsAndScalesTheColumns)
{
    // The first three turn about one axis each and check the signs; the last two mix all the axes
    // and so check the order of the product.
    const float angles[][3] = {{0, 0, 90}, {30, 0, 0}, {0, -45, 0}, {10, 20, 30}, {-120, 75, 200}};
    for (const auto& angle : angles) {
        auto body = NewBody();
        const qzsPoint3f position(5.0f, -6.0f, 7.0f);
        body->SetPosition(&position);
        body->SetScale(2.0f, 0.5f, 3.0f);
        body->SetRotation(angle[0], angle[1], angle[2]);
        MATRIX expected;
        Orientation(angle[0], angle[1], angle[2], expected);
        const double scale[3] = {2.0, 0.5, 3.0};
        const qzsMatrix3x4& m = *body->GetTransform();
        // The scale goes by column, not by row. For {0, 0, 90} the first row (0, 1, 0) becomes (0,
        // 0.5, 0) and the second, (-1, 0, 0), becomes (-2, 0, 0).
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m.m[r][c], expected[r][c] * scale[c], 2e-6) << angle[0] << " " << angle[1] << " " << angle[2];
        qzsPoint3f at;
        EXPECT_EQ(*body->GetPosition(&at), position);
        EXPECT_EQ(body->GetRotationZ(), angle[2]);
    }
}

// SetRotation takes degrees and Turn takes radians. GetRotationZ answers the angle last given to
// SetRotation, not one read back from the matrix, so it stays at 90 after the turn.
TEST(PhysicObjectZantTest, TurnKeepsRotationZAndThePosition)
{
    auto body = NewBody();
    const qzsPoint3f position(1.0f, 2.0f, 3.0f);
    body->SetPosition(&position);
    body->SetRotation(0.0f, 0.0f, 90.0f);
    EXPECT_EQ(body->GetRotationZ(), 90.0f);
    body->Turn(0.5f);
    EXPECT_EQ(body->GetRotationZ(), 90.0f);
    // Two turns about z: 90 degrees and 0.5 radians.
    const double angle = 90.0 * 3.14159265358979323846 / 180.0 + 0.5;
    const qzsMatrix3x4& m = *body->GetTransform();
    EXPECT_NEAR(m.m[0][0], std::cos(angle), 1e-6);
    EXPECT_NEAR(m.m[0][1], std::sin(angle), 1e-6);
    EXPECT_NEAR(m.m[1][0], -std::sin(angle), 1e-6);
    EXPECT_EQ(m.m[2][2], 1.0f);
    qzsPoint3f at;
    EXPECT_EQ(*body->GetPosition(&at), position);
}

TEST(PhysicObjectZantTest, ForcesAndPointsFollowTheTransform)
{
    auto body = NewBody();
    body->SetScale(2.0f, 2.0f, 2.0f);
    body->SetRotation(0.0f, 0.0f, 90.0f);
    body->AddForce(0.0f, 0.0f, 5.0f);
    body->AddForceRelative(1.0f, 0.0f, 0.0f);
    // The pointer is to the body's own speed, so the values read after SetSpeed below are the new
    // ones without asking again.
    const float* v = body->GetSpeed();
    // The relative force goes through the scaled matrix: (1, 0, 0) arrives with length 2, along y.
    // The plain force is added as given, and z is exactly 5.
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1]), 2.0, 1e-6);
    EXPECT_NEAR(v[1], 2.0, 1e-6);  // x turned onto y
    EXPECT_EQ(v[2], 5.0f);
    // Replaces the speed where AddForce adds to it: x is 1 and z is 3, not 8.
    body->SetSpeed(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);

    // A fresh body has scale 1, so the point lands one unit along y from the position: 20 + 1 =
    // 21.
    auto turned = NewBody();
    const qzsPoint3f position(10.0f, 20.0f, 30.0f), local(1.0f, 0.0f, 0.0f);
    turned->SetPosition(&position);
    turned->SetRotation(0.0f, 0.0f, 90.0f);
    qzsPoint3f world;
    turned->LocalToWorld(&world, &local);
    EXPECT_NEAR(world.x, 10.0, 1e-5);
    EXPECT_NEAR(world.y, 21.0, 1e-5);
    EXPECT_NEAR(world.z, 30.0, 1e-5);
    // The mass is kept, nothing else changes.
    turned->SetMass(5.0f);
    EXPECT_EQ(turned->GetMass(), 5.0f);
    turned->SetHeight(180.0f);
    EXPECT_EQ(turned->GetHeight(), 180.0f);
}

TEST(PhysicObjectZantTest, ABodyWithoutAShapeTakesPartInNoCollision)
{
    auto body = NewBody();
    const qzsPoint3f position(3.0f, 4.0f, 5.0f);
    body->SetPosition(&position);
    qzsPoint3f centre;
    // With no shape the centre falls back to the position, and the box and sphere have no size.
    EXPECT_EQ(*body->GetWorldCentre(&centre), position);
    AABB box;
    body->GetWorldBox(&box);
    EXPECT_EQ(box.half, qzsPoint3f(0.0f));
    float sphere[4];
    body->GetWorldSphere(sphere);
    EXPECT_EQ(sphere[3], 0.0f);
    COLLISION_TRIANGLE triangle;
    // The triangle lies at the body's own height, around its position, and the move goes straight
    // through it. A miss therefore comes from the absent shape and not from the distance.
    triangle.Set({-100, -100, 5}, {100, -100, 5}, {0, 100, 5});
    const float move[3] = {0.0f, 0.0f, -10.0f};
    PHYSIC_HIT hit;
    EXPECT_FALSE(body->SweepTriangle(&triangle, move, &hit));
    FACE face;
    face.points = {{-100, -100, 5}, {100, -100, 5}, {0, 100, 5}};
    EXPECT_FALSE(body->SweepFace(&face, move, &hit));
    auto other = NewBody();
    SetTree(*other, "[ [0 0 0] 100 ]");
    // The other body's sphere of radius 100 about the origin encloses this position, yet neither
    // direction reports a hit.
    EXPECT_FALSE(body->SweepObject(other.get(), &hit));
    EXPECT_FALSE(other->SweepObject(body.get(), &hit));
    // Moved all the same.
    body->Translate(move);
    qzsPoint3f at;
    EXPECT_EQ(*body->GetPosition(&at), qzsPoint3f(3.0f, 4.0f, -5.0f));
}

TEST(PhysicObjectZantTest, TheShapeAnswersAtTheBodysPosition)
{
    auto body = NewBody();
    // A child's centre is relative to its parent's. With the body at z = 200 the root is at 290
    // and the children at 250 and 330.
    SetTree(*body, "[ [0 0 90] 100 [ [0 0 -40] 50 ] [ [0 0 40] 50 ] ]");
    const qzsPoint3f position(0.0f, 0.0f, 200.0f);
    body->SetPosition(&position);
    qzsPoint3f centre;
    EXPECT_EQ(*body->GetWorldCentre(&centre), qzsPoint3f(0.0f, 0.0f, 290.0f));
    AABB box;
    body->GetWorldBox(&box);
    EXPECT_EQ(box.centre, qzsPoint3f(0.0f, 0.0f, 290.0f));
    EXPECT_EQ(box.half, qzsPoint3f(100.0f));
    float sphere[4], collision[4];
    body->GetWorldSphere(sphere);
    body->GetWorldCollisionSphere(collision);
    EXPECT_EQ(sphere[2], 290.0f);
    EXPECT_EQ(collision[3], 100.0f);

    // Falling 300 onto a floor at z = 0: the lower child (50 above the
    // position, radius 50) touches after 200, at 2 / 3 of the way.
    COLLISION_TRIANGLE floor;
    floor.Set({-1000, -1000, 0}, {1000, -1000, 0}, {0, 1000, 0});
    const float move[3] = {0.0f, 0.0f, -300.0f};
    body->BeginStep();
    PHYSIC_HIT hit;
    ASSERT_TRUE(body->SweepTriangle(&floor, move, &hit));
    // The children decide, not the root: the root's lowest point is at 190 and would give 190 /
    // 300, about 0.633.
    EXPECT_NEAR(hit.timeOfImpact, 2.0 / 3.0, 1e-6);
    // The hit leaves its mark on the tree, and the next BeginStep clears it. The sweep itself does
    // not move the body, so the start position taken there is still 200.
    EXPECT_EQ(static_cast<SPHERE_TREE*>(body->GetShape())->contactMark, 1u);
    body->BeginStep();
    EXPECT_EQ(static_cast<SPHERE_TREE*>(body->GetShape())->contactMark, 0u);
    EXPECT_EQ(body->GetStartPosition()[2], 200.0f);

    // Another body 400 to the side moving towards it: the trees meet.
    auto other = NewBody();
    SetTree(*other, "[ [0 0 90] 100 ]");
    const qzsPoint3f otherPosition(400.0f, 0.0f, 200.0f);
    other->SetPosition(&otherPosition);
    // SweepObject is given no move: it takes the motion from the displacements of the bodies. This
    // body's is zero, so the other covers the whole approach.
    other->GetDisplacement()[0] = -300.0f;
    PHYSIC_HIT meeting;
    ASSERT_TRUE(body->SweepObject(other.get(), &meeting));
    // Children of radius 50 at 90 +- 40 meet the other's root (radius 100)
    // when the centres are 150 + ... apart: |(400 - 300 t, 0, 40)| = 150.
    const double t = (400.0 - std::sqrt(150.0 * 150.0 - 40.0 * 40.0)) / 300.0;
    EXPECT_NEAR(meeting.timeOfImpact, t, 1e-5);
    EXPECT_LT(meeting.normal.x, 0.0f);  // from the other body towards this one

    // Other shape types leave the body without a shape.
    for (int type : {1, 2, 3}) {
        // A tree is put back before each type, so that the null shape shows SetShape dropping an
        // existing one.
        SetTree(*body, "[ [0 0 0] 1 ]");
        body->SetShape(type);
        EXPECT_EQ(body->GetShape(), nullptr) << type;
    }
    SCRIPT_VALUE arguments[2], result;
    // Both commands answer false here, which is what makes the matching script natives fail on a
    // built-in body.
    EXPECT_FALSE(body->Command(arguments, &result));
    EXPECT_FALSE(body->ShapeCommand(arguments, &result));
}
