#pragma once
// The client's and the server API layer's versions.
#include "Client/Dialogs/Base/Dialog.h"

class QLabel;

class CDialogAbout : public CDialogBase
{
    Q_OBJECT
public:
    // The version of the API layer the client speaks (the one it announces at logon).
    static constexpr const char* kApiVersion = "1.132";

    CDialogAbout();

    // The program's short version ("0.1").
    static QString clientShortVersion();

    QLabel* appVersionLabel() const { return mAppVersionLabel; }
    QLabel* apiVersionLabel() const { return mApiVersionLabel; }

private:
    static CDialogBaseView* loadAboutLayout();

    QLabel* mAppVersionLabel = nullptr;
    QLabel* mApiVersionLabel = nullptr;
};
