// The sphere tree: its list form, the sums of centres down the tree, the
// branches an untouched sphere hides, and its sweeps against a brute-force
// sweep of every leaf.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/physics/collision_primitives.h"
#include "runtime/physics/sphere_tree.h"
#include "tests/runtime/physics/script_list_text.h"

namespace {

// One row of the table in TheListFormAsATable. `what` is printed when the row fails, and `nodes`
// is compared only for accepted lists, so the rejected rows carry 0.
struct LIST_CASE {
    const char* what;
    std::string list;
    bool accepted;
    int nodes;  // when accepted
};

// Counts the node itself and then each subtree, so a leaf gives 1 and the table's "two children"
// row gives 1 + 1 + 1 = 3.
int CountNodes(const SPHERE_TREE& node)
{
    int count = 1;
    for (const SPHERE_TREE& child : node.children)
        count += CountNodes(child);
    return count;
}

// Each level opens a list, writes its centre and radius and leaves it open, so the next level
// becomes its child; the second loop then closes them all. Nested(2) is "[ [0 0 1] 1000 [ [0 0 1]
// 1000 ] ]", a chain of two nodes. The node count therefore equals `levels`, which is why the row
// at the limit expects kMaxDepth nodes.
std::string Nested(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "[ [0 0 1] 1000 ";
    for (int i = 0; i < levels; ++i)
        text += "] ";
    return text;
}

// The parsed list is destroyed on return, so the tests rely on the tree keeping nothing that
// points into it.
bool SetFrom(SPHERE_TREE& tree, const std::string& text)
{
    const std::unique_ptr<LIST> list = script_list_text::Parse(text);
    return tree.SetFromList(*list);
}

// A world sphere of a leaf, its centre summed in the order the walks sum it.
struct LEAF {
    qzsSphere sphere;
};

// `offset` is the body's position at the root and the summed centre of the parent below it. Float
// sums depend on their order, and the tests compare contacts with no tolerance, so adding the node
// centres together first and the position last could fail by a rounding step. Inner nodes add only
// their centre; their radius plays no part in the expectation.
void CollectLeaves(const SPHERE_TREE& node, const qzsPoint3f& offset, std::vector<LEAF>& out)
{
    const qzsPoint3f centre = offset + node.centre;
    if (node.children.empty())
        out.push_back({qzsSphere(centre, node.radius)});
    for (const SPHERE_TREE& child : node.children)
        CollectLeaves(child, centre, out);
}

// A random tree whose children lie inside their parents.
void Grow(SPHERE_TREE& node, std::mt19937& random, int depth)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), share(0.2f, 0.7f);
    // The tests start at depth 1, so nodes at depths 1 and 2 get 0 to 3 children and those at
    // depth 3 are leaves: at most 1 + 3 + 9 = 13 nodes. A root that draws 0 is itself a leaf.
    const int count = depth >= 3 ? 0 : int(random() % 4);
    for (int i = 0; i < count; ++i) {
        SPHERE_TREE child;
        child.radius = node.radius * share(random);
        qzsPoint3f direction(unit(random), unit(random), unit(random));
        // A zero vector has no direction to normalise; left as it is, it puts the child on its
        // parent's centre.
        if (direction.norm() > 0.0f)
            direction.normalize();
        // Keeps the child inside: with a parent radius of 20 and a child radius of 10, the
        // distance is at most 10 * 0.95 = 9.5, and 9.5 + 10 stays below 20. If children poked out,
        // an untouched parent would hide leaves that the brute force still finds, and the
        // comparisons would fail.
        child.centre = direction * ((node.radius - child.radius) * 0.95f * std::fabs(unit(random)));
        Grow(child, random, depth + 1);
        // push_back stores a copy, so the subtree has to be grown before this line.
        node.children.push_back(child);
    }
}

// Draws from a cube, not a ball: each coordinate lies within `reach`, so the point can be up to
// about 1.73 times `reach` from the origin.
qzsPoint3f RandomPoint(std::mt19937& random, float reach)
{
    std::uniform_real_distribution<float> d(-reach, reach);
    return qzsPoint3f(d(random), d(random), d(random));
}

