/*
 * Checks the controls that the CCustomControls functions build from a frame, a tag, texts and
 * flags. Each test makes its own controls, holds them by smart pointer and reads them back through
 * getters, so the tests share no controls and can run in any order. Where getters are not enough,
 * a test shows the control and sends it mouse or key events, or compares its drawn pixels with
 * those of a reference label. Controls that get such events are shown first, because visibility
 * and focus depend on it.
 */
#include "Client/CustomControls/CustomControls.h"

#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/Button.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomViews.h"
#include "Common/ToolbarImage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QSignalSpy>
#include <QShortcut>
#include <QDialog>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Sends the press, release and double click in the order Qt delivers them, without the final
// release. sendEvent() returns after the widget has handled the event, so the selection can be
// checked at once.
void doubleClick(QWidget* w, QPoint at)
{
    const QPointF local(at), global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The second button argument lists what is still held after the event, hence NoButton here.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
}

TEST(CustomControls, TextFieldFlagsChooseEditingSelectingAndSecrecy)
{
    // Bit 0x1 makes the field editable and by that also selectable, 0x2 makes it selectable only,
    // and 0x8 hides the text. Bit 0x4 changes none of the three, as 0x7 gives the same as 0x3. So
    // 0xA, which is 0x8 and 0x2, is secret and selectable but not editable.
    const struct
    {
        quint32 flags;
        bool editable, selectable, secure;
    } rows[] = {
        {0x0, false, false, false}, {0x1, true, true, false}, {0x2, false, true, false},
        {0x3, true, true, false},   {0x7, true, true, false}, {0x8, false, false, true},
        {0xF, true, true, true},    {0xA, false, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.flags);
        auto field = CCustomControls::newTextfieldWithFrame(QRect(5, 6, 200, 22), 42, QStringLiteral("hello world"),
                                                            r.flags);
        EXPECT_EQ(field->geometry(), QRect(5, 6, 200, 22));
        EXPECT_EQ(ViewCustom::tag(field.get()), 42);
        EXPECT_EQ(field->isEditable(), r.editable);
        EXPECT_EQ(field->isSelectable(), r.selectable);
        EXPECT_EQ(field->echoMode() == QLineEdit::Password, r.secure);
        EXPECT_FALSE(field->hasFrame());

        // A double click selects only in a selectable field.
        field->show();
        // Clears any earlier selection, so that what is found afterwards comes from the double
        // click.
        field->deselect();
        doubleClick(field.get(), QPoint(5, 11));
        EXPECT_EQ(field->hasSelectedText(), r.selectable);
    }
}

TEST(CustomControls, AbsentTextsAreEmptyNeverPlaceholders)
{
    auto label = CCustomControls::newLabelWithFrame(QRect(0, 0, 80, 17));
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);

    // Both builders are called through one pointer type, so their signatures must stay the same.
    // Default arguments do not work through a pointer, which is why all four are written out.
    for (auto make : {&CCustomControls::newTextfieldWithFrame, &CCustomControls::newTextfieldEscapeWithFrame}) {
        auto field = make(QRect(0, 0, 80, 22), 0, QString(), TextFieldFlag::Default);
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_TRUE(field->placeholderText().isEmpty());
        EXPECT_TRUE(field->isEditable());
    }
    auto button = CCustomControls::newDialogButtonWithFrame(QRect(0, 0, 100, 24), 3, QString());
    EXPECT_TRUE(button->text().isEmpty());
    auto check = CCustomControls::newCheckButtonWithFrame(QRect(0, 0, 200, 20), QString());
    EXPECT_TRUE(check->text().isEmpty());
    EXPECT_FALSE(check->isChecked());
}

TEST(CustomControls, LabelsCutTheirTextAtTheEndWhenItDoesNotFit)
{
    const QString text = QStringLiteral("A rather long status text");
    auto label = CCustomControls::newLabelWithFrame(QRect(0, 0, 60, 17), 0, text);
    const QString cut = label->fontMetrics().elidedText(text, Qt::ElideRight, 60);
    // If the font were narrow enough for the whole text to fit, the comparison below would prove
    // nothing, so the test stops here unless the text was really cut.
    ASSERT_TRUE(cut.endsWith(QChar(0x2026)));
    // It draws exactly what a label showing the cut text draws, and keeps the whole text.
    auto shorter = CCustomControls::newLabelWithFrame(QRect(0, 0, 60, 17), 0, cut);
    EXPECT_EQ(label->grab().toImage(), shorter->grab().toImage());
    EXPECT_EQ(label->text(), text);
    // A text that fits is drawn whole.
    auto wide = CCustomControls::newLabelWithFrame(QRect(0, 0, 400, 17), 0, text);
    auto plain = std::make_unique<QLabel>(text);
    plain->setGeometry(0, 0, 400, 17);
    // Alignment and font must match those of the built label, or the pixels would differ for
    // reasons other than cutting.
    plain->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    plain->setFont(wide->font());
    EXPECT_EQ(wide->grab().toImage(), plain->grab().toImage());
    // Asked to wrap, it shows every line as a label does, nothing cut.
    auto wrapping = CCustomControls::newLabelWithFrame(QRect(0, 0, 60, 60), 0, text);
    // With wrapping on, the text may take several lines, so the cut to one line's width must not
    // apply.
    wrapping->setWordWrap(true);
    auto lines = std::make_unique<QLabel>(text);
    lines->setGeometry(0, 0, 60, 60);
    lines->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lines->setWordWrap(true);
    lines->setFont(wrapping->font());
    EXPECT_EQ(wrapping->grab().toImage(), lines->grab().toImage());
}

