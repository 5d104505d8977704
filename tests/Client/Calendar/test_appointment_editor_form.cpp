// The appointment window's form against the development server: the invitation row and the options
// tab, the attachment list, the body's margin item and formatting bar, and the walk of the focus.
#include "Calendar/EditorServerFixture.h"
#include "AttachmentMenu.h"
#include "Client/Calendar/AppointmentBody.h"
#include "Client/Calendar/AppointmentOptions.h"
#include "Calendar/FormattingBody.h"
#include "Client/Categories/ColorCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QComboBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QFontComboBox>

#include <gtest/gtest.h>

using namespace editor_server_fixture;

// The invitation row is the contact token field: typed invitees become attendees, the attendees come
// back as tokens, a role and answer set in the list survive the trip, and a line "a; b, c" gives three.
TEST(AppointmentEditor, InvitationTokensAndAttendeesFollowEachOther)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, AppointmentKind::Meeting);
    CMessageViewCalendarEditor* view = doc->editorView();
    // The cast reaches the token field behind the general type that toField() returns, because the
    // tokens are counted through getContactsCount() below. The assertion ends the test before a
    // null field could be used.
    auto* field = dynamic_cast<CContactTokenField*>(view->calDetailView()->toField());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(ViewCustom::viewWithTag(view->calDetailView(), CMessageCalendarDetailView::TagToField), field);
    typeInvitees(view, QStringLiteral("bernd@qorvel.test; carla@qorvel.test"));
    EXPECT_TRUE(view->modified());

    // Index 1 is the options tab and index 0 the appointment tab. Attendees are read after a
    // switch to 1 and tokens after a switch back to 0, so both directions of the conversion are
    // covered.
    view->tabView()->setCurrentIndex(1);
    ASSERT_EQ(view->optionsView()->rows().attendees().size(), 2u) << view->calDetailView()->toText().toStdString();
    // A copy of the shared pointer stays valid whatever happens to the list later, and the
    // comparisons below then test for the very same object, not for another one with an equal
    // address.
    const std::shared_ptr<CApiAttendee> bernd = view->optionsView()->rows().attendees()[0];
    // The bits are added with OR to those the attendee already has, and the result is read back
    // for the later comparison. An attendee built anew from its address text would lose them,
    // since the text holds no flags.
    bernd->setFlags(bernd->flags() | 0x200 | 0x2000);
    const uint32_t flags = bernd->flags();

    view->tabView()->setCurrentIndex(0);
    EXPECT_EQ(field->getContactsCount(), 2u);
    typeInvitees(view, QStringLiteral("dora@qorvel.test"));
    view->tabView()->setCurrentIndex(1);
    {
        const auto& after = view->optionsView()->rows().attendees();
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[0], bernd);
        EXPECT_EQ(after[0]->flags(), flags);
        EXPECT_EQ(after[2]->emailAddress(), QStringLiteral("dora@qorvel.test"));
    }

    view->tabView()->setCurrentIndex(0);
    // setToText replaces the whole line, so Dora goes and Emil takes the third place. Bernd must
    // still be matched to the object from the first switch, although his token was written anew.
    view->calDetailView()->setToText(QStringLiteral("bernd@qorvel.test; carla@qorvel.test, emil@qorvel.test"));
    view->tabView()->setCurrentIndex(1);
    const auto& line = view->optionsView()->rows().attendees();
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0], bernd);
    EXPECT_EQ(line[2]->emailAddress(), QStringLiteral("emil@qorvel.test"));
    doc->finalizeDocument();
}

