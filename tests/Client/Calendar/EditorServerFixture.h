#pragma once
// The appointment window against the development server: a logged-on session with its calendar, new
// and stored appointments opened in windows of their own, and readers of the stored records.
#include "AccountFixture.h"
#include "Client/Calendar/AppointmentEditor.h"
#include "Client/Calendar/AppointmentForm.h"
#include "Client/Calendar/AppointmentWindow.h"
#include "Client/Contacts/ContactTokenField.h"
#include "Client/CustomControls/EditContactView.h"
#include "Client/Dialogs/Base/MessageBox.h"
#include "Client/Dialogs/Base/ModalLoop.h"
#include "DevServer/DevServer.h"
#include "DevServer/Jobs.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/LocalZoneScope.h"
#include "Toolkit/ProfileHome.h"
#include "Toolkit/WaitFor.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace editor_server_fixture {

// 2027-01-11 09:00 server time, a Monday.
inline constexpr int32_t kMonday9 = 1799658000;
inline constexpr int32_t kOneHour = 3600;

struct EditorServer
{
    LocalZoneScope zone{"CET"};
    ProfileHome home;
    SessionServer s;
    QString cal;

    EditorServer()
    {
        // The invitation row gets the contacts part's token field, as in the application.
        CEditContactView::tokenFieldFactory() = [this](QWidget* parent) -> IContactTokenField* {
            auto* field = new CContactTokenField(parent);
            field->setAccount(&s.account);
            return field;
        };
        EXPECT_TRUE(s.logon());
        s.makeFolder(QStringLiteral("cal"));
        cal = s.account.specialArchive(SpecialArchive::Calendar);
    }
    std::vector<std::pair<int32_t, QByteArray>> entries(const QString& folder)
    {
        return s.store().records(s.store().localPath(folder).value_or(QString()), 34);
    }
    ~EditorServer() { CEditContactView::tokenFieldFactory() = {}; }
    size_t jobCount() { return s.ts.server().jobs().receivedJobs().size(); }

    std::unique_ptr<CDocumentCalendar> openNew(const QString& folder, int32_t start, int32_t stop, uint32_t flags)
    {
        auto doc = std::make_unique<CDocumentCalendar>(s.account);
        bool opened = false;
        doc->startNewCalendar(folder, start, stop, flags, [&opened] { opened = true; });
        EXPECT_TRUE(waitFor([&] { return opened; }, 20000));
        return doc;
    }
    // Runs a command of the editor to its end; whether the window may close.
    static bool finish(const std::function<void(std::function<void(bool)>)>& command)
    {
        std::optional<bool> result;
        command([&result](bool ok) { result = ok; });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
        return result.value_or(false);
    }
};

// Types into the invitation row's token field key by key, as the user does.
inline void typeInvitees(CMessageViewCalendarEditor* view, const QString& text)
{
    auto* field = dynamic_cast<CContactTokenField*>(view->calDetailView()->toField());
    ASSERT_NE(field, nullptr);
    field->editor()->setFocus();
    QTest::keyClicks(field->editor(), text);
}

// The text of the message box a run shows, then the answer.
inline void answerMessageBoxWith(QString* shown, int code)
{
    ModalLoop::answerNextWith([shown, code](QWidget* window) {
        if (auto* view = window->findChild<CMessageTextView*>())
            *shown = view->text();
        ModalLoop::stop(window, code);
    });
}

inline TSendRec recordOf(const QByteArray& bytes)
{
    TSendRec r;
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), TSendRec::kSize), r.b.begin());
    return r;
}

// A property of the entry's property file; empty when it has none.
inline QByteArray propertyOf(EditorServer& e, TSendRec r, int32_t number)
{
    const QString item = QString::fromLatin1(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME));
    const DevPropertyMap props = DevPropertyFile::load(
        DevPropertyFile::forLocalPath(e.s.store().localPath(item).value_or(QString()))).value_or(DevPropertyMap());
    const auto it = props.find(number);
    return it == props.end() ? QByteArray() : it->second.bytes;
}

// An appointment record written straight into the folder; the record as stored.
inline TSendRec writeEntry(EditorServer& e, const QString& folder, const QByteArray& subject)
{
    const QString local = e.s.store().localPath(folder).value_or(QString());
    QByteArray entry(DevArchives::kRecordSize, '\0');
    {
        TSendRec r;
        r.setKind(SR_KIND_EMAIL);
        r.setFlags(SR_FLAG_CALENDAR);
        r.setSendTime(kMonday9);
        r.setStopTime(kMonday9 + kOneHour);
        entry = QByteArray(reinterpret_cast<const char*>(r.bytes()), TSendRec::kSize);
    }
    EXPECT_TRUE(DevArchives::setTagText(entry, 3, (folder + QStringLiteral("\\00000001")).toLatin1()));
    EXPECT_TRUE(DevArchives::setTagText(entry, 4, subject));
    const int32_t n = e.s.store().writeRecord(local, 34, -1, entry);
    EXPECT_GT(n, 0);
    entry.replace(DevArchives::kRecnoOffset, 4, QByteArray(reinterpret_cast<const char*>(&n), 4));
    e.s.store().writeRecord(local, 34, n, entry);
    return recordOf(entry);
}

// Opens the stored entry in a window of its own.
inline std::unique_ptr<CDocumentCalendar> openStored(EditorServer& e, const TSendRec& record, const QString& folder)
{
    auto doc = std::make_unique<CDocumentCalendar>(e.s.account);
    std::optional<bool> opened;
    doc->startCalendarEditor(record, folder, std::nullopt, [&opened](bool ok) { opened = ok; });
    EXPECT_TRUE(waitFor([&] { return opened.has_value(); }, 20000));
    EXPECT_TRUE(opened.value_or(false));
    return doc;
}

}  // namespace editor_server_fixture
