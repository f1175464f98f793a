// The widget kinds: kind codes, texts and their items, check boxes and
// radio groups, sliders dragged past their ends, lists read and emptied
// past their ends, and the kinds that add nothing to the base (combo box,
// text box) driven by scripted messages.
#include <gtest/gtest.h>

#include "engine/scene/widgets/widget_check_box.h"
#include "engine/scene/widgets/widget_combo_box.h"
#include "engine/scene/widgets/widget_frame_renderer.h"
#include "engine/scene/widgets/widget_layout_panels.h"
#include "engine/scene/widgets/widget_list.h"
#include "engine/scene/widgets/widget_slider.h"
#include "tests/engine/scene/widgets/widget_fixtures.h"

namespace {

using M = qzcWidget::Message;

// A click at (x, y): a down and an up of button 0.
void Click(qzcWidget* w, float x, float y)
{
    M down = Pointer(M::BUTTON_DOWN, x, y), up = Pointer(M::BUTTON_UP, x, y);
    w->processMessage(down);
    w->processMessage(up);
}

}  // namespace

TEST_F(WidgetTest, EveryKindAnswersItsCode)
{
    const struct {
        uint32_t id;
        int32_t code;
    } cases[] = {{90, 0}, {91, 1}, {100, 2}, {93, 3}, {96, 4}, {94, 5}, {95, 6}, {92, 7}, {99, 8}, {101, 9}, {97, 10}};
    for (const auto& c : cases) {
        qztPtr<qzcReference> made(qzCreate(c.id));
        ASSERT_NE(made.get(), nullptr) << c.id;
        EXPECT_EQ(static_cast<qzcWidget*>(made.get())->getWidgetCode(), c.code) << c.id;
    }
}

// ------------------------------------------------------------ texts

TEST_F(WidgetTest, ANewTextRaisesOneEventAndReachesTheTextItem)
{
    qztPtr<qzcWidgetButton> b = Make<qzcWidgetButton>();
    EventLog log;
    log.Watch(b->textChangedEvent, "text");
    EXPECT_TRUE(b->getText().empty());
    EXPECT_EQ(uint32_t(b->getTextColor()), 0xFFFFFFFFu);
    ASSERT_NE(b->getTextFrame(), nullptr);
    EXPECT_EQ(b->getTextFrame()->GetTextCount(), 1);
    b->setText(Wide(u"Go"));
    b->setText(Wide(u"Go"));  // the same text: nothing
    b->setText(Wide(u"Stop"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"text", "text"}));
    EXPECT_TRUE(b->getText() == Wide(u"Stop"));
    // Without a font the item keeps the characters themselves.
    const qztArray<uint16_t>* item = b->getTextFrame()->GetTextString(b->getTextItem());
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->size(), 4);
    EXPECT_EQ((*item)[0], uint16_t(u'S'));
    EXPECT_EQ((*item)[3], uint16_t(u'p'));
    EXPECT_TRUE(this->log.lines.empty());  // the engine's log: no warning per change
}

TEST_F(WidgetTest, MovingATextedWidgetMovesItsTextItem)
{
    qztPtr<qzcWidgetLabel> l = Make<qzcWidgetLabel>();
    EventLog log;
    log.Watch(l->moveEvent, "move");
    l->setPosition(7.0f, 9.0f);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"move 0,0"}));
    const qzsFrameText* item = l->getTextFrame()->GetTextInfo(l->getTextItem());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->position, qzsPoint2f(7.0f, 9.0f));
    EXPECT_TRUE(item->flags & qzTEXT_POSITION_CHANGED);
}

TEST_F(WidgetTest, ALabelHasNoBorderAndRefusesTheFocus)
{
    qztPtr<qzcWidgetLabel> l = Make<qzcWidgetLabel>();
    EXPECT_FALSE(l->isBorderVisible());
    EXPECT_EQ(l->giveFocus(), nullptr);
    EXPECT_FALSE(l->hasFocus());
    qztPtr<qzcWidgetButton> b = Make<qzcWidgetButton>();
    EXPECT_EQ(b->giveFocus(), b.get());
    EXPECT_TRUE(b->hasFocus());
    b->loseFocus();
    EXPECT_FALSE(b->hasFocus());
}

