// Building a form from a .ui layout, looking up its controls, and binding actions to them.
#include "Form.h"

#include "LayoutCheck.h"
#include "ListBrowser.h"
#include "Quoting.h"
#include "TextPane.h"
#include "UiLock.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <QStringList>
#include <QtGlobal>
#include <QtUiTools/QUiLoader>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

namespace toolkit {

namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string describeLayout(std::string_view resourceName, std::string_view origin) {
    return "layout resource " + inQuotes(resourceName) + " (" + std::string(origin) + ")";
}

// Runs an action the way every activation runs it: on the GUI thread, under uiLock. An
// exception must not unwind through Qt's event dispatch, which does not support it.
void runAction(Form& form, const Action& action) {
    std::scoped_lock lock(uiLock());
    try {
        action(form);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "toolkit: an action failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "toolkit: an action failed\n");
    }
}

// A layout loader that knows the standard widgets only. The loader's constructor loads every
// designer plugin under the library paths, and the one Qt ships pulls in Qt Quick and QML: about
// 6 ms of a start-up that shows none of their widgets. The paths are hidden from it meanwhile.
std::unique_ptr<QUiLoader> newLoaderWithoutPlugins() {
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    auto loader = std::make_unique<QUiLoader>();
    QCoreApplication::setLibraryPaths(libraryPaths);
    return loader;
}

// Holds back the warnings Qt logs on this thread while it exists, so that a rejected layout is
// reported once, in the LayoutError, rather than also as loader warnings on standard error.
// Messages from other threads pass on untouched. One at a time, on the GUI thread.
class CapturedWarnings {
public:
    explicit CapturedWarnings(std::vector<QString>& into) : into_(into) {
        active_.store(this);
        previous_.store(qInstallMessageHandler(&CapturedWarnings::handle));
    }
    ~CapturedWarnings() {
        qInstallMessageHandler(previous_.exchange(nullptr));
        active_.store(nullptr);
    }
    CapturedWarnings(const CapturedWarnings&) = delete;
    CapturedWarnings& operator=(const CapturedWarnings&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        CapturedWarnings* capture = active_.load();
        if (capture != nullptr && capture->thread_ == std::this_thread::get_id() &&
            type == QtWarningMsg) {
            capture->into_.push_back(message);
            return;
        }
        if (QtMessageHandler previous = previous_.load()) {
            previous(type, context, message);
            return;
        }
        // Only in the instant between installing this handler and learning the one before it.
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }

    static inline std::atomic<CapturedWarnings*> active_{nullptr};
    static inline std::atomic<QtMessageHandler> previous_{nullptr};
    std::vector<QString>& into_;
    const std::thread::id thread_ = std::this_thread::get_id();
};

std::vector<int> selectedRows(const QListWidget& list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list.selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Holds the action of one control and turns user input on it into runs of the action. A child
// of the control, so it goes with it.
class ActivationHook : public QObject {
public:
    static constexpr const char* name = "toolkit-activation-hook";

    ActivationHook(QWidget* control, Form& form, Action action)
        : QObject(control), form_(form), action_(std::move(action)) {
        setObjectName(QLatin1String(name));
    }

    void setAction(Action action) { action_ = std::move(action); }
    void run() {
        // A copy, so that an action which attaches a new one to its own control keeps running.
        const Action action = action_;
        runAction(form_, action);
    }

protected:
    // Keyboard moves of a list browser's selection. The list handles the key right here, so the
    // selection before and after the key can be compared at once; programmatic changes come
    // through no key event and so never count. The event is then reported as handled, but Qt
    // still passes a key the list ignored on to its parent.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* list = qobject_cast<QListWidget*>(watched);
        if (list == nullptr || event->type() != QEvent::KeyPress) {
            return false;
        }
        const std::vector<int> before = selectedRows(*list);
        QPointer<QListWidget> alive(list);
        static_cast<QObject*>(list)->event(event);
        if (alive.isNull() || selectedRows(*list) == before) {
            return true;
        }
        run();
        return true;
    }

private:
    Form& form_;
    Action action_;
};

ActivationHook* existingHook(QWidget* control) {
    return control->findChild<ActivationHook*>(QLatin1String(ActivationHook::name),
                                               Qt::FindDirectChildrenOnly);
}

void hookButton(QAbstractButton* button, ActivationHook* hook) {
    QObject::connect(button, &QAbstractButton::clicked, hook, [hook] { hook->run(); });
}

void hookListBrowser(QListWidget* list, ActivationHook* hook) {
    // clicked comes once per click released on the cell it was pressed on, whether or not that
    // cell was already selected; the selection signals would miss the latter and double the
    // former.
    QObject::connect(list, &QAbstractItemView::clicked, hook, [hook] { hook->run(); });
    list->installEventFilter(hook);
}

} // namespace

Form::Form(QWidget* root, std::string resourceName, std::string origin)
    : Element(root, Ownership::Owned), resourceName_(std::move(resourceName)),
      origin_(std::move(origin)) {}

// The handles are borrowed; the root widget, deleted by Element, takes the controls with it.
Form::~Form() = default;

std::string Form::describe() const {
    return describeLayout(resourceName_, origin_);
}

