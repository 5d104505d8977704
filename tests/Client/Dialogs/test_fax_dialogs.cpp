// The small dialogs of the fax side against the development server (offscreen): the country dialling
// codes, the broadcast list chooser with its text-file editor, the broadcast command the send
// additions dialog writes into its text, and the cover page, form and graphic chooser.
#include "AccountFixture.h"
#include "Settle.h"
#include "Common/Appearance.h"
#include "Client/Dialogs/BroadcastList.h"
#include "Client/Dialogs/CountryList.h"
#include "Client/Dialogs/DialogBroadcast.h"
#include "Client/Dialogs/DialogCountries.h"
#include "Client/Dialogs/DialogSaveGraphic.h"
#include "Client/Dialogs/DialogSendAdditions.h"
#include "Client/Dialogs/GraphicsList.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "DevServer/AddressFixture.h"
#include "QVAPI/items/ApiAttachment.h"
#include "Platform/ResourceTable.h"
#include "Toolkit/ProfileHome.h"
#include "support/TestPaths.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Takes the wording from the program's own resource table, so the expectations do not repeat it.
// Keys such as IDS_OK also serve as object names of the buttons, which the tests use to find them
// without their captions.
QString text(const char* key)
{
    return ResourceTable::lookup(QString::fromLatin1(key));
}

// Anna logged on to a server with two broadcast lists and two pictures of each kind's folder.
struct FaxSideServer
{
    // Declared before the server, so it is set up first and torn down last.
    ProfileHome home;
    SessionServer s;

    FaxSideServer()
    {
        // The program's surfaces, as the client shows its dialogs.
        LoadLayoutInfo();
        // Folder 11 holds the broadcast lists. The first line, without its semicolon and the
        // spaces after it, is the description shown: ";  Alle Kunden" becomes "Alle Kunden".
        putFile(11, "kunden.rnd", ";  Alle Kunden\r\nfax:030 1\r\n");
        putFile(11, "presse.rnd", "; Presse\r\nfax:030 2\r\n");
        putFile(7, "logo.pcx", "not read");
        putFile(7, "stempel.pcx", "not read");
        // Lies between the pictures so that a list which ignores the *.pcx pattern would show
        // three files and not two.
        putFile(7, "notes.txt", "not listed");
        EXPECT_TRUE(s.logon());
    }
    // Drops an answer no dialog has used. Left in place, it would be given to the first dialog of
    // a later test and could refer to locals that are gone.
    ~FaxSideServer() { ModalLoop::clearAnswers(); }

