// The recipient field: its history walked with the arrow keys, the question before the history is
// kept, forward delete in the open list, storing the recipient line and Escape.
#include "Client/CustomControls/ContactTokenFieldStandIn.h"
#include "Client/CustomControls/CustomComboBox.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "ProfileHome.h"
#include "QVAPI/foundation/ProfileStore.h"
#include "WaitFor.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const char* const kSection = "MessageEditor\\Settings";
const QString kKey = QStringLiteral("MRUEditTo");

void storeHistory(const QStringList& entries)
{
    for (qsizetype i = 0; i <= entries.size(); ++i)
        WriteProfileString(kSection, (kKey + QString::number(i)).toUtf8().constData(),
                           i < entries.size() ? entries[i] : QString());
}

QStringList storedHistory()
{
    QStringList entries;
    for (int i = 0;; ++i) {
        QString text;
        GetProfileString(kSection, (kKey + QString::number(i)).toUtf8().constData(), QString(), text);
        if (text.isEmpty())
            return entries;
        entries << text;
    }
}

// A window with one recipient field, the application's history preference kept here.
struct RecipientField : ::testing::Test
{
    ProfileHome home;
    bool historyKept = false;
    int questions = 0;
    QWidget window;
    CEditContactView* field = new CEditContactView(&window);

    RecipientField()
    {
        CEditContactView::historyPreference() = {[this] { return historyKept; }, [this](bool on) { historyKept = on; }};
        field->setGeometry(10, 10, 300, 22);
        field->setSzKey(kKey);
        window.resize(320, 42);
        window.show();
    }
    ~RecipientField() override
    {
        CEditContactView::historyPreference() = {};
        ModalLoop::clearAnswers();
    }

    QLineEdit* typing() const { return qobject_cast<QLineEdit*>(field->tokenField()->widget()); }
    QString recipients() const
    {
        QString line;
        field->getContactsResolvedAsString(line);
        return line;
    }
    // The next question is answered with the result (DialogResult::OK for Yes, No for No). Tests that
    // expect no question queue one all the same, so that a wrong one is counted rather than waited for.
    void answerQuestion(int result)
    {
        ModalLoop::answerNextWith([this, result](QWidget* box) {
            ++questions;
            ModalLoop::stop(box, result);
        });
    }
    void key(Qt::Key k) { QTest::keyClick(typing(), k); }
};

TEST_F(RecipientField, TheHistoryIsKeptOnlyOnceTheUserAgreedAndThenTheArrowsUseIt)
{
    storeHistory({QStringLiteral("anna@qorvel.example; bernd@qorvel.example"), QStringLiteral("carla@qorvel.example")});
    QTest::keyClicks(typing(), QStringLiteral("typed@qorvel.example"));

    answerQuestion(DialogResult::No);
    EXPECT_TRUE(field->doCommandBySelector(QStringLiteral("moveDown:")));
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(historyKept);
    EXPECT_EQ(field->comboBox()->count(), 0);
    EXPECT_EQ(recipients(), QStringLiteral("typed@qorvel.example"));

    answerQuestion(DialogResult::OK);
    key(Qt::Key_Down);
    EXPECT_EQ(questions, 2);
    EXPECT_TRUE(historyKept);
    EXPECT_EQ(field->comboBox()->count(), 2);
    EXPECT_EQ(recipients(), QStringLiteral("typed@qorvel.example"));

    // From now on nobody is asked: the arrows walk the history.
    answerQuestion(DialogResult::No);
    answerQuestion(DialogResult::No);
    key(Qt::Key_Down);
    EXPECT_EQ(recipients(), QStringLiteral("anna@qorvel.example; bernd@qorvel.example"));
    key(Qt::Key_Up);
    EXPECT_EQ(recipients(), QStringLiteral("carla@qorvel.example"));
    EXPECT_EQ(questions, 2);
}