// The brute-force sweep of every leaf against the triangle: the record the
// tree's walk must give.
bool EveryLeafAgainst(const COLLISION_TRIANGLE& triangle, const std::vector<LEAF>& leaves, const qzsPoint3f& move,
                      PHYSIC_HIT& expected)
{
    bool found = false;
    for (const LEAF& leaf : leaves) {
        // A new record for each leaf, so one leaf's sweep can't influence the next. `expected`
        // does carry over, and a contact already in it would compete with the leaves, so callers
        // pass a fresh one.
        PHYSIC_HIT candidate;
        if (SweepSphereTriangle(triangle, leaf.sphere, move, candidate) && ReplacesContact(candidate, expected)) {
            expected = candidate;
            found = true;
        }
    }
    return found;
}

// A full sphere tree apart from the type it reports. With a radius of 1000 in the test, a false
// answer from SweepShape comes from the type and not from distance.
class OTHER_SHAPE : public SPHERE_TREE {
public:
    int32_t GetType() override { return 3; }
};

// Compares exactly, so the tree's walk must do the same float operations in the same order as the
// brute force. EXPECT rather than ASSERT lets a failing case report each field that differs.
void ExpectSameContact(const PHYSIC_HIT& got, const PHYSIC_HIT& expected, int n)
{
    EXPECT_EQ(got.timeOfImpact, expected.timeOfImpact) << "case " << n;
    EXPECT_EQ(got.depth, expected.depth) << "case " << n;
    EXPECT_EQ(got.point, expected.point) << "case " << n;
    EXPECT_EQ(got.normal, expected.normal) << "case " << n;
    EXPECT_EQ(got.startedInContact, expected.startedInContact) << "case " << n;
}

} // namespace

TEST(SphereTreeTest, TheListFormAsATable)
{
    const LIST_CASE cases[] = {
        {"two children", "[ [0 0 90] 100 [ [0 0 -40] 50 ] [ [0 0 40] 50 ] ]", true, 3},
        {"a leaf root", "[ [0 0 50] 50 ]", true, 1},
        {"a real radius", "[ [0 0 50] 50.5 ]", true, 1},
        {"a two-number centre", "[ [0 0] 50 ]", false, 0},
        {"a text radius", "[ [0 0 50] \"50\" ]", false, 0},
        {"a centre that is no list", "[ 5 50 ]", false, 0},
        {"no radius", "[ [0 0 50] ]", false, 0},
        {"a child that is no list", "[ [0 0 50] 50 [ [0 0 1] 5 ] 7 ]", false, 0},
        {"a malformed grandchild", "[ [0 0 50] 50 [ [0 0 1] 5 [ [1 1] 2 ] ] ]", false, 0},
        {"three levels", "[ [1 2 3] 500 [ [10 20 30] 400 [ [100 200 300] 1 ] ] ]", true, 3},
        {"nesting at the limit", Nested(SPHERE_TREE::kMaxDepth), true, SPHERE_TREE::kMaxDepth},
        {"nesting past the limit", Nested(SPHERE_TREE::kMaxDepth + 1), false, 0},
        {"nesting far past the limit", Nested(300), false, 0},
    };
    for (const LIST_CASE& c : cases) {
        // A new tree for each row, because SetFromList appends: a shared one would carry children
        // of earlier rows into CountNodes.
        SPHERE_TREE tree;
        ASSERT_EQ(SetFrom(tree, c.list), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(CountNodes(tree), c.nodes) << c.what;
        }
    }

    SPHERE_TREE tree;
    // Uses the first row by its index, here and again at the end of the test, so that row must
    // stay first and keep its numbers.
    ASSERT_TRUE(SetFrom(tree, cases[0].list));
    EXPECT_EQ(tree.centre, qzsPoint3f(0.0f, 0.0f, 90.0f));
    EXPECT_EQ(tree.radius, 100.0f);
    ASSERT_EQ(tree.children.size(), 2u);
    EXPECT_EQ(tree.children[0].centre, qzsPoint3f(0.0f, 0.0f, -40.0f));
    EXPECT_EQ(tree.children[1].radius, 50.0f);
    // Every query of the body sees the root's sphere.
    qzsPoint3f centre;
    AABB box;
    qzsSphere bounding, collision;
    tree.GetCentre(&centre);
    tree.GetBox(&box);
    tree.GetBoundingSphere(&bounding);
    tree.GetCollisionSphere(&collision);
    EXPECT_EQ(centre, qzsPoint3f(0.0f, 0.0f, 90.0f));
    EXPECT_EQ(box.centre, centre);
    // The root alone sets the box: 90 - 100 = -10 to 190 in z. The children, centred at 50 and 130
    // with radius 50, span only 0 to 180.
    EXPECT_EQ(box.half, qzsPoint3f(100.0f));
    EXPECT_EQ(bounding.radius, 100.0f);
    EXPECT_EQ(collision.center, centre);
    // Children are appended to those a node already has.
    ASSERT_TRUE(SetFrom(tree, cases[0].list));
    EXPECT_EQ(tree.children.size(), 4u);
}

