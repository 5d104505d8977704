#pragma once
// The completion of a recipient token field: the typed text goes to the contact engine as a filter
// while it changes, and the matching contacts are shown in the pop-up under the field. The engine
// answers on its worker thread; every answer is taken over on the GUI thread, and one that no longer
// fits the typed text is dropped. The receiver of the engine's answers hands resolved addresses on to
// the field.
#include "Client/Contacts/ContactCollections.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class CContactPopup;
class CContactTokenField;
class ContactAnswerPost;
class QEvent;
struct ContactPopupRows;

class CContactTokenCompletion : public QObject
{
    Q_OBJECT
public:
    explicit CContactTokenCompletion(CContactTokenField& field);
    ~CContactTokenCompletion() override;

    // The receiver of the engine's answers to the field.
    std::shared_ptr<IContactManagerCallback> receiver() const;

    // The typed text as last seen, without blanks at its ends.
    const QString& currentEdit() const { return m_strCurrentEdit; }
    // Takes the field's typed text as the text to complete; answers for earlier text are dropped.
    void takeCurrentEdit();
    // Asks the engine for the first rows of the typed text; closes the pop-up when there is none.
    void requestFilter();

    // Opens the pop-up with the collection, or refreshes the open one with a collection of at most
    // kRefreshLimit entries; closes it when it is left without rows.
    void showDropDownList(const CApiContactElementCollectionPtr& collection, const QString& filter,
                          std::shared_ptr<const ContactPopupRows> rows = nullptr);
    void closeDropDownList();
    CContactPopup* popup() const { return m_Popup; }
    bool isPopupShown() const { return mPopupShown; }

    // The engine's answer, taken over on the GUI thread.
    void filterResult(const CApiContactElementCollectionPtr& collection, std::shared_ptr<const ContactPopupRows> rows);

    // A click outside the open pop-up (seen by the field's filter of the program's events) ends the
    // completion and goes nowhere: whether it was one.
    bool outsideClick(QObject* watched, QEvent* event);

private:
    class Receiver;

    // The whole answer for the list that shows the first rows of the requested text.
    void requestAllRows();

    CContactTokenField& m_field;
    QPointer<CContactPopup> m_Popup;
    QString m_strCurrentEdit = QStringLiteral("");
    bool mPopupShown = false;

    // Every change of the typed text counts; an answer is taken only for the latest request when no
    // change came after it.
    uint64_t m_filterGeneration = 0;
    uint64_t m_requestGeneration = 0;
    QString m_requestedText;
    std::shared_ptr<ContactAnswerPost> m_post;
    std::shared_ptr<Receiver> m_receiver;
};
