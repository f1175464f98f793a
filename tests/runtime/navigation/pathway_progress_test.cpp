// The pace of the editing tools' progress display on the wall clock, with
// game services of the test's own whose first renders are slow (150 ms,
// longer than the interval). The precalculation, generation and
// simplification draw at most once every 100 ms counted from the end of
// the previous draw (so a slow render cannot make every step draw), each
// precalculation draw shows the routes towards one goal and nothing
// older, and without a renderer no line is drawn at all (the lines would
// never be cleared).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/scene/nodes/lines.h"
#include "runtime/services/game/game_services.h"
#include "tests/runtime/navigation/pathway_fixture.h"

namespace {

using CLOCK = std::chrono::steady_clock;
constexpr auto kSlowRender = std::chrono::milliseconds(150);
constexpr auto kInterval = std::chrono::milliseconds(100);
// Renders after these take no time, so a tool that draws at every step
// still ends soon.
constexpr size_t kSlowRenders = 4;

// Game services with an active scene's debug lines and, when `renderer`
// is set, a render that clears them.
class PROGRESS_SERVICES final : public GAME_SERVICES {
public:
    struct RENDER {
        CLOCK::time_point start;
        CLOCK::time_point end;
        size_t entries;
        size_t segments;
    };

    explicit PROGRESS_SERVICES(qzcLines* lines) : m_lines(lines) {}

    qzcReference* LoadEngineFile(const char*) override { return nullptr; }
    bool LoadBitmapFile(const char*, qzcBitmap*) override { return false; }
    qzcTimer* GetFrameTimer() const override { return nullptr; }
    NATIVE_OBJECT* NextPad(NATIVE_OBJECT*) override { return nullptr; }
    NATIVE_OBJECT* GetPad(uint32_t) override { return nullptr; }
    MOUSE* GetMouse(uint32_t) override { return nullptr; }
    ABSTRACT_SCENE* GetActiveScene() const override { return nullptr; }
    qzcLines* GetActiveDebugLines() override { return m_lines; }
    bool RendersActiveScene() const override { return renderer; }
    void RenderActiveScene() override
    {
        if (!renderer)
            return;
        RENDER render{CLOCK::now(), {}, size_t(m_lines->GetLineList().count), 0};
        for (const qzsLineEntry* e = m_lines->GetLineList().first; e; e = e->next)
            render.segments += size_t(e->segments.size());
        if (renders.size() < kSlowRenders)
            std::this_thread::sleep_for(kSlowRender);  // the cost of a large scene's render
        render.end = CLOCK::now();
        renders.push_back(render);
        m_lines->RemoveAllLines();
    }

    bool renderer = true;
    std::vector<RENDER> renders;

private:
    qzcLines* m_lines;
};

class PathwayProgressTest : public PathwayTest {
protected:
    void SetUp() override
    {
        PathwayTest::SetUp();
        m_lines = static_cast<qzcLines*>(qzCreateFrom(qzcLines::StaticClass()));
        ASSERT_NE(m_lines, nullptr);
        m_lines->AddRef();
        services = std::make_unique<PROGRESS_SERVICES>(m_lines);
        SetGameServices(services.get());
    }
    void TearDown() override
    {
        SetGameServices(nullptr);
        services.reset();
        m_lines->Release();
        PathwayTest::TearDown();
    }

    // Each render starts the interval or more after the end of the one
    // before (the first, after the start of the tool).
    void ExpectPace(CLOCK::time_point start, const char* tool)
    {
        SCOPED_TRACE(tool);
        CLOCK::time_point previous = start;
        for (size_t k = 0; k < services->renders.size(); ++k) {
            EXPECT_GE(services->renders[k].start - previous, kInterval) << "render " << k;
            previous = services->renders[k].end;
        }
    }
    size_t Lines() const { return size_t(m_lines->GetLineList().count); }

