// The composer's e-form chooser (offscreen, against the development server where it reads it): the
// templates it lists, its archive list, and the archive it remembers.
#include "Dialogs/ComposerDialogsFixture.h"
#include "Client/Dialogs/DialogForms.h"
#include "Common/PlainText.h"
#include "Platform/ResourceTable.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

using namespace composer_dialogs_fixture;

namespace {

// Fetches the words from the resource table at run time, so the archive names expected below match
// whatever text the table holds for a key.
QString resText(const char* key)
{
    return ResourceTable::lookup(QString::fromLatin1(key));
}

// Builds a record with the three things the chooser's row builders read: the subject, the file
// name stored as a tagged string in the record's text, and the hidden status. For a shortcut the
// file name is the path of the archive it leads to; for a template it is the form's own file. The
// name passes through Latin-1, so characters outside it would not survive.
TSendRec formRecord(const QString& subject, const QString& file, bool hiddenEntry = false)
{
    TSendRec r;
    SetSRSubjectUnicode(&r, subject);
    const QByteArray bytes = file.toLatin1();
    _addstrbyid(r.Text(), TSendRec::kTextSize, bytes.constData(), 200, SR_TAG_FILE_NAME);
    if (hiddenEntry)
        r.setStatus(CDialogForms::kHiddenStatus);
    return r;
}

}  // namespace

// The archive's own row comes first, built from the name, path and icon passed in, and the
// shortcuts follow in their given order. The names APPS and INCLUDE are matched with regard to
// case: "APPS" is dropped while "apps" stays. Of the six shortcuts, two go by name and one by its
// hidden status, which leaves three and makes four rows in all.
TEST(FormsDialog, ShortcutsToAppsAndIncludeAndHiddenOnesAreNotListed)
{
    const std::vector<TSendRec> shortcuts = {
        formRecord(QStringLiteral("Apps"), QStringLiteral("APPS")),
        formRecord(QStringLiteral("Include"), QStringLiteral("INCLUDE")),
        formRecord(QStringLiteral("Apps, lower"), QStringLiteral("apps")),
        formRecord(QStringLiteral("Include, mixed"), QStringLiteral("Include")),
        formRecord(QStringLiteral("Hidden"), QStringLiteral("\\archive\\hidden"), true),
        formRecord(QStringLiteral("Team"), QStringLiteral("\\archive\\team")),
    };
    const auto rows = CDialogForms::archiveRows(QStringLiteral("Shared"), QStringLiteral("\\archive\\tpl"), 24, shortcuts);
    QStringList names, paths;
    for (const auto& r : rows) {
        names << r.strDisplayName;
        paths << r.strArchive;
        EXPECT_FALSE(r.fDfml);
    }
    EXPECT_EQ(names, (QStringList{"Shared", "Apps, lower", "Include, mixed", "Team"}));
    EXPECT_EQ(paths, (QStringList{"\\archive\\tpl", "apps", "Include", "\\archive\\team"}));
    // The first row keeps the icon handed to archiveRows, while a row made from a shortcut gets
    // icon 6.
    EXPECT_EQ(rows.front().nIcon, 24u);
    EXPECT_EQ(rows.back().nIcon, 6u);
}

// A leading "#" goes, together with digits and the space after it, so "#12 zeta" is listed as
// "zeta" and "#Gamma" as "Gamma". An empty subject takes the fallback text, and the hidden "Beta"
// is left out. The sort works on the cleaned names: by plain character codes "Gamma" would come
// before "beta", and with its number "zeta" would not be last.
TEST(FormsDialog, TemplatesAreCleanedOfNumbersAndSortedWithoutRegardToCase)
{
    const std::vector<std::pair<int32_t, TSendRec>> records = {
        {1, formRecord(QStringLiteral("#12 zeta"), QStringLiteral("f1"))},
        {2, formRecord(QStringLiteral("Alpha"), QStringLiteral("f2"))},
        {3, formRecord(QString(), QStringLiteral("f3"))},
        {4, formRecord(QStringLiteral("Beta"), QStringLiteral("f4"), true)},
        {5, formRecord(QStringLiteral("#Gamma"), QStringLiteral("f5"))},
        {6, formRecord(QStringLiteral("beta"), QStringLiteral("f6"))},
    };
    const auto rows = CDialogForms::entryRows(records, QStringLiteral("(no subject)"));
    QStringList names, files;
    QList<int32_t> positions;
    for (const auto& r : rows) {
        names << r.strDisplayName;
        files << r.strFile;
        positions << r.position;
    }
    EXPECT_EQ(names, (QStringList{"(no subject)", "Alpha", "beta", "Gamma", "zeta"}));
    // File and position have to travel with their name through the sort, since they lead from a
    // row back to its record. "zeta" ends up last but still carries f1 and position 1.
    EXPECT_EQ(files, (QStringList{"f3", "f2", "f6", "f5", "f1"}));
    EXPECT_EQ(positions, (QList<int32_t>{3, 2, 6, 5, 1}));
}

