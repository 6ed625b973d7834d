// Building a form from a .ui layout, looking up its controls, and binding actions to them.
#include "Form.h"

#include "ActionGuard.h"
#include "Button.h"
#include "Label.h"
#include "LayoutCheck.h"
#include "ListBrowser.h"
#include "ListBrowserView.h"
#include "Quoting.h"
#include "StringConversion.h"
#include "TextPane.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QtGlobal>
#include <QtUiTools/QUiLoader>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace toolkit {

namespace {

std::string describeLayout(std::string_view resourceName, std::string_view origin) {
    return "layout resource " + inQuotes(resourceName) + " (" + std::string(origin) + ")";
}

// A layout loader that knows the standard widgets only. The loader's constructor loads every
// designer plugin under the library paths, and the one Qt ships pulls in Qt Quick and QML: about
// 6 ms of a start-up that shows none of their widgets. The paths are hidden from it meanwhile.
// It makes each QListWidget a ListBrowserView, a list view over the program's own list of texts.
class FormLoader : public QUiLoader {
public:
    QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
        if (className != QLatin1String(QListWidget::staticMetaObject.className())) {
            return QUiLoader::createWidget(className, parent, name);
        }
        auto* view = new ListBrowserView(parent);
        view->setObjectName(name);
        return view;
    }
};

// The class the loader makes for a layout's `className`.
const char* classMadeFor(const char* className) {
    if (std::string_view(className) == QListWidget::staticMetaObject.className()) {
        return ListBrowserView::staticMetaObject.className();
    }
    return className;
}

// The class a layout names for `control`: what the loader made it from.
const char* layoutClassOf(const QWidget& control) {
    if (qobject_cast<const ListBrowserView*>(&control) != nullptr) {
        return QListWidget::staticMetaObject.className();
    }
    return control.metaObject()->className();
}

