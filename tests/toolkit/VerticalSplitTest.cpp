// Tests of the vertical split: order of panes and bars, replacing a pane, parents, lifetimes.
#include "toolkit/VerticalSplit.h"
#include "toolkit/Window.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace toolkit {
namespace {

// Checks a split of panes and divider bars against the real QSplitter beneath it, so that the
// element list, the widget tree and the sizes on screen must agree. The tests build labelled
// panes, hand them to a split and keep their own shares of them, which lets a test see what
// becomes of a pane once the split drops it. Later tests rearrange the same panes as a stack,
// columns or a grid and compare the widget tree, written out as text, with the expected one. The
// last ones share out the height by need and drag bars with simulated mouse events. Pixel figures
// rest on the bar thickness, so changing a bar's units changes the expected sizes too.
std::shared_ptr<Element> makePane(const char* name) {
    auto* label = new QLabel(QString::fromLatin1(name));
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumHeight(20);
    return std::make_shared<Element>(label, Element::Ownership::Owned);
}

// Three panes with two bars between them, stacked. The fixture holds a share of each pane and bar
// besides whatever the split holds, so a pane taken out of the split lives on until the test drops
// it too.
class VerticalSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first pane has no bar before it; each later pane comes with the bar that parts it
        // from the one above.
        split_ = std::make_unique<VerticalSplit>(panes_[0]);
        split_->addChildren(bars_[0], panes_[1]);
        split_->addChildren(bars_[1], panes_[2]);
    }
    // The cast result is dereferenced unchecked, so this holds only while the split exists and its
    // widget is a QSplitter.
    QSplitter& splitter() { return *qobject_cast<QSplitter*>(split_->widget()); }
    // Panes and bars alternate, beginning and ending with a pane. The bars are the fixture's own,
    // so a test that replaces a pane passes its changed list and thereby also checks that the bars
    // stayed.
    std::vector<const Element*>
    expectedChildren(const std::vector<std::shared_ptr<Element>>& panes) {
        return {panes[0].get(), bars_[0].get(), panes[1].get(), bars_[1].get(), panes[2].get()};
    }

    // Made with the fixture, before SetUp runs; being widgets, they need the QApplication to exist
    // by then.
    std::vector<std::shared_ptr<Element>> panes_{makePane("top"), makePane("middle"),
                                                 makePane("bottom")};
    std::vector<std::shared_ptr<DividerBar>> bars_{std::make_shared<DividerBar>(1.5),
                                                   std::make_shared<DividerBar>(1.5)};
    // Declared last and so destroyed first, while the fixture still holds the panes and bars.
    std::unique_ptr<VerticalSplit> split_;
};

TEST_F(VerticalSplitTest, StacksChildrenTopToBottomInTheOrderGiven) {
    EXPECT_EQ(split_->children(), expectedChildren(panes_));
    EXPECT_EQ(splitter().orientation(), Qt::Vertical);
    // Three and not five: the bars are children of the split but no widgets of the splitter, whose
    // own handles stand for them.
    ASSERT_EQ(splitter().count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(splitter().widget(i), panes_[i]->widget()) << "pane " << i;
    }
    // 1.5 units come to 2 pixels.
    EXPECT_EQ(splitter().handleWidth(), unitsToPixels(1.5));
    EXPECT_FALSE(splitter().childrenCollapsible());
}

TEST_F(VerticalSplitTest, ParentOfNamesTheSplitOfEveryChild) {
    for (const Element* child : split_->children()) {
        EXPECT_EQ(parentOf(*child), split_.get());
    }
    // Neither an element that was never put in a split nor the outermost split itself has a
    // parent.
    const auto stranger = makePane("stranger");
    EXPECT_EQ(parentOf(*stranger), nullptr);
    EXPECT_EQ(parentOf(*split_), nullptr);
}

