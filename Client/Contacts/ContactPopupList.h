#pragma once
// The list of the completion pop-up: one row per contact address of a completion result, sorted by
// name and address, without repeated entries, then by the contact's priority (address books in
// folder order, the server's users after them). Each row shows the contact's picture, name and
// address; pictures are asked of the contact engine for rows that are drawn, once per contact.
#include "Client/Contacts/ContactCollections.h"
#include "Client/CustomControls/BaseTableView.h"

#include <QHash>
#include <QImage>

#include <memory>
#include <vector>

class CApiContactManager;
class ContactAnswerPost;

Q_DECLARE_METATYPE(CApiContactElementPtr)

// The rows of a completion result in the order the list shows them; made on any thread.
struct ContactPopupRows
{
    std::vector<CApiContactElementPtr> elements;
    bool imagesPresent = false;  // an element has a stored picture
};
ContactPopupRows PrepareContactPopupRows(const CApiContactElementCollection& collection);

class CContactPopupList : public CBaseTableView
{
    Q_OBJECT
public:
    static constexpr int kContactRowHeight = 35;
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
    int getHeightOfRow(int row) const;
    // The rows' heights added up.
    int getTotalHeight() const;
    bool imagesPresent() const { return m_fImagesPresent; }
    CApiContactElementPtr elementAt(int row) const;

    // For the cells: the contact's picture (null while it is asked for), asking for it the first
    // time. Sets the picture flag of the list.
    QImage pictureFor(const CApiContactElementPtr& element);
    // A picture answer of the engine, on the GUI thread.
    void imageDataAvailable(const std::optional<QByteArray>& data, const std::any& param);

protected:
    void initializeList() override;

private:
    class ImageReceiver;

    const QImage& defaultPicture();

    std::shared_ptr<CApiContactManager> m_pManager;
    bool m_fImagesPresent = false;
    int m_otherRows = 0;  // rows that are not contacts (their heights are set one by one)
    QHash<int32_t, QImage> m_pictures;  // by contact, for the list's life
    QImage m_defaultPicture;
    std::shared_ptr<ContactAnswerPost> m_post;
    std::shared_ptr<ImageReceiver> m_receiver;
};
