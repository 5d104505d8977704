#pragma once
// The list of the completion pop-up: one row per contact address of a completion result, sorted by
// name and address, without repeated entries, then by the contact's priority (address books in
// folder order, the server's users after them). Each row shows the contact's picture, name and
// address; pictures are asked of the contact engine for rows that are drawn, once per contact.
#include "Client/Contacts/ContactCollections.h"
#include "Client/CustomControls/BaseTableView.h"

#include <QHash>
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CApiContactManager;
class ContactAnswerPost;

Q_DECLARE_METATYPE(CApiContactElementPtr)

// The rows of a completion result in the order the list shows them; made on any thread.
struct ContactPopupRows
{
    std::vector<CApiContactElementPtr> elements;
    bool imagesPresent = false;  // an element has a stored picture
    // False for the first rows of a large result, which all its rows follow.
    bool complete = true;
};

// Orders a completion result for the list: by priority, then name and address without regard to
// case, an element whose name and address an earlier one has left out. A large result gives its first
// rows before the whole order is known (a one-letter completion brings thousands of elements, of which
// the list shows about a dozen).
class ContactPopupOrder
{
public:
    explicit ContactPopupOrder(const CApiContactElementCollection& collection);
    size_t elementCount() const { return m_elements.size(); }
    // At least `count` rows from the top (all rows, complete, when the result has no more).
    ContactPopupRows firstRows(size_t count);
    ContactPopupRows allRows();

private:
    struct Row
    {
        uint64_t head;  // the first four folded characters of the key
        int32_t priority;
        uint32_t index;
    };
    // The folded name, a NUL and the folded address of the row's element, folded when first needed.
    std::u16string_view key(const Row& row) const;
    void foldKey(const Row& row);
    bool before(const Row& a, const Row& b) const;
    // The rows in order, each name and address once.
    ContactPopupRows rowsOf(const std::vector<Row>& sorted, bool complete) const;

    std::vector<CApiContactElementPtr> m_elements;
    std::u16string m_keys;
    std::vector<std::pair<uint32_t, uint32_t>> m_keyAt;  // by element: offset and length in m_keys
    std::vector<Row> m_rows;
    bool m_imagesPresent = false;
};

inline ContactPopupRows PrepareContactPopupRows(const CApiContactElementCollection& collection)
{
    return ContactPopupOrder(collection).allRows();
}

class CContactPopupList : public CBaseTableView
{
    Q_OBJECT
public:
    static constexpr int kContactRowHeight = 35;  // the least; a larger font asks more (`contactRowHeight`)
    static constexpr int kSeparatorRowHeight = 3;
    static constexpr int kOtherRowHeight = 20;
    static constexpr int kWidth = 300;
    // The cell of the 32-pixel sheet that stands for a contact without picture.
    static constexpr uint32_t kDefaultPicture = 37;
    static constexpr int kPictureSize = 32;

    explicit CContactPopupList(QWidget* parent = nullptr);
    ~CContactPopupList() override;

    void setContactManager(const std::shared_ptr<CApiContactManager>& manager) { m_pManager = manager; }
    const std::shared_ptr<CApiContactManager>& contactManager() const { return m_pManager; }

    // Takes the rows (prepared from the collection, or prepared here when not given).
    void setElementCollection(const CApiContactElementCollectionPtr& collection,
                              std::shared_ptr<const ContactPopupRows> rows = nullptr);
    // Whether the list shows the first rows of the collection only.
    bool showsFirstRowsOf(const CApiContactElementCollectionPtr& collection) const
    {
        return m_partial && collection && m_collection
               && (collection == m_collection || collection->getFilter() == m_collection->getFilter());
    }
    // All rows of the answer whose first rows are shown (the whole answer, or the same collection);
    // the selection stays on its row.
    void completeRows(const ContactPopupRows& rows, const CApiContactElementCollectionPtr& collection = nullptr);
    // A contact's row is 35 high, a separator (no item) 3, any other item 20; the list holds contacts.
    int getHeightOfRow(int row) const;
    // A contact's row: name and address one below the other in the list's font.
    int contactRowHeight() const;
    // The rows' heights added up.
    int getTotalHeight() const;
    bool imagesPresent() const { return m_fImagesPresent; }
    CApiContactElementPtr elementAt(int row) const;

    // For the cells: the contact's picture (null while it is asked for), asking for it the first
    // time. Sets the picture flag of the list.
    QImage pictureFor(const CApiContactElementPtr& element);
    // A picture answer of the engine, on the GUI thread.
    void imageDataAvailable(const std::optional<QByteArray>& data, const std::any& param);

Q_SIGNALS:
    // The list of first rows was scrolled near its end: the rest is wanted (once per collection).
    void moreRowsWanted();

protected:
    void initializeList() override;

private:
    class ImageReceiver;

    const QImage& defaultPicture();

    std::shared_ptr<CApiContactManager> m_pManager;
    CApiContactElementCollectionPtr m_collection;
    bool m_partial = false;
    bool m_moreWanted = false;
    bool m_fImagesPresent = false;
    QHash<int32_t, QImage> m_pictures;  // by contact, for the list's life
    QImage m_defaultPicture;
    std::shared_ptr<ContactAnswerPost> m_post;
    std::shared_ptr<ImageReceiver> m_receiver;
};
