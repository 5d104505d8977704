#pragma once
// Filling the HTML templates that items are printed with (and that the contact card is made from):
// placeholders are names between two "##" markers. Filling is pure text work, apart from what the
// held items answer, so that it runs and is tested without a web view.
#include "QVAPI/remote/SendRec.h"

#include <QString>

#include <functional>
#include <memory>

class CApiAddressItem;
class CApiBaseObject;
class CApiCalendarItem;
class CApiMailItem;
class CApiTaskItem;

namespace PrintTemplate {

// Replaces every placeholder span, markers included, by what `valueOf` answers for its name. A "##"
// followed by a third "#" opens nothing at its first character. The scan goes on after the inserted
// value, so a value is never expanded again (a subject "##SUBJECT##" stays as it is).
void refill(QString& text, const std::function<QString(const QString& name)>& valueOf);

// Text made safe inside HTML text and quoted attributes: & < > and the double quote.
QString escapeHtml(const QString& text);

// A plain body as HTML: escaped, a tab as eight non-breaking spaces, carriage returns dropped and
// each line feed a "<br>".
QString plainBodyToHtml(const QString& text);

// The template's file name for an item type (getType), empty when the type is not printed.
QString templateForItemType(int32_t type);

// The template's file name for a record of the main list, empty when it is not printed (job records
// of type 9 never are).
QString templateForRecord(const TSendRec& record, uint32_t recordType);

// A template file of the program's resources, read as Windows-1252; empty when it cannot be read.
QString loadTemplate(const QString& fileName);

// The page an item prints as: its template filled from it; empty when the item is not printed.
QString filledPage(const std::shared_ptr<CApiBaseObject>& item);

}  // namespace PrintTemplate

// One print: the item it fills a template from, held as the kinds the placeholders ask for.
class CPrint
{
public:
    CPrint();
    ~CPrint();

    // Holds the item (address card, appointment, task or any mail item) and fills the template; any
    // other object leaves the template untouched.
    void doParse(const std::shared_ptr<CApiBaseObject>& item, QString& html);
    void refillTemplate(QString& html);
    // The value of a placeholder name: every row of the placeholder table that the name begins with
    // (without regard to case) runs on the same value.
    void getAddressEntry(const QString& name, QString& value);

    void setAddressItem(std::shared_ptr<CApiAddressItem> item);
    void setMailItem(std::shared_ptr<CApiMailItem> item);
    void setCalendarItem(std::shared_ptr<CApiCalendarItem> item);
    void setTaskItem(std::shared_ptr<CApiTaskItem> item);

private:
    std::shared_ptr<CApiAddressItem> mAddressItem;
    std::shared_ptr<CApiMailItem> mMailItem;
    std::shared_ptr<CApiCalendarItem> mCalendarItem;
    std::shared_ptr<CApiTaskItem> mTaskItem;
};
