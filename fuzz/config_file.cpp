// The user's configuration file as the server holds it, read by the client's own calls: the
// favourites configuration and the watched folders of entry 3.
//
// Input: entries one after the other, each a u16 number, a u8 kind (0 long, 1 string, other binary),
// a u16 length and that many bytes (fewer at the end of the input).
#include "Client/ConfigFile.h"
#include "DevServer/PropertyFiles.h"
#include "FuzzSession.h"
#include "Platform/WireBytes.h"

#include <QFile>

#include <cstdlib>

namespace {

DevPropertyMap entriesOf(const uint8_t* data, size_t size)
{
    DevPropertyMap entries;
    size_t pos = 0;
    while (size - pos >= 5) {
        const uint32_t number = wire::u16(data, pos);
        const uint8_t kind = data[pos + 2];
        const size_t length = std::min<size_t>(wire::u16(data, pos + 3), size - pos - 5);
        pos += 5;
        const uint16_t type = kind == 0 ? PROPTYPE_LONG : kind == 1 ? PROPTYPE_STRING : PROPTYPE_BINARY;
        entries[number] = DevProperty{type, QByteArray(reinterpret_cast<const char*>(data + pos), qsizetype(length))};
        pos += length;
    }
    return entries;
}

std::optional<int32_t> longOf(const DevPropertyMap& entries, uint32_t number)
{
    const auto it = entries.find(number);
    if (it == entries.end() || it->second.bytes.size() < 4)
        return std::nullopt;
    return wire::i32(reinterpret_cast<const uint8_t*>(it->second.bytes.constData()), 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzSession session;
    const QString path = session.folder() + QStringLiteral("jix.cfg");
    const DevPropertyMap entries = entriesOf(data, size);
    if (!DevPropertyFile::save(DevPropertyFile::forLocalPath(session.onServer(path)), entries))
        std::abort();

    CServerConfigFile file;
    file.attach(PropertyFile(session.handle(), path, CServerConfigFile::kOpenForWriting));
    if (!file.isOpen())
        std::abort();
    CFavoritesConfig config;
    if (config.load(file) != CFavoritesConfig::LoadResult::Loaded)
        std::abort();  // every entry is there to read, and the first use can be written

    const auto fixed = config.fixedArray();
    const auto variables = config.variablesArray();
    const QList<QByteArray> images = config.imageArray();
    if (fixed.size() != CFavoritesConfig::kFixedCount || variables.size() > CFavoritesConfig::kMaxVariables
        || size_t(images.size()) != variables.size())
        std::abort();
    auto entry = [&](uint32_t number) {
        const auto it = entries.find(number);
        return it == entries.end() ? QByteArray() : it->second.bytes;
    };
    for (size_t k = 0; k < variables.size(); ++k) {
        // Each favourite is the first 617 bytes of an entry that holds them, in order from 200.
        const QByteArray bytes = entry(CFavoritesConfig::FirstVariableEntry + uint32_t(k));
        if (size_t(bytes.size()) < TOTLSaveNew::kSize || variables[k]->x.toByteArray() != bytes.left(TOTLSaveNew::kSize))
            std::abort();
        const QByteArray image = entry(CFavoritesConfig::FirstImageEntry + uint32_t(k));
        const bool hasImage = variables[k]->x.hasOwnImage() && image.size() <= CFavoritesConfig::kMaxImageBytes;
        if (images[k] != (hasImage ? image : QByteArray()))
            std::abort();
        if (variables[k]->x.szPath().size() > 260 || variables[k]->x.szText().size() > 260
            || variables[k]->x.szAddData().size() > 8)
            std::abort();
    }
    if (variables.size() < CFavoritesConfig::kMaxVariables
        && size_t(entry(CFavoritesConfig::FirstVariableEntry + uint32_t(variables.size())).size()) >= TOTLSaveNew::kSize)
        std::abort();  // the list ended early
    // The first use is marked exactly when the flags had none of the set-up bits and entry 4 was not
    // above 0; otherwise nothing is written.
    const int32_t flags = longOf(entries, CFavoritesConfig::FlagsEntry).value_or(0);
    const bool firstUse = !(flags & CFavoritesConfig::kSetUpFlagsMask)
                          && longOf(entries, CFavoritesConfig::SetUpEntry).value_or(0) <= 0;
    DevPropertyMap expected = entries;
    if (firstUse) {
        expected[CFavoritesConfig::FlagsEntry] = DevProperty{PROPTYPE_LONG, QByteArray("\x06\0\0\0", 4)};
        expected[CFavoritesConfig::SetUpEntry] = DevProperty{PROPTYPE_LONG, QByteArray("\x01\0\0\0", 4)};
    }
    if (config.flags() != (firstUse ? CFavoritesConfig::kFirstUseFlags : flags)
        || DevPropertyFile::load(DevPropertyFile::forLocalPath(session.onServer(path))) != expected)
        std::abort();

    // Watched folders: whole records only; what reads writes back as itself.
    QByteArray run;
    const int32_t n = file.getBinary(CFavoritesConfig::WatchedFoldersEntry, run);
    if (n < 0)
        std::abort();
    const std::vector<ReminderFolderRecord> folders = ReminderFolderRecord::parseRun(run);
    if (folders.size() > size_t(n) / ReminderFolderRecord::kSize)
        std::abort();
    for (const ReminderFolderRecord& folder : folders) {
        const std::optional<QByteArray> bytes = folder.toBytes();
        if (bytes && ReminderFolderRecord::parseRun(*bytes) != std::vector<ReminderFolderRecord>{folder})
            std::abort();
    }
    return 0;
}