TEST(SphereTreeTest, ThreeLevelsSumThreeCentresOnTheBodysPosition)
{
    SPHERE_TREE tree, probe;
    ASSERT_TRUE(SetFrom(tree, "[ [1 2 3] 500 [ [10 20 30] 400 [ [100 200 300] 1 ] ] ]"));
    ASSERT_TRUE(SetFrom(probe, "[ [0 0 0] 1 ]"));
    const qzsPoint3f position(1000.0f, 0.0f, -50.0f);
    // The sums are 1 + 10 + 100, 2 + 20 + 200 and 3 + 30 + 300, which put the leaf at (1111, 222,
    // 283). Whole numbers of this size are exact in a float, so the checks below can use
    // EXPECT_EQ.
    const qzsPoint3f leaf = position + qzsPoint3f(111.0f, 222.0f, 333.0f);
    // A probe sphere 1.5 beyond the leaf on +x overlaps the leaf alone.
    PHYSIC_HIT hit;
    // Both spheres have radius 1, so at a distance of 1.5 they overlap by 0.5. Neither side moves,
    // so the contact can only be one at time 0.
    ASSERT_TRUE(tree.SweepShape(position, qzsPoint3f(0.0f), &probe, leaf + qzsPoint3f(1.5f, 0.0f, 0.0f),
                                qzsPoint3f(0.0f), &hit));
    EXPECT_EQ(hit.timeOfImpact, 0.0f);
    EXPECT_EQ(hit.normal, qzsPoint3f(-1.0f, 0.0f, 0.0f));  // from the probe towards the tree
    // The point lies on the leaf's surface on the side of the probe: the leaf's centre plus its
    // radius of 1 along +x.
    EXPECT_EQ(hit.point, leaf + qzsPoint3f(1.0f, 0.0f, 0.0f));
}

