// Key tracks: evaluation against values worked out in the test (linear
// interpolation, slerp at the midpoint, folding over loops) at, between,
// before and after keys, with one key and none; the bounded key search;
// constant and folding tracks; chunks, copies and malformed files.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/scene/animation/keys_fold.h"
#include "tests/engine/scene/animation/anim_fixtures.h"

namespace {

using KeysTest = SceneTest;
using F = SceneFileBuilder;

// The result is preset to -12345 so that a track which writes nothing can be told from one that
// returns a key. The cursor goes by reference, so the caller sees on which key the search ended.
float F32At(qzcKeys* track, float time, uint32_t& cursor)
{
    float value = -12345.0f;
    track->GetValue(time, &value, cursor);
    return value;
}

// The keys form two segments, 10 to 20 over ten frames and 20 to -20 over twenty. Time 25 lies
// 15/20 into the second one, so 20 - 40 * 0.75 = -10 is expected.
TEST_F(KeysTest, FloatTrackInterpolatesAndHoldsTheEndKeysOutsideTheRange)
{
    qztPtr<qzcKeysF32Linear> track(MakeTrack<qzcKeysF32Linear, qzsKeyF32Linear>({{0, 10}, {10, 20}, {30, -20}}));
    // cursorIn is the key index the search starts from and cursorOut the index it must leave
    // behind: the last key at or before the time, or 0 for a time before the first key. The value
    // must come out the same for a good start, a wrong one or one beyond the array.
    struct Case {
        float time;
        uint32_t cursorIn;
        double expected;
        uint32_t cursorOut;
    } cases[] = {
        {0.0f, 0, 10.0, 0},       // at the first key
        {2.5f, 0, 12.5, 0},       // between keys
        {9.999f, 0, Lerp(10, 20, 9.999 / 10), 0},
        {10.0f, 0, 20.0, 1},      // at an inner key
        {20.0f, 0, 0.0, 1},       // between 20 and -20
        {25.0f, 2, -10.0, 1},     // backward from the last key
        {30.0f, 0, -20.0, 2},     // exactly at the last key: held, never past it
        {31.0f, 0, -20.0, 2},     // after the last key
        {1e30f, 1, -20.0, 2},
        {-5.0f, 2, 10.0, 0},      // before the first key: the first key held
        {-1e30f, 0, 10.0, 0},
        {5.0f, 999, 15.0, 0},     // a cursor past the array starts at the last key
        {12.0f, 0xFFFFFFFFu, Lerp(20, -20, 0.1), 1},
    };
    // The cursor is set anew for each case, so no case depends on where the one before it stopped.
    for (const Case& c : cases) {
        uint32_t cursor = c.cursorIn;
        const float value = F32At(track, c.time, cursor);
        EXPECT_NEAR(value, c.expected, 1e-5) << "time " << c.time;
        EXPECT_EQ(cursor, c.cursorOut) << "time " << c.time;
    }
}

// One cursor is kept through three lookups, so each search starts where the last one ended. Time 7
// steps forward from key 0 to key 1, time 3 steps back to key 0, and time 18 passes several keys
// to reach key 3.
TEST_F(KeysTest, CursorWalksBackwardAndForwardOneKeyAtATime)
{
    qztPtr<qzcKeysF32Linear> track(
        MakeTrack<qzcKeysF32Linear, qzsKeyF32Linear>({{0, 0}, {5, 1}, {10, 2}, {15, 3}, {20, 4}}));
    uint32_t cursor = 0;
    // Time 7 is 2/5 of the way from the key at 5 to the key at 10, hence 1 + 0.4. The later values
    // follow the same way: 3/5 = 0.6 and 3 + 3/5 = 3.6.
    EXPECT_NEAR(F32At(track, 7, cursor), 1.4, 1e-6);
    EXPECT_EQ(cursor, 1u);
    EXPECT_NEAR(F32At(track, 3, cursor), 0.6, 1e-6);
    EXPECT_EQ(cursor, 0u);
    EXPECT_NEAR(F32At(track, 18, cursor), 3.6, 1e-6);
    EXPECT_EQ(cursor, 3u);
}

// Both tracks start from cursor 5, which is past their keys. The cursor must come back as 0 even
// from the empty track, which leaves the value alone.
TEST_F(KeysTest, OneKeyIsHeldAndNoKeyWritesNothing)
{
    qztPtr<qzcKeysF32Linear> one(MakeTrack<qzcKeysF32Linear, qzsKeyF32Linear>({{4, 7}}));
    qztPtr<qzcKeysF32Linear> none(New<qzcKeysF32Linear>());
    // With a single key there is no second one to interpolate towards, so times before, at and
    // after frame 4 must all give exactly 7.
    for (float time : {-100.0f, 0.0f, 4.0f, 4.5f, 1e9f}) {
        uint32_t cursor = 5;
        EXPECT_EQ(F32At(one, time, cursor), 7.0f) << time;
        EXPECT_EQ(cursor, 0u);
        cursor = 5;
        EXPECT_EQ(F32At(none, time, cursor), -12345.0f) << time;
        EXPECT_EQ(cursor, 0u);
    }
    EXPECT_EQ(one->GetKeyCount(), 1);
    EXPECT_EQ(none->GetKeyCount(), 0);
}

// Each ordered comparison with NaN is false, so a search built on comparisons has no reason to
// leave the key it starts on. The result must be exactly that key's value, because a fraction
// computed from NaN would make the value NaN too.
TEST_F(KeysTest, TimeThatIsNotANumberHoldsTheCursorsKey)
{
    qztPtr<qzcKeysF32Linear> track(MakeTrack<qzcKeysF32Linear, qzsKeyF32Linear>({{0, 1}, {10, 2}, {20, 3}}));
    uint32_t cursor = 1;
    EXPECT_EQ(F32At(track, std::nanf(""), cursor), 2.0f);
    EXPECT_EQ(cursor, 1u);
}

// A key's value holds until the next key's time is reached: 3.9 still gives 1 and 4.0 gives 0. The
// value 0x7F000000 must come back bit for bit, which rules out reducing it to 0 or 1.
TEST_F(KeysTest, BooleanTrackIsAStepFunction)
{
    qztPtr<qzcKeysBoolLinear> track(
        MakeTrack<qzcKeysBoolLinear, qzsKeyBoolLinear>({{0, 1}, {4, 0}, {9, 0x7F000000}}));
    const struct {
        float time;
        int32_t expected;
    } cases[] = {{3.9f, 1}, {4.0f, 0}, {8.0f, 0}, {9.0f, 0x7F000000}, {50.0f, 0x7F000000}, {-1.0f, 1}};
    for (const auto& c : cases) {
        uint32_t cursor = 0;
        int32_t value = -1;
        track->GetValue(c.time, &value, cursor);
        EXPECT_EQ(value, c.expected) << c.time;
    }
}

// Both tracks have their keys at 0, 8 and 12, so one pair of key index and fraction serves as the
// reference for points and colours alike.
TEST_F(KeysTest, PointAndColourTracksInterpolateEveryComponent)
{
    qztPtr<qzcKeysPoint3fLinear> points(MakeTrack<qzcKeysPoint3fLinear, qzsKeyPoint3fLinear>(
        {{0, {1.0f, -2.0f, 3.0f}}, {8, {5.0f, 6.0f, -7.0f}}, {12, {0.0f, 0.0f, 0.0f}}}));
    qztPtr<qzcKeysColor32Linear> colours(MakeTrack<qzcKeysColor32Linear, qzsKeyColor32Linear>(
        {{0, {0.0f, 0.5f, 1.0f, 1.0f}}, {8, {1.0f, 0.25f, 0.0f, 0.5f}}, {12, {0.2f, 0.2f, 0.2f, 0.2f}}}));
    const double p[3][3] = {{1, -2, 3}, {5, 6, -7}, {0, 0, 0}};
    const double c[3][4] = {{0, 0.5, 1, 1}, {1, 0.25, 0, 0.5}, {0.2, 0.2, 0.2, 0.2}};
    const double times[3] = {0, 8, 12};
    // Each track has its own cursor, carried through the ascending times, so the lookups also
    // cover moving on from one segment to the next.
    uint32_t pc = 0, cc = 0;
    for (float time : {-3.0f, 0.0f, 1.0f, 3.7f, 7.99f, 8.0f, 9.5f, 11.0f, 12.0f, 40.0f}) {
        // The reference: which keys, which fraction, worked out here.
        int k = 0;
        // The fraction stays 0 before the first key and from the last key on, which makes the
        // blend below return key k itself. In between, time 9.5 gives k = 1 and f = (9.5 - 8) / 4
        // = 0.375.
        double f = 0;
        if (time >= 12)
            k = 2;
        else if (time >= 0) {
            k = time >= 8 ? 1 : 0;
            f = (time - times[k]) / (times[k + 1] - times[k]);
        }
        qzsPoint3f point;
        points->GetValue(time, &point, pc);
        qzsColor32 colour;
        colours->GetValue(time, &colour, cc);
        // At the last key the next index stays at 2, because index 3 would read past the reference
        // arrays.
        const int next = k < 2 ? k + 1 : k;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(point[i], Lerp(p[k][i], p[next][i], f), 1e-5) << "time " << time << " axis " << i;
        const float got[4] = {colour.r, colour.g, colour.b, colour.a};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], Lerp(c[k][i], c[next][i], f), 1e-6) << "time " << time << " channel " << i;
    }
}

