/*
 * Shows the body and the attachments of one mail item and carries the user's changes to both. load
 * fills the two views; later, files, text modules and deletions pass through the pane and end in
 * changed(), which calls the owner's onModified. The body and the list call back into the pane, so
 * the destructor unhooks them before the members go. A watch on the application's focus switches
 * the formatting on and off as the focus enters and leaves the body.
 */
#include "Client/Calendar/EditorBodyPane.h"

#include "Client/Calendar/AppointmentBody.h"
#include "Client/ClientContentViews/AttachmentListView.h"
#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/Composer/ComposerAttachments.h"
#include "Client/Composer/ComposerFormattingBar.h"
#include "Client/Dialogs/DialogAttachments.h"
#include "QVAPI/items/ApiAttachment.h"
#include "QVAPI/items/ApiMailItem.h"
#include "QVAPI/items/ItemBody.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>

// What the attachment list reports: the attachments the user opens, saves or deletes. Open and Save
// take the roads of the composer and the attachments dialog.
class CEditorBodyPane::AttachmentActions : public CMessageEditActions
{
public:
    explicit AttachmentActions(CEditorBodyPane& pane) : m_pane(pane) {}
    void onAttachmentsOpen(const Attachments& attachments) override
    {
        // Only the first of the reported attachments is opened. Without a loaded item there is no
        // account to open it with, so nothing happens.
        if (!attachments.empty() && m_pane.m_item)
            CDialogAttachments::openAttachment(m_pane.window(), m_pane.m_item->account(), attachments.front());
    }
    void onAttachmentsSave(const Attachments& attachments) override
    {
        if (!attachments.empty() && m_pane.m_item)
            CDialogAttachments::saveAttachments(m_pane.window(), m_pane.m_item->account(), attachments);
    }
    void onAttachmentsDelete(const Attachments& attachments) override
    {
        if (!m_pane.m_item)
            return;
        // The attachments are removed through the item first and from the view second;
        // showListIfAny then hides the list if that was the last one.
        const CApiAttachmentsPtr list = m_pane.m_item->copyAttachments();
        for (const auto& a : attachments)
            list->remove(a);
        m_pane.m_AttachmentList->deleteAttachments(attachments);
        m_pane.showListIfAny();
        m_pane.changed();
    }

private:
    // Stays valid because the pane owns this object.
    CEditorBodyPane& m_pane;
};

CEditorBodyPane::CEditorBodyPane(const QString& listName, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("bodyBorder"));
    setFrameShape(QFrame::Box);
    // The selector by object name keeps the border on this frame; a plain rule would pass down to
    // the child widgets as well.
    setStyleSheet(QStringLiteral("#bodyBorder { border: 1px solid rgb(170, 170, 170); }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_SplitView = new QSplitter(Qt::Vertical, this);
    m_Body = IAppointmentBody::create(m_SplitView);
    m_SplitView->addWidget(m_Body->widget());
    m_AttachmentList = CBaseTableView::create<CAttachmentListView>(m_SplitView);
    m_AttachmentList->setObjectName(listName);
    m_AttachmentActions = std::make_unique<AttachmentActions>(*this);
    // The list gets a bare pointer, while the pane keeps the ownership.
    m_AttachmentList->setMessageEditDelegate(m_AttachmentActions.get());
    m_SplitView->addWidget(m_AttachmentList->scrollView());
    m_AttachmentList->scrollView()->hide();
    layout->addWidget(m_SplitView);
    m_Body->onChanged = [this] { changed(); };
    m_Body->onFilesDropped = [this](const QStringList& files) { addAttachmentFiles(files); };
}

CEditorBodyPane::~CEditorBodyPane()
{
    // The body and the list outlive the members during the children's deletion.
    disconnect(m_focusWatch);
    m_AttachmentList->setMessageEditDelegate(nullptr);
    m_Body->onChanged = nullptr;
    m_Body->onFilesDropped = nullptr;
}

CEditorBodyPane::TextModuleDialog& CEditorBodyPane::textModuleDialog()
{
    // One dialog for the whole program, handed out by reference so that it can be assigned; it is
    // empty until then.
    static TextModuleDialog installed;
    return installed;
}

void CEditorBodyPane::changed()
{
    if (onModified)
        onModified();
}

void CEditorBodyPane::showListIfAny() { m_AttachmentList->scrollView()->setVisible(m_AttachmentList->count() > 0); }

void CEditorBodyPane::load(const std::shared_ptr<CApiMailItem>& item)
{
    // The item may be null: the body is then loaded with empty text of type 2 and the list is
    // emptied.
    m_item = item;
    int32_t textType = 2;
    QString plain, html;
    if (const std::shared_ptr<CApiFormattedText> body = item ? item->formattedText() : nullptr) {
        // Type 1 is kept and every other value is treated as 2, so the body sees just these two.
        textType = body->textType() == 1 ? 1 : 2;
        body->getPlainText(plain);
        body->getHtmlText(html);
    }
    m_Body->load(textType, plain, html);
    CMessageEditActions::Attachments list;
    // A new item has no list yet; a stored one's was read by the worker that loaded the item.
    if (item && item->attachments())
        if (const CApiAttachmentsPtr attachments = item->copyAttachments())
            for (int32_t i = 0, n = attachments->getCount(); i < n; ++i)
                if (CApiAttachmentPtr a = attachments->copyItemAtIndex(i))
                    list.push_back(a);
    m_AttachmentList->setAttachments(list, CAttachmentListView::FillWithoutInline);
    showListIfAny();
    // Comes after the filling, so that loading does not count as a change by the user.
    m_AttachmentList->setIsModified(false);
    showFormattingBar();
}

void CEditorBodyPane::useFormattingBar(CComposerFormattingBar* bar, QWidget* editor)
{
    m_bar = bar;
    // showFormattingBar reads this result, so the bar has to be attached before it is called.
    m_barAttached = m_Body->attachFormattingBar(bar);
    setFormattingEnabled(false);
    showFormattingBar();
    // The focus on the body turns the formatting on, on another view of the editor off; the bar's
    // own pop-ups leave it as it is.
    const QPointer<QWidget> watched(editor);
    // The focus is null when the application loses it, and that leaves the formatting alone.
    // isAncestorOf does not look across window borders, so a focus in a separate pop-up window or
    // another editor changes nothing either.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this, watched](QWidget*, QWidget* now) {
        if (!now || !watched || !watched->isAncestorOf(now) || (m_bar && m_bar->isAncestorOf(now)))
            return;
        const bool inBody = m_Body->hasFocusWithin();
        // Acts on a real change only, so moving the focus within the body does not switch the
        // buttons again.
        if (inBody != m_formatting)
            setFormattingEnabled(inBody);
    });
}