// The parameter is the index of the pane to replace, counted among the panes only, without the
// bars.
class ReplaceChildTest : public VerticalSplitTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReplaceChildTest, NewPaneTakesTheOldOnesPlaceAndShare) {
    const int replaced = GetParam();
    splitter().resize(300, 600);
    splitter().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter()));
    splitter().setSizes({100, 200, 300});
    // Read back rather than assumed: the sizes asked for add up to 600, but two bars of 2 pixels
    // leave only 596 for the panes, so the splitter has to adjust them.
    const QList<int> sizesBefore = splitter().sizes();
    // Becomes null by itself if the widget is deleted, so the checks below can tell a detached
    // widget from a destroyed one.
    QPointer<QWidget> oldWidget = panes_[replaced]->widget();

    // A copy of the shares: panes_ keeps the old pane alive through the replacement, and the old
    // element can still be asked for its parent afterwards.
    std::vector<std::shared_ptr<Element>> expected = panes_;
    expected[replaced] = makePane("fresh");
    ASSERT_TRUE(replaceChild(*split_, *panes_[replaced], expected[replaced]));

    EXPECT_EQ(split_->children(), expectedChildren(expected));
    EXPECT_EQ(splitter().count(), 3);
    EXPECT_EQ(splitter().widget(replaced), expected[replaced]->widget());
    EXPECT_EQ(splitter().indexOf(oldWidget), -1);
    ASSERT_FALSE(oldWidget.isNull()) << "the old pane's element still owns its widget";
    EXPECT_EQ(oldWidget->parent(), nullptr);
    // A widget without a parent is a window of its own, so a pane taken out while still shown
    // would pop up on the desktop.
    EXPECT_TRUE(oldWidget->isHidden());
    EXPECT_EQ(splitter().sizes(), sizesBefore);
    EXPECT_EQ(parentOf(*panes_[replaced]), nullptr);
    EXPECT_EQ(parentOf(*expected[replaced]), split_.get());
}

// The top, middle and bottom pane, so both ends are covered as well as a pane with bars on both
// sides.
INSTANTIATE_TEST_SUITE_P(Positions, ReplaceChildTest, ::testing::Values(0, 1, 2));

TEST_F(VerticalSplitTest, SplitLetsGoOfTheReplacedPane) {
    std::weak_ptr<Element> old = panes_[1];
    QPointer<QWidget> oldWidget = panes_[1]->widget();
    // The new pane is a temporary, so from here on the split alone keeps it alive.
    ASSERT_TRUE(split_->replaceChild(*panes_[1], makePane("fresh")));
    // This drops the last share the test has. The weak pointer expires only if the split kept
    // none, and the owned widget must then go with its element.
    panes_[1].reset();
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(oldWidget.isNull()) << "the dropped pane's widget was not deleted";
}

TEST_F(VerticalSplitTest, ReplacingWhatIsNoPaneOfTheSplitChangesNothing) {
    const auto stranger = makePane("stranger");
    EXPECT_FALSE(split_->replaceChild(*stranger, makePane("fresh")));
    // A bar is a child of the split but not a pane, so it is refused just like an element from
    // elsewhere.
    EXPECT_FALSE(split_->replaceChild(*bars_[0], makePane("fresh")));
    EXPECT_EQ(split_->children(), expectedChildren(panes_));
    EXPECT_EQ(splitter().count(), 3);
}

TEST_F(VerticalSplitTest, PanesOutliveTheSplit) {
    // Destroying a QWidget destroys its child widgets, so the split has to detach the panes'
    // widgets before its splitter goes; otherwise widget() would be null below.
    split_.reset();
    for (const auto& pane : panes_) {
        ASSERT_NE(pane->widget(), nullptr);
        EXPECT_EQ(pane->widget()->parent(), nullptr);
        EXPECT_EQ(parentOf(*pane), nullptr);
    }
}

// --- Arrangements ------------------------------------------------------------------------------

// The split's widgets as a tree: a splitter as V[...] or H[...] (its orientation) around its
// widgets, a pane as its name.
std::string describe(const QWidget* widget) {
    const auto* splitter = qobject_cast<const QSplitter*>(widget);
    // Anything but a splitter is taken for a pane and ends the recursion; its name is the object
    // name makePane gave it.
    if (splitter == nullptr) {
        return widget->objectName().toStdString();
    }
    std::string text = splitter->orientation() == Qt::Vertical ? "V[" : "H[";
    // count() leaves out the handles, so bars never show in the text. Three panes in a grid read
    // V[H[one,two],H[three]]: the outer splitter holds two rows, the second with a single pane.
    for (int index = 0; index < splitter->count(); ++index) {
        text += (index == 0 ? "" : ",") + describe(splitter->widget(index));
    }
    return text + "]";
}

const char* const paneNames[] = {"one", "two", "three", "four"};

// Appends the new panes to `panes` but then reads it from index 0, so it must come in empty.
// paneCount must be from 1 to 4, the number of names. Callers declare `panes` before the split, so
// the split is destroyed first.
std::unique_ptr<VerticalSplit> makeSplit(std::size_t paneCount,
                                         std::vector<std::shared_ptr<Element>>& panes) {
    for (std::size_t index = 0; index < paneCount; ++index) {
        panes.push_back(makePane(paneNames[index]));
    }
    auto split = std::make_unique<VerticalSplit>(panes[0]);
    for (std::size_t index = 1; index < paneCount; ++index) {
        split->addChildren(std::make_shared<DividerBar>(3), panes[index]);
    }
    return split;
}