// The keys are the identity and a half turn about z. Halfway between them the plain component
// blend is (0, 0, 0.5, 0.5), whose squared length is 0.5. Code that reads this track must
// therefore cope with quaternions that are not of unit length.
TEST_F(KeysTest, QuaternionTrackInterpolatesComponentsWithoutRenormalising)
{
    qztPtr<qzcKeysQuatLinear> track(MakeTrack<qzcKeysQuatLinear, qzsKeyQuatLinear>(
        {{0, {0.0f, 0.0f, 0.0f, 1.0f}}, {10, {0.0f, 0.0f, 1.0f, 0.0f}}}));
    uint32_t cursor = 0;
    qzsQuat q;
    track->GetValue(5, &q, cursor);
    EXPECT_EQ(q, qzsQuat(0.0f, 0.0f, 0.5f, 0.5f));
    EXPECT_NE(q.norm2(), 1.0f);
}

// At the keys and at the midpoint the rotation of the component blend is
// the slerp rotation; in between it is the normalised linear blend, which
// trails slerp in the first half.
TEST_F(KeysTest, QuaternionTrackRotationMatchesSlerpAtKeysAndMidpoint)
{
    // The sine and cosine of 45 degrees are both the root of one half, so (h, 0, 0, h) is a turn
    // by 90 degrees about x.
    const double h = std::sqrt(0.5);
    const Quatd a{0, 0, 0, 1}, b{h, 0, 0, h};  // identity to 90 degrees about x
    qztPtr<qzcKeysQuatLinear> track(MakeTrack<qzcKeysQuatLinear, qzsKeyQuatLinear>(
        {{0, {0.0f, 0.0f, 0.0f, 1.0f}}, {20, {float(h), 0.0f, 0.0f, float(h)}}}));
    uint32_t cursor = 0;
    for (float time : {0.0f, 10.0f, 20.0f, 25.0f}) {
        qzsQuat q;
        track->GetValue(time, &q, cursor);
        // The fraction is capped at 1 because time 25 lies past the last key, where the track
        // holds that key.
        const double f = std::min(time / 20.0, 1.0);
        // The matrices are compared, not the quaternions: at time 10 the blend is shorter than
        // unit length, yet the matrix built from it must equal that of the unit slerp result.
        ExpectNear(qzsMatrix3x3::rotation(q), RotationRows(Slerp(a, b, f)), "slerp");
    }
    qzsQuat q;
    track->GetValue(5, &q, cursor);
    const Quatd nlerp = Normalised({Lerp(0, h, 0.25), 0, 0, Lerp(1, h, 0.25)});
    ExpectNear(qzsMatrix3x3::rotation(q), RotationRows(nlerp), "normalised blend");
    // For a turn about x the angle is twice the arctangent of x over w. Here x is about 0.177 and
    // w about 0.927, which gives roughly 21.6 degrees.
    const double angle = 2 * std::atan2(nlerp.x, nlerp.w);
    EXPECT_LT(angle, 0.25 * M_PI / 2 - 1e-3);  // short of slerp's 22.5 degrees
}

