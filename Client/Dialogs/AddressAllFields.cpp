/*
 * Gathers the fields of an address entry into a map of rows keyed by name, shows a filtered and
 * sorted selection of them in a table, and writes them back. load() builds the map in layers, and
 * a later layer replaces an earlier row of the same name. The table holds shared pointers to the
 * map's rows, so an edited cell reaches the map at once, while a change to the map itself needs
 * fill(). save() works from the map, so rows the current view leaves out are stored too. It uses
 * the entry pointer kept by load(), which must still be valid then.
 */
#include "Client/Dialogs/AddressAllFields.h"

#include "Client/Dialogs/Base/DialogDatePicker.h"
#include "Client/Dialogs/Base/DialogDateTimePicker.h"
#include "Client/Dialogs/AddressFields.h"
#include "Client/Dialogs/Base/DialogTimePicker.h"
#include "Client/Dialogs/DialogYesNo.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddressItem.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <algorithm>

namespace {

// The low four bits hold the type: 1 | kInternal is 0x41 and masks to 1. kPhone shares no bit with
// kInternal or kTypeMask, so a phone name has type 0 and is not taken for an internal one.
constexpr uint8_t kTypeMask = 0x0F;
constexpr uint8_t kInternal = 0x40;
constexpr uint8_t kPhone = 0x90;
constexpr int kNameWidth = 240;
constexpr int kValueWidth = 400;
constexpr int kNameColumnIndex = 0;
constexpr int kValueColumnIndex = 1;

using Std = CAddressAllFields::StandardName;

// Decides the editing path: these types are edited in the cell, the others are left to
// editValueAtRow().
bool isTextType(uint32_t type)
{
    return type == FIELDTYPE_TEXT || type == FIELDTYPE_NUMBER_TEXT;
}

// The items are QVariants holding shared row pointers, so setData() writes into the very row the
// list's map holds.
class AllFieldsModel : public CBaseTableModel
{
public:
    using CBaseTableModel::CBaseTableModel;

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const auto row = rowAt(index.row());
        // A name is not edited in its cell because it is the map's key; renameItem() has to move
        // the row.
        if (index.column() == kValueColumnIndex && row && isTextType(row->type()))
            f |= Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const auto row = rowAt(index.row());
        if (role != Qt::EditRole || index.column() != kValueColumnIndex || !row || !isTextType(row->type()))
            return false;
        // The value becomes a QString even when the cell was emptied, so a row that had no value
        // now has a valid one and save() no longer skips it.
        row->setValueObject(value.toString());
        Q_EMIT dataChanged(index, index);
        // The signal belongs to the list, so it goes out only when the model's parent is a
        // CAddressAllFields.
        if (auto* list = qobject_cast<CAddressAllFields*>(QObject::parent()))
            Q_EMIT list->valueEdited();
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return StringCustom::newWithResourceKey(section == kNameColumnIndex ? QStringLiteral("IDS_COL_NAME")
                                                                            : QStringLiteral("IDS_COL_VALUE"));
    }

protected:
    QVariant objectValue(const QVariant& value, int, int column, int role) const override
    {
        const auto row = value.value<AddressAllFieldsItemPtr>();
        if (!row)
            return {};
        if (role == Qt::DisplayRole)
            return column == kNameColumnIndex ? row->strName() : row->displayText();
        // For the text types displayText() is the stored string unchanged, so the editor starts
        // from the real value.
        if (role == Qt::EditRole && column == kValueColumnIndex)
            return row->displayText();
        return {};
    }

private:
    AddressAllFieldsItemPtr rowAt(int row) const
    {
        return row >= 0 && row < items().size() ? items().at(row).value<AddressAllFieldsItemPtr>() : nullptr;
    }
};

// A definition record of the archive: the name and type, nothing else.
std::shared_ptr<FieldDefObject> definitionOf(const CAddressAllFieldsItem& row)
{
    return FieldDefArchiveArray::newDefinition(row.strName(), uint16_t(row.type()));
}

}  // namespace

