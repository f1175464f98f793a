// The widget base and the frame widget renderer: class records, defaults,
// the pointer rules driven by scripted message sequences, redraw requests,
// and the vertices a widget's look turns into.
#include <gtest/gtest.h>

#include "engine/scene/widgets/widget_check_box.h"
#include "engine/scene/widgets/widget_combo_box.h"
#include "engine/scene/widgets/widget_frame_renderer.h"
#include "engine/scene/widgets/widget_layout_panels.h"
#include "tests/engine/scene/widgets/widget_fixtures.h"

namespace {

using M = qzcWidget::Message;

}  // namespace

// ------------------------------------------------------------ records

TEST_F(WidgetTest, EveryClassHasItsRecordParentsAndCreatability)
{
    // A parent of 0 marks a class directly under the root id, which qzIsKindOf(record, 0) must
    // reach from every row. For 91 the walk goes 91, 89, 88, 0. The parent column covers the first
    // parent only, so the second parent of 86 is checked after the loop.
    const struct {
        uint32_t id;
        const char* name;
        uint32_t parent;
        bool creatable;
    } cases[] = {
        {86, "FrameWidgetRenderer", 10, true}, {87, "WidgetDrawingStrategy", 0, false},
        {88, "Widget", 0, false},              {89, "TextedWidget", 88, false},
        {90, "WidgetButton", 88, true},        {91, "WidgetCheckBox", 89, true},
        {92, "WidgetComboBox", 88, true},      {93, "WidgetDockPanel", 98, true},
        {94, "WidgetFixedPanel", 98, true},    {95, "WidgetFlowPanel", 98, true},
        {96, "WidgetLabel", 89, true},         {97, "WidgetList", 88, true},
        {98, "WidgetPanel", 88, false},        {99, "WidgetSlider", 88, true},
        {100, "WidgetRadioButton", 91, true},  {101, "WidgetTextBox", 89, true},
    };
    for (const auto& c : cases) {
        qzsClassInfo* record = qzFindClass(c.id);
        // An ASSERT, because the lines below read through the record and a null one would crash
        // the test instead of failing it.
        ASSERT_NE(record, nullptr) << c.id;
        EXPECT_STREQ(record->name, c.name);
        EXPECT_EQ(record->parents[0].id, c.parent) << c.name;
        EXPECT_TRUE(qzIsKindOf(record, 0)) << c.name;
        // For a class that cannot be created (87, 88, 89 and 98 here) qzCreate gives null, and the
        // pointer is then simply empty. Otherwise the pointer releases the object at the end of
        // each pass.
        qztPtr<qzcReference> made(qzCreate(c.id));
        EXPECT_EQ(made.get() != nullptr, c.creatable) << c.name;
        if (made) {
            EXPECT_EQ(made->Class()->id, c.id);
        }
    }
    // The renderer is a frame and a drawing strategy.
    qzsClassInfo* renderer = qzFindClass(86);
    // The count has to hold before parents[1] is read on the next line.
    ASSERT_EQ(renderer->parentCount, 2);
    EXPECT_EQ(renderer->parents[1].id, 87u);
    EXPECT_TRUE(qzIsKindOf(renderer, qzCLASS_Frame));
    EXPECT_TRUE(qzIsKindOf(renderer, qzCLASS_WidgetDrawingStrategy));
}

TEST_F(WidgetTest, ANewWidgetIsHiddenPlainAtTheOriginTenByTen)
{
    qztPtr<qzcWidgetButton> button = Make<qzcWidgetButton>();
    // A zero state means that no flag is set at all, the redraw request and the pressed-button
    // bits included. The getters below must agree with it.
    EXPECT_EQ(button->getState(), 0u);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(button->isBorderVisible());
    EXPECT_FALSE(button->isBackgroundVisible());
    EXPECT_FALSE(button->isAutoSize());
    EXPECT_FALSE(button->hasFocus());
    EXPECT_EQ(button->getParent(), nullptr);
    EXPECT_EQ(button->getPosition(), qzsPoint2f(0.0f, 0.0f));
    EXPECT_EQ(button->getSize(), qzsPoint2f(10.0f, 10.0f));
    EXPECT_EQ(uint32_t(button->getBorderColor()), 0xFFFFFFFFu);
    EXPECT_EQ(uint32_t(button->getBackgroundColor()), 0xFFFFFFFFu);
    EXPECT_EQ(button->getWidgetCode(), WUI_BUTTON);
}