// The options tab's flag pop-up lists the server's flag names, shows the stored flag and stores the
// one chosen, which marks the window changed; a flag beyond the names is kept, not lost.
TEST(AppointmentEditor, FlagPopUpShowsAndStoresTheSymbol)
{
    // The stored byte is the row's index, while the names in the file count from 1: byte 3 shows
    // row 3, which is FLAG04, "Waiting". Byte 60 lies beyond the 50 rows, so no row is selected
    // (-1) and a save must leave 60 in place.
    const struct
    {
        const char* name;
        uint8_t stored;
        int shown;
        int chosen;  // -1: the user picks none
        uint8_t saved;
    } cases[] = {
        {"flag 3 becomes 5", 3, 3, 5, 5},
        {"no flag becomes 1", 0, 0, 1, 1},
        {"a flag without a name stays", 60, -1, -1, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case leaves one entry in the calendar, which the size check
        // after the save relies on.
        EditorServer e;
        const QByteArray texts = "[MARKFLAGS]\r\nFLAG01=Urgent\r\nFLAG02=Call back\r\nFLAG04=Waiting\r\n";
        e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.eng"), texts);
        e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.ger"), texts);
        TSendRec r = writeEntry(e, e.cal, "Flagged");
        // The flag byte is set in the record, and the whole record is then written over the stored
        // one at its own record number. This way the editor can meet 60, a value no row of the
        // pop-up can produce.
        r.b[425] = c.stored;
        const QString local = e.s.store().localPath(e.cal).value_or(QString());
        e.s.store().writeRecord(local, 34, int32_t(r.recno()),
                                QByteArray(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize));

        auto doc = openStored(e, r, e.cal);
        CMessageViewCalendarEditor* view = doc->editorView();
        ASSERT_NE(view, nullptr);
        view->tabView()->setCurrentIndex(1);
        auto* flags = qobject_cast<QComboBox*>(ViewCustom::viewWithTag(view->optionsView(), CCalOptionsView::TagFlags));
        ASSERT_EQ(flags, view->optionsView()->flags());
        // The names can arrive after the window has opened, so the test polls until the list has
        // rows. Checked earlier, the selected index could be that of an empty box.
        ASSERT_TRUE(waitFor([flags] { return flags->count() > 0; }, 20000));
        // There are 50 rows although the file names only three flags. Missing names do not move
        // the others up: "Waiting" stays at row 3 with FLAG03 absent.
        EXPECT_EQ(flags->count(), 50);
        EXPECT_EQ(flags->itemText(1), QStringLiteral("Call back"));
        EXPECT_EQ(flags->itemText(3), QStringLiteral("Waiting"));
        EXPECT_EQ(flags->currentIndex(), c.shown);
        // Filling the list and selecting the stored flag must not count as a change by the user.
        EXPECT_FALSE(view->modified());
        if (c.chosen >= 0) {
            // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so
            // the signal is sent by hand after the row is set.
            flags->setCurrentIndex(c.chosen);
            Q_EMIT flags->activated(c.chosen);
            EXPECT_TRUE(view->modified());
        }
        // The case without a choice is saved too; it shows that a save writes back the unnamed
        // flag and not the index -1.
        EXPECT_TRUE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
        doc->finalizeDocument();

        const auto stored = e.entries(e.cal);
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(uint8_t(stored[0].second.at(425)), c.saved);
    }
}

// Pictures of both tabs of a meeting request, for a person to look at.
TEST(AppointmentEditor, PicturesOfBothTabs)
{
    EditorServer e;
    const QByteArray texts = "[MARKFLAGS]\r\nFLAG01=Urgent\r\nFLAG02=Call back\r\nFLAG03=To do\r\n";
    e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.eng"), texts);
    e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.ger"), texts);
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + 90 * 60, AppointmentKind::Meeting);
    CMessageViewCalendarEditor* view = doc->editorView();
    view->calDetailView()->subject()->setText(QStringLiteral("Quartalsplanung"));
    view->calDetailView()->location()->setText(QStringLiteral("Raum 1"));
    typeInvitees(view, QStringLiteral("bernd@qorvel.test; carla@qorvel.test"));
    doc->window()->resize(900, 620);
    QDir().mkpath(qorvelArtefactDir());
    // The wait runs the event loop, so that pending layout and paint events are handled before the
    // picture is taken.
    QTest::qWait(50);
    EXPECT_TRUE(doc->window()->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_appointment.png")));
    view->tabView()->setCurrentIndex(1);
    EXPECT_EQ(view->optionsView()->rows().count(), 2);
    QComboBox* flags = view->optionsView()->flags();
    EXPECT_TRUE(waitFor([flags] { return flags->count() > 0; }, 20000));
    // Row 2 is FLAG03, "To do". The wait above has to come first, as an index set on an empty
    // combo box selects nothing.
    flags->setCurrentIndex(2);
    QTest::qWait(50);
    EXPECT_TRUE(doc->window()->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_options.png")));
    doc->finalizeDocument();
}

// The attachment list of a new appointment: a double click hands a copy of the added file to the
// opener, Save writes its bytes to the chosen file.
TEST(AppointmentEditor, TheAttachmentListOpensAndSavesAnAddedFile)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("agenda.txt"));
    {
        // The block ends the life of the QFile, which flushes and closes it; the bytes are on disk
        // before the file is attached.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("Punkt 1\n");
    }
    view->addAttachmentFiles({file});
    CAttachmentListView* list = view->attachmentList();
    ASSERT_EQ(list->count(), 1u);
    // The click below is aimed at a row's place on the screen, so the list must be visible and
    // laid out first. A row of height 0 could not be hit.
    ASSERT_TRUE(waitFor([&] { return list->isVisible() && list->visualRect(list->model()->index(0, 0)).height() > 0; }));

    QStringList opened;
    // The hook takes the place of the desktop's opener and records the path it is given. It refers
    // to the local list by reference, so it must not outlast this test.
    CDialogAttachments::desktop().openFile = [&](const QString& path, bool) {
        opened << path;
        return true;
    };
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, attachmentRowPoint(list, 0));
    ASSERT_EQ(opened.size(), 1);
    // Canonical paths resolve links and relative parts, so two spellings of one file would still
    // count as the same file. The opener has to get a different file with the same content.
    EXPECT_NE(QFileInfo(opened.front()).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    EXPECT_EQ(fileBytes(opened.front()), QByteArray("Punkt 1\n"));

    const QString target = dir.filePath(QStringLiteral("kopie.txt"));
    CDialogAttachments::desktop().savePath = [&](const QString&, const QString&) { return target; };
    QAction* save = attachmentMenuEntry(list, 0, CAttachmentListView::MenuSave);
    ASSERT_TRUE(save);
    save->trigger();
    // The wait is for the full content and not for the file's mere existence, so a file that is
    // still being written does not end it early.
    EXPECT_TRUE(waitFor([&] { return fileBytes(target) == QByteArray("Punkt 1\n"); }, 10000));
    // Both hooks refer to locals of this test; resetting them keeps later tests from calling into
    // variables that are gone.
    CDialogAttachments::desktop() = {};
    doc->finalizeDocument();
}