std::unique_ptr<QUiLoader> newLoaderWithoutPlugins() {
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({});
    std::unique_ptr<QUiLoader> loader = std::make_unique<FormLoader>();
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

std::vector<int> selectedRows(const QListView& list) {
    std::vector<int> rows;
    for (const QModelIndex& index : list.selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool isMouseButtonEvent(const QEvent& event) {
    return event.type() == QEvent::MouseButtonPress ||
           event.type() == QEvent::MouseButtonDblClick ||
           event.type() == QEvent::MouseButtonRelease;
}

// Holds the action of one control and turns user input on it into runs of the action. A child
// of the control, so it goes with it.
class ActivationHook : public QObject {
public:
    static constexpr const char* name = "toolkit-activation-hook";

    ActivationHook(QWidget* control, Form& form, Action action, std::string description)
        : QObject(control), form_(form), action_(std::move(action)),
          description_(std::move(description)) {
        setObjectName(QLatin1String(name));
    }

    void setAction(Action action) { action_ = std::move(action); }

    // A button's toggle, then the click that may have made it: one run for both.
    void runToggle() {
        clickToggled_ = true;
        run();
    }
    void runClick() {
        if (std::exchange(clickToggled_, false)) {
            return;
        }
        run();
    }
    // A toggle with no click after it leaves the mark behind; a new press starts afresh.
    void forgetToggle() { clickToggled_ = false; }

    void run() {
        // A copy, so that an action which attaches a new one to its own control keeps running.
        const Action action = action_;
        runGuarded(description_, [&] { action(form_); });
    }

    // Watches the keys of the list browser this hook belongs to and its viewport's mouse
    // buttons.
    void watchList(QListView& list) {
        list.installEventFilter(this);
        list.viewport()->installEventFilter(this);
    }

    // Watches the keys of the button this hook belongs to.
    void watchButton(QAbstractButton& button) { button.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (auto* button = qobject_cast<QAbstractButton*>(parent())) {
            return watched == button && handleButtonKey(*button, *event);
        }
        // Asked of the parent at each event: while the list is being destroyed it is no longer a
        // list, and its viewport still gets events.
        auto* list = qobject_cast<QListView*>(parent());
        if (list == nullptr) {
            return false;
        }
        if (watched == list && event->type() == QEvent::KeyPress) {
            return handleKey(*list, event);
        }
        if (watched == list->viewport() && isMouseButtonEvent(*event)) {
            return handleMouseButton(*list, static_cast<QMouseEvent*>(event));
        }
        return false;
    }

private:
    // A focused button takes Space and Enter, so that they press the button the user sees
    // focused rather than whatever its window binds them to. Before a key goes to the focused
    // widget, Qt offers it as a shortcut override; accepted, it is not taken for a window-wide
    // shortcut. Space then presses the button as Qt's buttons do (down on the key, clicked on
    // its release); Enter, which a Qt button takes only as a dialog's default, is made a click
    // here.
    static bool handleButtonKey(QAbstractButton& button, QEvent& event) {
        const bool isOverride = event.type() == QEvent::ShortcutOverride;
        if (!isOverride && event.type() != QEvent::KeyPress) {
            return false;
        }
        auto& key = static_cast<QKeyEvent&>(event);
        if (!isButtonKey(key)) {
            return false;
        }
        if (isOverride) {
            key.accept();
            return true;
        }
        if (key.key() == Qt::Key_Space) {
            return false;
        }
        if (!key.isAutoRepeat()) {
            button.click();
        }
        return true;
    }

    static bool isButtonKey(const QKeyEvent& key) {
        const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier) {
            return false;
        }
        return key.key() == Qt::Key_Space || key.key() == Qt::Key_Return ||
               key.key() == Qt::Key_Enter;
    }

    // Keyboard moves of a list browser's selection. The list handles the key right here, so the
    // selection before and after the key can be compared at once; programmatic changes come
    // through no key event and so never count. The event is then reported as handled, but Qt
    // still passes a key the list ignored on to its parent.
    bool handleKey(QListView& list, QEvent* event) {
        const std::vector<int> before = selectedRows(list);
        QPointer<QListView> alive(&list);
        static_cast<QObject*>(&list)->event(event);
        if (alive.isNull() || selectedRows(list) == before) {
            return true;
        }
        run();
        return true;
    }

    // A mouse gesture runs from the first button pressed on the viewport to the release of the
    // last. The list moves its selection on the press and on every row the pointer crosses, so
    // the pick waits for the release: it runs once then, when the selection is not what it was
    // before the press (a drag, or a press on another cell), or when the release is on a cell
    // (a click, which restarts even the selected procedure). A double click's second click
    // picks nothing more.
    bool handleMouseButton(QListView& list, QMouseEvent* event) {
        if (event->type() != QEvent::MouseButtonRelease) {
            if (!gestureStart_) {
                gestureStart_ = selectedRows(list);
                gestureHasDoubleClick_ = false;
            }
            gestureHasDoubleClick_ |= event->type() == QEvent::MouseButtonDblClick;
            return false;
        }
        if (redelivering_) {
            return false;
        }
        // The list must have handled the release before the selection is read, and no signal
        // tells when it has, so the release is delivered to it from here, passing this filter
        // by. Delivered, the event goes no further.
        // The hook is the list's child: while it lives, so does the list.
        QPointer<ActivationHook> alive(this);
        redelivering_ = true;
        QCoreApplication::sendEvent(list.viewport(), event);
        if (alive.isNull()) {
            return true;
        }
        redelivering_ = false;
        event->accept();
        if (event->buttons() != Qt::NoButton || !gestureStart_) {
            return true;
        }
        const bool selectionChanged = selectedRows(list) != *gestureStart_;
        const bool clickedACell =
            list.indexAt(event->position().toPoint()).isValid() && !gestureHasDoubleClick_;
        gestureStart_.reset();
        if (selectionChanged || clickedACell) {
            run();
        }
        return true;
    }

    Form& form_;
    Action action_;
    std::string description_;
    // The button's last toggle ran the action, and the click that made it, if any, is to come.
    bool clickToggled_ = false;
    // The selection when the mouse gesture under way began; nothing between gestures.
    std::optional<std::vector<int>> gestureStart_;
    bool gestureHasDoubleClick_ = false;
    bool redelivering_ = false;
};

ActivationHook* existingHook(QWidget* control) {
    return control->findChild<ActivationHook*>(QLatin1String(ActivationHook::name),
                                               Qt::FindDirectChildrenOnly);
}

// Gives the control's hook `action` when the control has one already, and says whether it had.
bool replacedAction(QWidget& control, Action& action) {
    ActivationHook* hook = existingHook(&control);
    if (hook == nullptr) {
        return false;
    }
    hook->setAction(std::move(action));
    return true;
}

// How a failure of the control's action is named: `the action of the "step" button`.
std::string describeAction(const QWidget& control, const char* kindName) {
    return "the action of the " + inQuotes(control.objectName().toStdString()) + " " + kindName;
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
                           const char* className, Presence presence) {
    QWidget* root = widget();
    if (root == nullptr) {
        throw LayoutError(describe() + ": the form is gone, so it has no " + kindName + " " +
                          inQuotes(controlName));
    }
    const QString name = toQString(controlName);
    QList<QWidget*> named = root->findChildren<QWidget*>(name);
    if (root->objectName() == name) {
        named.prepend(root);
    }
    if (named.isEmpty() && presence == Presence::Optional) {
        return nullptr;
    }
    if (named.isEmpty()) {
        throw LayoutError(describe() + ": no control named " + inQuotes(controlName) + " (a " +
                          kindName + " was expected)");
    }
    // Which of them the user means cannot be told, so none is taken.
    if (named.size() > 1) {
        throw LayoutError(describe() + ": " + std::to_string(named.size()) +
                          " controls are named " + inQuotes(controlName) + " (one " + kindName +
                          " was expected)");
    }
    QWidget* control = named.front();
    if (!control->inherits(classMadeFor(className))) {
        throw LayoutError(describe() + ": control " + inQuotes(controlName) + " is a " +
                          layoutClassOf(*control) + ", not a " + kindName + " (" + className + ")");
    }
    return control;
}

template <typename Handle>
Handle* Form::handleOf(Handles<Handle>& handles, std::string_view controlName, const char* kindName,
                       const char* className, Presence presence) {
    if (auto found = handles.find(controlName); found != handles.end()) {
        return found->second.get();
    }
    QWidget* control = findControl(controlName, kindName, className, presence);
    if (control == nullptr) {
        return nullptr;
    }
    auto handle = std::make_unique<Handle>(control);
    return handles.emplace(std::string(controlName), std::move(handle)).first->second.get();
}

Button& Form::button(std::string_view controlName) {
    return *handleOf(buttons_, controlName, "button", "QAbstractButton", Presence::Required);
}

ListBrowser& Form::listBrowser(std::string_view controlName) {
    return *handleOf(browsers_, controlName, "list browser", "QListWidget", Presence::Required);
}

TextPane& Form::textPane(std::string_view controlName) {
    return *handleOf(textPanes_, controlName, "text pane", "QPlainTextEdit", Presence::Required);
}

Button* Form::optionalButton(std::string_view controlName) {
    return handleOf(buttons_, controlName, "button", "QAbstractButton", Presence::Optional);
}

Button* Form::optionalCheckBox(std::string_view controlName) {
    return handleOf(buttons_, controlName, "check box", "QCheckBox", Presence::Optional);
}

Label* Form::optionalLabel(std::string_view controlName) {
    return handleOf(labels_, controlName, "label", "QLabel", Presence::Optional);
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

void attachAction(Form& form, Button& button, Action action) {
    auto* pushButton = qobject_cast<QAbstractButton*>(button.widget());
    if (pushButton == nullptr || replacedAction(*pushButton, action)) {
        return;
    }
    auto* hook = new ActivationHook(pushButton, form, std::move(action),
                                    describeAction(*pushButton, "button"));
    hook->watchButton(*pushButton);
    // A button that can be checked (Run, which looks pressed while it runs) is toggled by a
    // click before the click is told, and by an assistive technology's Toggle without a click
    // at all: a toggle the user made runs the action, and the click that made it runs nothing
    // more. Toggles the program makes come with the button's signals blocked.
    QObject::connect(pushButton, &QAbstractButton::toggled, hook, [hook] { hook->runToggle(); });
    QObject::connect(pushButton, &QAbstractButton::pressed, hook, [hook] { hook->forgetToggle(); });
    QObject::connect(pushButton, &QAbstractButton::clicked, hook, [hook] { hook->runClick(); });
}

void attachAction(Form& form, ListBrowser& browser, Action action) {
    auto* list = qobject_cast<QListView*>(browser.widget());
    if (list == nullptr || replacedAction(*list, action)) {
        return;
    }
    auto* hook =
        new ActivationHook(list, form, std::move(action), describeAction(*list, "browser"));
    hook->watchList(*list);
}

} // namespace toolkit
