// Lines objects: entries by handle, recolouring, removal, wire spheres, the
// local sphere over every end point and its world form after Update.
#include <cmath>
#include <vector>

#include "tests/engine/scene/materials/material_fixtures.h"

namespace {

using LinesTest = SceneTest;

qztPtr<qzcLines> MakeLines() { return qztPtr<qzcLines>(New<qzcLines>()); }

// A handle is the address of its entry in the object's list. The segments are copied out, so the
// result keeps its values when the entry is later updated or removed.
std::vector<qzsLineVertex> Segments(void* handle)
{
    const qztArray<qzsLineVertex>& s = static_cast<qzsLineEntry*>(handle)->segments;
    return std::vector<qzsLineVertex>(s.begin(), s.end());
}

// A tolerance of 0 asks for equal values; the tests use it where points are only stored, not
// computed.
void ExpectPoint(const qzsPoint3f& p, double x, double y, double z, double tolerance, const std::string& what)
{
    EXPECT_NEAR(p.x, x, tolerance) << what;
    EXPECT_NEAR(p.y, y, tolerance) << what;
    EXPECT_NEAR(p.z, z, tolerance) << what;
}

// The reference local sphere: mean of every end point, largest distance.
struct RefSphere {
    double x, y, z, r;
};
// The mean must be complete before the second loop, because each distance is measured from it. The
// centre is the average of the points, not the middle of their box, so the sphere need not be the
// smallest one. An empty list would divide by 0.
RefSphere Reference(const std::vector<qzsPoint3f>& points)
{
    RefSphere s{0, 0, 0, 0};
    for (const qzsPoint3f& p : points) {
        s.x += p.x;
        s.y += p.y;
        s.z += p.z;
    }
    s.x /= double(points.size());
    s.y /= double(points.size());
    s.z /= double(points.size());
    for (const qzsPoint3f& p : points)
        s.r = std::max(s.r, std::sqrt((p.x - s.x) * (p.x - s.x) + (p.y - s.y) * (p.y - s.y) +
                                      (p.z - s.z) * (p.z - s.z)));
    return s;
}

const qzsColor8 kRed(255, 0, 0), kBlue(0, 0, 255);

} // namespace

TEST_F(LinesTest, ANewLinesObjectHasAPlainMeshAndNoShadows)
{
    qztPtr<qzcLines> lines = MakeLines();
    EXPECT_EQ(lines->Class()->id, 38u);
    EXPECT_STREQ(lines->Class()->name, "Lines");
    ASSERT_NE(lines->GetMesh(), nullptr);
    EXPECT_EQ(lines->GetMesh()->Class()->id, 13u);
    // The mask tests bits 0x4 and 0x8 together; both must be clear on a new object.
    EXPECT_EQ(lines->GetFlags().word() & 0xCu, 0u);
    EXPECT_EQ(lines->GetLineList().count, 0);
    EXPECT_EQ(lines->GetLocalSphere().radius, 0.0f);
}

TEST_F(LinesTest, AddLinesTakesPointsInPairs)
{
    qztPtr<qzcLines> lines = MakeLines();
    const qzsPoint3f points[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {3, 3, 3}, {4, 4, 4}};
    lines->SetFlags(qzFlags(0x1));
    // The count is in segments, not points: 3 segments use all 6 points, with segment k running
    // from point 2k to point 2k + 1.
    void* h = lines->AddLines(points, 3, kRed);
    ASSERT_NE(h, nullptr);
    // Adding lines sets bit 0x20 and keeps the bit that was there: 0x1 | 0x20 = 0x21.
    EXPECT_EQ(lines->GetFlags().word(), 0x21u);
    const std::vector<qzsLineVertex> s = Segments(h);
    ASSERT_EQ(s.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        ExpectPoint(s[k].from, points[2 * k].x, points[2 * k].y, points[2 * k].z, 0, "from");
        ExpectPoint(s[k].to, points[2 * k + 1].x, points[2 * k + 1].y, points[2 * k + 1].z, 0, "to");
        EXPECT_EQ(uint32_t(s[k].color), uint32_t(kRed));
    }
    void* h2 = lines->AddLine(qzsPoint3f(5, 5, 5), qzsPoint3f(6, 6, 6), kBlue);
    const qzsLineList& list = lines->GetLineList();
    EXPECT_EQ(list.count, 2);
    // New entries go to the end of a doubly linked list, and the handles compare equal to its
    // nodes.
    EXPECT_EQ(list.first, h);
    EXPECT_EQ(list.last, h2);
    EXPECT_EQ(list.first->next, h2);
    EXPECT_EQ(list.last->prev, h);
}