    // A floor of half size 2500 and a low box; a network grown over it
    // from the middle, 100 apart (some 5,000 waypoints in two layers).
    size_t Generated()
    {
        AddFloor(2500.0f);
        AddWall(150, 150, 350, 150, 100);
        AddWall(350, 150, 350, 350, 100);
        AddWall(350, 350, 150, 350, 100);
        AddWall(150, 350, 150, 150, 100);
        const size_t slot = NewPathway(100.0f, 20.0f, qzsPoint3f(0.0f, 0.0f, 50.0f));
        Net(slot).AddWaypoint({0, 0, 30});
        return slot;
    }

    std::unique_ptr<PROGRESS_SERVICES> services;

private:
    qzcLines* m_lines = nullptr;
};

// A side x side grid 100 apart linked both ways.
void BuildLinkedGrid(PATHWAY& net, int side)
{
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            net.AddWaypoint(qzsPoint3f(float(x) * 100.0f, float(y) * 100.0f, 0.0f));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint16_t i = uint16_t(y * side + x);
            if (x > 0)
                net.AddEdge(i, uint16_t(i - 1)), net.AddEdge(uint16_t(i - 1), i);
            if (y > 0)
                net.AddEdge(i, uint16_t(i - side)), net.AddEdge(uint16_t(i - side), i);
        }
}

} // namespace

TEST_F(PathwayProgressTest, ThePrecalculationDrawsOneGoalsRoutesAtMostEveryIntervalAfterADraw)
{
    // Large enough that the precalculation lasts well over the interval
    // and a slow render.
    const int side = 50;
    const size_t n = size_t(side * side);
    const size_t slot = NewPathway();
    BuildLinkedGrid(Net(slot), side);
    const CLOCK::time_point start = CLOCK::now();
    Net(slot).PrecalcRoutes();
    const auto elapsed = CLOCK::now() - start;
    ASSERT_NE(Net(slot).table, nullptr);

    // A draw once the interval has passed after the last, not at every
    // goal once a draw is slow.
    ExpectPace(start, "precalculation");
    EXPECT_LE(services->renders.size(), size_t(elapsed / kInterval) + 1);
    if (elapsed > 3 * kInterval + kSlowRender) {
        EXPECT_GE(services->renders.size(), 2u);
    }
    // A cross (one entry) and the leg of every other waypoint (the grid
    // is linked both ways, so each has a route towards the goal).
    for (const PROGRESS_SERVICES::RENDER& render : services->renders) {
        EXPECT_EQ(render.entries, n);
        EXPECT_EQ(render.segments, 3 + (n - 1));
    }
    EXPECT_EQ(Lines(), 0u);
}

TEST_F(PathwayProgressTest, WithoutARendererThePrecalculationDrawsNoLine)
{
    // Large enough that the precalculation lasts more than the interval.
    services->renderer = false;
    const size_t slot = NewPathway();
    BuildLinkedGrid(Net(slot), 50);
    Net(slot).PrecalcRoutes();
    ASSERT_NE(Net(slot).table, nullptr);
    EXPECT_EQ(Lines(), 0u);
    EXPECT_TRUE(services->renders.empty());
}

TEST_F(PathwayProgressTest, GenerationAndSimplificationDrawAtMostEveryIntervalAfterADraw)
{
    const size_t slot = Generated();
    CLOCK::time_point start = CLOCK::now();
    Net(slot).Generate(&world);
    auto elapsed = CLOCK::now() - start;
    const int32_t grown = Net(slot).waypoints.size();
    ASSERT_GT(grown, 4000);
    ExpectPace(start, "generation");
    EXPECT_LE(services->renders.size(), size_t(elapsed / kInterval) + 1);

    services->renders.clear();
    start = CLOCK::now();
    Net(slot).Simplify(&world);
    elapsed = CLOCK::now() - start;
    ASSERT_GT(Net(slot).waypoints.size(), 0);
    EXPECT_LT(Net(slot).waypoints.size(), grown);
    ExpectPace(start, "simplification");
    EXPECT_LE(services->renders.size(), size_t(elapsed / kInterval) + 1);
    EXPECT_EQ(Lines(), 0u);
}
