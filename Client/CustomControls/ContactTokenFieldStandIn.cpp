/*
 * Keeps the recipients as nothing but the text of a line edit. Reading splits that text afresh;
 * adding splits it, changes the list and writes the whole line back joined with "; ", so commas
 * the user typed become semicolons. Keys with a command go to the installed handler before the
 * line edit sees them.
 */
#include "Client/CustomControls/ContactTokenFieldStandIn.h"

#include "QVAPI/items/AddressList.h"
#include "QVAPI/items/ApiAddress.h"

#include <QKeyEvent>
#include <QRegularExpression>

namespace {

const QRegularExpression kSeparators(QStringLiteral("[;,\\n]"));

// The text a token shows for an address.
QString addressText(const CApiAddress& address)
{
    return address.emailAddress().isEmpty() ? address.displayName() : address.emailAddress();
}

}  // namespace

CContactTokenFieldStandIn::CContactTokenFieldStandIn(QWidget* parent) : QLineEdit(parent)
{
    // textEdited comes only from the user's edits, not from setText, so the operations below stay
    // silent. The handler is looked up at each edit and may be installed later.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (m_EditHandler)
            m_EditHandler();
    });
}

QStringList CContactTokenFieldStandIn::split(const QString& text)
{
    QStringList pieces;
    // Doubled or trailing separators leave no empty recipients: "a; , b;" gives "a" and "b".
    for (const QString& piece : text.split(kSeparators)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            pieces.append(trimmed);
    }
    return pieces;
}

void CContactTokenFieldStandIn::setRecipients(const QStringList& list)
{
    setText(list.join(QStringLiteral("; ")));
}

void CContactTokenFieldStandIn::addContactsFromString(const QString& text)
{
    clear();
    setText(text);
}

void CContactTokenFieldStandIn::addContactsFromAddress(const std::shared_ptr<CApiAddress>& address, bool isSMS)
{
    if (!address)
        return;
    QString entry = addressText(*address);
    // The prefix test is case-sensitive.
    if (isSMS && !entry.startsWith(QLatin1String("sms:")))
        entry.prepend(QStringLiteral("sms:"));
    setRecipients(recipients() << entry);
}

void CContactTokenFieldStandIn::addContactsFromAddresses(const CApiAddresses& addresses, CApiMessageItem*, uint32_t,
                                                         uint32_t index, bool)
{
    QStringList list = recipients();
    // An index equal to the count already appends. Advancing the position after each insertion
    // keeps the given order: x and y at index 1 of "a; b" give "a; x; y; b". Elements without an
    // address take no position.
    qsizetype at = index < uint32_t(list.size()) ? qsizetype(index) : list.size();
    for (const CApiAddressElement& element : addresses.arrAddresses())
        if (element.address)
            list.insert(at++, addressText(*element.address));
    setRecipients(list);
}

void CContactTokenFieldStandIn::getContacts(CApiAddresses& list, bool)
{
    for (const QString& piece : recipients())
        list.addByObject(piece, piece, -1);
}

void CContactTokenFieldStandIn::addUnresolvedAddresses(CApiAddresses& list, const QString& text, int32_t*)
{
    for (const QString& piece : split(text))
        list.addByObject(piece, piece, -1);
}

void CContactTokenFieldStandIn::replaceCurrentEditWithString(const QString& text)
{
    if (!hasFocus())
        setFocus();
    const QString current = this->text();
    // Without a separator lastIndexOf gives -1, so the cut is 0 and the whole text is replaced.
    // For "a; bo" the cut is 2, and "bob" makes it "a; bob".
    const qsizetype cut = current.lastIndexOf(kSeparators) + 1;
    QString kept = current.left(cut);
    if (cut > 0)
        kept += QLatin1Char(' ');
    setText(kept + text);
}

bool CContactTokenFieldStandIn::handleCommand(const QString& command)
{
    if (command == QLatin1String("cancelOperation:") && m_CloseOnEscape && window())
        window()->close();
    return false;
}

void CContactTokenFieldStandIn::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is masked out because arrow keys can carry it, on macOS even the ordinary
    // ones. With another modifier, such as Shift+Delete, the key has no command and stays with the
    // line edit.
    const QString command = event->modifiers() & ~Qt::KeypadModifier ? QString() : TokenFieldCommandForKey(event->key());
    if (!command.isEmpty()) {
        // A command the handler declines falls through, so Delete still deletes in the line edit.
        if (m_Handler && m_Handler(command)) {
            event->accept();
            return;
        }
        // Escape is the field's own, as a text view's: it reaches no window behind the field.
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
