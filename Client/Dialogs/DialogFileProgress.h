#pragma once
// The progress of a file copy: a notice picture, a text with the file's name and the time that
// remains, a bar that counts KiB, and Cancel. A copy thread shows it once the copy is expected to take
// a while and reads its cancel flag after every block; everything else happens on the main thread.
#include "Client/Dialogs/Base/Dialog.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

class CImageView;
class QLabel;
class QProgressBar;

class CDialogFileProgress : public CDialogBase
{
    Q_OBJECT
public:
    static constexpr const char* kLayout = "DialogFileProgress";

    CDialogFileProgress();

    QLabel* label() const { return m_Label; }
    QProgressBar* progress() const { return m_Progress; }
    CImageView* imageView() const { return m_ImageView; }

    void setText(const QString& text);
    // In KiB: the bar's end and its value.
    void setMaxValue(uint32_t value);
    void setPosition(uint32_t value);
    // Shows the text of progressText() when it gives one.
    void setProgressText(const QString& name, uint32_t ticks, uint32_t startTicks, uint64_t copied,
                         uint64_t totalSize, bool moved);
    // "Copying" (or "Moving") and the name's file-name part, and below it the time that remains at the
    // rate so far. Nothing in the first second or before a byte per second was reached.
    static std::optional<QString> progressText(const QString& name, uint32_t ticks, uint32_t startTicks,
                                               uint64_t copied, uint64_t totalSize, bool moved);

    // Both mark the dialog cancelled, then end it as the base does. Safe from any thread.
    void cancelOperation() override;
    void abortModal(int code) override;
    // May be read on any thread.
    bool isCanceled() const { return m_IsCanceled; }

private:
    static CDialogBaseView* loadProgressLayout();

    QLabel* m_Label = nullptr;
    QProgressBar* m_Progress = nullptr;
    CImageView* m_ImageView = nullptr;
    // The bar's end in KiB, halved until it fits the bar's int range.
    int m_Shift = 0;
    std::atomic<bool> m_IsCanceled{false};
};
