// What screen readers find in a pane: the pane, named by its file and described by its header, and
// one element for each line in view.
#pragma once

#include <QAccessibleWidget>
#include <QPointer>

#include <cstddef>
#include <memory>

namespace sourcepane {

class ProcedureLines;
class SourceView;

// The pane's own element: its widget's children (the header, the scroll bars), then one element
// per line in view, top to bottom (see SourceLineAccessible). The view keeps those elements (see
// SourceView::accessibleLine), so asking again for a line gives the same one. GUI thread only.
class SourceViewAccessible : public QAccessibleWidget {
public:
    explicit SourceViewAccessible(SourceView* view);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    SourceView* view() const;
    int widgetChildCount() const;
};

// One shown line in view: named by its text as the pane shows it (tabs expanded), or, for the line
// that stands for lines left out, "20 lines left out"; described by its line number ("line 42").
// Made for one set of lines; no longer valid once the pane shows others or is gone.
class SourceLineAccessible : public QAccessibleInterface {
public:
    SourceLineAccessible(SourceView* view, std::shared_ptr<const ProcedureLines> lines,
                         std::size_t index);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString& text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    std::size_t index() const { return index_; }

private:
    QPointer<SourceView> view_;
    std::shared_ptr<const ProcedureLines> lines_;
    std::size_t index_;
};

// Makes every SourceView reachable as a SourceViewAccessible; once, however often called. GUI
// thread only.
void installSourceViewAccessibility();

} // namespace sourcepane
