#pragma once
// An entry of an address book: the entry's send record that the archive lists, the 512-byte address
// record the server keeps beside it (system record 43 at the same record number), its property file
// (user-defined fields, HTML notes) and side files ("<stem>.001" with the plain notes from byte 512
// on, the attachment list with the contact's picture). The item reads and writes the address
// record's tagged strings, resolves field names to texts, keeps notes, picture and fields, turns the
// entry into recipient addresses and stores it.
//
// Setters change the item only; nothing reaches the server before `save`. An item is used by one
// thread at a time.
#include "QVAPI/account/FieldDefs.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/remote/AddrRec.h"

#include <QString>

#include <cstdint>
#include <memory>

class CApiAccount;
class CApiAddress;
class CApiAddresses;
class CApiArchive;
class CApiFormattedText;

// String ids of the address record's text area beyond those of AddrRec.h.
enum : uint8_t {
    ADDR_TAG_PHONE_OFFICE = 12,
    ADDR_TAG_LAST_NAME = 13,
    ADDR_TAG_STREET = 14,
    ADDR_TAG_CITY = 15,
    ADDR_TAG_COUNTRY = 16,
    ADDR_TAG_NOTES = 17,
    ADDR_TAG_FIRST_NAME = 30,
    ADDR_TAG_MIDDLE_INITIAL = 31,
    ADDR_TAG_SALUTATION = 33,
    ADDR_TAG_TITLE = 34,
    ADDR_TAG_COMPANY = 35,
    ADDR_TAG_ZIP_CODE = 36,
    ADDR_TAG_PHONE_PRIVATE = 38,
    ADDR_TAG_BIRTHDAY = 45,
    ADDR_TAG_WEB_SITE = 46,
    ADDR_TAG_STATE = 47,
    ADDR_TAG_PDA_CATEGORY = 49,
};

// Types of user-defined fields (`wType` of a field record).
enum : uint16_t {
    FIELDTYPE_TEXT = 0,
    FIELDTYPE_NUMBER_TEXT = 1,
    FIELDTYPE_DATE_TIME = 2,
    FIELDTYPE_TIME = 3,
    FIELDTYPE_DATE = 4,
    FIELDTYPE_YES_NO = 5,
};

class CApiAddressItem : public CApiMailItem
{
public:
    // The record's `DefaultAddress` of a new entry (e-mail).
    static constexpr uint8_t kNewDefaultAddress = 2;
    // String 17 of an entry whose notes live in its side file and property file.
    static constexpr char kNotesMarker = '\f';
    // Where the plain notes begin in the "001" side file.
    static constexpr int32_t kNotesOffset = 512;
    // Bits of `flags()`.
    static constexpr uint32_t kPictureRemoved = 1, kPriorityChanged = 2, kPictureChanged = 4;