TEST(FormsDialog, LongArchiveNamesAreCut)
{
    const struct
    {
        int length;
        int shown;
        // A cut name is its first 30 characters plus three dots, which makes 33. A name of 33
        // therefore stays whole and 34 is the first length to be cut, so the result is never
        // longer than 33.
        bool cut;
    } cases[] = {{40, 33, true}, {34, 33, true}, {33, 33, false}, {5, 5, false}};
    for (const auto& c : cases) {
        const QString name(c.length, QLatin1Char('x'));
        const QString shown = CFormsTableView::shownName(name);
        EXPECT_EQ(shown.size(), c.shown) << c.length;
        EXPECT_EQ(shown.endsWith(QStringLiteral("...")), c.cut) << c.length;
        if (c.cut) {
            EXPECT_EQ(shown.left(30), name.left(30));
        }
    }
}

// The archive list grows until its names fit on one line; a name beyond its limit is elided and shows
// whole in its tooltip.
TEST(FormsDialog, TheArchiveListTakesTheWidthItsNamesNeed)
{
    // The delegate's own view of a row, as it draws it.
    struct Cell : QStyledItemDelegate
    {
        using QStyledItemDelegate::initStyleOption;
    };
    // The long names have at most 33 characters, the length shownName leaves whole, so here only
    // the width of the list decides whether they fit. Thirty-three times the wide letter W is
    // meant to go past the width limit.
    const struct
    {
        const char* name;
        QStringList names;
        bool wider, fits;
    } cases[] = {
        {"short names", {QStringLiteral("Team")}, false, true},
        {"long names", {QStringLiteral("Team"), QStringLiteral("Formulare der Personalabteilung")}, true, true},
        {"beyond the limit", {QString(33, QLatin1Char('W'))}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CFormsTableView> list(CBaseTableView::create<CFormsTableView>(nullptr));
        QList<QVariant> items;
        for (const QString& name : c.names)
            items.append(QVariant::fromValue(CFormsArchiveItem{name, QStringLiteral("\\archive\\") + name, 6, false}));
        list->addItems(items);
        // The names have to be in the list before fitWidth can measure them. The resize afterwards
        // keeps the width it chose and only sets a height, so that the rows get a real rectangle
        // for visualRect.
        list->fitWidth();
        list->resize(list->width(), 200);
        list->show();
        EXPECT_EQ(list->width() > CFormsTableView::kColumnWidth + 24, c.wider);
        for (int row = 0; row < c.names.size(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            // Rebuilds the style option the view would draw this row with: font, rectangle and
            // icon size come from the list, and the delegate fills in text and features from the
            // model.
            QStyleOptionViewItem option;
            option.initFrom(list.get());
            option.widget = list.get();
            option.rect = list->visualRect(index);
            option.decorationSize = list->iconSize();
            Cell().initStyleOption(&option, index);
            // Without wrapping the style lays the text out on a single line, which is the case
            // measured here.
            option.features &= ~QStyleOptionViewItem::WrapText;
            // Qt's common style insets item text on both sides by the focus frame margin plus one
            // pixel. With a margin of 2 that takes 2 * (2 + 1) = 6 pixels off the text rectangle,
            // which subElementRect returns without the icon's share.
            const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list.get()) + 1);
            const int room = list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list.get()).width() - margins;
            EXPECT_EQ(QFontMetrics(option.font).horizontalAdvance(option.text) <= room, c.fits) << row;
            // The tooltip holds the full name in each case, whether or not it fits in the row.
            EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), PlainText::toolTip(c.names[row]));
        }
    }
}

