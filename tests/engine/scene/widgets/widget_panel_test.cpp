// Widget panels: pointer routing, focus moved by scripted keys, redraw
// gathering, the dock, fixed and flow layouts against rectangles worked
// out by hand, and children let go of safely.
#include <gtest/gtest.h>

#include "engine/scene/widgets/widget_frame_renderer.h"
#include "engine/scene/widgets/widget_layout_panels.h"
#include "engine/scene/widgets/widget_texted.h"
#include "tests/engine/scene/widgets/widget_fixtures.h"

namespace {

using M = qzcWidget::Message;

struct Rect {
    float x, y, w, h;
};

void ExpectRect(const qzcWidget* w, const Rect& r, const std::string& what)
{
    EXPECT_EQ(w->getPosition(), qzsPoint2f(r.x, r.y)) << what;
    EXPECT_EQ(w->getSize(), qzsPoint2f(r.w, r.h)) << what;
}

}  // namespace

// ------------------------------------------------------------ dock

TEST_F(WidgetTest, DockedChildrenGoToTheirPositionWhenResized)
{
    // Panel 100 x 50, child 20 x 10: right 80, centre x 40, bottom 40,
    // middle y 20.
    const struct {
        int32_t position;
        float x, y;
    } cases[] = {{0, 80, 0}, {1, 40, 0}, {2, 0, 0},   {3, 0, 20}, {4, 0, 40},
                 {5, 40, 40}, {6, 80, 40}, {7, 80, 20}, {8, 40, 20}};
    for (const auto& c : cases) {
        qztPtr<qzcWidgetDockPanel> dock = Make<qzcWidgetDockPanel>();
        dock->setSize(100.0f, 50.0f);
        qztPtr<qzcWidgetButton> b = Make<qzcWidgetButton>();
        b->setPosition(3.0f, 3.0f);
        dock->addWidget(b, c.position);
        EXPECT_EQ(b->getPosition(), qzsPoint2f(3.0f, 3.0f)) << "placed on its first resize only";
        EXPECT_EQ(b->getParent(), dock.get());
        b->setSize(20.0f, 10.0f);
        ExpectRect(b, {c.x, c.y, 20, 10}, "position " + std::to_string(c.position));
    }
}

TEST_F(WidgetTest, ADockedChildLargerThanThePanelOverhangsEvenly)
{
    // Panel 100 x 50, child 120 x 60: W - w = -20, H - h = -10.
    const struct {
        int32_t position;
        float x, y;
    } cases[] = {{6, -20, -10}, {8, -10, -5}, {2, 0, 0}, {1, -10, 0}};
    for (const auto& c : cases) {
        qztPtr<qzcWidgetDockPanel> dock = Make<qzcWidgetDockPanel>();
        dock->setSize(100.0f, 50.0f);
        qztPtr<qzcWidgetButton> b = Make<qzcWidgetButton>();
        dock->addWidget(b, c.position);
        b->setSize(120.0f, 60.0f);
        ExpectRect(b, {c.x, c.y, 120, 60}, "position " + std::to_string(c.position));
    }
}

TEST_F(WidgetTest, ADockPositionTakenAgainLetsTheFormerChildGo)
{
    qztPtr<qzcWidgetDockPanel> dock = Make<qzcWidgetDockPanel>();
    dock->setSize(100.0f, 50.0f);
    EXPECT_EQ(dock->getWidgetCount(), 9);
    qztPtr<qzcWidgetButton> first = Make<qzcWidgetButton>(), second = Make<qzcWidgetButton>();
    EventLog log;
    log.Watch(first->resizeEvent, "mine");
    dock->addWidget(first, 8);  // replaces the test's binding
    EXPECT_EQ(first->GetCount(), 2);
    dock->addWidget(second, 8);
    EXPECT_EQ(first->GetCount(), 1);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_FALSE(first->resizeEvent.isBound());
    first->setSize(20.0f, 10.0f);  // no longer placed by the panel
    EXPECT_EQ(first->getPosition(), qzsPoint2f(0.0f, 0.0f));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(dock->getWidgetIndex(second), 8);
    EXPECT_EQ(dock->getWidgetIndex(first), -1);
    // Nulls and positions outside 0..8 change nothing.
    dock->addWidget(nullptr, 3);
    dock->addWidget(first, 9);
    dock->addWidget(first, -1);
    EXPECT_EQ(dock->getWidgetCount(), 9);
    EXPECT_EQ(first->GetCount(), 1);
    dock->clear();
    EXPECT_EQ(dock->getWidgetCount(), 9);
    EXPECT_EQ(dock->getWidget(8), nullptr);
    EXPECT_EQ(second->GetCount(), 1);
}

