/*
 * Builds a view with one plain-text field, registers it under the dialog's layout name at first
 * use, and lets the constructor fetch the field back from the loaded view.
 */
#include "Client/Dialogs/DialogComment.h"

#include "Client/Dialogs/Base/DialogKit.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace DialogKit;

namespace {

CDialogBaseView* buildCommentView()
{
    auto* view = new CDialogBaseView;
    auto* textView = named(new QPlainTextEdit(view), "mTextView");
    textView->setMinimumSize(420, 260);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(16, 14, 16, 12);
    column->addWidget(textView);
    view->adjustSize();
    return view;
}

}  // namespace

CDialogBaseView* CDialogComment::loadCommentLayout()
{
    if (!hasLayout(kLayout))
        registerLayout(kLayout, buildCommentView);
    return loadLayout(kLayout);
}

CDialogComment::CDialogComment()
    : CDialogBase(loadCommentLayout(), Setup{kLayout, DialogFlag::OK | DialogFlag::Cancel, {}, DialogWindowFlag::Closable})
{
    // The name must be the one given in buildCommentView(); otherwise findChild() answers null and
    // textView() with it.
    mTextView = view()->findChild<QPlainTextEdit*>(QStringLiteral("mTextView"));
    window()->setTitle(text("IDS_COMMENT"));
}