// `shown` is the widget tree as describe writes it, and `next` is what nextArrangement must answer
// once `arrangement` is set.
struct ArrangementCase {
    const char* title;
    std::size_t paneCount;
    Arrangement arrangement;
    const char* shown;
    Arrangement next;
};

// GoogleTest finds this by argument-dependent lookup and prints the title for a failed case
// instead of the struct's raw bytes.
void PrintTo(const ArrangementCase& input, std::ostream* output) {
    *output << input.title;
}

class ArrangementTest : public ::testing::TestWithParam<ArrangementCase> {};

TEST_P(ArrangementTest, PlacesThePanesInOrderAndNamesTheNextArrangement) {
    const ArrangementCase& c = GetParam();
    std::vector<std::shared_ptr<Element>> panes;
    auto split = makeSplit(c.paneCount, panes);
    // Through every other arrangement first, so that what a grid leaves behind would show.
    for (Arrangement before : {Arrangement::Grid, Arrangement::Columns, Arrangement::Stacked}) {
        split->setArrangement(before);
    }
    // The loop ends on Stacked, so this puts the grid's rows back right before the arrangement
    // under test. For a grid case the next call then sets the same arrangement twice, which must
    // change nothing.
    split->setArrangement(Arrangement::Grid);
    split->setArrangement(c.arrangement);
    EXPECT_EQ(split->arrangement(), c.arrangement);
    EXPECT_EQ(describe(split->widget()), c.shown);
    EXPECT_EQ(split->nextArrangement(), c.next);
    for (const auto& pane : panes) {
        EXPECT_EQ(parentOf(*pane), split.get());
        // Moving a widget to another parent hides it, so each move has to show it again. isHidden
        // looks at the pane's own state and so works here, where the split itself is never shown;
        // isVisible would be false.
        EXPECT_FALSE(pane->widget()->isHidden());
    }
    // Every splitter, the rows of a grid too, has bars as thick as the split's and none that
    // lets a pane be dragged away to nothing.
    for (const QSplitter* splitter : split->widget()->findChildren<QSplitter*>()) {
        EXPECT_EQ(splitter->handleWidth(), unitsToPixels(3));
        EXPECT_FALSE(splitter->childrenCollapsible());
    }
}

