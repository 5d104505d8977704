// The completion of a token field: the filter requests, the engine's answers and the pop-up.
#include "Client/Contacts/ContactTokenCompletion.h"

#include "Client/Contacts/ContactAnswerPost.h"
#include "Client/Contacts/ContactManager.h"
#include "Client/Contacts/ContactPopup.h"
#include "Client/Contacts/ContactPopupList.h"
#include "Client/Contacts/ContactTokenField.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QThreadPool>
#include <QWindow>

#include <mutex>

namespace {

// Neither letters, digits nor punctuation stand at the ends of a filter text.
bool isTrimmed(QChar c)
{
    return !c.isLetterOrNumber() && !c.isPunct();
}

QString trimForFilter(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isTrimmed(text[from]))
        ++from;
    while (to > from && isTrimmed(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

}  // namespace

// The receiver of the engine's answers to the field, on the worker thread: a completion for text the
// user has changed since is dropped at once; one that an open pop-up would not take is not prepared.
// Resolved addresses go to the field.
class CContactTokenCompletion::Receiver : public IContactManagerCallback,
                                          public std::enable_shared_from_this<CContactTokenCompletion::Receiver>
{
public:
    Receiver(std::shared_ptr<ContactAnswerPost> post, CContactTokenCompletion* completion, CContactTokenField* field)
        : m_post(std::move(post)), m_completion(completion), m_field(field)
    {
    }

    // GUI thread.
    void expect(const QString& text, bool popupOpen)
    {
        std::lock_guard lk(m_lock);
        m_expected = text;
        m_popupOpen = popupOpen;
        m_all = false;
    }
    // The whole answer of the expected text follows for a list that shows its first rows.
    void expectAll()
    {
        std::lock_guard lk(m_lock);
        m_all = true;
    }

    void filterResult(const CApiContactElementCollectionPtr& collection) override
    {
        if (!collection)
            return;
        bool prepare;
        bool all;
        {
            std::lock_guard lk(m_lock);
            if (collection->getFilter() != m_expected)
                return;
            all = m_all && !collection->isFirstRows();
            prepare = !m_popupOpen || all || collection->totalCount() <= CContactTokenField::kRefreshLimit;
        }
        if (!prepare)
            return post(collection, nullptr);
        if (all) {
            // The list keeps its first rows while the whole order is made on another thread, so that
            // the engine is free for the next keystroke.
            QThreadPool::globalInstance()->start([self = shared_from_this(), collection] {
                if (self->expects(collection))
                    self->post(collection, std::make_shared<const ContactPopupRows>(ContactPopupOrder(*collection).allRows()));
            });
            return;
        }
        auto order = std::make_shared<ContactPopupOrder>(*collection);
        if (collection->isFirstRows()) {
            ContactPopupRows rows = order->allRows();
            rows.complete = false;
            return post(collection, std::make_shared<const ContactPopupRows>(std::move(rows)));
        }
        if (order->elementCount() <= CContactTokenField::kFirstRows)
            return post(collection, std::make_shared<const ContactPopupRows>(order->allRows()));
        // The list shows the first rows while the rest are put in order on another thread, so that
        // the engine is free for the next keystroke.
        auto first = std::make_shared<const ContactPopupRows>(order->firstRows(CContactTokenField::kFirstRows));
        post(collection, first);
        if (first->complete)
            return;
        QThreadPool::globalInstance()->start([self = shared_from_this(), collection, order] {
            if (self->expects(collection))
                self->post(collection, std::make_shared<const ContactPopupRows>(order->allRows()));
        });
    }
    void addressResolved(const std::shared_ptr<CApiAddress>& address, const std::any& param) override
    {
        m_post->post([field = m_field, address, param] { field->addressResolved(address, param); });
    }

private:
    bool expects(const CApiContactElementCollectionPtr& collection)
    {
        std::lock_guard lk(m_lock);
        return collection->getFilter() == m_expected;
    }
    void post(const CApiContactElementCollectionPtr& collection, std::shared_ptr<const ContactPopupRows> rows)
    {
        m_post->post([completion = m_completion, collection, rows] { completion->filterResult(collection, rows); });
    }

    std::shared_ptr<ContactAnswerPost> m_post;
    CContactTokenCompletion* m_completion;
    CContactTokenField* m_field;
    std::mutex m_lock;
    QString m_expected;
    bool m_popupOpen = false;
    bool m_all = false;
};

CContactTokenCompletion::CContactTokenCompletion(CContactTokenField& field)
    : m_field(field),
      m_post(std::make_shared<ContactAnswerPost>(&field)),
      m_receiver(std::make_shared<Receiver>(m_post, this, &field))
{
}

CContactTokenCompletion::~CContactTokenCompletion()
{
    m_post->detach();
    if (CContactPopup* popup = m_Popup) {
        m_Popup = nullptr;
        delete popup;
    }
}

std::shared_ptr<IContactManagerCallback> CContactTokenCompletion::receiver() const
{
    return m_receiver;
}

void CContactTokenCompletion::takeCurrentEdit()
{
    m_strCurrentEdit = trimForFilter(m_field.editor()->text());
    ++m_filterGeneration;
    m_receiver->expect(QString(), mPopupShown);
}

void CContactTokenCompletion::requestFilter()
{
    takeCurrentEdit();
    if (m_strCurrentEdit.isEmpty()) {
        closeDropDownList();
        return;
    }
    const auto manager = m_field.contactManager();
    if (!manager)
        return;
    m_requestGeneration = m_filterGeneration;
    m_requestedText = m_strCurrentEdit;
    m_receiver->expect(m_strCurrentEdit, mPopupShown);
    manager->filterSimple(m_strCurrentEdit, m_field.messageType(), m_receiver, CContactTokenField::kFirstRows);
}

void CContactTokenCompletion::requestAllRows()
{
    const auto manager = m_field.contactManager();
    if (!manager || !m_Popup || m_requestGeneration != m_filterGeneration || m_requestedText.isEmpty())
        return;
    m_receiver->expectAll();
    manager->filterSimple(m_requestedText, m_field.messageType(), m_receiver);
}

bool CContactTokenCompletion::outsideClick(QObject* watched, QEvent* event)
{
    if (!mPopupShown || !m_Popup)
        return false;
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
        return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    // Seen at the window, before a widget under the mouse takes the focus.
    const QWidget* list = m_Popup->popupWindow();
    if (watched->isWindowType()) {
        if (list && watched == list->windowHandle())
            return false;
    } else if (watched->isWidgetType()) {
        if (list && static_cast<QWidget*>(watched)->window() == list)
            return false;
    } else {
        return false;
    }
    // Anywhere else the click ends the completion and goes nowhere.
    closeDropDownList();
    return true;
}

void CContactTokenCompletion::filterResult(const CApiContactElementCollectionPtr& collection,
                                           std::shared_ptr<const ContactPopupRows> rows)
{
    if (!collection || m_requestGeneration != m_filterGeneration || collection->getFilter() != m_requestedText)
        return;  // the text changed since it was asked for
    if (rows && rows->complete && m_Popup && m_Popup->list()->showsFirstRowsOf(collection)) {
        m_Popup->list()->completeRows(*rows, collection);
        m_Popup->updateWindowPosition();
        return;
    }
    showDropDownList(collection, collection->getFilter(), std::move(rows));
    // First rows that do not fill the list (repeats left out) leave nothing to scroll for the rest.
    if (m_Popup && m_Popup->list()->showsFirstRowsOf(collection)
        && size_t(m_Popup->itemCount()) < CContactTokenField::kFirstRows / 4)
        requestAllRows();
}

void CContactTokenCompletion::showDropDownList(const CApiContactElementCollectionPtr& collection, const QString& filter,
                                               std::shared_ptr<const ContactPopupRows> rows)
{
    if (!m_Popup) {
        auto* popup = new CContactPopup(m_field.contactManager(), &m_field);
        m_Popup = popup;
        connect(popup, &CContactPopup::windowClosed, this, [this, popup] {
            if (m_Popup == popup)
                closeDropDownList();
        });
        connect(popup->list(), &CContactPopupList::moreRowsWanted, this, [this, popup] {
            if (m_Popup == popup)
                requestAllRows();
        });
        popup->setFilter(filter, collection, std::move(rows));
        if (popup->itemCount() == 0) {
            closeDropDownList();
            return;
        }
        mPopupShown = true;
        m_receiver->expect(m_requestedText, true);
        qApp->installEventFilter(&m_field);
        popup->showPopup();
        Q_EMIT m_field.completionsShown(filter);
        return;
    }
    if (!collection || collection->totalCount() <= CContactTokenField::kRefreshLimit) {
        m_Popup->applyFilter(filter, collection, std::move(rows));
        if (m_Popup->itemCount() > 0)
            Q_EMIT m_field.completionsShown(filter);
    }
    if (m_Popup->itemCount() == 0)
        closeDropDownList();
}

void CContactTokenCompletion::closeDropDownList()
{
    if (mPopupShown)
        qApp->removeEventFilter(&m_field);
    mPopupShown = false;
    // An answer still on its way opens no list again.
    ++m_filterGeneration;
    m_receiver->expect(QString(), false);
    if (CContactPopup* popup = m_Popup) {
        m_Popup = nullptr;
        popup->closePopup();
        popup->deleteLater();
    }
}
