/*
 * Keeps the attendee rows in m_Rows and the widgets that show them in step. When attendees are
 * added, renamed or removed, m_Rows changes first and refill then redraws the whole table from it;
 * a new role or answer goes from the cell's delegate into the row's flags without a redraw. An
 * item's values come in through initializeContentForItem and go back in transferAttendees. Flag
 * names and address book entries are read in worker jobs, and a second callback puts the result
 * into the tab. m_filling marks the time in which the code itself fills the table, so that this is
 * not reported as a user change.
 */
#include "Client/Calendar/AppointmentOptions.h"

#include "Client/Account.h"
#include "Client/AccountSettings.h"
#include "Client/Categories/PopUpButtonCustom.h"
#include "Client/Categories/ViewCustom.h"
#include "Client/Dialogs/Base/DialogKit.h"
#include "Client/Dialogs/DialogAddressbook.h"
#include "Client/SessionWorker.h"
#include "QVAPI/account/ApiAddressBook.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/calendar/ApiAttendee.h"
#include "QVAPI/calendar/ApiCalendarItem.h"
#include "QVAPI/items/SendOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QSet>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The order of the keys matters: the rest of the tab works with the index of the entry, not its
// text. With low, normal, high, index 1 is normal.
QComboBox* popUp(QWidget* parent, int tag, std::initializer_list<const char*> keys)
{
    auto* box = new QComboBox(parent);
    box->setMinimumWidth(150);
    for (const char* key : keys)
        box->addItem(DialogKit::text(key));
    ViewCustom::setTag(box, tag);
    return box;
}

QStringList texts(std::initializer_list<const char*> keys)
{
    QStringList out;
    for (const char* key : keys)
        out << DialogKit::text(key);
    return out;
}

// A pop-up column of the attendee table: the cell shows the chosen text and opens a pop-up only
// while it is edited, so that a table of thousands of attendees holds no widget per row.
class ChoiceDelegate : public QStyledItemDelegate
{
public:
    // The callback gets the table row and the index within the choices, so the choices must stand
    // in the order its receiver counts in.
    ChoiceDelegate(QStringList choices, std::function<void(int row, int index)> chosen, QObject* parent)
        : QStyledItemDelegate(parent), m_choices(std::move(choices)), m_chosen(std::move(chosen))
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The pop-up cells of the empty last row lack this flag, so they get no editor.
        if (!(index.flags() & Qt::ItemIsEditable))
            return nullptr;
        auto* box = new QComboBox(parent);
        box->addItems(m_choices);
        // The editor is made in a const method, but the two signals are not const. Commit comes
        // before close, because committing reads the choice from the box and closing gives the box
        // up. Choosing an entry thus ends the edit at once, without waiting for the focus to
        // leave.
        auto* self = const_cast<ChoiceDelegate*>(this);
        connect(box, &QComboBox::activated, self, [self, box] {
            Q_EMIT self->commitData(box);
            Q_EMIT self->closeEditor(box);
        });
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // A text that is not among the choices gives -1, which max turns into 0, so the box starts
        // on its first entry.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(std::max(0, int(m_choices.indexOf(index.data().toString()))));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = qobject_cast<QComboBox*>(editor);
        // Picking the entry that is already shown stops here, so neither the cell nor the flags
        // change and the tab is not reported as modified. It also makes a second commit of the
        // same choice harmless, since the cell then holds that text already.
        if (!box || box->currentIndex() < 0 || box->currentText() == index.data().toString())
            return;
        // Setting the cell raises cellChanged, but the tab's handler reacts to the name column
        // alone, so the callback below is what carries the choice into the flags.
        model->setData(index, box->currentText());
        if (m_chosen)
            m_chosen(index.row(), box->currentIndex());
    }

private:
    QStringList m_choices;
    std::function<void(int row, int index)> m_chosen;
};

// The position is the index that withAttendance takes and attendanceIndex returns: choosing the
// resource entry passes 2. A change of order here must be matched there.
const std::initializer_list<const char*> kAttendanceKeys = {"IDS_ATTENDANCE_REQUIRED", "IDS_ATTENDANCE_OPTIONAL",
                                                           "IDS_ATTENDANCE_RESOURCE"};
