// Tests of top-level windows: showing, deleting by the program or the window manager, waiting.
#include "TestSupport.h"

#include "toolkit/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace toolkit {
namespace {

std::unique_ptr<Element> makeWindow() {
    auto* widget = new QWidget;
    widget->resize(200, 100);
    return std::make_unique<Element>(widget, Element::Ownership::Owned);
}

// A close the way the window manager asks for it: through the platform window, which Qt turns
// into a spontaneous close of the widget.
void closeLikeTheWindowManager(Element& element) {
    QWindow* window = element.widget()->windowHandle();
    ASSERT_NE(window, nullptr);
    QCloseEvent close;
    QCoreApplication::sendEvent(window, &close);
}

TEST(WindowTest, InstallShowsTheElementAsATitledTopLevelWindow) {
    auto element = makeWindow();
    installWindow(*element, "Palimbo", "Palimbo Code Views");
    QWidget* widget = element->widget();
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(widget->isWindow());
    EXPECT_EQ(widget->windowTitle(), "Palimbo Code Views");
    EXPECT_EQ(QCoreApplication::applicationName(), "Palimbo");
    EXPECT_FALSE(isWindowDeleted(*element));
    deleteWindow(*element);
}

TEST(WindowTest, DeleteHidesTheWindowButKeepsTheWidget) {
    auto element = makeWindow();
    installWindow(*element, "Palimbo", "one");
    deleteWindow(*element);
    ASSERT_NE(element->widget(), nullptr);
    EXPECT_FALSE(element->widget()->isVisible());
    EXPECT_TRUE(isWindowDeleted(*element));
    deleteWindow(*element); // a second time is harmless
    EXPECT_TRUE(isWindowDeleted(*element));
    installWindow(*element, "Palimbo", "one");
    EXPECT_FALSE(element->widget()->isVisible()) << "a deleted window was shown again";
}

struct DeleteCase {
    const char* title;
    std::function<void(Element&)> deleteIt;
};

class AwaitDeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(AwaitDeleteTest, ReturnsOnceTheWindowIsDeleted) {
    auto element = makeWindow();
    installWindow(*element, "Palimbo", "awaited");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(element->widget()));
    bool fired = false;
    QTimer::singleShot(50, element->widget(), [&] {
        fired = true;
        GetParam().deleteIt(*element);
    });
    awaitDelete(*element);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(isWindowDeleted(*element));
    EXPECT_FALSE(element->widget()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AwaitDeleteTest,
    ::testing::Values(DeleteCase{"DeleteWindow", [](Element& e) { deleteWindow(e); }},
                      DeleteCase{"WidgetClose", [](Element& e) { e.widget()->close(); }},
                      DeleteCase{"WindowManagerClose", closeLikeTheWindowManager}),
    [](const auto& info) { return std::string(info.param.title); });

// At once: without running the event loop, which would run the event queued here. Should the
// wait run it all the same, that event ends the wait (by deleting the widget), so the test fails
// rather than hangs.
TEST(WindowTest, AwaitDeleteReturnsAtOnceForADeletedWindow) {
    auto element = makeWindow();
    installWindow(*element, "Palimbo", "gone");
    deleteWindow(*element);
    bool eventLoopRan = false;
    QTimer::singleShot(0, element->widget(), [&] {
        eventLoopRan = true;
        delete element->widget();
    });
    awaitDelete(*element);
    EXPECT_FALSE(eventLoopRan) << "the wait ran the event loop for a window already deleted";
    EXPECT_TRUE(isWindowDeleted(*element));
    EXPECT_NE(element->widget(), nullptr);
}

TEST(WindowTest, ClosingAWindowNobodyAwaitsDeletesOnlyThatWindow) {
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    auto awaited = makeWindow();
    auto unawaited = makeWindow();
    installWindow(*awaited, "Palimbo", "awaited");
    awaited->widget()->hide(); // so that closing the other one closes the last window shown
    installWindow(*unawaited, "Palimbo", "unawaited");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(unawaited->widget()));
    bool deletedByTimer = false;
    QTimer::singleShot(20, unawaited->widget(), [&] { closeLikeTheWindowManager(*unawaited); });
    QTimer::singleShot(200, awaited->widget(), [&] {
        deletedByTimer = true;
        deleteWindow(*awaited);
    });
    // Had the close ended the event loop, the wait would return before the awaited window's
    // deletion.
    awaitDelete(*awaited);
    EXPECT_TRUE(deletedByTimer);
    EXPECT_TRUE(isWindowDeleted(*unawaited));
    EXPECT_TRUE(isWindowDeleted(*awaited));
}

TEST(WindowTest, WindowWhoseWidgetIsGoneCountsAsDeleted) {
    auto* widget = new QWidget;
    Element borrowed(widget, Element::Ownership::Borrowed);
    delete widget;
    EXPECT_TRUE(isWindowDeleted(borrowed));
    awaitDelete(borrowed);
}

TEST(ElementTest, OwnedElementDeletesItsWidgetBorrowedDoesNot) {
    QPointer<QWidget> owned = new QWidget;
    auto* borrowedWidget = new QWidget;
    QPointer<QWidget> borrowed = borrowedWidget;
    {
        Element ownedElement(owned, Element::Ownership::Owned);
        Element borrowedElement(borrowedWidget, Element::Ownership::Borrowed);
        EXPECT_EQ(ownedElement.widget(), owned.data());
    }
    EXPECT_TRUE(owned.isNull());
    EXPECT_FALSE(borrowed.isNull());
    delete borrowedWidget;
}

TEST(ElementTest, OwnedElementWhoseWidgetQtDeletedIsHarmless) {
    auto* parent = new QWidget;
    auto* child = new QWidget(parent);
    Element element(child, Element::Ownership::Owned);
    delete parent;
    EXPECT_EQ(element.widget(), nullptr);
}

} // namespace
} // namespace toolkit
