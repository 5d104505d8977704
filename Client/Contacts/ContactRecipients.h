#pragma once
// Typed recipients that no token resolved, turned into addresses: the kind each part stands for
// (by the field's message type and a leading "EMAIL:", "FAX:", "SMS:" or "DIROV:"), and the numbers
// whose kind the server decides, asked in batches of 512 bytes.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CApiAddresses;
class CApiHandle;

// A batch of names for the server's classification: each name followed by ",", a NUL after the last.
class CApiSendBuffer
{
public:
    static constexpr uint32_t kSize = 512;

    // Appends one name (its bytes); false, changing nothing, when it does not fit.
    bool AddString(QByteArrayView name);
    uint32_t count() const { return m_Count; }
    uint32_t used() const { return m_Used; }
    const std::array<uint8_t, kSize>& data() const { return m_Data; }

private:
    std::array<uint8_t, kSize> m_Data{};
    uint32_t m_Count = 0;
    uint32_t m_Used = 0;
};

// The address type (0 e-mail, 1 fax, 2 DIrov, 3 SMS) of a part without prefix in a field of the
// message type (0 any, 1 e-mail, 2 fax, 3 DIrov, 4 SMS).
int32_t DefaultAddressType(int32_t messageType);

// Asks which names of a batch are mobile numbers: one answer per name of the batch, in order (true:
// SMS), or nothing when the request failed.
using NumberClassifier = std::function<std::optional<std::vector<bool>>(const CApiSendBuffer& batch)>;
// The server's classification (directory operation 206) through the session's handle.
NumberClassifier ServerNumberClassifier(CApiHandle* handle);

// Splits the text at ";" and "," and adds each trimmed, non-empty part to the list. A prefix
// ("EMAIL:", "FAX:", "SMS:", "DIROV:") in a field of message type 0 decides the kind of its own part
// only; `lastOverride` receives the last part's (0 none, 1 e-mail, 2 fax, 3 SMS, 4 DIrov). In such a
// field a number of more than three characters without kind prefix goes to the classifier and becomes
// an SMS or a fax address; when the classifier fails, the remaining numbers become fax addresses, and
// a number no batch can carry is added with the default type.
void AddUnresolvedAddresses(CApiAddresses& list, const QString& text, int32_t messageType, int32_t* lastOverride,
                            const NumberClassifier& classify);
