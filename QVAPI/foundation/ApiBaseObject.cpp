/*
 * Switches a child between holding its parent strongly and only weakly; parent() reads the weak
 * link either way.
 */
#include "QVAPI/foundation/ApiBaseObject.h"

CApiBaseObject::~CApiBaseObject() = default;

void CApiBaseObject::setParent(const std::shared_ptr<CApiObject>& parent)
{
    m_pRetainedParent = parent;
    m_pParent = parent;
}

void CApiBaseObject::setOwningParent(const std::weak_ptr<CApiObject>& parent)
{
    m_pRetainedParent.reset();
    m_pParent = parent;
}
