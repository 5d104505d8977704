#pragma once
// The base of the invitation, notification and task headers: a form of rows, a label column at the
// left and value fields that follow the header's width.
#include "Client/ClientContentViews/MessagePreviewDetailView.h"

#include <vector>

class CMessagePreviewFormDetailView : public CMessagePreviewDetailView
{
    Q_OBJECT
public:
    CMessagePreviewFormDetailView(int height, QWidget* parent = nullptr);

    // The text of a value field.
    QString textOf(int tag) const;
    // Only redraws: each of these headers shows the one item of its window.
    void clearContent() { update(); }

    static QColor separatorColor() { return QColor::fromRgbF(0.75f, 0.75f, 0.75f); }

protected:
    enum class Follow { Stay, Grow, KeepRight };
    // A row label of the string table.
    void addRowLabel(int x, int below, int width, const char* key);
    // An empty, selectable value field.
    void addValue(int tag, const QRect& frame, Follow follow, Qt::Alignment alignment = Qt::AlignLeft);
    void addSeparator(int tag, int below);
    void setValue(int tag, const QString& text);
    // Sets a right-aligned field's text and widens it to the left when the text is longer than
    // its field.
    void setRightAlignedValue(int tag, const QString& text);

    void resizeEvent(QResizeEvent* event) override;

private:
    struct Follower
    {
        QWidget* widget;
        QRect frame;
        int headerWidth;
        Follow follow;
        int widen = 0;  // a right-aligned field widened to the left for its text
    };
    void follow(QWidget* widget, Follow how);
    // Places the fields that follow the width for the header's width now (also while it is hidden,
    // when Qt holds its resize event back).
    void layoutFollowers();
    std::vector<Follower> m_followers;
};
