#pragma once
// A plain reading pane until the reading pane of its own comes: it shows the selected item's subject,
// sender and plain text, read through the item model on a worker of its own, so that the road from a
// selected row to the shown mail stands end to end.
#include "Client/MainWindow/MainViewPanes.h"

#include <QThreadPool>
#include <QWidget>

#include <optional>

class CContentDisplayBase;
class QLabel;
class QPlainTextEdit;

class CMessageViewPreviewStandIn : public QWidget, public IMessageViewPreview
{
    Q_OBJECT
public:
    // What the pane shows of an item.
    struct Shown
    {
        QString subject;
        QString sender;
        QString text;
    };

    explicit CMessageViewPreviewStandIn(QWidget* parent = nullptr);
    ~CMessageViewPreviewStandIn() override;

    QWidget* widget() override { return this; }
    void setViewType(uint32_t type) override { m_viewType = type; }
    void startPreview(const TSendRec& record, const QString& archive, const std::shared_ptr<CApiAccount>& account,
                      uint32_t type) override;
    void refresh() override;
    void clearContent() override;
    std::optional<PreviewMessage> currentMessage() const override { return m_current; }
    int previewType() const override { return m_current ? 1 : 0; }

    uint32_t viewType() const { return m_viewType; }
    // The fax pages or the voice player shown in place of the text for such an item; null otherwise.
    CContentDisplayBase* contentView() const { return m_content; }
    // What is on screen (empty texts while nothing is shown or the item is still being read).
    Shown shown() const;
    // Reads are finished and their result is on screen.
    bool isIdle() const { return m_pending == 0; }
    // The item of a record as this pane shows it (blocking server calls).
    static Shown readItem(const std::shared_ptr<CApiAccount>& account, const QString& archive, const TSendRec& record,
                          uint32_t type);

Q_SIGNALS:
    // The item's texts are on screen.
    void itemShown();

private:
    void show(const Shown& item);
    void load();
    void showContentView(const PreviewMessage& message);

    QLabel* m_subject;
    QLabel* m_sender;
    QPlainTextEdit* m_text;
    CContentDisplayBase* m_content = nullptr;
    QThreadPool* m_pool;  // abandoned rather than waited for while a read hangs
    std::optional<PreviewMessage> m_current;
    std::shared_ptr<CApiAccount> m_account;
    uint32_t m_type = 34;
    uint32_t m_viewType = 1;
    int m_generation = 0;
    int m_pending = 0;
};
