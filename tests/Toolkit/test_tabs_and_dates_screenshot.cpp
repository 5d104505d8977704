// Renders the tab strip, the segmented tab row and the date dialogs offscreen, for a person to look at.
#include "Client/CustomControls/CustomControls.h"
#include "Client/CustomControls/SegmentCell.h"
#include "Client/CustomControls/TabPages.h"
#include "Client/CustomControls/TabSegmentDocumentView.h"
#include "Client/CustomControls/TabSegmentView.h"
#include "Client/CustomControls/TabView.h"
#include "Client/CustomControls/TabViewClient.h"
#include "Client/CustomControls/TextDatePicker.h"
#include "Client/CustomControls/TextDatePickerPopup.h"
#include "Client/Dialogs/Base/DialogDatePicker.h"
#include "Client/Dialogs/Base/DialogDateTimePicker.h"
#include "Client/Dialogs/Base/DialogTimePicker.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Common/ToolbarImage.h"
#include "Platform/ResourceTable.h"
#include "ProfileHome.h"
#include "WaitFor.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Tells a painted picture from an empty one by its colours: a blank area has one, while smoothed
// text and borders bring many shades. Every row but only every second column is read; more than 20
// different colours are needed, so a null picture, which has none, fails.
bool looksDrawn(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size() > 20;
}

// Pictures side by side on a dark ground.
QImage sideBySide(const QList<QImage>& shots)
{
    // Ten points of ground go round and between the pictures. Two shots 200 and 250 wide give 10 +
    // 210 + 260 = 480, drawn at x 10 and 220; the height is the tallest shot plus 20.
    int width = 10, height = 0;
    for (const QImage& s : shots) {
        width += s.width() + 10;
        height = std::max(height, s.height());
    }
    QImage all(width, height + 20, QImage::Format_ARGB32_Premultiplied);
    all.fill(QColor(90, 90, 90));
    QPainter p(&all);
    int x = 10;
    for (const QImage& s : shots) {
        p.drawImage(x, 10, s);
        x += s.width() + 10;
    }
    return all;
}

class TabsAndDatesScreenshot : public ::testing::Test
{
protected:
    TabsAndDatesScreenshot()
    {
        // The string folder and the image folder are static settings that outlive a single test,
        // so the destructor sets both again. The old string folder has to be read before it is
        // replaced.
        m_savedStrings = ResourceTable::resourceDir();
        ResourceTable::setResourceDir(qorvelSourceDir() + QStringLiteral("/resources"));
        CImageToolbar::setImageFolder(qorvelBinDir() + QStringLiteral("/../share/qorvel/images"));
        // Saving a picture fails when its folder is missing; mkpath also succeeds when the folder
        // is already there.
        QDir().mkpath(dir());
    }
    ~TabsAndDatesScreenshot() override
    {
        CImageToolbar::setImageFolder(QString());
        ResourceTable::setResourceDir(m_savedStrings);
    }
    static QString dir() { return qorvelArtefactDir(); }

    ProfileHome home;
    QString m_savedStrings;
};

