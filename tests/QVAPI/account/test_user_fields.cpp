// User-defined fields over the development server: an archive's definitions in "archive.def", an
// item's values in its property file, the record makers and the refusal of malformed records.
#include "AccountFixture.h"
#include "DevServer/DemoData.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/remote/RemoteProperties.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "Platform/WireBytes.h"

#include <cstring>

namespace {

// Constructor failures are recorded with EXPECT, because a fatal ASSERT cannot be used in a
// constructor. Construction therefore runs on after a failure, and a test has to check `archive`
// for null itself before relying on it.
struct FieldsSession : AccountSession
{
    std::shared_ptr<CApiArchive> archive;
    QString definitions;  // the archive's definition file

    FieldsSession()
    {
        QString error;
        EXPECT_TRUE(makeDemoData(server(), &error)) << error.toStdString();
        EXPECT_EQ(logon(), 0u);
        const QString path = store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("address");
        archive = account->copyArchiveFromID(path);
        definitions = path + QStringLiteral("\\archive.def");
    }

    // The stored bytes of property 32868 of a file.
    QByteArray stored(const QString& file)
    {
        PropertyDescriptor* p = SLOpenProperty(handle(), file, PROPOPEN_READ);
        // A file that cannot be opened and a file without the property both come back as empty
        // bytes, so an empty result alone does not prove that the file exists.
        if (!p)
            return QByteArray();
        // Values longer than 4096 bytes do not fit here; the largest definition list these tests
        // read back whole is 3 * 74 = 222 bytes.
        QByteArray bytes(4096, '\0');
        const int32_t n = SLReadProperty(p, kFieldDefProperty, bytes.data(), uint32_t(bytes.size()), nullptr, 0);
        SLCloseProperty(p, 0);
        // A negative read result counts as zero bytes.
        bytes.truncate(std::max(n, 0));
        return bytes;
    }

    // Replaces the raw property without going through the classes under test, so that records they
    // would never produce can be planted. A failed ASSERT leaves this helper but not the calling
    // test, which runs on.
    void store32868(const QString& file, const QByteArray& bytes)
    {
        PropertyDescriptor* p = SLOpenProperty(handle(), file, PROPOPEN_WRITE);
        ASSERT_NE(p, nullptr);
        // Deleting first means that empty `bytes` leave the file with no such property at all,
        // which is the state the "nothing" case needs.
        SLDeleteProperty(p, kFieldDefProperty);
        if (!bytes.isEmpty()) {
            ASSERT_EQ(SLWriteProperty(p, kFieldDefProperty, PROPTYPE_BINARY, bytes.constData(), uint32_t(bytes.size()),
                                      nullptr, 0),
                      bytes.size());
        }
        SLCloseProperty(p, 0);
    }

    // An item of the demo in-box: its server path (tag 3).
    QString firstInboxItem()
    {
        const QString in = store().userFolder(LoggedOnSession::kAnnaId) + QStringLiteral("in");
        const auto local = store().localPath(in);
        const auto records = store().records(local.value_or(QString()), 34);
        // The empty string tells the caller that the in-box has no record; the test using it
        // asserts on that before going on.
        if (records.empty())
            return QString();
        TSendRec r;
        // Copies a fixed size, so the stored record must hold at least TSendRec::kSize bytes.
        std::memcpy(r.bytes(), records.front().second.constData(), TSendRec::kSize);
        QString name;
        ConvertDOSLatinUTF8(_getstrbyid(r.Text(), TSendRec::kTextSize, SR_TAG_FILE_NAME), name);
        return name;
    }
};

// Nothing here passes on the array's size, so the offset is not checked against it. Assert the
// size of the bytes before calling this, as the tests below do; the same holds for u32At.
uint16_t u16At(const QByteArray& b, size_t offset)
{
    return wire::u16(reinterpret_cast<const uint8_t*>(b.constData()), offset);
}

uint32_t u32At(const QByteArray& b, size_t offset)
{
    return wire::u32(reinterpret_cast<const uint8_t*>(b.constData()), offset);
}

// A definition record as another client may have stored it.
QByteArray definition(const char* name, uint16_t type, uint16_t length = kFieldDefSize)
{
    // `length` sets both the real size and the length word, so the two agree. For a record whose
    // word is too small for its bytes the caller appends padding: 60 plus 14 zero bytes gives 74.
    QByteArray r(length, '\0');
    auto* b = reinterpret_cast<uint8_t*>(r.data());
    wire::put16(b, 0, length);
    wire::put16(b, 2, type);
    // The name is copied without its terminator; the zero fill supplies it, as long as the name is
    // shorter than its field.
    std::memcpy(b + 10, name, std::strlen(name));
    return r;
}

// Builds a value record as a caller of the library would. The text is copied as raw bytes, so it
// must already be in the stored encoding. The maker adds the terminator: "Rudern" has 6 bytes, its
// value 7 and the record 77. The name must fit, since a refused name yields an empty record with
// no room for the copy.
std::shared_ptr<FieldDefObject> textValue(const QString& name, const QByteArray& text)
{
    QByteArray record = QVAllocateFieldString(name, 0, int(text.size()));
    std::memcpy(record.data() + tag_TFieldDef::kValueOffset, text.constData(), size_t(text.size()));
    auto o = std::make_shared<FieldDefObject>();
    o->setField(record);
    return o;
}

}  // namespace