// Tied in the same way to withResponse and responseIndex: declined is index 2, tentative 3.
const std::initializer_list<const char*> kResponseKeys = {"IDS_RESPONSE_NONE", "IDS_RESPONSE_ACCEPTED",
                                                         "IDS_RESPONSE_DECLINED", "IDS_RESPONSE_TENTATIVE"};

}  // namespace

// The widgets are built first, then refill runs, and the change signals are connected last. refill
// needs the table, the Remove button and both check boxes, so it can't move further up. m_Rows is
// declared before m_Account and so is initialised first, which is why it takes the account from
// the parameter.
CCalOptionsView::CCalOptionsView(CAccount& account, QWidget* parent)
    : QWidget(parent), m_Rows(account.getApiAccount()), m_Account(account)
{
    auto* outer = new QVBoxLayout(this);
    auto* topRow = new QHBoxLayout;
    auto* top = new QFormLayout;
    m_ShowAs = popUp(this, TagShowAs, {"IDS_FREE", "IDS_TENTATIVE", "IDS_BUSY", "IDS_OUTOFOFFICE"});
    m_ShowAs->setCurrentIndex(AttendeeFlagRules::showAsIndex(0));
    m_Priority = popUp(this, TagPriority, {"IDS_PRIORITY_LOW", "IDS_PRIORITY_NORMAL", "IDS_PRIORITY_HIGH"});
    // Index 1 is normal priority, the value transferAttendees treats as nothing special to store.
    m_Priority->setCurrentIndex(1);
    m_Type = popUp(this, TagType, {"IDC_CALOPTIONS_CBTYPE_PUBLIC", "IDC_CALOPTIONS_CBTYPE_PRIVATE"});
    // Index 1 is private, so an appointment whose item is not loaded into the tab is written as
    // private unless the user changes it.
    m_Type->setCurrentIndex(1);
    top->addRow(DialogKit::text("IDC_STATIC_SHOWAS"), m_ShowAs);
    top->addRow(DialogKit::text("IDC_STATIC_PRIORITY"), m_Priority);
    top->addRow(DialogKit::text("IDC_STATIC_TYPE"), m_Type);
    topRow->addLayout(top);
    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    topRow->addWidget(separator);
    auto* flagForm = new QFormLayout;
    // Starts without entries; until the names arrive its current index is -1.
    m_Flags = popUp(this, TagFlags, {});
    m_Flags->setMinimumWidth(270);
    flagForm->addRow(DialogKit::text("IDC_STATIC_FLAGS"), m_Flags);
    topRow->addLayout(flagForm);
    topRow->addStretch();
    outer->addLayout(topRow);

    auto* frame = new QGroupBox(DialogKit::text("IDC_STATIC_OPTFRAME"), this);
    auto* inner = new QVBoxLayout(frame);
    m_OnCreation = DialogKit::checkBox(frame, "onCreation", "IDC_CALOPTIONS_CHKCREATION");
    ViewCustom::setTag(m_OnCreation, TagOnCreation);
    m_WithReminder = DialogKit::checkBox(frame, "withReminder", "IDC_CALOPTIONS_CHKREMINDER");
    ViewCustom::setTag(m_WithReminder, TagWithReminder);
    inner->addWidget(m_OnCreation);
    inner->addWidget(m_WithReminder);
    auto* tableRow = new QHBoxLayout;
    m_Table = new QTableWidget(0, 3, frame);
    m_Table->setHorizontalHeaderLabels({DialogKit::text("IDS_CALATTENDEE_NAME"), DialogKit::text("IDS_CALATTENDEE_ATTENDANCE"),
                                        DialogKit::text("IDS_CALATTENDEE_RESPONSE")});
    m_Table->horizontalHeader()->setSectionResizeMode(ColumnName, QHeaderView::Stretch);
    m_Table->verticalHeader()->setVisible(false);
    m_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    ViewCustom::setTag(m_Table, TagAttendees);
    // The table lists the attendees in the order of m_Rows, so the delegate's row is also the row
    // there. The new flags are derived from the present ones, which lets the role change while the
    // other bits go through withAttendance. The table is the delegate's parent because setting a
    // column delegate does not pass ownership.
    m_Table->setItemDelegateForColumn(ColumnAttendance, new ChoiceDelegate(texts(kAttendanceKeys), [this](int row, int index) {
        m_Rows.setFlagsAt(row, AttendeeFlagRules::withAttendance(m_Rows.flagsAt(row), index));
        modified();
    }, m_Table));
    m_Table->setItemDelegateForColumn(ColumnResponse, new ChoiceDelegate(texts(kResponseKeys), [this](int row, int index) {
        m_Rows.setFlagsAt(row, AttendeeFlagRules::withResponse(m_Rows.flagsAt(row), index));
        modified();
    }, m_Table));
    // A click on a pop-up cell opens its pop-up, as a pop-up button does.
    connect(m_Table, &QTableWidget::cellClicked, this, [this](int row, int column) {
        // Names are edited in place by the table's usual means, and the row at m_Rows.count() is
        // the empty one, which has no role or answer to choose.
        if (column == ColumnName || row >= m_Rows.count())
            return;
        m_Table->editItem(m_Table->item(row, column));
        // editItem has just had the delegate create the box. If no editor was opened the cast
        // gives null and nothing pops up.
        if (auto* box = qobject_cast<QComboBox*>(m_Table->indexWidget(m_Table->model()->index(row, column))))
            box->showPopup();
    });
    tableRow->addWidget(m_Table, 1);
    auto* buttons = new QVBoxLayout;
    m_AddressBook = new QPushButton(QIcon::fromTheme(QStringLiteral("x-office-address-book")),
                                    DialogKit::text("IDC_CALOPTIONS_SELECT_ADDRESSBOOK"), frame);
    ViewCustom::setTag(m_AddressBook, TagAddressBook);
    m_Add = new QPushButton(QIcon::fromTheme(QStringLiteral("list-add")), DialogKit::text("IDC_CALOPTIONS_ADD"), frame);
    ViewCustom::setTag(m_Add, TagAdd);
    m_Remove = new QPushButton(QIcon::fromTheme(QStringLiteral("list-remove")), DialogKit::text("IDC_CALOPTIONS_REMOVE"), frame);
    ViewCustom::setTag(m_Remove, TagRemove);
    buttons->addWidget(m_AddressBook);
    buttons->addWidget(m_Add);
    buttons->addWidget(m_Remove);
    buttons->addStretch();
    tableRow->addLayout(buttons);
    inner->addLayout(tableRow);
    outer->addWidget(frame, 1);
    refill();

    m_Worker = new CSessionWorker(this);
    m_Worker->setSession(&account);
    // The names may arrive before or after an item is loaded. Both orders work, because the item's
    // flag waits in m_Symbol and showSymbol is called at either point.
    m_Worker->run<QStringList>(
        0,
        [](CAccount& session) {
            QStringList names;
            session.settings().loadFlagsText(names);
            return names;
        },
        [this](QStringList names) {
            PopUpButtonCustom::fillPopupMenuForFlags(m_Flags, names);
            showSymbol();
        });

    // activated, like clicked below, is raised by the user's action and not by setCurrentIndex or
    // setChecked, so loading an item does not mark it as changed.
    for (QComboBox* box : {m_ShowAs, m_Priority, m_Type, m_Flags})
        connect(box, &QComboBox::activated, this, [this] { modified(); });
    for (QCheckBox* box : {m_OnCreation, m_WithReminder})
        connect(box, &QCheckBox::clicked, this, [this] { modified(); });
    // cellChanged also comes from code that sets a cell, hence the m_filling test. The text is
    // taken as a string of its own before modifyRow, whose refill replaces the cell it came from.
    // A missing cell counts as empty text.
    connect(m_Table, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!m_filling && column == ColumnName)
            modifyRow(row, m_Table->item(row, column) ? m_Table->item(row, column)->text() : QString());
    });
    connect(m_AddressBook, &QPushButton::clicked, this, [this] { onCaloptionsAddressbook(); });
    // Adds nothing by itself: it opens the name cell of the empty row, and the attendee is made
    // when the typed name arrives through cellChanged.
    connect(m_Add, &QPushButton::clicked, this, [this] { m_Table->editItem(m_Table->item(m_Rows.emptyRow(), ColumnName)); });
    connect(m_Remove, &QPushButton::clicked, this, [this] { removeRow(m_Table->currentRow()); });
    // With three attendees, rows 0 to 2 enable the button; row 3, the empty one, and no current
    // row (-1) disable it.
    connect(m_Table, &QTableWidget::itemSelectionChanged, this,
            [this] { m_Remove->setEnabled(m_Table->currentRow() >= 0 && m_Table->currentRow() < m_Rows.count()); });
}