TEST_F(WidgetTest, WidgetsAreNeverStoredOrCopied)
{
    qztPtr<qzcWidgetButton> button = Make<qzcWidgetButton>();
    // The chunk has a plausible tag and the right length for two floats, so the refusal cannot
    // come from a malformed header. The stream passed with it is null, so LoadChunk must fail
    // without reading from it.
    const qzsChunk chunk{qzFourCC("size"), 8};
    EXPECT_EQ(button->LoadChunk(chunk, nullptr), qzFAIL);
}

// ------------------------------------------------------------ pointer

TEST_F(WidgetTest, TheEdgesOfAWidgetAreInside)
{
    // The widget set up below spans x from 10 to 30 and y from 10 to 15, with both ends included.
    // So (30, 15) hits, while 30.5 and 15.01 are just past the far edges and 9.9 and 9.99 just
    // before the near ones.
    const struct {
        float x, y;
        bool inside;
    } cases[] = {
        {30.0f, 15.0f, true},   {30.5f, 15.0f, false}, {10.0f, 10.0f, true},  {9.9f, 10.0f, false},
        {20.0f, 9.99f, false},  {20.0f, 15.0f, true},  {20.0f, 15.01f, false}, {10.0f, 15.0f, true},
    };
    qztPtr<qzcWidgetButton> w = Make<qzcWidgetButton>();
    w->setPosition(10.0f, 10.0f);
    w->setSize(20.0f, 5.0f);
    EventLog log;
    log.Watch(w->mouseDownEvent, "down");
    for (const auto& c : cases) {
        // One widget and one log serve all the cases, so the log is emptied to count only this
        // press. No release is sent in between, so a repeated press must still raise its event.
        log.lines.clear();
        M m = Pointer(M::BUTTON_DOWN, c.x, c.y);
        EXPECT_EQ(w->processMessage(m), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(log.lines.size(), c.inside ? 1u : 0u) << c.x << "," << c.y;
    }
}

// Each step is a message to a widget at (10, 10) of size (20, 5) and
// whether it is handled; the events are what the whole sequence raised.
TEST_F(WidgetTest, ScriptedPointerSequencesRaiseTheirEvents)
{
    // Kinds are raw message numbers: in the table 5 raises down, 6 up, 7 move and 8 wheel. Kinds 3
    // and 4 are handled inside the widget without an event, and 0, 1 and 2 are not handled even
    // there.
    struct Step {
        int32_t kind;
        float x, y;
        int8_t button;
        bool handled;
    };
    // A click needs a release inside the widget of a button that is still marked as pressed on it.
    // In "two buttons" the presses set bits 8 and 9, then the release of button 1 clears bit 9 and
    // clicks, leaving 0x100. A release outside is not handled, so the mark of its button stays.
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::string> events;
        // Button b is tracked in bit 8 + b, so button 2 leaves 1 << 10. Button 5 has no bit: its
        // press and release raise down and up, but no click can follow.
        uint32_t buttonsLeftDown;  // state bits 8..11 afterwards
    } cases[] = {
        {"click", {{5, 12, 12, 0, true}, {6, 28, 14, 0, true}}, {"down", "up", "click"}, 0},
        {"down inside, up outside", {{5, 12, 12, 0, true}, {6, 40, 14, 0, false}}, {"down"}, 1u << 8},
        {"down outside, up inside", {{5, 0, 0, 0, false}, {6, 12, 12, 0, true}}, {"up"}, 0},
        {"two buttons", {{5, 12, 12, 0, true}, {5, 12, 12, 1, true}, {6, 12, 12, 1, true}},
         {"down", "down", "up", "click"}, 1u << 8},
        {"other button up", {{5, 12, 12, 2, true}, {6, 12, 12, 0, true}}, {"down", "up"}, 1u << 10},
        {"move and wheel", {{7, 15, 12, 0, true}, {8, 15, 12, 0, true}, {7, 31, 12, 0, false}},
         {"move", "wheel"}, 0},
        {"kinds without events", {{2, 12, 12, 0, false}, {3, 12, 12, 0, true}, {4, 12, 12, 0, true}}, {}, 0},
        {"keys", {{0, 12, 12, 0, false}, {1, 12, 12, 0, false}}, {}, 0},
        {"click on the far corner", {{5, 30, 15, 0, true}, {6, 30, 15, 0, true}}, {"down", "up", "click"}, 0},
        {"a button past the tracked four", {{5, 12, 12, 5, true}, {6, 12, 12, 5, true}}, {"down", "up"}, 0},
    };
    for (const auto& c : cases) {
        // A fresh widget for each case, because pressed-button bits outlive a sequence and would
        // turn a later lone release into a click.
        qztPtr<qzcWidgetButton> w = Make<qzcWidgetButton>();
        w->setPosition(10.0f, 10.0f);
        w->setSize(20.0f, 5.0f);
        EventLog log;
        log.Watch(w->mouseDownEvent, "down");
        log.Watch(w->mouseUpEvent, "up");
        log.Watch(w->clickEvent, "click");
        log.Watch(w->mouseMoveEvent, "move");
        log.Watch(w->mouseWheelEvent, "wheel");
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            M m = Pointer(s.kind, s.x, s.y, s.button);
            EXPECT_EQ(w->processMessage(m), s.handled) << c.what << " step " << i;
        }
        // The whole list is compared, so order counts too: up comes before click.
        EXPECT_EQ(log.lines, c.events) << c.what;
        // The mask keeps only the four button bits; the setters above have also raised the redraw
        // flag.
        EXPECT_EQ(w->getState() & 0xF00u, c.buttonsLeftDown) << c.what;
    }
}

