#pragma once
// The title-bar buttons the program draws itself where a window has no frame of the desktop's (close,
// minimise, zoom), and the stay-on-top pin of the windows that can stay above the others. A window
// with the desktop's frame keeps the desktop's buttons; only the pin, which the desktop has not, is
// ours there too.
#include "Client/CustomControls/CustomCells.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>

class QHBoxLayout;

// The picture a title-bar picture name stands for, drawn at the given side length: a round button in
// the colour of its name ("rot", "gelb", "gruen", "blau"; grey for "deaktiviert"), lighter rimmed on
// the darker surfaces ("_schema1" to "_schema3"), with its sign while hovered or pressed.
QPixmap windowButtonPicture(const QString& name, int side);

// One title-bar button: its picture follows the program surface, the window's key state, its own
// enabled state and the pointer over any button of its strip.
class CWindowButton : public QAbstractButton
{
    Q_OBJECT
public:
    CWindowButton(int buttonType, QWidget* parent = nullptr);

    int buttonType() const { return m_buttonType; }
    // The pointer is over one of the strip's buttons (the strip sets it on all of them).
    bool mouseInside() const { return m_mouseInsideThreeButtons; }
    void setMouseInside(bool inside);
    // The pin only: whether its window stays above the others.
    bool activeOnTop() const { return m_activeOnTop; }
    void setActiveOnTop(bool on);
    // The name of the picture shown now.
    QString pictureName() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    WindowButtonLook look() const;

    int m_buttonType;
    bool m_mouseInsideThreeButtons = false;
    bool m_activeOnTop = true;
    QString m_lastName;
};

// The strip of title-bar buttons of one window, left to right: close, minimise (or the pin in its
// place), zoom. Pointing at any of them shows the hover look on all.
class CWindowTitleButtons : public QWidget
{
    Q_OBJECT
public:
    struct Buttons
    {
        bool close = false;
        bool minimise = false;
        bool zoom = false;
        bool pin = false;  // takes the minimise button's place
    };
    CWindowTitleButtons(QWidget* window, Buttons buttons, QWidget* parent = nullptr);

    // The button of a type (WindowButtonType), or null.
    CWindowButton* button(int buttonType) const;

Q_SIGNALS:
    // The pin was clicked; the window decides what that does.
    void pinClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CWindowButton* add(int buttonType);
    void setHover(bool inside);

    QPointer<QWidget> m_window;
    QHBoxLayout* m_layout;
    QList<CWindowButton*> m_buttons;
};
