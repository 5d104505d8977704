// Renders the address editor (every page, the general page alone) and the address book dialog with
// an unfolded entry and chosen recipients, offscreen with the default look of a fresh profile, for a
// person to look at; each picture must show its controls.
#include "AddressBookFixture.h"
#include "Settle.h"
#include "PictureChecks.h"
#include "Common/Appearance.h"
#include "Client/Dialogs/AddressView.h"
#include "Client/Dialogs/DialogAddressbook.h"
#include "support/TestPaths.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QSet>

namespace {

// Samples every second pixel in both directions and counts the distinct colours. A window filled
// with one plain colour gives 1 and fails; exactly 20 still fails, 21 passes. An image without
// pixels never enters the loops and so counts as not drawn.
bool looksDrawn(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size() > 20;
}

QImage shot(QWidget* window)
{
    window->show();
    // Handling the first batch of events can post new ones, such as layout or repaint requests;
    // the second pass gives those a turn before the grab.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return window->grab().toImage();
}

// Both checks are EXPECTs, so a picture that looks blank is reported by name but still written,
// and the remaining pictures follow.
void save(const QImage& image, const char* name)
{
    // QImage::save does not create missing folders; mkpath makes the whole path and also succeeds
    // when it already exists.
    QDir().mkpath(qorvelArtefactDir());
    EXPECT_TRUE(looksDrawn(image)) << name;
    EXPECT_TRUE(image.save(qorvelArtefactDir() + QStringLiteral("/") + QString::fromLatin1(name))) << name;
}

// Lays the pictures out row by row in two columns, each cell as large as the greatest width and
// height among them. The canvas holds two rows, so a fifth picture would fall outside it.
QImage tiled(const QList<QImage>& shots)
{
    QSize cell(0, 0);
    for (const QImage& s : shots)
        cell = cell.expandedTo(s.size());
    // With cells of 400 x 300 the canvas is 830 x 630: two cells each way and a 10 pixel gap
    // around and between them. Picture 3 then lands in column 1, row 1, at (420, 320).
    QImage all(10 + 2 * (cell.width() + 10), 10 + 2 * (cell.height() + 10), QImage::Format_ARGB32_Premultiplied);
    all.fill(QColor(90, 90, 90));
    QPainter p(&all);
    for (int i = 0; i < shots.size(); ++i)
        p.drawImage(10 + (i % 2) * (cell.width() + 10), 10 + (i / 2) * (cell.height() + 10), shots[i]);
    return all;
}

QByteArray portrait()
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(70, 130, 180));
    QPainter p(&image);
    p.setBrush(QColor(240, 220, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(28, 14, 40, 44));
    // Reaches down to y = 120 on a 96 pixel high image, so the lower edge cuts the ellipse and
    // leaves the shape of shoulders.
    p.drawEllipse(QRect(14, 60, 68, 60));
    // Painting has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

TEST(AddressScreenshots, TheEditorsPagesAndTheAddressBookDialog)
{
    AddressBookServer s;
    LoadLayoutInfo();
    DevAddress clara = addressEntry(QStringLiteral("Weiss, Clara"),
                                    {{12, QStringLiteral("+49 30 123 45")}, {38, QStringLiteral("+49 30 987 65")},
                                     {39, QStringLiteral("+49 171 555 01")}, {10, QStringLiteral("+49 30 123 46")},
                                     {41, QStringLiteral("clara.weiss@example.org")}, {34, QStringLiteral("Dr.")},
                                     {35, QStringLiteral("Weiss & Partner")}, {14, QStringLiteral("Hauptstraße 12")},
                                     {36, QStringLiteral("10115")}, {15, QStringLiteral("Berlin")},
                                     {16, QStringLiteral("Germany")}, {46, QStringLiteral("www.weiss.example")}});
    clara.notes = QStringLiteral("Prefers calls in the morning.");
    clara.category = 0x5;
    clara.fields = {{QStringLiteral("Department"), 0, QStringLiteral("Legal"), {}},
                    {QStringLiteral("LocalExtension"), 0, QStringLiteral("45"), {}}};
    clara.attachments = {{QStringLiteral("portrait.png"), QString(), portrait(), 0, 0}};
    // The record number is kept because the editor below opens exactly this entry.
    const int32_t recno = s.add(s.personalBook(), clara);
    s.add(s.personalBook(), addressEntry(QStringLiteral("Kurz, Otto"), {{41, QStringLiteral("otto@example.org")}}));
    s.add(s.personalBook(), addressEntry(QStringLiteral("Lind, Dora"), {{41, QStringLiteral("dora@example.org")}}));

    {
        CDialogEditAddress editor(nullptr, s.archive(s.personalBook()), s.entry(s.personalBook(), recno));
        QList<QImage> pages;
        // The order matters: the first picture is saved alone as the general page, and all four
        // fill the tiled sheet from top left to bottom right.
        for (int page : {CDialogEditAddress::kPageGeneral, CDialogEditAddress::kPageDetails,
                         CDialogEditAddress::kPageAllFields, CDialogEditAddress::kPageInformation}) {
            editor.selectPage(page);
            pages << shot(editor.window());
        }
        // The entry's values on the first page, the card on the last.
        editor.selectPage(CDialogEditAddress::kPageGeneral);
        // The loop above ended on the information page, so the general page is selected and
        // pictured anew; the check receives the live window too and runs while that page is still
        // showing.
        const QImage general = shot(editor.window());
        for (const char* outlet : {"mNameEdit", "mCompanyEdit", "mCommentEdit", "mImageView", "mPhoneEdit1"})
            expectDrawnIn(general, editor.window(), outlet);
        editor.selectPage(CDialogEditAddress::kPageInformation);
        expectDrawnIn(shot(editor.window()), editor.window(), "mWebSummary");
        save(pages.first(), "address_editor_general.png");
        save(tiled(pages), "address_editor_pages.png");
        editor.closeWindow();
    }

    // The dialog gets only a pointer to this list; declared before the dialog, it is destroyed
    // after it.
    CApiAddresses to(s.account.getApiAccount());
    to.addByMailAddress(QStringLiteral("team@example.org"), QStringLiteral("Project Team"));
    CDialogAddressbook dialog(s.account);
    dialog.setTo(&to);
    dialog.popUpButton()->setCurrentIndex(ADDRBOOK_PERSONAL);
    // A combo box reports a change only when its index really changes, so the handler is called
    // directly to cover the case where this book was already the current one.
    dialog.onAddressbookChanged(ADDRBOOK_PERSONAL);
    CAddressView* view = dialog.addressView();
    settle(view);
    // Registered before runModal, which does not return until the dialog has ended; the steps
    // inside work on the open dialog.
    ModalLoop::answerNextWith([&](QWidget* window) {
        CAddressListView* left = view->addressesList();
        for (uint32_t i = 0; i < left->itemCount(); ++i)
            if (left->rowAt(i)->strShowName() == QStringLiteral("Kurz, Otto")) {
                // The row must be selected before the Cc handler is called, since the handler is
                // given no entry of its own.
                left->selectionModel()->select(left->model()->index(int(i), 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                view->onBtnAddrselCc();
                break;
            }
        for (uint32_t i = 0; i < left->itemCount(); ++i)
            if (left->rowAt(i)->strShowName() == QStringLiteral("Weiss, Clara")) {
                left->toggleExpansion(i);
                settle(view);
                // ClearAndSelect drops the earlier selection of the other entry, so only this row
                // is selected when the click is passed on.
                left->selectionModel()->select(left->model()->index(int(i), 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                view->itemClickedInTable(left);
                // Unfolding may change the rows, so the search ends here instead of going on with
                // old indexes.
                break;
            }
        const QImage picture = shot(window);
        expectDrawnIn(picture, window, view->addressesList(), "address list");
        for (const char* outlet : {"mAddressText", "mAddressSelectedText"})
            expectDrawnIn(picture, window, outlet);
        save(picture, "address_book_dialog.png");
        // The picture is taken and checked by now; this ends the modal run, and runModal below
        // returns.
        ModalLoop::stop(window, DialogResult::Cancel);
    });
    dialog.runModal();
}