TEST_F(WidgetTest, AnEventWithoutAMethodCallsNothing)
{
    qztPtr<qzcWidgetButton> w = Make<qzcWidgetButton>();
    int target = 0;
    // A target without a method still counts as bound, so raising the event has to test the method
    // itself before calling it.
    w->clickEvent.bind(&target, nullptr);
    EXPECT_TRUE(w->clickEvent.isBound());
    // The point (1, 1) is inside the default ten by ten box at the origin, so this press and
    // release make a full click and reach the half-bound event.
    M down = Pointer(M::BUTTON_DOWN, 1, 1), up = Pointer(M::BUTTON_UP, 1, 1);
    EXPECT_TRUE(w->processMessage(down));
    EXPECT_TRUE(w->processMessage(up));
}

// ------------------------------------------------------------ size and place

TEST_F(WidgetTest, SizeAndPositionRaiseTheirEventsWithThePreviousValue)
{
    qztPtr<qzcWidgetButton> w = Make<qzcWidgetButton>();
    EventLog log;
    log.Watch(w->resizeEvent, "resize");
    log.Watch(w->moveEvent, "move");
    // The setters return the widget itself, so calls can be chained.
    EXPECT_EQ(w->setSize(30.0f, 4.0f), w.get());
    EXPECT_EQ(w->setPosition(qzsPoint2f(2.0f, 3.0f)), w.get());
    w->setAutoSize(true);
    w->setSize(50.0f, 50.0f);  // ignored while auto-sized
    EXPECT_EQ(w->getSize(), qzsPoint2f(30.0f, 4.0f));
    w->setAutoSize(false);
    w->setSize(qzsPoint2f(1.0f, 2.0f));
    // Three lines for four size or position calls: the ignored resize raises nothing. The last
    // line therefore reports 30,4 as the previous size and not 50,50.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"resize 10,10", "move 0,0", "resize 30,4"}));
    EXPECT_TRUE(w->hasState(qzWIDGET_REDRAW));
}