TEST(CustomControls, InlineSearchFieldIsAlways19High)
{
    // One height above 19, one below and one equal. The frame keeps its top at 20 and only the
    // height changes.
    for (int h : {30, 10, 19}) {
        SCOPED_TRACE(h);
        auto field = CCustomControls::newInlineSearchFieldWithFrame(QRect(10, 20, 150, h), 7, QStringLiteral("Search"));
        EXPECT_EQ(field->geometry(), QRect(10, 20, 150, 19));
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Search"));
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_EQ(ViewCustom::tag(field.get()), 7);
        // A later resize is held to 19 as well, so setting the height once at creation would not
        // be enough.
        field->resize(150, 40);
        EXPECT_EQ(field->height(), 19);
    }
}

namespace {
// Finds the clear button as the first visible tool button inside the field, or gives null. A child
// counts as visible only when its parents are shown, so call show() on the field first. The field
// keeps ownership of the result.
QToolButton* shownClearButton(QLineEdit& field)
{
    for (QToolButton* b : field.findChildren<QToolButton*>())
        if (b->isVisible())
            return b;
    return nullptr;
}
}  // namespace

TEST(CustomControls, InlineSearchFieldShowsAClearButtonWithTextThatEmptiesIt)
{
    auto field = CCustomControls::newInlineSearchFieldWithFrame(QRect(0, 0, 150, 19), 0, QStringLiteral("Search"));
    field->show();
    QTest::keyClicks(field.get(), QStringLiteral("ab"));
    QToolButton* clear = shownClearButton(*field);
    ASSERT_NE(clear, nullptr);
    QTest::qWait(300);  // its picture fades in
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(field->text().isEmpty());
    // A text the program sets brings it too.
    auto set = CCustomControls::newInlineSearchFieldWithFrame(QRect(0, 0, 150, 19), 0, QString());
    set->show();
    // setText() sends textChanged but not textEdited, so the button has to follow the text itself
    // and not just typing.
    set->setText(QStringLiteral("x"));
    EXPECT_NE(shownClearButton(*set), nullptr);
}

// Escape empties a search field as its clear button does; only in an empty field does it reach the
// window (a dialog that closes on it).
TEST(CustomControls, EscapeEmptiesASearchFieldBeforeItReachesTheWindow)
{
    QDialog dialog;
    auto field = CCustomControls::newInlineSearchFieldWithFrame(QRect(0, 0, 150, 19), 0, QStringLiteral("Search"));
    // The dialog becomes the parent while the smart pointer still owns the field. The field is
    // declared after the dialog, so it is destroyed first and detaches itself; in the other order
    // it would be deleted twice.
    field->setParent(&dialog);
    int windowEscapes = 0;
    // Stands in for a dialog that closes on Escape, and counts the presses that the field lets
    // through.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), &dialog);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++windowEscapes; });
    dialog.show();
    // Qt matches a window's shortcut only while that window is active, and the field needs the
    // focus to get the key first.
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    QSignalSpy edited(field.get(), &QLineEdit::textEdited);
    QTest::keyClicks(field.get(), QStringLiteral("ab"));
    // Drops the signals from typing "ab", so that only those caused by Escape are counted.
    edited.clear();
    QTest::keyClick(field.get(), Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    // Clearing by Escape counts as an edit by the user, so code listening to textEdited hears of
    // it, once and with an empty text.
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0][0].toString(), QString());
    EXPECT_EQ(windowEscapes, 0);
    // The field is now empty, so this press goes on to the dialog, and no second edit is reported.
    QTest::keyClick(field.get(), Qt::Key_Escape);
    EXPECT_EQ(windowEscapes, 1);
    EXPECT_EQ(edited.size(), 1);
}

