#pragma once
// Asked for an appointment of a recurring series: whether opening (CDialogOpenRecurrence) or deleting
// (CDialogCalConfirmDelete) concerns only the chosen occurrence or the whole series. Both run modally:
// 1 after OK with the answer in openOccurrence() / deleteOccurrence(), 2 after Cancel.
#include "Client/Dialogs/Base/Dialog.h"

class QLabel;
class QRadioButton;

class COccurrenceOrSeriesDialog : public CDialogBase
{
    Q_OBJECT
public:
    // The appointment's subject.
    void setTitle(const QString& title);
    bool onButtonOk() override;

    QLabel* labelTitle() const { return mLabelTitle; }
    QRadioButton* occurrenceButton() const { return mOccurrence; }
    QRadioButton* seriesButton() const { return mSeries; }

protected:
    struct Texts
    {
        const char *layout, *title, *occurrence, *series, *question;
        const char *group, *occurrenceOutlet, *seriesOutlet;
    };
    explicit COccurrenceOrSeriesDialog(const Texts& texts);
    bool occurrenceChosen() const { return m_bOccurrence; }

private:
    QLabel* mLabelTitle = nullptr;
    QRadioButton* mOccurrence = nullptr;
    QRadioButton* mSeries = nullptr;
    bool m_bOccurrence = false;
};

class CDialogOpenRecurrence : public COccurrenceOrSeriesDialog
{
    Q_OBJECT
public:
    CDialogOpenRecurrence();
    // Only this occurrence; meaningful after result 1.
    bool openOccurrence() const { return occurrenceChosen(); }
};

class CDialogCalConfirmDelete : public COccurrenceOrSeriesDialog
{
    Q_OBJECT
public:
    CDialogCalConfirmDelete();
    bool deleteOccurrence() const { return occurrenceChosen(); }
};