void CCalOptionsView::modified()
{
    if (!m_filling && onModified)
        onModified();
}

void CCalOptionsView::showSymbol()
{
    // With three names, flag 2 selects the third entry, while flag 4 shows no entry at all. The
    // same happens with an empty list, so calling this before the names are there does no harm.
    m_Flags->setCurrentIndex(m_Symbol >= 0 && m_Symbol < m_Flags->count() ? m_Symbol : -1);
}

// Rebuilds the whole table from m_Rows, so m_Rows must be up to date before the call. Cells are
// replaced, and a caller that wants a row selected does so afterwards.
void CCalOptionsView::refill()
{
    // Stands for as long as cells are being set; cellChanged and modified both check it.
    m_filling = true;
    // Filled quietly and drawn once: a list of thousands of attendees stays quick.
    const QSignalBlocker quiet(m_Table);
    m_Table->setUpdatesEnabled(false);
    // One row more than there are attendees: two attendees give rows 0 to 2, and row 2 takes a new
    // name. The loop therefore runs up to and including the count.
    m_Table->setRowCount(m_Rows.count() + 1);
    const QStringList attendance = texts(kAttendanceKeys), response = texts(kResponseKeys);
    for (int row = 0; row <= m_Rows.count(); ++row) {
        QString name;
        if (row < m_Rows.count())
            m_Rows.attendees()[size_t(row)]->getDisplayName(name);
        m_Table->setItem(row, ColumnName, new QTableWidgetItem(name));
        if (row == m_Rows.count()) {
            // The empty row takes a name only.
            for (int column : {int(ColumnAttendance), int(ColumnResponse)}) {
                auto* cell = new QTableWidgetItem;
                cell->setFlags(cell->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsEnabled));
                m_Table->setItem(row, column, cell);
            }
            continue;
        }
        const uint32_t flags = m_Rows.flagsAt(row);
        // value returns an empty string for an index outside the list, so flags that match no
        // choice leave the cell blank.
        m_Table->setItem(row, ColumnAttendance,
                         new QTableWidgetItem(attendance.value(AttendeeFlagRules::attendanceIndex(flags))));
        m_Table->setItem(row, ColumnResponse,
                         new QTableWidgetItem(response.value(AttendeeFlagRules::responseIndex(flags))));
    }
    m_Table->setUpdatesEnabled(true);
    // The table's selection signal is blocked here, so the button has to be set by hand.
    m_Remove->setEnabled(false);
    m_filling = false;
    // The number of attendees may have gone to or from zero, which decides whether the option
    // boxes can be used.
    updateOptionBoxes();
}

