// The in-process test renderer.
#include "tests/support/test_renderer.h"

#include "tests/support/class_override.h"

namespace {

test_renderer::LOG g_log;
std::function<void(const std::string&)> g_trace;
void* g_window = nullptr;
const qzsRect kDefaultDisplay(0.0f, 0.0f, 640.0f, 480.0f);
qzsRect g_displayViewport = kDefaultDisplay;
uint32_t g_statistics[3] = {0, 0, 0};

std::string NameOf(const qzcScene* scene)
{
    const char* name = scene ? scene->GetName() : nullptr;
    return name ? name : "";
}

} // namespace

class TEST_RENDER_DEVICE : public qzcGfx {
    QZ_CLASS(TEST_RENDER_DEVICE)
public:
    qzEcode Render(qzcScene* scene, qzsGfxStat* stat) override
    {
        ++g_log.renders;
        g_log.renderedScenes.push_back(scene);
        g_log.lastRenderHadStatistics = stat != nullptr;
        if (g_trace)
            g_trace("render " + NameOf(scene));
        const qzEcode result = qzcGfx::Render(scene, stat);
        if (stat) {
            stat->textures = g_statistics[0];
            stat->textureBytes = g_statistics[1];
            stat->geometryBytes = g_statistics[2];
        }
        return result;
    }
    qzEcode PreRender(qzcScene* scene, qzsGfxStat* stat) override
    {
        ++g_log.preRenders;
        std::vector<const qzcNode*> children;
        for (int32_t i = 0; scene && i < scene->GetChildCount(); ++i)
            children.push_back(scene->GetChild(i));
        g_log.preRenderedChildren.push_back(children);
        if (g_trace)
            g_trace("prerender " + NameOf(scene));
        return qzcGfx::PreRender(scene, stat);
    }
    void SetOptions(int count, char* const* options) override
    {
        for (int i = 0; i < count; ++i)
            g_log.options.push_back(options[i] ? options[i] : "");
    }
    int32_t PurgeTextureManager() override
    {
        ++g_log.purges;
        return qzcGfx::PurgeTextureManager();
    }
    void* GetWindowHandle() const override { return g_window; }

protected:
    TEST_RENDER_DEVICE() { m_displayViewport = g_displayViewport; }
};

// A user class id: the test device is the host's own class.
QZ_DEFINE_CLASS(TEST_RENDER_DEVICE, TestRenderDevice, 0xFF000F01u, {19})

namespace test_renderer {

void Install()
{
    g_log = LOG();
    OverrideEngineClass(qzcGfx::StaticClass(), TEST_RENDER_DEVICE::StaticClass());
}

void Uninstall()
{
    RestoreEngineClass(qzcGfx::StaticClass(), TEST_RENDER_DEVICE::StaticClass());
    g_trace = nullptr;
    g_window = nullptr;
    g_displayViewport = kDefaultDisplay;
}

LOG& Log() { return g_log; }
void SetTrace(std::function<void(const std::string&)> trace) { g_trace = std::move(trace); }
void SetWindow(void* window) { g_window = window; }
void SetDisplayViewport(const qzsRect& rect) { g_displayViewport = rect; }

void SetResourceStatistics(uint32_t textures, uint32_t textureBytes, uint32_t geometryBytes)
{
    g_statistics[0] = textures;
    g_statistics[1] = textureBytes;
    g_statistics[2] = geometryBytes;
}

} // namespace test_renderer
