// A pane's element for assistive technology, and one for each of its lines in view.
#include "SourceViewAccessible.h"

#include "SourceView.h"

#include <QWidget>
#include <QWindow>

namespace sourcepane {

namespace {

// Exposes a source view to assistive technology as a tree: the widget's own children first, then
// one element per line in view. The factory, once installed, wraps a view in its element, and that
// element asks the view for its lines instead of owning them. A line element holds a guarded
// pointer to the view, the set of lines it was made for and its index there. It checks these
// through isValid() before it reads text or geometry, since a client may keep it after the pane
// has changed.
QAccessibleInterface* sourceViewFactory(const QString& key, QObject* object) {
    // The static_cast below relies on this key check: Qt passes the name of a class the object
    // has.
    if (key != QLatin1String(SourceView::staticMetaObject.className()) || object == nullptr ||
        !object->isWidgetType()) {
        return nullptr;
    }
    return new SourceViewAccessible(static_cast<SourceView*>(object));
}

} // namespace

void installSourceViewAccessibility() {
    // The static's initializer runs on the first call only, so later calls register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&sourceViewFactory);
        return true;
    }();
    static_cast<void>(installed);
}

SourceViewAccessible::SourceViewAccessible(SourceView* view)
    : QAccessibleWidget(view, QAccessible::Client) {}

SourceView* SourceViewAccessible::view() const {
    return static_cast<SourceView*>(widget());
}

int SourceViewAccessible::widgetChildCount() const {
    return QAccessibleWidget::childCount();
}

int SourceViewAccessible::childCount() const {
    return widgetChildCount() + view()->accessibleLineCount();
}

// Widget children take the low indices: with 3 of them, index 4 gives accessibleLine(1).
QAccessibleInterface* SourceViewAccessible::child(int index) const {
    const int widgets = widgetChildCount();
    if (index < widgets) {
        return QAccessibleWidget::child(index);
    }
    return view()->accessibleLine(index - widgets);
}

// The inverse of child(). A line's own index counts from the start of the shown lines, so it is
// first turned into a position in view; a line scrolled out gives -1.
int SourceViewAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* line = dynamic_cast<const SourceLineAccessible*>(child);
    if (line == nullptr) {
        return QAccessibleWidget::indexOfChild(child);
    }
    const int inView = view()->accessibleLineIndex(line->index());
    return inView < 0 ? -1 : widgetChildCount() + inView;
}

// The point and each rect() are in screen coordinates; an invalid line's rectangle is empty and
// never matches.
QAccessibleInterface* SourceViewAccessible::childAt(int x, int y) const {
    for (int index = 0; index < view()->accessibleLineCount(); ++index) {
        QAccessibleInterface* line = view()->accessibleLine(index);
        if (line != nullptr && line->rect().contains(x, y)) {
            return line;
        }
    }
    return QAccessibleWidget::childAt(x, y);
}

SourceLineAccessible::SourceLineAccessible(SourceView* view,
                                           std::shared_ptr<const ProcedureLines> lines,
                                           std::size_t index)
    : view_(view), lines_(std::move(lines)), index_(index) {}

// The order matters: view_ turns null when the widget is destroyed, so it is tested before use.
bool SourceLineAccessible::isValid() const {
    return view_ && view_->showsLines(lines_) &&
           index_ < static_cast<std::size_t>(view_->lineCount());
}

QObject* SourceLineAccessible::object() const {
    return nullptr;
}

QWindow* SourceLineAccessible::window() const {
    return view_ ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* SourceLineAccessible::parent() const {
    return view_ ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

QAccessibleInterface* SourceLineAccessible::child(int /*index*/) const {
    return nullptr;
}

int SourceLineAccessible::childCount() const {
    return 0;
}

int SourceLineAccessible::indexOfChild(const QAccessibleInterface* /*child*/) const {
    return -1;
}

QAccessibleInterface* SourceLineAccessible::childAt(int /*x*/, int /*y*/) const {
    return nullptr;
}

QString SourceLineAccessible::text(QAccessible::Text kind) const {
    if (!isValid()) {
        return {};
    }
    switch (kind) {
    case QAccessible::Name:
        return view_->accessibleLineText(index_);
    case QAccessible::Description:
        return view_->accessibleLineDescription(index_);
    default:
        return {};
    }
}

void SourceLineAccessible::setText(QAccessible::Text /*kind*/, const QString& /*text*/) {}

QRect SourceLineAccessible::rect() const {
    if (!isValid()) {
        return {};
    }
    const QRect band = view_->lineBand(index_);
    // Only the corner needs mapping from the viewport to the screen; the size stays the same.
    return QRect(view_->viewport()->mapToGlobal(band.topLeft()), band.size());
}

QAccessible::Role SourceLineAccessible::role() const {
    return QAccessible::StaticText;
}

QAccessible::State SourceLineAccessible::state() const {
    QAccessible::State state;
    state.readOnly = true;
    state.invalid = !isValid();
    // A line scrolled out of view stays valid but is invisible; the validity test first keeps a
    // null view_ from being dereferenced.
    state.invisible = !isValid() || view_->accessibleLineIndex(index_) < 0;
    return state;
}

} // namespace sourcepane
