/*
 * Fills the voice item's texts from its send record: every getter asks sendRec() anew, and a null
 * record ends in an empty text.
 */
#include "QVAPI/items/ApiVoiceItem.h"

#include "QVAPI/foundation/ServerStrings.h"

namespace {

QString tagText(TSendRec* record, uint8_t tag)
{
    QString text;
    if (record)
        ConvertDOSLatinUTF8(_getstrbyid(record->Text(), TSendRec::kTextSize, tag), text);
    return text;
}

}  // namespace

CApiVoiceItem::CApiVoiceItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account)
    : CApiMailItem(parent, account)
{
    mMessageType = ITEMTYPE_VOICE;
}

CApiVoiceItem::~CApiVoiceItem() = default;

QString& CApiVoiceItem::getAudioFileName(QString& out)
{
    out.clear();
    if (TSendRec* record = sendRec()) {
        GetSRFileNameUnicode(record, out);
        // arg() builds a new string before the assignment, so out can be both source and target:
        // "0A12" becomes "0A12.001".
        out = QStringLiteral("%1.001").arg(out);
    }
    return out;
}

void CApiVoiceItem::getCaller(QString& caller)
{
    caller = tagText(sendRec(), SR_TAG_FROM);
}

void CApiVoiceItem::getTo(QString& to)
{
    to = tagText(sendRec(), SR_TAG_TO);
}
