// The keyed archive reader (XML property lists) on stored archives: byte 0 chooses the form. What
// reads, writes back and reads again as the same value.
#include "FuzzSession.h"
#include "Platform/KeyedArchive.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (fuzzQuiet(), true);
    (void)quiet;
    if (size < 1)
        return 0;
    const PropertyList::Form form = (data[0] & 1) ? PropertyList::Form::Element : PropertyList::Form::Document;
    const QByteArray xml(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const std::optional<QVariant> value = PropertyList::read(xml, form);
    if (!value)
        return 0;
    const QByteArray written = PropertyList::write(*value, form);
    if (written.isNull())
        std::abort();  // everything that reads can be written
    const std::optional<QVariant> again = PropertyList::read(written, form);
    if (!again || *again != *value)
        std::abort();

    if (form == PropertyList::Form::Document) {
        if (std::optional<KeyedUnarchiver> coder = KeyedUnarchiver::fromData(xml)) {
            const QString key = QStringLiteral("root");
            coder->decodeString(key);
            coder->decodeDate(key);
            coder->decodeData(key);
            coder->decodeInt32(key);
            coder->decodeBool(key);
            if (std::optional<KeyedUnarchiver> nested = coder->decodeObject(key))
                nested->decodeString(key);
        }
    }
    return 0;
}