TEST_F(KeysTest, UnsortedKeysStayInsideTheArrayAndLoadWithAWarning)
{
    // The times go up and down and one is NaN, so no search can rely on their order. Each key has
    // a different value, and none equals the preset of F32At.
    const qzsKeyF32Linear keys[] = {{10, 1}, {0, 2}, {30, 3}, {5, 4}, {std::nanf(""), 5}, {-3, 6}};
    qztPtr<qzcKeysF32Linear> track(New<qzcKeysF32Linear>());
    track->SetKeys(keys, 6);
    uint32_t cursor = 0;
    // The cursor is carried over 201 lookups, so each one starts wherever the disordered keys left
    // the last. Only the bounds and the fact that something was written are checked, since the
    // value has no single right answer here.
    for (float time = -50.0f; time <= 50.0f; time += 0.5f) {
        const float value = F32At(track, time, cursor);
        EXPECT_LT(cursor, 6u);
        EXPECT_FALSE(value == -12345.0f) << time;
    }
    // The same six keys go through the loader, which must keep all of them in the track and only
    // warn about their order.
    F file;
    const int32_t t = file.Add(qzCLASS_KeysF32Linear);
    std::string body;
    for (const auto& k : keys)
        body += F::F32(k.time) + F::F32(k.value);
    file.Chunk(t, "keys", body);
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(static_cast<qzcKeys*>(loaded.get())->GetKeyCount(), 6);
    EXPECT_TRUE(log.Has(LogLine::Warning,
                        WarningLine("qzcKeys::LoadChunk -> keys of a \"KeysF32Linear\" track not in ascending time\n")));
}