// ------------------------------------------------------------ fixed

TEST_F(WidgetTest, AFixedPanelLeavesChildrenWhereTheyAre)
{
    qztPtr<qzcWidgetFixedPanel> fixed = Make<qzcWidgetFixedPanel>();
    fixed->setSize(50.0f, 50.0f);
    qztPtr<qzcWidgetButton> a = Make<qzcWidgetButton>(), outside = Make<qzcWidgetButton>();
    a->setPosition(12.0f, 7.0f);
    outside->setPosition(80.0f, 90.0f);  // beyond the panel: kept
    fixed->addWidget(a);
    fixed->addWidget(outside);
    a->setSize(30.0f, 30.0f);
    ExpectRect(a, {12, 7, 30, 30}, "a");
    ExpectRect(outside, {80, 90, 10, 10}, "outside");
    EXPECT_EQ(fixed->getWidgetIndex(outside), 1);
    fixed->clear();
    EXPECT_EQ(fixed->getWidgetCount(), 2);  // the entries stay, null
    EXPECT_EQ(fixed->getWidget(0), nullptr);
    EXPECT_EQ(a->getParent(), nullptr);
}

// ------------------------------------------------------------ flow

// Children placed by a flow panel of 100 x 60 with margin 5. Lines wrap to
// the margin, one margin below the tallest child of the line before.
TEST_F(WidgetTest, AFlowPanelWrapsChildrenThatDoNotFit)
{
    const struct {
        const char* what;
        FlowDirection direction;
        std::vector<qzsPoint2f> sizes;
        std::vector<qzsPoint2f> places;
    } cases[] = {
        // 5 + 40 + 5 = 50; 50 + 40 = 90 fits; 95 + 40 > 100 wraps to y 5 + 10 + 5.
        {"three of width 40", FLOW_HORIZONTAL, {{40, 10}, {40, 10}, {40, 10}}, {{5, 5}, {50, 5}, {5, 20}}},
        // The line's tallest child (25) sets the next line: 5 + 25 + 5 = 35.
        {"mixed heights", FLOW_HORIZONTAL, {{30, 25}, {30, 8}, {40, 8}, {20, 8}}, {{5, 5}, {40, 5}, {5, 35}, {50, 35}}},
        // Exactly fitting: 5 + 90 = 95 <= 100; the next starts a line.
        {"exact fit", FLOW_HORIZONTAL, {{90, 10}, {5, 10}}, {{5, 5}, {5, 20}}},
        // Wider than the panel: still placed on its own line, the next
        // child goes below it.
        {"too wide", FLOW_HORIZONTAL, {{20, 10}, {120, 10}, {20, 10}}, {{5, 5}, {5, 20}, {5, 35}}},
        // Vertical, height 60: 5 + 20 + 5 = 30; 30 + 20 = 50 fits;
        // 55 + 20 > 60 wraps to x 5 + 30 + 5 = 40.
        {"vertical", FLOW_VERTICAL, {{30, 20}, {10, 20}, {10, 20}}, {{5, 5}, {5, 30}, {40, 5}}},
    };
    for (const auto& c : cases) {
        qztPtr<qzcWidgetFlowPanel> flow = Make<qzcWidgetFlowPanel>();
        flow->setSize(100.0f, 60.0f);
        flow->setWidgetMargin(5.0f);
        flow->setFlowDirection(c.direction);
        std::vector<qztPtr<qzcWidgetButton>> children;
        for (const qzsPoint2f& size : c.sizes) {
            children.push_back(Make<qzcWidgetButton>());
            children.back()->setSize(size);
            flow->addWidget(children.back());
        }
        for (size_t i = 0; i < children.size(); ++i)
            EXPECT_EQ(children[i]->getPosition(), c.places[i]) << c.what << " child " << i;
        EXPECT_EQ(flow->getSize(), qzsPoint2f(100.0f, 60.0f)) << c.what;
    }
}