// A plain-text body gets the margin item at the end of the toolbar, and the item switches the margin;
// an HTML body has none.
TEST(AppointmentEditor, APlainTextBodyHasTheMarginItem)
{
    EditorServer e;
    const auto margin = [](CDocumentCalendar& doc) {
        return qobject_cast<CToolbarItem*>(doc.window()->toolbarItem(QStringLiteral("DLG_CALENDAREDIT_MARGIN"), false));
    };
    auto fresh = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    ASSERT_TRUE(fresh->editorView()->body()->isFormatHtml());
    EXPECT_FALSE(fresh->toolbarDefaultItemIdentifiers(nullptr).contains(QStringLiteral("DLG_CALENDAREDIT_MARGIN")));
    fresh->finalizeDocument();

    // A new appointment opens with an HTML body, so the plain-text case needs an entry that was
    // stored first and then opened.
    auto doc = openStored(e, writeEntry(e, e.cal, QByteArrayLiteral("Schlicht")), e.cal);
    IAppointmentBody* body = doc->editorView()->body();
    ASSERT_FALSE(body->isFormatHtml());
    EXPECT_EQ(doc->toolbarDefaultItemIdentifiers(nullptr).last(), QStringLiteral("DLG_CALENDAREDIT_MARGIN"));
    CToolbarItem* item = margin(*doc);
    ASSERT_TRUE(item && item->view());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    // The click goes to the item's own widget, as a user's would. Body and check mark are compared
    // after each of the two clicks, so neither can change without the other.
    QTest::mouseClick(item->view(), Qt::LeftButton);
    EXPECT_TRUE(body->hasMargin());
    EXPECT_TRUE(item->isChecked());
    QTest::mouseClick(item->view(), Qt::LeftButton);
    EXPECT_FALSE(body->hasMargin());
    EXPECT_FALSE(item->isChecked());
    doc->finalizeDocument();
}

