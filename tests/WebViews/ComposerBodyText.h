#pragma once
// The composer's body as the tests read and write it: its plain text once the engine has answered,
// and words typed into it as a user types them (a click into the body, then the keys).
#include "Client/Composer/Web/MessageViewEditor.h"
#include "Client/WebViews/ContentDisplayText.h"
#include "Client/WebViews/ContentEditorWebView.h"
#include "Toolkit/WaitFor.h"

#include <QString>
#include <QTest>

#include <optional>

// Empty when the engine did not answer within ten seconds.
inline QString composerBodyText(CMessageViewEditor& composer)
{
    std::optional<QString> text;
    composer.editorView()->getPlainText([&text](const QString& t) { text = t; });
    waitFor([&] { return text.has_value(); }, 10000);
    return text.value_or(QString());
}

// The widget of the body's web view that takes the keys.
inline QWidget* composerBodyKeys(CMessageViewEditor& composer)
{
    CContentEditorWebView* web = composer.editorView()->webView();
    return web->focusProxy() ? web->focusProxy() : web;
}

// True once the body holds the typed words.
inline bool typeIntoComposerBody(CMessageViewEditor& composer, const QString& words)
{
    composer.editorView()->webView()->setFocus();
    QWidget* keys = composerBodyKeys(composer);
    QTest::mouseClick(keys, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    spinFor(200);
    QTest::keyClicks(keys, words);
    return waitFor([&] { return composerBodyText(composer).contains(words); }, 10000);
}
