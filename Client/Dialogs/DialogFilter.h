#pragma once
// The display filter: which entries the message lists show (a mask of status, document-type,
// archiving and priority bits handed to the server with every record query) and how many at most.
// Check boxes are addressed by number (1 to 23); 22 of them stand for one bit each, box 20 switches
// the entry limit. Nothing is stored before OK.
#include "Client/Dialogs/Base/Dialog.h"

#include <array>
#include <cstdint>

class CApplicationDelegate;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace DisplayFilter {

// One box of the mask: the bit it sets when checked, or the bit it sets when unchecked (exactly one
// of the two is non-zero).
struct Row
{
    int box;
    uint32_t checkedBit;
    uint32_t uncheckedBit;
};

inline constexpr std::array<Row, 22> kRows = {{
    {1, 0x2, 0},          // correct entries
    {2, 0x1, 0},          // incorrect entries
    {3, 0x20, 0},         // read
    {4, 0x40, 0},         // unread
    {5, 0x10000, 0},      // with attachment
    {6, 0x20000, 0},      // without attachment
    {7, 0, 0x200},        // fax
    {11, 0, 0x800},       // e-mails
    {9, 0, 0x400},        // voice
    {13, 0, 0x1000},      // DIrov
    {8, 0, 0x2000},       // addresses
    {10, 0, 0x4000},      // SMS
    {12, 0, 0x8000},      // links
    {14, 0, 0x8000000},   // documents
    {18, 0x80, 0},        // archived
    {19, 0x100, 0},       // not archived
    {15, 0x4, 0},         // only conclusions
    {16, 0x8, 0},         // hidden entries
    {17, 0x10, 0},        // transit entries of all users
    {21, 0, 0x100000},    // low priority
    {22, 0, 0x80000},     // normal priority
    {23, 0, 0x40000},     // high priority
}};

inline constexpr int kFirstBox = 1;
inline constexpr int kLastBox = 23;
inline constexpr int kLimitBox = 20;
inline constexpr int kFirstTypeBox = 7;
inline constexpr int kLastTypeBox = 14;
inline constexpr int kTransitBox = 17;

// The user option that allows seeing the transit entries of all users, and the mask bit for them.
inline constexpr uint32_t kTrusteeOption = 0x4;
inline constexpr uint32_t kTransitAllUsers = 0x10;
inline constexpr uint32_t kPredefinedLimit = 5000;

// The fixed masks; only a trustee gets the transit entries of all users.
uint32_t showAllMask(uint32_t userOptions);
uint32_t predefinedMask(uint32_t userOptions);

}  // namespace DisplayFilter

class CDialogFilter : public CDialogBase
{
    Q_OBJECT
public:
    explicit CDialogFilter(CApplicationDelegate& app);

    // Null for a number that names no box.
    QCheckBox* getCheckBoxById(int number) const;
    bool isButtonChecked(int number) const;
    void checkButton(int number, bool on);

    // The mask into the 22 boxes, and the boxes back into the mask (bits no box names stay).
    void setCheckBoxParamFlags();
    void getCheckBoxParamFlags();
    // The boxes and the limit into the fields.
    void save();

    // Stores mask and limit; ends with 2 when nothing changed, so that the caller skips a refresh.
    bool onButtonOk() override;

    void onButtonShowall();
    void onButtonDefault();

    uint32_t param() const { return mParam; }
    QLineEdit* maxEntriesEdit() const { return mMaxEntriesEdit; }
    QPushButton* showAllButton() const { return mShowAllButton; }
    QPushButton* predefinedButton() const { return mPredefinedButton; }

private:
    static CDialogBaseView* loadFilterLayout();
    // At least one box of a pair stays checked: the partner is checked when both are off.
    void toggleCheckbox(int box, int partner);
    void toggleCheckbox3(int box, int other1, int other2);
    // Unchecking the last document type selects all the other types.
    void checkMsgTypeBoxes(int sender);
    void onCheckRestrict();
    void showLimit(bool on, uint32_t limit);

    CApplicationDelegate& m_app;
    std::array<QCheckBox*, DisplayFilter::kLastBox + 1> m_boxes{};
    QLineEdit* mMaxEntriesEdit = nullptr;
    QPushButton* mShowAllButton = nullptr;
    QPushButton* mPredefinedButton = nullptr;
    uint32_t mParam = 0;
    uint32_t mUserOptions = 0;
    bool mfMaxEntries = false;
    uint32_t mMaxEntries = 0;
};
