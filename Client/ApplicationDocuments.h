#pragma once
// The open documents and modeless dialogs of the program: each is kept until its window has finished.
#include <QObject>
#include <QPointer>

#include <vector>

class CDialogBase;
class CDocument;

class CApplicationDocuments : public QObject
{
    Q_OBJECT
public:
    explicit CApplicationDocuments(QObject* parent = nullptr);

    void addDocument(CDocument* document);
    void addDialog(CDialogBase* dialog);
    QObject* findOpenDialogByClass(const QMetaObject& type) const;
    int openDocumentCount() const { return int(m_arrDocuments.size()); }
    // Documents and dialogs in the order they opened; an entry may have gone already.
    const std::vector<QPointer<QObject>>& openDocuments() const { return m_arrDocuments; }

    // Follows the windows' ends on the bus and takes every new dialog, until stopped.
    void startObserving();
    void stopObserving();

Q_SIGNALS:
    // A document's or dialog's window has finished; it is off the list.
    void windowFinished(QObject* window);

private:
    void internalNotification(int message, QObject* parameter);

    std::vector<QPointer<QObject>> m_arrDocuments;
    bool m_observing = false;
};
