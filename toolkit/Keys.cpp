// Window-wide key bindings: shortcuts that press a button, and keys that run a guarded handler.
#include "Keys.h"

#include "ActionGuard.h"
#include "Button.h"
#include "Quoting.h"
#include "StringConversion.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>
#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace toolkit {

namespace {

QKeySequence parseKeys(std::string_view keySequence) {
    const QKeySequence keys =
        QKeySequence::fromString(toQString(keySequence), QKeySequence::PortableText);
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) {
        throw std::invalid_argument("not a key sequence: " + std::string(keySequence));
    }
    return keys;
}

// A shortcut on the window of `window`, or null once that widget is gone.
QShortcut* newShortcut(const QKeySequence& keys, Element& window) {
    QWidget* widget = window.widget();
    if (widget == nullptr) {
        return nullptr;
    }
    auto* shortcut = new QShortcut(keys, widget);
    shortcut->setContext(Qt::WindowShortcut);
    return shortcut;
}

} // namespace

void attachShortcut(Button& button, std::string_view keySequence, Element& window) {
    const QKeySequence keys = parseKeys(keySequence);
    auto* pushButton = qobject_cast<QAbstractButton*>(button.widget());
    if (pushButton == nullptr) {
        return;
    }
    QShortcut* shortcut = newShortcut(keys, window);
    if (shortcut == nullptr) {
        return;
    }
    // click() emits what a press emits, so whatever the button runs runs the same way; the
    // button as context drops the binding should the button go first.
    QObject::connect(shortcut, &QShortcut::activated, pushButton,
                     [pushButton] { pushButton->click(); });
}

void attachKeys(Element& window, std::string_view keySequence, std::function<void()> handler) {
    const QKeySequence keys = parseKeys(keySequence);
    QShortcut* shortcut = newShortcut(keys, window);
    if (shortcut == nullptr) {
        return;
    }
    QObject::connect(
        shortcut, &QShortcut::activated, shortcut,
        [handler = std::move(handler), action = "the action of the keys " + inQuotes(keySequence)] {
            runGuarded(action, handler);
        });
}

} // namespace toolkit