const std::vector<Std>& CAddressAllFields::standardNames()
{
    // Built on first use and kept to the end of the program, so the reference stays valid. The
    // names that are not internal get rows without a value in load(), and save() leaves such a row
    // out until it has one.
    static const std::vector<Std> names = {
        {"$AddrLocalFlags1", 1 | kInternal, false},
        {"$AddrLocalFlags2", 1 | kInternal, false},
        {"$BirthDayLink", kInternal, false},
        {"$BirthDayCalendar", kInternal, false},
        {"$BirthDaySubject", kInternal, false},
        {"Nickname", 0, false},
        {"SpouseName", 0, false},
        {"Department", 0, false},
        {"Office", 0, false},
        {"Profession", 0, false},
        {"Manager", 0, false},
        {"Assistant", 0, false},
        {"NameSuffix", 0, false},
        {"JobTitle", 0, false},
        {"LocalExtension", kPhone, false},
        {"VoIPNumber", kPhone, false},
        {"VoIPAddress", kPhone, false},
        {"PhoneCar", kPhone, false},
        {"PhoneAssistant", kPhone, false},
        {"Telex", kPhone, false},
        {"PhonePrivate2", kPhone, false},
        {"PhoneOffice2", kPhone, false},
        {"PhoneOther", kPhone, false},
        {"PhoneCallback", kPhone, false},
        {"PhoneCompany", kPhone, false},
        {"PhonePrimary", kPhone, false},
        {"PhoneISDN", kPhone, false},
        {"PhoneRadio", kPhone, false},
        {"PhonePager", kPhone, false},
        {"Home2Street", 0, false},
        {"Home2Zip", 0, false},
        {"Home2City", 0, false},
        {"Home2Country", 0, false},
        {"Home2State", 0, false},
        {"HomeStreet", 0, false},
        {"HomeZip", 0, false},
        {"HomeCity", 0, false},
        {"HomeCountry", 0, false},
        {"HomeState", 0, false},
        {"eMail3", 0, false},
        {"FaxOther", kPhone, false},
        {"IMA-Skype", 0, false},
        {"IMA-Aol", 0, false},
        {"IMA-Msn", 0, false},
        {"IMA-Other", 0, false},
        {"IMA-ICQ", 0, false},
        {"BirthDayDate", FIELDTYPE_DATE, false},
        {"AnniversaryDate", FIELDTYPE_DATE, false},
        {"PersonalNumber", 0, false},
        {"LicensePlateNumber", 0, false},
        {"Gender", 0, false},
        {"Children", 0, false},
    };
    return names;
}

const std::vector<Std>& CAddressAllFields::fixedStandardNames()
{
    // These names stand for strings of the entry itself, which load() and save() read and write by
    // name instead of making field records.
    static const std::vector<Std> names = {
        {"FirstName", 0, true},   {"LastName", 0, true},     {"MiddleInitial", 0, true}, {"DisplayName", 0, true},
        {"Salutation", 0, true},  {"Title", 0, true},        {"Company", 0, true},       {"Street", 0, true},
        {"ZipCode", 0, true},     {"City", 0, true},         {"State", 0, true},         {"Country", 0, true},
        {"WebSite", 0, true},     {"PhoneOffice", 0, true},  {"PhonePrivate", 0, true},  {"PhoneMobile", 0, true},
        {"FaxNumber", 0, true},   {"AltFaxNumber", 0, true}, {"SMSNumber", 0, true},     {"EMail", 0, true},
        {"VoiceBox", 0, true},    {"AltEMail", 0, true},
    };
    return names;
}

