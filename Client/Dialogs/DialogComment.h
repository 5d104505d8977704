#pragma once
// A dialog with one plain-text view (OK and Cancel); the text-file dialog builds on it.
#include "Client/Dialogs/Base/Dialog.h"

class QPlainTextEdit;

class CDialogComment : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogComment");

    CDialogComment();

    QPlainTextEdit* textView() const { return mTextView; }

private:
    static CDialogBaseView* loadCommentLayout();

    QPlainTextEdit* mTextView = nullptr;
};
