/*
 * Classifies fax commands by their leading word, takes their arguments apart and carries them
 * through keyed archives. commandWord is the one place that compares a text with the spelling
 * table; the kind and the argument both come from it. An archive is read in steps, from the raw
 * data to the root object to the checked fields, and a failure at one of them gives no command at
 * all. The list functions unarchive element by element until a command of the wanted kind yields
 * an argument. A command keeps the kind it has once been given, even if its text is changed later.
 */
#include "QVAPI/items/PrintCommand.h"

#include "Platform/WireBytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Writer and reader share these keys; changing one makes archives written before unreadable or
// incomplete.
const QString kRootKey = QStringLiteral("root");
const QString kClassKey = QStringLiteral("$class");
const QString kKeyText = QStringLiteral("mCmdStr");
const QString kKeyPosRect = QStringLiteral("mCmdPosRect");
const QString kKeyGraphicPos = QStringLiteral("mGraphicPos");
const QString kKeyType = QStringLiteral("mCmdType");
const QString kKeyPage = QStringLiteral("mCmdPage");

constexpr qsizetype kRectBytes = 16;

// Rows 0 to 21: German, German short, English, English short.
constexpr std::array<std::array<const char*, 4>, PRINTCMD_UNKNOWN> kOurBefs = {{
    {"UNTERSCHRIFT", "UTS", "SIGNATURE", "SGN"},
    {"GRAFIK", "GFK", "GRAPHIC", "GFC"},
    {"GEHEZU", "GZO", "GOTO", "GTO"},
    {"GET", "GET", "GET", "GET"},
    {"NUMMERNLISTE", "NRL", "NUMBERLIST", "NBL"},
    {"NUMMER", "NMR", "NUMBER", "NMB"},
    {"AN", "NMR", "TO", "NMR"},
    {"NAME", "NAM", "NAME", "NAM"},
    {"RUNDSENDUNG", "RND", "BROADCAST", "BCA"},
    {"FAXBOX", "FXB", "FBCREATE", "FBC"},
    {"DIREKT", "DKT", "DIRECT", "DCT"},
    {"DIALOG", "DLG", "DIALOG", "DLG"},
    {"SERIENFAX", "SFX", "FAXMERGE", "FXM"},
    {"MH", "MH", "MH", "MH"},
    {"SEITENENDE", "STE", "ENDOFPAGE", "EOP"},
    {"BEFID", "BID", "COMID", "CID"},
    {"OUTPUTFILENAME", "OFI", "IMAGEPATH", "IXY"},
    {"BETREFF", "BTR", "SUBJECT", "SBJ"},
    {"WARTEN", "WRT", "USERHOLD", "UHD"},
    {"DECKBLATT", "DBL", "COVERPAGE", "CVP"},
    {"EXTDECKBLATT", "XDB", "EXTCOVERPAGE", "XVP"},
    {"SETFORMULARLAYOUT", "SFL", "SETFORMLAYOUT", "SFY"},
}};

