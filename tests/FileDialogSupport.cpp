// Finding the save dialog and answering it from inside its own event loop.
#include "FileDialogSupport.h"

#include "toolkit/UiLock.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <string>
#include <utility>

namespace testsupport {

QFileDialog* shownFileDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

void respondToNextFileDialog(std::function<void(QFileDialog&)> respond, bool& uiLockWasFree) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, respond = std::move(respond), &uiLockWasFree] {
                         QFileDialog* dialog = shownFileDialog();
                         if (dialog == nullptr) {
                             return;
                         }
                         poll->stop();
                         poll->deleteLater();
                         uiLockWasFree = toolkit::uiLock().try_lock();
                         if (uiLockWasFree) {
                             toolkit::uiLock().unlock();
                         }
                         respond(*dialog);
                     });
    poll->start();
}

void chooseInFileDialog(QFileDialog& dialog, const std::string& path) {
    // As a user would: in the name field, select what is there, type the path, press Enter. A
    // dialog just shown still settles (it reads its folder on a thread of its own, then puts the
    // name it was opened with back in the field), so the field is given time to be filled first.
    auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
    if (field == nullptr) {
        dialog.selectFile(QString::fromStdString(path));
        static_cast<QDialog&>(dialog).accept();
        return;
    }
    QTest::qWait(100);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QString::fromStdString(path));
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace testsupport