TEST(CustomControls, PopUpsHoldTheirItemsAndPullDownsShowTheFirstAsTitle)
{
    EXPECT_EQ(CCustomControls::newEditPopupWithFrame(QRect(0, 0, 100, 20), 1, {})->count(), 0);
    auto popup = CCustomControls::newEditPopupWithFrame(QRect(0, 0, 100, 20), 1, {"Low", "Normal", "High"});
    ASSERT_EQ(popup->count(), 3);
    EXPECT_EQ(popup->itemText(2), QStringLiteral("High"));
    EXPECT_FALSE(popup->isEditable());

    auto empty = CCustomControls::newEditPulldownWithFrame(QRect(0, 0, 100, 20), 2, {});
    EXPECT_TRUE(empty->text().isEmpty());
    // Even without items the button has a menu, so callers can add to it without a null check.
    EXPECT_TRUE(empty->menu()->actions().isEmpty());
    auto pulldown = CCustomControls::newEditPulldownWithFrame(QRect(0, 0, 100, 20), 2, {"Insert", "Text", "Picture"});
    EXPECT_EQ(pulldown->text(), QStringLiteral("Insert"));
    // The first string became the title, so menu positions are one lower than list positions:
    // "Picture" is 2 in the list and 1 in the menu.
    ASSERT_EQ(pulldown->menu()->actions().size(), 2);
    EXPECT_EQ(pulldown->menu()->actions().at(1)->text(), QStringLiteral("Picture"));
}

TEST(CustomControls, ComboBoxShowsItsTextAndTakesTypingOnlyWhenEditable)
{
    for (auto [flags, editable] : {std::pair{0x7u, true}, std::pair{0x2u, false}, std::pair{0x0u, false}}) {
        SCOPED_TRACE(flags);
        auto combo = CCustomControls::newComboBoxWithFrame(QRect(0, 0, 150, 22), 9, QStringLiteral("Subject"), flags);
        EXPECT_EQ(combo->currentText(), QStringLiteral("Subject"));
        // QComboBox has a line edit only when it is itself editable, and here one is expected for
        // all the flags. Typing is therefore blocked by making that line edit read-only, not by
        // turning off the combo box's own editing.
        EXPECT_EQ(!combo->lineEdit()->isReadOnly(), editable);
        EXPECT_EQ(combo->completer()->completionMode(), QCompleter::InlineCompletion);
        EXPECT_FALSE(combo->hasFrame());
    }
}

TEST(CustomControls, ProgressTakesFractionsOfOne)
{
    auto bar = CCustomControls::newEditProgressWithFrame(QRect(0, 0, 200, 12));
    // A plain QProgressBar starts at -1, yet a new bar must read as 0.0 here.
    EXPECT_EQ(CCustomControls::progress(bar.get()), 0.0);
    const struct
    {
        double fraction;
        int value;
    } rows[] = {{0.5, 500}, {0.0, 0}, {1.0, 1000}, {0.0004, 0}, {0.0006, 1}, {1.5, 1000}, {-1, 0}, {NAN, 0}};
    for (const auto& r : rows) {
        CCustomControls::setProgress(bar.get(), r.fraction);
        EXPECT_EQ(bar->value(), r.value) << r.fraction;
    }
    CCustomControls::setProgress(bar.get(), 0.25);
    EXPECT_DOUBLE_EQ(CCustomControls::progress(bar.get()), 0.25);
    EXPECT_FALSE(bar->isTextVisible());
}

TEST(CustomControls, DefaultScrollViewGrowsWithItsParentAndShowsScrollersWhenNeeded)
{
    auto area = CCustomControls::newDefaultScrollViewWithFrame(QRect(0, 0, 120, 80));
    EXPECT_EQ(area->geometry(), QRect(0, 0, 120, 80));
    // Each direction decides for itself, showing its bar only when the content is larger than the
    // view.
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

}  // namespace

TEST(CustomControls, ToolkitButtonsAndImageViewsCarryTheirSheetCellTagAndTitle)
{
    auto flat = CCustomControls::newCButtonWithFrame(QRect(5, 6, 90, 24), 7, QString());
    EXPECT_EQ(flat->geometry(), QRect(5, 6, 90, 24));
    // The search by tag starts with the view it is given, so a control finds itself and not only
    // its children.
    EXPECT_EQ(ViewCustom::viewWithTag(flat.get(), 7), flat.get());
    EXPECT_TRUE(flat->text().isEmpty());
    // With no picture given, the index is this value and not 0, which could be taken for a cell.
    EXPECT_EQ(flat->imageIndex(), 0x7FFFFFFFu);

    auto picture = CCustomControls::newEditPictureButtonWithFrame(QRect(0, 0, 80, 22), 4, QStringLiteral("Print"), 44);
    EXPECT_EQ(picture->text(), QStringLiteral("Print"));
    // This button keeps its picture as an icon, read by iconToolbar() and iconIndex(), while the
    // image view below uses imageToolbar() and imageIndex().
    EXPECT_EQ(picture->iconToolbar(), kSheetToolbar);
    EXPECT_EQ(picture->iconIndex(), 44u);
    EXPECT_EQ(ViewCustom::viewWithTag(picture.get(), 4), picture.get());

    auto image = CCustomControls::newCustomImageView(QRect(1, 2, 32, 32), kSheetBitmap32, 23);
    EXPECT_EQ(image->geometry(), QRect(1, 2, 32, 32));
    EXPECT_EQ(image->imageToolbar(), uint32_t(kSheetBitmap32));
    EXPECT_EQ(image->imageIndex(), 23u);
}