TEST(UserFields, RecordMakersLayOutTheRecord)
{
    // The expected length is 70 bytes of header and name plus the value, which takes at least 4
    // bytes. Text also gets a terminator: 3 characters need 4 bytes and give 74, 8 need 9 and give
    // 79. Plain bytes get none, so 5 give 75.
    struct Case
    {
        bool text;
        int valueLength;
        uint16_t length;
    } cases[] = {
        {true, 0, 74}, {true, 1, 74}, {true, 2, 74}, {true, 3, 74}, {true, 8, 79},
        {false, 0, 74}, {false, 3, 74}, {false, 4, 74}, {false, 5, 75}, {false, 8, 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.text ? "text " : "bytes ") << c.valueLength);
        // The text maker converts the name to code page 850, while the byte maker takes it already
        // converted; both must lay out the same bytes. The literal is split before the "e" because
        // that letter would otherwise be read as part of the hex escape.
        const QByteArray r = c.text ? QVAllocateFieldString(QStringLiteral("Größe"), 7, c.valueLength)
                                    : QVAllocateField("Gr\x94\xe1" "e", 7, c.valueLength);
        ASSERT_EQ(r.size(), c.length);
        EXPECT_EQ(u16At(r, 0), c.length);
        EXPECT_EQ(u16At(r, 2), 7);
        EXPECT_EQ(u16At(r, 4), FIELDDEF_MODE_VALUE);
        EXPECT_EQ(u32At(r, 6), 0u);
        EXPECT_EQ(r.mid(10, 6), QByteArray("Gr\x94\xe1" "e\0", 6)) << "the name in code page 850";
        EXPECT_EQ(r.mid(70), QByteArray(c.length - 70, '\0'));
        FieldDefObject o;
        o.setField(r);
        EXPECT_EQ(o.name(), QStringLiteral("Größe"));
        EXPECT_EQ(o.wLength(), c.length);
        EXPECT_EQ(o.value().size(), c.length - 70);
    }
    // A name that does not fit its 59 bytes, a negative length or one beyond the length word.
    EXPECT_EQ(QVAllocateFieldString(QString(59, u'n'), 0, 4).size(), 75);
    // The name field covers offsets 10 to 69, so 60 characters would leave no byte for the
    // terminator.
    EXPECT_TRUE(QVAllocateFieldString(QString(60, u'n'), 0, 4).isEmpty());
    EXPECT_TRUE(QVAllocateField(QByteArray(60, 'n').constData(), 0, 4).isEmpty());
    EXPECT_TRUE(QVAllocateFieldString(QStringLiteral("n"), 0, -1).isEmpty());
    // 70 + 65535 = 65605 is more than the 16-bit length word can hold.
    EXPECT_TRUE(QVAllocateField("n", 0, 0xFFFF).isEmpty());
}

