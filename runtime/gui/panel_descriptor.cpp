// The class descriptor of "Panel": its table, no bound object (the panel
// comes from the call), NewPanel as its create function.
#include "runtime/gui/gui_natives.h"
#include "runtime/gui/panel.h"

namespace {

NATIVE_FUNCTION* g_descriptor = nullptr;

} // namespace

NATIVE_FUNCTION& PanelDescriptor()
{
    if (!g_descriptor)
        g_descriptor = new NATIVE_FUNCTION();
    // Rewritten with the same values at every registration.
    g_descriptor->table = PanelNatives;
    g_descriptor->itemTypes = nullptr;
    g_descriptor->self = nullptr;
    g_descriptor->name = PANEL::kClassName;
    g_descriptor->create = PANEL::Create;
    g_descriptor->iterable = 0;
    return *g_descriptor;
}

void ReleasePanelDescriptor()
{
    delete g_descriptor;
    g_descriptor = nullptr;
}