// ------------------------------------------------------------ redraw

TEST_F(WidgetTest, ShowingTwiceAsksForOneRedraw)
{
    qztPtr<qzcWidgetFixedPanel> panel = Make<qzcWidgetFixedPanel>();
    qztPtr<qzcWidgetButton> w = Make<qzcWidgetButton>();
    panel->addWidget(w);
    qzcFrameWidgetRenderer* renderer = New<qzcFrameWidgetRenderer>();
    qztPtr<qzcFrameWidgetRenderer> held(renderer);
    // Rendering clears any pending request, so the check after the next setter sees the effect of
    // that call alone.
    panel->render(qzsPoint2f(0.0f, 0.0f), renderer);
    EXPECT_FALSE(panel->isRedrawNeeded());
    w->setVisibility(true);
    EXPECT_TRUE(panel->isRedrawNeeded());
    panel->render(qzsPoint2f(0.0f, 0.0f), renderer);
    EXPECT_FALSE(panel->isRedrawNeeded());
    w->setVisibility(true);  // already visible: no request
    EXPECT_FALSE(panel->isRedrawNeeded());
    // Both are hidden on a new widget, so these calls change nothing and must not reach the panel.
    w->setBorderVisibility(false);  // already hidden
    w->setBackgroundVisibility(false);
    EXPECT_FALSE(panel->isRedrawNeeded());
    w->setBorderVisibility(true);
    EXPECT_TRUE(panel->isRedrawNeeded());
}

TEST_F(WidgetTest, ARedrawRequestCarriesTheWidgetsFlagsToTheRoot)
{
    qztPtr<qzcWidgetFixedPanel> root = Make<qzcWidgetFixedPanel>();
    qztPtr<qzcWidgetFixedPanel> middle = Make<qzcWidgetFixedPanel>();
    qztPtr<qzcWidgetFixedPanel> inner = Make<qzcWidgetFixedPanel>();
    qztPtr<qzcWidgetCheckBox> box = Make<qzcWidgetCheckBox>();
    root->addWidget(middle);
    middle->addWidget(inner);
    inner->addWidget(box);
    qztPtr<qzcFrameWidgetRenderer> renderer = Make<qzcFrameWidgetRenderer>();
    // Each panel is rendered directly, so that all three start with clear flags and what they hold
    // later came from the check box.
    root->render(qzsPoint2f(0.0f, 0.0f), renderer);
    middle->render(qzsPoint2f(0.0f, 0.0f), renderer);
    inner->render(qzsPoint2f(0.0f, 0.0f), renderer);
    renderer->setRoot(root);
    EXPECT_FALSE(renderer->isUpdateNeeded());
    box->setChecked(true);  // asks for a redraw with the checked flag set
    const uint32_t expected = qzWIDGET_REDRAW | qzWIDGET_CHECKED;
    // The comparison is masked because other flags of the widget may travel along with these two.
    EXPECT_EQ(inner->getAccumulatedFlags() & expected, expected);
    EXPECT_EQ(middle->getAccumulatedFlags() & expected, expected);
    EXPECT_EQ(root->getAccumulatedFlags() & expected, expected);
    EXPECT_TRUE(renderer->isUpdateNeeded());
    // The renderer's answer follows its root: once the root has been rendered its accumulated
    // flags are zero and no update is due.
    root->render(qzsPoint2f(0.0f, 0.0f), renderer);
    EXPECT_FALSE(renderer->isUpdateNeeded());
    EXPECT_EQ(root->getAccumulatedFlags(), 0u);
}

// ------------------------------------------------------------ drawing

