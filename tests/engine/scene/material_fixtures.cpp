// Material test helpers (see material_fixtures.h).
#include "tests/engine/scene/material_fixtures.h"

#include <cstring>

namespace {

// Puts the number together from its last byte down, so the lowest byte comes first in the file:
// the bytes 01 02 00 00 give 0x201. The cast to uint8_t keeps bytes from 0x80 up from being sign
// extended into the higher ones. Nothing is checked here, the caller must know that four bytes
// follow.
uint32_t U32At(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

} // namespace

// Records can only be found by walking from the first, as each one's size gives the place of the
// next. Every failure is reported to the test and ends the walk with an empty list.
std::vector<RecordChunk> ChunksOfRecord(const std::string& file, size_t record)
{
    std::vector<RecordChunk> out;
    EXPECT_GE(file.size(), 12u);
    if (file.size() < 12 || file.compare(0, 4, "-QZ-") != 0) {
        ADD_FAILURE() << "not a plain chunk file";
        return out;
    }
    const uint32_t n = U32At(file, 8);
    // A 12-byte header and 8 bytes per record come before the first record: with three records it
    // starts at 36.
    size_t at = 12 + size_t(n) * 8;
    for (uint32_t r = 0; r < n; ++r) {
        if (at + 8 > file.size() || file.compare(at, 4, "QZTG") != 0) {
            ADD_FAILURE() << "record " << r << " malformed";
            return out;
        }
        const size_t size = U32At(file, at + 4);
        const size_t end = at + 8 + size;
        if (r == record) {
            for (size_t c = at + 8; c + 8 <= end;) {
                const size_t length = U32At(file, c + 4);
                out.push_back({file.substr(c, 4), file.substr(c + 8, length)});
                c += 8 + length;
            }
            return out;
        }
        at = end;
    }
    ADD_FAILURE() << "no record " << record;
    return out;
}

std::vector<RecordChunk> ChunksOfTop(const std::string& file)
{
    // The last record is taken as the top. A file too short for a count passes 0, so that
    // ChunksOfRecord reports it and U32At never reads past the end.
    return ChunksOfRecord(file, file.size() >= 12 ? U32At(file, 8) - 1 : 0);
}

std::vector<std::string> TagsOf(const std::vector<RecordChunk>& chunks)
{
    std::vector<std::string> tags;
    for (const RecordChunk& c : chunks)
        tags.push_back(c.tag);
    return tags;
}

// The first chunk with the tag counts. The marker text tells a missing chunk from one with an
// empty body.
std::string BodyOf(const std::vector<RecordChunk>& chunks, const std::string& tag)
{
    for (const RecordChunk& c : chunks)
        if (c.tag == tag)
            return c.body;
    return "<none>";
}

std::vector<std::string> Complaints(const CaptureLog& log)
{
    std::vector<std::string> out;
    for (const LogLine& line : log.lines)
        if (line.kind != LogLine::Print)
            out.push_back(line.text);
    return out;
}

std::string Floats(std::initializer_list<float> values)
{
    std::string s;
    for (float v : values)
        s += SceneFileBuilder::F32(v);
    return s;
}

std::string Words(std::initializer_list<uint32_t> values)
{
    std::string s;
    for (uint32_t v : values)
        s += SceneFileBuilder::U32(v);
    return s;
}

int CountingTwin::inits, CountingTwin::releases, CountingTwin::syncs;
void* CountingTwin::lastOwner;
std::vector<void*> CountingTwin::opened;

QZ_DEFINE_CLASS(CountingTwin, CountingTwin, 0xFF000B01u, {1})
QZ_DEFINE_CLASS(StampGfx, StampGfx, 0xFF000B02u, {19})
QZ_DEFINE_CLASS(StepTimer, StepTimer, 0xFF000B03u, {0x01000001u})

float StepTimer::step = 0.0f;

qzEcode CountingTwin::InitGfx(void* owner)
{
    ++inits;
    lastOwner = owner;
    // Releases take nothing out again: the list holds the owners in opening order until SetUp
    // clears it.
    opened.push_back(owner);
    return qzOK;
}

void CountingTwin::ReleaseGfx(void* owner)
{
    ++releases;
    lastOwner = owner;
}

void CountingTwin::Synchronize(void* owner)
{
    ++syncs;
    lastOwner = owner;
}

void MaterialGfxTest::SetUp()
{
    SceneTest::SetUp();
    ASSERT_EQ(qzRegisterUserClass(CountingTwin::StaticClass()), qzOK);
    ASSERT_EQ(qzRegisterUserClass(StampGfx::StaticClass()), qzOK);
    // Linked only after both registrations, since a failed ASSERT leaves SetUp at once.
    qzcRenderable::StaticClass()->overrideLink = CountingTwin::StaticClass();
    CountingTwin::inits = CountingTwin::releases = CountingTwin::syncs = 0;
    CountingTwin::lastOwner = nullptr;
    CountingTwin::opened.clear();
    gfx = static_cast<StampGfx*>(qzCreate(StampGfx::kId));
    ASSERT_NE(gfx, nullptr);
    gfx->AddRef();
}

void MaterialGfxTest::TearDown()
{
    if (gfx)
        gfx->Release();
    // The link goes before the classes it points to are unregistered.
    qzcRenderable::StaticClass()->overrideLink = nullptr;
    qzUnregisterUserClass(StampGfx::StaticClass());
    qzUnregisterUserClass(CountingTwin::StaticClass());
    SceneTest::TearDown();
}

void StepTimerTest::SetUp()
{
    SceneTest::SetUp();
    ASSERT_EQ(qzRegisterUserClass(StepTimer::StaticClass()), qzOK);
    qzcTimer::StaticClass()->overrideLink = StepTimer::StaticClass();
    StepTimer::step = 0.0f;
}

void StepTimerTest::TearDown()
{
    qzcTimer::StaticClass()->overrideLink = nullptr;
    qzUnregisterUserClass(StepTimer::StaticClass());
    SceneTest::TearDown();
}
