/*
 * Tests DialogScroller on a 200-pixel-square viewport whose client page is designed 500 pixels
 * tall. The fixture builds the viewport, client and scroller. Each test then drives the scroller's
 * bar by actions, slider moves, viewport resizes or wheel events. After each step it checks
 * Enabled, Position and the bar's range, and checks that the client's top always sits at minus the
 * scroll position.
 */
#include "DialogScroller.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include "TestApp.h"

namespace {

class DialogScrollerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TestApp();
        // The viewport is shorter than the 500-pixel design, so every test starts with the
        // scroller enabled.
        viewport.resize(200, 200);
        client = new QWidget(&viewport);
        scroller = new DialogScroller(&viewport, client);
        scroller->SetDesignedHeight(500);
        viewport.show();
    }

    int ClientTop() const { return client->y(); }

    void Act(QAbstractSlider::SliderAction action) { scroller->ScrollBar()->triggerAction(action); }

    QWidget viewport;
    QWidget* client = nullptr;
    DialogScroller* scroller = nullptr;
};

TEST_F(DialogScrollerTest, LinesMoveTenPixelsAndPagesOneVisibleHeight) {
    ASSERT_TRUE(scroller->Enabled());
    QScrollBar* bar = scroller->ScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    // The range is the designed height less the visible height: 500 - 200 = 300.
    EXPECT_EQ(bar->maximum(), 300);
    EXPECT_EQ(bar->pageStep(), 200);
    EXPECT_EQ(client->height(), 500);
    // The bar takes a strip of the viewport's width, so the client gets only what is left beside
    // it.
    EXPECT_EQ(client->width(), 200 - bar->width());

    struct Step {
        QAbstractSlider::SliderAction action;
        int position;
    };
    // Single steps move 10 pixels and page steps 200, and both are clamped to 0..300. A third Sub
    // from 0 stays at 0, a second PageAdd from 200 stops at 300, and PageSub from 300 lands on
    // 100.
    const Step steps[] = {
        {QAbstractSlider::SliderSingleStepAdd, 10}, {QAbstractSlider::SliderSingleStepAdd, 20},
        {QAbstractSlider::SliderSingleStepSub, 10}, {QAbstractSlider::SliderSingleStepSub, 0},
        {QAbstractSlider::SliderSingleStepSub, 0},  {QAbstractSlider::SliderPageStepAdd, 200},
        {QAbstractSlider::SliderPageStepAdd, 300},  {QAbstractSlider::SliderSingleStepAdd, 300},
        {QAbstractSlider::SliderPageStepSub, 100},  {QAbstractSlider::SliderToMinimum, 0},
    };
    for (const Step& step : steps) {
        Act(step.action);
        EXPECT_EQ(scroller->Position(), step.position) << step.action;
        EXPECT_EQ(ClientTop(), -step.position) << step.action;
    }
    // A slider move that is not a triggered action must still move the client.
    bar->setSliderPosition(123);  // dragging the thumb
    EXPECT_EQ(ClientTop(), -123);
}

TEST_F(DialogScrollerTest, ScrollsOnlyWhileThePageIsTallerThanTheRoom) {
    Act(QAbstractSlider::SliderPageStepAdd);
    // A 600-pixel room exceeds the 500-pixel design, so scrolling turns off, the position resets
    // to 0 and the client fills the whole viewport from the top.
    viewport.resize(200, 600);
    EXPECT_FALSE(scroller->Enabled());
    EXPECT_EQ(scroller->Position(), 0);
    EXPECT_EQ(client->geometry(), QRect(0, 0, 200, 600));

    // Never less than the designed minimum, however little the page holds.
    scroller->SetDesignedHeight(0);
    // With a designed height of 0 the minimum stands in. A room exactly that tall needs no
    // scrolling, and 20 pixels less gives a range of 20.
    viewport.resize(200, DialogScroller::kMinDesignedHeight);
    EXPECT_FALSE(scroller->Enabled());
    viewport.resize(200, DialogScroller::kMinDesignedHeight - 20);
    ASSERT_TRUE(scroller->Enabled());
    EXPECT_EQ(scroller->ScrollBar()->maximum(), 20);
}

TEST_F(DialogScrollerTest, TheWheelScrolls) {
    // A vertical delta of -120 is one wheel notch toward the user, which scrolls the page down.
    QWheelEvent down(QPointF(10, 10), viewport.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&viewport, &down);
    EXPECT_GT(scroller->Position(), 0);
    EXPECT_EQ(ClientTop(), -scroller->Position());
}

}  // namespace