// Ignores case, whereas the map matches names exactly. fixedStandardNames() needs no search
// because no entry there has the kInternal bit.
bool CAddressAllFields::isInternalName(const QString& name)
{
    for (const Std& entry : standardNames())
        if ((entry.flags & kInternal) && name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

CAddressAllFields::CAddressAllFields(QWidget* parent) : CBaseTableView(parent, new AllFieldsModel) {}

void CAddressAllFields::initializeList()
{
    // The columns have to exist before their widths can be set.
    tableModel()->setColumnCount(2);
    setColumnWidth(kNameColumnIndex, kNameWidth);
    setColumnWidth(kValueColumnIndex, kValueWidth);
    // A double click is not a trigger here; mouseDoubleClickEvent() handles it so that types
    // without a cell editor can open their dialogs.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setDefaultSectionSize(20);
    // The signal follows a change of the selection whatever caused it, so code that clears the
    // selection can set it off too.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CAddressAllFields::selectionChangedByUser);
    mSelection = kViewAll;
}

// Starts afresh, dropping edits that were not saved. After a null item save() does nothing. Null
// definitions leave mDefs unset and the archive alone, but an empty list counts as set, so archive
// rows added later come back from save() as new definitions.
void CAddressAllFields::load(CApiAddressItem* item, const FieldDefList* definitions)
{
    mAddressItem = item;
    mDict.clear();
    mHiddenRecords.clear();
    mDefs.reset();
    if (!item) {
        fill();
        return;
    }
    const auto addStandard = [&](const Std& entry) {
        if (entry.flags & kInternal)
            return;
        auto row = std::make_shared<CAddressAllFieldsItem>();
        const QString name = QString::fromLatin1(entry.name);
        row->setStrName(name);
        row->setType(entry.flags & kTypeMask);
        row->setDwFlags(CAddressAllFieldsItem::kStandard);
        if (entry.builtIn) {
            row->setDwFlags(row->dwFlags() | CAddressAllFieldsItem::kBuiltIn);
            if (row->type() == FIELDTYPE_DATE) {
                row->setValueObject(AddressFields::getFieldDate(item, name));
            } else {
                QString text;
                item->getStringFromStaticValue(name, text);
                // The text is stored even when empty, so a built-in row has a valid value and
                // save() writes it back.
                row->setValueObject(text);
            }
        }
        mDict.insert(name, row);
    };
    // The order of the four loops matters. With a standard "Office", an archive definition
    // "Office" and a visible field "Office" on the entry, the row that remains is the entry's.
    for (const Std& entry : standardNames())
        addStandard(entry);
    for (const Std& entry : fixedStandardNames())
        addStandard(entry);
    if (definitions) {
        mDefs = *definitions;
        for (const auto& definition : *definitions) {
            if (!definition || !definition->hasField())
                continue;
            auto row = std::make_shared<CAddressAllFieldsItem>();
            row->setFieldDefinition(*definition);
            // A hidden definition gets no row; save() carries it over from mDefs.
            if (!(row->dwFlags() & CAddressAllFieldsItem::kHidden))
                mDict.insert(row->strName(), row);
        }
    }
    for (const auto& field : item->copyFields()) {
        if (!field || !field->hasField())
            continue;
        auto row = std::make_shared<CAddressAllFieldsItem>();
        row->setFieldDefinition(*field);
        // Hidden fields and the program's internal ones are never shown, and kept as they are.
        if ((row->dwFlags() & CAddressAllFieldsItem::kHidden) || isInternalName(row->strName()))
            mHiddenRecords.push_back(field);
        else
            mDict.insert(row->strName(), row);
    }
    fill();
}

// Writes the entry's strings and fields first, then works out the archive's definitions. The entry
// has been written even when the answer is empty because there are no definitions or they did not
// change.
std::optional<FieldDefList> CAddressAllFields::save()
{
    if (!mAddressItem)
        return std::nullopt;
    FieldDefList fields;
    for (const AddressAllFieldsItemPtr& row : std::as_const(mDict)) {
        // Without a value, a row goes on only if it belongs to the archive, and its record then
        // holds an empty or unset value. Standard rows without a value are dropped further down
        // whatever their source.
        const bool valueless = !row->valueObject().isValid();
        if (valueless && row->source() != CAddressAllFieldsItem::kSourceArchive)
            continue;
        // Built-in rows end here, as their text must not appear as a field as well. A value that
        // is not a QString is written as an empty string.
        if (row->dwFlags() & CAddressAllFieldsItem::kBuiltIn) {
            const QVariant& value = row->valueObject();
            mAddressItem->setStringFromStaticValue(row->strName(),
                                                   value.typeId() == QMetaType::QString ? value.toString() : QString());
            continue;
        }
        if ((row->dwFlags() & CAddressAllFieldsItem::kStandard) && valueless)
            continue;
        if (std::shared_ptr<FieldDefObject> record = row->getFieldDefinition())
            fields.push_back(std::move(record));
    }
    // The hidden records follow the visible rows, which come in name order because QMap iterates
    // by key.
    fields.insert(fields.end(), mHiddenRecords.begin(), mHiddenRecords.end());
    mAddressItem->setFields(fields);

    if (!mDefs)
        return std::nullopt;
    // The archive keeps the definitions the user cannot see and those whose rows stay as they are;
    // rows of the archive that are new become definitions at the end.
    FieldDefList kept;
    // Names whose definition was kept. It stops a second definition of the same name and tells the
    // next loop which rows still need one.
    QStringList covered;
    for (const auto& definition : *mDefs) {
        if (!definition || !definition->hasField())
            continue;
        const QString name = definition->name();
        if (definition->dwFlags() & CAddressAllFieldsItem::kHidden) {
            kept.push_back(definition);
            continue;
        }
        // Keeping the old object keeps its bytes, so an untouched definition compares equal below.
        // If "Size" was text and its archive row is now a date, nothing is kept here and the next
        // loop appends a new definition. The definition of a deleted row drops out.
        const AddressAllFieldsItemPtr row = mDict.value(name);
        if (row && row->source() == CAddressAllFieldsItem::kSourceArchive && row->type() == definition->wType() &&
            !covered.contains(name)) {
            kept.push_back(definition);
            covered << name;
        }
    }
    for (const AddressAllFieldsItemPtr& row : std::as_const(mDict))
        if (row->source() == CAddressAllFieldsItem::kSourceArchive && !covered.contains(row->strName()))
            if (std::shared_ptr<FieldDefObject> definition = definitionOf(*row))
                kept.push_back(std::move(definition));
    // The sizes are compared first because std::equal gets no end for mDefs and would read past it
    // if kept were longer. A rename can leave the size alone, but the bytes differ.
    const bool same = kept.size() == mDefs->size() &&
                      std::equal(kept.begin(), kept.end(), mDefs->begin(), [](const auto& a, const auto& b) {
                          return a && b && a->field() == b->field();
                      });
    if (same)
        return std::nullopt;
    // The new list is the basis of the next comparison, so the caller has to act on this answer: a
    // further save() without edits does not repeat it.
    mDefs = kept;
    return kept;
}

// The value is not checked; shownInView() treats one outside View like kViewAll.
void CAddressAllFields::setSelection(int view)
{
    mSelection = view;
    fill();
}

// Standard rows, the built-in ones from load() included, show only in the full view. Other rows
// show in the user-defined view and in the view of their source.
bool CAddressAllFields::shownInView(const CAddressAllFieldsItem& row) const
{
    const bool standard = row.dwFlags() & CAddressAllFieldsItem::kStandard;
    switch (mSelection) {
    case kViewArchive:
        return !standard && row.source() == CAddressAllFieldsItem::kSourceArchive;
    case kViewRecord:
        return !standard && row.source() == CAddressAllFieldsItem::kSourceRecord;
    case kViewUserDefined:
        return !standard;
    default:
        return true;
    }
}

// The selection goes first because it refers to row numbers, which may stand for other rows
// afterwards. A caller can find its row again with rowOf().
void CAddressAllFields::fill()
{
    clearSelection();
    items().clear();
    for (const AddressAllFieldsItemPtr& row : std::as_const(mDict))
        if (shownInView(*row))
            items().append(QVariant::fromValue(row));
    sortTable();
}

void CAddressAllFields::sortTable()
{
    // The pointers are used unchecked because the map has no null rows: load() creates its own,
    // and addItem() and renameItem() turn null away.
    sortTableUsingFunction([](const QVariant& a, const QVariant& b) {
        return CompareAddressAllFieldsItem(*a.value<AddressAllFieldsItemPtr>(), *b.value<AddressAllFieldsItemPtr>());
    });
    reloadData();
}

// A row of the same name is replaced without asking, so a caller that minds asks existField()
// first.
void CAddressAllFields::addItem(const AddressAllFieldsItemPtr& row)
{
    if (!row)
        return;
    mDict.insert(row->strName(), row);
    fill();
}

void CAddressAllFields::deleteItems()
{
    // Only the map shrinks in this loop. The shown rows stay put until fill(), so the remaining
    // indexes still point at the right ones.
    for (const uint32_t index : selectedRowIndexes())
        if (const AddressAllFieldsItemPtr row = rowAt(int(index)))
            mDict.remove(row->strName());
    fill();
}

// The row must already carry its new name; oldName is the key it was filed under.
void CAddressAllFields::renameItem(const AddressAllFieldsItemPtr& row, const QString& oldName)
{
    if (!row)
        return;
    // The old key goes only while it leads to this row, so a different row filed there stays. An
    // unchanged name works too: the row is taken out and put back.
    if (mDict.value(oldName) == row)
        mDict.remove(oldName);
    mDict.insert(row->strName(), row);
    fill();
}

AddressAllFieldsItemPtr CAddressAllFields::selectedItem() const
{
    const IndexSet selected = selectedRowIndexes();
    return selected.empty() ? nullptr : rowAt(int(*selected.begin()));
}

AddressAllFieldsItemPtr CAddressAllFields::rowAt(int row) const
{
    if (row < 0 || row >= int(itemCount()))
        return nullptr;
    // An empty answer becomes an empty QVariant and so a null pointer, the same as an index out of
    // range.
    return copyItemAtIndex(uint32_t(row)).value_or(QVariant()).value<AddressAllFieldsItemPtr>();
}

// Searches the rows now shown, by exact case, so a field the view leaves out gives -1 although
// existField() finds it.
int CAddressAllFields::rowOf(const QString& name) const
{
    for (int i = 0; i < int(itemCount()); ++i)
        if (rowAt(i)->strName() == name)
            return i;
    return -1;
}

bool CAddressAllFields::existField(const CAddressAllFieldsItem& row) const
{
    return mDict.contains(row.strName());
}

// Opens the dialog that fits the type and waits for it. Text and unknown types, like a cancelled
// dialog, end without a change or a signal.
void CAddressAllFields::editValueAtRow(int index)
{
    const AddressAllFieldsItemPtr row = rowAt(index);
    if (!row)
        return;
    const uint32_t type = row->type();
    if (type == FIELDTYPE_DATE_TIME || type == FIELDTYPE_DATE || type == FIELDTYPE_TIME) {
        std::unique_ptr<CDatePickerDialogBase> picker;
        if (type == FIELDTYPE_DATE_TIME)
            picker = std::make_unique<CDialogDateTimePicker>();
        else if (type == FIELDTYPE_DATE)
            picker = std::make_unique<CDialogDatePicker>();
        else
            picker = std::make_unique<CDialogTimePicker>();
        const QDateTime date = row->valueObject().toDateTime();
        // An empty date is held as the start of 1970, so the picker starts at the present moment
        // instead.
        picker->setSelectedDate(row->hasValue() ? date : QDateTime::currentDateTime());
        if (picker->runModal() != DialogResult::OK)
            return;
        row->setValueObject(picker->selectedDate());
    } else if (type == FIELDTYPE_YES_NO) {
        CDialogYesNo dialog;
        const QVariant& value = row->valueObject();
        // An unset value, such as 2, leaves the dialog in its own starting state.
        if (value.isValid() && (value.toLongLong() == 1 || value.toLongLong() == 0))
            dialog.setBoolValue(value.toLongLong() == 1);
        if (dialog.runModal() != DialogResult::OK)
            return;
        row->setValueObject(dialog.boolValue() ? 1 : 0);
    } else {
        return;
    }
    // Neither the filter nor the order looks at values, so a reload is enough and fill() is not
    // needed.
    reloadData();
    Q_EMIT valueEdited();
}

void CAddressAllFields::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Such a click does not reach the base class, even when the type has no dialog.
    if (index.isValid() && index.column() == kValueColumnIndex && rowAt(index.row()) &&
        !isTextType(rowAt(index.row())->type())) {
        editValueAtRow(index.row());
        return;
    }
    CBaseTableView::mouseDoubleClickEvent(event);
}
