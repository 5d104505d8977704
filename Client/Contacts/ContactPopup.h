#pragma once
// The completion pop-up of a recipient token field: a borderless window under the field (above it
// when there is no room below) that lists the contacts matching the typed text. It never takes the
// focus: the field keeps it and hands the arrow keys and Return over, so that typing goes on while
// the list follows. Choosing an entry puts its address in place of the typed text.
#include "Client/Contacts/ContactCollections.h"
#include "Client/CustomControls/CustomWindows.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CApiContactManager;
class CContactPopupList;
class CContactTokenField;
struct ContactPopupRows;

class CContactPopup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kFirstHeight = 85;
    static constexpr int kMaxHeight = 500;
    // A list lower than this closes the window.
    static constexpr int kMinHeight = 20;

    CContactPopup(const std::shared_ptr<CApiContactManager>& manager, CContactTokenField* field);
    ~CContactPopup() override;

    // Opens the window under the field (GUI thread only); nothing when it is open.
    void showPopup();
    // Closes the window (GUI thread only); the pop-up itself stays until its field lets it go.
    void closePopup();
    // Fills the list with the collection (its rows prepared already, or prepared here), selects the
    // first row and sizes the window.
    void setFilter(const QString& filter, const CApiContactElementCollectionPtr& elements,
                   std::shared_ptr<const ContactPopupRows> rows = nullptr);
    void applyFilter(const QString& filter, const CApiContactElementCollectionPtr& elements,
                     std::shared_ptr<const ContactPopupRows> rows = nullptr)
    {
        setFilter(filter, elements, std::move(rows));
    }
    int itemCount() const;
    // The selected entry's address; empty when nothing is selected.
    void getSelectedAddress(QString& out) const;
    // Height from the rows (at most kMaxHeight), keeping the edge that faces the field.
    void updateWindowPosition();
    // Up and Down move the selection; Return puts the selected address in place of the typed text.
    // Answers whether the key was the pop-up's.
    bool keyDown(int key);
    // A click on a row: as Return, then the window closes.
    void onTableDoubleClick();

    CContactTokenField* parentField() const { return m_Input; }
    const std::shared_ptr<CApiContactManager>& contactManager() const { return m_Manager; }
    CContactPopupList* list() const { return m_ContactList; }
    CPopupWindow* popupWindow() const { return m_PopupWindow; }
    const QString& filter() const { return m_strFilter; }

Q_SIGNALS:
    // The window went before the field closed the pop-up (a click on a row).
    void windowClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectRow(int row);

    QPointer<CPopupWindow> m_PopupWindow;
    QPointer<CContactTokenField> m_Input;
    std::shared_ptr<CApiContactManager> m_Manager;
    CContactPopupList* m_ContactList;
    QString m_strFilter;
};
