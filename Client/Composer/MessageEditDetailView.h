#pragma once
// The header area of the message composer: the To, Cc and Bcc recipient fields, the subject box with
// its history and, when the composer sits in the main window, a row with Send, Save, the
// message-type pop-up, Attachment and Cancel. Controls are found by tag (ViewCustom).
//
// Geometry is given bottom-left, as the layouts are written; `informationFrame` and `controlsFrame`
// answer in those terms.
#include "Client/CustomControls/CustomComboBox.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class CAccount;
class CApiAddress;
class CApiMailItem;
class CComboBox;
class CEditContactView;
class QComboBox;

namespace DetailViewTag {
inline constexpr int ToLabel = 1;
inline constexpr int To = 2;
inline constexpr int CcLabel = 3;
inline constexpr int Cc = 4;
inline constexpr int SubjectLabel = 5;
inline constexpr int Subject = 6;
inline constexpr int Bcc = 7;
inline constexpr int Send = 9;
inline constexpr int Save = 10;
inline constexpr int Cancel = 11;
inline constexpr int Attachment = 13;
inline constexpr int TypePopup = 16;
inline constexpr int BccLabel = 19;
inline constexpr int CcSeparator = 20;
inline constexpr int BccSeparator = 21;
inline constexpr int SubjectSeparator = 22;
}  // namespace DetailViewTag

// The name of the editor window's tool-bar pop-up that carries the message type in window mode.
inline constexpr const char* kMessageTypeToolbarItem = "DLG_MESSAGEEDIT_MSGTYPE";

// Message type <-> pop-up item tag: 0 automatic (1), 1 e-mail (2), 2 fax (3), 3 DIrov (4), 4 SMS (5),
// 102 (6); anything else reads as automatic.
int32_t messageTypeForPopupTag(int tag);
int popupTagForMessageType(int32_t type);

// What the header view tells the composer.
class IMessageEditDetailActions
{
public:
    virtual ~IMessageEditDetailActions() = default;
    virtual void onModified() = 0;
    virtual void onMessageEditorChangeType() = 0;
    virtual void onAttachmentsAdd() = 0;
};
// What its button row asks of the window that sends, saves and cancels.
class IMessageEditorViewActions
{
public:
    virtual ~IMessageEditorViewActions() = default;
    virtual void onMessageEditorSend(QObject* composer) = 0;
    virtual void onMessageEditorSave(QObject* composer) = 0;
    virtual void onMessageEditorCancel(QObject* composer) = 0;
};

class CMessageEditDetailView : public QWidget, public CComboBoxHistory
{
    Q_OBJECT
public:
    static constexpr int kControlsHeight = 30;
    static constexpr int kInformationHeight = 58;
    static constexpr int kRowHeight = 26;

    // Reads "ViewCc" (default 1) and "ViewBcc" (default 0) of "Settings".
    CMessageEditDetailView(const QRect& frame, bool embedded, QWidget* parent = nullptr);
    explicit CMessageEditDetailView(QWidget* parent = nullptr);
    ~CMessageEditDetailView() override;

    // The composer (its events) and the object behind the button row; neither is owned.
    void setMessageEditDelegate(IMessageEditDetailActions* delegate) { m_MessageEditDelegate = delegate; }
    IMessageEditDetailActions* messageEditDelegate() const { return m_MessageEditDelegate; }
    void setMessageViewDelegate(IMessageEditorViewActions* delegate, QObject* composer);
    IMessageEditorViewActions* messageViewDelegate() const { return m_MessageViewDelegate; }

    bool isEmbedded() const { return m_IsEmbedded; }
    bool cc() const { return mUseCC; }
    void setCc(bool on) { mUseCC = on; }
    bool bcc() const { return mUseBCC; }
    void setBcc(bool on) { mUseBCC = on; }
    // Lays the rows out again after setCc or setBcc.
    void rearangeControls();

    void addContactsFromString(const QString& text);
    void addContactsFromAddress(const std::shared_ptr<CApiAddress>& address);
    void setSubject(const QString& text);
    // Fills the header for the edit type (2 open, 3 reply, 4 reply to all, 5 forward); empties it first.
    void initializeContentForMailItem(CApiMailItem* item, int32_t editType);

    int32_t getSelectedMessageType() const;
    void setSelectedMessageType(int32_t type);
    void onClose();
    void setCloseEventOnEscape(bool on);
    bool closesOnEscape() const { return mSendClose; }

    // Bottom-left, in the view's own coordinates.
    QRect controlsFrame() const;
    QRect informationFrame() const;
    // The height the view needs: the information frame and, when embedded, the button row.
    int preferredHeight() const;

    // Runs the address-book dialog for the three recipient fields and takes its lists back. The
    // session is the application's unless one is set.
    void openAddressBook();
    void setAddressBookAccount(CAccount* account);

    // Whether a history list may open for the control's tag; asks once when the preference is off.
    bool historyShouldBeEnabled(int tag);
    bool isHistoryEnabled(CComboBox* comboBox) override;
    // A command typed in the subject box; whether it was consumed.
    bool subjectCommand(const QString& command);
    bool isComboBoxOpen() const { return mComboBoxOpen; }

    CEditContactView* recipientField(int tag) const;
    CComboBox* subjectBox() const;

    // The subject history preference (set by the shell; without it the history is never kept).
    struct SubjectHistoryPreference
    {
        std::function<bool()> isEnabled;
        std::function<void(bool)> setEnabled;
    };
    static SubjectHistoryPreference& subjectHistoryPreference();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void layoutRows();
    void layoutButtonRow();
    QWidget* child(int tag) const;
    QComboBox* typePopup() const;
    void buttonClicked(int tag);
    void textDidChange();

    IMessageEditDetailActions* m_MessageEditDelegate = nullptr;
    IMessageEditorViewActions* m_MessageViewDelegate = nullptr;
    QPointer<QObject> m_Composer;
    QPointer<CAccount> m_AddressBookAccount;
    bool m_IsEmbedded = true;
    bool mSendClose = false;
    bool mUseCC = true;
    bool mUseBCC = false;
    bool mComboBoxOpen = false;
};
