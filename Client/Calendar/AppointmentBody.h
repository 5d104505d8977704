#pragma once
// The body editor of the appointment editor. The HTML editor lives with the web views, which this
// folder must not link, so it is made by an installed factory; without one (tests without the web
// engine) a plain-text stand-in takes its place and still hands back an HTML body.
#include "Client/Composer/ComposerSend.h"

#include <QString>

#include <cstdint>
#include <functional>

class CComposerFormattingBar;
class QWidget;

class IAppointmentBody
{
public:
    virtual ~IAppointmentBody() = default;
    virtual QWidget* widget() = 0;

    // Shows the item's body (text type 1 plain, 2 HTML).
    virtual void load(int32_t textType, const QString& plain, const QString& html) = 0;
    virtual bool isFormatHtml() const = 0;
    // The edited body, once the editor answered.
    virtual void take(std::function<void(ComposerBodyText)> done) = 0;
    // A text module at the caret: HTML when `html`, else plain text.
    virtual void insertText(const QString& text, bool html) = 0;
    // A picture file placed in the text; false when this editor cannot show pictures.
    virtual bool insertImage(const QString& path) = 0;
    // Keyboard focus from the walk through the editor's views (direction 1 forward, -1 back).
    virtual void takeFocus(int direction) = 0;
    virtual bool hasFocusWithin() const = 0;
    virtual void setFormattingEnabled(bool on) = 0;
    // The bar's choices are run in this body, which shows it the caret's state while formatting is
    // on; false when this body cannot format (the bar is then not shown).
    virtual bool attachFormattingBar(CComposerFormattingBar* bar) = 0;
    // The right margin of a plain-text body: whether it is on, and switching it (an HTML body has
    // none and stays as it is).
    virtual bool hasMargin() const = 0;
    virtual void toggleEditMargin() = 0;

    // What the editor reports: a change by the user, and Tab (with its direction) leaving it.
    std::function<void()> onChanged;
    std::function<void(int direction)> onTabOut;
    // Files dropped on the body, for the attachment list.
    std::function<void(const QStringList& files)> onFilesDropped;

    using Factory = std::function<IAppointmentBody*(QWidget* parent)>;
    static Factory& factory();
    // The installed editor, or the plain stand-in.
    static IAppointmentBody* create(QWidget* parent);
};
