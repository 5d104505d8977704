/*
 * Loads, stores and replaces the initials, kept as two profile strings of which a path that is not
 * empty wins over the text. load() reads the path first and the text only without one; a module's
 * subject comes later from a worker.
 */
#include "Client/Dialogs/UserInitials.h"

#include "Client/Account.h"
#include "Client/AccountSettings.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/items/CallConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace {

constexpr const char* kTextKey = "UserSignature";
constexpr const char* kPathKey = "UserSignaturePath";

}  // namespace

UserInitials UserInitials::load(CAccount& account, QObject* receiver, std::function<void(const QString&)> subjectFound)
{
    UserInitials initials;
    account.settings().getServerProfileString(kPathKey, QString(), initials.path);
    if (initials.path.isEmpty()) {
        account.settings().getServerProfileString(kTextKey, QString(), initials.text);
        return initials;
    }
    QThreadPool::globalInstance()->start([api = account.getApiAccount(), path = initials.path,
                                          guard = QPointer<QObject>(receiver), done = std::move(subjectFound)] {
        QString subject;
        // Without an API account the subject stays empty, and the callback still runs with it.
        if (api)
            RealPathToShowName(*api, path, subject);
        QMetaObject::invokeMethod(qApp, [guard, done, subject] {
            // Checked on the GUI thread, just before the call, as the receiver may have gone
            // during the lookup.
            if (guard && done)
                done(subject);
        }, Qt::QueuedConnection);
    });
    return initials;
}

void UserInitials::store(CAccount& account) const
{
    if (!path.isEmpty()) {
        account.settings().writeServerProfileString(kPathKey, path);
        return;
    }
    account.settings().writeServerProfileString(kTextKey, text);
    // The path has to be emptied: one left from an earlier module would make the next load()
    // ignore the text.
    account.settings().writeServerProfileString(kPathKey, QString());
}

TextModuleChooser& textModuleChooser()
{
    static TextModuleChooser chooser;
    return chooser;
}

bool chooseInitialsModule(UserInitials& initials, QWidget* parent)
{
    // Calling an empty std::function would throw.
    if (!textModuleChooser())
        return false;
    const std::optional<TextModuleChoice> choice = textModuleChooser()(parent);
    if (!choice)
        return false;
    initials.text = choice->subject;
    initials.path = choice->textFileName + QStringLiteral(".0tx");
    return true;
}