TEST_F(RecipientField, ArrowKeysWrapThroughTheHistory)
{
    historyKept = true;
    answerQuestion(DialogResult::No);
    storeHistory({QStringLiteral("a@x"), QStringLiteral("b@x"), QStringLiteral("c@x")});
    field->loadMRUList();
    const struct
    {
        Qt::Key key;
        const char* shown;
    } steps[] = {
        {Qt::Key_Up, "a@x"},    // nothing chosen yet: the first entry, whichever way
        {Qt::Key_Up, "c@x"},    // up from the first wraps to the last
        {Qt::Key_Down, "a@x"},  // down from the last wraps to the first
        {Qt::Key_Down, "b@x"},
        {Qt::Key_Down, "c@x"},
        {Qt::Key_Up, "b@x"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.shown);
        key(step.key);
        EXPECT_EQ(recipients(), QString::fromLatin1(step.shown));
    }
    EXPECT_EQ(questions, 0);
    // Walking the history changes nothing stored.
    EXPECT_EQ(storedHistory(), (QStringList{QStringLiteral("a@x"), QStringLiteral("b@x"), QStringLiteral("c@x")}));
}

TEST_F(RecipientField, AnEmptyHistoryLeavesTheArrowKeysAlone)
{
    historyKept = true;
    answerQuestion(DialogResult::No);
    field->loadMRUList();
    QTest::keyClicks(typing(), QStringLiteral("typed@x"));
    for (const char* command : {"moveDown:", "moveUp:"}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(field->doCommandBySelector(QString::fromLatin1(command)));
    }
    key(Qt::Key_Down);
    key(Qt::Key_Up);
    EXPECT_EQ(recipients(), QStringLiteral("typed@x"));
    EXPECT_EQ(questions, 0);
}

TEST_F(RecipientField, ForwardDeleteRemovesTheEntryOnlyWhileTheListIsOpen)
{
    historyKept = true;
    storeHistory({QStringLiteral("a@x"), QStringLiteral("b@x"), QStringLiteral("c@x")});
    field->loadMRUList();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    ASSERT_EQ(field->comboBox()->currentIndex(), 1);

    // Closed list: the key edits the typed text and the history stays.
    key(Qt::Key_Delete);
    EXPECT_EQ(field->comboBox()->count(), 3);
    EXPECT_EQ(storedHistory().size(), 3);

    field->comboBox()->showPopup();
    ASSERT_TRUE(field->isComboBoxOpen());
    QAbstractItemView* list = field->comboBox()->view();
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(storedHistory(), (QStringList{QStringLiteral("a@x"), QStringLiteral("c@x")}));
    field->comboBox()->hidePopup();
    EXPECT_FALSE(field->isComboBoxOpen());
}

TEST_F(RecipientField, AnEntryChosenInTheOpenListReplacesTheRecipients)
{
    historyKept = true;
    QTest::keyClicks(typing(), QStringLiteral("typed@x"));
    // The list is read again from the store each time it opens.
    storeHistory({QStringLiteral("a@x"), QStringLiteral("b@x")});
    field->comboBox()->showPopup();
    ASSERT_EQ(field->comboBox()->count(), 2);
    QAbstractItemView* list = field->comboBox()->view();
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return recipients() == QStringLiteral("b@x"); }));
    EXPECT_FALSE(field->isComboBoxOpen());
}

TEST_F(RecipientField, SavingStoresTheRecipientLineFirstAndAnEmptyLineNothing)
{
    storeHistory({QStringLiteral("old@x")});
    field->loadMRUList();
    field->saveMRUList();
    EXPECT_EQ(storedHistory(), QStringList{QStringLiteral("old@x")});

    QTest::keyClicks(typing(), QStringLiteral("anna@x,  bernd@x ;"));
    field->saveMRUList();
    EXPECT_EQ(storedHistory(), (QStringList{QStringLiteral("anna@x; bernd@x"), QStringLiteral("old@x")}));
}

TEST_F(RecipientField, EscapeClosesTheWindowOnlyWhenTheFieldIsToldSo)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close);
        window.show();
        field->setCloseEventOnEscape(close);
        key(Qt::Key_Escape);
        EXPECT_EQ(window.isVisible(), !close);
    }
}

TEST_F(RecipientField, TheTokenFieldCoversAllOfTheComboBoxButItsArrow)
{
    field->resize(240, 22);
    EXPECT_EQ(field->comboBox()->geometry(), QRect(0, 0, 240, 22));
    EXPECT_EQ(field->tokenField()->widget()->geometry(), QRect(0, 0, 240 - CEditContactView::kArrowWidth, 22));
}

}  // namespace
