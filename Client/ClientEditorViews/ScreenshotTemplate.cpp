/*
 * Collects the values for the tags of a screenshot message: date, time, user name, and the path
 * and size of the last screenshot. The path is read once and the size is taken from that same
 * path, so the two belong together.
 */
#include "Client/ClientEditorViews/ScreenshotTemplate.h"

#include "Client/Account.h"
#include "Client/Application.h"
#include "Client/Dialogs/DialogScreenshot.h"
#include "QVAPI/foundation/DateFormat.h"
#include "QVAPI/foundation/ServerTime.h"

#include <QDateTime>
#include <QImageReader>

std::optional<QSize> screenshotPictureSize(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QImageReader reader(path);
    const QSize size = reader.size();
    // A size with a zero side is valid to Qt yet empty, so both tests are needed.
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return size;
}

ScreenshotTagValues CurrentScreenshotTagValues()
{
    ScreenshotTagValues values;
    // The date flag 2: a four-digit year.
    FormatDateString(fltime(), 2, values.date);
    LocalFormatTimeString(values.time, QDateTime::currentSecsSinceEpoch(), 4);
    // Without an application or account the user name keeps its initial value.
    if (CApplicationDelegate* app = GetCurrentApplication())
        if (CAccount* account = app->getAccount())
            account->getUserDisplayName(values.userName);
    values.screenshotPath = ScreenshotGetCurrentFile();
    values.screenshotSize = screenshotPictureSize(values.screenshotPath);
    return values;
}