// Tab walks subject, location, start, all-day, stop and the body, round and back, skipping what
// is hidden; only the body turns the formatting on.
TEST(AppointmentEditor, TabWalksTheFormAndTheBody)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    CMessageCalendarDetailView* form = view->calDetailView();
    doc->window()->activateWindow();
    // Gives the tag of the key view that holds the focus, or 0 if none does. The ancestor test
    // counts focus on an inner child, such as a line edit inside a composite control. The body (8)
    // is no control of the form and is fetched from the view.
    const auto focused = [&]() -> int32_t {
        QWidget* focus = doc->window()->focusWidget();
        for (int32_t tag : CMessageViewCalendarEditor::kKeyViews) {
            QWidget* v = tag == 8 ? view->body()->widget() : form->control(tag);
            if (v && focus && (v == focus || v->isAncestorOf(focus)))
                return tag;
        }
        return 0;
    };
    // Shift+Tab from the subject reaches the body, Tab from the body the subject.
    form->subject()->setFocus();
    QTest::keyClick(form->subject(), Qt::Key_Backtab);
    EXPECT_EQ(focused(), 8);
    EXPECT_TRUE(view->formattingEnabled());
    QTest::keyClick(view->body()->widget(), Qt::Key_Tab);
    EXPECT_EQ(focused(), CMessageCalendarDetailView::TagSubject);
    EXPECT_FALSE(view->formattingEnabled());

    struct Case
    {
        bool allDay;
        int32_t from;
        int direction;
        int32_t to;
    };
    // Direction 1 walks forward and -1 back. With times shown, 113 leads to the body (8); for an
    // all-day event 111 does, and the walk back from 8 ends on 111 again. The same start can
    // differ by mode: 108 goes to 117 when all day is on.
    const Case cases[] = {
        {false, 105, 1, 108}, {false, 112, 1, 117}, {false, 113, 1, 8},  {false, 108, -1, 105},
        {true, 108, 1, 117},  {true, 117, 1, 111},  {true, 111, 1, 8},   {true, 8, -1, 111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.direction << (c.allDay ? " all day" : ""));
        // setChecked emits no clicked signal, so the click handler is called by hand. Without it
        // the box would change but the form would not be told, and the walk would still follow the
        // old set of controls.
        if (form->allDay()->isChecked() != c.allDay) {
            form->allDay()->setChecked(c.allDay);
            form->onAlldayEventClicked();
        }
        EXPECT_TRUE(view->changeKeyView(c.from, c.direction));
        EXPECT_EQ(focused(), c.to);
        EXPECT_EQ(view->formattingEnabled(), c.to == 8);
    }
    // A tag from which the walk cannot step is answered with false.
    EXPECT_FALSE(view->changeKeyView(126, 1));
    doc->finalizeDocument();
}

// The formatting bar stands over a body that can format; its buttons are on while the body has the
// focus, by the walk or a click, and off on any other view of the editor; its pop-ups keep them.
TEST(AppointmentEditor, FormattingBarFollowsTheBodysFocus)
{
    EditorServer e;
    // The factory is shared by all editors and is used while openNew builds the window. It is put
    // back right afterwards, so that the second appointment of this test gets the default body
    // again.
    IAppointmentBody::factory() = [](QWidget* parent) -> IAppointmentBody* { return new FormattingBody(parent); };
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    IAppointmentBody::factory() = nullptr;
    CMessageViewCalendarEditor* view = doc->editorView();
    auto* body = dynamic_cast<FormattingBody*>(view->body());
    ASSERT_NE(body, nullptr);
    CComposerFormattingBar* bar = view->formattingBar();
    doc->window()->show();
    doc->window()->activateWindow();
    // Qt hands the keyboard focus over only in an active window; before that, the focus changes
    // below would not reach the widgets and the buttons would not follow.
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc->window()));
    EXPECT_TRUE(bar->isVisibleTo(doc->window()));
    QToolButton* bold = bar->button(QStringLiteral("bold"));
    ASSERT_NE(bold, nullptr);
    EXPECT_FALSE(bold->isEnabled());

    // One step forward from the stop time lands on the body, which must switch on both the bar's
    // buttons and the body's own formatting state.
    EXPECT_TRUE(view->changeKeyView(CMessageCalendarDetailView::TagStopTime, 1));
    EXPECT_TRUE(bold->isEnabled());
    EXPECT_TRUE(body->formatting);
    // click() does nothing on a disabled button, so the recorded command also proves that the
    // button was live. The exact list shows that one click sends one command.
    bold->click();
    EXPECT_EQ(body->commands, QStringList{QStringLiteral("Bold")});
    // The font box takes the focus away from the body but belongs to the bar. If that turned the
    // buttons off, choosing a font would end the formatting it is meant for.
    bar->familyBox()->setFocus();
    EXPECT_TRUE(bold->isEnabled());
    view->calDetailView()->subject()->setFocus();
    EXPECT_FALSE(bold->isEnabled());
    EXPECT_FALSE(body->formatting);
    body->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(bold->isEnabled());
    view->calDetailView()->location()->setFocus();
    EXPECT_FALSE(bold->isEnabled());
    doc->finalizeDocument();

    // The plain stand-in cannot format: no bar.
    auto plain = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    plain->window()->show();
    EXPECT_FALSE(plain->editorView()->formattingBar()->isVisibleTo(plain->window()));
    plain->finalizeDocument();
}