    // The parent is the archive the entry belongs to. A zeroed address record with the default
    // address 2, no picture, no fields, message type 1.
    CApiAddressItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account);
    ~CApiAddressItem() override;

    int32_t getType() const override { return ITEMTYPE_ADDRESS; }

    // ---- Records ------------------------------------------------------------------------------------

    // Copies the address record and stores the record number.
    void initializeWithAddrRec(const TAddrRec& record, int32_t id);
    // Copies the entry's send record into the item's own copy.
    void setSendRec(const TSendRec& record);
    const TAddrRec& addrRec() const { return m_addrRec; }
    TAddrRec& getAddrRec() { return m_addrRec; }
    // The item's send record: when there is none, read from the archive (record 34 at the record
    // number); for a new item, or when nothing was read, a zeroed record of kind 6 with the record
    // number.
    TSendRec& getSendRec();
    // Text tag 3 of the entry's send record read fresh from the archive: the stem of the entry's
    // property file and side files. Empty for a new item or when the record cannot be read.
    void getFileName(QString& out);
    // The parent archive, or null when the parent is no archive.
    std::shared_ptr<CApiArchive> copyArchiveFromAddress() const;

    // ---- Strings of the address record ----------------------------------------------------------------

    // The text of a string id (the empty text when absent).
    QString getAddressString(uint8_t id) const;
    void getAddressString(QString& out, uint8_t id) const { out = getAddressString(id); }
    // Removes the string and appends the new text at the end of the list, cut to what fits; an empty
    // text only removes it.
    void replaceAddressEntry(const QString& text, uint8_t id);

    void getDisplayName(QString& out) const { out = getAddressString(ADDR_TAG_DISPLAY_NAME); }
    void setDisplayName(const QString& v) { replaceAddressEntry(v, ADDR_TAG_DISPLAY_NAME); }
    void getFaxNumber(QString& out) const { out = getAddressString(ADDR_TAG_FAX); }
    void setFaxNumber(const QString& v) { replaceAddressEntry(v, ADDR_TAG_FAX); }
    void getPhoneOffice(QString& out) const { out = getAddressString(ADDR_TAG_PHONE_OFFICE); }
    void setPhoneOffice(const QString& v) { replaceAddressEntry(v, ADDR_TAG_PHONE_OFFICE); }
    void getLastName(QString& out) const { out = getAddressString(ADDR_TAG_LAST_NAME); }
    void setLastName(const QString& v) { replaceAddressEntry(v, ADDR_TAG_LAST_NAME); }
    void getStreet(QString& out) const { out = getAddressString(ADDR_TAG_STREET); }
    void setStreet(const QString& v) { replaceAddressEntry(v, ADDR_TAG_STREET); }
    void getCity(QString& out) const { out = getAddressString(ADDR_TAG_CITY); }
    void setCity(const QString& v) { replaceAddressEntry(v, ADDR_TAG_CITY); }
    void getCountry(QString& out) const { out = getAddressString(ADDR_TAG_COUNTRY); }
    void setCountry(const QString& v) { replaceAddressEntry(v, ADDR_TAG_COUNTRY); }
    void getFirstName(QString& out) const { out = getAddressString(ADDR_TAG_FIRST_NAME); }
    void setFirstName(const QString& v) { replaceAddressEntry(v, ADDR_TAG_FIRST_NAME); }
    void getMiddleInitial(QString& out) const { out = getAddressString(ADDR_TAG_MIDDLE_INITIAL); }
    void setMiddleInitial(const QString& v) { replaceAddressEntry(v, ADDR_TAG_MIDDLE_INITIAL); }
    void getSalutation(QString& out) const { out = getAddressString(ADDR_TAG_SALUTATION); }
    void setSalutation(const QString& v) { replaceAddressEntry(v, ADDR_TAG_SALUTATION); }
    void getTitle(QString& out) const { out = getAddressString(ADDR_TAG_TITLE); }
    void setTitle(const QString& v) { replaceAddressEntry(v, ADDR_TAG_TITLE); }
    void getCompany(QString& out) const { out = getAddressString(ADDR_TAG_COMPANY); }
    void setCompany(const QString& v) { replaceAddressEntry(v, ADDR_TAG_COMPANY); }
    void getZipCode(QString& out) const { out = getAddressString(ADDR_TAG_ZIP_CODE); }
    void setZipCode(const QString& v) { replaceAddressEntry(v, ADDR_TAG_ZIP_CODE); }
    void getPhonePrivate(QString& out) const { out = getAddressString(ADDR_TAG_PHONE_PRIVATE); }
    void setPhonePrivate(const QString& v) { replaceAddressEntry(v, ADDR_TAG_PHONE_PRIVATE); }
    void getPhoneMobile(QString& out) const { out = getAddressString(ADDR_TAG_MOBILE); }
    void setPhoneMobile(const QString& v) { replaceAddressEntry(v, ADDR_TAG_MOBILE); }
    void getAltFaxNumber(QString& out) const { out = getAddressString(ADDR_TAG_SECOND_FAX); }
    void setAltFaxNumber(const QString& v) { replaceAddressEntry(v, ADDR_TAG_SECOND_FAX); }
    void getEMail(QString& out) const { out = getAddressString(ADDR_TAG_EMAIL); }
    void setEMail(const QString& v) { replaceAddressEntry(v, ADDR_TAG_EMAIL); }
    void getVoiceBox(QString& out) const { out = getAddressString(ADDR_TAG_VOICE_BOX); }
    void setVoiceBox(const QString& v) { replaceAddressEntry(v, ADDR_TAG_VOICE_BOX); }
    void getSMSNumber(QString& out) const { out = getAddressString(ADDR_TAG_SMS); }
    void setSMSNumber(const QString& v) { replaceAddressEntry(v, ADDR_TAG_SMS); }
    void getBirthday(QString& out) const { out = getAddressString(ADDR_TAG_BIRTHDAY); }
    void setBirthday(const QString& v) { replaceAddressEntry(v, ADDR_TAG_BIRTHDAY); }
    void getWebSite(QString& out) const { out = getAddressString(ADDR_TAG_WEB_SITE); }
    void setWebSite(const QString& v) { replaceAddressEntry(v, ADDR_TAG_WEB_SITE); }
    void getState(QString& out) const { out = getAddressString(ADDR_TAG_STATE); }
    void setState(const QString& v) { replaceAddressEntry(v, ADDR_TAG_STATE); }
    void getAltEMail(QString& out) const { out = getAddressString(ADDR_TAG_SECOND_EMAIL); }
    void setAltEMail(const QString& v) { replaceAddressEntry(v, ADDR_TAG_SECOND_EMAIL); }
    void getPDACategory(QString& out) const { out = getAddressString(ADDR_TAG_PDA_CATEGORY); }
    void setPDACategory(const QString& v) { replaceAddressEntry(v, ADDR_TAG_PDA_CATEGORY); }

    uint8_t getPreferredType() const { return m_addrRec.DefaultAddress(); }
    void setPreferredType(uint8_t type) { m_addrRec.setDefaultAddress(type); }
    uint32_t getCategory() const { return uint32_t(m_addrRec.Category()); }
    void setCategory(uint32_t mask) { m_addrRec.setCategory(int32_t(mask)); }
    // Bits 2-3 of the send record's `Options`; 0 without a send record.
    int32_t getPriority() const;
    // Sets those bits (0 to 3) and marks the priority changed.
    void setPriority(int32_t priority);
    uint32_t flags() const { return m_flags; }

    // A new address of this entry (its archive, account, record and record number).
    std::shared_ptr<CApiAddress> copyAddress();

    // ---- Names and user fields ----------------------------------------------------------------------

    // The text of the first text row of the fixed-name table with that name (no regard to case); the
    // output stays as it was for a value row or an unknown name.
    void getStringFromStaticValue(const QString& name, QString& out) const;
    // Sets the string of the first text row with that name; nothing otherwise.
    void setStringFromStaticValue(const QString& name, const QString& value);
    // The user fields, loaded once.
    const FieldDefList& copyFields();
    void setFields(const FieldDefList& fields);
    // The first user field of that name (no regard to case), or null.
    std::shared_ptr<FieldDefObject> getFieldFromValue(const QString& name);
    // The text of a text field (types 0 and 1), else empty; the result's length. A null field gives 0
    // and leaves the output alone.
    static int32_t getFieldText(const FieldDefObject* field, QString& out);
    // The text of a field by name for cards, print templates and the all-fields list: the fixed-name
    // text when not empty, else the user field's value as text; "Notes" gives the plain notes.
    void getStringFromValue(const QString& name, QString& out);
    // A new text field record (source 1) holding the text, for `setFields`.
    static std::shared_ptr<FieldDefObject> newTextField(const QString& name, const QString& text);

    // ---- Notes and picture ----------------------------------------------------------------------------

    // The notes, made and loaded on first use (text type 2: plain and HTML).
    std::shared_ptr<CApiFormattedText> copyFormattedNotes();
    void getNotes(QString& out);
    // The picture set for the entry (false), else the server path of the first picture attachment
    // (false); true with an empty output when there is none.
    bool getPicture(QString& out);
    // A local or server file as the new picture; the empty path removes the picture of a stored entry.
    void setPicture(const QString& path);

    // ---- Addresses ------------------------------------------------------------------------------------

    // The entry's usable addresses, each named with the display name: e-mail, second e-mail, field
    // "eMail3", fax, second fax, field "FaxOther", SMS, mobile phone.
    std::shared_ptr<CApiAddresses> copyAddresses();
    // Ties the address to this entry: parent, category mask and record number.
    void cloneAddress(CApiAddress& address);

    // ---- Saving -------------------------------------------------------------------------------------

    // Stores the entry in its own archive (null) or as a new entry of the given archive. Stops at the
    // first step that fails: ITEM_FAILED (steps done before stay done), ITEM_DONE when all went.
    int32_t saveWithArchive(const std::shared_ptr<CApiArchive>& archive);
    int32_t save() { return saveWithArchive(nullptr); }
    int32_t save(CApiArchive* archive, uint32_t type) override;

private:
    void loadNotes();
    void loadFields();
    bool saveFieldsAndHtmlNotes(const QString& fileName);
    bool savePicture(TSendRec& working, bool carryOver, const QString& archivePath);
    bool saveNotesFile(const QString& fileName, const QString& notes);
    bool writeSendRecord(const QString& archivePath, TSendRec& working);
    // The first attachment whose name is a picture; -1 when none.
    int32_t firstPictureIndex();

    TAddrRec m_addrRec;
    QString m_strPicture;
    FieldDefList m_pDefs;
    bool m_fieldsLoaded = false;
    uint32_t m_flags = 0;
    std::shared_ptr<CApiFormattedText> m_pNotes;
};