TEST_F(WidgetTest, AFlowPanelLaysOutAgainWhenAChildOrItselfIsResized)
{
    qztPtr<qzcWidgetFlowPanel> flow = Make<qzcWidgetFlowPanel>();
    EXPECT_EQ(flow->getWidgetMargin(), 0.0f);
    EXPECT_EQ(flow->getFLowDirection(), FLOW_HORIZONTAL);
    EXPECT_EQ(flow->getAlignmentPolitic(), ALIGN_START);
    flow->setSize(100.0f, 60.0f);
    flow->setWidgetMargin(5.0f);
    qztPtr<qzcWidgetButton> a = Make<qzcWidgetButton>(), b = Make<qzcWidgetButton>();
    a->setSize(40.0f, 10.0f);
    b->setSize(40.0f, 10.0f);
    flow->addWidget(a);
    flow->addWidget(b);
    EXPECT_EQ(b->getPosition(), qzsPoint2f(50.0f, 5.0f));
    a->setSize(60.0f, 10.0f);  // 5 + 60 + 5 = 70; 70 + 40 > 100: b wraps
    EXPECT_EQ(b->getPosition(), qzsPoint2f(5.0f, 20.0f));
    EventLog log;
    log.Watch(flow->resizeEvent, "resize");
    flow->setSize(200.0f, 60.0f);  // both fit on one line again
    EXPECT_EQ(b->getPosition(), qzsPoint2f(70.0f, 5.0f));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"resize 100,60"}));
}

// Auto size: one line, margin 4, children 20 x 10 and 30 x 20. Line depth
// 2 x 4 + 20 = 28; along: 4, then 4 + 20 + 4 = 28, length 28 + 30 + 4 = 62.
TEST_F(WidgetTest, AnAutoSizedFlowPanelTakesTheSizeOfItsLine)
{
    const struct {
        FlowDirection direction;
        AlignmentPolitic alignment;
        qzsPoint2f first, second, panel;
    } cases[] = {
        {FLOW_HORIZONTAL, ALIGN_START, {4, 4}, {28, 4}, {62, 28}},
        // (28 - 10) / 2 = 9, (28 - 20) / 2 = 4.
        {FLOW_HORIZONTAL, ALIGN_CENTER, {4, 9}, {28, 4}, {62, 28}},
        // 28 - 10 - 4 = 14, 28 - 20 - 4 = 4.
        {FLOW_HORIZONTAL, ALIGN_END, {4, 14}, {28, 4}, {62, 28}},
        // Vertical: depth 2 x 4 + 30 = 38; along 4, 4 + 10 + 4 = 18; length
        // 18 + 20 + 4 = 42.
        {FLOW_VERTICAL, ALIGN_START, {4, 4}, {4, 18}, {38, 42}},
        {FLOW_VERTICAL, ALIGN_CENTER, {9, 4}, {4, 18}, {38, 42}},
        {FLOW_VERTICAL, ALIGN_END, {14, 4}, {4, 18}, {38, 42}},
    };
    for (const auto& c : cases) {
        qztPtr<qzcWidgetFlowPanel> flow = Make<qzcWidgetFlowPanel>();
        flow->setAutoSize(true);
        flow->setWidgetMargin(4.0f);
        qztPtr<qzcWidgetButton> a = Make<qzcWidgetButton>(), b = Make<qzcWidgetButton>();
        a->setSize(20.0f, 10.0f);
        b->setSize(30.0f, 20.0f);
        flow->addWidget(a);
        flow->addWidget(b);
        EventLog log;
        log.Watch(flow->resizeEvent, "resize");
        flow->setFlowDirection(c.direction);
        flow->setAlignmentPolitic(c.alignment);
        const std::string what = std::to_string(c.direction) + "/" + std::to_string(c.alignment);
        EXPECT_EQ(a->getPosition(), c.first) << what;
        EXPECT_EQ(b->getPosition(), c.second) << what;
        EXPECT_EQ(flow->getSize(), c.panel) << what;
        EXPECT_FALSE(flow->hasState(qzWIDGET_PLACING));
        // A layout that does not change the size still reports it once per
        // layout; each is one resize event, never a nested layout.
        EXPECT_EQ(log.lines.size(), 2u) << what;
    }
}

// ------------------------------------------------------------ pointer routing

TEST_F(WidgetTest, PointerMessagesGoToTheChildUnderThePointer)
{
    // Root at (10, 10) of 50 x 50; child at (30, 30) of 10 x 10 inside it
    // (its far edge at root-local 40, parent coordinates 50).
    qztPtr<qzcWidgetFixedPanel> root = Make<qzcWidgetFixedPanel>();
    root->setPosition(10.0f, 10.0f);
    root->setSize(50.0f, 50.0f);
    qztPtr<qzcWidgetButton> child = Make<qzcWidgetButton>();
    child->setPosition(30.0f, 30.0f);
    root->addWidget(child);
    EventLog log;
    log.Watch(child->mouseDownEvent, "child");
    log.Watch(root->mouseDownEvent, "root");
    const struct {
        float x, y;
        bool handled;
        const char* event;
    } cases[] = {
        {50.0f, 50.0f, true, "child"},  // the child's far corner
        {40.0f, 40.0f, true, "child"},  // its near corner
        {39.9f, 45.0f, true, "root"},   // beside the child: the panel itself
        {10.0f, 10.0f, true, "root"},   // the panel's near corner
        {60.0f, 30.0f, false, ""},      // the panel's far edge is outside
        {30.0f, 60.0f, false, ""},
        {9.9f, 30.0f, false, ""},
    };
    for (const auto& c : cases) {
        log.lines.clear();
        M m = Pointer(M::BUTTON_DOWN, c.x, c.y);
        EXPECT_EQ(root->processMessage(m), c.handled) << c.x << "," << c.y;
        EXPECT_EQ(m.x, c.x);
        EXPECT_EQ(m.y, c.y);
        if (c.handled)
            EXPECT_EQ(log.lines, (std::vector<std::string>{c.event})) << c.x << "," << c.y;
        else
            EXPECT_TRUE(log.lines.empty());
    }
}

