#pragma once
// Asked before a reply is sent: whether it goes out with the user's own address as sender (or with
// the address the answered message was sent to) and whether the attachments are sent again. The
// message editor fills it, runs it (Cancel aborts the sending) and reads the answers after OK.
#include "Client/Dialogs/Base/Dialog.h"

#include <memory>

class CAccount;
class CApiAddresses;
class CApiMailItem;
class QCheckBox;
class QLabel;

class CDialogReplyAsk : public CDialogBase
{
    Q_OBJECT
public:
    explicit CDialogReplyAsk(CAccount& account);

    // Inputs, before runModal(). Hiding disables the attachments box (a reply without attachments).
    void enableAttachments(bool hide) { mHideAttButton = hide; }
    void checkAttachments(bool on) { mCheckAttButton = on; }
    void setStrUserAddress(const QString& address) { mStrUserAddress = address; }
    void setRecipients(std::shared_ptr<CApiAddresses> recipients) { m_recipients = std::move(recipients); }
    void setCurrentMessage(std::shared_ptr<CApiMailItem> message) { m_currentMessage = std::move(message); }
    void setStrFrom(const QString& address) { mStrFrom = address; }
    void setStrSubject(const QString& subject) { mStrSubject = subject; }

    std::shared_ptr<CApiAddresses> recipients() const { return m_recipients; }
    std::shared_ptr<CApiMailItem> currentMessage() const { return m_currentMessage; }
    const QString& strFrom() const { return mStrFrom; }

    // Answers, valid after runModal() gave 1.
    bool checkOwnAddress() const { return mCheckOwnAddress; }
    bool checkDoresendAttach() const { return mCheckDoresendAttach; }
    // The line that puts the other sender in front of the reply's plain-text body: empty when the
    // reply goes out with the user's own address. The address can never add a command of its own:
    // line breaks and leading "@@" are dropped.
    QString senderCommandLine() const;

    bool onDisplay() override;
    bool onButtonOk() override;
    void onChkReplyOwnaddress();
    // Appends the recipients' display names (or e-mail addresses) to the text, "; " between them.
    void getContactsResolvedAsString(QString& out) const;

    QCheckBox* useOwnSender() const { return mUseOwnSender; }
    QCheckBox* attachmentCheckBox() const { return mAttachmentCheckBox; }
    QLabel* fromAddress() const { return mFromAddress; }
    QLabel* toAddresses() const { return mToAddresses; }
    QLabel* mailTitle() const { return mMailTitle; }

private:
    static CDialogBaseView* loadReplyLayout();

    CAccount& m_account;
    QLabel* mFromAddress = nullptr;
    QLabel* mToAddresses = nullptr;
    QLabel* mMailTitle = nullptr;
    QCheckBox* mAttachmentCheckBox = nullptr;
    QCheckBox* mUseOwnSender = nullptr;

    bool mHideAttButton = false;
    bool mCheckAttButton = false;
    QString mStrFrom;
    QString mStrSubject;
    QString mStrUserAddress;
    std::shared_ptr<CApiAddresses> m_recipients;
    std::shared_ptr<CApiMailItem> m_currentMessage;
    bool mCheckOwnAddress = false;
    bool mCheckDoresendAttach = false;
};
