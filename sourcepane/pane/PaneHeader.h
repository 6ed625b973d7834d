// The one-line header above a pane's text: the file name in bold, then where the pane stands.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace sourcepane {

// One line above the text: the file name in bold, then the rest of the pane's header text.
// When the pane is too narrow for all of it, what goes first is the end of the text (the lines,
// cut with an ellipsis), then the start of the file name as typed (its folders, cut from the
// left with an ellipsis), so the file's own name, the procedure and the step stay in view as
// long as they can; only then is the rest cut from the right. The pane's widget puts it in its
// top margin, so it never scrolls. GUI thread only.
class PaneHeader : public QWidget {
public:
    explicit PaneHeader(QWidget* parent);

    // `kept` starts with `fileName` when a file name is known, as the pane writes it, and runs
    // to the step; `rest` follows it (the region and its lines). Both but the name in the regular
    // font. Repaints only when something changed.
    void setText(const QString& fileName, const QString& kept, const QString& rest);

    // The whole text given, and what it shows at its width now: the name, the kept part and the
    // rest, each as elided.
    QString text() const { return fileName_ + kept_ + rest_; }
    struct Shown {
        QString fileName;
        QString kept;
        QString rest;
    };
    Shown shownAt(int width) const;

    // The height of one line of its font, with the padding and the rule below it.
    int naturalHeight() const;
    // The same for a header in `font`.
    static int heightFor(const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fileName_;
    QString kept_; // after the name
    QString rest_;
};

} // namespace sourcepane