TEST_F(WidgetTest, APanelRendersItsChildrenAtItsOrigin)
{
    qztPtr<qzcFrameWidgetRenderer> r = Make<qzcFrameWidgetRenderer>();
    qztPtr<qzcWidgetFixedPanel> root = Make<qzcWidgetFixedPanel>();
    qztPtr<qzcWidgetFixedPanel> inner = Make<qzcWidgetFixedPanel>();
    root->setPosition(100.0f, 200.0f);
    inner->setPosition(10.0f, 20.0f);
    root->setBorderVisibility(true);  // a panel draws no look of its own
    root->setVisibility(true);
    root->addWidget(inner);
    qztPtr<qzcWidgetButton> b = Make<qzcWidgetButton>();
    b->setPosition(1.0f, 2.0f);
    b->setSize(3.0f, 4.0f);
    b->setVisibility(true);
    b->setBackgroundVisibility(true);
    inner->addWidget(b);
    root->render(qzsPoint2f(0.5f, 0.25f), r);
    EXPECT_EQ(r->getLineVertices().size(), 0);
    ASSERT_EQ(r->getQuadVertices().size(), 6);
    // 0.5 + 100 + 10 + 1 = 111.5; 0.25 + 200 + 20 + 2 = 222.25; far 114.5, 226.25.
    EXPECT_EQ(r->getQuadVertices()[0].x, 111.5f);
    EXPECT_EQ(r->getQuadVertices()[0].y, 222.25f);
    EXPECT_EQ(r->getQuadVertices()[2].x, 114.5f);
    EXPECT_EQ(r->getQuadVertices()[2].y, 226.25f);
    EXPECT_FALSE(root->isRedrawNeeded());
    EXPECT_FALSE(inner->isRedrawNeeded());
}

// ------------------------------------------------------------ focus

namespace {

// A root fixed panel with the named children; "P" is a fixed panel
// holding D and E, every other name a button.
struct FocusTree {
    qztPtr<qzcWidgetFixedPanel> root;
    std::vector<std::pair<std::string, qztPtr<qzcWidget>>> named;

    qzcWidget* operator[](const std::string& name) const
    {
        for (const auto& n : named)
            if (n.first == name)
                return n.second;
        return nullptr;
    }
    std::string NameOf(const qzcWidget* w) const
    {
        for (const auto& n : named)
            if (n.second.get() == w)
                return n.first;
        return w ? "?" : "-";
    }
    std::string Focused() const
    {
        std::string s;
        for (const auto& n : named)
            if (n.second->hasFocus())
                s += n.first;
        return s.empty() ? "-" : s;
    }
};

FocusTree MakeTree(const std::vector<std::string>& top)
{
    FocusTree t;
    t.root = New<qzcWidgetFixedPanel>();
    for (const std::string& name : top) {
        if (name == "P") {
            qzcWidgetFixedPanel* p = New<qzcWidgetFixedPanel>();
            t.named.push_back({"P", p});
            for (const char* inner : {"D", "E"}) {
                qzcWidgetButton* b = New<qzcWidgetButton>();
                t.named.push_back({inner, b});
                p->addWidget(b);
            }
            t.root->addWidget(p);
        } else {
            qzcWidget* w = name == "L" ? static_cast<qzcWidget*>(New<qzcWidgetLabel>()) : New<qzcWidgetButton>();
            t.named.push_back({name, w});
            t.root->addWidget(w);
        }
    }
    return t;
}

}  // namespace

