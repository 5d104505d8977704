#pragma once
// Steps of the composer's opening that act on its header view: the template's subject and focus,
// the first field to take the keyboard, and the header of a task status report.
#include <QString>

#include <memory>

class CApiAddress;
class CMessageEditDetailView;
class CTemplateInfo;
class QWidget;

// Puts a template's subject into the subject box and gives its focus (1 To, 2 Cc, 3 Bcc, 4 subject)
// to that field; the field that got the focus, or null.
QWidget* evaluateTemplateInfo(const CTemplateInfo& info, CMessageEditDetailView& header);

// Whether the body takes the keyboard first: when the To field already holds recipients; otherwise
// the To field does.
bool bodyTakesInitialFocus(const CMessageEditDetailView& header);

// The header of a task status report: the subject made from the current one, and the task's sender
// added to the To field.
void applyStatusReportHeader(CMessageEditDetailView& header, const QString& reportText,
                             const std::shared_ptr<CApiAddress>& sender);