QWidget* Form::findControl(std::string_view controlName, const char* kindName,
                           const char* className) {
    QWidget* root = widget();
    if (root == nullptr) {
        throw LayoutError(describe() + ": the form is gone, so it has no " + kindName + " " +
                          inQuotes(controlName));
    }
    const QString name = toQString(controlName);
    QWidget* control = root->objectName() == name ? root : root->findChild<QWidget*>(name);
    if (control == nullptr) {
        throw LayoutError(describe() + ": no control named " + inQuotes(controlName) + " (a " +
                          kindName + " was expected)");
    }
    if (!control->inherits(className)) {
        throw LayoutError(describe() + ": control " + inQuotes(controlName) + " is a " +
                          control->metaObject()->className() + ", not a " + kindName + " (" +
                          className + ")");
    }
    return control;
}

ListBrowser& Form::listBrowser(std::string_view controlName) {
    if (auto found = browsers_.find(controlName); found != browsers_.end()) {
        return *found->second;
    }
    QWidget* control = findControl(controlName, "list browser", "QListWidget");
    auto browser = std::make_unique<ListBrowser>(control);
    return *browsers_.emplace(std::string(controlName), std::move(browser)).first->second;
}

TextPane& Form::textPane(std::string_view controlName) {
    if (auto found = textPanes_.find(controlName); found != textPanes_.end()) {
        return *found->second;
    }
    QWidget* control = findControl(controlName, "text pane", "QPlainTextEdit");
    auto pane = std::make_unique<TextPane>(control);
    return *textPanes_.emplace(std::string(controlName), std::move(pane)).first->second;
}

std::string Form::buttonLabel(std::string_view controlName) {
    auto* button =
        static_cast<QAbstractButton*>(findControl(controlName, "button", "QAbstractButton"));
    return button->text().toStdString();
}

std::unique_ptr<Form> loadForm(std::string_view name, const ResourcePath& path) {
    Resource resource = path.find(name, largestLayoutBytes);
    // The loader would recurse as deep as the layout nests, build every widget in it and open
    // any file it names: checked first, and cheaply.
    std::string checked;
    try {
        checked = checkLayout(resource.text, resource.directory);
    } catch (const LayoutError& problem) {
        throw LayoutError(describeLayout(name, resource.origin) +
                          " is not a usable layout: " + problem.what());
    }
    QByteArray bytes(checked.data(), static_cast<qsizetype>(checked.size()));
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        throw LayoutError(describeLayout(name, resource.origin) + ": cannot read its text");
    }
    const std::unique_ptr<QUiLoader> loader = newLoaderWithoutPlugins();
    std::unique_ptr<QWidget> root;
    std::vector<QString> warnings;
    {
        CapturedWarnings capture(warnings);
        root.reset(loader->load(&buffer, nullptr));
    }
    if (root == nullptr) {
        // The loader's warnings say what its error string says; the error carries it alone.
        std::string reason = loader->errorString().toStdString();
        if (reason.empty()) {
            reason = "no widget in it";
        }
        throw LayoutError(describeLayout(name, resource.origin) +
                          " is not a usable layout: " + reason);
    }
    // A layout that loads with complaints (an unknown property, say) is used; the complaints
    // still go out, to whoever handles Qt's messages.
    for (const QString& warning : warnings) {
        qWarning("%s", qPrintable(warning));
    }
    auto form =
        std::unique_ptr<Form>(new Form(root.get(), std::string(name), std::move(resource.origin)));
    // The form owns the widget from here on.
    static_cast<void>(root.release());
    return form;
}

void attachAction(Form& form, std::string_view controlName, Action action) {
    QWidget* root = form.widget();
    QWidget* control = nullptr;
    if (root != nullptr) {
        const QString name = toQString(controlName);
        control = root->objectName() == name ? root : root->findChild<QWidget*>(name);
    }
    auto* button = qobject_cast<QAbstractButton*>(control);
    auto* list = qobject_cast<QListWidget*>(control);
    if (button == nullptr && list == nullptr) {
        if (control == nullptr) {
            // Throws the lookup's own message for a missing control.
            form.findControl(controlName, "button or list browser", "QWidget");
        }
        throw LayoutError(form.describe() + ": control " + inQuotes(controlName) + " is a " +
                          control->metaObject()->className() +
                          ", not a button or list browser, so no action can be attached to it");
    }
    if (ActivationHook* hook = existingHook(control)) {
        hook->setAction(std::move(action));
        return;
    }
    auto* hook = new ActivationHook(control, form, std::move(action));
    if (button != nullptr) {
        hookButton(button, hook);
    } else {
        hookListBrowser(list, hook);
    }
}

void attachShortcut(Form& form, std::string_view controlName, std::string_view keySequence,
                    Element* otherWindow) {
    auto* button =
        static_cast<QAbstractButton*>(form.findControl(controlName, "button", "QAbstractButton"));
    const QKeySequence keys =
        QKeySequence::fromString(toQString(keySequence), QKeySequence::PortableText);
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) {
        throw LayoutError(form.describe() + ": cannot bind " + inQuotes(keySequence) +
                          " to button " + inQuotes(controlName) + ": not a key sequence");
    }
    QWidget* windows[] = {form.widget(), otherWindow != nullptr ? otherWindow->widget() : nullptr};
    for (QWidget* window : windows) {
        if (window == nullptr) {
            continue;
        }
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        // click() emits what a press emits, so whatever the button runs runs the same way; the
        // button as context drops the binding should the button go first.
        QObject::connect(shortcut, &QShortcut::activated, button, [button] { button->click(); });
    }
}

ListBrowser& elementListBrowser(Form& form, std::string_view controlName) {
    return form.listBrowser(controlName);
}

TextPane& elementTextPane(Form& form, std::string_view controlName) {
    return form.textPane(controlName);
}

} // namespace toolkit