TEST_F(LinesTest, RecolouringTakesTheFirstNSegmentsOrAll)
{
    const qzsPoint3f points[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}};
    struct Row {
        int32_t n;
        size_t recoloured;
    };
    // 0 and negative counts mean the whole entry, and 9 is cut to the 4 segments there are. Each
    // row starts from a new red object, so no blue is left over from the row before.
    for (const Row& row : {Row{0, 4}, Row{2, 2}, Row{4, 4}, Row{9, 4}, Row{-1, 4}}) {
        qztPtr<qzcLines> lines = MakeLines();
        void* h = lines->AddLines(points, 4, kRed);
        lines->UpdateLinesColor(h, kBlue, row.n);
        const std::vector<qzsLineVertex> s = Segments(h);
        for (size_t k = 0; k < s.size(); ++k)
            EXPECT_EQ(uint32_t(s[k].color), uint32_t(k < row.recoloured ? kBlue : kRed)) << row.n << " " << k;
    }
}

TEST_F(LinesTest, UpdatesReplaceTheWholeEntry)
{
    qztPtr<qzcLines> lines = MakeLines();
    const qzsPoint3f points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 2, 0}};
    void* h = lines->AddLines(points, 2, kRed);
    // The entry had two segments and keeps only the new one: an update replaces the list and does
    // not patch its first element. The handle stays good, and the next update makes the entry
    // longer again.
    lines->UpdateLine(h, qzsPoint3f(7, 7, 7), qzsPoint3f(8, 8, 8), kBlue);
    std::vector<qzsLineVertex> s = Segments(h);
    ASSERT_EQ(s.size(), 1u);
    ExpectPoint(s[0].to, 8, 8, 8, 0, "UpdateLine");
    EXPECT_EQ(uint32_t(s[0].color), uint32_t(kBlue));

    lines->UpdateLines(h, points, 2, kRed);
    s = Segments(h);
    ASSERT_EQ(s.size(), 2u);
    ExpectPoint(s[1].from, 0, 1, 0, 0, "UpdateLines");

    const qzsColor8 colours[2] = {qzsColor8(1, 2, 3), qzsColor8(4, 5, 6)};
    // This overload takes one colour per segment, so the array needs as many elements as the count
    // says.
    lines->UpdateLines(h, points, 2, colours);
    s = Segments(h);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(uint32_t(s[0].color), uint32_t(colours[0]));
    EXPECT_EQ(uint32_t(s[1].color), uint32_t(colours[1]));
}

