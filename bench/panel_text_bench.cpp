// Interface panels' text, in milliseconds per frame against the 33 ms
// budget of a frame, with the in-process test renderer on a 640 x 480
// screen and the panels' default font ("Arial", 16 pixels, found through
// fontconfig):
// - relayout: every panel of 10, 50 and 250 is given a new text of 200
//   characters each frame and wraps it again (the texts alternate between
//   two sets so that no layout is reused);
// - update: the per-frame step of 50, 500 and 5,000 panels holding laid-out
//   texts (each checks its frames are in the interface scene), then the
//   interface scene's update of their frames.
//
// The reference is Pango (pangoft2, the same face and pixel size) in the
// same run: the same texts wrapped at word then character boundaries at the
// same pixel width, laid out again each frame for relayout; for update, each
// unchanged layout asked for its extents and lines, as a frame that draws
// cached layouts does. The counter "lines" (lines per panel) shows both
// wrap the texts alike.
#include <chrono>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <pango/pangoft2.h>

#include "bench/program_run.h"
#include "runtime/gui/gui.h"
#include "runtime/gui/panel.h"
#include "runtime/scene/scene.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 30.0;
constexpr float kScreenWidth = 640.0f, kScreenHeight = 480.0f;
constexpr int kTextLength = 200;
constexpr int kFontPixels = 16;
// A panel a quarter of the screen wide and half of it high: about ten
// lines of 200 characters, all within the panel.
constexpr float kPanelWidth = 0.25f, kPanelHeight = 0.5f;

// Two sets of texts of 200 characters: words of 2 to 9 letters from a
// fixed pseudo-random sequence, one word of 24 letters in every fourth
// text (wider than the panel, so it is cut without space).
std::string MakeText(uint32_t seed)
{
    std::string text;
    uint32_t state = seed * 2654435761u + 1u;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 16;
    };
    bool longWord = seed % 4 == 0;
    while (int(text.size()) < kTextLength) {
        const uint32_t letters = longWord ? 24 : 2 + next() % 8;
        longWord = false;
        for (uint32_t i = 0; i < letters; ++i)
            text += char((i == 0 && next() % 5 == 0 ? 'A' : 'a') + next() % 26);
        text += ' ';
    }
    text.resize(kTextLength);
    return text;
}

std::vector<std::string> MakeTexts(int count, uint32_t set)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(MakeText(uint32_t(i) * 2 + set));
    return texts;
}

// The program's start with one scene holding one interface of panels, each
// a quarter of the screen wide and half of it high; the program's end with
// the run.
class INTERFACE_RUN {
    PROGRAM_RUN m_program;

public:
    explicit INTERFACE_RUN(int panels)
    {
        GAME_ENGINE* engine = m_program.engine;
        engine->rendererKind = -1;
        qzsGfxInfo info;
        engine->StartRenderer(info);
        engine->renderOn = 0;
        qzGetGfxHandle()->SetScreenViewport(qzsRect(0.0f, 0.0f, kScreenWidth, kScreenHeight));
        scene = new SCENE();
        scene->SetName(STRING("bench"));
        engine->AddScene(scene);
        engine->activeScene = scene;
        gui = new G_U_I(scene);
        scene->interfaces.push_back(gui);
        for (int i = 0; i < panels; ++i) {
            PANEL* panel = gui->GetPanel(uint32_t(gui->CreatePanel(MainVMThread)));
            if (!panel)
                break;
            panel->SetPosition(float(i % 4) * kPanelWidth, float(i / 4 % 2) * kPanelHeight, 0.0f);
            panel->SetSize(kPanelWidth, kPanelHeight);
        }
    }
    bool Complete(int panels) const
    {
        return gui->GetPanelCount() == uint32_t(panels) && gui->GetPanel(0)->GetTextFrame() &&
               gui->GetPanel(0)->LineHeight() > 0.0f;
    }
    void SetTexts(const std::vector<STRING>& texts)
    {
        for (uint32_t i = 0; i < gui->GetPanelCount(); ++i)
            gui->GetPanel(i)->SetText(texts[i], scene);
    }
    // The panels' step, then the interface scene's update of their frames.
    void Update()
    {
        for (uint32_t i = 0; i < gui->GetPanelCount(); ++i)
            UpdatePanel(gui->GetPanel(i), scene);
        scene->GetInterfaceScene()->Update(0);
    }
    bool AllShown() const
    {
        for (uint32_t i = 0; i < gui->GetPanelCount(); ++i)
            if (!(gui->GetPanel(i)->flags & PANEL::kTextShown))
                return false;
        return true;
    }
    double LinesPerPanel() const
    {
        double lines = 0.0;
        for (uint32_t i = 0; i < gui->GetPanelCount(); ++i)
            lines += gui->GetPanel(i)->GetLineCount();
        return lines / gui->GetPanelCount();
    }

    SCENE* scene = nullptr;
    G_U_I* gui = nullptr;
};