void CCalOptionsView::setOptionsLocked(bool locked)
{
    m_optionsLocked = locked;
    updateOptionBoxes();
}

// Changes only whether the boxes can be clicked, not their check marks. transferAttendees reads
// the marks even while the boxes are disabled.
void CCalOptionsView::updateOptionBoxes()
{
    // The two options concern the attendees of a plain appointment; a meeting request carries its
    // own, and a sent one keeps what went out.
    const bool on = m_Rows.count() > 0 && !m_optionsLocked;
    m_OnCreation->setEnabled(on);
    m_WithReminder->setEnabled(on);
}

// Loads the item without reporting a change. A null item leaves the tab as it was.
void CCalOptionsView::initializeContentForItem(const std::shared_ptr<CApiCalendarItem>& item)
{
    if (!item)
        return;
    m_ShowAs->setCurrentIndex(AttendeeFlagRules::showAsIndex(item->getShowAs()));
    if (const std::shared_ptr<CApiMessageOptions> options = item->options()) {
        // A priority without an entry gives a negative index; the pop-up then keeps its present
        // choice.
        const int index = AttendeeFlagRules::priorityIndex(options->priority());
        if (index >= 0)
            m_Priority->setCurrentIndex(index);
    }
    m_Type->setCurrentIndex(item->getPrivate() ? 1 : 0);
    // Kept in a member because the names may still be on their way.
    m_Symbol = item->getSymbol();
    showSymbol();
    std::vector<std::shared_ptr<CApiAttendee>> rows;
    const std::shared_ptr<CApiAttendees> list = item->copyAttendees();
    bool onCreation = false, withReminder = false;
    // A null list gives no rows, and entries that are not attendees are left out.
    for (uint32_t i = 0; list && i < list->getCount(); ++i)
        if (auto attendee = std::dynamic_pointer_cast<CApiAttendee>(list->copyItemAtIndex(i).address)) {
            // One attendee with the bit is enough to check the box. With flags 0x10 and 0, the
            // creation box is checked and the reminder box is not; transferAttendees later applies
            // that one state to both attendees.
            onCreation = onCreation || (attendee->flags() & 0x10);
            withReminder = withReminder || (attendee->flags() & 0x20);
            rows.push_back(attendee);
        }
    m_OnCreation->setChecked(onCreation);
    m_WithReminder->setChecked(withReminder);
    m_Rows.setAttendees(std::move(rows));
    refill();
}