// The first dialog lives in an inner block and is destroyed before the second is built, so the
// selection found at the end can only come from what was stored outside the dialog. The lists are
// copied out while the dialog runs and compared after it closed.
TEST(FormsDialog, ListsTheDemoFormsAndSelectsTheRememberedArchiveAgain)
{
    DemoServer f;
    QStringList archives, sharedForms, teamForms;
    QString description;
    {
        CDialogForms dialog(f.s.account);
        // The answer has to be registered before runModal, which returns only when the dialog has
        // ended; the handler runs while the dialog is open.
        ModalLoop::answerNextWith([&](QWidget* window) {
            // Both conditions are needed: an idle dialog may not have its rows yet, and rows may
            // be there while loading goes on.
            EXPECT_TRUE(waitFor([&] { return !dialog.isBusy() && dialog.entryListEntry()->itemCount() > 0; }, 10000));
            for (uint32_t row = 0; row < dialog.archiveList()->itemCount(); ++row)
                archives << dialog.archiveList()->rowAt(int(row)).strDisplayName;
            for (uint32_t row = 0; row < dialog.entryListEntry()->itemCount(); ++row)
                sharedForms << dialog.entryListEntry()->rowAt(int(row)).strDisplayName;
            selectOnlyRow(dialog.entryListEntry(), int(sharedForms.indexOf(QStringLiteral("expense report"))));
            EXPECT_TRUE(waitFor([&] { return !dialog.descriptionMultiLabel()->text().isEmpty(); }, 10000));
            description = dialog.descriptionMultiLabel()->text();
            selectOnlyRow(dialog.archiveList(), int(archives.indexOf(QStringLiteral("Team forms"))));
            EXPECT_TRUE(waitFor([&] { return !dialog.isBusy() && dialog.entryListEntry()->itemCount() > 0; }, 10000));
            for (uint32_t row = 0; row < dialog.entryListEntry()->itemCount(); ++row)
                teamForms << dialog.entryListEntry()->rowAt(int(row)).strDisplayName;
            // The button is found by its object name, which is the resource key and not the
            // translated label.
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("IDS_OK")), Qt::LeftButton);
        });
        ASSERT_EQ(dialog.runModal(), DialogResult::OK);
        EXPECT_FALSE(dialog.strTemplateFile().isEmpty());
        // The handler selected no row after changing to the team archive, yet the record returned
        // is that archive's only form: the dialog chose it by itself.
        TSendRec chosen = dialog.SR();
        QString subject;
        GetSRSubjectUnicode(&chosen, subject);
        EXPECT_EQ(subject, QStringLiteral("Meeting minutes"));
    }
    EXPECT_EQ(archives, (QStringList{resText("IDS_GLOBALADDRBOOK"), QStringLiteral("Team forms"), resText("IDS_PERSONALADDRBOOK")}));
    // The composer's own templates share the archive with the forms.
    EXPECT_EQ(sharedForms, (QStringList{QStringLiteral("E-mail template"), QStringLiteral("expense report"),
                                        QStringLiteral("Holiday request"), QStringLiteral("Quote template"),
                                        QStringLiteral("Screenshot template")}));
    EXPECT_EQ(description, QStringLiteral("Travel and other costs to be paid back."));
    EXPECT_EQ(teamForms, QStringList{QStringLiteral("Meeting minutes")});

    // This dialog is never run. Building it and letting waitFor turn the event loop is enough to
    // load the archives and select the remembered one.
    CDialogForms again(f.s.account);
    EXPECT_TRUE(waitFor([&] { return !again.isBusy() && !again.archiveList()->selectedRowIndexes().empty(); }, 10000));
    EXPECT_EQ(again.archiveList()->rowAt(int(*again.archiveList()->selectedRowIndexes().begin())).strDisplayName,
              QStringLiteral("Team forms"));
}
