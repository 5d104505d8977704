// The send options of a mail item: their defaults, priority and validation kept in the item's
// record, the delivery flags that only a server with server-side settings takes, and the options
// forwarded to the parent mail item.
#include "AccountFixture.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiItem.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/SendOptions.h"

namespace {

// Builds a mail item that needs no account: the two values go into a local record first, then the
// item is initialized from it. Tests read the outcome back through sendRec(), so they see what a
// setter did to the record and not just what the options object remembers.
std::shared_ptr<CApiMailItem> mailItemWithRecord(uint16_t options, uint32_t flags)
{
    auto item = std::make_shared<CApiMailItem>(nullptr, nullptr);
    TSendRec record;
    record.setOptions(options);
    record.setFlags(flags);
    item->initializeWithSendRec(record, 4);
    return item;
}

TEST(SendOptions, ANewObjectHasItsDefaults)
{
    auto account = std::make_shared<CApiAccount>();
    CApiMessageOptions o({}, account);
    EXPECT_EQ(o.account(), account);
    EXPECT_TRUE(o.redial());
    // The getters' results are copied into the list, so one failing flag is reported without its
    // name. redial() is checked apart because it is the one flag here that starts as true.
    for (const bool flag : {o.distributionList(), o.visitingCard(), o.userHold(), o.registeredDelivery(), o.tracking(),
                            o.optimizedDelivery(), o.print(), o.TLS(), o.smimeSigned(), o.smimeCrypted()})
        EXPECT_FALSE(flag);
    for (const int32_t number : {o.iconNo(), o.extensionFlags(), o.reminderSchedule(), o.priority(), o.validation(),
                                 o.broadcast(), o.faxpageLength()})
        EXPECT_EQ(number, 0);
    // Taking addresses works because these accessors return references to strings, not
    // temporaries.
    for (const QString* text : {&o.strFaxboxDoc(), &o.strDestArchive(), &o.strBroadcast(), &o.strForm(),
                                &o.strReplyTo(), &o.strContact()}) {
        EXPECT_TRUE(text->isEmpty());
        // isEmpty() is also true for a null QString, so this second check is what pins the default
        // to empty but not null.
        EXPECT_FALSE(text->isNull());
    }
    EXPECT_EQ(o.senderAddress(), nullptr);
    EXPECT_EQ(o.callback(), nullptr);
    EXPECT_EQ(o.parent(), nullptr);
}

TEST(SendOptions, OptionStrings)
{
    CApiMessageOptions o({}, nullptr);
    using Setter = void (CApiMessageOptions::*)(const QString&);
    using Getter = void (CApiMessageOptions::*)(QString&) const;
    using Accessor = const QString& (CApiMessageOptions::*)() const;
    // Each row ties a setter to the two ways of reading its value back, an out parameter and a
    // returned reference. A new string option gets the same checks by adding a row.
    const struct
    {
        Setter set;
        Getter get;
        Accessor str;
    } rows[] = {
        {&CApiMessageOptions::setFaxboxDocument, &CApiMessageOptions::getFaxboxDocument, &CApiMessageOptions::strFaxboxDoc},
        {&CApiMessageOptions::setDestinationArchive, &CApiMessageOptions::getDestinationArchive,
         &CApiMessageOptions::strDestArchive},
        {&CApiMessageOptions::setBroadcastList, &CApiMessageOptions::getBroadcastList, &CApiMessageOptions::strBroadcast},
        {&CApiMessageOptions::setFaxForm, &CApiMessageOptions::getFaxForm, &CApiMessageOptions::strForm},
        {&CApiMessageOptions::setReplyTo, &CApiMessageOptions::getReplyTo, &CApiMessageOptions::strReplyTo},
        {&CApiMessageOptions::setContact, &CApiMessageOptions::getContact, &CApiMessageOptions::strContact},
    };
    int i = 0;
    for (const auto& row : rows) {
        // The counter gives each row its own text, "value 0" to "value 5", so a setter wired to
        // another option's string cannot pass by coincidence.
        const QString value = QStringLiteral("value %1").arg(i++);
        (o.*row.set)(value);
        // Starting from a non-empty text shows that the getter replaces what the caller passed in.
        QString out = QStringLiteral("old");
        (o.*row.get)(out);
        EXPECT_EQ(out, value);
        EXPECT_EQ((o.*row.str)(), value);
        // A null text is stored as the empty text.
        (o.*row.set)(QString());
        EXPECT_TRUE((o.*row.str)().isEmpty());
        EXPECT_FALSE((o.*row.str)().isNull());
    }
    // Each string is its own: setting one leaves the others.
    o.setFaxForm(QStringLiteral("Form A"));
    o.setReplyTo(QStringLiteral("anna@example.de"));
    EXPECT_EQ(o.strForm(), QStringLiteral("Form A"));
    EXPECT_TRUE(o.strContact().isEmpty());
}

TEST(SendOptions, PriorityAndValidationAreKeptInTheMailItemsRecord)
{
    // Priority sits in bits 2 and 3 of the record's options, mask 0x000C. With options 0x0001 and
    // priority 3, the value shifted by two is 0x000C, and the untouched low bit makes it 0x000D.
    // Priority 5 is binary 101; its low two bits give 1, hence 0x0004.
    const struct
    {
        uint16_t options;
        int32_t priority;
        uint16_t expected;
    } priorities[] = {
        {0x000C, 1, 0x0004},
        {0x700C, 1, 0x7004},  // the other bits stay
        {0x0001, 3, 0x000D},
        {0x000C, 0, 0x0000},
        {0x0000, 5, 0x0004},  // only two bits are taken
    };
    for (const auto& c : priorities) {
        // A fresh item for each row keeps bits written by one row out of the next row's starting
        // value.
        auto item = mailItemWithRecord(c.options, 0);
        CApiMessageOptions o(item, nullptr);
        o.setPriority(c.priority);
        // The options object returns the number as it was set, even where the record holds less:
        // after setting 5, priority() is 5 while the record's bits say 1.
        EXPECT_EQ(o.priority(), c.priority);
        EXPECT_EQ(item->sendRec()->Options(), c.expected) << std::hex << c.options << " " << c.priority;
    }

    // Validation uses bits 5 and 6 of the flags, mask 0x60. Value 2 becomes 0x40; value 0 on all
    // ones clears just those two bits, giving 0xFFFFFF9F; 7 is cut to 3 and gives 0x60.
    const struct
    {
        uint32_t flags;
        int32_t validation;
        uint32_t expected;
    } validations[] = {
        {0x00000000, 2, 0x00000040},
        {0xFFFFFFFF, 0, 0xFFFFFF9F},
        {0x10000060, 1, 0x10000020},
        {0x00000000, 7, 0x00000060},  // never beyond its two bits
    };
    for (const auto& c : validations) {
        auto item = mailItemWithRecord(0, c.flags);
        CApiMessageOptions o(item, nullptr);
        o.setValidation(c.validation);
        EXPECT_EQ(o.validation(), c.validation);
        EXPECT_EQ(item->sendRec()->Flags(), c.expected) << std::hex << c.flags << " " << c.validation;
    }
}

TEST(SendOptions, OtherParentsKeepTheirRecords)
{
    // A mail item without a record, a document item and no parent: the value is only held.
    auto bare = std::make_shared<CApiMailItem>(nullptr, nullptr);
    CApiMessageOptions onBare(bare, nullptr);
    onBare.setPriority(2);
    onBare.setValidation(1);
    // Setting options must not create a record on an item that has none.
    EXPECT_EQ(bare->sendRec(), nullptr);
    EXPECT_EQ(onBare.priority(), 2);

    TSendRec record;
    // Both priority bits start set, so a wrongly written priority of 1 would show up as 0x0004.
    // Likewise validation 3 would turn the zero flags into 0x60.
    record.setOptions(0x000C);
    auto document = std::make_shared<CApiDocumentItem>(nullptr, nullptr, record);
    CApiMessageOptions onDocument(document, nullptr);
    onDocument.setPriority(1);
    onDocument.setValidation(3);
    EXPECT_EQ(document->sendRec()->Options(), 0x000C);
    EXPECT_EQ(document->sendRec()->Flags(), 0u);
    EXPECT_EQ(onDocument.priority(), 1);
    EXPECT_EQ(onDocument.validation(), 3);
}

TEST(SendOptions, SendServiceAndSensitivityAreTheMailItems)
{
    auto item = mailItemWithRecord(0, 0);
    CApiMessageOptions o(item, nullptr);
    // On a mail item the send service reads -1 until one is set, whereas a document item below
    // reads 0.
    EXPECT_EQ(o.sendService(), -1);
    EXPECT_EQ(o.sensitivity(), 0);
    o.setSendService(3);
    o.setSensitivity(2);
    EXPECT_EQ(item->sendService(), 3);
    EXPECT_EQ(item->sensitivity(), 2);
    EXPECT_EQ(o.sendService(), 3);

    TSendRec record;
    auto document = std::make_shared<CApiDocumentItem>(nullptr, nullptr, record);
    CApiMessageOptions other(document, nullptr);
    other.setSendService(3);
    other.setSensitivity(2);
    // Unlike priority and validation, these two values are not held by the options object when the
    // parent is no mail item: the setters have no effect and the getters return 0.
    EXPECT_EQ(other.sendService(), 0);
    EXPECT_EQ(other.sensitivity(), 0);
}

TEST(SendOptions, TheItemOwnsItsOptions)
{
    auto item = mailItemWithRecord(0, 0);
    // A weak pointer observes the item's lifetime without prolonging it, which the expiry check
    // below depends on.
    std::weak_ptr<CApiMailItem> watch = item;
    auto options = std::make_shared<CApiMessageOptions>(item, nullptr);
    item->setOptions(options);
    EXPECT_EQ(options->parent(), item);
    // Drops the only strong reference the test has, while the local options pointer keeps the
    // options object alive for the checks that follow.
    item.reset();
    // The options do not keep their item alive: the two do not hold each other.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(options->parent(), nullptr);
    options->setPriority(2);  // no parent left: only held
    EXPECT_EQ(options->priority(), 2);
}

TEST(SendOptions, DeliveryFlagsNeedServerSideSettings)
{
    // Each setting gets its own session, and the flag must be chosen in the configuration callback
    // before logging on.
    for (const int32_t settings : {0, 1}) {
        AccountSession s([settings](ServerConfig& cfg) { cfg.serverSettings = settings; });
        ASSERT_EQ(s.logon(), 0u);
        // With no parent item, the account alone decides whether the delivery flags are taken.
        CApiMessageOptions o({}, s.account);
        o.setTracking(true);
        o.setRegisteredDelivery(true);
        // A refused flag raises no error; it simply stays at its default of false.
        EXPECT_EQ(o.tracking(), settings != 0);
        EXPECT_EQ(o.registeredDelivery(), settings != 0);
        // The other flags are taken everywhere.
        o.setUserHold(true);
        // Redial starts as true, so only setting it to false can show that the setter works.
        o.setRedial(false);
        EXPECT_TRUE(o.userHold());
        EXPECT_FALSE(o.redial());
    }
    // Having no account counts the same as a server without these settings.
    CApiMessageOptions withoutAccount({}, nullptr);
    withoutAccount.setTracking(true);
    EXPECT_FALSE(withoutAccount.tracking());
}

TEST(SendOptions, SenderAndCallbackAreKept)
{
    CApiMessageOptions o({}, nullptr);
    auto sender = std::make_shared<CApiAddress>(nullptr, std::weak_ptr<CApiAccount>());
    sender->setEmailAddress(QStringLiteral("anna@example.de"));
    o.setSenderAddress(sender);
    auto callback = std::make_shared<int>(42);
    o.setCallback(callback);
    // Both checks compare pointers, so the very same objects must come back, not equal copies.
    EXPECT_EQ(o.senderAddress(), sender);
    EXPECT_EQ(o.callback(), callback);
    // The combined flags are stored as one number and read back whole, here without parent or
    // account.
    o.setExtensionFlags(MSGOPT_EXT_DRAFT | MSGOPT_EXT_SMIME_SIGN);
    EXPECT_EQ(o.extensionFlags(), 0x0C);
}

}  // namespace
