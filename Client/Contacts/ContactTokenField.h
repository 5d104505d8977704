#pragma once
// The recipient token field of every editor: each recipient is a token (a rounded chip) that holds
// the text shown and, once resolved, the recipient's address; the text typed between the tokens is
// sent to the contact engine as a filter while it changes, and the matching contacts are shown in the
// completion pop-up (CContactTokenCompletion). ";", Return, Tab and line ends make a token of the
// typed text, which the engine then resolves. The engine answers on its worker thread; the field takes every answer over on the
// GUI thread and drops one that no longer fits the typed text or the token.
#include "Client/Account.h"
#include "Client/Contacts/ContactCollections.h"
#include "Client/Contacts/ContactPopup.h"
#include "Client/Contacts/ContactTokenCompletion.h"
#include "Client/Contacts/ContactTokenElement.h"
#include "Client/CustomControls/ContactTokenField.h"

#include <QPointer>
#include <QWidget>

#include <any>
#include <memory>
#include <vector>

class CApiContactManager;
class QLineEdit;

class CContactTokenField : public QWidget, public IContactTokenField
{
    Q_OBJECT
public:
    // An open pop-up takes a result of at most this many entries.
    static constexpr int kRefreshLimit = 100;
    // A keystroke asks for the elements of this many contacts first in the list's order (a list of
    // about a dozen visible rows, with room to move down); the rest when the list is scrolled down.
    static constexpr size_t kFirstRows = 64;
    // The count of first rows' whole answer may be a lower bound beyond twice the rows asked for.
    static_assert(size_t(kRefreshLimit) < 2 * kFirstRows);
    // Of a list of addresses, the entries at positions below this are resolved at once.
    static constexpr uint32_t kResolveAtOnce = 50;
    static constexpr int kTokenMaxWidth = 240;

    explicit CContactTokenField(QWidget* parent = nullptr);
    ~CContactTokenField() override;

    // The characters that end a token: ";", CR, LF and TAB.
    static QString defaultTokenizingCharacterSet();

    // The session whose contact engine, addresses and server the field uses; the current one when none
    // is set.
    void setAccount(CAccount* account) { m_Account = account; }
    CAccount* account() const;
    // An engine of the field's own in place of the session's.
    void setContactManager(std::shared_ptr<CApiContactManager> manager) { m_ContactManager = std::move(manager); }
    // The engine the field asks now (the session's may change with its connection); null when none.
    std::shared_ptr<CApiContactManager> contactManager() const;

    // ---- IContactTokenField ----
    QWidget* widget() override { return this; }
    void addContactsFromString(const QString& text) override;
    void addContactsFromAddress(const std::shared_ptr<CApiAddress>& address, bool isSMS) override;
    // Flags: 1 the item's sender first unless among the addresses, 2 "sms:" before every e-mail,
    // 4 an address without name whose preferred address is no e-mail address as a plain text token.
    void addContactsFromAddresses(const CApiAddresses& addresses, CApiMessageItem* item, uint32_t flags, uint32_t index,
                                  bool filterOwnMail) override;
    uint32_t getContactsCount() const override { return uint32_t(allTokens().size()); }
    bool hasContacts() const override { return getContactsCount() > 0; }
    void clear() override;
    void getContacts(CApiAddresses& list, bool unfold) override;
    void getContactsAsString(QString& out) override;
    void getContactsResolvedAsString(QString& out) override;
    void addUnresolvedAddresses(CApiAddresses& list, const QString& text, int32_t* lastOverride) override;
    void removeDropdown() override { m_completion->closeDropDownList(); }
    void replaceCurrentEditWithString(const QString& text) override;
    void setCloseEventOnEscape(bool on) override { mSendClose = on; }
    int32_t messageType() const override { return m_MessageType; }
    void setMessageType(int32_t type) override { m_MessageType = type; }
    void setCommandHandler(CommandHandler handler) override { m_Handler = std::move(handler); }
    void setEditHandler(EditHandler handler) override { m_EditHandler = std::move(handler); }
    bool handleCommand(const QString& command) override;

    // ---- Tokens ----
    // The tokens in display order (the text being typed not among them).
    const std::vector<CContactTokenElementPtr>& tokens() const { return m_tokens; }
    QLineEdit* editor() const { return m_edit; }
    // A field that is not editable shows its tokens and lets them be selected, but no text is typed,
    // no token is removed and none is opened for editing.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // The chip of a token, in the field's coordinates.
    QRect tokenRect(int index) const;
    int selectedToken() const { return m_selected; }
    // A new token for typed text, handed to the engine to be resolved.
    CContactTokenElementPtr representedObjectForEditingString(const QString& text);
    void resolveElement(const CContactTokenElementPtr& token);

    // ---- Completion pop-up ----
    // The typed text, the engine's completions and the pop-up that shows them.
    CContactTokenCompletion& completion() const { return *m_completion; }

    // ---- The engine's answer to a resolve, taken over on the GUI thread ----
    void addressResolved(const std::shared_ptr<CApiAddress>& address, const std::any& param);

Q_SIGNALS:
    // The pop-up was opened or refreshed with the result for the text.
    void completionsShown(const QString& filter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The tokens with the typed text (as a token without address) in its place.
    std::vector<CContactTokenElementPtr> allTokens() const;
    void insertToken(const CContactTokenElementPtr& token, uint32_t index);
    bool isInputAddressDisplay() const;
    bool isInputResolveAddress() const;
    bool runCommand(const QString& command);
    bool editorKeyPress(QKeyEvent* event);
    void onTextEdited();
    // Makes a token of the typed text; whether there was any.
    bool commitEdit();
    // Makes tokens of the typed text up to its last tokenizing character.
    void splitTypedText();
    void removeToken(int index);
    // The user's own: the selected token deleted with the keyboard.
    void deleteSelectedToken();
    void editToken(int index);
    int tokenAt(const QPoint& point) const;
    void relayout();

    int32_t m_MessageType = 0;
    bool m_editable = true;
    QPointer<CAccount> m_Account;
    std::shared_ptr<CApiContactManager> m_ContactManager;
    bool mSendClose = false;
    CommandHandler m_Handler;
    EditHandler m_EditHandler;

    std::vector<CContactTokenElementPtr> m_tokens;
    size_t m_editIndex = 0;  // the typed text stands before the token of this index
    int m_selected = -1;
    QLineEdit* m_edit;
    std::vector<QRect> m_rects;
    int m_scroll = 0;
    std::unique_ptr<CContactTokenCompletion> m_completion;
};