    QString local(int sysPath, const char* name)
    {
        // A path that cannot be mapped to a local file becomes an empty string, which then fails
        // on opening.
        return s.store().localPath(s.store().sysPath(sysPath) + QString::fromLatin1(name)).value_or(QString());
    }
    void putFile(int sysPath, const char* name, const QByteArray& bytes)
    {
        const QString path = local(sysPath, name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // ASSERT_TRUE returns from this method only, which is why the method must be void. The
        // constructor that called it carries on, with the failure recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readFile(int sysPath, const char* name)
    {
        QFile f(local(sysPath, name));
        // A missing file reads as empty, so a comparison with the expected bytes fails without a
        // separate check.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void selectRow(CBaseTableView* list, int row)
{
    // Selects through the selection model without a mouse click. ClearAndSelect leaves this row as
    // the only one selected.
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The row of the broadcast list that shows the description; -1 when none does.
int rowOf(CBroadcastList* list, const QString& description)
{
    // A row without an entry is skipped, so null is never dereferenced. With equal descriptions
    // the first row wins.
    for (int row = 0; row < int(list->itemCount()); ++row)
        if (const auto entry = list->entryAt(row); entry && entry->description() == description)
            return row;
    return -1;
}

// Answers the next broadcast dialog: selects the row with the description (empty: the "none" row), then OK.
void chooseBroadcastList(const QString& description)
{
    // The description is captured by value because the lambda runs only when a dialog opens, after
    // this function has returned.
    ModalLoop::answerNextWith([description](QWidget* window) {
        auto* list = window->findChild<CBroadcastList*>();
        const QString shown = description.isEmpty() ? text("IDS_NONE") : description;
        // The server's lists come after the dialog shows.
        EXPECT_TRUE(waitFor([&] { return rowOf(list, shown) >= 0; }));
        // The row is looked up after the wait, since the lists may have arrived only during it.
        selectRow(list, rowOf(list, shown));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_OK")), Qt::LeftButton);
    });
}

}  // namespace

TEST(CountryDialog, ListsTheServersCountriesWithTheirCodes)
{
    ProfileHome home;
    SessionServer s;
    LoadLayoutInfo();
    const QStringList names{QStringLiteral("Deutschland"), QStringLiteral("\u00D6sterreich"), QStringLiteral("Schweiz")};
    const QStringList codes{QStringLiteral("+49"), QStringLiteral("+43"), QStringLiteral("+41")};
    // The position in the lists is also the number under which the server stores the country. The
    // dialog is expected to show them in that same order.
    for (int i = 0; i < names.size(); ++i)
        ASSERT_TRUE(DevAddressFixture::storeCountry(s.store(), i, names[i], codes[i]));
    ASSERT_TRUE(s.logon());
    CDialogCountries dialog(s.account);
    settle(&dialog);
    EXPECT_EQ(dialog.window()->windowTitle(), text("IDM_DLGSEND_COUNTRIES"));
    CCountryList* list = dialog.codeList();
    ASSERT_EQ(int(list->itemCount()), names.size());
    for (int i = 0; i < names.size(); ++i) {
        // A missing item and one of another type both end up as a null pointer here, so the single
        // ASSERT below covers either.
        const auto country = list->copyItemAtIndex(uint32_t(i)).value_or(QVariant()).value<std::shared_ptr<CApiCountryCode>>();
        ASSERT_NE(country, nullptr);
        EXPECT_EQ(CCountryList::cellText(*country, CCountryList::kNameColumn), names[i]);
        EXPECT_EQ(CCountryList::cellText(*country, CCountryList::kCodeColumn), codes[i]);
        // A column name the list does not know gives an empty text, not an error.
        EXPECT_EQ(CCountryList::cellText(*country, QStringLiteral("other")), QString());
    }
    dialog.showWindow();
    // The folder may not exist yet, and saving the picture would fail without it.
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(dialog.window()->grab().save(qorvelArtefactDir() + QStringLiteral("/country_dialog.png")));
    dialog.closeWindow();
}

TEST(BroadcastDialog, TheChosenListIsTheAnswerNoneIsEmptyAndNoChoiceKeepsThePreset)
{
    FaxSideServer server;
    const struct
    {
        const char* what;
        // Three states are kept apart: null selects nothing, the empty text selects the row for
        // none, and any other text selects the list with that description.
        const char* choose;  // a description; null: no row selected
        const char* answer;
    } rows[] = {
        {"no choice", nullptr, "kunden.rnd"},
        {"none", "", ""},
        {"another list", "Presse", "presse.rnd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CDialogBroadcast dialog(server.s.account);
        settle(&dialog);
        CBroadcastList* list = dialog.broadcastList();
        // One row for none and the two lists the fixture has put on the server.
        ASSERT_EQ(int(list->itemCount()), 3);
        EXPECT_EQ(list->entryAt(0)->description(), text("IDS_NONE"));
        EXPECT_TRUE(list->entryAt(0)->fileName().isEmpty());
        EXPECT_TRUE(list->selectedRowIndexes().empty());
        // The preset only fills in when no row is selected: the first case answers kunden.rnd.
        // Selecting the row for none counts as a choice and replaces it with an empty name.
        dialog.setBcastFile(QStringLiteral("kunden.rnd"));
        if (row.choose)
            selectRow(list, rowOf(list, *row.choose ? QString::fromUtf8(row.choose) : text("IDS_NONE")));
        // The handler is called directly, so the dialog need not run modally.
        EXPECT_TRUE(dialog.onButtonOk());
        EXPECT_EQ(dialog.bcastFile(), QString::fromUtf8(row.answer));
    }
}

TEST(BroadcastDialog, EditingWritesTheListBackButNothingOpensForNone)
{
    FaxSideServer server;
    CDialogBroadcast dialog(server.s.account);
    settle(&dialog);
    CBroadcastList* list = dialog.broadcastList();

    // The "none" row has no file to edit.
    selectRow(list, 0);
    // This answer is a tripwire. If the editor did open, the answer would cancel it and the test
    // would not hang. clearAnswers returning true afterwards shows that it was still waiting, so
    // no dialog came up.
    ModalLoop::answerNextWith([](QWidget* window) { ModalLoop::stop(window, DialogResult::Cancel); });
    QTest::mouseClick(dialog.editButton(), Qt::LeftButton);
    EXPECT_TRUE(ModalLoop::clearAnswers());

    selectRow(list, rowOf(list, QStringLiteral("Presse")));
    QString shown;
    ModalLoop::answerNextWith([&shown](QWidget* window) {
        auto* view = window->findChild<QPlainTextEdit*>();
        // The file comes from the server after the dialog shows.
        EXPECT_TRUE(waitFor([&] { return !view->toPlainText().isEmpty(); }));
        shown = view->toPlainText();
        EXPECT_FALSE(view->isReadOnly());
        // The u with two dots lies outside ASCII, so the bytes read back later show whether the
        // text was converted: it has to arrive as the single byte 0x81.
        view->setPlainText(QStringLiteral("; Presse M\u00FCnchen\r\nfax:089 1\r\n"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_OK")), Qt::LeftButton);
    });
    QTest::mouseClick(dialog.editButton(), Qt::LeftButton);
    // The file is read back only after the editor's modal window has gone.
    EXPECT_TRUE(waitFor([] { return !ModalLoop::currentModalWindow(); }));
    // The file has CR LF line ends, but the text view hands its text back with LF alone.
    EXPECT_EQ(shown, QStringLiteral("; Presse\nfax:030 2\n"));
    // Written back in the server's DOS code page, with the file's CR LF line ends.
    EXPECT_EQ(server.readFile(11, "presse.rnd"), QByteArray("; Presse M\x81nchen\r\nfax:089 1\r\n"));
}

TEST(SendAdditions, TheBroadcastListBecomesTheTextsRndCommand)
{
    const struct
    {
        const char* what;
        const char* before;
        const char* choose;  // a description; empty: none
        // The command is replaced where it stands, and removing it takes its line break along, so
        // "Hallo" and "Gruss" become neighbouring lines. A new command is put straight after the
        // last character, with no line break: "Gruss@@RND kunden.rnd".
        const char* after;
    } rows[] = {
        {"another list rewrites the command", "Hallo\n@@RND kunden.rnd\nGruss", "Presse", "Hallo\n@@RND presse.rnd\nGruss"},
        {"none removes the command", "Hallo\n@@RND kunden.rnd\nGruss", "", "Hallo\nGruss"},
        {"a list is appended right after the text", "Hallo\nGruss", "Alle Kunden", "Hallo\nGruss@@RND kunden.rnd"},
        {"none without a command changes nothing", "Hallo", "", "Hallo"},
    };
    FaxSideServer server;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        CDialogSendAdditions additions(server.s.account);
        additions.setText(QString::fromUtf8(row.before));
        // Queued before the dialog is opened, because opening it is what uses the answer up.
        chooseBroadcastList(QString::fromUtf8(row.choose));
        additions.openBroadcastDialog(nullptr);
        // False means that no answer is left over, so the dialog really opened and took it.
        EXPECT_FALSE(ModalLoop::clearAnswers());
        QString after;
        additions.getText(after);
        EXPECT_EQ(after, QString::fromUtf8(row.after));
    }

    // Cancel changes nothing.
    CDialogSendAdditions additions(server.s.account);
    additions.setText(QStringLiteral("@@RND kunden.rnd"));
    // Escape ends the dialog without a choice, and the command naming kunden.rnd has to survive
    // unchanged.
    ModalLoop::answerNextWith([](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); });
    additions.openBroadcastDialog(nullptr);
    QString after;
    additions.getText(after);
    EXPECT_EQ(after, QStringLiteral("@@RND kunden.rnd"));
}

TEST(SendAdditions, TheApplyButtonKeepsItsRightEdgeAndHeight)
{
    FaxSideServer server;
    CDialogSendAdditions additions(server.s.account);
    QAbstractButton* apply = additions.getButton(DialogFlag::Yes);
    ASSERT_NE(apply, nullptr);
    EXPECT_EQ(apply->text(), QStringLiteral("\u00DCbernehmen"));
    // Taken before the dialog is shown. Showing it may widen the button to fit its caption, and
    // that growth has to go to the left: the right edge and the height stay, and the width reaches
    // at least the size hint.
    const QRect before = apply->geometry();
    additions.showWindow();
    EXPECT_EQ(apply->geometry().right(), before.right());
    EXPECT_EQ(apply->geometry().height(), before.height());
    EXPECT_GE(apply->width(), apply->sizeHint().width());
    EXPECT_EQ(additions.window()->minimumSize(), QSize(300, 200));
    additions.setText(QStringLiteral("Please call back.\n@@RND kunden.rnd"));
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(additions.window()->grab().save(qorvelArtefactDir() + QStringLiteral("/send_additions_dialog.png")));
    additions.closeWindow();
}

TEST(SendAdditions, TheFaxDocumentsEntryAttachesTheChosenServerPicture)
{
    FaxSideServer server;
    CDialogSendAdditions additions(server.s.account);
    // The entry is found by its position, the second in the menu. value gives null when the menu
    // is shorter, which the ASSERT catches.
    QAction* entry = additions.toolFile()->menu()->actions().value(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), text("IDM_INSERT_FAXBOXDOCS"));
    EXPECT_TRUE(entry->isEnabled());
    struct Case
    {
        const char* pick;  // "" clicks no row
        const char* button;
        // The list grows across the cases, because all four work on the same dialog. OK without a
        // row and Cancel both leave logo.pcx as the only attachment, and the last case adds
        // stempel.pcx after it.
        QStringList attached;
    };
    const Case cases[] = {
        {"logo.pcx", "IDS_OK", {"logo.pcx"}},
        {"", "IDS_OK", {"logo.pcx"}},
        {"stempel.pcx", "IDS_CANCEL", {"logo.pcx"}},
        {"stempel.pcx", "IDS_YES", {"logo.pcx", "stempel.pcx"}},  // "Senden" takes it too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pick) + " " + c.button);
        ModalLoop::answerNextWith([&c](QWidget* window) {
            auto* list = window->findChild<CGraphicsList*>();
            // An ASSERT in here leaves the lambda only, not the test. The chooser would then stay
            // open without a button being clicked.
            ASSERT_NE(list, nullptr);
            ASSERT_TRUE(waitFor([&] { return list->itemCount() == 2; }, 10000));
            // An empty pick matches no file name, so the loop clicks nothing and the button is
            // pressed without a selection.
            for (int row = 0; row < int(list->itemCount()); ++row)
                if (list->fileNameAt(row) == QLatin1String(c.pick))
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualRect(list->model()->index(row, 0)).center());
            QTest::mouseClick(window->findChild<QPushButton*>(QString::fromLatin1(c.button)), Qt::LeftButton);
        });
        entry->trigger();
        // The attachment is not complete when the chooser closes, so the dialog has to stop being
        // busy before its attachments are read.
        ASSERT_TRUE(waitFor([&] { return !additions.isBusy(); }, 10000));
        QStringList attached;
        if (const auto list = additions.copyAttachments())
            for (int32_t i = 0; i < list->getCount(); ++i) {
                QString name;
                list->copyItemAtIndex(i)->getDisplayName(name);
                attached << name;
                // Each attachment must be marked as coming from the server.
                EXPECT_TRUE(list->copyItemAtIndex(i)->flagsDW() & ATTACH_DW_SERVER_SOURCE);
            }
        EXPECT_EQ(attached, c.attached);
    }
}

TEST(SaveGraphic, ListsTheKindsPicturesAndAClickChoosesOne)
{
    FaxSideServer server;
    CDialogSaveGraphic graphics(server.s.account, CDialogSaveGraphic::Graphics);
    settle(&graphics);
    EXPECT_EQ(graphics.window()->windowTitle(), text("IDS_CREATEGRAPHIC"));
    EXPECT_EQ(graphics.location(), server.s.store().sysPath(7));
    CGraphicsList* list = graphics.graphicList();
    QStringList names;
    for (int row = 0; row < int(list->itemCount()); ++row)
        names += list->fileNameAt(row);
    // Sorted because the order in which the files are listed is not part of what is tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("logo.pcx"), QStringLiteral("stempel.pcx")}));
    // Until a picture is chosen the field shows the search pattern. The click further down
    // replaces it with the file name.
    EXPECT_EQ(graphics.saveGraphicEdit()->text(), QStringLiteral("*.pcx"));
    graphics.showWindow();
    const QModelIndex second = list->model()->index(1, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
    // Compared with whatever name row 1 holds, as either picture may be listed there.
    EXPECT_EQ(graphics.selectedFile(), list->fileNameAt(1));
    EXPECT_EQ(graphics.saveGraphicEdit()->text(), list->fileNameAt(1));
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(graphics.window()->grab().save(qorvelArtefactDir() + QStringLiteral("/graphic_chooser.png")));
    graphics.closeWindow();

    // Built without a kind, the dialog reports type -1 and lists nothing, but still shows the
    // pattern.
    CDialogSaveGraphic none(server.s.account);
    EXPECT_TRUE(none.graphicList()->itemCount() == 0);
    EXPECT_EQ(none.saveGraphicEdit()->text(), QStringLiteral("*.pcx"));
    EXPECT_EQ(none.type(), -1);

    // A folder the server cannot search leaves the list empty.
    CDialogSaveGraphic covers(server.s.account, CDialogSaveGraphic::CoverPages);
    settle(&covers);
    EXPECT_EQ(covers.window()->windowTitle(), text("IDS_CREATECOVERPAGE"));
    EXPECT_TRUE(covers.graphicList()->itemCount() == 0);
}

TEST(SaveGraphic, TheHeadLineRunsFromTheProductWordInCapitals)
{
    const struct
    {
        // The search for the word ignores case, and everything before it is dropped:
        // "d:\qorvel\forms" becomes "QORVEL\FORMS". A path without the word comes back untouched,
        // not even put in capitals, and an empty one stays empty.
        const char* path;
        const char* headLine;
    } rows[] = {
        {"\\\\SERVER\\Qorvel\\System\\Grafik\\", "QORVEL\\SYSTEM\\GRAFIK\\"},
        {"d:\\qorvel\\forms", "QORVEL\\FORMS"},
        {"\\\\SERVER\\Daten\\Grafik\\", "\\\\SERVER\\Daten\\Grafik\\"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CDialogSaveGraphic::headLine(QString::fromUtf8(row.path)), QString::fromUtf8(row.headLine)) << row.path;
}
