#pragma once
// Enters or edits one news feed of the ticker: its address, its name, its priority on a three-step
// slider and, for a new feed, a symbol for the kind of source the address names. It only collects the
// values; the callers make or change the feed configuration and store it.
#include "Client/Dialogs/Base/Dialog.h"

#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QSlider;

class CDialogNewsTickerProp : public CDialogBase
{
    Q_OBJECT
public:
    // Status bits the slider decides; every other bit passes through unchanged.
    static constexpr int32_t kHighPriority = 0x20;
    static constexpr int32_t kLowPriority = 0x40;
    // The slider counts in hundredths of a step so that it can be dragged between steps.
    static constexpr int kSliderScale = 100;

    CDialogNewsTickerProp();

    QString url() const { return m_strUrl; }
    void setUrl(const QString& url) { m_strUrl = url; }
    QString name() const { return m_strEdit; }
    void setName(const QString& name) { m_strEdit = name; }
    QString title() const { return m_strTitle; }
    void setTitle(const QString& title) { m_strTitle = title; }
    bool disableName() const { return m_fDisableName; }
    void setDisableName(bool on) { m_fDisableName = on; }
    int32_t flags() const { return m_dwFlags; }
    void setFlags(int32_t flags) { m_dwFlags = flags; }
    // 0 feed address, 1 social-network page, 2 social-network account name.
    int32_t type() const { return m_Type; }
    void setType(int32_t type) { m_Type = type; }

    // 0 low, 1 normal, 2 high.
    static int sliderStepForFlags(int32_t flags);
    // The slider's position in steps, and a position set as if dragged there (snapped to a step).
    double sliderValue() const;
    void setSliderValue(double steps);

    QLineEdit* editUrl() const { return mEditUrl; }
    QLineEdit* editName() const { return mEditName; }
    QSlider* sliderPrio() const { return mSliderPrio; }
    QLabel* imageSmall() const { return mImageSmall; }
    QLabel* imageBig() const { return mImageBig; }

    // Why the text cannot be stored as a source of the kind (a resource key), or empty when it can;
    // `stored` receives the form that is stored (an address in its encoded form).
    static QString refusal(int32_t type, const QString& text, QString* stored = nullptr);
    QLabel* labelRefusal() const { return mLabelRefusal; }

    bool onDisplay() override;
    bool onSubmit() override;
    bool onButtonOk() override;

private:
    static CDialogBaseView* loadPropLayout();
    void onPrioChanged();

    QLabel* mLabelUrl = nullptr;
    QLineEdit* mEditUrl = nullptr;
    QLineEdit* mEditName = nullptr;
    QSlider* mSliderPrio = nullptr;
    QLabel* mImageSmall = nullptr;
    QLabel* mImageBig = nullptr;
    QLabel* mLabelRefusal = nullptr;
    QString m_strUrl;
    QString m_strChecked;
    QString m_strEdit;
    QString m_strTitle;
    bool m_fDisableName = false;
    int32_t m_dwFlags = 0;
    int32_t m_Type = 0;
};
