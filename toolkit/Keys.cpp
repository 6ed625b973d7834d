// Window-wide key bindings that run a handler under the UI lock.
#include "Keys.h"

#include "UiLock.h"

#include <QKeySequence>
#include <QShortcut>
#include <QString>
#include <QWidget>
#include <mutex>
#include <stdexcept>
#include <string>

namespace toolkit {

void attachKeys(Element& window, std::string_view keySequence, std::function<void()> handler) {
    const QKeySequence keys = QKeySequence::fromString(
        QString::fromUtf8(keySequence.data(), static_cast<qsizetype>(keySequence.size())),
        QKeySequence::PortableText);
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) {
        throw std::invalid_argument("not a key sequence: " + std::string(keySequence));
    }
    QWidget* widget = window.widget();
    if (widget == nullptr) {
        return;
    }
    auto* shortcut = new QShortcut(keys, widget);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, widget, [handler = std::move(handler)] {
        std::scoped_lock lock(uiLock());
        handler();
    });
}

} // namespace toolkit