// The next arrangement goes from stacked to columns to grid and back to stacked, but one or two
// panes skip the grid, since it would look just like columns: a single row needs no outer
// splitter. The titles become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArrangementTest,
    ::testing::Values(ArrangementCase{"OneStacked", 1, Arrangement::Stacked, "V[one]",
                                      Arrangement::Columns},
                      ArrangementCase{"OneInAGridIsOneColumn", 1, Arrangement::Grid, "H[one]",
                                      Arrangement::Stacked},
                      ArrangementCase{"TwoInColumnsHaveNoGridNext", 2, Arrangement::Columns,
                                      "H[one,two]", Arrangement::Stacked},
                      ArrangementCase{"TwoInAGridAreColumns", 2, Arrangement::Grid, "H[one,two]",
                                      Arrangement::Stacked},
                      ArrangementCase{"ThreeStacked", 3, Arrangement::Stacked, "V[one,two,three]",
                                      Arrangement::Columns},
                      ArrangementCase{"ThreeInColumns", 3, Arrangement::Columns, "H[one,two,three]",
                                      Arrangement::Grid},
                      ArrangementCase{"ThreeInAGridTheThirdAcrossTheBottom", 3, Arrangement::Grid,
                                      "V[H[one,two],H[three]]", Arrangement::Stacked},
                      ArrangementCase{"FourInAGrid", 4, Arrangement::Grid,
                                      "V[H[one,two],H[three,four]]", Arrangement::Stacked},
                      ArrangementCase{"FourBackToStackedLeaveNoRows", 4, Arrangement::Stacked,
                                      "V[one,two,three,four]", Arrangement::Columns}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(ArrangementNameTest, NamesReadBackAndNothingElseIsAnArrangement) {
    for (Arrangement arrangement :
         {Arrangement::Stacked, Arrangement::Columns, Arrangement::Grid}) {
        EXPECT_EQ(arrangementNamed(arrangementName(arrangement)), arrangement);
    }
    // Pins the spelling itself; the round trip above would pass with any set of distinct names.
    EXPECT_EQ(arrangementName(Arrangement::Columns), "columns");
    // The match is exact, in case and in spaces.
    for (const char* other : {"", "Grid", "grid ", "rows"}) {
        EXPECT_EQ(arrangementNamed(other), std::nullopt) << other;
    }
}

// Two panes in a grid are plain columns, H[one,two]. The third needs a second row, so adding it
// must turn the outer splitter vertical and wrap the first two in a row of their own.
TEST(ArrangementTest, APaneAddedToAGridTakesItsPlaceThere) {
    std::vector<std::shared_ptr<Element>> panes;
    auto split = makeSplit(2, panes);
    split->setArrangement(Arrangement::Grid);
    panes.push_back(makePane("three"));
    split->addChildren(std::make_shared<DividerBar>(3), panes.back());
    EXPECT_EQ(describe(split->widget()), "V[H[one,two],H[three]]");
    EXPECT_EQ(split->panesAcross(), 2u);
}

struct ArrangedReplaceCase {
    Arrangement arrangement;
    std::size_t replaced;
};

class ArrangedReplaceTest : public ::testing::TestWithParam<ArrangedReplaceCase> {};

// The new pane stands where the old one stood, with the same size on screen.
TEST_P(ArrangedReplaceTest, NewPaneTakesTheOldOnesPlaceInAnyArrangement) {
    const auto [arrangement, replaced] = GetParam();
    std::vector<std::shared_ptr<Element>> panes;
    auto split = makeSplit(4, panes);
    split->setArrangement(arrangement);
    split->widget()->resize(800, 600);
    split->widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(split->widget()));
    // Geometry is relative to the parent widget, so it proves the same place on screen only
    // together with the check that the holder is the same.
    const QRect before = panes[replaced]->widget()->geometry();
    const QWidget* holder = panes[replaced]->widget()->parentWidget();
    const std::string shownBefore = describe(split->widget());

    // Takes the old pane's name, so the description must come out the same to the letter. That
    // text cannot tell the new pane from the old one; the parent checks below do.
    auto fresh = makePane(paneNames[replaced]);
    ASSERT_TRUE(replaceChild(*split, *panes[replaced], fresh));
    // Lets posted layout events run, so that the geometry compared is the settled one.
    QCoreApplication::processEvents();

    EXPECT_EQ(describe(split->widget()), shownBefore);
    EXPECT_EQ(fresh->widget()->parentWidget(), holder);
    EXPECT_EQ(fresh->widget()->geometry(), before);
    // Children alternate between pane and bar, so pane 2 stands at index 4.
    EXPECT_EQ(split->children()[2 * replaced], fresh.get());
    EXPECT_EQ(panes[replaced]->widget()->parent(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Places, ArrangedReplaceTest,
                         ::testing::Values(ArrangedReplaceCase{Arrangement::Columns, 0},
                                           ArrangedReplaceCase{Arrangement::Columns, 2},
                                           ArrangedReplaceCase{Arrangement::Grid, 1},
                                           ArrangedReplaceCase{Arrangement::Grid, 2},
                                           ArrangedReplaceCase{Arrangement::Grid, 3}));

struct UnitsCase {
    double units;
    int pixels;
};

class UnitsToPixelsTest : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(UnitsToPixelsTest, ConvertsPointsToPixelsRoundedAtLeastOne) {
    EXPECT_EQ(unitsToPixels(GetParam().units), GetParam().pixels);
}

// 72 units are 96 pixels, a factor of 4/3: 2.5 gives 3.33 and so 3. 0.1 and 0 would come to
// nothing and are raised to 1, so that a bar never vanishes.
INSTANTIATE_TEST_SUITE_P(Sizes, UnitsToPixelsTest,
                         ::testing::Values(UnitsCase{1.5, 2}, UnitsCase{3, 4}, UnitsCase{72, 96},
                                           UnitsCase{2.5, 3}, UnitsCase{0.1, 1}, UnitsCase{0, 1}));

} // namespace
} // namespace toolkit

