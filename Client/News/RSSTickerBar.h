#pragma once
// The ticker's item list: one column of item titles with a picture each (the feed's icon, or the
// symbol of the record's document type), read items in grey. Return opens the selected item as a
// click does. An empty list says so in words.
//
// Pieces of the tab strip: `CRSSTickerBarTab`, the parameter object behind one tab, which draws its
// source's picture.
#include "Client/CustomControls/TabSegmentElement.h"
#include "Client/News/RSSItem.h"

#include <QAbstractListModel>
#include <QListView>

class CRSSSource;

class CRSSTickerBarModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QList<RSSItemPtr>& items() const { return m_items; }
    void setItems(QList<RSSItemPtr> items);
    void removeItemAt(int row);
    // Redraws every row (read marks and titles may have changed).
    void reloadData();

private:
    QList<RSSItemPtr> m_items;
};

class CRSSTickerBar : public QListView
{
    Q_OBJECT
public:
    explicit CRSSTickerBar(QWidget* parent = nullptr);

    CRSSTickerBarModel* itemModel() const { return m_model; }
    int itemCount() const { return m_model->rowCount(); }
    RSSItemPtr copyItemAtIndex(int row) const;
    int selectedRow() const;
    // The text an empty list shows.
    static QString emptyText();

Q_SIGNALS:
    // A click on a row or Return on the selected one.
    void itemChosen();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CRSSTickerBarModel* m_model;
};

class CRSSTickerBarTab : public CTabSegmentViewDrawObject
{
public:
    QString strFeedName() const { return m_strFeedName; }
    void setStrFeedName(const QString& name) { m_strFeedName = name; }
    QString strText() const { return m_strText; }
    void setStrText(const QString& text) { m_strText = text; }
    int32_t order() const { return m_nOrder; }
    void setOrder(int32_t order) { m_nOrder = order; }
    bool plusButton() const { return m_fPlusButton; }
    void setPlusButton(bool on) { m_fPlusButton = on; }
    std::shared_ptr<CRSSSource> source() const { return m_oSource; }
    void setSource(std::shared_ptr<CRSSSource> source) { m_oSource = std::move(source); }

    void drawImage(QPainter& painter, const QRectF& rect) override;
    QSizeF imageSize() const override;
    bool hasImage() const override;
    QMenu* menu() override { return nullptr; }

private:
    // The source's tab picture, else its icon; null without either.
    QImage picture() const;

    QString m_strFeedName;
    QString m_strText;
    int32_t m_nOrder = 0;
    bool m_fPlusButton = false;
    std::shared_ptr<CRSSSource> m_oSource;
};
