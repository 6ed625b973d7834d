// The save dialog, shown after the action that asked for it, outside uiLock.
#include "FileQuestion.h"

#include "ActionGuard.h"
#include "StringConversion.h"

#include <QFile>
#include <QFileDialog>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace toolkit {

void askWhereToSave(const Element& parent, SaveQuestion question, SaveAnswer answer) {
    QWidget* widget = parent.widget();
    if (widget == nullptr) {
        return;
    }
    // Posted to the widget: the action (and its hold on uiLock) is over when it runs, and Qt drops
    // it should the widget go first.
    QMetaObject::invokeMethod(
        widget,
        [widget, question = std::move(question), answer = std::move(answer)] {
            QPointer<QWidget> window = widget->window();
            const QString chosen = QFileDialog::getSaveFileName(
                window, toQString(question.title), toQString(question.suggestedPath),
                toQString(question.nameFilter), nullptr, QFileDialog::DontUseNativeDialog);
            // The window that asked takes the keyboard back, as a window manager would give it
            // back; without one, no window would be active once the dialog has gone.
            if (window) {
                window->activateWindow();
            }
            std::optional<std::string> path;
            if (!chosen.isEmpty()) {
                // The file system's own bytes for the name, whatever the locale.
                path = QFile::encodeName(chosen).toStdString();
            }
            runGuarded("the answer to \"" + question.title + "\"",
                       [&answer, &path] { answer(path); });
        },
        Qt::QueuedConnection);
}

} // namespace toolkit
