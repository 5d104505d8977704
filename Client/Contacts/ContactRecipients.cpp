/*
 * Splits typed recipient text into parts, decides the kind of each and appends it to an address
 * list. Parts whose kind is known at once are added first; in a field of message type 0, longer
 * parts without a kind are held back and added later, so the list can differ from the typed order.
 * The held parts are encoded, packed into a fixed buffer and given to a classifier, which may be
 * the one that asks the server. Without a usable answer they become fax addresses, so a held part
 * is not lost.
 */
#include "Client/Contacts/ContactRecipients.h"

#include "Platform/CodePages.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ItemHelpers.h"
#include "QVAPI/remote/RemoteArchive.h"

#include <QRegularExpression>

#include <cstring>

namespace {

constexpr uint32_t kClassifyNumbers = 206;

struct Prefix
{
    QLatin1StringView text;
    int32_t override;
};

// The kind an override stands for, as an address type.
int32_t overrideType(int32_t override, int32_t fallback)
{
    // Overrides number SMS as 3 and DIROV as 4, while message types have DIROV at 3 and SMS at 4.
    // The two numberings must not be mixed.
    switch (override) {
    case 1: return ADDRTYPE_EMAIL;
    case 2: return ADDRTYPE_FAX;
    case 3: return ADDRTYPE_SMS;
    case 4: return ADDRTYPE_DIROV;
    default: return fallback;
    }
}

}  // namespace

// The check asks for room for a comma and a NUL, but m_Used counts only the comma, so the next
// name overwrites the NUL. Adding "12" and then "345" gives "12,345," with m_Used at 7. An empty
// buffer takes a name of at most 510 bytes.
bool CApiSendBuffer::AddString(QByteArrayView name)
{
    const size_t n = size_t(name.size());
    if (n + m_Used + 2 > kSize)
        return false;
    if (n)
        std::memcpy(m_Data.data() + m_Used, name.data(), n);
    m_Data[m_Used + n] = ',';
    m_Data[m_Used + n + 1] = 0;
    m_Used += uint32_t(n + 1);
    ++m_Count;
    return true;
}

int32_t DefaultAddressType(int32_t messageType)
{
    switch (messageType) {
    case 2: return ADDRTYPE_FAX;
    case 3: return ADDRTYPE_DIROV;
    case 4: return ADDRTYPE_SMS;
    default: return ADDRTYPE_EMAIL;
    }
}

NumberClassifier ServerNumberClassifier(CApiHandle* handle)
{
    // The lambda keeps the bare pointer, so the handle must live as long as the classifier is
    // used.
    return [handle](const CApiSendBuffer& batch) -> std::optional<std::vector<bool>> {
        std::array<uint8_t, CApiSendBuffer::kSize> reply{};
        const int32_t answered = SLDirectoryEx(handle, kClassifyNumbers, batch.data().data(), CApiSendBuffer::kSize,
                                               reply.data(), uint32_t(reply.size()), 0, 0);
        if (answered == 0)
            return std::nullopt;
        // One 32-bit value per name, as far as the reply and the server's count reach; a name without
        // one counts as a fax number.
        const uint32_t values = std::min<uint32_t>({batch.count(), uint32_t(reply.size() / 4), uint32_t(answered)});
        std::vector<bool> mobile(batch.count(), false);
        for (uint32_t i = 0; i < values; ++i) {
            const uint8_t* v = reply.data() + size_t(i) * 4;
            // The value is read with its lowest byte first, and only 1 means a mobile number: the
            // bytes 1, 0, 0, 0 give true, and 2, 0, 0, 0 give false.
            mobile[i] = (uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24) == 1;
        }
        return mobile;
    };
}

