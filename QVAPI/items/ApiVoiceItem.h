#pragma once
// The voice item: a mail item for a voice message. It names its audio file ("<item>.001"), its caller
// (the record's sender) and its recipient.
#include "QVAPI/items/ApiMailItem.h"

#include <QString>

#include <memory>

class CApiVoiceItem : public CApiMailItem
{
public:
    // Item type 5.
    CApiVoiceItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account);
    ~CApiVoiceItem() override;

    int32_t getType() const override { return ITEMTYPE_VOICE; }
    // The item's file name (tag 3) and ".001"; the empty text without record.
    QString& getAudioFileName(QString& out);
    // The record's sender address (tag 2) as a server text; the empty text without record.
    void getCaller(QString& caller);
    // The record's recipient (tag 1) as a server text; the empty text without record.
    void getTo(QString& to) override;
};
