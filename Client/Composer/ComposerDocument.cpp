/*
 * Answers questions about a message being composed by reading the fields of its detail view, which
 * must exist for the subject and the recipients.
 */
#include "Client/Composer/ComposerDocument.h"

#include "Client/Account.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/CustomControls/EditContactView.h"
#include "QVAPI/items/AddressList.h"

// A window type of 0 or more wins over the selection in the view.
int32_t ComposerDocument::messageTypeCode() const
{
    return windowType >= 0 ? windowType : detail->getSelectedMessageType();
}

QString ComposerDocument::subject() const
{
    const CComboBox* box = detail->subjectBox();
    return box ? box->currentText() : QString();
}

std::shared_ptr<CApiAddresses> ComposerDocument::recipients(int tag) const
{
    // A fresh list on each call, never null; it stays empty when the view has no field for the
    // tag.
    auto list = std::make_shared<CApiAddresses>(session ? session->getApiAccount() : nullptr);
    if (CEditContactView* field = detail->recipientField(tag))
        field->getContacts(*list, false);
    return list;
}