TEST_F(WidgetTest, AnAutoSizedTextTakesItsMeasuredSize)
{
    qztPtr<qzcWidgetLabel> l = Make<qzcWidgetLabel>();
    l->setAutoSize(true);
    EventLog log;
    log.Watch(l->resizeEvent, "resize");
    l->setText(Wide(u"no renderer"));  // nothing to measure against
    EXPECT_EQ(l->getSize(), qzsPoint2f(10.0f, 10.0f));
    qztPtr<qzcFrameWidgetRenderer> r = Make<qzcFrameWidgetRenderer>();
    qztPtr<qzcCamera> camera = Make<qzcCamera>();
    r->setCamera(camera);
    l->setDrawingStrategy(r);
    // Without a font every glyph advance is 0 and there is no line height.
    l->setText(Wide(u"measured"));
    EXPECT_EQ(l->getSize(), qzsPoint2f(0.0f, 0.0f));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"resize 10,10"}));
}

// A font of two characters, 'a' (advance 7) and 'b' (advance 9), with a
// stand-in glyph (advance 5) for the rest, 16 pixels high; the display is
// 640 x 480 and the camera sees all of it.
TEST_F(WidgetTest, AnAutoSizedTextMeasuresItsGlyphsInTheCamerasView)
{
    qztPtr<qzcTextureFont> font = Make<qzcTextureFont>();
    const int32_t advances[] = {7, 9, 5};
    for (int32_t i = 0; i < 3; ++i) {
        qzcTextureFont::qzslCharacter glyph{};
        glyph.advance = advances[i];
        ASSERT_TRUE(font->SetCharacter(i, glyph));
    }
    font->SetCharset(Text16(u"ab"));
    font->SetHeight(16.0f);
    qztPtr<qzcFrameWidgetRenderer> r = Make<qzcFrameWidgetRenderer>();
    qztPtr<qzcCamera> camera = Make<qzcCamera>();
    r->setCamera(camera);
    qztPtr<qzcWidgetButton> b = Make<qzcWidgetButton>();
    b->getTextFrame()->SetTexture(font);
    b->setDrawingStrategy(r);
    b->setAutoSize(true);
    EventLog log;
    log.Watch(b->resizeEvent, "resize");
    log.Watch(b->textChangedEvent, "text");
    b->setText(Wide(u"abz"));  // 7 + 9 + 5 = 21 pixels
    EXPECT_FLOAT_EQ(b->getSize().x, 21.0f / 640.0f);
    EXPECT_FLOAT_EQ(b->getSize().y, 16.0f / 480.0f);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"resize 10,10", "text"}));
    const qztArray<uint16_t>* glyphs = b->getTextFrame()->GetTextString(b->getTextItem());
    ASSERT_NE(glyphs, nullptr);
    ASSERT_EQ(glyphs->size(), 3);
    EXPECT_EQ((*glyphs)[0], 0);
    EXPECT_EQ((*glyphs)[1], 1);
    EXPECT_EQ((*glyphs)[2], 2);
}

TEST_F(WidgetTest, AnInvisibleTextedWidgetDrawsNothing)
{
    qztPtr<qzcFrameWidgetRenderer> r = Make<qzcFrameWidgetRenderer>();
    qztPtr<qzcWidgetButton> b = Make<qzcWidgetButton>();
    b->setText(Wide(u"hidden"));
    b->setBorderVisibility(true);
    const int before = FrameTwin::renders;
    b->render(qzsPoint2f(0.0f, 0.0f), r);
    EXPECT_EQ(FrameTwin::renders, before);
    EXPECT_EQ(r->getLineVertices().size(), 0);
    b->setVisibility(true);
    b->render(qzsPoint2f(0.0f, 0.0f), r);
    EXPECT_EQ(FrameTwin::renders, before + 1);
    EXPECT_EQ(r->getLineVertices().size(), 8);
}

// ------------------------------------------------------------ check boxes

TEST_F(WidgetTest, ACheckBoxRaisesAnEventOnlyWhenItsStateChanges)
{
    qztPtr<qzcWidgetCheckBox> c = Make<qzcWidgetCheckBox>();
    EventLog log;
    log.Watch(c->stateChangedEvent, "state");
    log.Watch(c->clickEvent, "click");
    const struct {
        bool set;
        size_t events;
    } steps[] = {{true, 1}, {true, 1}, {false, 2}, {false, 2}};
    for (const auto& s : steps) {
        c->setChecked(s.set);
        EXPECT_EQ(c->isChecked(), s.set);
        EXPECT_EQ(log.lines.size(), s.events);
    }
    // A click turns the box over: click first, then the state event.
    log.lines.clear();
    Click(c, 5.0f, 5.0f);
    EXPECT_TRUE(c->isChecked());
    Click(c, 5.0f, 5.0f);
    EXPECT_FALSE(c->isChecked());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"click", "state", "click", "state"}));
}

