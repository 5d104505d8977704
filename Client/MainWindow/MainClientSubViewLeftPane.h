#pragma once
// The left area of the main window: one split view with a horizontal divider holding the news
// ticker and the navigator (in the order the user chose), filling the area.
#include <QList>
#include <QWidget>

class CHorizontalSplitView;
class ISplitViewDelegate;

class CMainClientSubViewLeftPane : public QWidget
{
    Q_OBJECT
public:
    explicit CMainClientSubViewLeftPane(QWidget* parent = nullptr);

    CHorizontalSplitView* splitView() const { return m_split; }
    void addSubview(QWidget* view);
    void setSubviews(const QList<QWidget*>& views);
    QList<QWidget*> subviews() const;
    void setDelegate(ISplitViewDelegate* delegate);
    void loadLayoutWithName(const QString& name);
    void storeLayoutWithName(const QString& name);
    void adjustSubviews();
    void resetFrame();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CHorizontalSplitView* m_split;
};