// Records come from files that other programs may have written, so each accessor must go by the
// bytes present and not by what the record claims about itself.
TEST(UserFields, AccessorsStayInsideTheRecord)
{
    FieldDefObject o;
    EXPECT_EQ(o.wLength(), 0);
    EXPECT_EQ(o.name(), QString());
    EXPECT_TRUE(o.value().isEmpty());
    // A name that fills its field without a terminator, and a length word beyond the record.
    QByteArray r(74, 'x');
    wire::put16(reinterpret_cast<uint8_t*>(r.data()), 0, 500);
    o.setField(r);
    EXPECT_EQ(o.name(), QString(60, u'x'));
    // The length word claims 500 bytes, but the value ends with the record: 74 - 70 = 4 bytes.
    EXPECT_EQ(o.value(), QByteArray(4, 'x'));
    // One byte is too short even for the length word, so type and flags read as zero, and setting
    // the flags must neither write past the end nor enlarge the record.
    QByteArray tiny("\x05", 1);
    o.setField(tiny);
    EXPECT_EQ(o.wType(), 0);
    EXPECT_EQ(o.dwFlags(), 0u);
    o.setFlags(3);
    EXPECT_EQ(o.field(), tiny);
}

TEST(UserFields, DefinitionsRoundTripThroughTheArchiveDefinitionFile)
{
    FieldsSession s;
    ASSERT_NE(s.archive, nullptr);
    {
        // The inner scope drops this array and its objects, so that the checks after it rest on
        // what reached the file.
        std::unique_ptr<FieldDefArchiveArray> defs = s.archive->copyFieldDefinitions();
        EXPECT_EQ(defs->count(), 0);
        auto birthday = defs->add(QStringLiteral("Geburtstag"), 4);
        ASSERT_NE(birthday, nullptr);
        auto hobby = defs->add(QStringLiteral("Hobby"), 0);
        ASSERT_NE(hobby, nullptr);
        auto umlaut = defs->add(QStringLiteral("Größe"), 0);
        ASSERT_NE(umlaut, nullptr);
        EXPECT_EQ(defs->count(), 3);
        // The same name in other letter case is the existing definition; nothing is written.
        const QByteArray before = s.stored(s.definitions);
        // The existing object itself is returned and the type passed in is ignored: "Hobby" keeps
        // type 0 although 4 is asked for, as the stored bytes show further down.
        EXPECT_EQ(defs->add(QStringLiteral("HOBBY"), 4), hobby);
        EXPECT_EQ(defs->add(QStringLiteral("grÖße"), 4), umlaut);
        EXPECT_EQ(defs->count(), 3);
        EXPECT_EQ(s.stored(s.definitions), before);
        EXPECT_EQ(defs->findDefinition(QStringLiteral("geburtstag")), 0);
        EXPECT_EQ(defs->findDefinition(QStringLiteral("Nickname")), -1);
    }

    // The stored records, byte by byte.
    const QByteArray bytes = s.stored(s.definitions);
    ASSERT_EQ(bytes.size(), 3 * 74);
    EXPECT_EQ(u16At(bytes, 0), 74);
    EXPECT_EQ(u16At(bytes, 2), 4);
    EXPECT_EQ(u16At(bytes, 4), 0);
    EXPECT_EQ(u32At(bytes, 6), 0u);
    EXPECT_EQ(bytes.mid(10, 11), QByteArray("Geburtstag\0", 11));
    // Records follow each other without gaps, so the second starts at 74 and the third at 148.
    EXPECT_EQ(u16At(bytes, 74 + 2), 0);
    EXPECT_EQ(bytes.mid(74 + 10, 6), QByteArray("Hobby\0", 6));
    EXPECT_EQ(bytes.mid(148 + 10, 6), QByteArray("Gr\x94\xe1" "e\0", 6));

    // A new reader sees them in order; removing by name and by index rewrites the file.
    std::unique_ptr<FieldDefArchiveArray> defs = s.archive->copyFieldDefinitions();
    ASSERT_EQ(defs->count(), 3);
    EXPECT_EQ(defs->elements()[0]->name(), QStringLiteral("Geburtstag"));
    EXPECT_EQ(defs->elements()[0]->wType(), 4);
    EXPECT_EQ(defs->elements()[2]->name(), QStringLiteral("Größe"));
    EXPECT_FALSE(defs->deleteByString(QStringLiteral("Nickname")));
    // With three definitions the valid indexes are 0 to 2. Of the negative ones, -2 is refused
    // while -1 is accepted further down.
    EXPECT_FALSE(defs->deleteByIndex(3));
    EXPECT_FALSE(defs->deleteByIndex(-2));
    EXPECT_EQ(s.stored(s.definitions).size(), 3 * 74);
    // Removal ignores letter case as well. "Geburtstag" and "Größe" remain, so index 0 below
    // removes "Geburtstag".
    EXPECT_TRUE(defs->deleteByString(QStringLiteral("hobby")));
    EXPECT_EQ(s.archive->copyFieldDefinitions()->count(), 2);
    EXPECT_TRUE(defs->deleteByIndex(0));
    auto left = s.archive->copyFieldDefinitions();
    ASSERT_EQ(left->count(), 1);
    EXPECT_EQ(left->elements()[0]->name(), QStringLiteral("Größe"));
    // One definition is left at this point, so this does not settle whether -1 stands for the last
    // one or for all of them.
    EXPECT_TRUE(defs->deleteByIndex(-1));
    EXPECT_EQ(s.archive->copyFieldDefinitions()->count(), 0);
    EXPECT_TRUE(s.stored(s.definitions).isEmpty());
    // -1 on an empty list writes nothing.
    EXPECT_FALSE(defs->deleteByIndex(-1));
}