TEST_F(LinesTest, TheLocalSphereCoversEveryEndPointAndFollowsTheObject)
{
    qztPtr<qzcLines> lines = MakeLines();
    std::vector<qzsPoint3f> all;
    const qzsPoint3f a[4] = {{1.0f, 2.0f, 3.0f}, {-4.0f, 0.5f, 2.0f}, {10.0f, -3.0f, 0.0f}, {0.0f, 0.0f, 8.0f}};
    const qzsPoint3f b[2] = {{-7, 1, 1}, {2, 2, -9}};
    lines->AddLines(a, 2, kRed);
    void* hb = lines->AddLines(b, 1, kRed);
    all.assign(a, a + 4);
    all.insert(all.end(), b, b + 2);
    // The sphere is taken over the end points of both entries together, six points, not over one
    // sphere per entry.
    RefSphere ref = Reference(all);
    const qzsSphere& local = lines->GetLocalSphere();
    ExpectPoint(local.center, ref.x, ref.y, ref.z, 1e-5, "centre");
    EXPECT_NEAR(local.radius, ref.r, 1e-5);
    // Editing the lines leaves state 0x4 set until the next Update, which clears it, as checked
    // further down.
    EXPECT_TRUE(lines->GetStates().isEnable(0x4));

    // The world sphere: the local centre through the object matrix, the
    // radius times the matrix's scale bound.
    const float bound = Transform(0.5f, 2.0f, 10.0f, 20.0f, 30.0f).maxScale();
    lines->SetXformTM(Transform(0.5f, 2.0f, 10.0f, 20.0f, 30.0f));
    // Update answers 1 because the matrix has changed. The expected centre is worked out by hand
    // with points as row vectors, so the translation is in row 3.
    EXPECT_EQ(lines->Update(0), 1);
    const Affine m = ToAffine(Transform(0.5f, 2.0f, 10.0f, 20.0f, 30.0f));
    const double cx = ref.x * m.m[0][0] + ref.y * m.m[1][0] + ref.z * m.m[2][0] + m.m[3][0];
    const double cy = ref.x * m.m[0][1] + ref.y * m.m[1][1] + ref.z * m.m[2][1] + m.m[3][1];
    const double cz = ref.x * m.m[0][2] + ref.y * m.m[1][2] + ref.z * m.m[2][2] + m.m[3][2];
    ExpectPoint(lines->GetBoundingSphere().center, cx, cy, cz, 1e-4, "world centre");
    EXPECT_NEAR(lines->GetBoundingSphere().radius, bound * ref.r, 1e-4);
    EXPECT_FALSE(lines->GetStates().isEnable(0x4));

    // An edit alone (no transform change) moves the world sphere too.
    lines->RemoveLines(hb);
    ref = Reference(std::vector<qzsPoint3f>(a, a + 4));
    // The answer is 0, as the matrix is the same, and yet the world radius has to follow the edit.
    // Code that takes 0 to mean that nothing moved would miss this.
    EXPECT_EQ(lines->Update(0), 0);
    EXPECT_NEAR(lines->GetBoundingSphere().radius, bound * ref.r, 1e-4);
}

TEST_F(LinesTest, UpdateIgnoresItsForceArgument)
{
    qztPtr<qzcLines> lines = MakeLines();
    // The first call settles the new object, so that the next answer can depend only on the force
    // argument. The plain object below goes through the same steps and answers 1.
    lines->Update(0);
    EXPECT_EQ(lines->Update(1), 0);
    qztPtr<qzcObject> object(New<qzcObject>());
    object->Update(0);
    EXPECT_EQ(object->Update(1), 1);
}

TEST_F(LinesTest, RemovingEntriesRelinksTheListAndEmptiesTheSphere)
{
    qztPtr<qzcLines> lines = MakeLines();
    void* h[3];
    for (int i = 0; i < 3; ++i)
        h[i] = lines->AddLine(qzsPoint3f(float(i), 0.0f, 0.0f), qzsPoint3f(float(i), 1.0f, 0.0f), kRed);
    // The middle entry goes first, then the head, then the only one left, so each way of relinking
    // is met once.
    lines->RemoveLines(h[1]);
    const qzsLineList& list = lines->GetLineList();
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.first->next, h[2]);
    EXPECT_EQ(list.last->prev, h[0]);
    lines->RemoveLines(h[0]);
    EXPECT_EQ(list.first, h[2]);
    EXPECT_EQ(list.first->prev, nullptr);
    // Clears state 0x4, so that the check after the last removal shows that emptying the list does
    // not leave it set.
    lines->Update(0);
    lines->RemoveLines(h[2]);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    ExpectPoint(lines->GetLocalSphere().center, 0, 0, 0, 0, "empty");
    EXPECT_EQ(lines->GetLocalSphere().radius, 0.0f);
    EXPECT_FALSE(lines->GetStates().isEnable(0x4));

    for (int i = 0; i < 5; ++i)
        lines->AddSphere(qzsSphere(qzsPoint3f(0, 0, 0), 1.0f));
    lines->RemoveAllLines();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.first, nullptr);
}

