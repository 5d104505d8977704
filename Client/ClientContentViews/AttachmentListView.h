#pragma once
// The table of an item's attachments under the reading pane's content, in the composer and in the
// attachments dialog: icon and name, date, time, size and description of each. A double click opens
// the selected attachments and the context menu offers open, save, delete (where the owner allows
// it) and properties; the list itself does none of these, it hands the chosen attachments to its
// owner (CMessageEditActions). The table is its own scroll area.
#include "Client/ClientContentViews/MessageEditActions.h"
#include "Client/CustomControls/BaseTableView.h"

#include <QIcon>
#include <QMetaType>
#include <QString>

#include <memory>
#include <set>
#include <vector>

class CApiAttachment;
class QMenu;

// One row: the texts of the five columns, the icon, and the attachment it stands for.
class CAttachmentListItem
{
public:
    // Only an attachment makes a row with texts; null leaves the row empty.
    void initializeWithAttachment(const std::shared_ptr<CApiAttachment>& attachment);
    // Takes the texts again from the attachment.
    void refreshStrings();

    const QString& strName() const { return m_strName; }
    const QString& strDate() const { return m_strDate; }
    const QString& strTime() const { return m_strTime; }
    const QString& strSize() const { return m_strSize; }
    const QString& strDesc() const { return m_strDesc; }
    const QIcon& image() const { return m_pImage; }
    void setImage(const QIcon& image) { m_pImage = image; }
    const std::shared_ptr<CApiAttachment>& objectValue() const { return m_pObjectValue; }
    void setObjectValue(const std::shared_ptr<CApiAttachment>& attachment) { m_pObjectValue = attachment; }

    // The icon of a file name's type: the text after its last "." (none without one).
    static QIcon iconForFileName(const QString& name);

private:
    QString m_strName;
    QString m_strDate;
    QString m_strTime;
    QString m_strSize;
    QString m_strDesc;
    QIcon m_pImage;
    std::shared_ptr<CApiAttachment> m_pObjectValue;
};

using AttachmentListItemPtr = std::shared_ptr<CAttachmentListItem>;
Q_DECLARE_METATYPE(AttachmentListItemPtr)

class CAttachmentListView : public CBaseTableView
{
    Q_OBJECT
public:
    using Attachments = CMessageEditActions::Attachments;

    // Columns, in order.
    enum Column : int { ColumnName, ColumnDate, ColumnTime, ColumnSize, ColumnDesc, ColumnCount };
    // Tags of the context menu's entries.
    enum MenuTag : int { MenuDelete = 1, MenuSave = 2, MenuProperties = 3, MenuOpen = 4 };
    // Under the reading pane's content the list takes half the content's height, at most this.
    static constexpr int kMaxPaneHeight = 200;
    static int heightForContent(int contentHeight);

    // Made through CBaseTableView::create<CAttachmentListView>(parent).
    explicit CAttachmentListView(QWidget* parent = nullptr);

    // The area the list scrolls in, to be placed by the owner: the list itself.
    QWidget* scrollView() { return this; }

    // Which attachments setAttachments lists.
    enum FillMode : int { FillAll = 1, FillWithoutInline = 2 };
    // An attachment with this flag is a part of the body (an inline picture).
    static constexpr int32_t kInlineFlag = 0x08;
    // Fills the list anew from the item's attachments: with FillWithoutInline the inline parts stay
    // out. A listed attachment loses its inline flag. The list counts as unmodified afterwards.
    void setAttachments(const Attachments& attachments, FillMode mode);

    // Appends a row for the attachment (null: nothing) and marks the list modified.
    void addItem(const std::shared_ptr<CApiAttachment>& attachment);
    // The attachments of all rows, in row order.
    void getAttachments(Attachments& out) const;
    // The attachments of the rows, in ascending order, up to the first index that is no row.
    void getAttachments(Attachments& out, const std::set<uint32_t>& indexes) const;
    // Rows whose attachment is among these take their texts again; the list counts as modified.
    void updateAttachments(const Attachments& attachments);
    // Removes the rows of these attachments; the list counts as modified.
    void deleteAttachments(const Attachments& attachments);
    uint32_t count() const { return itemCount(); }
    AttachmentListItemPtr rowAt(uint32_t index) const;

    bool isModified() const { return m_Modified; }
    void setIsModified(bool modified) { m_Modified = modified; }
    bool deleteFromMenu() const { return mDeleteFromMenu; }
    void setDeleteFromMenu(bool on) { mDeleteFromMenu = on; }
    // Not owned: the owner clears it before it goes.
    CMessageEditActions* messageEditDelegate() const { return m_MessageEditDelegate; }
    void setMessageEditDelegate(CMessageEditActions* delegate) { m_MessageEditDelegate = delegate; }

    // The context menu for the selected rows; null without a selected row with an attachment.
    std::unique_ptr<QMenu> menuForEvent();
    // A menu entry chosen: its tag names the owner's operation, its represented object holds the
    // attachments.
    void onMenuItem(QAction* item);
    // The double click: the selected rows' attachments are opened.
    void openAttachment();

protected:
    void initializeList() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Typing does not select rows by their names.
    void keyboardSearch(const QString&) override {}

private:
    CMessageEditActions* m_MessageEditDelegate = nullptr;
    bool m_Modified = false;
    bool mDeleteFromMenu = true;
};

Q_DECLARE_METATYPE(CMessageEditActions::Attachments)