TEST_F(WidgetTest, ANewWidgetDrawsNothingUntilShown)
{
    qztPtr<qzcFrameWidgetRenderer> r = Make<qzcFrameWidgetRenderer>();
    qztPtr<qzcWidgetComboBox> w = Make<qzcWidgetComboBox>();
    // Border and background are switched on while the widget is hidden, which shows that
    // visibility gates both. The second half turns this round: visible, with neither switched on.
    w->setBorderVisibility(true);
    w->setBackgroundVisibility(true);
    w->render(qzsPoint2f(0.0f, 0.0f), r);
    EXPECT_EQ(r->getLineVertices().size(), 0);
    EXPECT_EQ(r->getQuadVertices().size(), 0);
    w->setBorderVisibility(false);
    w->setBackgroundVisibility(false);
    w->setVisibility(true);
    w->render(qzsPoint2f(0.0f, 0.0f), r);  // visible but plain
    EXPECT_EQ(r->getLineVertices().size(), 0);
    EXPECT_EQ(r->getQuadVertices().size(), 0);
}

TEST_F(WidgetTest, BorderAndBackgroundBecomeAnOutlineAndTwoTriangles)
{
    qztPtr<qzcFrameWidgetRenderer> r = Make<qzcFrameWidgetRenderer>();
    qztPtr<qzcWidgetComboBox> w = Make<qzcWidgetComboBox>();
    w->setVisibility(true);
    w->setBorderVisibility(true);
    w->setBackgroundVisibility(true);
    w->setBorderColor(0x11223344u);
    w->setBackgroundColor(0x55667788u);
    w->setPosition(10.0f, 20.0f);
    w->setSize(30.0f, 5.0f);
    // The point given to render is an offset added to the widget's own position: 10 + 1 gives 11
    // and 20 + 2 gives 22.
    w->render(qzsPoint2f(1.0f, 2.0f), r);
    // p = (11, 22), far corner (41, 27).
    const float lines[8][2] = {{11, 22}, {41, 22}, {41, 22}, {41, 27}, {41, 27}, {11, 27}, {11, 27}, {11, 22}};
    // Four edges of two vertices each, every edge starting where the one before it ended and the
    // last returning to the first corner. The ASSERT keeps the loop from reading past the array.
    ASSERT_EQ(r->getLineVertices().size(), 8);
    for (int i = 0; i < 8; ++i) {
        const auto& v = r->getLineVertices()[i];
        EXPECT_EQ(v.x, lines[i][0]) << i;
        EXPECT_EQ(v.y, lines[i][1]) << i;
        // This is the depth of an unnested drawing: a renderer depth of 0 plus a fixed 0.001.
        EXPECT_EQ(v.z, 0.001f) << i;
        EXPECT_EQ(uint32_t(v.color), 0x11223344u) << i;
    }
    // The two triangles share the diagonal from (11, 22) to (41, 27) and run in the same winding
    // direction.
    const float quads[6][2] = {{11, 22}, {41, 22}, {41, 27}, {11, 22}, {41, 27}, {11, 27}};
    ASSERT_EQ(r->getQuadVertices().size(), 6);
    for (int i = 0; i < 6; ++i) {
        const auto& v = r->getQuadVertices()[i];
        EXPECT_EQ(v.x, quads[i][0]) << i;
        EXPECT_EQ(v.y, quads[i][1]) << i;
        EXPECT_EQ(v.z, 0.001f) << i;
        EXPECT_EQ(v.u, 0.0f);
        EXPECT_EQ(v.v, 0.0f);
        EXPECT_EQ(uint32_t(v.color), 0x55667788u) << i;
    }
}

TEST_F(WidgetTest, NestingMovesLaterDrawingsDeeper)
{
    qztPtr<qzcFrameWidgetRenderer> r = Make<qzcFrameWidgetRenderer>();
    EXPECT_EQ(r->getDepth(), 0.0f);
    r->nestHierarchy();
    r->nestHierarchy();
    r->drawLine(qzsPoint2f(0.0f, 0.0f), qzsPoint2f(1.0f, 1.0f), 0xFFu);
    ASSERT_EQ(r->getLineVertices().size(), 2);
    // Each nesting level adds 0.1 to the depth and the line adds its 0.001, so two levels give 0.1
    // + 0.1 + 0.001 = 0.201.
    EXPECT_FLOAT_EQ(r->getLineVertices()[0].z, 0.201f);
    EXPECT_FLOAT_EQ(r->getLineVertices()[1].z, 0.201f);
    r->unNestHierarchy();
    r->unNestHierarchy();
    // Around zero this comparison allows almost no drift, so the two steps back must take off what
    // the two steps in added.
    EXPECT_FLOAT_EQ(r->getDepth(), 0.0f);
    // Vertices pile up until they are cleared; leaving the nesting does not remove the line drawn
    // inside it.
    r->clearVertices();
    EXPECT_EQ(r->getLineVertices().size(), 0);
}