// A new constant track starts at zero for a point and at the identity for a quaternion. The values
// set here must then come back for any time.
TEST_F(KeysTest, ConstantTracksIgnoreTimeAndCursor)
{
    qztPtr<qzcKeysPoint3f> point(New<qzcKeysPoint3f>());
    qztPtr<qzcKeysQuat> quat(New<qzcKeysQuat>());
    EXPECT_EQ(point->GetKey()[0], 0.0f);
    EXPECT_TRUE(quat->GetKey().isIdentity());
    qzsPoint3f p(1.0f, 2.0f, 3.0f);
    // The cast to void* picks the untyped setter, while the quaternion on the next line goes in by
    // its own type.
    point->SetKey(static_cast<void*>(&p));
    quat->SetKey(qzsQuat(0.5f, 0.5f, 0.5f, 0.5f));
    for (float time : {-1.0f, 0.0f, 1e6f}) {
        uint32_t cursor = 77;
        qzsPoint3f gotP;
        qzsQuat gotQ;
        point->GetValue(time, &gotP, cursor);
        quat->GetValue(time, &gotQ, cursor);
        // A constant track has no keys to search, so the cursor must keep its 77. This differs
        // from the empty linear track, which sets the cursor to 0.
        EXPECT_EQ(cursor, 77u);
        EXPECT_EQ(gotP.y, 2.0f);
        EXPECT_EQ(gotQ, qzsQuat(0.5f, 0.5f, 0.5f, 0.5f));
    }
    // The constant value does not count as a key: the count is 0 although a value is held.
    EXPECT_EQ(point->GetKeyCount(), 0);
    EXPECT_EQ(quat->GetKeyCount(), 0);
}

// The base class can be created, but reading from it only logs an error. The 3.0 put in beforehand
// must survive the call.
TEST_F(KeysTest, BaseTrackReportsTheAbstractCallAndWritesNothing)
{
    qztPtr<qzcKeys> track(New<qzcKeys>());
    ASSERT_TRUE(track);
    float value = 3.0f;
    uint32_t cursor = 0;
    track->GetValue(1.0f, &value, cursor);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(track->GetKeyCount(), 0);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcKeys::GetValue -> Access to abstract function\n")));
}

// ---------------------------------------------------------------- chunks

TEST_F(KeysTest, KeysChunkOfFiftyBytesLoadsThreePointKeys)
{
    F file;
    const int32_t t = file.Add(qzCLASS_KeysPoint3fLinear);
    // Each key is four floats, the time and then x, y and z, so three keys take 48 bytes.
    std::string body;
    for (int i = 0; i < 3; ++i)
        body += F::F32(float(i)) + F::F32(1.0f + i) + F::F32(2.0f + i) + F::F32(3.0f + i);
    // Two more bytes bring the chunk to 50. The key count is the number of whole 16-byte keys in
    // it, 50 / 16 = 3, and the remainder must neither add a key nor fail the load.
    body += "xy";
    file.Chunk(t, "keys", body);
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(loaded);
    qzcKeysPoint3fLinear* track = static_cast<qzcKeysPoint3fLinear*>(loaded.get());
    ASSERT_EQ(track->GetKeyCount(), 3);
    // The last key was written with i = 2, so its z is 3 + 2 = 5.
    EXPECT_EQ(track->GetKeys()[2].value.z, 5.0f);
}

