#pragma once
// One fax command found in a printed document ("@@" followed by a command word and its argument):
// its text, where it stood, on which page, and which of the 22 known commands it is. Commands travel
// as keyed archives (class "PrintCommand", keys "mCmdStr", "mCmdPosRect", "mGraphicPos", "mCmdType",
// "mCmdPage"); a rectangle is stored as 16 bytes, four little-endian 32-bit floats x, y, width,
// height.
#include "Platform/KeyedArchive.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

// Command kinds (the rows of the command table).
enum : int32_t {
    PRINTCMD_LAST_GRAPHIC = 3,     // 0-3: signature, graphic, goto, get
    PRINTCMD_FIRST_DIRECT = 4,     // 4-10: addressing commands
    PRINTCMD_LAST_DIRECT = 10,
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

    // The kind of a command text: the first row of the table one of whose spellings occurs in the
    // first 10 characters (without regard to case); 22 when none does.
    static int32_t getCmdByStr(const QString& text);
    // Whether the argument (after the first blank) holds a position: a digit, later a blank or comma,
    // later another digit.
    static bool isXYPos(const QString& text);

    // The kind; an unclassified command with a text is classified now and keeps the result.
    int32_t getCmdType();
    int32_t cmdPage() const { return mCmdPage; }
    bool isGraphicCmd() const { return mCmdType >= 0 && mCmdType <= PRINTCMD_LAST_GRAPHIC; }
    bool isDirectCmd() const { return mCmdType >= PRINTCMD_FIRST_DIRECT && mCmdType <= PRINTCMD_LAST_DIRECT; }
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

private:
    QString mCmdStr;
    QRectF mCmdPosRect{-1, -1, -1, -1};
    QRectF mGraphicPos{-1, -1, -1, -1};
    int32_t mCmdType = PRINTCMD_UNKNOWN;
    int32_t mCmdPage = 0;
};
