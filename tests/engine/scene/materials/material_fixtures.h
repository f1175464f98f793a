// Helpers for the material, shader, lines, pastille and particle tests: the
// chunk reader of chunk_file_fixtures.h with a chunk body by tag, byte
// strings of plain values, a
// renderer whose frame counter a test sets, a twin that counts what it is
// asked, and a timer whose steps a test chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/scene/chunk_file_fixtures.h"
#include "tests/engine/scene/scene_fixtures.h"

// The body of the first chunk of the tag; "<none>" when absent.
std::string BodyOf(const std::vector<ChunkBytes>& chunks, const std::string& tag);

// The warning and error lines of the log, in order (loading prints
// progress lines beside them).
std::vector<std::string> Complaints(const CaptureLog& log);

std::string Floats(std::initializer_list<float> values);
std::string Words(std::initializer_list<uint32_t> values);

// A new texture of the name, held.
qztPtr<qzcTexture> MakeTexture(const char* name);

// A twin that counts the renderer's calls, whatever its owner.
class CountingTwin : public qzcRenderable {
    QZ_CLASS(CountingTwin)
public:
    static constexpr uint32_t kId = 0xFF000B01u;
    static int inits, releases, syncs;
    static void* lastOwner;
    static std::vector<void*> opened;  // owners given to InitGfx, in order

    qzEcode InitGfx(void* owner) override;
    void ReleaseGfx(void* owner) override;
    void Synchronize(void* owner) override;

protected:
    CountingTwin() = default;
};

// A renderer whose frame counter the test sets.
class StampGfx : public qzcGfx {
    QZ_CLASS(StampGfx)
public:
    static constexpr uint32_t kId = 0xFF000B02u;
    void SetFrame(uint32_t frame) { m_frame = frame; }

protected:
    StampGfx() = default;
};

// The scene test engine with StampGfx as the renderer singleton and
// CountingTwin as every twin.
class MaterialGfxTest : public SceneTest {
protected:
    void SetUp() override;
    void TearDown() override;
    StampGfx* gfx = nullptr;
};

// A timer whose every Update measures `step` seconds.
class StepTimer : public qzcTimer {
    QZ_CLASS(StepTimer)
public:
    static constexpr uint32_t kId = 0xFF000B03u;
    static float step;
    void Reset() override { m_elapsed = 0.0f; }
    void Update() override { m_elapsed = step; }

protected:
    StepTimer() = default;
};

// The scene test engine where every timer made through the registry is a
// StepTimer.
class StepTimerTest : public SceneTest {
protected:
    void SetUp() override;
    void TearDown() override;
};