TEST_F(KeysTest, EveryTrackClassRoundTripsByteExact)
{
    // The list holds a reference to each track until the end of the test. The empty track is read
    // again below as tracks[5], so new entries belong after it.
    std::vector<qztPtr<qzcReference>> tracks;
    tracks.emplace_back(MakeTrack<qzcKeysBoolLinear, qzsKeyBoolLinear>({{0, 1}, {2, 0}}));
    tracks.emplace_back(MakeTrack<qzcKeysF32Linear, qzsKeyF32Linear>({{0, 1.5f}, {2, -3}}));
    tracks.emplace_back(MakeTrack<qzcKeysPoint3fLinear, qzsKeyPoint3fLinear>({{1, {1.0f, 2.0f, 3.0f}}}));
    tracks.emplace_back(MakeTrack<qzcKeysQuatLinear, qzsKeyQuatLinear>({{1, {0.0f, 0.0f, 0.0f, 1.0f}}}));
    tracks.emplace_back(MakeTrack<qzcKeysColor32Linear, qzsKeyColor32Linear>({{1, {0.1f, 0.2f, 0.3f, 0.4f}}}));
    tracks.emplace_back(New<qzcKeysF32Linear>());  // no keys: an empty "keys" chunk
    qzcKeysPoint3f* point = New<qzcKeysPoint3f>();
    point->SetKey(qzsPoint3f(4.0f, 5.0f, 6.0f));
    tracks.emplace_back(point);
    qzcKeysQuat* quat = New<qzcKeysQuat>();
    quat->SetKey(qzsQuat(1.0f, 0.0f, 0.0f, 0.0f));
    tracks.emplace_back(quat);
    // The folding track keeps its keys in an inner track, so saving it also has to write that
    // inner track and the reference to it.
    qzcKeysPoint3fLinearFold* fold = New<qzcKeysPoint3fLinearFold>();
    fold->SetKeys(MakeTrack<qzcKeysPoint3fLinear, qzsKeyPoint3fLinear>(
        {{0, {0.0f, 0.0f, 0.0f}}, {10, {0.0f, 50.0f, 0.0f}}, {20, {0.0f, 100.0f, 0.0f}}}));
    tracks.emplace_back(fold);
    // Each track is saved, loaded and saved again. Equal bytes show that nothing was lost or
    // reordered, without a comparison of every field per class.
    for (auto& track : tracks) {
        const std::string first = SaveToBytes(track);
        qztPtr<qzcReference> again = LoadFromBytes(first);
        ASSERT_TRUE(again) << track->Class()->name;
        EXPECT_EQ(again->Class(), track->Class());
        EXPECT_EQ(SaveToBytes(again), first) << track->Class()->name;
    }
    // The empty track's record: one chunk "keys" of size 0.
    const std::string empty = SaveToBytes(tracks[5]);
    // A chunk begins with a four-letter tag and a four-byte size. With no keys after them, these
    // eight bytes are the end of the output.
    EXPECT_EQ(empty.substr(empty.size() - 8), std::string("keys") + F::U32(0));
}

TEST_F(KeysTest, KeyCountPastTheChunkFailsTheLoad)
{
    F file;
    const int32_t t = file.Add(qzCLASS_KeysF32Linear);
    // Two keys of time and value make 16 bytes, which is a valid chunk until its size is changed
    // below.
    file.Chunk(t, "keys", F::F32(0) + F::F32(1) + F::F32(2) + F::F32(3));
    std::string bytes = file.Bytes();
    // The chunk claims 4000 bytes while its record holds 16.
    const size_t at = bytes.find("keys") + 4;
    // The offset found above skips the four tag bytes, so only the size field is overwritten. The
    // number of bytes stays the same, which leaves the claimed size as the only thing wrong.
    bytes.replace(at, 4, F::U32(4000));
    EXPECT_FALSE(LoadFromBytes(bytes));
    // A constant track whose key chunk is short.
    F shortKey;
    // A quaternion key needs four floats, and this chunk holds two.
    shortKey.Chunk(shortKey.Add(qzCLASS_KeysQuat), "key ", F::F32(1) + F::F32(2));
    EXPECT_FALSE(LoadFromBytes(shortKey.Bytes()));
}

TEST_F(KeysTest, UnknownChunkIsReportedAndSkipped)
{
    F file;
    // The chunk has a tag this class does not know. The load must still succeed and report the tag
    // in a warning.
    file.Chunk(file.Add(qzCLASS_KeysQuatLinear), "junk", "abcd");
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(log.Has(LogLine::Warning, WarningLine("qzcReference::LoadChunk -> chunk \"junk\" not found\n")));
}