void CCalOptionsView::transferAttendees(CApiCalendarItem& item)
{
    item.setShowAs(AttendeeFlagRules::showAsValue(m_ShowAs->currentIndex()));
    item.setPrivate(m_Type->currentIndex() == 1);
    // Without an entry for it (names not read yet, or a flag the names do not reach) the item keeps
    // its flag rather than losing it.
    if (m_Flags->currentIndex() >= 0)
        item.setSymbol(m_Flags->currentIndex());
    // An item without options whose priority is normal is left alone; one that has options gets
    // the priority written even when it is normal, so that an earlier high or low is replaced.
    if (item.options() || m_Priority->currentIndex() != 1)
        item.copyOptions()->setPriority(AttendeeFlagRules::priorityValue(m_Priority->currentIndex()));
    const std::shared_ptr<CApiAttendees> list = item.copyAttendees();
    if (!list)
        return;
    // The list is emptied and built again in table order, which is how removed attendees leave the
    // item. m_Rows holds its own shared pointers, so its attendees outlive the clearing.
    list->clear();
    for (int row = 0; row < m_Rows.count(); ++row) {
        const std::shared_ptr<CApiAttendee>& attendee = m_Rows.attendees()[size_t(row)];
        // The two option bits are set here, from the boxes, and not at the moment a box is
        // clicked.
        attendee->setFlags(AttendeeFlagRules::withOptions(attendee->flags(), m_OnCreation->isChecked(),
                                                          m_WithReminder->isChecked()));
        list->addByObject(CApiAddressObject(std::static_pointer_cast<CApiAddress>(attendee)), QString(), -1);
    }
}

QString CCalOptionsView::attendeeText() const
{
    QStringList names;
    for (const std::shared_ptr<CApiAttendee>& attendee : m_Rows.attendees()) {
        // The mail address comes first because resetAttendeesFromText finds listed attendees by
        // it; the display name stands in when there is none.
        const QString mail = attendee->emailAddress();
        QString name;
        attendee->getDisplayName(name);
        names << (mail.isEmpty() ? name : mail);
    }
    return names.join(QStringLiteral("; "));
}

