// Saving a stored mail in place, and saving an attachment list, while the connection drops at each
// request of the save in turn (before the server carries it out, and after it with the reply lost):
// the save's answer tells the truth, the stored list never names bytes it does not hold, and saving
// again once the connection is back stores the item exactly as asked.
#include "AttachmentFixture.h"
#include "DevServer/PropertyFiles.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"
#include "QVAPI/remote/RemoteFiles.h"

#include <QMap>

#include <chrono>
#include <thread>

namespace {

using Moment = DevDropRule::Moment;

const QByteArray kA = "Inhalt von A";
const QByteArray kB = "Inhalt von B, etwas l\xe4nger";
const QByteArray kC = QByteArray(5000, 'c');  // more than one copy block
const QByteArray kNew = "neue Datei";

bool waitForConnection(AttachSession& s)
{
    for (int i = 0; i < 400; ++i) {
        tag_WINSTAT32 status;
        if (SLFileStat(s.handle(), s.inbox(), &status) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The stored attachments in list order, each as its name and what it holds ("A", "B", "C", "new", or
// "missing" for a listed entry without its side file, "?" for other bytes).
using Stored = std::string;

Stored storedAttachments(AttachSession& s, const DevStoredMail& stored)
{
    const std::map<QString, QByteArray> files = s.filesOf(stored);
    QStringList out;
    const auto list = files.find(QStringLiteral("$00"));
    if (list == files.end())
        return "no list";
    for (qsizetype at = 0; at + 208 <= list->second.size(); at += 208) {
        TBinFileHdr entry;
        std::memcpy(entry.bytes(), list->second.constData() + at, 208);
        QString name;
        GetBfxFileName(entry, name);
        const auto side = files.find(QStringLiteral("$%1").arg(at / 208 + 1, 2, 16, QLatin1Char('0')).toUpper());
        const QByteArray bytes = side == files.end() ? QByteArray() : side->second;
        const QString holds = side == files.end() ? QStringLiteral("missing")
                              : bytes == kA       ? QStringLiteral("A")
                              : bytes == kB       ? QStringLiteral("B")
                              : bytes == kC       ? QStringLiteral("C")
                              : bytes == kNew     ? QStringLiteral("new")
                                                  : QStringLiteral("?");
        out << name + QLatin1Char('=') + holds;
    }
    return out.join(QStringLiteral(", ")).toStdString();
}

const Stored kOld = "a.txt=A, b.txt=B, c.bin=C";
// The first removed, a new one added, the first two exchanged.
const Stored kWanted = "c.bin=C, b.txt=B, neu.txt=new";

DevStoredMail storeThree(AttachSession& s)
{
    DevMail mail;
    mail.record.setKind(SR_KIND_EMAIL);
    mail.subject = QStringLiteral("Unterlagen");
    mail.plainBody = QStringLiteral("alt");
    mail.to = {{QString(), QStringLiteral("anna@qorvel.test")}};
    mail.attachments = {attachment(QStringLiteral("a.txt"), kA), attachment(QStringLiteral("b.txt"), kB),
                        attachment(QStringLiteral("c.bin"), kC)};
    QString error;
    const std::optional<DevStoredMail> stored = DevMailFixture::storeMail(s.store(), s.inbox(), mail, &error);
    EXPECT_TRUE(stored) << error.toStdString();
    return stored.value_or(DevStoredMail());
}

void changeAttachments(AttachSession& s, const CApiAttachmentsPtr& list)
{
    list->remove(list->copyItemAtIndex(0));
    ASSERT_NE(list->newAddWithPath(s.localFile(QStringLiteral("neu.txt"), kNew), QString()), nullptr);
    list->toggleFromPos(0, 1);
}

std::string traceOf(Moment moment, size_t n, const DevSeenRequest& step)
{
    return std::string(moment == Moment::Before ? "before" : "after") + " request " + std::to_string(n) + " (What "
           + std::to_string(step.what) + ", FuncNr " + std::to_string(step.funcNr) + ")";
}

// A stored mail opened for a change in place: subject, body, recipients and attachments.
struct InPlace : AttachSession
{
    DevStoredMail stored = storeThree(*this);
    std::shared_ptr<CApiMailItem> item = std::dynamic_pointer_cast<CApiMailItem>(open(stored));

    InPlace()
    {
        EXPECT_NE(item, nullptr);
        if (!item)
            return;
        item->setSubject(QStringLiteral("Geändert"));
        const std::shared_ptr<CApiFormattedText> body = item->copyBodyText();
        body->setPlainText(QStringLiteral("neu"));
        body->setTextType(TEXTTYPE_PLAIN);
        auto to = std::make_shared<CApiAddresses>(account);
        to->addByMailAddress(QStringLiteral("bernd@qorvel.test"), QString());
        item->setAddressesRecipients(to);
        changeAttachments(*this, item->copyAttachments());
    }
    QByteArray body() { return sideFile(stored, QStringLiteral("001")); }
    QByteArray to()
    {
        const DevPropertyMap map =
            DevPropertyFile::load(DevPropertyFile::forLocalPath(local(stored.item))).value_or(DevPropertyMap());
        const auto it = map.find(25);
        return it == map.end() ? QByteArray() : it->second.bytes;
    }
    QString subject()
    {
        TSendRec r;
        if (const auto bytes = store().readRecord(local(inbox()), 34, stored.recno))
            std::memcpy(r.bytes(), bytes->constData(), std::min<size_t>(TSendRec::kSize, size_t(bytes->size())));
        return CreateStringFromDOSLatin(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_SUBJECT)).value_or(QString());
    }
    // Everything of the item as asked for.
    void expectSaved()
    {
        EXPECT_EQ(body(), QByteArray("neu"));
        EXPECT_EQ(to(), QByteArray("bernd@qorvel.test"));
        EXPECT_EQ(subject(), QStringLiteral("Geändert"));
        EXPECT_EQ(storedAttachments(*this, stored), kWanted);
        EXPECT_EQ(store().recordNumbers(local(inbox()), 34).size(), 1u);
    }
};

}  // namespace

TEST(SaveDrops, AttachmentListSaveDroppedAtEveryRequest)
{
    std::vector<DevSeenRequest> steps;
    {
        AttachSession s;
        const DevStoredMail stored = storeThree(s);
        const auto item = s.open(stored);
        const CApiAttachmentsPtr list = s.listOf(item);
        changeAttachments(s, list);
        s.ts.drops().watch();
        ASSERT_EQ(list->save(), ATTACH_SAVE_DONE);
        steps = s.ts.drops().seen();
        ASSERT_EQ(storedAttachments(s, stored), kWanted);
    }
    ASSERT_GT(steps.size(), 5u);
    for (const Moment moment : {Moment::Before, Moment::After}) {
        for (size_t n = 1; n <= steps.size(); ++n) {
            SCOPED_TRACE(traceOf(moment, n, steps[n - 1]));
            AttachSession s;
            const DevStoredMail stored = storeThree(s);
            const auto item = s.open(stored);
            const CApiAttachmentsPtr list = s.listOf(item);
            changeAttachments(s, list);
            s.ts.drops().watch(DevDropRule{int(n), {}, {}, moment});

            const int32_t result = list->save();
            ASSERT_TRUE(s.ts.drops().fired());
            ASSERT_TRUE(waitForConnection(s));
            // Done means stored as asked; failed means stored as it was.
            EXPECT_EQ(storedAttachments(s, stored), result == ATTACH_SAVE_DONE ? kWanted : kOld) << "result " << result;

            if (result != ATTACH_SAVE_DONE) {
                EXPECT_EQ(list->save(), ATTACH_SAVE_DONE);
            }
            EXPECT_EQ(storedAttachments(s, stored), kWanted);
            // The list in memory names the stored files.
            EXPECT_EQ(s.listOf(s.open(stored))->getCount(), 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(list->copyItemAtIndex(i)->position(), i);
        }
    }
}

TEST(SaveDrops, MailSavedInPlaceDroppedAtEveryRequest)
{
    std::vector<DevSeenRequest> steps;
    {
        InPlace s;
        s.ts.drops().watch();
        ASSERT_EQ(s.item->saveExisting({}), 0);
        steps = s.ts.drops().seen();
        s.expectSaved();
    }
    ASSERT_GT(steps.size(), 10u);
    for (const Moment moment : {Moment::Before, Moment::After}) {
        for (size_t n = 1; n <= steps.size(); ++n) {
            SCOPED_TRACE(traceOf(moment, n, steps[n - 1]));
            InPlace s;
            s.ts.drops().watch(DevDropRule{int(n), {}, {}, moment});

            const int32_t result = s.item->saveExisting({});
            ASSERT_TRUE(s.ts.drops().fired());
            ASSERT_TRUE(waitForConnection(s));
            if (result == 0) {
                s.expectSaved();
            } else {
                // Whatever the save left, the stored list names only bytes it holds.
                const Stored now = storedAttachments(s, s.stored);
                EXPECT_TRUE(now == kOld || now == kWanted) << now;
                // The server let go of the dropped connection's files before it closed it.
                EXPECT_EQ(s.item->saveExisting({}), 0);
            }
            s.expectSaved();
        }
    }
}