// The label pop-up offers "None" and the user's label names, each with its colour's swatch; the
// chosen label is stored.
TEST(AppointmentEditor, LabelPopUpShowsTheUsersNamesWithSwatches)
{
    EditorServer e;
    const QByteArray texts = "[CalendarLabels]\r\nLabel01=Wichtig\r\nLabel02=Kunde\r\nLabel10=Urlaub\r\n";
    e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.eng"), texts);
    e.s.putServerFile(QStringLiteral("clients/windows/pelquin!.ger"), texts);
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
    CMessageViewCalendarEditor* view = doc->editorView();
    QComboBox* labels = view->calDetailView()->labelPopUp();
    // The wait is for a name and not for a number of rows, because the rows alone would not show
    // that the user's names have arrived.
    ASSERT_TRUE(waitFor([labels] { return labels->itemText(1) == QStringLiteral("Wichtig"); }, 20000));
    // Ten labels and "None" make 11 rows. With "None" at row 0 a label's row equals its number:
    // Label10, "Urlaub", is row 10, and row 2, "Kunde", is stored as 2.
    ASSERT_EQ(labels->count(), 11);
    EXPECT_EQ(labels->itemText(0), DialogKit::text("IDS_NONE_1"));
    EXPECT_EQ(labels->itemText(2), QStringLiteral("Kunde"));
    EXPECT_EQ(labels->itemText(10), QStringLiteral("Urlaub"));
    EXPECT_EQ(labels->currentIndex(), 0);
    for (int i = 0; i < labels->count(); ++i) {
        // The pixel at 7,7 is the middle of the 14 by 14 swatch, away from any border or softened
        // edge that would alter the colour.
        const QImage swatch = labels->itemIcon(i).pixmap(14, 14).toImage();
        ASSERT_FALSE(swatch.isNull()) << i;
        const QColor expected = i == 0 ? QColor(Qt::white) : ColorCustom::calendarColorLableCol(i);
        EXPECT_EQ(swatch.pixelColor(7, 7).rgb(), expected.rgb()) << i;
    }
    labels->setCurrentIndex(2);
    view->calDetailView()->subject()->setText(QStringLiteral("Beim Kunden"));
    doc->window()->resize(900, 620);
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(doc->window()->grab().save(qorvelArtefactDir() + QStringLiteral("/appointment_editor_label.png")));
    ASSERT_TRUE(EditorServer::finish([view](auto done) { view->onFileSave(done); }));
    ASSERT_EQ(e.entries(e.cal).size(), 1u);
    EXPECT_EQ(recordOf(e.entries(e.cal)[0].second).DisplayAs(), 2u);
    doc->finalizeDocument();
}

