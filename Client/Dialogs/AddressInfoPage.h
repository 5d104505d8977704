#pragma once
// The address editor's information page: the entry's contact card, whose links open what they name.
#include <QObject>

struct AddressEditState;
class CDialogBase;
class IContactCardView;
class QCheckBox;
class QTextBrowser;
class QUrl;

class CAddressInfoPage : public QObject
{
    Q_OBJECT
public:
    CAddressInfoPage(AddressEditState& state, CDialogBase& dialog);

    void load();
    QTextBrowser* summary() const { return mWebSummary; }

public Q_SLOTS:
    // A link of the contact card was clicked.
    void onSummaryLink(const QUrl& url);
    void onCheckClose(bool on);

Q_SIGNALS:
    // A link asked the editor to close (after the link is handled).
    void closeWanted();

private:
    AddressEditState& mState;
    QTextBrowser* mWebSummary = nullptr;
    // The contact card in place of the summary, when the web views offer it.
    IContactCardView* mCardView = nullptr;
    QCheckBox* mCheckCloseButton = nullptr;
};