// Copy() and the copy constructor are two separate ways to duplicate a track, and both must give
// the copy its own keys.
TEST_F(KeysTest, CopiesDuplicateTheKeys)
{
    qztPtr<qzcKeysF32Linear> track(MakeTrack<qzcKeysF32Linear, qzsKeyF32Linear>({{0, 1}, {10, 2}}));
    qztPtr<qzcReference> deep(track->Copy());
    qztPtr<qzcKeysF32Linear> constructed(new qzcKeysF32Linear(*track));
    // The original is changed only after both copies exist. A copy that shared the key array would
    // read 99 at frame 10 in place of 2.
    track->GetKeys()[1].value = 99.0f;
    for (qzcReference* copy : {deep.get(), static_cast<qzcReference*>(constructed.get())}) {
        uint32_t cursor = 0;
        EXPECT_EQ(F32At(static_cast<qzcKeys*>(copy), 10, cursor), 2.0f);
    }
}

// ---------------------------------------------------------------- folding

qzcKeysPoint3fLinearFold* WalkFold(std::initializer_list<qzsKeyPoint3fLinear> keys)
{
    qzcKeysPoint3fLinearFold* fold = New<qzcKeysPoint3fLinearFold>();
    fold->SetKeys(MakeTrack<qzcKeysPoint3fLinear, qzsKeyPoint3fLinear>(keys));
    // The drift is worked out from the inner keys, so this has to follow SetKeys. Folding itself
    // stays off until a test calls EnableFolding.
    fold->ComputeDrift();
    return fold;
}

// The point is preset to -1 in each axis, so a result of -1 means that the track wrote nothing.
float YAt(qzcKeys* track, float time, uint32_t& cursor)
{
    qzsPoint3f p(-1.0f, -1.0f, -1.0f);
    track->GetValue(time, &p, cursor);
    return p.y;
}

TEST_F(KeysTest, PointFoldingTrackRemovesItsDriftEvenly)
{
    // The cycle runs from the first key to the second-to-last one, here frames 0 to 20. The key at
    // 21 only closes the track and must not stretch the cycle.
    qztPtr<qzcKeysPoint3fLinearFold> fold(WalkFold(
        {{0, {0.0f, 0.0f, 0.0f}}, {10, {0.0f, 50.0f, 0.0f}}, {20, {0.0f, 100.0f, 0.0f}}, {21, {0.0f, 100.0f, 0.0f}}}));
    qzsPoint3f drift;
    fold->GetLength(&drift);
    EXPECT_EQ(drift.y, 100.0f);
    EXPECT_EQ(fold->GetRate().y, 5.0f);  // 100 over the 20 frames to the second-to-last key
    EXPECT_EQ(fold->GetKeyCount(), 4);
    uint32_t cursor = 0;
    EXPECT_EQ(YAt(fold, 10, cursor), 50.0f);  // folding off
    fold->EnableFolding(1);
    // Folding subtracts the rate times the frames since the first key: 50 - 5 * 10 = 0. This walk
    // is even, so frames 0 and 20 fold to 0 as well.
    EXPECT_EQ(YAt(fold, 10, cursor), 0.0f);
    EXPECT_EQ(YAt(fold, 20, cursor), 0.0f);
    EXPECT_EQ(YAt(fold, 0, cursor), 0.0f);
}

// The host moves the character by the rate per frame; the folded pose plus
// that travel, over any number of loops, is the unfolded walk plus one drift
// per completed loop.
TEST_F(KeysTest, FoldedOffsetsAccumulateOverLoopsToTheUnfoldedWalk)
{
    // The walk is uneven on purpose, so the folded value is not zero throughout: at frame 4 it is
    // 40 - 5 * 4 = 20.
    qztPtr<qzcKeysPoint3fLinearFold> fold(WalkFold(
        {{0, {0.0f, 0.0f, 0.0f}}, {4, {0.0f, 40.0f, 0.0f}}, {20, {0.0f, 100.0f, 0.0f}}, {21, {0.0f, 100.0f, 0.0f}}}));
    fold->EnableFolding(1);
    qztPtr<qzcClock> clock(New<qzcClock>());
    // The clock's range equals the fold's cycle of 20 frames. With another length the travel per
    // loop would no longer match the drift of 100.
    clock->SetRange(0, 20);
    uint32_t cursor = 0;
    for (int step = 0; step < 200; ++step) {
        const double u = step * 0.37;  // frames since the start
        // The clock wraps the running frame into its range. Step 60 gives u = 22.2, which is read
        // back as t = 2.2 with one loop completed.
        clock->SetCurrentFrame(float(u));
        const double t = clock->GetCurrentFrame();
        const double loops = std::floor(u / 20.0);
        // The walk keyed above, worked out here: 10 per frame to frame 4,
        // then 60 over 16 frames.
        const double walk = t < 4 ? 10 * t : 40 + (t - 4) * 60.0 / 16.0;
        const double world = YAt(fold, float(t), cursor) + 5.0 * t + loops * 100.0;
        EXPECT_NEAR(world, walk + loops * 100.0, 1e-3) << "frame " << u;
        // Here the travel comes from the unwrapped frame alone, with no loop count. It agrees with
        // the line above because one loop of 20 frames at 5 per frame is exactly one drift of 100.
        EXPECT_NEAR(world, YAt(fold, float(t), cursor) + 5.0 * u, 2e-3) << "frame " << u;
    }
}

