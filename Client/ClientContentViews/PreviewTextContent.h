#pragma once
// The body view of the reading pane for mails, SMS, links, appointments and tasks. The web view that
// shows HTML bodies lives in the web library, which installs a factory here; without one (programs
// and tests without the web engine) the pane shows bodies as plain text.
#include "Client/ClientContentViews/ContentDisplayBase.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <functional>

class CMessageEditActions;

class IPreviewTextContent
{
public:
    using Done = std::function<void()>;
    // Answers a "cid:" picture of the shown body: the whole URL, and where its bytes go (once).
    using CidReader = std::function<void(const QString& url, std::function<void(QByteArray)> reply)>;

    virtual ~IPreviewTextContent() = default;
    virtual CContentDisplayBase* view() = 0;
    virtual void setMessageEditDelegate(CMessageEditActions* delegate) = 0;
    virtual void setCidReader(CidReader reader) = 0;
    // `done` runs once the body is on screen.
    virtual void loadPlainText(const QString& text, Done done) = 0;
    virtual void loadHtmlText(const QString& html, Done done) = 0;
    virtual void loadUrl(const QString& address, Done done) = 0;
    virtual void clearBody(Done done) = 0;
    // What the view shows as text (for the pane's own readers: tests, quoting).
    virtual QString shownText() const = 0;
    // The body as the user may have written it: whether it is HTML, and its text (once).
    using EditedDone = std::function<void(bool html, const QString& text)>;
    virtual void editedText(EditedDone done) = 0;
    // The selection (once): whether the view shows HTML, the selection in that form, and as plain text.
    using SelectionDone = std::function<void(bool html, const QString& text, const QString& plain)>;
    virtual void selectedText(SelectionDone done) { done(false, QString(), QString()); }
};

using PreviewTextContentFactory = std::function<IPreviewTextContent*(QWidget* parent, bool editing)>;
// The installed factory; empty: the plain-text view.
PreviewTextContentFactory& InstalledPreviewTextContent();
// A plain body is read in a fixed font at the size of the lists' rows.
QFont PreviewPlainTextFont();
// The plain-text view (an HTML body is shown as its text).
IPreviewTextContent* NewPlainPreviewTextContent(QWidget* parent, bool editing);