TEST(SphereTreeTest, AnUntouchedParentHidesAChildOutsideIt)
{
    SPHERE_TREE tree, leafOnly;
    // The child pokes out of its parent's sphere, 50 above it.
    ASSERT_TRUE(SetFrom(tree, "[ [0 0 0] 10 [ [0 0 50] 5 ] ]"));
    ASSERT_TRUE(SetFrom(leafOnly, "[ [0 0 50] 5 ]"));
    COLLISION_TRIANGLE roof;
    roof.Set({-20, -20, 53}, {20, -20, 53}, {0, 20, 53});  // faces up, inside the child
    FACE face;
    face.points = {{-20, -20, 53}, {20, -20, 53}, {20, 20, 53}, {-20, 20, 53}};
    const qzsPoint3f still(0.0f);
    PHYSIC_HIT hit;
    // The child spans 45 to 55 in z and the roof at 53 cuts it, but the parent ends at 10, so the
    // walk stops there.
    EXPECT_FALSE(tree.SweepTriangle(&roof, still, still, &hit));
    EXPECT_FALSE(tree.SweepFace(&face, still, still, &hit));
    SPHERE_TREE probe;
    // The probe is 6 from the child's centre, less than 5 + 2, yet 56 from the parent's, more than
    // 10 + 2.
    ASSERT_TRUE(SetFrom(probe, "[ [0 0 56] 2 ]"));
    EXPECT_FALSE(tree.SweepShape(still, still, &probe, still, still, &hit));
    EXPECT_EQ(hit.timeOfImpact, 1.0f);
    // The same sphere as a leaf root is reached, and marked.
    EXPECT_TRUE(leafOnly.SweepTriangle(&roof, still, still, &hit));
    EXPECT_EQ(leafOnly.contactMark, 1u);
    // The roof is 3 above the leaf's centre and the radius is 5, so the depth is 5 - 3 = 2.
    EXPECT_EQ(hit.depth, 2.0f);
    leafOnly.Reset();
    EXPECT_EQ(leafOnly.contactMark, 0u);
    // A shape of another type is never swept.
    OTHER_SHAPE other;
    other.radius = 1000.0f;
    EXPECT_FALSE(leafOnly.SweepShape(still, still, &other, still, still, &hit));
    EXPECT_FALSE(leafOnly.SweepShape(still, still, nullptr, still, still, &hit));
}

TEST(SphereTreeTest, TreeAgainstTreeEqualsEveryLeafPair)
{
    // A fixed seed, so the case number in a failure message leads back to the same trees on the
    // next run.
    std::mt19937 random(21);
    int contacts = 0, overlaps = 0;
    for (int n = 0; n < 2000; ++n) {
        SPHERE_TREE a, b;
        a.radius = 10.0f + float(random() % 20), b.radius = 10.0f + float(random() % 20);
        Grow(a, random, 1);
        Grow(b, random, 1);
        const qzsPoint3f positionA = RandomPoint(random, 40.0f), positionB = RandomPoint(random, 40.0f);
        const qzsPoint3f moveA = RandomPoint(random, 60.0f), moveB = RandomPoint(random, 60.0f);

        std::vector<LEAF> leavesA, leavesB;
        CollectLeaves(a, positionA, leavesA);
        CollectLeaves(b, positionB, leavesB);
        PHYSIC_HIT expected;
        bool expectedFound = false;
        // When two pairs tie, the record that stays can depend on which is met first, so the
        // nesting is part of the expectation: the leaves of `b` outside, those of `a` inside.
        for (const LEAF& other : leavesB)
            for (const LEAF& own : leavesA) {
                PHYSIC_HIT candidate;
                if (SweepSphereSphere(own.sphere, moveA, other.sphere, moveB, candidate) &&
                    ReplacesContact(candidate, expected)) {
                    expected = candidate;
                    expectedFound = true;
                }
            }
        PHYSIC_HIT got;
        ASSERT_EQ(a.SweepShape(positionA, moveA, &b, positionB, moveB, &got), expectedFound) << "case " << n;
        if (!expectedFound)
            continue;
        ExpectSameContact(got, expected, n);
        (expected.timeOfImpact == 0.0f ? overlaps : contacts) += 1;
    }
    // Time 0 counts as an overlap and a later time as a contact. Without these minimums the test
    // could pass on misses alone.
    EXPECT_GT(contacts, 50);
    EXPECT_GT(overlaps, 50);
}