// The two attendee options of the options tab are offered only for an appointment with attendees
// that is no meeting request.
TEST(AppointmentEditor, AttendeeOptionBoxesAreOffWhereTheyDoNotApply)
{
    EditorServer e;
    {
        auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, 0);
        CCalOptionsView* options = doc->editorView()->optionsView();
        doc->editorView()->tabView()->setCurrentIndex(1);
        EXPECT_FALSE(options->onCreation()->isEnabled());
        EXPECT_FALSE(options->withReminder()->isEnabled());
        // One address in the first row is enough to turn both boxes on, and removing that row at
        // the end turns them off again.
        options->modifyRow(0, QStringLiteral("bernd@qorvel.test"));
        EXPECT_TRUE(options->onCreation()->isEnabled());
        EXPECT_TRUE(options->withReminder()->isEnabled());
        // A click on the attendee's response cell opens its pop-up; the choice is the row's.
        doc->window()->show();
        QTableWidget* table = options->table();
        QTableWidgetItem* cell = table->item(0, CCalOptionsView::ColumnResponse);
        ASSERT_NE(cell, nullptr);
        // The click point comes from the cell's rectangle, which is why the window is shown first.
        // The combo box is put into the cell by this click and can be fetched only after it.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(cell).center());
        auto* box = qobject_cast<QComboBox*>(table->indexWidget(table->model()->index(0, CCalOptionsView::ColumnResponse)));
        ASSERT_NE(box, nullptr);
        // An open pop-up would hold on to mouse and keyboard, so it is closed before the choice is
        // made through the signal.
        box->hidePopup();
        box->setCurrentIndex(1);
        Q_EMIT box->activated(1);
        // The answer sits in the bits of 0x7000, and the mask leaves the attendee's other flags
        // out of the comparison. Row 1 gives 0x1000, "accepted".
        EXPECT_EQ(options->rows().flagsAt(0) & 0x7000u, 0x1000u);
        EXPECT_EQ(table->item(0, CCalOptionsView::ColumnResponse)->text(), DialogKit::text("IDS_RESPONSE_ACCEPTED"));
        EXPECT_TRUE(doc->editorView()->modified());
        options->removeRow(0);
        EXPECT_FALSE(options->onCreation()->isEnabled());
        doc->finalizeDocument();
    }
    {
        auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, AppointmentKind::Meeting);
        // The separator at the end must not add an empty attendee: the count stays 1. Both boxes
        // are off all the same, since the kind of appointment decides here and not the number of
        // attendees.
        typeInvitees(doc->editorView(), QStringLiteral("bernd@qorvel.test; "));
        doc->editorView()->tabView()->setCurrentIndex(1);
        CCalOptionsView* options = doc->editorView()->optionsView();
        EXPECT_EQ(options->rows().count(), 1);
        EXPECT_FALSE(options->onCreation()->isEnabled());
        EXPECT_FALSE(options->withReminder()->isEnabled());
        doc->finalizeDocument();
    }
}

// A list of 10,000 addresses pasted into a meeting's invitation row is kept whole, to the last
// address, and the options tab lists every one of them.
TEST(AppointmentEditor, APastedListOfTenThousandAddressesIsKeptWhole)
{
    EditorServer e;
    auto doc = e.openNew(e.cal, kMonday9, kMonday9 + kOneHour, AppointmentKind::Meeting);
    doc->window()->show();
    CMessageViewCalendarEditor* view = doc->editorView();
    QStringList addresses;
    // The number is padded with zeros to five digits, so 7 gives user00007 and the last address is
    // user09999. Equal lengths keep one address from being the beginning of another.
    for (int i = 0; i < 10000; ++i)
        addresses << QStringLiteral("user%1@example.org").arg(i, 5, 10, QLatin1Char('0'));
    QApplication::clipboard()->setText(addresses.join(QStringLiteral("; ")) + QStringLiteral("; "));
    auto* field = dynamic_cast<CContactTokenField*>(view->calDetailView()->toField());
    ASSERT_NE(field, nullptr);
    field->editor()->setFocus();
    QTest::keySequence(field->editor(), QKeySequence::Paste);
    EXPECT_EQ(field->getContactsCount(), 10000u);
    const QString text = view->calDetailView()->toText();
    // The end of the text is where a length limit would show. On failure only the last 60
    // characters are printed, as the whole line has some 230,000.
    EXPECT_TRUE(text.endsWith(QStringLiteral("user09999@example.org"))) << qPrintable(text.right(60));

    view->tabView()->setCurrentIndex(1);
    const CAttendeeRows& rows = view->optionsView()->rows();
    ASSERT_EQ(rows.count(), 10000);
    EXPECT_EQ(rows.attendees().back()->emailAddress(), QStringLiteral("user09999@example.org"));
    // The table has one row more than there are attendees.
    EXPECT_EQ(view->optionsView()->table()->rowCount(), 10001);
    // The clipboard belongs to the whole application, so the long list is removed before other
    // tests run.
    QApplication::clipboard()->clear();
    doc->finalizeDocument();
}