TEST_F(WidgetTest, CheckingARadioButtonSilentlyUnchecksTheOthers)
{
    qztPtr<qzcWidgetFixedPanel> panel = Make<qzcWidgetFixedPanel>();
    panel->setSize(100.0f, 100.0f);
    qztPtr<qzcWidgetRadioButton> r[3] = {Make<qzcWidgetRadioButton>(), Make<qzcWidgetRadioButton>(),
                                          Make<qzcWidgetRadioButton>()};
    qztPtr<qzcWidgetCheckBox> box = Make<qzcWidgetCheckBox>();
    EventLog log;
    const char* names[3] = {"r0", "r1", "r2"};
    for (int i = 0; i < 3; ++i) {
        r[i]->setPosition(float(20 * i), 0.0f);
        panel->addWidget(r[i]);
        log.Watch(r[i]->stateChangedEvent, names[i]);
    }
    box->setPosition(0.0f, 50.0f);
    box->setChecked(true);
    panel->addWidget(box);
    r[0]->setChecked(true);
    r[2]->setChecked(true);  // unchecks r0 without its event
    EXPECT_FALSE(r[0]->isChecked());
    r[1]->setChecked(true);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"r0", "r2", "r1"}));
    EXPECT_FALSE(r[0]->isChecked());
    EXPECT_TRUE(r[1]->isChecked());
    EXPECT_FALSE(r[2]->isChecked());
    EXPECT_TRUE(box->isChecked());  // not a radio button
    // Clicks through the panel: a radio button is turned on, never off.
    log.lines.clear();
    Click(panel, 45.0f, 5.0f);  // r2 spans x 40..50
    Click(panel, 45.0f, 5.0f);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"r2", "r2"}));
    EXPECT_FALSE(r[1]->isChecked());
    EXPECT_TRUE(r[2]->isChecked());
}

TEST_F(WidgetTest, ARadioButtonOutsideAPanelIsAGroupOfItsOwn)
{
    qztPtr<qzcWidgetRadioButton> r = Make<qzcWidgetRadioButton>();
    EventLog log;
    log.Watch(r->stateChangedEvent, "r");
    r->setChecked(true);
    EXPECT_TRUE(r->isChecked());
    r->notifyFromRadioChange();
    EXPECT_FALSE(r->isChecked());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"r"}));
}

// ------------------------------------------------------------ sliders

// The host drags a slider: a press and moves over its track (x 10..110 in
// a 0..1 slider) map the pointer's x to a position; the slider clamps.
TEST_F(WidgetTest, ASliderDraggedPastItsEndsStopsAtThem)
{
    qztPtr<qzcWidgetSlider> s = Make<qzcWidgetSlider>();
    s->setPosition(qzsPoint2f(10.0f, 0.0f));
    s->setSize(100.0f, 10.0f);
    EventLog log;
    log.Watch(s->scrollEvent, "scroll");
    auto drag = [](void*, qzcWidget* sender, const M& m) {
        qzcWidgetSlider* slider = static_cast<qzcWidgetSlider*>(sender);
        slider->setPosition((m.x - 10.0f) / 100.0f * 2.0f - 0.5f);  // 2x gain past both ends
    };
    s->mouseDownEvent.bind(nullptr, drag);
    s->mouseMoveEvent.bind(nullptr, drag);
    struct Step {
        int32_t kind;
        float x;
        float position;
    };
    // position asked = (x - 10) / 50 - 0.5
    const Step steps[] = {
        {M::BUTTON_DOWN, 60.0f, 0.5f},  // asks 0.5
        {M::MOVE, 85.0f, 1.0f},         // asks 1.0
        {M::MOVE, 110.0f, 1.0f},        // asks 1.5: the maximum, no event
        {M::MOVE, 35.0f, 0.0f},         // asks 0.0
        {M::MOVE, 10.0f, 0.0f},         // asks -0.5: the minimum, no event
        {M::MOVE, 40.0f, 0.1f},         // asks 0.1
        {M::BUTTON_UP, 40.0f, 0.1f},
    };
    for (const Step& st : steps) {
        M m = Pointer(st.kind, st.x, 5.0f);
        EXPECT_TRUE(s->processMessage(m));
        EXPECT_FLOAT_EQ(s->getSliderPosition(), st.position) << st.x;
    }
    EXPECT_EQ(log.lines, (std::vector<std::string>{"scroll 0", "scroll 0.5", "scroll 1", "scroll 0"}));
}

