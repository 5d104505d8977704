// The client's recipient field holds the contact token field: the history still answers the arrow
// keys while no completion list shows, and Escape closes the editor only then.
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/Dialog.h"
#include "Client/InstallServices.h"
#include "ShellDialogFixture.h"
#include "Toolkit/WaitFor.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Runs the recipient view inside an application shell with the client's services installed,
// keeping the history preference in a plain member instead of real settings. The test first checks
// which field the view holds, then sends keys to that field's editor. Down leads to a question
// that a prepared answer declines, and Escape is pressed once with a completion list open and once
// without. The view's hooks are static, so the fixture's destructor must empty them for later
// tests.
struct ClientRecipientField : ::testing::Test
{
    ShellDialogFixture f;
    bool historyKept = false;
    int questions = 0;

    ClientRecipientField()
    {
        InstallClientServices(*f.app);
        // Set after the services are installed, so this pair is the one in force. Both lambdas
        // capture the fixture and must not outlive it.
        CEditContactView::historyPreference() = {[this] { return historyKept; }, [this](bool on) { historyKept = on; }};
    }
    ~ClientRecipientField() override
    {
        CEditContactView::historyPreference() = {};
        CEditContactView::tokenFieldFactory() = {};
    }
};

}  // namespace

TEST_F(ClientRecipientField, TheArrowsWalkTheHistoryAndEscapeClosesTheEditorWhenNoListShows)
{
    QWidget window;
    auto* view = new CEditContactView(&window);
    view->setGeometry(10, 10, 360, 24);
    window.resize(380, 44);
    window.show();
    auto* field = qobject_cast<CContactTokenField*>(view->tokenField()->widget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->account(), f.app->getAccount());
    // The field starts at the view's left edge and leaves kArrowWidth of the 360 pixels free on
    // the right.
    EXPECT_EQ(field->geometry(), QRect(0, 0, 360 - CEditContactView::kArrowWidth, 24));

    view->addContactsFromString(QStringLiteral("anna@qorvel.example; bernd@qorvel.example"));
    EXPECT_EQ(view->getContactsCount(), 2u);
    // Must be registered before the key press, because the question is asked and answered inside
    // keyClick.
    ModalLoop::answerNextWith([this](QWidget* box) {
        ++questions;
        ModalLoop::stop(box, DialogResult::No);
    });
    QTest::keyClick(field->editor(), Qt::Key_Down);
    EXPECT_EQ(questions, 1);
    // Answering No leaves the preference off and, as checked next, both recipients in place.
    EXPECT_FALSE(historyKept);
    QString line;
    view->getContactsResolvedAsString(line);
    EXPECT_EQ(line, QStringLiteral("anna@qorvel.example; bernd@qorvel.example"));

    // With a completion list showing, Escape closes the list alone.
    view->setCloseEventOnEscape(true);
    auto shown = std::make_shared<CApiContactElementCollection>();
    auto element = std::make_shared<CApiContactElement>();
    element->setDisplayName(QStringLiteral("Carla Dorn"));
    element->setAddress(QStringLiteral("carla@firma.example"));
    shown->addElement(element);
    // Handing the collection over directly opens the list without typing or waiting for an engine.
    field->completion().showDropDownList(shown, QStringLiteral("car"));
    ASSERT_TRUE(field->completion().isPopupShown());
    QTest::keyClick(field->editor(), Qt::Key_Escape);
    EXPECT_FALSE(field->completion().isPopupShown());
    EXPECT_TRUE(window.isVisible());
    QTest::keyClick(field->editor(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}