namespace toolkit {
namespace {

// --- Sharing by need ---------------------------------------------------------------------------

// A pane that needs 20 pixels of frame and `lines` times 10 of content down, 30 of it at least.
PaneNeed needOf(int lines) {
    return {.across = {.frame = 20, .content = 200, .least = 30},
            .down = {.frame = 20, .content = 10 * lines, .least = 30}};
}

// Drags the bar after pane `index` of `splitter` by `pixels` along it, as a hand on the mouse
// does.
void dragBar(QSplitter& splitter, int index, int pixels) {
    // Handle i of a QSplitter lies before widget i, and handle 0 is always hidden, so the bar
    // after pane `index` is handle index + 1.
    QSplitterHandle* handle = splitter.handle(index + 1);
    // Both points are in the handle's own coordinates, as QTest expects for the widget it sends
    // the events to.
    const QPoint from = handle->rect().center();
    const QPoint to = splitter.orientation() == Qt::Vertical ? from + QPoint(0, pixels)
                                                             : from + QPoint(pixels, 0);
    QTest::mousePress(handle, Qt::LeftButton, {}, from);
    QTest::mouseMove(handle, to);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, to);
}

class ShareByNeedTest : public ::testing::Test {
protected:
    void SetUp() override {
        split_ = makeSplit(3, panes_);
        QWidget* widget = split_->widget();
        // The widget is laid out as if shown, but no window appears.
        widget->setAttribute(Qt::WA_DontShowOnScreen);
        widget->resize(400, 608); // 600 for the panes, 4 for each bar
        widget->show();
        QCoreApplication::processEvents();
    }
    QSplitter& splitter() { return *qobject_cast<QSplitter*>(split_->widget()); }
    // One height for each pane, from top to bottom. They describe the shares only while the panes
    // are stacked.
    std::vector<int> heights() {
        std::vector<int> heights;
        for (const QSize& size : split_->paneSizes()) {
            heights.push_back(size.height());
        }
        return heights;
    }

    std::vector<std::shared_ptr<Element>> panes_;
    std::unique_ptr<VerticalSplit> split_;
    // 600 less 60 of frames, shared 1:2:6 by lines.
    const std::vector<PaneNeed> needs_{needOf(10), needOf(20), needOf(60)};
    // Each pane gets its frame of 20 plus its part of the remaining 540: 60, 120 and 360 for 10,
    // 20 and 60 lines.
    const std::vector<int> shared_{80, 140, 380};
};

TEST_F(ShareByNeedTest, ThePanesGetTheRoomTheirNeedsShareThemUntilABarIsDragged) {
    split_->shareByNeed(needs_);
    EXPECT_EQ(heights(), shared_);
    EXPECT_FALSE(split_->isHeldByHand());

    dragBar(splitter(), 0, 50);
    EXPECT_TRUE(split_->isHeldByHand());
    const std::vector<int> dragged = heights();
    // Asks for clearly more than 30 of the 50 pixels dragged, so the test does not hang on exactly
    // where the bar lands.
    EXPECT_GT(dragged[0], shared_[0] + 30) << "the bar moved down";
    split_->shareByNeed(needs_);
    EXPECT_EQ(heights(), dragged) << "held where the hand left it";

    // Ending the hold is tested together with a new sharing, which must give the same heights as
    // before the drag.
    split_->releaseHold();
    split_->shareByNeed(needs_);
    EXPECT_EQ(heights(), shared_);
}

TEST_F(ShareByNeedTest, ANewArrangementLetsGoOfADraggedBar) {
    dragBar(splitter(), 1, -40);
    ASSERT_TRUE(split_->isHeldByHand());
    split_->setArrangement(Arrangement::Columns);
    EXPECT_FALSE(split_->isHeldByHand());
    // Back to the stack, because the expected heights hold only there. Had the hold survived the
    // change, the sharing would leave the panes as they are.
    split_->setArrangement(Arrangement::Stacked);
    split_->shareByNeed(needs_);
    EXPECT_EQ(heights(), shared_);
}

TEST_F(ShareByNeedTest, PlansForTheArrangementsRows) {
    // Each inner list is one row of pane indexes, from top to bottom.
    EXPECT_EQ(split_->paneRows(), (PaneRows{{0}, {1}, {2}}));
    split_->setArrangement(Arrangement::Columns);
    EXPECT_EQ(split_->paneRows(), (PaneRows{{0, 1, 2}}));
    split_->setArrangement(Arrangement::Grid);
    EXPECT_EQ(split_->paneRows(), (PaneRows{{0, 1}, {2}}));
    // Two rows: the top one as high as its neediest pane (20 lines), the bottom one 60.
    const RoomPlan plan = split_->planByNeed(needs_, QSize(400, 604));
    // One bar of 4 leaves 600 of the 604, and two frames of 20 leave 560. Contents of 200 and 600
    // share that 1:3, as 140 and 420, and the frames bring the rows to 160 and 440.
    EXPECT_EQ(plan.rowHeights, (std::vector<int>{160, 440}));
}

} // namespace
} // namespace toolkit
