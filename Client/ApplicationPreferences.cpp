// The mirrors of the profile store, the template files and the archive colours.
#include "Client/ApplicationPreferences.h"

#include "Client/Account.h"

#include "Common/ToolbarImage.h"
#include "QVAPI/calendar/CalendarHelpers.h"
#include "QVAPI/foundation/ProfileStore.h"

namespace {

// Keeps user settings as plain members and derives template paths and calendar colours from them
// and the session. The load methods fill the members from the profile store; each setter for a
// stored setting changes its member, where it has one, and writes the value through at once, so
// getters need no store access. The delete question and the contact manager choice have no member
// and are read from the store on each call. The display filter and the template choices are stored
// under the server's name, so the session must know its server before they are asked for. Calendar
// colours are computed on the first request and then kept.
constexpr const char* kSettings = "Settings";
constexpr const char* kCalendar = "Calendar";
constexpr const char* kPreview = "Preview";
constexpr const char* kEditor = "MessageEditor\\Settings";
constexpr const char* kServerSection = "";

// Any stored number but 0 counts as on, negative ones too; a missing key gives the default, passed
// to the store as 1 or 0.
bool readFlag(const char* section, const char* key, bool defaultValue)
{
    return GetProfileInt32(section, key, defaultValue ? 1 : 0) != 0;
}

void writeFlag(const char* section, const char* key, bool on) { WriteProfileInt32(section, key, on ? 1 : 0); }

// The colour from which every calendar colour takes its lightness (and, most, its saturation).
constexpr uint32_t kCalendarBaseColor = 0x5CE8FE;
// Bit 31 of an archive colour: its calendar colour keeps the full base saturation, and a grey one
// is darkened instead.
constexpr uint32_t kMarkKeep = 0x80000000u;
// Bit 30: the calendar colour of a non-grey archive colour gets darker. Both marks lie above the
// 24 colour bits and must be masked off before any conversion.
constexpr uint32_t kMarkDeep = 0x40000000u;

}  // namespace

CApplicationPreferences::CApplicationPreferences(CAccount& account, QObject* parent) : QObject(parent), m_account(account) {}

// Until this has run, the getters return the header's initial values, for example 0 display
// entries instead of the 5000 used when nothing is stored. It emits no menuSettingChanged, so
// whoever shows these settings has to read them again after a load.
void CApplicationPreferences::loadProfileSettings()
{
    m_FullEmailNames = readFlag(kSettings, "FullEMailNames", false);
    m_fAdvancedFlags = readFlag(kSettings, "AdvancedFlags", true);
    GetProfileString(kSettings, "ECTFrom", QString(), m_strECTFrom);
    m_fAbsoluteDate = readFlag(kSettings, "AbsoluteDate", false);
    m_FavBarPosition = uint32_t(GetProfileInt32(kSettings, "LXBarTop", 0));
    m_fIsTopbarFlat = readFlag(kSettings, "TopBarFlat", true);
    m_nMaxDisplayEntries = uint32_t(GetProfileInt32(kSettings, "MaxEntries", 5000));
    m_fAllEntries = readFlag(kSettings, "AllEntries", false);
    m_nMaximalTabCount = uint32_t(GetProfileInt32(kSettings, "MaxTabCount", 10));
    m_nAutoUpdate = GetProfileInt32(kSettings, "AutoUpdate", 0);
    m_fSharedCalendars = readFlag(kCalendar, "SharedCalendars", true);
    m_fPreviewDblClk = readFlag(kPreview, "DblClkOpen", false);
    m_StoreContactHistory = readFlag(kEditor, "ContactMRU", false);
    m_StoreSubjectHistory = readFlag(kEditor, "SubjectMRU", false);
    m_fHtmlAsDefault = readFlag(kEditor, "HTMLAsDefault", true);
}

