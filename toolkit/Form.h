// A controller form built from a layout resource, and the typed controls in it.
#pragma once

#include "Element.h"
#include "ResourcePath.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

class Form;
class ListBrowser;
class TextPane;

// What runs when a control is activated; it receives the form that holds the control.
using Action = std::function<void(Form&)>;

// The top-level widget built from a layout (a Qt Designer .ui text) and the controls in it,
// looked up by their object names. Control kinds: a button is any QAbstractButton, a list
// browser a QListWidget, a text pane a QPlainTextEdit.
class Form : public Element {
public:
    ~Form() override;

    // The origin of the layout text ("built-in" or the file's path), for messages.
    const std::string& origin() const { return origin_; }
    const std::string& resourceName() const { return resourceName_; }

    // Typed handles on the controls named `controlName`, made on first use and kept. Throw
    // LayoutError naming the resource and the control when it is missing or of another kind.
    // GUI thread only; a handle, once got, may be used as its own class allows.
    ListBrowser& listBrowser(std::string_view controlName);
    TextPane& textPane(std::string_view controlName);

    // Text of a button's label, for tests and checks. Throws LayoutError as above.
    std::string buttonLabel(std::string_view controlName);

private:
    friend std::unique_ptr<Form> loadForm(std::string_view, const ResourcePath&);
    friend void attachAction(Form&, std::string_view, Action);
    friend void attachShortcut(Form&, std::string_view, std::string_view, Element*);
    Form(QWidget* root, std::string resourceName, std::string origin);

    // The control named `controlName` that inherits `className`; throws LayoutError otherwise.
    QWidget* findControl(std::string_view controlName, const char* kindName, const char* className);
    // "layout resource NAME (ORIGIN)", the start of every error message about this form.
    std::string describe() const;

    std::string resourceName_;
    std::string origin_;
    std::map<std::string, std::unique_ptr<ListBrowser>, std::less<>> browsers_;
    std::map<std::string, std::unique_ptr<TextPane>, std::less<>> textPanes_;
};

// Builds the form described by the resource `name`, taken from the first place of `path` that
// holds it. Throws LayoutError when no place holds it, it cannot be read, it fails the checks of
// checkLayout (its size and shape, the files it names), or the layout loader rejects it. Costs
// one file read, one pass over the text and one widget tree construction. GUI thread only.
std::unique_ptr<Form> loadForm(std::string_view name, const ResourcePath& path);

// Runs `action` on the event thread, with uiLock held, each time the control is activated: a
// button press (or its keyboard shortcut), or a cell picked in a list browser (a click on a
// cell, also on the selected one, or the selection moved with the keyboard). Programmatic
// changes never run it. Attaching to the same control again replaces its action. An exception
// the action throws is reported on standard error and goes no further. Throws LayoutError when
// the form has no such button or browser.
void attachAction(Form& form, std::string_view controlName, Action action);

// Binds a key sequence (in Qt's portable text form, e.g. "Ctrl+R", "Space", "PgDown") on the
// form's window and on `otherWindow`, if given, to the activation of the named button: the
// same action runs, in the same way as a press (a disabled button does nothing). The keys work
// while that window is the active one. Throws LayoutError when the form has no such button or
// the keys do not parse.
void attachShortcut(Form& form, std::string_view controlName, std::string_view keySequence,
                    Element* otherWindow = nullptr);

// Typed lookups matching the control names of a form; these call the Form's own lookups.
ListBrowser& elementListBrowser(Form& form, std::string_view controlName);
TextPane& elementTextPane(Form& form, std::string_view controlName);

} // namespace toolkit