void CEditorBodyPane::setFormattingEnabled(bool on)
{
    m_formatting = on;
    if (m_bar)
        m_bar->enableFormattingButtons(on);
    m_Body->setFormattingEnabled(on);
}

void CEditorBodyPane::showFormattingBar()
{
    if (m_bar)
        m_bar->setVisible(m_barAttached && m_Body->isFormatHtml());
}

void CEditorBodyPane::addAttachmentFiles(const QStringList& files)
{
    if (!m_item || files.isEmpty())
        return;
    // The plan depends on the number of files already listed and on the body's format. A refused
    // drop leaves the item and the views as they were.
    const AttachmentDrop drop = planAttachmentDrop(int(m_AttachmentList->count()), files, m_Body->isFormatHtml(), this);
    if (!drop.accepted)
        return;
    QStringList listed = drop.attachments;
    // A picture the body cannot show goes into the list instead.
    if (drop.inlinePicture && !m_Body->insertImage(*drop.inlinePicture))
        listed.prepend(*drop.inlinePicture);
    const CApiAttachmentsPtr attachments = m_item->copyAttachments();
    for (const QString& file : listed)
        if (CApiAttachmentPtr a = attachments->newAddWithPath(file, QString()))
            m_AttachmentList->addItem(a);
    showListIfAny();
    changed();
}

void CEditorBodyPane::chooseAttachments()
{
    const QPointer<CEditorBodyPane> self(this);
    auto* panel = new QFileDialog(this);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and the choice arrives later through this signal; the panel deletes
    // itself when it closes.
    connect(panel, &QFileDialog::filesSelected, this, [self](const QStringList& files) {
        if (self)
            self->addAttachmentFiles(files);
    });
    panel->open();
}

bool CEditorBodyPane::openTextModules()
{
    const TextModuleDialog& dialog = textModuleDialog();
    if (!dialog)
        return false;
    const QPointer<CEditorBodyPane> self(this);
    // The dialog may hand back its text after the pane is gone; the guarded pointer then turns the
    // call into nothing.
    dialog(window(), [self](const QString& text, bool html) {
        if (self)
            self->insertTextModule(text, html);
    });
    return true;
}

void CEditorBodyPane::insertTextModule(const QString& text, bool html)
{
    if (text.isEmpty())
        return;
    const bool bodyHtml = m_Body->isFormatHtml();
    if (html == bodyHtml)
        m_Body->insertText(text, html);
    else if (bodyHtml)
        m_Body->insertText(text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")), true);
    else
        m_Body->insertText(text, true);
    changed();
}
