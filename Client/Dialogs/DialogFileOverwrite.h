#pragma once
// Asked before a copy replaces a file that exists: the file's name, the size and time of the existing
// file and of the new one, each with the file's picture; Yes replaces this file, "All" this and every
// following one, No skips it, Cancel (or Escape) stops the copy.
#include "Client/Dialogs/Base/Dialog.h"

#include <QString>

#include <cstdint>

class CImageView;
class QLabel;
class QPushButton;

class CDialogFileOverwrite : public CDialogBase
{
    Q_OBJECT
public:
    static constexpr const char* kLayout = "DialogFileOverwrite";
    // "eeee, d. MMMM yyyy, HH:mm:ss"
    static const QString kTimeFormat;

    CDialogFileOverwrite();

    // The existing file's full name.
    void setFileName(const QString& name) { m_strFileName = name; }
    const QString& fileName() const { return m_strFileName; }
    // Sizes in bytes, times in seconds since 1970.
    void setFileSizeOld(int64_t size) { m_FileSizeOld = size; }
    void setFileSizeNew(int64_t size) { m_FileSizeNew = size; }
    void setFileTimeOld(int64_t time) { m_FileTimeOld = time; }
    void setFileTimeNew(int64_t time) { m_FileTimeNew = time; }
    int64_t fileSizeOld() const { return m_FileSizeOld; }
    int64_t fileSizeNew() const { return m_FileSizeNew; }
    int64_t fileTimeOld() const { return m_FileTimeOld; }
    int64_t fileTimeNew() const { return m_FileTimeNew; }

    // The answer after the run: No, or "All" (which ends like Yes).
    bool buttonNoPressed() const { return m_ButtonNoPressed; }
    bool buttonAllPressed() const { return m_ButtonAllPressed; }

    // Fills the texts and the file pictures.
    bool onDisplay() override;
    bool onButtonNo() override;
    bool onButtonAll();

    CImageView* iconStatus() const { return m_IconStatus; }
    QLabel* fileIconOld() const { return m_FileIconOld; }
    QLabel* fileIconNew() const { return m_FileIconNew; }
    QLabel* labelStatus() const { return m_LabelStatus; }
    QLabel* labelInfo1() const { return m_LabelInfo1; }
    QLabel* labelInfo2() const { return m_LabelInfo2; }
    QLabel* labelFileOld() const { return m_LabelFileOld; }
    QLabel* labelFileNew() const { return m_LabelFileNew; }
    QPushButton* allButton() const { return m_ButtonAll; }

    // The text under a file's picture: its size and its time.
    static QString modificationText(int64_t size, int64_t time);

private:
    static CDialogBaseView* loadOverwriteLayout();
    // The "All" button takes the place of Yes, which moves one button to the left.
    void addAllButton();

    CImageView* m_IconStatus = nullptr;
    QLabel* m_FileIconOld = nullptr;
    QLabel* m_FileIconNew = nullptr;
    QLabel* m_LabelStatus = nullptr;
    QLabel* m_LabelInfo1 = nullptr;
    QLabel* m_LabelInfo2 = nullptr;
    QLabel* m_LabelFileOld = nullptr;
    QLabel* m_LabelFileNew = nullptr;
    QPushButton* m_ButtonAll = nullptr;

    QString m_strFileName;
    int64_t m_FileSizeOld = 0;
    int64_t m_FileSizeNew = 0;
    int64_t m_FileTimeOld = 0;
    int64_t m_FileTimeNew = 0;
    bool m_ButtonNoPressed = false;
    bool m_ButtonAllPressed = false;
};