TEST_F(TabsAndDatesScreenshot, TabStripAndTabRow)
{
    QWidget window;
    window.resize(460, 200);
    auto* column = new QVBoxLayout(&window);

    auto* strip = new CTabSegmentView(&window);
    strip->setFixedHeight(24);
    for (const char* t : {"Inbox (12)", "Sent items", "Drafts (3)", "Archive"})
        strip->addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    strip->addElement(QStringLiteral("News"), 12, nullptr, TabSegmentFlag::IconOnly);
    strip->setSelectedSegment(0);
    strip->copySegmentAtIndex(3)->setEnabled(false);

    auto* narrow = new CTabSegmentView(&window);
    // Too narrow for its four tabs, so that one step away from the start leaves tabs hidden on
    // both sides and both arrows shown.
    narrow->setFixedSize(220, 24);
    for (const char* t : {"Projects (4)", "Customers", "Suppliers", "Templates"})
        narrow->addElement(QString::fromLatin1(t), CTabSegmentElement::kNoImage);
    narrow->setSelectedSegment(0);

    auto* tabs = new CTabView(&window);
    tabs->setFixedHeight(90);
    for (const char* t : {"Appointment", "Attendees", "Recurrence"}) {
        auto* page = new QLabel(QString::fromLatin1(t));
        page->setAlignment(Qt::AlignCenter);
        tabs->addTabViewItem(page, QString::fromLatin1(t));
    }
    tabs->selectSectionAtIndex(1);

    column->addWidget(strip);
    column->addWidget(narrow);
    column->addWidget(tabs);
    column->addStretch();
    window.show();
    ASSERT_TRUE(waitFor([&] { return window.isVisible(); }));
    // Done once the window is shown and the layout has placed the strip, and before the picture is
    // taken.
    narrow->moveToNextElement();

    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(looksDrawn(shot));
    EXPECT_TRUE(narrow->isLeftArrowShown() && narrow->isRightArrowShown());
    EXPECT_TRUE(shot.save(dir() + QStringLiteral("/tab_strip.png")));
}

TEST_F(TabsAndDatesScreenshot, DateDialogsAndDateField)
{
    const QDateTime date(QDate(2020, 12, 31), QTime(14, 25, 36), Qt::LocalTime);
    QList<QImage> shots;
    auto shoot = [&](CDatePickerDialogBase& d) {
        d.setSelectedDate(date);
        // Must be set before runModal, which doesn't return until the dialog is closed. The
        // callback runs inside that call, takes the picture and ends the dialog with its Cancel
        // button, found by object name.
        ModalLoop::answerNextWith([&](QWidget* w) {
            shots.append(w->grab().toImage());
            QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("IDS_CANCEL")), Qt::LeftButton);
        });
        EXPECT_EQ(d.runModal(), DialogResult::Cancel);
    };
    CDialogDatePicker dateDialog;
    shoot(dateDialog);
    CDialogDateTimePicker dateTimeDialog;
    shoot(dateTimeDialog);
    CDialogTimePicker timeDialog;
    shoot(timeDialog);
    ASSERT_EQ(shots.size(), 3);
    for (const QImage& s : shots)
        EXPECT_TRUE(looksDrawn(s));
    EXPECT_TRUE(sideBySide(shots).save(dir() + QStringLiteral("/date_picker_dialogs.png")));

    // The date field with its calendar open below it.
    QWidget form;
    form.resize(300, 60);
    // release() gives up the owning pointer, so the setParent call that follows is needed: from
    // then on the form deletes the field.
    auto* field = CCustomControls::newTextDatePickerWithFrame(QRect(12, 16, 150, 24)).release();
    field->setParent(&form);
    field->setSelectedDate(date);
    form.show();
    field->showPopup();
    CTextDatePickerPopup* popup = field->popup();
    ASSERT_TRUE(waitFor([&] { return popup && popup->isVisible(); }));
    const QImage fieldShot = form.grab().toImage();
    const QImage popupShot = popup->grab().toImage();
    // The calendar is drawn at (12, 40), the lower left corner of the field, which starts at (12,
    // 16) and is 24 high. The form is 60 high, so the calendar overlaps its last 20 rows: one 200
    // high gives 60 + 200 - 20 = 240.
    QImage both(std::max(fieldShot.width(), popupShot.width() + 12), fieldShot.height() + popupShot.height() - 20,
                QImage::Format_ARGB32_Premultiplied);
    both.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is saved.
        QPainter p(&both);
        p.drawImage(0, 0, fieldShot);
        p.drawImage(12, 40, popupShot);
    }
    popup->closePopup();
    EXPECT_TRUE(looksDrawn(popupShot));
    EXPECT_TRUE(both.save(dir() + QStringLiteral("/date_field_calendar.png")));
}

}  // namespace
