#pragma once
// One fax command found in a printed document ("@@" followed by a command word and its argument):
// its text, where it stood, on which page, and which of the 22 known commands it is. Commands travel
// as keyed archives (class "PrintCommand", keys "mCmdStr", "mCmdPosRect", "mGraphicPos", "mCmdType",
// "mCmdPage"); a rectangle is stored as 16 bytes, four little-endian 32-bit floats x, y, width,
// height.
#include "Platform/KeyedArchive.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

// Command kinds (the rows of the command table).
enum : int32_t {
    PRINTCMD_LAST_GRAPHIC = 3,     // 0-3: signature, graphic, goto, get
    PRINTCMD_FIRST_DIRECT = 4,     // 4-10: addressing commands
    PRINTCMD_NUMBER_LIST = 4,      // 4-6: recipients' numbers
    PRINTCMD_NUMBER = 5,
    PRINTCMD_TO = 6,
    PRINTCMD_LAST_DIRECT = 10,
    PRINTCMD_DIALOG = 11,
    PRINTCMD_SERIES_FAX = 12,
    PRINTCMD_SUBJECT = 17,
    PRINTCMD_USER_HOLD = 18,
    PRINTCMD_COVER_PAGE = 19,
    PRINTCMD_EXT_COVER_PAGE = 20,
    PRINTCMD_FORM_LAYOUT = 21,
    PRINTCMD_UNKNOWN = 22,
};

class PrintCommand : public KeyedArchivable
{
public:
    // The class name of the archive.
    static inline const QString kClassName = QStringLiteral("PrintCommand");

    // Text null, both rectangles {-1, -1, -1, -1}, page 0, kind 22.
    PrintCommand();
    // The kind is looked up in the command table when the text is not empty.
    explicit PrintCommand(const QString& text, const QRectF& rect = QRectF(-1, -1, -1, -1), int32_t page = 0);

    // The kind of a command text: the row of the longest spelling the text begins with (without regard
    // to case; the first such row on a tie); 22 when it begins with none.
    static int32_t getCmdByStr(const QString& text);
    // The English short spelling of a kind; a null string for a kind outside 0 to 21.
    static QString getStrCmdByNo(int32_t kind);
    // The argument of a command text: what follows its command word, without the blanks in front.
    // The command word is the longest spelling the text begins with, else everything up to the first
    // blank.
    static QString argumentOf(const QString& text);
    // Whether the argument (after the first blank) holds a position: a digit, later a blank or comma,
    // later another digit.
    static bool isXYPos(const QString& text);

    // The kind; an unclassified command with a text is classified now and keeps the result.
    int32_t getCmdType();
    int32_t cmdPage() const { return mCmdPage; }
    bool isGraphicCmd() const { return mCmdType >= 0 && mCmdType <= PRINTCMD_LAST_GRAPHIC; }
    bool isDirectCmd() const { return mCmdType >= PRINTCMD_FIRST_DIRECT && mCmdType <= PRINTCMD_LAST_DIRECT; }
    bool isNummerCmd() const { return mCmdType >= PRINTCMD_NUMBER_LIST && mCmdType <= PRINTCMD_TO; }
    bool isSeriesFax() const { return mCmdType == PRINTCMD_SERIES_FAX; }
    // The command's job line: "@@<text> <x>,<y>\r\n" for a graphic command without a position of its
    // own (the graphic position's origin cut toward zero), else "@@<text>\r\n". Line breaks of the
    // text are dropped so that it stays one line.
    QString copyCompleteCmd() const;

    const QString& cmdStr() const { return mCmdStr; }
    void setCmdStr(const QString& text) { mCmdStr = text; }
    const QRectF& cmdPosRect() const { return mCmdPosRect; }
    void setCmdPosRect(const QRectF& rect) { mCmdPosRect = rect; }
    const QRectF& graphicPos() const { return mGraphicPos; }
    void setGraphicPos(const QRectF& rect) { mGraphicPos = rect; }
    void setCmdPage(int32_t page) { mCmdPage = page; }
    int32_t cmdType() const { return mCmdType; }
    void setCmdType(int32_t type) { mCmdType = type; }

    // Keyed archiving: the five keys; decoding takes the stored kind as it is.
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::optional<PrintCommand> initWithCoder(KeyedUnarchiver& coder);
    // The archive of one command (root key "root") and its reading; nothing for data that is no
    // command archive.
    QByteArray archivedData() const;
    static std::optional<PrintCommand> unarchive(const QByteArray& data);

    // The argument of the first command of kind 5 (number) or 17 (subject) in a list of command
    // archives that has one, appended to `out`; false, and `out` unchanged, when none has. Elements
    // that are no command archives are passed over.
    static bool getNumberFromList(const QList<QByteArray>& list, QString& out);
    static bool getSubjectFromList(const QList<QByteArray>& list, QString& out);

private:
    QString mCmdStr;
    QRectF mCmdPosRect{-1, -1, -1, -1};
    QRectF mGraphicPos{-1, -1, -1, -1};
    int32_t mCmdType = PRINTCMD_UNKNOWN;
    int32_t mCmdPage = 0;
};
