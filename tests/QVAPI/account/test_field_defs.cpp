// User-defined field records read from and written to property 32868 over the server.
#include "AccountFixture.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/remote/RemoteProperties.h"

namespace {

// The length word counts itself: a length of 74 gives two bytes of length followed by 72 fill
// bytes. The fill differs per record, so a mix-up shows in the comparison.
QByteArray fieldRecord(uint16_t length, char fill)
{
    QByteArray r(length, fill);
    wire::put16(reinterpret_cast<uint8_t*>(r.data()), 0, length);
    return r;
}

std::shared_ptr<FieldDefObject> object(const QByteArray& record)
{
    auto o = std::make_shared<FieldDefObject>();
    o->setField(record);
    return o;
}

struct FieldSession : AccountSession
{
    QString file;
    FieldSession()
    {
        // Non-fatal checks are used because the fatal ones return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(logon(), 0u);
        const QString folder = store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("address\\");
        EXPECT_TRUE(store().makeFolder(folder));
        file = folder + QStringLiteral("archive.def");
    }
};

}  // namespace

TEST(FieldDefs, RecordsOfEveryLengthRoundTrip)
{
    FieldSession s;
    const QByteArray a = fieldRecord(74, 'a'), b = fieldRecord(80, 'b'), c = fieldRecord(74, 'c');
    // The third object never gets a field, so four objects go in and three records come back.
    FieldDefList list{object(a), object(b), std::make_shared<FieldDefObject>(), object(c)};
    QVWriteFieldsToProperty(s.account.get(), s.file, list);
    FieldDefList back;
    // The records start at offsets 0, 74 and 154, so the third is found only by stepping over each
    // record by its own length.
    ASSERT_EQ(QVGetFieldsFromProperty(s.account.get(), s.file, back), 3);
    EXPECT_EQ(back[0]->field(), a);
    EXPECT_EQ(back[1]->field(), b);
    EXPECT_EQ(back[2]->field(), c);

    // Writing again replaces the list; a record whose length word overstates it is left out.
    QByteArray lying = fieldRecord(74, 'x');
    wire::put16(reinterpret_cast<uint8_t*>(lying.data()), 0, 200);
    // The list still holds three entries from the first read. Finding c at the front, where a was,
    // shows that reading replaces them.
    QVWriteFieldsToProperty(s.account.get(), s.file, FieldDefList{object(lying), object(c)});
    ASSERT_EQ(QVGetFieldsFromProperty(s.account.get(), s.file, back), 1);
    EXPECT_EQ(back[0]->field(), c);
}

// Reading keeps the records before the first bad one. A stated length of 60 is refused although 74
// bytes are there, and the ten stray bytes would state a length of 0x7a7a, or 31354.
TEST(FieldDefs, ShortOrMalformedRecordsEndTheList)
{
    FieldSession s;
    struct Case
    {
        const char* what;
        QByteArray stored;
        int32_t expected;
    } cases[] = {
        {"first record states 60", fieldRecord(74, 'a').replace(0, 2, QByteArray("\x3c\x00", 2)), 0},
        {"second record cut short", fieldRecord(74, 'a') + fieldRecord(90, 'b').left(80), 1},
        {"a few stray bytes after a record", fieldRecord(74, 'a') + QByteArray(10, 'z'), 1},
        {"nothing", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyDescriptor* p = SLOpenProperty(s.handle(), s.file, PROPOPEN_WRITE);
        ASSERT_NE(p, nullptr);
        // The cases share one file, so the previous value goes first. For the empty case nothing
        // is written afterwards and the read finds no property at all.
        SLDeleteProperty(p, kFieldDefProperty);
        if (!c.stored.isEmpty())
            SLWriteProperty(p, kFieldDefProperty, PROPTYPE_BINARY, c.stored.constData(), uint32_t(c.stored.size()),
                            nullptr, 0);
        SLCloseProperty(p, 0);
        // Starting with one entry shows that a read which finds nothing also empties the list.
        FieldDefList back{object(fieldRecord(74, 'q'))};
        EXPECT_EQ(QVGetFieldsFromProperty(s.account.get(), s.file, back), c.expected);
        EXPECT_EQ(back.size(), size_t(c.expected));
    }
    FieldDefList none{object(fieldRecord(74, 'q'))};
    EXPECT_EQ(QVGetFieldsFromProperty(nullptr, s.file, none), 0);
    EXPECT_TRUE(none.empty());
}
