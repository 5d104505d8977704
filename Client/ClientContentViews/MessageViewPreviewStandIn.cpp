/*
 * Shows the chosen item's subject, sender and body text, or puts a fax or voice view in the text's
 * place. startPreview stores the choice and load() queues a read on a pool with one thread, where
 * the static readItem makes the server calls on copies of what it needs. The result is posted back
 * to the GUI thread, and the widgets are filled there. load(), clearContent() and the destructor
 * raise m_generation, and a result that carries an older number is dropped. m_pending counts the
 * reads whose result has not come back yet, dropped ones included.
 */
#include "Client/ClientContentViews/MessageViewPreviewStandIn.h"

#include "Client/Categories/FontCustom.h"
#include "Client/ClientContentViews/FaxPageViewer.h"
#include "Client/ClientContentViews/VoiceView.h"
#include "Client/SessionWorker.h"
#include "Common/PlainText.h"
#include "QVAPI/account/ApiAccount.h"
#include "QVAPI/account/ApiArchive.h"
#include "QVAPI/account/ApiFileStream.h"
#include "QVAPI/foundation/ServerStrings.h"
#include "QVAPI/foundation/StringCategories.h"
#include "QVAPI/items/ApiAddress.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <cstring>

namespace {

QString serverText(TSendRec record, uint16_t tag)
{
    const char* text = _getstrbyid(record.Text(), TSendRec::kTextSize, tag);
    return CreateStringFromDOSLatin(text).value_or(QString());
}

// "Ann Lee" with "alee" gives "Ann Lee <alee>", while "ALEE" with "alee" gives just "ALEE", since
// the comparison ignores case. Without a name the address stands alone, and with neither the line
// is empty. The two-argument arg() fills both places in one pass, so a "%2" inside a name stays as
// it is.
QString senderLine(const QString& name, const QString& address)
{
    if (name.isEmpty())
        return address;
    if (address.isEmpty() || address.compare(name, Qt::CaseInsensitive) == 0)
        return name;
    return QStringLiteral("%1 <%2>").arg(name, address);
}

}  // namespace

CMessageViewPreviewStandIn::CMessageViewPreviewStandIn(QWidget* parent)
    : QWidget(parent), m_subject(new QLabel(this)), m_sender(new QLabel(this)), m_text(new QPlainTextEdit(this)),
      m_pool(new QThreadPool)
{
    setObjectName(QStringLiteral("messagePreview"));
    // Reads run one after the other, so a new selection waits until the read before it has ended.
    m_pool->setMaxThreadCount(1);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    m_subject->setObjectName(QStringLiteral("previewSubject"));
    m_sender->setObjectName(QStringLiteral("previewSender"));
    m_text->setObjectName(QStringLiteral("previewText"));
    m_subject->setFont(FontCustom::getPreviewSubjectFont().value_or(font()));
    m_subject->setWordWrap(true);
    // The server's subject and sender are shown as written, never as markup.
    m_subject->setTextFormat(Qt::PlainText);
    m_sender->setTextFormat(Qt::PlainText);
    m_subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sender->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_sender->setWordWrap(true);
    m_text->setReadOnly(true);
    m_text->setFont(FontCustom::bodyTextFont());
    m_text->setFrameShape(QFrame::NoFrame);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: #c4c4c4;"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 4);
    column->setSpacing(4);
    column->addWidget(m_subject);
    column->addWidget(m_sender);
    column->addWidget(line);
    // The stretch of 1 gives the text the spare height. showContentView inserts its view with the
    // same stretch at this place.
    column->addWidget(m_text, 1);
}

CMessageViewPreviewStandIn::~CMessageViewPreviewStandIn()
{
    ++m_generation;
    // Reads still queued are dropped, which leaves at most the one that is running. The pool was
    // created without a parent, so deleting the pane's children does not touch it.
    m_pool->clear();
    // A read that hangs in the server is left behind: its result finds the pane gone.
    CSessionWorker::retirePool(m_pool, CSessionWorker::kStopMs);
}

// The same item means the same record number, the same archive path regardless of case, and the
// same record bytes. A row whose record differs in a single byte is therefore read again.
void CMessageViewPreviewStandIn::startPreview(const TSendRec& record, const QString& archive,
                                              const std::shared_ptr<CApiAccount>& account, uint32_t type)
{
    const int32_t recordNo = int32_t(record.recno());
    // The item already shown stays as it is.
    if (m_current && m_current->recordNo == recordNo && m_current->archivePath.compare(archive, Qt::CaseInsensitive) == 0 &&
        std::memcmp(m_current->sendRec.bytes(), record.bytes(), TSendRec::kSize) == 0)
        return;
    PreviewMessage message;
    message.sendRec = record;
    message.archivePath = archive;
    message.recordNo = recordNo;
    message.viewed = record.Status() & SR_STATUS_VIEWED;
    // These three are set before load(), which dereferences m_current and copies the account and
    // type for the worker.
    m_current = message;
    m_account = account;
    m_type = type;
    load();
}

void CMessageViewPreviewStandIn::refresh()
{
    // Goes straight to load(), past the comparison in startPreview, so an unchanged record is read
    // again as well.
    if (m_current)
        load();
}

void CMessageViewPreviewStandIn::clearContent()
{
    // A read still under way would otherwise fill the emptied pane when its result arrives.
    ++m_generation;
    m_current.reset();
    show({});
    delete m_content;
    m_content = nullptr;
    m_text->show();
}

