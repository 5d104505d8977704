#pragma once
// A borderless floating window that shows a short text for a few seconds, then closes itself. It takes
// no mouse events and no focus. The background colour and the time shown are shared by all tooltip
// windows.
#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

class CTooltipWindow : public QWidget
{
    Q_OBJECT
public:
    CTooltipWindow();
    ~CTooltipWindow() override;

    static void setDefaultBackgroundColor(const QColor& color);
    static QColor defaultBackgroundColor();
    // Also counts as the first window's setup: a duration set before any window keeps its value.
    static void setDefaultDuration(double seconds);
    static double defaultDuration();

    // A new window with the text in the frame (top-left, screen coordinates). With `display` it is
    // shown for the default duration and deletes itself when closed; without, the caller owns it and
    // it is not shown.
    static CTooltipWindow* tipWithString(const QString& text, const QRect& frame, bool display);
    // The size a text needs (4 points wider unless empty); any other object gives the zero size.
    static QSize suggestedSizeForTooltip(const QVariant& tooltip);

    QVariant tooltip() const { return m_tooltipObject; }
    // A text is shown; any other object is kept but not shown.
    void setTooltip(const QVariant& tooltip);
    // Shows the window and (re)starts the time after which it closes.
    void orderFrontWithDuration(double seconds);
    QString description() const;
    QLabel* textField() const { return m_field; }
    // Milliseconds until the window closes; -1 when it is not timed.
    int remainingCloseMs() const { return m_closeTimer.remainingTime(); }

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_field;
    QTimer m_closeTimer;
    QVariant m_tooltipObject;
};