TEST(UserFields, DefinitionNamesThatDoNotFitAreRefused)
{
    FieldsSession s;
    std::unique_ptr<FieldDefArchiveArray> defs = s.archive->copyFieldDefinitions();
    EXPECT_EQ(defs->add(QString(60, u'a'), 0), nullptr);
    // 59 letters fit, but one more character needs at least a sixtieth byte, which belongs to the
    // terminator.
    EXPECT_EQ(defs->add(QString(59, u'a') + QStringLiteral("€"), 0), nullptr);
    EXPECT_EQ(defs->count(), 0);
    EXPECT_TRUE(s.stored(s.definitions).isEmpty());
    // 59 bytes and the terminator fill the name field exactly. The new reader on the next line
    // finds the name at once, so add writes without a separate save.
    ASSERT_NE(defs->add(QString(59, u'a'), 0), nullptr);
    EXPECT_EQ(s.archive->copyFieldDefinitions()->elements().at(0)->name(), QString(59, u'a'));
}

TEST(UserFields, MalformedDefinitionRecordsAreRefused)
{
    FieldsSession s;
    // Reading stops at the first record that is not a plain 74-byte definition, and what came
    // before is kept. With "V" at 80 bytes between "A" and "B" the count is 1: the sound "B"
    // behind it is not reached. In the cut case 74 + 50 = 124 bytes leave too few for a second
    // record.
    struct Case
    {
        const char* what;
        QByteArray bytes;
        int count;
    } cases[] = {
        {"two definitions", definition("A", 0) + definition("B", 4), 2},
        {"a value record among definitions", definition("A", 0) + definition("V", 0, 80) + definition("B", 0), 1},
        {"a length word below the record", definition("A", 0, 60) + QByteArray(14, '\0'), 0},
        {"a definition cut short", definition("A", 0) + definition("B", 0).left(50), 1},
        {"stray bytes", QByteArray(10, 'z'), 0},
        {"nothing", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.store32868(s.definitions, c.bytes);
        std::unique_ptr<FieldDefArchiveArray> defs = s.archive->copyFieldDefinitions();
        ASSERT_EQ(defs->count(), c.count);
        for (const auto& d : defs->elements())
            EXPECT_EQ(d->field().size(), 74);
    }
    // An archive whose definition file cannot be opened has none, and cannot add any.
    auto missing = std::make_shared<CApiArchive>(s.account, s.archive->archivePath() + QStringLiteral("\\none"));
    std::unique_ptr<FieldDefArchiveArray> none = missing->copyFieldDefinitions();
    EXPECT_EQ(none->count(), 0);
    // A definition that could not be stored must not stay in the list either, or the list would
    // show something the file lacks.
    EXPECT_EQ(none->add(QStringLiteral("Hobby"), 0), nullptr);
    EXPECT_EQ(none->count(), 0);
}

TEST(UserFields, ItemValuesAreReadOnFirstUseAndWrittenBack)
{
    FieldsSession s;
    const QString item = s.firstInboxItem();
    ASSERT_FALSE(item.isEmpty());
    {
        CFieldsHolder holder(s.account, item);
        EXPECT_EQ(holder.count(), 0);
        // add returns the index of the new field, and the value stays in memory until writeFields.
        EXPECT_EQ(holder.add(textValue(QStringLiteral("Hobby"), "Rudern")), 0);
        EXPECT_EQ(holder.add(textValue(QStringLiteral("Größe"), "1,80 m")), 1);
        EXPECT_TRUE(holder.isDirty());
        EXPECT_TRUE(holder.writeFields());
        EXPECT_FALSE(holder.isDirty());
    }
    CFieldsHolder holder(s.account, item);
    EXPECT_EQ(holder.fieldAtIndex(0), nullptr) << "nothing is read before it is needed";
    // count() triggers the read, so it has to come before fieldAtIndex; without it the holder
    // looks empty, as the line above shows.
    ASSERT_EQ(holder.count(), 2);
    EXPECT_EQ(holder.fieldAtIndex(0)->name(), QStringLiteral("Hobby"));
    EXPECT_EQ(holder.fieldAtIndex(0)->value(), QByteArray("Rudern\0", 7));
    EXPECT_EQ(holder.fieldAtIndex(1)->value(), QByteArray("1,80 m\0", 7));
    EXPECT_EQ(holder.fieldAtIndex(2), nullptr);
    // Upper and lower case match, umlauts included, but "ß" is not treated as equal to "SS".
    EXPECT_EQ(holder.findField(QStringLiteral("GRÖSSE")), -1);
    EXPECT_EQ(holder.findField(QStringLiteral("GRÖßE")), 1);

    // Replacing a field the holder lacks changes nothing.
    EXPECT_FALSE(holder.replace(textValue(QStringLiteral("Nickname"), "x"), true));
    EXPECT_FALSE(holder.isDirty());
    // Passing true writes the list back at once: the holder is clean afterwards, and a second
    // holder reads the new value.
    EXPECT_TRUE(holder.replace(textValue(QStringLiteral("hobby"), "Segeln und Rudern"), true));
    EXPECT_FALSE(holder.isDirty());
    CFieldsHolder again(s.account, item);
    ASSERT_EQ(again.count(), 2);
    EXPECT_EQ(again.fieldAtIndex(0)->value(), QByteArray("Segeln und Rudern\0", 18));
    // 17 characters and the terminator make 18 bytes, so the replaced record grew from 77 to 88
    // bytes.
    EXPECT_EQ(again.fieldAtIndex(0)->wLength(), 70 + 18);

    // Written into an open property file, the stored values become the list's, also when fewer.
    again.removeAtIndex(5);
    // An index past the end is ignored and does not mark the list as changed.
    EXPECT_FALSE(again.isDirty());
    again.removeAtIndex(0);
    EXPECT_TRUE(again.isDirty());
    // With this overload the caller opens and closes the property file; writeFields just stores
    // the list into it and clears the dirty mark.
    PropertyDescriptor* p = SLOpenProperty(s.handle(), item, PROPOPEN_WRITE);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(again.writeFields(p));
    SLCloseProperty(p, 0);
    EXPECT_FALSE(again.isDirty());
    CFieldsHolder third(s.account, item);
    ASSERT_EQ(third.count(), 1);
    EXPECT_EQ(third.fieldAtIndex(0)->name(), QStringLiteral("Größe"));
}

TEST(UserFields, HolderWithoutFileNeverTouchesTheServerAndAFailedWriteStaysDirty)
{
    FieldsSession s;
    CFieldsHolder none(s.account, QString());
    EXPECT_EQ(none.count(), 0);
    none.add(textValue(QStringLiteral("Hobby"), "x"));
    // Plants a marker in the session's request packet. A remote call would fill in its own value
    // there, so finding the marker afterwards shows that nothing was sent.
    s.handle()->req().setWhat(0xBEEF);
    EXPECT_TRUE(none.writeFields());
    EXPECT_EQ(s.handle()->req().What(), 0xBEEF) << "no request";

    // A file in a folder that does not exist cannot be written: the values are still unsaved.
    CFieldsHolder lost(s.account, s.archive->archivePath() + QStringLiteral("\\none\\item"));
    lost.add(textValue(QStringLiteral("Hobby"), "x"));
    EXPECT_FALSE(lost.writeFields());
    EXPECT_TRUE(lost.isDirty());
    // The field exists in this holder, so the refusal comes from the failed write, and the change
    // still counts as unsaved.
    EXPECT_FALSE(lost.replace(textValue(QStringLiteral("Hobby"), "y"), true));
    EXPECT_TRUE(lost.isDirty());
    EXPECT_FALSE(lost.writeFields(nullptr));
}
