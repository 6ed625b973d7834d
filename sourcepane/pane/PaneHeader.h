// The one-line header above a pane's text: the file name in bold, then where the pane stands.
#pragma once

#include <QString>
#include <QWidget>

namespace sourcepane {

// One line above the text: the file name in bold, then the rest of the pane's header text, each
// shortened with an ellipsis when the pane is too narrow. The pane's widget puts it in its top
// margin, so it never scrolls. GUI thread only.
class PaneHeader : public QWidget {
public:
    explicit PaneHeader(QWidget* parent);

    // `text` starts with `fileName` when a file name is known, as the pane writes it; the rest
    // follows in the regular font. Repaints only when something changed.
    void setText(const QString& fileName, const QString& text);

    // The height of one line of its font, with the padding and the rule below it.
    int naturalHeight() const;
    // The same for a header in `font`.
    static int heightFor(const QFont& font);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fileName_;
    QString rest_;
};

} // namespace sourcepane