TEST_F(LinesTest, WireSpheresAreThreeCirclesOfSixtyFourSegments)
{
    qztPtr<qzcLines> lines = MakeLines();
    const qzsSphere sphere(qzsPoint3f(1.0f, -2.0f, 3.0f), 2.5f);
    void* h = lines->AddSphere(sphere);
    std::vector<qzsLineVertex> s = Segments(h);
    ASSERT_EQ(s.size(), 192u);
    const double pi = 3.14159265358979323846;
    for (int circle = 0; circle < 3; ++circle)
        for (int k = 0; k < 64; ++k) {
            const qzsLineVertex& v = s[size_t(circle * 64 + k)];
            for (int end = 0; end < 2; ++end) {
                // End 1 of segment k has the same angle as the start of segment k + 1, and segment
                // 63 ends at 2 pi, where the circle began: 64 segments close it.
                const double a = double(k + end) * 2.0 * pi / 64.0;
                const double c = 2.5 * std::cos(a), d = 2.5 * std::sin(a);
                // Circle 0 lies in the x-y plane, circle 1 in y-z and circle 2 in x-z; the axis a
                // circle does not use stays at the centre's coordinate.
                const double x = 1.0 + (circle == 1 ? 0.0 : c);
                const double y = -2.0 + (circle == 0 ? d : circle == 1 ? c : 0.0);
                const double z = 3.0 + (circle == 0 ? 0.0 : d);
                ExpectPoint(end ? v.to : v.from, x, y, z, 1e-5,
                            "circle " + std::to_string(circle) + " segment " + std::to_string(k));
            }
            const qzsColor8 expected = circle == 0 ? qzsColor8(255, 0, 0, 255)
                                       : circle == 1 ? qzsColor8(0, 255, 0, 255)
                                                     : qzsColor8(0, 0, 255, 255);
            EXPECT_EQ(uint32_t(v.color), uint32_t(expected));
        }

    // A unit sphere at the origin bounds itself.
    lines->UpdateSphere(h, qzsSphere(qzsPoint3f(0, 0, 0), 1.0f));
    // The end points lie evenly around the centre, so their mean is the centre and each is one
    // radius away from it.
    ExpectPoint(lines->GetLocalSphere().center, 0, 0, 0, 1e-6, "unit");
    EXPECT_NEAR(lines->GetLocalSphere().radius, 1.0, 1e-6);
    lines->RemoveSphere(h);
    EXPECT_EQ(lines->GetLineList().count, 0);
}

TEST_F(LinesTest, ObjectsSaveOnlyTheirObjectChunks)
{
    qztPtr<qzcLines> lines = MakeLines();
    lines->SetName("debug");
    lines->AddLine(qzsPoint3f(0, 0, 0), qzsPoint3f(1, 1, 1), kRed);
    const std::string file = SaveToBytes(lines);
    const std::vector<std::string> tags = Tags(TopChunks(file));
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.back(), "mesh");
    qztPtr<qzcReference> loaded = LoadFromBytes(file);
    ASSERT_NE(loaded.get(), nullptr);
    qzcLines* back = static_cast<qzcLines*>(loaded.get());
    // The segments are not part of the file: the loaded object has its mesh and an empty list, and
    // saving it again gives the same bytes.
    EXPECT_EQ(back->GetLineList().count, 0);
    ASSERT_NE(back->GetMesh(), nullptr);
    EXPECT_EQ(Complaints(log), std::vector<std::string>());
    EXPECT_EQ(SaveToBytes(loaded), file);
}