// The rows follow the order of the names in the text. It does not call modified, so a caller that
// counts this as a change has to report it.
void CCalOptionsView::resetAttendeesFromText(const QString& text)
{
    std::vector<std::shared_ptr<CApiAttendee>> rows;
    // Looked up by address, the last of equal ones winning: a long list stays quick.
    QHash<QString, std::shared_ptr<CApiAttendee>> known;
    // Case folding here and in the lookup below makes addresses match whatever their case.
    for (const std::shared_ptr<CApiAttendee>& attendee : m_Rows.attendees())
        known.insert(attendee->emailAddress().toCaseFolded(), attendee);
    for (const QString& name : AttendeeText::splitNames(text)) {
        const std::shared_ptr<CApiAttendee> found = known.value(name.toCaseFolded());
        rows.push_back(found ? found : m_Rows.attendeeFromText(name));
    }
    // Compares objects, not addresses. If two listed attendees share an address and the text names
    // it once, the later object is kept and the earlier one is reported as removed.
    const QSet<const CApiAttendee*> kept = [&rows] {
        QSet<const CApiAttendee*> set;
        for (const std::shared_ptr<CApiAttendee>& a : rows)
            set.insert(a.get());
        return set;
    }();
    // Runs while the old rows are being walked, so the callback must not change m_Rows.
    for (const std::shared_ptr<CApiAttendee>& old : m_Rows.attendees())
        if (!kept.contains(old.get()) && onAttendeeRemoved)
            onAttendeeRemoved(old);
    m_Rows.setAttendees(std::move(rows));
    refill();
}

void CCalOptionsView::modifyRow(int row, const QString& text)
{
    // Returns the row to select, or a negative number for none. The selection waits until refill
    // has rebuilt the table.
    const int selected = m_Rows.modify(row, text);
    refill();
    if (selected >= 0)
        m_Table->selectRow(selected);
    modified();
}

void CCalOptionsView::removeRow(int row)
{
    // Covers both no current row (-1) and the empty last row.
    if (row < 0 || row >= m_Rows.count())
        return;
    // A copy of the pointer, not a reference: the callback needs the attendee after its row is
    // gone.
    const std::shared_ptr<CApiAttendee> gone = m_Rows.attendees()[size_t(row)];
    m_Rows.remove(row);
    if (onAttendeeRemoved)
        onAttendeeRemoved(gone);
    refill();
    modified();
}

void CCalOptionsView::onCaloptionsAddressbook()
{
    AddressBookChoice choice = runAddressBook(m_Account, 0, nullptr, nullptr, nullptr, 6);
    if (choice.result != 1)
        return;
    insertItems(choice.indeterminate.empty() ? std::move(choice.to) : std::move(choice.indeterminate));
}

void CCalOptionsView::insertItems(std::vector<CApiAddressElement> elements)
{
    // The job owns the element list, as it may run after this method has returned. An element with
    // an address gives that address, one with an archive gives the entries of its address book,
    // and one with neither gives nothing.
    m_Worker->run<std::vector<std::shared_ptr<CApiAddress>>>(
        0,
        [elements = std::move(elements)](CAccount&) {
            std::vector<std::shared_ptr<CApiAddress>> addresses;
            for (const CApiAddressElement& element : elements) {
                if (element.address)
                    addresses.push_back(element.address);
                else if (element.archive)
                    if (const std::shared_ptr<CApiAddressBook> book = element.archive->copyAddressBook())
                        book->getItems(addresses);
            }
            return addresses;
        },
        [this](std::vector<std::shared_ptr<CApiAddress>> addresses) {
            // The rows are read when the result arrives, not when the job starts, so attendees
            // edited in the meantime are kept.
            std::vector<std::shared_ptr<CApiAttendee>> rows = m_Rows.attendees();
            const std::shared_ptr<CApiAccount> api = m_Account.getApiAccount();
            // Builds a new attendee from each address and appends it after those already listed.
            // Null addresses are skipped; duplicates are not looked for here.
            for (const std::shared_ptr<CApiAddress>& address : addresses)
                if (address)
                    rows.push_back(std::make_shared<CApiAttendee>(nullptr, api, *address));
            m_Rows.setAttendees(std::move(rows));
            refill();
            modified();
        });
}
