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

class Button;
class Form;
class Label;
class ListBrowser;
class TextPane;

// What runs when a control is activated; it receives the form that holds the control.
using Action = std::function<void(Form&)>;

// The top-level widget built from a layout (a Qt Designer .ui text) and the controls in it,
// looked up by their object names. Control kinds: a button is any QAbstractButton, a check box a
// QCheckBox (handled as a Button), a list browser a QListWidget, a text pane a QPlainTextEdit, a
// label a QLabel.
class Form : public Element {
public:
    ~Form() override;

    // The origin of the layout text ("built-in" or the file's path), for messages.
    const std::string& origin() const { return origin_; }
    const std::string& resourceName() const { return resourceName_; }

    // Typed handles on the control named `controlName`, made on first use and kept as long as
    // the form. Throw LayoutError naming the resource and the control when no control has that
    // name, when more than one has it, or when it is of another kind. The first lookup of a
    // name costs a search of the form's widgets. GUI thread only; a handle, once got, may be
    // used as its own class allows.
    Button& button(std::string_view controlName);
    ListBrowser& listBrowser(std::string_view controlName);
    TextPane& textPane(std::string_view controlName);

    // The same for a control a layout may leave out: null when no control has that name. A
    // name that more than one control has, or a control of another kind, is a LayoutError as
    // above.
    Button* optionalButton(std::string_view controlName);
    Button* optionalCheckBox(std::string_view controlName);
    Label* optionalLabel(std::string_view controlName);

private:
    friend std::unique_ptr<Form> loadForm(std::string_view, const ResourcePath&);
    Form(QWidget* root, std::string resourceName, std::string origin);

    template <typename Handle>
    using Handles = std::map<std::string, std::unique_ptr<Handle>, std::less<>>;

    // Whether a layout must hold a control.
    enum class Presence { Required, Optional };

    // The one control named `controlName`, which inherits `className`; null when there is none
    // and it is Optional; throws LayoutError otherwise.
    QWidget* findControl(std::string_view controlName, const char* kindName, const char* className,
                         Presence presence);
    // The handle kept in `handles` for `controlName`, made from findControl on first use; null
    // for an Optional control the layout lacks.
    template <typename Handle>
    Handle* handleOf(Handles<Handle>& handles, std::string_view controlName, const char* kindName,
                     const char* className, Presence presence);
    // "layout resource NAME (ORIGIN)", the start of every error message about this form.
    std::string describe() const;

    std::string resourceName_;
    std::string origin_;
    Handles<Button> buttons_;
    Handles<ListBrowser> browsers_;
    Handles<TextPane> textPanes_;
    Handles<Label> labels_;
};

// Builds the form described by the resource `name`, taken from the first place of `path` that
// holds it. Throws LayoutError when no place holds it, it cannot be read, it fails the checks of
// checkLayout (its size and shape, the files it names), or the layout loader rejects it. Costs
// one file read, one pass over the text and one widget tree construction. GUI thread only.
std::unique_ptr<Form> loadForm(std::string_view name, const ResourcePath& path);

// Runs `action` with `form` each time the button is pressed (also through a shortcut, see
// attachShortcut), or each time the user picks a cell of the browser: a mouse gesture picks
// once, on the release of its last button, when it changed the selection (a press on another
// cell, a drag across cells) or ends on a cell (a click, also on the cell already selected, but
// not the second click of a double click); a key that moves the selection picks once.
// A button with the keyboard focus takes Space and Enter (Return, or Enter on the keypad)
// before any key bound on its window: they press that button. A button that can be checked
// runs it once for each toggle the user makes (a click, or an assistive technology's Toggle).
// Programmatic changes never run the action. The action runs on the event thread through
// runGuarded: with uiLock held, and an exception it throws reported as a failure of `the action of
// the "NAME" button` (or browser). Attaching to the same control again replaces its action. `form`
// must be the form that holds the control. GUI thread only.
void attachAction(Form& form, Button& button, Action action);
void attachAction(Form& form, ListBrowser& browser, Action action);

} // namespace toolkit
