#pragma once
// The progress window of the page preview: "Vorschau wird erstellt...", the page being converted
// ("Seite 2/4") and a bar. It follows the internal message "refreshProgress" (message: the page
// count N; parameter: the progress P): each message counts; while the count is at most N the page
// line shows it; the bar shows P, or 100 once P is above 97. It has no buttons and cannot be
// cancelled.
#include "Client/Dialogs/Base/Dialog.h"

class BusNotification;
class QLabel;
class QProgressBar;

class ConvertProgressController : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogConvertProgress");

    ConvertProgressController();
    ~ConvertProgressController() override;

    void refreshTheProgressBar(const BusNotification& notification);
    // The preview runs to its end.
    bool onButtonCancel() override { return false; }

    int counter() const { return m_counter; }
    QLabel* descriptionTextLabel() const { return mdescriptionTextLabel; }
    QProgressBar* progressBar() const { return mprogressBar; }
    QLabel* sitesTextLabel() const { return msitesTextLabel; }

private:
    static CDialogBaseView* loadProgressLayout();

    QLabel* mdescriptionTextLabel = nullptr;
    QProgressBar* mprogressBar = nullptr;
    QLabel* msitesTextLabel = nullptr;
    int m_counter = 0;
};
