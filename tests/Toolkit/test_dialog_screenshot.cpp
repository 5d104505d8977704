// Renders a dialog with its controls and a message box offscreen, for a person to look at.
#include "Client/CustomControls/BaseTableView.h"
#include "Client/CustomControls/CustomControls.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Common/ToolbarImage.h"
#include "ProfileHome.h"
#include "StringTableFixture.h"
#include "WaitFor.h"
#include "support/TestPaths.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Enough different colours that the picture cannot be blank or one flat fill.
bool looksDrawn(const QImage& image)
{
    // Looks at every second pixel in both directions. A 420 by 280 picture gives 210 * 140 = 29400
    // samples, and the smoothed edges of text alone add many shades.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size() > 20;
}

class DialogScreenshot : public StringTableFixture
{
protected:
    void SetUp() override
    {
        useTables({{QStringLiteral("Resource"),
                    "IDS_OK=OK\nIDS_CANCEL=Cancel\nIDS_YES=Yes\nIDS_NO=No\n"
                    "T_SAVE=Do you want to save the changes to the folder \"Projects\" before closing?\n"}});
    }
    // The program's own picture sheets, which the string table fixture would otherwise hide.
    DialogScreenshot() { CImageToolbar::setImageFolder(qorvelBinDir() + QStringLiteral("/../share/qorvel/images")); }
    // The folder is set through a static call and outlives the fixture, so it is set again here to
    // keep this test's path from later tests in the same process.
    ~DialogScreenshot() override { CImageToolbar::setImageFolder(QString()); }
    // As a member it is constructed before the constructor body runs, so it is in place when the
    // picture folder is set.
    ProfileHome home;
};

TEST_F(DialogScreenshot, DialogWithListButtonsAndMessageBox)
{
    CDialogBase::registerLayout(QStringLiteral("ScreenshotFolders"), [] {
        auto* view = new CDialogBaseView;
        view->resize(420, 230);
        // The factories return owning pointers. release() gives up that ownership and setParent
        // hands it to the view, which deletes its children; without the release the control would
        // be deleted twice.
        auto place = [view](auto made) {
            auto* w = made.release();
            w->setParent(view);
            return w;
        };
        place(CCustomControls::newLabelWithFrame(QRect(14, 14, 96, 17), 0, QStringLiteral("Name:")));
        auto* name = place(CCustomControls::newTextfieldWithFrame(QRect(116, 12, 290, 21), 1, QStringLiteral("Projects")));
        // The factory's fields have neither border nor background; this one stands out as the input.
        name->setFrame(true);
        // palette() gives a copy to work on, so the change takes effect only through setPalette.
        QPalette white = name->palette();
        white.setColor(QPalette::Base, Qt::white);
        name->setPalette(white);
        name->setObjectName(QStringLiteral("name"));
        place(CCustomControls::newLabelWithFrame(QRect(14, 44, 96, 17), 0, QStringLiteral("Folder:")));
        // This control gets its parent at creation, so it does not go through place.
        auto* list = CBaseTableView::create<CBaseTableView>(view);
        list->setGeometry(116, 44, 290, 110);
        list->horizontalHeader()->hide();
        for (const char* t : {"Inbox", "Sent items", "Archive", "Customers", "Suppliers", "Templates"})
            list->addItem(QString::fromLatin1(t));
        // The cast makes the call reach QTableView's own selectRow. Rows count from 0, so 2
        // selects "Archive".
        static_cast<QTableView*>(list)->selectRow(2);
        place(CCustomControls::newCheckButtonWithFrame(QRect(116, 164, 290, 20), QStringLiteral("Share with the team")))
            ->setChecked(true);
        place(CCustomControls::newInlineLabelWithFrame(QRect(14, 198, 96, 17), 0, QStringLiteral("Quota:")));
        auto* progress = place(CCustomControls::newEditProgressWithFrame(QRect(116, 201, 290, 12)));
        CCustomControls::setProgress(progress, 0.35);
        return view;
    });
    auto dialog = CDialogBase::create({QStringLiteral("ScreenshotFolders"), DialogFlag::OK | DialogFlag::Cancel, {}, 0});
    ASSERT_TRUE(dialog);
    dialog->window()->show();
    ASSERT_TRUE(waitFor([&] { return dialog->window()->isVisible(); }));
    const QImage dialogShot = dialog->window()->grab().toImage();
    dialog->window()->hide();

    QImage boxShot;
    ModalLoop::answerNextWith([&](QWidget* w) {
        // Taken while the box is still running, because Escape ends it and only the picture
        // survives the call.
        boxShot = w->grab().toImage();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &escape);
    });
    EXPECT_EQ(PelquinMessageBox(nullptr, QStringLiteral("T_SAVE"), 0x4E), DialogResult::Cancel);

    ASSERT_FALSE(dialogShot.isNull());
    ASSERT_FALSE(boxShot.isNull());
    EXPECT_TRUE(looksDrawn(dialogShot));
    EXPECT_TRUE(looksDrawn(boxShot));

    // The 30 is a margin of 10 on the left, between the pictures and on the right. With a dialog
    // 420 wide, the box starts at x 440 and ends 10 before the edge.
    QImage both(dialogShot.width() + boxShot.width() + 30, std::max(dialogShot.height(), boxShot.height()) + 20,
                QImage::Format_ARGB32_Premultiplied);
    both.fill(QColor(90, 90, 90));
    {
        // The inner block destroys the painter, which finishes painting before the image is saved.
        QPainter p(&both);
        p.drawImage(10, 10, dialogShot);
        p.drawImage(dialogShot.width() + 20, 10, boxShot);
    }
    const QString dir = qorvelArtefactDir();
    // QImage::save does not create missing folders. The checks on the drawing above are EXPECTs,
    // so the files are written even when those fail, which is when they are needed.
    QDir().mkpath(dir);
    EXPECT_TRUE(both.save(dir + QStringLiteral("/dialog_screenshot.png")));
    EXPECT_TRUE(boxShot.save(dir + QStringLiteral("/message_box.png")));
}

}  // namespace
