// The list of open documents and modeless dialogs.
#include "Client/ApplicationDocuments.h"

#include "Client/CustomControls/Document.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Common/Notification.h"

#include <algorithm>

// Keeps weak pointers to open documents and dialogs, so an entry turns null when its object is
// destroyed elsewhere. While observing, dialogs enter through the dialog hook, and entries leave
// when the bus reports a finished window. One flag pairs startObserving with stopObserving, so
// repeated calls do nothing.
CApplicationDocuments::CApplicationDocuments(QObject* parent) : QObject(parent) {}

void CApplicationDocuments::addDocument(CDocument* document)
{
    if (document)
        m_arrDocuments.emplace_back(document);
}

void CApplicationDocuments::addDialog(CDialogBase* dialog)
{
    if (dialog)
        m_arrDocuments.emplace_back(dialog);
}

QObject* CApplicationDocuments::findOpenDialogByClass(const QMetaObject& type) const
{
    for (const QPointer<QObject>& o : m_arrDocuments)
        if (o && o->metaObject()->inherits(&type))
            return o;
    return nullptr;
}

void CApplicationDocuments::startObserving()
{
    if (m_observing)
        return;
    m_observing = true;
    NotificationCenter::defaultCenter().addObserver(kNotifyJixInternal, this, [this](const BusNotification& n) {
        internalNotification(n.message(), n.parameterObject());
    });
    // The hook captures this object, so stopObserving must clear it before the object goes.
    CDialogBase::addDialogHook() = [this](CDialogBase* dialog) { addDialog(dialog); };
}

void CApplicationDocuments::stopObserving()
{
    if (!m_observing)
        return;
    NotificationCenter::defaultCenter().removeObserver(this, kNotifyJixInternal);
    CDialogBase::addDialogHook() = nullptr;
    m_observing = false;
}

void CApplicationDocuments::internalNotification(int message, QObject* parameter)
{
    if (message != JixMessage::WindowFinished || !parameter)
        return;
    auto* document = qobject_cast<CDocument*>(parameter);
    if (!document && !qobject_cast<CDialogBase*>(parameter))
        return;
    // Looked up before the erase, which removes the entry and with it the answer.
    const bool kept = std::find(m_arrDocuments.begin(), m_arrDocuments.end(), parameter) != m_arrDocuments.end();
    std::erase_if(m_arrDocuments, [parameter](const QPointer<QObject>& o) { return o.isNull() || o == parameter; });
    // A document we kept goes once its window has closed, and with it its web pages and their
    // renderer processes.
    if (kept && document)
        document->deleteLater();
    // Sent for windows not in the list too. deleteLater waits for the event loop, so directly
    // connected receivers can still use the document.
    Q_EMIT windowFinished(parameter);
}
