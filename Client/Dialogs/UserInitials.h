#pragma once
// The user's initials, which the message editor inserts: a plain text, or a text module chosen in
// their place (then the module's subject is shown and its path kept). Both are per-server profile
// strings of the session: "UserSignature" and "UserSignaturePath".
#include <QString>

#include <functional>
#include <optional>

class CAccount;
class QObject;
class QWidget;

struct UserInitials
{
    QString text;  // as shown
    QString path;  // the chosen text module's server path; empty for plain initials

    // A chosen text module is shown, not typed.
    bool readOnly() const { return !path.isEmpty(); }

    // The stored initials. For a text module only the path is known at once: its subject is looked
    // up on the server off the GUI thread and handed to `subjectFound` on the GUI thread while
    // `receiver` exists (empty when the item is not found; the path is kept).
    static UserInitials load(CAccount& account, QObject* receiver, std::function<void(const QString&)> subjectFound);
    // A chosen module stores its path and leaves the plain text as it was; plain initials store the
    // typed text (here: `text`) and an empty path.
    void store(CAccount& account) const;
};

// What the text-module chooser hands back: the module's subject and its item file (without ".0tx").
struct TextModuleChoice
{
    QString subject;
    QString textFileName;
};

// The message editor's text-module chooser, run modally without its add button; nothing when the
// user cancelled or chose nothing. Set by the part that offers it; without it no module can be chosen.
using TextModuleChooser = std::function<std::optional<TextModuleChoice>(QWidget* parent)>;
TextModuleChooser& textModuleChooser();

// Runs the chooser; a chosen module becomes the initials (subject shown, path "<file>.0tx").
bool chooseInitialsModule(UserInitials& initials, QWidget* parent);
