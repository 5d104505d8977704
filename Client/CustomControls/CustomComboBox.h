#pragma once
// The message editor's combo box: borderless, editable, completing typed text from its entries, with
// a history under a key in the section "MessageEditor\Settings", an optional history delegate that
// may keep the list closed, and an optional flat arrow and background of its own.
#include <QColor>
#include <QComboBox>
#include <QPointer>
#include <QString>

class CComboBox;

// The owner of a combo box answers whether its history list may open. A delegate is a QObject that
// also derives from this class.
class CComboBoxHistory
{
public:
    virtual ~CComboBoxHistory() = default;
    virtual bool isHistoryEnabled(CComboBox* comboBox) = 0;
};

class CComboBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr const char* kHistorySection = "MessageEditor\\Settings";

    explicit CComboBox(QWidget* parent = nullptr);
    // With a tag and a text (the empty text for a null one).
    CComboBox(int tag, const QString& text, QWidget* parent = nullptr);

    // An empty key keeps no history.
    void setSzKey(const QString& key);
    QString szKey() const { return m_szKey; }
    // The key as UTF-8; empty without a key.
    QByteArray szKeyWithUTF8Encoding() const;

    // Without a key they do nothing.
    void loadMRUList();
    void saveMRUList();
    // Only while an entry is selected: removes the entry at the index and stores the history again.
    void removeItemAtIndex(int index);

    void setShowAlternateArrowAndBackground(bool showOwnArrow, bool drawBackground, const QColor& backgroundColor,
                                            const QColor& arrowColor);
    bool showsOwnArrow() const { return m_ShowOwnArrow; }

    // A QObject deriving from CComboBoxHistory (not owned); null lets the list open always.
    void setHistoryDelegate(QObject* delegate);
    QObject* historyDelegate() const { return m_HistoryDelegate.data(); }
    // Opens the history list unless the delegate keeps it closed. A press on the rightmost
    // ComboBoxCustom::kArrowWidth points opens it; one on the text part edits the text.
    void showPopup() override;
    void hidePopup() override;
    bool isPopupShown() const { return m_PopupShown; }

Q_SIGNALS:
    // The list is about to open (after the delegate agreed), and about to close.
    void willPopUp();
    void willDismiss();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QObject> m_HistoryDelegate;
    QString m_szKey;
    QColor m_BackgroundColor;
    QColor m_ArrowColor;
    bool m_ShowOwnArrow = false;
    bool m_DrawBackground = false;
    bool m_PopupShown = false;
};
