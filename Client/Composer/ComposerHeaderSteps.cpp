/*
 * Applies results computed in ComposerOpening to the header view's fields and reads back from that
 * view what those computations need.
 */
#include "Client/Composer/ComposerHeaderSteps.h"

#include "Client/Composer/ComposerOpening.h"
#include "Client/Composer/MessageEditDetailView.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/TemplateInfo.h"

QWidget* evaluateTemplateInfo(const CTemplateInfo& info, CMessageEditDetailView& header)
{
    // A template without a subject leaves the one already in the box.
    if (!info.subject().isEmpty())
        header.setSubject(info.subject());
    const int32_t tag = templateFocusTag(info);
    if (tag == 0)
        return nullptr;
    // The two fields have different widget types, so both are cast to the base that the
    // conditional needs; either may be null, hence the check before setFocus.
    QWidget* field = tag == DetailViewTag::Subject ? static_cast<QWidget*>(header.subjectBox())
                                                   : static_cast<QWidget*>(header.recipientField(tag));
    if (field)
        field->setFocus(Qt::OtherFocusReason);
    return field;
}

bool bodyTakesInitialFocus(const CMessageEditDetailView& header)
{
    const CEditContactView* to = header.recipientField(DetailViewTag::To);
    return to && to->hasContacts();
}

void applyStatusReportHeader(CMessageEditDetailView& header, const QString& reportText,
                             const std::shared_ptr<CApiAddress>& sender)
{
    // Read before setSubject overwrites it, because the new subject keeps its tail.
    const QString current = header.subjectBox() ? header.subjectBox()->currentText() : QString();
    header.setSubject(statusReportSubject(reportText, current));
    if (sender)
        header.addContactsFromAddress(sender);
}
