#pragma once
// One folder the news loader reads: the user's feeds folder (no source of its own: its items find
// their source by the feed title) or the folder of a folder source.
#include "Client/ClientContentViews/MessageGridItem.h"

#include <memory>

class CRSSSource;

class CRSSSourceArchive
{
public:
    CRSSSourceArchive(std::shared_ptr<CArchiveDescriptor> descriptor, bool isArchive)
        : m_pDescriptor(std::move(descriptor)), m_fIsArchive(isArchive)
    {
    }

    std::shared_ptr<CArchiveDescriptor> descriptor() const { return m_pDescriptor; }
    void setDescriptor(std::shared_ptr<CArchiveDescriptor> descriptor) { m_pDescriptor = std::move(descriptor); }
    // The folder source the folder belongs to; null for the feeds folder.
    std::shared_ptr<CRSSSource> source() const { return m_pSource; }
    void setSource(std::shared_ptr<CRSSSource> source) { m_pSource = std::move(source); }
    // False for the feeds folder, true for a folder source's folder.
    bool isArchive() const { return m_fIsArchive; }
    void setIsArchive(bool on) { m_fIsArchive = on; }

private:
    std::shared_ptr<CArchiveDescriptor> m_pDescriptor;
    std::shared_ptr<CRSSSource> m_pSource;
    bool m_fIsArchive = false;
};
