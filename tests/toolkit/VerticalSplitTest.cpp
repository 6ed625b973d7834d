// Tests of the vertical split: order of panes and bars, replacing a pane, parents, lifetimes.
#include "toolkit/VerticalSplit.h"
#include "toolkit/Window.h"

#include <QLabel>
#include <QPointer>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

namespace toolkit {
namespace {

std::shared_ptr<Element> makePane(const char* name) {
    auto* label = new QLabel(QString::fromLatin1(name));
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumHeight(20);
    return std::make_shared<Element>(label, Element::Ownership::Owned);
}

class VerticalSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        split_ = std::make_unique<VerticalSplit>(panes_[0]);
        split_->addChildren(bars_[0], panes_[1]);
        split_->addChildren(bars_[1], panes_[2]);
    }
    QSplitter& splitter() { return *qobject_cast<QSplitter*>(split_->widget()); }
    std::vector<const Element*>
    expectedChildren(const std::vector<std::shared_ptr<Element>>& panes) {
        return {panes[0].get(), bars_[0].get(), panes[1].get(), bars_[1].get(), panes[2].get()};
    }

    std::vector<std::shared_ptr<Element>> panes_{makePane("top"), makePane("middle"),
                                                 makePane("bottom")};
    std::vector<std::shared_ptr<DividerBar>> bars_{std::make_shared<DividerBar>(1.5),
                                                   std::make_shared<DividerBar>(1.5)};
    std::unique_ptr<VerticalSplit> split_;
};

TEST_F(VerticalSplitTest, StacksChildrenTopToBottomInTheOrderGiven) {
    EXPECT_EQ(split_->children(), expectedChildren(panes_));
    EXPECT_EQ(splitter().orientation(), Qt::Vertical);
    ASSERT_EQ(splitter().count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(splitter().widget(i), panes_[i]->widget()) << "pane " << i;
    }
    EXPECT_EQ(splitter().handleWidth(), unitsToPixels(1.5));
    EXPECT_FALSE(splitter().childrenCollapsible());
}

TEST_F(VerticalSplitTest, ParentOfNamesTheSplitOfEveryChild) {
    for (const Element* child : split_->children()) {
        EXPECT_EQ(parentOf(*child), split_.get());
    }
    const auto stranger = makePane("stranger");
    EXPECT_EQ(parentOf(*stranger), nullptr);
    EXPECT_EQ(parentOf(*split_), nullptr);
}

class ReplaceChildTest : public VerticalSplitTest, public ::testing::WithParamInterface<int> {};

TEST_P(ReplaceChildTest, NewPaneTakesTheOldOnesPlaceAndShare) {
    const int replaced = GetParam();
    splitter().resize(300, 600);
    splitter().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter()));
    splitter().setSizes({100, 200, 300});
    const QList<int> sizesBefore = splitter().sizes();
    QPointer<QWidget> oldWidget = panes_[replaced]->widget();

    std::vector<std::shared_ptr<Element>> expected = panes_;
    expected[replaced] = makePane("fresh");
    ASSERT_TRUE(replaceChild(*split_, *panes_[replaced], expected[replaced]));

    EXPECT_EQ(split_->children(), expectedChildren(expected));
    EXPECT_EQ(splitter().count(), 3);
    EXPECT_EQ(splitter().widget(replaced), expected[replaced]->widget());
    EXPECT_EQ(splitter().indexOf(oldWidget), -1);
    ASSERT_FALSE(oldWidget.isNull()) << "the old pane's element still owns its widget";
    EXPECT_EQ(oldWidget->parent(), nullptr);
    EXPECT_TRUE(oldWidget->isHidden());
    EXPECT_EQ(splitter().sizes(), sizesBefore);
    EXPECT_EQ(parentOf(*panes_[replaced]), nullptr);
    EXPECT_EQ(parentOf(*expected[replaced]), split_.get());
}

INSTANTIATE_TEST_SUITE_P(Positions, ReplaceChildTest, ::testing::Values(0, 1, 2));

TEST_F(VerticalSplitTest, SplitLetsGoOfTheReplacedPane) {
    std::weak_ptr<Element> old = panes_[1];
    QPointer<QWidget> oldWidget = panes_[1]->widget();
    ASSERT_TRUE(split_->replaceChild(*panes_[1], makePane("fresh")));
    panes_[1].reset();
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(oldWidget.isNull()) << "the dropped pane's widget was not deleted";
}

TEST_F(VerticalSplitTest, ReplacingWhatIsNoPaneOfTheSplitChangesNothing) {
    const auto stranger = makePane("stranger");
    EXPECT_FALSE(split_->replaceChild(*stranger, makePane("fresh")));
    EXPECT_FALSE(split_->replaceChild(*bars_[0], makePane("fresh")));
    EXPECT_EQ(split_->children(), expectedChildren(panes_));
    EXPECT_EQ(splitter().count(), 3);
}

TEST_F(VerticalSplitTest, PanesOutliveTheSplit) {
    split_.reset();
    for (const auto& pane : panes_) {
        ASSERT_NE(pane->widget(), nullptr);
        EXPECT_EQ(pane->widget()->parent(), nullptr);
        EXPECT_EQ(parentOf(*pane), nullptr);
    }
}

struct UnitsCase {
    double units;
    int pixels;
};

class UnitsToPixelsTest : public ::testing::TestWithParam<UnitsCase> {};

TEST_P(UnitsToPixelsTest, ConvertsPointsToPixelsRoundedAtLeastOne) {
    EXPECT_EQ(unitsToPixels(GetParam().units), GetParam().pixels);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UnitsToPixelsTest,
                         ::testing::Values(UnitsCase{1.5, 2}, UnitsCase{3, 4}, UnitsCase{72, 96},
                                           UnitsCase{2.5, 3}, UnitsCase{0.1, 1}, UnitsCase{0, 1}));

} // namespace
} // namespace toolkit