TEST_F(WidgetTest, TheRendererMeasuresThroughItsCamera)
{
    qztPtr<qzcFrameWidgetRenderer> r = Make<qzcFrameWidgetRenderer>();
    // Without a camera the measurements must answer zero rather than read through a null pointer.
    EXPECT_EQ(r->getScreenWidth(), 0u);
    EXPECT_EQ(r->getTextWidth(Wide(u"abc")), 0.0f);
    const qzsColor32& colour = r->GetColor();
    EXPECT_EQ(colour.r + colour.g + colour.b + colour.a, 4.0f);

    // The odd width is deliberate: half of 641 is 320.5, and the expected 320 shows that the
    // fraction is dropped and not rounded up.
    gfx->SetDisplay(qzsRect(0.0f, 0.0f, 641.0f, 480.0f));
    qzcCamera* camera = New<qzcCamera>();
    qztPtr<qzcCamera> mine(camera);
    camera->SetViewport(qzsRect(0.0f, 0.0f, 0.5f, 1.0f));  // 320.5 wide
    camera->SetAspectRatio(2.5f);
    r->setCamera(camera);
    // One reference is held by mine and one by the renderer. Setting the camera to null gives the
    // second back, which the final count of 1 confirms.
    EXPECT_EQ(camera->GetCount(), 2);
    EXPECT_EQ(r->getCamera(), camera);
    EXPECT_EQ(r->getScreenWidth(), 320u);
    EXPECT_EQ(r->getAspectRatio(), 2.5f);
    r->setCamera(nullptr);
    EXPECT_EQ(camera->GetCount(), 1);
}

// ------------------------------------------------------------ files

// Widgets are not stored: a file naming widget classes loads them as fresh
// widgets whose chunks are all unknown, and saving writes no chunk for them.
TEST_F(WidgetTest, AFileNamingWidgetsLoadsPlainWidgets)
{
    // The creatable widget classes from the record table. 87, 88, 89 and 98 cannot be created, and
    // 86 is a renderer, not a widget.
    const uint32_t ids[] = {90, 91, 92, 93, 94, 95, 96, 97, 99, 100, 101};
    for (uint32_t id : ids) {
        SceneFileBuilder file;
        const int32_t w = file.Add(id);
        // If this chunk were taken, the size would read 5 by 6 instead of the default 10 by 10.
        file.Chunk(w, "size", SceneFileBuilder::F32(5.0f) + SceneFileBuilder::F32(6.0f));
        // With all bits set, any part of this value that got through would show up as a state
        // other than zero.
        file.Chunk(w, "flag", SceneFileBuilder::U32(0xFFFFFFFFu));
        qztPtr<qzcReference> loaded = LoadFromBytes(file.Bytes());
        ASSERT_NE(loaded.get(), nullptr) << id;
        // The class is verified before the static_cast below, which checks nothing by itself.
        ASSERT_TRUE(qzIsKindOf(loaded->Class(), qzCLASS_Widget)) << id;
        qzcWidget* widget = static_cast<qzcWidget*>(loaded.get());
        EXPECT_EQ(widget->getSize(), qzsPoint2f(10.0f, 10.0f)) << id;
        EXPECT_EQ(widget->getState(), 0u) << id;
        // The reference file holds the bare object with no chunks, so equal bytes prove that
        // saving added none and that the loaded ones were not kept.
        SceneFileBuilder empty;
        empty.Add(id);
        EXPECT_EQ(SaveToBytes(loaded.get()), empty.Bytes()) << id;
    }
}
