#pragma once
// The recipient field of the message editor: the contact token field laid over a combo box with a
// history of earlier recipient lines, so that the combo box's arrow stays visible at the right end.
// The arrow keys walk through the history and an entry chosen replaces the recipients. The history
// is used only once the user agreed to keep it, which is asked the first time it is needed.
#include "Client/CustomControls/ContactTokenField.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class CComboBox;

class CEditContactView : public QWidget
{
    Q_OBJECT
public:
    // The combo box's arrow that the token field leaves uncovered.
    static constexpr int kArrowWidth = 20;

    explicit CEditContactView(QWidget* parent = nullptr);
    CEditContactView(int tag, QWidget* parent = nullptr);
    ~CEditContactView() override;

    // On the field, the combo box and the token field.
    void setTag(int tag);

    CComboBox* comboBox() const { return m_ComboBox; }
    IContactTokenField* tokenField() const { return m_TokenField; }
    bool isComboBoxOpen() const { return m_ComboBoxOpen; }

    // ---- passed on to the token field ----
    void addContactsFromString(const QString& text) { m_TokenField->addContactsFromString(text); }
    void addContactsFromAddress(const std::shared_ptr<CApiAddress>& address, bool isSMS)
    {
        m_TokenField->addContactsFromAddress(address, isSMS);
    }
    void addContactsFromAddresses(const CApiAddresses& addresses, CApiMessageItem* item, uint32_t flags, uint32_t index,
                                  bool filterOwnMail)
    {
        m_TokenField->addContactsFromAddresses(addresses, item, flags, index, filterOwnMail);
    }
    uint32_t getContactsCount() const { return m_TokenField->getContactsCount(); }
    bool hasContacts() const { return m_TokenField->hasContacts(); }
    void clear() { m_TokenField->clear(); }
    void getContacts(CApiAddresses& list, bool unfold) { m_TokenField->getContacts(list, unfold); }
    void getContactsAsString(QString& out) { m_TokenField->getContactsAsString(out); }
    void getContactsResolvedAsString(QString& out) { m_TokenField->getContactsResolvedAsString(out); }
    void addUnresolvedAddresses(CApiAddresses& list, const QString& text, int32_t* lastOverride)
    {
        m_TokenField->addUnresolvedAddresses(list, text, lastOverride);
    }
    void removeDropdown() { m_TokenField->removeDropdown(); }
    void replaceCurrentEditWithString(const QString& text) { m_TokenField->replaceCurrentEditWithString(text); }
    void setCloseEventOnEscape(bool on) { m_TokenField->setCloseEventOnEscape(on); }
    int32_t getMessageType() const { return m_TokenField->messageType(); }
    void setMessageType(int32_t type) { m_TokenField->setMessageType(type); }

    // ---- passed on to the combo box ----
    void loadMRUList();
    void setShowAlternateArrowAndBackground(bool showOwnArrow, bool drawBackground, const QColor& backgroundColor,
                                            const QColor& arrowColor);
    void removeItemAtIndex(int index);
    void setHistoryDelegate(QObject* delegate);
    void setSzKey(const QString& key);

    // Adds the recipient line as shown to the history; an empty line stores nothing.
    void saveMRUList();
    // Asks whether to keep the history; whether it is kept now.
    bool historyShouldBeEnabled();
    // An editing command typed in the token field; whether it was consumed.
    bool doCommandBySelector(const QString& command);

    // The application's preference behind the history (set by the shell; without it the history is
    // never kept).
    struct HistoryPreference
    {
        std::function<bool()> isEnabled;
        std::function<void(bool)> setEnabled;
    };
    static HistoryPreference& historyPreference();
    // Makes the token field of every recipient field made from now on; the stand-in when empty.
    using TokenFieldFactory = std::function<IContactTokenField*(QWidget* parent)>;
    static TokenFieldFactory& tokenFieldFactory();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isHistoryEnabled();
    void layoutParts();
    // Selects the next (+1) or previous (-1) entry, wrapping; false when the history is empty.
    bool stepHistory(int step);
    void comboBoxWillPopUp();
    void comboBoxWillDismiss();
    void takeEntry(int index);

    CComboBox* m_ComboBox = nullptr;
    IContactTokenField* m_TokenField = nullptr;
    bool m_ComboBoxOpen = false;
};