// Separate from loadProfileSettings because the value belongs to one server: after a change of
// server it must run again, or the filter of the previous one stays in force.
void CApplicationPreferences::loadServerSettings()
{
    m_lDisplayFilter = uint32_t(GetServerProfileInt32(kServerSection, m_account.getServerName(), "FilterParam",
                                                      int32_t(kDefaultDisplayFilter)));
}

// The signal comes last, so that a handler asking isFullEmailNames already gets the new value. It
// is sent even when the value did not change.
void CApplicationPreferences::setFullEmailNames(bool on)
{
    m_FullEmailNames = on;
    writeFlag(kSettings, "FullEMailNames", on);
    Q_EMIT menuSettingChanged();
}

void CApplicationPreferences::setInputAddressDisplay(bool on)
{
    m_fAddressDisplay = on;
    writeFlag(kSettings, "AddressInputDisplay", on);
}

void CApplicationPreferences::setInputResolveAddress(bool on)
{
    m_fResolveAddress = on;
    writeFlag(kSettings, "AddressInputResolve", on);
}

bool CApplicationPreferences::isQueryDeleteEntry() const { return readFlag(kSettings, "AskDeleteEntry", true); }

void CApplicationPreferences::setQueryDeleteEntry(bool on) { writeFlag(kSettings, "AskDeleteEntry", on); }

void CApplicationPreferences::setAdvancedFlags(bool on)
{
    m_fAdvancedFlags = on;
    writeFlag(kSettings, "AdvancedFlags", on);
}

void CApplicationPreferences::setEctFrom(const QString& number)
{
    m_strECTFrom = number;
    WriteProfileString(kSettings, "ECTFrom", number);
}

void CApplicationPreferences::setAbsoluteDate(bool on)
{
    m_fAbsoluteDate = on;
    writeFlag(kSettings, "AbsoluteDate", on);
    Q_EMIT menuSettingChanged();
}

void CApplicationPreferences::setFavBarPosition(uint32_t position)
{
    m_FavBarPosition = position;
    WriteProfileInt32(kSettings, "LXBarTop", int32_t(position));
}

void CApplicationPreferences::setTopBarFlat(bool on)
{
    m_fIsTopbarFlat = on;
    writeFlag(kSettings, "TopBarFlat", on);
}

// Unlike readFlag, this takes a negative stored number as off; a missing key means on.
bool CApplicationPreferences::isUseContactManager() const { return GetProfileInt32(kSettings, "UseContactManager", 1) > 0; }

void CApplicationPreferences::setUseContactManager(bool on) { writeFlag(kSettings, "UseContactManager", on); }

// The number is stored even when all entries are wanted, so switching that off later can bring the
// old limit back.
void CApplicationPreferences::setMaximalDisplayEntries(uint32_t entries, bool all)
{
    m_nMaxDisplayEntries = entries;
    m_fAllEntries = all;
    WriteProfileInt32(kSettings, "MaxEntries", int32_t(entries));
    writeFlag(kSettings, "AllEntries", all);
}

void CApplicationPreferences::setSharedCalendars(bool on)
{
    m_fSharedCalendars = on;
    writeFlag(kCalendar, "SharedCalendars", on);
}

void CApplicationPreferences::setPreviewDblClick(bool on)
{
    m_fPreviewDblClk = on;
    writeFlag(kPreview, "DblClkOpen", on);
}

void CApplicationPreferences::setStoreContactHistory(bool on)
{
    m_StoreContactHistory = on;
    writeFlag(kEditor, "ContactMRU", on);
}

void CApplicationPreferences::setStoreSubjectHistory(bool on)
{
    m_StoreSubjectHistory = on;
    writeFlag(kEditor, "SubjectMRU", on);
}

// The store holds signed numbers; the cast here and the one in loadServerSettings cancel out, so a
// filter with bit 31 set survives the round trip.
void CApplicationPreferences::setDisplayFilter(uint32_t filter)
{
    m_lDisplayFilter = filter;
    WriteServerProfileInt32(kServerSection, m_account.getServerName(), "FilterParam", int32_t(filter));
}