TEST_F(WidgetTest, SliderBoundsClampNewPositionsOnly)
{
    qztPtr<qzcWidgetSlider> s = Make<qzcWidgetSlider>();
    EXPECT_EQ(s->getMin(), 0.0f);
    EXPECT_EQ(s->getMax(), 1.0f);
    EXPECT_EQ(s->getSliderPosition(), 0.0f);
    EventLog log;
    log.Watch(s->scrollEvent, "scroll");
    s->setPosition(1.5f);
    EXPECT_EQ(s->getSliderPosition(), 1.0f);
    s->setPosition(2.0f);
    s->setMax(0.5f);
    EXPECT_EQ(s->getSliderPosition(), 1.0f);
    EXPECT_EQ(s->getMax(), 0.5f);
    s->setPosition(0.75f);  // clamped to the new maximum
    EXPECT_EQ(s->getSliderPosition(), 0.5f);
    s->setMin(-1.0f);
    s->setPosition(-3.0f);
    EXPECT_EQ(s->getSliderPosition(), -1.0f);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"scroll 0", "scroll 1", "scroll 0.5"}));
}

// ------------------------------------------------------------ lists

TEST_F(WidgetTest, ListItemsComeAndGoWithAnEventEach)
{
    qztPtr<qzcWidgetList> l = Make<qzcWidgetList>();
    EventLog log;
    log.Watch(l->listChangedEvent, "list");
    log.Watch(l->selectionChangedEvent, "selection");
    EXPECT_EQ(l->getSelectedIndex(), -1);
    l->addItem(Wide(u"first"));
    l->addItem(Wide(u"second"));
    l->delItem(0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"list", "list", "list"}));
    EXPECT_EQ(l->getItemCount(), 1);
    EXPECT_TRUE(l->getItem(0) == Wide(u"second"));
    EXPECT_EQ(l->getSelectedIndex(), -1);
    l->onSelectionChange();
    EXPECT_EQ(log.lines.back(), "selection");
}

TEST_F(WidgetTest, ListIndicesPastEitherEndReadEmptyAndRemoveNothing)
{
    qztPtr<qzcWidgetList> l = Make<qzcWidgetList>();
    l->addItem(Wide(u"a"));
    l->addItem(Wide(u"b"));
    EventLog log;
    log.Watch(l->listChangedEvent, "list");
    const int32_t outside[] = {-1, 2, 1000, INT32_MIN, INT32_MAX};
    for (int32_t i : outside) {
        EXPECT_TRUE(l->getItem(i).empty()) << i;
        l->delItem(i);
    }
    EXPECT_EQ(l->getItemCount(), 2);
    EXPECT_TRUE(log.lines.empty());
    // Emptied from the end: the last index each time.
    l->delItem(1);
    l->delItem(0);
    l->delItem(0);
    EXPECT_EQ(l->getItemCount(), 0);
    EXPECT_EQ(log.lines.size(), 2u);
}

// ------------------------------------------------------------ plain kinds

// A text box and a combo box add no handling of their own: keys are left
// to the panels, pointer messages raise the base events, and a text box's
// text changes only through setText.
TEST_F(WidgetTest, TextBoxAndComboBoxHandleMessagesAsThePlainWidget)
{
    qztPtr<qzcWidgetTextBox> t = Make<qzcWidgetTextBox>();
    qztPtr<qzcWidgetComboBox> c = Make<qzcWidgetComboBox>();
    qzcWidget* widgets[2] = {t, c};
    for (qzcWidget* w : widgets) {
        EventLog log;
        log.Watch(w->clickEvent, "click");
        log.Watch(w->mouseDownEvent, "down");
        const uint16_t keys[] = {u'a', qzWIDGET_KEY_HOME, qzWIDGET_KEY_END, qzWIDGET_KEY_LEFT, 8};
        for (uint16_t k : keys) {
            M key = Key(k);
            EXPECT_FALSE(w->processMessage(key)) << w->getWidgetCode();
        }
        Click(w, 10.0f, 10.0f);  // the far corner of a new widget
        EXPECT_EQ(log.lines, (std::vector<std::string>{"down", "click"}));
    }
    EXPECT_TRUE(t->getText().empty());
    t->setText(Wide(u"typed"));
    EXPECT_TRUE(t->getText() == Wide(u"typed"));
}
