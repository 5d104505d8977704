// The reminder question of an accepted invitation, answered the way a user answers it.
#include "Client/Dialogs/Base/ModalLoop.h"
#include "Client/Dialogs/DialogAcceptReminder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

// Answers the reminder question with real clicks and keys and compares what AskAcceptReminder
// returns, then reads the wording of the choices from a dialog that is never run. The first test
// sets up its answer before it asks, since the call returns only when the dialog has ended.
TEST(AcceptReminderDialog, TheAnswerIsTheLeadTimeOrNoneOrNothing)
{
    const struct
    {
        const char* name;
        int choose;  // the lead time picked, -1 to leave the selection
        bool uncheck;
        bool ok;
        // No value stands for a cancelled dialog and -1 for a reminder switched off, while 0 is a
        // real lead time, the first choice.
        std::optional<int32_t> minutes;
    } rows[] = {
        {"unchanged", -1, false, true, 15},
        {"switched off", 34, true, true, -1},
        {"one day", 28, false, true, 1440},
        {"last choice", 34, false, true, 10080},
        {"no lead time", 0, false, true, 0},
        {"cancelled", 34, false, false, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        int choices = 0;
        ModalLoop::answerNextWith([&](QWidget* window) {
            auto* check = window->findChild<QCheckBox*>(QStringLiteral("mReminderCheck"));
            auto* popup = window->findChild<QComboBox*>(QStringLiteral("mReminderPopup"));
            ASSERT_TRUE(check && popup);
            EXPECT_TRUE(check->isChecked());
            EXPECT_EQ(popup->currentIndex(), 3);
            choices = popup->count();
            if (r.choose >= 0)
                popup->setCurrentIndex(r.choose);
            // x = 8 aims at the indicator on the left, as a click in the middle of a wide box can
            // miss its text.
            if (r.uncheck)
                QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
            QTest::keyClick(window, r.ok ? Qt::Key_Return : Qt::Key_Escape);
        });
        EXPECT_EQ(AskAcceptReminder(), r.minutes);
        EXPECT_EQ(choices, 35);
        EXPECT_FALSE(ModalLoop::clearAnswers());
    }
}

TEST(AcceptReminderDialog, ChoicesNameTheirUnits)
{
    CDialogCalAcceptReminder d;
    QComboBox* popup = d.reminderPopup();
    ASSERT_EQ(popup->count(), 35);
    // The resource words follow the numbers: minutes, one hour, hours, one day, days.
    for (int i : {0, 4, 5, 6, 27, 28, 29, 34})
        EXPECT_FALSE(popup->itemText(i).isEmpty()) << i;
    EXPECT_TRUE(popup->itemText(3).startsWith(QStringLiteral("15 ")));
    EXPECT_TRUE(popup->itemText(28).startsWith(QStringLiteral("1 ")));
    EXPECT_TRUE(popup->itemText(34).startsWith(QStringLiteral("7 ")));
    // section cuts the number off at the first space, so the unit of choice 5, one hour, must
    // differ from the plural of choice 6.
    EXPECT_NE(popup->itemText(5).section(QLatin1Char(' '), 1), popup->itemText(6).section(QLatin1Char(' '), 1));
}