// ---- Templates -----------------------------------------------------------------------------------------

QString CApplicationPreferences::perServerTemplate(const char* key, const char* fallbackFile) const
{
    QString path;
    GetServerProfileString(kSettings, m_account.getServerName(), key, QString(), path);
    // An empty stored path counts as no choice. A stored one is returned as it stands, without a
    // check that the file exists.
    if (path.isEmpty())
        getDefaultTemplate(path, QString::fromLatin1(fallbackFile));
    return path;
}

// Writes the path into the caller's string and returns that same string, so a call can be used
// directly in an expression; the other template getters do likewise.
QString& CApplicationPreferences::getEmailTemplate(QString& path) const
{
    return path = perServerTemplate("TemplateFN", "\\i0000002.001");
}

QString& CApplicationPreferences::getQuoteTemplate(QString& path) const
{
    return path = perServerTemplate("TemplateQuote", "\\i0000001.001");
}

QString& CApplicationPreferences::getTaskTemplate(QString& path) const
{
    return path = perServerTemplate("TemplateTask", "\\i0000002.001");
}

QString& CApplicationPreferences::getCalendarTemplate(QString& path) const
{
    return path = perServerTemplate("TemplateCalendar", "\\i0000002.001");
}

// Has no per-server choice: the shared file is used on every server.
QString& CApplicationPreferences::getScreenshotTemplate(QString& path) const
{
    return getDefaultTemplate(path, QStringLiteral("\\i0000007.001"));
}

QString& CApplicationPreferences::getDefaultTemplate(QString& path, const QString& fileName) const
{
    // Folder and name are joined with nothing between, so the file name must bring its own leading
    // backslash.
    return path = m_account.specialArchive(SpecialArchive::SharedTemplates) + fileName;
}

// ---- Colours -----------------------------------------------------------------------------------------------

uint32_t CApplicationPreferences::getArchiveColor(int index)
{
    // The marks in bits 31 and 30 are still set in the result; mask with 0x00FFFFFF before
    // painting with it.
    return g_clrArchiveColors[(index >= 0 && index < kArchiveColorCount) ? index : 0];
}

// Takes the hue from the archive colour and the lightness and saturation from the base colour, so
// that the calendar colours look alike in strength. The whole table is built at once, and its 21
// places must be enough for kArchiveColorCount.
uint32_t CApplicationPreferences::getCalendarArchiveColor(int index)
{
    if (!m_calendarColors) {
        std::array<uint32_t, 21> colors{};
        for (int i = 0; i < kArchiveColorCount; ++i) {
            const uint32_t c = g_clrArchiveColors[i];
            double h = 0, s = 0, l = 0, h0 = 0, s0 = 0, l0 = 0;
            ToHLS(c & 0x00FFFFFFu, h, s, l);
            ToHLS(kCalendarBaseColor, h0, s0, l0);
            if (!(c & kMarkKeep))
                s0 *= 0.5;
            double saturation = s0;
            double lightness = l0;
            // Both must be 0: pure red also has hue 0, but a saturation above it. A grey takes its
            // own saturation of 0, as the base's would turn it reddish.
            if (h == 0 && s == 0) {
                saturation = s;
                if (c & kMarkKeep)
                    lightness /= 1.3;
            } else if (c & kMarkDeep) {
                // Reached only by real colours, so kMarkDeep has no effect on a grey.
                lightness /= 1.5;
            }
            uint8_t r = 0, g = 0, b = 0;
            ToRGB(h, saturation, lightness, r, g, b);
            // Packed as 0x00BBGGRR without marks: red 0xFE, green 0xE8 and blue 0x5C give
            // 0x5CE8FE.
            colors[size_t(i)] = uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
        }
        m_calendarColors = colors;
    }
    return (*m_calendarColors)[size_t((index >= 0 && index < kArchiveColorCount) ? index : 0)];
}
