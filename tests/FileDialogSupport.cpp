// Finding the save dialog and answering it from inside its own event loop.
#include "FileDialogSupport.h"

#include "toolkit/UiLock.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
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
    constexpr int pollInterval = 10; // milliseconds
    // A dialog that never comes (the test fails on its own) leaves nothing polling behind it
    // that could answer a later dialog through this test's references.
    constexpr int pollsBeforeGivingUp = 2000;
    auto* poll = new QTimer;
    poll->setInterval(pollInterval);
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, respond = std::move(respond), &uiLockWasFree, polls = 0]() mutable {
                         QFileDialog* dialog = shownFileDialog();
                         if (dialog == nullptr && ++polls < pollsBeforeGivingUp) {
                             return;
                         }
                         poll->stop();
                         poll->deleteLater();
                         if (dialog == nullptr) {
                             return;
                         }
                         uiLockWasFree = toolkit::uiLock().try_lock();
                         if (uiLockWasFree) {
                             toolkit::uiLock().unlock();
                         }
                         respond(*dialog);
                     });
    poll->start();
}

void chooseToReplaceInFileDialog(QFileDialog& dialog, const std::string& path) {
    // The question is a message box of the dialog's own, whose loop runs inside the Save's key;
    // it is answered from inside that loop.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, polls = 0]() mutable {
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (question == nullptr && ++polls < 1000) {
            return;
        }
        poll->stop();
        poll->deleteLater();
        if (question != nullptr && question->button(QMessageBox::Yes) != nullptr) {
            question->button(QMessageBox::Yes)->click();
        }
    });
    poll->start();
    chooseInFileDialog(dialog, path);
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
