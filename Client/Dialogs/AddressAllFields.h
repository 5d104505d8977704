#pragma once
// The list of the address editor's all-fields page: every field of an entry in two columns, name and
// value: the entry's record strings, the standard named fields of the program, the field definitions
// of the entry's archive and the entry's own fields. One of four views chooses which rows show.
// Text and number values are edited in place; dates, times and yes/no values through small dialogs
// (a double click on the value). Every change of a value is announced (valueEdited).
//
// Storing gives the entry its new field list and, when the archive's definitions have to change, the
// list the archive is to keep; the definitions the user cannot see are kept unchanged.
#include "Client/CustomControls/BaseTableView.h"
#include "Client/Dialogs/AddressAllFieldsItem.h"
#include "QVAPI/account/FieldDefs.h"

#include <QMap>

#include <optional>

class CApiAddressItem;

Q_DECLARE_METATYPE(AddressAllFieldsItemPtr)

class CAddressAllFields : public CBaseTableView
{
    Q_OBJECT
public:
    // Views.
    enum View : int { kViewArchive = 0, kViewRecord = 1, kViewUserDefined = 2, kViewAll = 3 };
    static inline const QString kNameColumn = QStringLiteral("ADDRESSALL:name");
    static inline const QString kValueColumn = QStringLiteral("ADDRESSALL:value");

    // A standard name of the program: its type, whether the list never shows it, whether it names
    // a string of the entry's record.
    struct StandardName
    {
        const char* name;
        uint8_t flags;  // bits 0-3 the type; 0x40 internal; 0x90 a phone number
        bool builtIn;
    };
    static const std::vector<StandardName>& standardNames();      // 52, none built in
    static const std::vector<StandardName>& fixedStandardNames();  // 22, all built in
    static bool isInternalName(const QString& name);

    explicit CAddressAllFields(QWidget* parent = nullptr);

    // Shows the entry's fields; `definitions` (may be null) are those of its archive.
    void load(CApiAddressItem* item, const FieldDefList* definitions);
    // Stores the rows into the entry's field list and record strings. Answers the definitions the
    // archive is to keep when they differ from those it keeps now; nothing otherwise.
    std::optional<FieldDefList> save();

    int selection() const { return mSelection; }
    void setSelection(int view);
    // Files the row under its name (replacing one of that name) and shows the view again.
    void addItem(const AddressAllFieldsItemPtr& row);
    // Removes the selected rows and shows the view again.
    void deleteItems();
    // Renames a row: it is filed under its new name in place of the old one.
    void renameItem(const AddressAllFieldsItemPtr& row, const QString& oldName);
    AddressAllFieldsItemPtr selectedItem() const;
    AddressAllFieldsItemPtr rowAt(int row) const;
    int rowOf(const QString& name) const;
    bool existField(const CAddressAllFieldsItem& row) const;
    void sortTable();

    // Edits the value of the row as a double click on its value does (a picker for dates and yes/no).
    void editValueAtRow(int row);

Q_SIGNALS:
    void valueEdited();
    void selectionChangedByUser();

protected:
    void initializeList() override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void fill();
    bool shownInView(const CAddressAllFieldsItem& row) const;

    CApiAddressItem* mAddressItem = nullptr;
    QMap<QString, AddressAllFieldsItemPtr> mDict;
    // The entry's own fields the list does not show, written back unchanged.
    FieldDefList mHiddenRecords;
    int mSelection = kViewAll;
    std::optional<FieldDefList> mDefs;
};