TEST_F(KeysTest, QuaternionFoldingTrackFoldsEveryComponent)
{
    qztPtr<qzcKeysQuatLinearFold> fold(New<qzcKeysQuatLinearFold>());
    // The first key is at frame 2, so the fold has to count frames from the first key and not from
    // 0. The drift reaches to the last key, 0.4 in y, while the rate divides it by the 6 - 2 = 4
    // frames to the second-to-last key.
    fold->SetKeys(MakeTrack<qzcKeysQuatLinear, qzsKeyQuatLinear>(
        {{2, {0.0f, 0.0f, 0.0f, 1.0f}}, {6, {0.0f, 0.2f, 0.0f, 1.0f}}, {10, {0.0f, 0.4f, 0.0f, 1.0f}}}));
    fold->ComputeDrift();
    qzsQuat drift;
    fold->GetLength(&drift);
    EXPECT_NEAR(drift.y, 0.4, 1e-7);
    EXPECT_EQ(drift.w, 0.0f);
    fold->EnableFolding(1);
    uint32_t cursor = 0;
    qzsQuat q;
    fold->GetValue(6, &q, cursor);  // rate 0.4 / 4 per frame, 4 frames in
    EXPECT_NEAR(q.y, 0.2 - 0.1 * 4, 1e-6);
    // The w component is the same in all keys, so its drift is 0 and folding leaves it at 1.
    EXPECT_EQ(q.w, 1.0f);
}

TEST_F(KeysTest, FoldingWithoutACycleFoldsNothing)
{
    // None of these tracks has a cycle: there are no keys, one key, two keys where the
    // second-to-last is also the first, or a first and second-to-last key both at frame 3. The
    // cycle length is 0 each time, and the rate must be 0 and not the result of a division by it.
    for (auto keys : {std::initializer_list<qzsKeyPoint3fLinear>{},
                      {{0, {0.0f, 5.0f, 0.0f}}},
                      {{0, {0.0f, 0.0f, 0.0f}}, {10, {0.0f, 50.0f, 0.0f}}},
                      {{3, {0.0f, 0.0f, 0.0f}}, {3, {0.0f, 10.0f, 0.0f}}, {9, {0.0f, 50.0f, 0.0f}}}}) {
        qztPtr<qzcKeysPoint3fLinearFold> fold(WalkFold(keys));
        fold->EnableFolding(1);
        EXPECT_EQ(fold->GetRate().y, 0.0f);
        EXPECT_EQ(fold->GetDrift().y, 0.0f);
        uint32_t cursor = 0;
        const float y = YAt(fold, 4.0f, cursor);
        EXPECT_TRUE(std::isfinite(y));
    }
}

