#pragma once
// The link from an object of the server API layer to the object it belongs to: an item to its
// archive, options and attachments to their item, the user to its account.
#include <memory>

// The common root of the objects that can be a parent (archives, the account, items and the objects
// that belong to items), so that a parent can be asked what it is.
class CApiObject
{
public:
    virtual ~CApiObject() = default;
};

class CApiBaseObject : public CApiObject, public std::enable_shared_from_this<CApiBaseObject>
{
public:
    CApiBaseObject() = default;
    explicit CApiBaseObject(const std::shared_ptr<CApiObject>& parent) { setParent(parent); }
    // A copy has the same parent, held the same way.
    CApiBaseObject(const CApiBaseObject&) = default;
    CApiBaseObject& operator=(const CApiBaseObject&) = default;
    ~CApiBaseObject() override;

    std::shared_ptr<CApiObject> parent() const { return m_pParent.lock(); }
    // Keeps the parent alive as long as this object has it.
    void setParent(const std::shared_ptr<CApiObject>& parent);
    // For a parent that owns this object (the account and its user, an item and its options): the
    // link does not keep the parent alive, so that the two do not keep each other.
    void setOwningParent(const std::weak_ptr<CApiObject>& parent);

    // The parent when it is of that class; null otherwise.
    template <class T>
    std::shared_ptr<T> parentAs() const
    {
        return std::dynamic_pointer_cast<T>(parent());
    }

private:
    std::weak_ptr<CApiObject> m_pParent;
    std::shared_ptr<CApiObject> m_pRetainedParent;  // set unless the parent owns this object
};