QByteArray rectBytes(const QRectF& r)
{
    // The coordinates are narrowed from qreal to float, so a position read back may differ in its
    // last digits.
    QByteArray out(kRectBytes, '\0');
    auto* p = reinterpret_cast<uint8_t*>(out.data());
    const float values[] = {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
    for (int i = 0; i < 4; ++i)
        wire::put32(p, size_t(i) * 4, std::bit_cast<uint32_t>(values[i]));
    return out;
}

std::optional<QRectF> rectFrom(const QByteArray& bytes)
{
    // Four floats of 4 bytes make 16. Any other length gives nothing, and initWithCoder then
    // refuses the archive.
    if (bytes.size() != kRectBytes)
        return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
    float v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = std::bit_cast<float>(wire::u32(p, size_t(i) * 4));
    return QRectF(v[0], v[1], v[2], v[3]);
}

// A position cut toward zero to whole pixels. A position from a job list may be anything: one beyond
// the range of an integer is held at its end, and one that is no number counts as never set (-1).
int wholePixels(qreal value)
{
    // This test must come first, since clamp lets a NaN through and converting it to int is
    // undefined. The clamp does the same service for large values: 3.9 gives 3, -1.7 gives -1 and
    // 1e12 gives 2147483647.
    if (std::isnan(value))
        return -1;
    return int(std::clamp<qreal>(std::trunc(value), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The length of the longest spelling the text begins with, and its row; row 22 when none.
std::pair<qsizetype, int32_t> commandWord(const QString& text)
{
    qsizetype best = 0;
    int32_t kind = PRINTCMD_UNKNOWN;
    for (size_t row = 0; row < kOurBefs.size(); ++row)
        for (const char* spelling : kOurBefs[row]) {
            const QLatin1String word(spelling);
            // A later spelling must be strictly longer to win. "NUMMERNLISTE 1" also begins with
            // "NUMMER", but 12 characters beat 6 and the row is 4. "NMR" stands in rows 5 and 6
            // and gives 5.
            if (word.size() > best && text.startsWith(word, Qt::CaseInsensitive)) {
                best = word.size();
                kind = int32_t(row);
            }
        }
    return {best, kind};
}

bool argumentFromList(const QList<QByteArray>& list, int32_t kind, QString& out)
{
    for (const QByteArray& data : list) {
        // An element that cannot be read, or a command of the right kind without an argument, does
        // not end the search.
        std::optional<PrintCommand> command = PrintCommand::unarchive(data);
        if (!command || command->getCmdType() != kind)
            continue;
        const QString argument = PrintCommand::argumentOf(command->cmdStr());
        if (!argument.isEmpty()) {
            out += argument;
            return true;
        }
    }
    return false;
}

}  // namespace

PrintCommand::PrintCommand() = default;

// The graphic position stays at -1 until setGraphicPos is called.
PrintCommand::PrintCommand(const QString& text, const QRectF& rect, int32_t page)
    : mCmdStr(text), mCmdPosRect(rect), mCmdType(text.isEmpty() ? PRINTCMD_UNKNOWN : getCmdByStr(text)),
      mCmdPage(page)
{
}

int32_t PrintCommand::getCmdByStr(const QString& text)
{
    return commandWord(text).second;
}

QString PrintCommand::getStrCmdByNo(int32_t kind)
{
    // The range test protects the table access. The way back is not exact for kind 6: its short
    // spelling "NMR" is classified as 5.
    if (kind < 0 || kind >= PRINTCMD_UNKNOWN)
        return QString();
    return QString::fromLatin1(kOurBefs[size_t(kind)][3]);
}

QString PrintCommand::argumentOf(const QString& text)
{
    // "NMR 030 12" gives 3 and then "030 12"; "FOO bar" begins with no known word, so the first
    // blank decides and "bar" remains. An unknown word without a blank has no argument.
    qsizetype start = commandWord(text).first;
    if (start == 0) {
        start = text.indexOf(u' ');
        if (start < 0)
            return QString();
    }
    while (start < text.size() && text.at(start) == u' ')
        ++start;
    return text.mid(start);
}

bool PrintCommand::isXYPos(const QString& text)
{
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0)
        return false;
    // Characters that do not fit the current state are passed over. "GFC 10,20" reaches state 1 at
    // "1", state 2 at the comma and ends at "2"; "GFC 10" stays in state 1 and is no position.
    int state = 0;  // 0: looking for a digit, 1: for a separator, 2: for the second digit
    for (qsizetype i = blank + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool digit = c >= u'0' && c <= u'9';
        if (state == 0 && digit)
            state = 1;
        else if (state == 1 && (c == u' ' || c == u','))
            state = 2;
        else if (state == 2 && digit)
            return true;
    }
    return false;
}

int32_t PrintCommand::getCmdType()
{
    // cmdType() and the is...Cmd tests read the stored kind without this step, so a command whose
    // text was set later has to pass through here before they can recognize it.
    if (mCmdType == PRINTCMD_UNKNOWN && !mCmdStr.isEmpty())
        mCmdType = getCmdByStr(mCmdStr);
    return mCmdType;
}

QString PrintCommand::copyCompleteCmd() const
{
    QString text = mCmdStr;
    text.remove(u'\r');
    text.remove(u'\n');
    text.remove(QChar(0));
    // A graphic command "GFC" at 12.9, 40.2 becomes "@@GFC 12,40". One that brings its own
    // position keeps it, and a graphic position that was not set appears as -1,-1.
    if (isGraphicCmd() && !isXYPos(text))
        return QStringLiteral("@@%1 %2,%3\r\n")
            .arg(text)
            .arg(wholePixels(mGraphicPos.x()))
            .arg(wholePixels(mGraphicPos.y()));
    return QStringLiteral("@@%1\r\n").arg(text);
}

void PrintCommand::encodeWithCoder(KeyedArchiver& coder) const
{
    coder.encodeObject(kClassName, kClassKey);
    coder.encodeObject(mCmdStr, kKeyText);
    coder.encodeData(rectBytes(mCmdPosRect), kKeyPosRect);
    coder.encodeData(rectBytes(mGraphicPos), kKeyGraphicPos);
    // The stored kind is written as it is; a command not yet classified travels as 22 and is
    // classified after reading by getCmdType.
    coder.encodeInt32(mCmdType, kKeyType);
    coder.encodeInt32(mCmdPage, kKeyPage);
}

std::optional<PrintCommand> PrintCommand::initWithCoder(KeyedUnarchiver& coder)
{
    if (coder.decodeString(kClassKey) != kClassName)
        return std::nullopt;
    PrintCommand command;
    command.mCmdStr = coder.decodeString(kKeyText);
    const std::optional<QRectF> posRect = rectFrom(coder.decodeData(kKeyPosRect));
    const std::optional<QRectF> graphicPos = rectFrom(coder.decodeData(kKeyGraphicPos));
    // Presence is tested apart from the values because 0 is a valid kind and a valid page.
    if (!posRect || !graphicPos || !coder.containsValueForKey(kKeyType) || !coder.containsValueForKey(kKeyPage))
        return std::nullopt;
    command.mCmdPosRect = *posRect;
    command.mGraphicPos = *graphicPos;
    command.mCmdType = coder.decodeInt32(kKeyType);
    command.mCmdPage = coder.decodeInt32(kKeyPage);
    // Asked after the last read, so that an error in one of the fields refuses the whole command.
    if (coder.hasError())
        return std::nullopt;
    return command;
}

QByteArray PrintCommand::archivedData() const
{
    return KeyedArchiver::archivedData(*this, kRootKey);
}

std::optional<PrintCommand> PrintCommand::unarchive(const QByteArray& data)
{
    std::optional<KeyedUnarchiver> archive = KeyedUnarchiver::fromData(data);
    if (!archive)
        return std::nullopt;
    // The root key must be the one archivedData wrote.
    std::optional<KeyedUnarchiver> coder = archive->decodeObject(kRootKey);
    if (!coder)
        return std::nullopt;
    return initWithCoder(*coder);
}

bool PrintCommand::getNumberFromList(const QList<QByteArray>& list, QString& out)
{
    // Kind 6 ("AN", "TO") is not taken into account. The argument is added behind what out already
    // holds.
    return argumentFromList(list, PRINTCMD_NUMBER, out);
}

bool PrintCommand::getSubjectFromList(const QList<QByteArray>& list, QString& out)
{
    return argumentFromList(list, PRINTCMD_SUBJECT, out);
}
