// What screen readers read of a text pane: its text with a line end wherever a line ends.
#pragma once

#include <QAccessibleWidget>

class QPlainTextEdit;

namespace toolkit {

// The element of a text pane's widget (see TextPane.h): a read-only, multi-line text, as Qt's own
// element of a plain text edit is, whose text reads "\n" where the widget breaks a line, the line
// separators inside a block included (Qt's own element would hand those over as they are).
// Offsets are the document's positions, one a character either way. GUI thread only.
class TextPaneAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextPaneAccessible(QPlainTextEdit* edit);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    // The text interface.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QPlainTextEdit* edit() const;
};

// Marks `edit` as a text pane's widget, which screen readers then read through a
// TextPaneAccessible; installs the factory that makes it, once, however often called. GUI thread
// only.
void readAsTextPane(QPlainTextEdit& edit);

} // namespace toolkit