void AddUnresolvedAddresses(CApiAddresses& list, const QString& text, int32_t messageType, int32_t* lastOverride,
                            const NumberClassifier& classify)
{
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    static const Prefix kindPrefixes[] = {{QLatin1StringView("FAX:"), 2},
                                          {QLatin1StringView("SMS:"), 3},
                                          {QLatin1StringView("DIROV:"), 4}};
    const int32_t defaultType = DefaultAddressType(messageType);

    std::vector<QString> kept;  // numbers for the server, in order
    for (const QString& piece : text.split(separators)) {
        QString part = piece.trimmed();
        if (part.isEmpty())
            continue;
        // A pure e-mail field drops parts that are not mail addresses. The other typed fields take
        // each part as it stands, prefixes included, and neither kind of field touches
        // `lastOverride`.
        if (messageType == 1) {
            if (QVIsMailAddress(part))
                list.addByObject(part, QStringLiteral(""), ADDRTYPE_EMAIL);
            continue;
        }
        if (messageType != 0) {
            list.addByObject(part, QStringLiteral(""), defaultType);
            continue;
        }
        // A prefix names the kind of its own part only.
        int32_t override = 0;
        // This prefix is removed before the others are looked for and does not set kindGiven.
        // "EMAIL:FAX:123" therefore ends as the fax number "123" with override 2.
        if (part.startsWith(QLatin1StringView("EMAIL:"), Qt::CaseInsensitive)) {
            override = 1;
            part = part.mid(6).trimmed();
        }
        bool kindGiven = false;
        for (const Prefix& prefix : kindPrefixes) {
            if (part.startsWith(prefix.text, Qt::CaseInsensitive)) {
                override = prefix.override;
                part = part.mid(prefix.text.size()).trimmed();
                kindGiven = true;
                break;
            }
        }
        // Written before the check for an empty part, so a lone "FAX:" still reports 2 although it
        // adds no address.
        if (lastOverride)
            *lastOverride = override;
        if (part.isEmpty())
            continue;
        if (!kindGiven && !QVIsMailAddress(part) && part.size() > 3) {
            kept.push_back(part);
            continue;
        }
        list.addByObject(part, QStringLiteral(""), overrideType(override, defaultType));
    }
    if (kept.empty())
        return;

    CApiSendBuffer batch;
    std::vector<QString> inBatch;
    bool failed = false;
    const auto send = [&] {
        if (inBatch.empty())
            return;
        const std::optional<std::vector<bool>> mobile = classify ? classify(batch) : std::nullopt;
        // On failure inBatch is left as it is, because the code after the call still needs its
        // names to add them as fax numbers.
        if (!mobile) {
            failed = true;
            return;
        }
        for (size_t i = 0; i < inBatch.size(); ++i)
            list.addByObject(inBatch[i], QStringLiteral(""), i < mobile->size() && (*mobile)[i] ? ADDRTYPE_SMS
                                                                                                   : ADDRTYPE_FAX);
        // Names and buffer are emptied together, since answer i of the classifier belongs to
        // inBatch[i].
        inBatch.clear();
        batch = CApiSendBuffer();
    };
    for (size_t k = 0; k < kept.size(); ++k) {
        const QString& name = kept[k];
        const std::optional<QByteArray> bytes = CodePages::encode(CodePages::CodePage::WindowsLatin1, name);
        bool fits = bytes && batch.AddString(*bytes);
        // A name that does not fit behind others gets a second try in an empty batch. One that
        // cannot be encoded skips this and takes the default type.
        if (!fits && bytes && !inBatch.empty()) {
            send();
            if (failed) {
                // The names of the failed batch and every later one become fax numbers.
                for (const QString& rest : inBatch)
                    list.addByObject(rest, QStringLiteral(""), ADDRTYPE_FAX);
                // Name k is not in inBatch yet, so the remaining names start with k itself.
                for (size_t r = k; r < kept.size(); ++r)
                    list.addByObject(kept[r], QStringLiteral(""), ADDRTYPE_FAX);
                return;
            }
            fits = batch.AddString(*bytes);
        }
        if (fits)
            inBatch.push_back(name);
        else
            list.addByObject(name, QStringLiteral(""), defaultType);  // no batch can carry it
    }
    // Sends the last batch, which the loop fills but does not send.
    send();
    if (failed)
        for (const QString& rest : inBatch)
            list.addByObject(rest, QStringLiteral(""), ADDRTYPE_FAX);
}