TEST_F(KeysTest, FoldingRefusesAnInnerTrackOfAnotherValueType)
{
    // A folding track passes its output pointer on to the inner track. A quaternion track would
    // write four floats where the caller provides room for a three-float point, so SetKeys has to
    // refuse it.
    qztPtr<qzcKeysPoint3fLinearFold> fold(New<qzcKeysPoint3fLinearFold>());
    qztPtr<qzcKeys> rotation(MakeTrack<qzcKeysQuatLinear, qzsKeyQuatLinear>({{0, {0.0f, 0.0f, 0.0f, 1.0f}}}));
    fold->SetKeys(rotation);
    EXPECT_EQ(fold->GetKeys(), nullptr);
    EXPECT_TRUE(log.Has(LogLine::Error, ErrorLine("qzcKeysFold::SetKeys -> a \"KeysQuatLinear\" track cannot be "
                                                  "folded by \"KeysPoint3fLinearFold\"\n")));
    uint32_t cursor = 0;
    EXPECT_EQ(YAt(fold, 1.0f, cursor), -1.0f);  // nothing written
    // The same from a file: the inner track is left out; the fold itself
    // can never be its own inner track.
    F file;
    const int32_t quat = file.Add(qzCLASS_KeysQuatLinear);
    // This is one complete quaternion key, a time and four components, so the inner track is valid
    // and only its type is wrong for the fold.
    file.Chunk(quat, "keys", F::F32(0) + F::F32(0) + F::F32(0) + F::F32(0) + F::F32(1));
    const int32_t top = file.Add(qzCLASS_KeysPoint3fLinearFold);
    file.Chunk(top, "keys", F::Refs({quat}));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(static_cast<qzcKeysFold*>(loaded.get())->GetKeys(), nullptr);
    F self;
    const int32_t only = self.Add(qzCLASS_KeysQuatLinearFold);
    self.Chunk(only, "keys", F::Refs({only}));
    qztPtr<qzcReference> selfLoaded = LoadFromBytes(self.Bytes());
    // The load may fail or succeed, and both are accepted. If it succeeds, evaluation must return
    // without calling itself forever and must leave the preset 9 in place.
    if (selfLoaded) {
        qzsQuat q(9.0f, 9.0f, 9.0f, 9.0f);
        uint32_t c = 0;
        static_cast<qzcKeys*>(selfLoaded.get())->GetValue(1.0f, &q, c);
        EXPECT_EQ(q.x, 9.0f);
    }
}

TEST_F(KeysTest, LoadedFoldingTrackComputesItsDrift)
{
    F file;
    const int32_t inner = file.Add(qzCLASS_KeysPoint3fLinear);
    std::string body;
    // Each row is the time followed by x, y and z, giving the same walk as in the drift test
    // above.
    const float keys[4][4] = {{0, 0, 0, 0}, {10, 0, 50, 0}, {20, 0, 100, 0}, {21, 0, 100, 0}};
    for (const auto& k : keys)
        body += F::F32(k[0]) + F::F32(k[1]) + F::F32(k[2]) + F::F32(k[3]);
    file.Chunk(inner, "keys", body);
    file.Chunk(file.Add(qzCLASS_KeysPoint3fLinearFold), "keys", F::Refs({inner}));
    qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
    ASSERT_TRUE(loaded);
    qzcKeysPoint3fLinearFold* fold = static_cast<qzcKeysPoint3fLinearFold*>(loaded.get());
    // The test never calls ComputeDrift, so the rate and drift can only come from the load itself.
    // The folding switch must still be off afterwards.
    EXPECT_EQ(fold->GetRate().y, 5.0f);
    EXPECT_EQ(fold->GetDrift().y, 100.0f);
    EXPECT_FALSE(fold->IsFoldingEnabled());
}

TEST_F(KeysTest, DeepCopyStartsUnfoldedWhileCopyConstructionKeepsTheSwitch)
{
    qztPtr<qzcKeysPoint3fLinearFold> fold(WalkFold(
        {{0, {0.0f, 0.0f, 0.0f}}, {10, {0.0f, 50.0f, 0.0f}}, {20, {0.0f, 100.0f, 0.0f}}, {21, {0.0f, 100.0f, 0.0f}}}));
    fold->EnableFolding(1);
    // Both copies are made while folding is on. Copy() must give a track that reads 50 at frame
    // 10, and the copy constructor one that reads the folded 0.
    qztPtr<qzcKeysPoint3fLinearFold> deep(static_cast<qzcKeysPoint3fLinearFold*>(fold->Copy()));
    qztPtr<qzcKeysPoint3fLinearFold> constructed(new qzcKeysPoint3fLinearFold(*fold));
    uint32_t cursor = 0;
    EXPECT_EQ(YAt(deep, 10, cursor), 50.0f);
    EXPECT_EQ(YAt(constructed, 10, cursor), 0.0f);
    EXPECT_EQ(constructed->GetKeys(), fold->GetKeys());  // shared inner track
    // Nothing in the copy cloned the inner track: the copy shares it too.
    EXPECT_EQ(deep->GetKeys(), fold->GetKeys());
    // Turning the switch on is enough for the deep copy to fold correctly, with no call to
    // ComputeDrift in between.
    deep->EnableFolding(1);
    EXPECT_EQ(YAt(deep, 10, cursor), 0.0f);
}

} // namespace
