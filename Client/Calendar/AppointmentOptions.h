#pragma once
// The editor's second tab: how the appointment shows in free/busy terms, its priority, public or
// private, its flag, the two attendee options and the attendee table with each attendee's role and answer.
// It writes its values back into the item only when asked (transferAttendees).
#include "Client/Calendar/AttendeeList.h"
#include "QVAPI/items/AddressList.h"

#include <QWidget>

#include <functional>
#include <memory>

class CAccount;
class CApiAttendee;
class CApiCalendarItem;
class CSessionWorker;
class QCheckBox;
class QComboBox;
class QPushButton;
class QTableWidget;

class CCalOptionsView : public QWidget
{
    Q_OBJECT
public:
    enum Tag {
        TagShowAs = 203,
        TagPriority = 204,
        TagType = 205,
        TagFlags = 206,
        TagOnCreation = 211,
        TagWithReminder = 212,
        TagAttendees = 213,
        TagAddressBook = 200,
        TagAdd = 202,
        TagRemove = 201,
    };
    enum Column { ColumnName = 0, ColumnAttendance = 1, ColumnResponse = 2 };

    // The flag names are read from the session on the tab's worker; the flag pop-up stays empty
    // until they come.
    CCalOptionsView(CAccount& account, QWidget* parent = nullptr);

    // Every user change; an attendee taken out of the table.
    std::function<void()> onModified;
    std::function<void(const std::shared_ptr<CApiAttendee>&)> onAttendeeRemoved;

    void initializeContentForItem(const std::shared_ptr<CApiCalendarItem>& item);
    // The values and the attendees into the item.
    void transferAttendees(CApiCalendarItem& item);
    // The attendees as the invitation row writes them ("a; b").
    QString attendeeText() const;
    // The attendees from the invitation row's text; the flags of names already listed stay.
    void resetAttendeesFromText(const QString& text);

    const CAttendeeRows& rows() const { return m_Rows; }
    QTableWidget* table() const { return m_Table; }
    QComboBox* showAs() const { return m_ShowAs; }
    QComboBox* priority() const { return m_Priority; }
    QComboBox* type() const { return m_Type; }
    QComboBox* flags() const { return m_Flags; }
    QCheckBox* onCreation() const { return m_OnCreation; }
    QCheckBox* withReminder() const { return m_WithReminder; }
    // A meeting request, or an invitation that was sent: the two attendee options stay off.
    void setOptionsLocked(bool locked);

    // Typed text into a row's name cell (the empty last row adds).
    void modifyRow(int row, const QString& text);
    void removeRow(int row);
    // The address book dialog; after OK its undecided rows, or else its To list, become attendees.
    void onCaloptionsAddressbook();
    // Addresses and local users become attendees before the empty row; an address book gives one
    // attendee per entry, in the book's order, read on the tab's worker. The window is marked
    // changed once they are in.
    void insertItems(std::vector<CApiAddressElement> elements);

private:
    void refill();
    void modified();
    void showSymbol();

    CAttendeeRows m_Rows;
    QComboBox* m_ShowAs = nullptr;
    QComboBox* m_Priority = nullptr;
    QComboBox* m_Type = nullptr;
    QComboBox* m_Flags = nullptr;
    CAccount& m_Account;
    CSessionWorker* m_Worker = nullptr;
    // The item's flag, shown once the names are there.
    int m_Symbol = 0;
    void updateOptionBoxes();
    bool m_optionsLocked = false;
    QCheckBox* m_OnCreation = nullptr;
    QCheckBox* m_WithReminder = nullptr;
    QTableWidget* m_Table = nullptr;
    QPushButton* m_AddressBook = nullptr;
    QPushButton* m_Add = nullptr;
    QPushButton* m_Remove = nullptr;
    bool m_filling = false;
};
