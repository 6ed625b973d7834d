// A text pane's element for assistive technology: Qt's plain-text element, with its line ends.
#include "TextPaneAccessible.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace toolkit {

namespace {

// The dynamic property that marks a text pane's widget.
constexpr const char* textPaneProperty = "palimboTextPane";

// Qt may call this for the class of an object and again for its base classes, so only the
// QPlainTextEdit turn is answered. Null for an unmarked widget or another class leaves the choice
// to the other factories and Qt's own elements.
QAccessibleInterface* textPaneFactory(const QString& key, QObject* object) {
    if (key != QLatin1String(QPlainTextEdit::staticMetaObject.className()) || object == nullptr ||
        !object->property(textPaneProperty).toBool()) {
        return nullptr;
    }
    return new TextPaneAccessible(static_cast<QPlainTextEdit*>(object));
}

} // namespace

void readAsTextPane(QPlainTextEdit& edit) {
    // The static's initializer runs once per process, so the factory is installed with the first
    // pane and serves the later ones too.
    static const bool installed = [] {
        QAccessible::installFactory(&textPaneFactory);
        return true;
    }();
    static_cast<void>(installed);
    // Qt keeps the element it has made for an object, so the mark must be set before anything
    // first asks for this widget's.
    edit.setProperty(textPaneProperty, true);
}

TextPaneAccessible::TextPaneAccessible(QPlainTextEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText) {}

QPlainTextEdit* TextPaneAccessible::edit() const {
    return static_cast<QPlainTextEdit*>(widget());
}

void* TextPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) {
        // The cast moves the pointer to the text interface's part of the object; a plain `this`
        // turned into void* could point at another base.
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TextPaneAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.selectableText = true;
    state.multiLine = true;
    state.readOnly = edit()->isReadOnly();
    state.editable = !edit()->isReadOnly();
    return state;
}

QString TextPaneAccessible::text(QAccessible::Text kind) const {
    if (kind == QAccessible::Value) {
        // The value is the whole document through the offset overload, so its line ends come out
        // as line feeds.
        return text(0, characterCount());
    }
    return QAccessibleWidget::text(kind);
}

// Offsets are document positions, the same count characterCount() uses. With no selection, or an
// index other than 0, both stay 0.
void TextPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
    const QTextCursor cursor = edit()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection()) {
        return;
    }
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
}

int TextPaneAccessible::selectionCount() const {
    return edit()->textCursor().hasSelection() ? 1 : 0;
}

void TextPaneAccessible::addSelection(int startOffset, int endOffset) {
    // The widget holds a single selection, so adding one replaces what was selected.
    setSelection(0, startOffset, endOffset);
}

void TextPaneAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0) {
        return;
    }
    QTextCursor cursor = edit()->textCursor();
    cursor.clearSelection();
    // textCursor() gives a copy; the widget changes only when the copy is set back.
    edit()->setTextCursor(cursor);
}

void TextPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) {
        return;
    }
    QTextCursor cursor = edit()->textCursor();
    const int last = characterCount();
    // The first call places the anchor and the second moves only the position. With 10 characters,
    // offsets 4 and 50 select 4 to 10.
    cursor.setPosition(std::clamp(startOffset, 0, last));
    cursor.setPosition(std::clamp(endOffset, 0, last), QTextCursor::KeepAnchor);
    edit()->setTextCursor(cursor);
}

int TextPaneAccessible::cursorPosition() const {
    return edit()->textCursor().position();
}

void TextPaneAccessible::setCursorPosition(int position) {
    QTextCursor cursor = edit()->textCursor();
    // The anchor moves along with the position, so a selection the widget had is dropped.
    cursor.setPosition(std::clamp(position, 0, characterCount()));
    edit()->setTextCursor(cursor);
}

// A negative end means the end of the text. Each separator is replaced by one line feed, so
// offsets into the result still match document positions: "ab", U+2028, "cd" reads as "ab\ncd",
// with "c" at 3 in both.
QString TextPaneAccessible::text(int startOffset, int endOffset) const {
    const int last = characterCount();
    QTextCursor cursor(edit()->document());
    cursor.setPosition(std::clamp(startOffset, 0, last));
    cursor.setPosition(std::clamp(endOffset < 0 ? last : endOffset, 0, last),
                       QTextCursor::KeepAnchor);
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, u'\n');
    selected.replace(QChar::LineSeparator, u'\n');
    return selected;
}

// The last cursor position equals the number of characters, with each separator between lines or
// blocks counted as one: blocks "ab" and "cd" give 5.
int TextPaneAccessible::characterCount() const {
    QTextCursor cursor(edit()->document());
    cursor.movePosition(QTextCursor::End);
    return cursor.position();
}

QRect TextPaneAccessible::characterRect(int offset) const {
    if (offset < 0 || offset >= characterCount()) {
        return {};
    }
    QTextCursor cursor(edit()->document());
    cursor.setPosition(offset);
    QRect rectangle = edit()->cursorRect(cursor);
    const QChar character = edit()->document()->characterAt(offset);
    // A cursor's rectangle says nothing of the character's width, so the font supplies it; at
    // least 1 keeps the rectangle from being empty where a character has no advance.
    rectangle.setWidth(std::max(1, QFontMetrics(edit()->font()).horizontalAdvance(character)));
    // cursorRect() answers in viewport coordinates, while accessibility clients expect screen
    // ones.
    rectangle.moveTo(edit()->viewport()->mapToGlobal(rectangle.topLeft()));
    return rectangle;
}

int TextPaneAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint inViewport = edit()->viewport()->mapFromGlobal(point);
    // Checked first because cursorForPosition() gives a position even for a point away from the
    // text.
    if (!edit()->viewport()->rect().contains(inViewport)) {
        return -1;
    }
    return edit()->cursorForPosition(inViewport).position();
}

void TextPaneAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // The end first, then the start: both come into view when they fit.
    const int last = characterCount();
    QTextCursor cursor = edit()->textCursor();
    cursor.setPosition(std::clamp(endIndex, 0, last));
    // ensureCursorVisible() follows the widget's own cursor, so that one has to move; it ends at
    // the start offset with nothing selected.
    edit()->setTextCursor(cursor);
    edit()->ensureCursorVisible();
    cursor.setPosition(std::clamp(startIndex, 0, last));
    edit()->setTextCursor(cursor);
    edit()->ensureCursorVisible();
}

QString TextPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // One look throughout: the text carries no attributes of its own.
    static_cast<void>(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

} // namespace toolkit
