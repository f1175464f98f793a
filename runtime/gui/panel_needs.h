// What the rows of the "Panel" and "G_U_I" tables that this program cannot
// run yet need, as their failure message names it; "" for a row that works.
#pragma once

namespace gui_needs {

constexpr const char* kWorks = "";
constexpr const char* kText = "the panels' text layout and editing";
constexpr const char* kContents = "the panels' pictures, fonts and editable bitmaps";
constexpr const char* kPanelScenes = "the scenes shown in panels";

} // namespace gui_needs