CMessageViewPreviewStandIn::Shown CMessageViewPreviewStandIn::shown() const
{
    QString sender = m_sender->text();
    // Takes off the label that show() puts before a sender, so the caller gets back the sender
    // that was passed in. An empty sender was shown without the label and needs no cut.
    const QString prefix = StringCustom::newWithResourceKey(QStringLiteral("IDS_FROM_COLON")) + QLatin1Char(' ');
    if (sender.startsWith(prefix))
        sender.remove(0, prefix.size());
    return {m_subject->text(), sender, m_text->toPlainText()};
}

void CMessageViewPreviewStandIn::show(const Shown& item)
{
    m_subject->setText(item.subject);
    m_sender->setText(item.sender.isEmpty() ? QString()
                                            : StringCustom::newWithResourceKey(QStringLiteral("IDS_FROM_COLON")) +
                                                  QLatin1Char(' ') + item.sender);
    m_text->setPlainText(item.text);
}

void CMessageViewPreviewStandIn::load()
{
    // Example: two quick selections start reads 5 and 6. When 5 comes back, m_generation is 6, so
    // its texts are dropped and m_pending goes from 2 to 1. Read 6 is then shown and m_pending
    // reaches 0.
    const int generation = ++m_generation;
    ++m_pending;
    // The old texts go at once, so they do not stand there as the new item's while it is being
    // read.
    show({});
    const PreviewMessage message = *m_current;
    showContentView(message);
    QPointer<CMessageViewPreviewStandIn> self(this);
    m_pool->start([self, generation, message, account = m_account, type = m_type] {
        const Shown item = readItem(account, message.archivePath, message.sendRec, type);
        // Posted to qApp because the pane can be destroyed while the read runs. self is tested on
        // the GUI thread, where the pane is also deleted, so it cannot vanish between the test and
        // its use.
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, item] {
                if (!self)
                    return;
                // Counted down before the generation check; otherwise a dropped result would keep
                // isIdle() false for good.
                --self->m_pending;
                if (generation != self->m_generation)
                    return;
                self->show(item);
                Q_EMIT self->itemShown();
            },
            Qt::QueuedConnection);
    });
}

void CMessageViewPreviewStandIn::showContentView(const PreviewMessage& message)
{
    // The view of the item shown before goes, and with it its reading and its sound.
    delete m_content;
    m_content = nullptr;
    m_text->show();
    // GetSRFileNameUnicode takes a pointer to a record, and the message is const, so it works on a
    // copy.
    TSendRec record = message.sendRec;
    const bool fax = IsFax(record), voice = IsSound(record);
    QString stem;
    if (fax || voice)
        GetSRFileNameUnicode(&record, stem);
    // For an item that is neither fax nor voice the stem was never filled, so this also ends the
    // normal case with the text view left in place.
    if (stem.isEmpty() || !m_account)
        return;
    // The pages or the recording are in the item's content file; each view reads it on its worker.
    const std::shared_ptr<CApiAccount> account = m_account;
    const QString path = stem + QStringLiteral(".001");
    // The views get a function that opens the stream, not an open stream. It holds the account,
    // which therefore lives as long as a view keeps the function.
    const auto makeStream = [account, path] { return account->newFileStream(path, 0); };
    if (fax) {
        auto* view = new CContentDisplayFax(this);
        view->loadFromStream(makeStream);
        m_content = view;
    } else {
        auto* view = new CContentDisplayVoice(this);
        view->loadFromStream(makeStream, int32_t(record.Duration()));
        m_content = view;
    }
    m_text->hide();
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The constructor placed the text fourth, at index 3. The view takes that index and the hidden
    // text moves to 4, from where clearContent or the next item shows it again.
    column->insertWidget(column->indexOf(m_text), m_content, 1);
}

CMessageViewPreviewStandIn::Shown CMessageViewPreviewStandIn::readItem(const std::shared_ptr<CApiAccount>& account,
                                                                       const QString& archive, const TSendRec& record,
                                                                       uint32_t type)
{
    Shown shown;
    // The record's own fields come first, as a fallback. Without an account, a folder or a mail
    // item the pane still shows subject and sender, with an empty text.
    shown.subject = serverText(record, SR_TAG_SUBJECT);
    shown.sender = senderLine(serverText(record, SR_TAG_FROM_DISPLAY_NAME), serverText(record, SR_TAG_FROM));
    if (!account)
        return shown;
    const std::shared_ptr<CApiArchive> folder = account->copyArchiveFromID(archive);
    const std::shared_ptr<CApiMessageItem> item = folder ? folder->newItemFromID(QVariant(int32_t(record.recno())), type) : nullptr;
    auto* mail = dynamic_cast<CApiMailItem*>(item.get());
    if (!mail)
        return shown;
    mail->getSubject(shown.subject);
    if (const std::shared_ptr<CApiAddress> from = mail->copyFrom()) {
        QString name, address;
        from->getDisplayName(name);
        from->getEMail(address);
        // The record's sender stays unless the mail names at least one of the two.
        if (!name.isEmpty() || !address.isEmpty())
            shown.sender = senderLine(name, address);
    }
    if (const std::shared_ptr<CApiFormattedText> body = mail->copyBodyText()) {
        body->getPlainText(shown.text);
        // A plain part of only white space counts as missing, and the HTML part is turned into
        // text instead.
        if (shown.text.trimmed().isEmpty()) {
            QString html;
            body->getHtmlText(html);
            if (!html.isEmpty())
                shown.text = PlainText::fromHtml(html);
        }
    }
    shown.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}
