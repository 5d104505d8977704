#pragma once
// The fax item: a mail item for fax messages. A stored fax names its page file ("<item>.001"); a new
// fax is sent as a fax job: each page image (a local file) is copied into a server file named after
// the job ("<job>.001", "<job>.002", ...) and announced with "@@APIGRAFIK <page file>,DEL" and
// "@@SEITENENDE", together with the fax commands that were printed on that page; the choices of the
// send-fax dialog (recipients, subject, contact, hold, send time, cover page, form, free text) follow
// at the end. A page that carries a series-fax command starts a new job (the first such page stays in
// the first job).
//
// A job whose pages could not all be written is never handed over, and a send whose job could not
// be handed over is reported as failed. A job takes at most 255 pages; a fax that would need more in
// one job, or one of whose page images cannot be read, is refused before anything is written.
#include "QVAPI/items/ApiMailItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class CApiJobStream;

class CApiFaxItem : public CApiMailItem
{
public:
    // Pages one job can take: its page files are numbered with an 8-bit counter.
    static constexpr int kMaxPagesPerJob = 255;
    // Page files are created binary, created when missing, write-only; denying others; 0600.
    static constexpr int32_t kPageFileFlags = 0x8101;
    static constexpr int32_t kPageFileShare = 16;
    static constexpr int32_t kPageFileMode = 0x180;

    // An empty fax: no pages, commands or choices, send date 1970-01-01 00:00:00 UTC; item type 3.
    CApiFaxItem(const std::shared_ptr<CApiObject>& parent, const std::shared_ptr<CApiAccount>& account);
    ~CApiFaxItem() override;

    int32_t getType() const override { return ITEMTYPE_FAX; }
    // The record's PageCount; 0 without record.
    uint32_t getPageCount() const;
    // The item's file name (tag 3) and ".001"; the empty text without record.
    QString& getImageFileName(QString& out);
    // The record's recipient (tag 1) as a server text; the empty text without record.
    void getTo(QString& to) override;

    // The send-fax dialog's choices and the printed document.
    const QString& strDocTitle() const { return mDocTitle; }
    void setDocTitle(const QString& title) { mDocTitle = title; }
    // Local paths of the page images, in page order; shared with the caller.
    const std::shared_ptr<QStringList>& pictureStringList() const { return mPictureStringList; }
    void setPictureStringList(std::shared_ptr<QStringList> list) { mPictureStringList = std::move(list); }
    // Keyed archives of the printed commands (PrintCommand); shared with the caller, and sendFax drops
    // from it the commands the dialog's choices replace.
    const std::shared_ptr<QList<QByteArray>>& commandList() const { return mCommandList; }
    void setCommandList(std::shared_ptr<QList<QByteArray>> list) { mCommandList = std::move(list); }
    const QString& strContact() const { return mStrContact; }
    void setContact(const QString& contact) { mStrContact = contact; }
    // 0 no choice, 1 hold the fax, 2 do not hold.
    int32_t userHoldType() const { return mUserHoldType; }
    void setUserHoldType(int32_t type) { mUserHoldType = type; }
    const QString& strCover() const { return mStrCover; }
    bool extendedCover() const { return mExtendedCover; }
    void setCoverpage(const QString& name, bool extended)
    {
        mStrCover = name;
        mExtendedCover = extended;
    }
    const QString& strFaxForm() const { return mStrFaxForm; }
    void setFaxForm(const QString& form) { mStrFaxForm = form; }
    // A time after 1970-01-01 00:00:00 UTC schedules the fax.
    const QDateTime& sendDate() const { return mSendDate; }
    void setSendDate(const QDateTime& date) { mSendDate = date; }
    const QString& textAdditions() const { return mTextAdditions; }
    void setTextAdditions(const QString& text) { mTextAdditions = text; }

    // Sending. Results: MAILSEND_DONE, MAILSEND_NO_JOB (no job could be created),
    // MAILSEND_NOT_HANDED_OVER (a job was not handed over, or the fax was refused).
    int32_t sendFax();
    // Page files, page lines and attachments of the job at `path` (the job's working path; `job` may
    // be replaced by the next job of a series, or left null when that could not be created).
    int32_t writePagesAndCmdsToJob(const QString& path, std::unique_ptr<CApiJobStream>& job, const QString& origFileName);
    // Drops the printed commands that the dialog's choices replace. Answers 0.
    int32_t removeDialogChanges();
    // The dialog's lines. 0, or 1 when a write failed.
    int32_t addDialogChanges(CApiJobStream& job);
    // Appends the job lines of the printed commands of a zero-based page, in list order.
    void getCmdForPage(int32_t page, QString& commands) const;
    bool isSeriesfaxForPage(int32_t page) const;
    void removeAddressesFromCmds();
    void removeSubjectFromCmds();
    void removeUserHoldFromCmds();
    void removeCoverpageFromCmds();
    void removeFaxFormFromCmds();

    // Files the stored fax into the archive by a job ("@@image" names its pages). 0 handed over, 1 no
    // job, 3 no archive, MAILSEND_NOT_HANDED_OVER when the job could not be handed over.
    int32_t save(CApiArchive* archive, uint32_t type) override;

private:
    // Removes the commands whose kind the predicate accepts.
    template <typename Pred>
    void removeCommands(Pred pred);
    // Whether every page image can be read and no job of the series would get more than
    // kMaxPagesPerJob pages.
    bool pagesAcceptable() const;

    QString mDocTitle;
    std::shared_ptr<QStringList> mPictureStringList;
    std::shared_ptr<QList<QByteArray>> mCommandList;
    QString mStrContact;
    int32_t mUserHoldType = 0;
    bool mExtendedCover = false;
    QString mStrCover;
    QString mStrFaxForm;
    QDateTime mSendDate;
    QString mTextAdditions;
    // A page of the current job could not be written: the job must not be handed over.
    bool m_fPageFailed = false;
};