// Each case starts with the focus given to one widget (through its own
// panel), then sends keys to the root; after each key: whether it was
// handled and which widget holds the focus.
TEST_F(WidgetTest, KeysMoveTheFocusThroughPanels)
{
    struct Step {
        uint16_t key;
        bool handled;
        const char* focused;
    };
    const uint16_t TAB = qzWIDGET_KEY_TAB, HOME = qzWIDGET_KEY_HOME, END = qzWIDGET_KEY_END,
                   LEFT = qzWIDGET_KEY_LEFT, RIGHT = qzWIDGET_KEY_RIGHT, UP = qzWIDGET_KEY_UP,
                   DOWN = qzWIDGET_KEY_DOWN;
    const struct {
        const char* what;
        std::vector<std::string> children;
        const char* start;
        std::vector<Step> steps;
    } cases[] = {
        {"flat", {"A", "B", "C"}, "B",
         {{TAB, true, "C"}, {TAB, false, "C"}, {END, true, "C"}, {HOME, true, "A"}, {LEFT, false, "A"},
          {RIGHT, true, "B"}, {DOWN, true, "C"}, {UP, true, "B"}, {u'x', true, "B"}}},
        // Out of the inner panel at either end, the root moves on from P.
        {"nested", {"A", "P", "C"}, "E",
         {{TAB, true, "C"}, {LEFT, true, "E"}, {LEFT, true, "D"}, {LEFT, true, "A"}, {TAB, true, "E"},
          {TAB, true, "C"}}},
        // A panel given the focus hands it to its last child that takes it.
        {"into a panel", {"A", "P"}, "A", {{TAB, true, "E"}, {UP, true, "D"}, {TAB, true, "E"}, {TAB, false, "E"}}},
        // A label refuses: the focus is then nowhere, and Tab starts over.
        {"label", {"A", "L", "C"}, "A", {{TAB, true, "-"}, {TAB, true, "A"}, {END, true, "C"}}},
    };
    for (const auto& c : cases) {
        FocusTree t = MakeTree(c.children);
        qzcWidget* start = t[c.start];
        start->getParent()->focusAcquisition(start, nullptr);
        ASSERT_EQ(t.Focused(), c.start) << c.what;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            M key = Key(s.key);
            EXPECT_EQ(t.root->processMessage(key), s.handled) << c.what << " step " << i;
            EXPECT_EQ(t.Focused(), s.focused) << c.what << " step " << i;
        }
    }
}

TEST_F(WidgetTest, APanelWithoutChildrenLeavesMovesToItsParent)
{
    qztPtr<qzcWidgetFixedPanel> root = Make<qzcWidgetFixedPanel>();
    const uint16_t moves[] = {qzWIDGET_KEY_TAB, qzWIDGET_KEY_LEFT, qzWIDGET_KEY_DOWN};
    for (uint16_t k : moves) {
        M key = Key(k);
        EXPECT_FALSE(root->processMessage(key)) << k;
    }
    M home = Key(qzWIDGET_KEY_HOME);
    EXPECT_TRUE(root->processMessage(home));
    EXPECT_EQ(root->getFocusedWidget(), nullptr);
}

TEST_F(WidgetTest, AFocusedWidgetRemovedFromItsPanelIsNeverReachedFreed)
{
    FocusTree t = MakeTree({"A", "B"});
    qzcWidget* b = t["B"];
    t.root->focusAcquisition(b, nullptr);
    EXPECT_EQ(t.root->getFocusedWidget(), b);
    t.named.pop_back();  // the test lets go of B
    t.root->clear();     // and so does the panel; the focus record keeps it
    EXPECT_EQ(b->GetCount(), 1);
    EXPECT_EQ(b->getParent(), nullptr);
    M tab = Key(qzWIDGET_KEY_TAB);
    EXPECT_FALSE(t.root->processMessage(tab));  // only null entries left
    qztPtr<qzcWidgetButton> c = Make<qzcWidgetButton>();
    t.root->addWidget(c);
    EXPECT_TRUE(t.root->processMessage(tab));
    EXPECT_EQ(t.root->getFocusedWidget(), c.get());
    EXPECT_TRUE(c->hasFocus());
}

TEST_F(WidgetTest, AChildOutlivingItsPanelForgetsIt)
{
    qztPtr<qzcWidgetButton> b = Make<qzcWidgetButton>();
    {
        qztPtr<qzcWidgetFlowPanel> flow = Make<qzcWidgetFlowPanel>();
        flow->setSize(50.0f, 50.0f);
        flow->addWidget(b);
        EXPECT_EQ(b->getParent(), flow.get());
        EXPECT_TRUE(b->resizeEvent.isBound());
    }
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_FALSE(b->resizeEvent.isBound());
    b->setSize(5.0f, 5.0f);
    b->askRedraw();
    EXPECT_EQ(b->GetCount(), 1);
}