// One Pango layout per panel, wrapping at the panel's pixel width.
class PANGO_PANELS {
public:
    explicit PANGO_PANELS(int panels)
    {
        m_fontMap = pango_ft2_font_map_new();
        m_context = pango_font_map_create_context(m_fontMap);
        PangoFontDescription* face = pango_font_description_from_string("Arial");
        pango_font_description_set_absolute_size(face, kFontPixels * PANGO_SCALE);
        for (int i = 0; i < panels; ++i) {
            PangoLayout* layout = pango_layout_new(m_context);
            pango_layout_set_font_description(layout, face);
            pango_layout_set_width(layout, int(kPanelWidth * kScreenWidth) * PANGO_SCALE);
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
            m_layouts.push_back(layout);
        }
        pango_font_description_free(face);
    }
    ~PANGO_PANELS()
    {
        for (PangoLayout* layout : m_layouts)
            g_object_unref(layout);
        g_object_unref(m_context);
        g_object_unref(m_fontMap);
    }
    // Sets every text and lays it out (the line count forces the layout).
    int64_t SetTexts(const std::vector<std::string>& texts)
    {
        int64_t lines = 0;
        for (size_t i = 0; i < m_layouts.size(); ++i) {
            pango_layout_set_text(m_layouts[i], texts[i].data(), int(texts[i].size()));
            lines += pango_layout_get_line_count(m_layouts[i]);
        }
        return lines;
    }
    // The frame of unchanged layouts: their extents and lines.
    int64_t Update()
    {
        int64_t sum = 0;
        for (PangoLayout* layout : m_layouts) {
            PangoRectangle ink, logical;
            pango_layout_get_pixel_extents(layout, &ink, &logical);
            sum += logical.width + logical.height + pango_layout_get_line_count(layout);
        }
        return sum;
    }
    double LinesPerPanel() const
    {
        double lines = 0.0;
        for (PangoLayout* layout : m_layouts)
            lines += pango_layout_get_line_count(layout);
        return lines / double(m_layouts.size());
    }

private:
    PangoFontMap* m_fontMap = nullptr;
    PangoContext* m_context = nullptr;
    std::vector<PangoLayout*> m_layouts;
};

std::vector<STRING> ToStrings(const std::vector<std::string>& texts)
{
    std::vector<STRING> strings;
    for (const std::string& text : texts)
        strings.emplace_back(text.c_str());
    return strings;
}

// Milliseconds a frame and the share of the 1/30 s budget, from the wall
// time of the timed loop.
void ReportPerFrame(benchmark::State& state, std::chrono::steady_clock::duration elapsed, double lines)
{
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count() / double(state.iterations());
    state.counters["ms_per_frame"] = ms;
    state.counters["budget_share"] = ms / kFrameBudgetMs;
    state.counters["panels"] = double(state.range(0));
    state.counters["lines"] = lines;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PanelRelayout(benchmark::State& state)
{
    const int panels = int(state.range(0));
    INTERFACE_RUN run(panels);
    if (!run.Complete(panels)) {
        state.SkipWithError("panels or their font could not be made");
        return;
    }
    const std::vector<STRING> sets[2] = {ToStrings(MakeTexts(panels, 0)), ToStrings(MakeTexts(panels, 1))};
    int frame = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        run.SetTexts(sets[frame++ & 1]);
    ReportPerFrame(state, std::chrono::steady_clock::now() - start, run.LinesPerPanel());
}

void BM_PangoRelayout(benchmark::State& state)
{
    const int panels = int(state.range(0));
    PANGO_PANELS pango(panels);
    const std::vector<std::string> sets[2] = {MakeTexts(panels, 0), MakeTexts(panels, 1)};
    int frame = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(pango.SetTexts(sets[frame++ & 1]));
    ReportPerFrame(state, std::chrono::steady_clock::now() - start, pango.LinesPerPanel());
}

void BM_PanelUpdate(benchmark::State& state)
{
    const int panels = int(state.range(0));
    INTERFACE_RUN run(panels);
    if (!run.Complete(panels)) {
        state.SkipWithError("panels or their font could not be made");
        return;
    }
    run.SetTexts(ToStrings(MakeTexts(panels, 0)));
    run.Update();
    if (!run.AllShown()) {
        state.SkipWithError("panels were not put into the interface scene");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        run.Update();
    ReportPerFrame(state, std::chrono::steady_clock::now() - start, run.LinesPerPanel());
}

void BM_PangoUpdate(benchmark::State& state)
{
    const int panels = int(state.range(0));
    PANGO_PANELS pango(panels);
    pango.SetTexts(MakeTexts(panels, 0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(pango.Update());
    ReportPerFrame(state, std::chrono::steady_clock::now() - start, pango.LinesPerPanel());
}

} // namespace

BENCHMARK(BM_PanelRelayout)->Arg(10)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoRelayout)->Arg(10)->Arg(50)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanelUpdate)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PangoUpdate)->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