TEST(SphereTreeTest, TreeAgainstATriangleEqualsEveryLeafAndMarksTheWayDown)
{
    std::mt19937 random(22);
    int found = 0;
    for (int n = 0; n < 600; ++n) {
        SPHERE_TREE tree;
        tree.radius = 10.0f + float(random() % 20);
        Grow(tree, random, 1);
        const qzsPoint3f position = RandomPoint(random, 20.0f) + qzsPoint3f(0.0f, 0.0f, 40.0f);
        // The tree starts between 20 and 60 in z and moves by -70 to -10, so it always travels
        // down, towards triangles that lie within 40 of the origin.
        const qzsPoint3f move = RandomPoint(random, 30.0f) + qzsPoint3f(0.0f, 0.0f, -40.0f);
        COLLISION_TRIANGLE floor;
        floor.Set(RandomPoint(random, 40.0f), RandomPoint(random, 40.0f), RandomPoint(random, 40.0f));
        // Swapping two corners reverses the winding and with it the normal, so the falling tree
        // meets the front of the triangle.
        if (floor.normal.z < 0.0f)
            floor.Set(floor.corners[0], floor.corners[2], floor.corners[1]);

        std::vector<LEAF> leaves;
        CollectLeaves(tree, position, leaves);
        PHYSIC_HIT expected;
        const bool expectedFound = EveryLeafAgainst(floor, leaves, move, expected);
        PHYSIC_HIT got;
        ASSERT_EQ(tree.SweepTriangle(&floor, position, move, &got), expectedFound) << "case " << n;
        // The root is marked only when a leaf made contact; touching the root's sphere alone must
        // leave the mark at 0.
        EXPECT_EQ(tree.contactMark, expectedFound ? 1u : 0u) << "case " << n;
        if (!expectedFound)
            continue;
        ++found;
        ExpectSameContact(got, expected, n);
        tree.Reset();
        EXPECT_EQ(tree.contactMark, 0u);
        for (const SPHERE_TREE& child : tree.children)
            EXPECT_EQ(child.contactMark, 0u);
    }
    EXPECT_GT(found, 100);
}

// A column of three leaves under the sphere that bounds them snugly: the
// root touches a floor exactly where the lowest leaf does (time 0, depth
// 0). The root's touch must not hide the leaf's, which a fresh record
// takes.
TEST(SphereTreeTest, ARootTouchingAFloorExactlyLeavesItsLowestLeafToTouch)
{
    SPHERE_TREE tree;
    // The root's lowest point is 30 - 30 = 0 and that of the lowest leaf is 30 - 20 - 10 = 0, both
    // on the floor. The other two leaves end at 20 and 40.
    ASSERT_TRUE(SetFrom(tree, "[ [0 0 30] 30 [ [0 0 -20] 10 ] [ [0 0 0] 10 ] [ [0 0 20] 10 ] ]"));
    COLLISION_TRIANGLE floor;
    floor.Set({-100, -100, 0}, {100, -100, 0}, {0, 100, 0});
    FACE face;
    face.points = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
    const qzsPoint3f position(0.0f);
    std::vector<LEAF> leaves;
    CollectLeaves(tree, position, leaves);

    for (const qzsPoint3f& move : {qzsPoint3f(0.0f), qzsPoint3f(0.0f, 0.0f, -5.0f), qzsPoint3f(3.0f, 0.0f, -5.0f)}) {
        // The floor, as a triangle and as a face: the lowest leaf's touch.
        PHYSIC_HIT expected;
        const bool expectedFound = EveryLeafAgainst(floor, leaves, move, expected);
        ASSERT_TRUE(expectedFound);
        EXPECT_EQ(expected.timeOfImpact, 0.0f);
        PHYSIC_HIT got;
        EXPECT_TRUE(tree.SweepTriangle(&floor, position, move, &got));
        ExpectSameContact(got, expected, int(move.x));
        EXPECT_EQ(tree.contactMark, 1u);
        // A record of its own, since the triangle's contact at time 0 in `got` would otherwise
        // compete with the face's.
        PHYSIC_HIT gotFace;
        EXPECT_TRUE(tree.SweepFace(&face, position, move, &gotFace));
        EXPECT_EQ(gotFace.timeOfImpact, 0.0f);
        EXPECT_EQ(gotFace.normal, qzsPoint3f(0.0f, 0.0f, 1.0f));
        // Without this, the mark left by one move would satisfy the contactMark check of the next.
        tree.Reset();
    }
}
