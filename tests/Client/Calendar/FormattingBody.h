#pragma once
// A body that can format, standing in for the HTML editor in the editors' tests.
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Composer/ComposerFormattingBar.h"

#include <QStringList>
#include <QTextEdit>

// A body that can format, standing in for the HTML editor: it keeps the bar's commands.
class FormattingBody final : public QTextEdit, public IAppointmentBody
{
public:
    explicit FormattingBody(QWidget* parent) : QTextEdit(parent) {}
    QWidget* widget() override { return this; }
    void load(int32_t textType, const QString&, const QString&) override { m_html = textType == 2; }
    bool isFormatHtml() const override { return m_html; }
    void take(std::function<void(ComposerBodyText)> done) override
    {
        ComposerBodyText body = composerBodyForSend(1, false, {}, toPlainText());
        body.lost = lost;
        done(std::move(body));
    }
    void insertText(const QString& text, bool) override { insertPlainText(text); }
    bool insertImage(const QString&) override { return false; }
    void takeFocus(int) override { setFocus(); }
    bool hasFocusWithin() const override { return hasFocus(); }
    void setFormattingEnabled(bool on) override { formatting = on; }
    bool attachFormattingBar(CComposerFormattingBar* bar) override
    {
        QObject::connect(bar, &CComposerFormattingBar::commandChosen, this, [this](const QString& c) { commands << c; });
        return true;
    }
    bool hasMargin() const override { return false; }
    void toggleEditMargin() override {}
    QStringList commands;
    bool formatting = false;
    // The text went with the editor's view (its renderer process ended).
    bool lost = false;

private:
    bool m_html = false;
};

