// The questions of received task requests, answered as a user answers them.
#include "Client/CustomControls/CustomControls.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/TaskDialogs.h"

#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Answers the next dialog: picks the second choice when asked, then OK (Return) or Cancel (Escape).
void answerNext(bool second, bool ok, QString* title = nullptr, QString* quote = nullptr)
{
    // The handler has to be queued before the call that opens the dialog, as that call blocks
    // until the dialog is answered. It holds copies of the pointers, so title and quote must still
    // exist by then.
    ModalLoop::answerNextWith([=](QWidget* window) {
        if (title)
            *title = window->windowTitle();
        if (quote)
            if (auto* label = window->findChild<QLabel*>(QStringLiteral("mLableQuote")))
                *quote = label->text();
        // Every text of the question is shown whole: cut to a line with "..." it loses its end.
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            // A truncating label is measured by the width of its text on one line, a wrapping
            // label by the height its text needs at the present width.
            if (qobject_cast<CTruncatingLabel*>(label))
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
                    << label->text().toStdString();
            else if (label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << label->text().toStdString();
            }
        }
        if (second) {
            const QList<QRadioButton*> choices = window->findChildren<QRadioButton*>();
            ASSERT_EQ(choices.size(), 2);
            // The rows with second false press OK without touching a choice, so they depend on the
            // first one being preset.
            EXPECT_TRUE(choices[0]->isChecked());
            // A radio button reacts on its indicator and text, not on the empty space beside them,
            // so the click goes near the left edge and not to the centre.
            QTest::mouseClick(choices[1], Qt::LeftButton, {}, QPoint(8, choices[1]->height() / 2));
        }
        QTest::keyClick(window, ok ? Qt::Key_Return : Qt::Key_Escape);
    });
}

}  // namespace

TEST(TaskDialogs, AcceptAndDeclineAskWhetherToEditFirst)
{
    // The first choice gives true and the second false, for accepting and declining alike; Cancel
    // gives no value, even after the second choice was picked.
    const struct
    {
        bool accept, second, ok;
        std::optional<bool> answer;
    } rows[] = {
        {true, false, true, true},   {true, true, true, false},   {true, false, false, std::nullopt},
        {false, false, true, true},  {false, true, true, false},  {false, true, false, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.accept << r.second << r.ok);
        QString title, quote;
        answerNext(r.second, r.ok, &title, &quote);
        EXPECT_EQ(AskTaskAnswer(r.accept), r.answer);
        EXPECT_EQ(title, DialogKit::text(r.accept ? "IDD_TASK_ACCEPT" : "IDS_DECLININGTASK"));
        EXPECT_EQ(quote, DialogKit::text(r.accept ? "IDC_STATIC_TEXT_TASK_ACCEPT" : "IDS_DECLINECAPTION"));
    }
}

TEST(TaskDialogs, DeleteAnswersMarkCompleteDeclineOrNotAnswered)
{
    // Cancel gives 3 whichever choice is set, so a choice picked before Escape must not reach the
    // answer.
    const struct
    {
        bool second, ok;
        int answer;
    } rows[] = {{false, true, 1}, {true, true, 2}, {true, false, 3}, {false, false, 3}};
    for (const auto& r : rows) {
        answerNext(r.second, r.ok);
        EXPECT_EQ(AskTaskDelete(), r.answer) << r.second << r.ok;
    }
}
