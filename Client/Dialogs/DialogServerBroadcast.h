#pragma once
// The dialog in which the user picks a server found on the local network: a search field over the
// list of the servers that answered. The search starts with the dialog and ends with it; a search
// text narrows the list. OK (or a double click) ends the dialog with result 1, Cancel with 2.
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/ServerBroadcastSearch.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CEmptyListNotice;
class CServerBroadcastList;
class QLineEdit;

class CDialogServerBroadcast : public CDialogBase
{
    Q_OBJECT
public:
    static inline const QString kLayout = QStringLiteral("DialogServerBroadcast");

    explicit CDialogServerBroadcast(const CServerBroadcastSearch::Options& options = CServerBroadcastSearch::Options());
    // Ends the search and waits for its thread.
    ~CDialogServerBroadcast() override;

    bool onDisplay() override;

    CServerBroadcastList* serverList() const { return mServerList; }
    QLineEdit* searchField() const { return mSearchField; }
    const CServerBroadcastSearch& search() const { return *m_search; }
    // Says over an empty list whether the search still runs, found nothing, or the text hides all.
    const CEmptyListNotice* emptyNotice() const { return m_emptyNotice; }

    // Every accepted answer, sorted by name.
    QList<CServerBroadcastItem> allServerEntries() const { return mAllEntries; }
    // The entries the list shows.
    QList<CServerBroadcastItem> displayEntries() const { return mDisplayEntries; }
    // The entry of the list's selected row; none without a selection.
    std::optional<CServerBroadcastItem> selectedServer() const;

    // Takes the sender's text as search text; a null sender does nothing.
    void searchFieldDidChanged(QObject* sender);
    // Ends the search.
    void shutDown();

private:
    CDialogServerBroadcast(CDialogBaseView* view, const CServerBroadcastSearch::Options& options);
    static CDialogBaseView* makeView();
    // The search handed over every answer so far.
    void showEntries(const QList<CServerBroadcastItem>& all);
    void updateNotice();

    CServerBroadcastList* mServerList = nullptr;
    QLineEdit* mSearchField = nullptr;
    CEmptyListNotice* m_emptyNotice = nullptr;
    QList<CServerBroadcastItem> mAllEntries;
    QList<CServerBroadcastItem> mDisplayEntries;
    QString mStrFilter;
    std::unique_ptr<CServerBroadcastSearch> m_search;
};
