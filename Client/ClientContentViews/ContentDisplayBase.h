#pragma once
// The base of every content view of the reading pane and the composer (text, fax pages, voice,
// contact card): an editing mode, a number its owner gives it, and hooks for when it is shown in or
// taken out of a pane.
#include <QWidget>

#include <cstdint>

class CContentDisplayBase : public QWidget
{
    Q_OBJECT
public:
    explicit CContentDisplayBase(QWidget* parent = nullptr);

    bool isEditingMode() const { return m_editingMode; }
    virtual void setEditingMode(bool editing) { m_editingMode = editing; }
    int32_t tag() const { return m_tag; }
    void setTag(int32_t tag) { m_tag = tag; }

    virtual void clearContent() {}
    virtual void willDisplayContent() {}
    virtual void willLeaveContent() {}

protected:
    bool event(QEvent* event) override;

private:
    bool m_editingMode = false;
    int32_t m_tag = 0;
    bool m_inPane = false;
};
