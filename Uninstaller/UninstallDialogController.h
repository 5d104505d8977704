#pragma once
// The uninstaller's one dialog: it explains what will happen, asks to quit a running client, runs the
// uninstallation with its progress, and then shows success or failure with a button that ends the
// program. Texts come from the program's string table by keys without a prefix.
#include "Client/Dialogs/Base/Dialog.h"
#include "Uninstaller/TaskManager.h"

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

class UninstallDialogController : public CDialogBase, public TaskManagerDelegate
{
    Q_OBJECT
public:
    // The layout's name and the texts' keys.
    static constexpr const char* kLayout = "UninstallDialog";
    static const QStringList& textKeys();
    static QString text(const char* key);

    explicit UninstallDialogController(std::unique_ptr<TaskManager> task);
    ~UninstallDialogController() override;

    void awakeFromNib();
    void refreshTheProgressBar(double value) override;
    // Both answer false: the dialog never ends by itself.
    bool onButtonOk() override;
    bool onButtonCancel() override;
    void startTheUninstalling();
    void getButtonOnView();
    void uninstallingView();
    void endView();
    void uninstallFailed();
    // Ends the program with status 0.
    void closeUninstaller();
    bool clientApplicationIsRunning();

    QLabel* titleTextLabel() const { return mtitleTextLabel; }
    QLabel* descriptionTextLabel() const { return mdescriptionTextLabel; }
    QLabel* endTextLabel() const { return mendTextLabel; }
    QProgressBar* progressBar() const { return mprogressBar; }
    QAbstractButton* startButton() const { return m_StartButton; }
    QAbstractButton* cancelButton() const { return m_CancelButton; }

    // How the program ends; tests record it instead.
    void setExitAction(std::function<void(int status)> action) { m_Exit = std::move(action); }

private:
    // The end views share everything but the description.
    void finishedView(const char* descriptionKey);

    QLabel* mtitleTextLabel = nullptr;
    QLabel* mdescriptionTextLabel = nullptr;
    QLabel* mendTextLabel = nullptr;
    QProgressBar* mprogressBar = nullptr;
    QPointer<QAbstractButton> m_StartButton;
    QPointer<QAbstractButton> m_CancelButton;
    std::unique_ptr<TaskManager> task;
    std::function<void(int)> m_Exit;
};
