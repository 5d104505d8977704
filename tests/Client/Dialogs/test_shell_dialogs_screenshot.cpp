// Renders the settings, display-filter and small dialogs of the shell offscreen, every page, with
// the default look of a fresh profile, for a person to look at; each picture must show its controls.
#include "Client/CustomControls/TabView.h"
#include "Client/Dialogs/DialogAbout.h"
#include "Client/Dialogs/DialogCreateArchive.h"
#include "Client/Dialogs/DialogFilter.h"
#include "Client/Dialogs/DialogReplyAsk.h"
#include "Client/Dialogs/DialogSettings.h"
#include "QVAPI/items/AddressList.h"
#include "PictureChecks.h"
#include "ShellDialogFixture.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSet>

namespace {

// Looks at every second pixel in both directions, a quarter of the picture, and asks for more than
// 20 different colours. A blank window has one colour and an empty image none, so both fail.
bool looksDrawn(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size() > 20;
}

// Pictures in rows of `columns` on a dark ground.
QImage tiled(const QList<QImage>& shots, int columns)
{
    // Each cell is as wide as the widest picture and as high as the highest, so pictures of
    // different sizes do not overlap.
    QSize cell(0, 0);
    for (const QImage& s : shots)
        cell = cell.expandedTo(s.size());
    // Rounds up so that a last, partly filled row gets its place: 7 pictures in 3 columns give (7
    // + 2) / 3 = 3 rows.
    const int rows = int((shots.size() + columns - 1) / columns);
    // A margin of 10 pixels surrounds every cell. Three columns of 200 pixels make a width of 10 +
    // 3 * 210 = 640.
    QImage all(10 + columns * (cell.width() + 10), 10 + rows * (cell.height() + 10), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the gaps would show garbage without the fill.
    all.fill(QColor(90, 90, 90));
    QPainter p(&all);
    // Pictures fill the rows from left to right: with 3 columns, index 4 goes to column 1 of row
    // 1.
    for (int i = 0; i < shots.size(); ++i)
        p.drawImage(10 + (i % columns) * (cell.width() + 10), 10 + (i / columns) * (cell.height() + 10), shots[i]);
    return all;
}

QImage shot(CDialogBase& d)
{
    d.window()->show();
    // Pending layout and paint events are handled before the grab. The dialog is shown without a
    // modal loop and stays open, so callers can still measure its controls against the picture.
    QCoreApplication::processEvents();
    return d.window()->grab().toImage();
}

// A control the user reads or works: a button, a field, a choice, a label with a text.
bool showsSomething(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(control) || qobject_cast<const QLineEdit*>(control)
           || qobject_cast<const QComboBox*>(control);
}

// Every page of the dialog's tab view, each drawn with its controls.
QList<QImage> pages(CDialogBase& d)
{
    auto* tabs = d.view()->findChild<CTabView*>();
    QList<QImage> shots;
    for (QWidget* page : tabs->tabViewItems()) {
        // The page has to be selected before the grab, because the picture holds only the page in
        // front.
        tabs->setSelectedTabViewItem(page);
        shots << shot(d);
        expectDrawnIn(shots.last(), d.window(), page, "page");
        const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // Controls hidden on their page are left out, as are unnamed ones, whose failure message
        // could not tell which control is missing.
        for (QWidget* control : controls)
            if (control->isVisibleTo(page) && !control->objectName().isEmpty() && showsSomething(control))
                expectDrawnIn(shots.last(), d.window(), control, qPrintable(control->objectName()));
    }
    return shots;
}

void save(const QImage& image, const char* name)
{
    QDir().mkpath(qorvelArtefactDir());
    // A picture that looks blank fails the test but is still written, so a person can see what
    // went wrong.
    EXPECT_TRUE(looksDrawn(image)) << name;
    EXPECT_TRUE(image.save(qorvelArtefactDir() + QStringLiteral("/") + QString::fromLatin1(name))) << name;
}

}  // namespace

TEST(ShellDialogsScreenshot, SettingsAndFilterEveryPage)
{
    // The fixture's start reads the look from its fresh profile (LoadLayoutInfo), as the program does.
    ShellDialogFixture f;
    {
        // The block ends the settings dialog before the filter dialog is built on the same
        // application.
        CDialogSettings settings(*f.app);
        save(tiled(pages(settings), 3), "dialog_settings.png");
    }
    CDialogFilter filter(*f.app);
    save(tiled(pages(filter), 3), "dialog_filter.png");
}

TEST(ShellDialogsScreenshot, ReplyNewFolderAndAbout)
{
    ShellDialogFixture f;
    CDialogReplyAsk reply(*f.app->getAccount());
    auto to = std::make_shared<CApiAddresses>(std::weak_ptr<CApiAccount>());
    to->addByMailAddress(QStringLiteral("bernd@qorvel.example"), QStringLiteral("Bernd Kurz"));
    to->addByMailAddress(QStringLiteral("sales@qorvel.example"), QString());
    reply.setRecipients(to);
    reply.setStrUserAddress(QStringLiteral("anna@qorvel.example"));
    reply.setStrFrom(QStringLiteral("sales@qorvel.example"));
    reply.setStrSubject(QStringLiteral("Re: Quarterly figures"));
    reply.checkAttachments(true);
    reply.onDisplay();
    CDialogCreateArchive folder;
    folder.onDisplay();
    CDialogAbout about;
    // The dialogs stay open after their pictures are taken, since the checks below look up each
    // control's place in its window.
    const QImage replyShot = shot(reply), folderShot = shot(folder), aboutShot = shot(about);
    for (const char* outlet : {"mMailTitle", "mFromAddress", "mToAddresses", "mUseOwnSender", "mAttachmentCheckBox"})
        expectDrawnIn(replyShot, reply.window(), outlet);
    // The picture check cannot tell which words were drawn, so the title is read from the label
    // itself.
    EXPECT_EQ(reply.view()->findChild<QLabel*>(QStringLiteral("mMailTitle"))->text(), QStringLiteral("Re: Quarterly figures"));
    for (const char* outlet : {"mFolderLabel", "mFolderName"})
        expectDrawnIn(folderShot, folder.window(), outlet);
    for (const char* outlet : {"mAppLabel", "mAppVersionLabel", "mCrLabel"})
        expectDrawnIn(aboutShot, about.window(), outlet);
    save(tiled({replyShot, folderShot, aboutShot}, 3), "dialog_reply_folder_about.png");
}
