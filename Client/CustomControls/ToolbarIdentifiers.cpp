/*
 * Holds the fixed tables that describe the buttons of the program's toolbars and turns their rows
 * into live items and buttons. A table is looked up by its label; the lookup hands back a view of
 * constant rows, which the other functions here read without copying. From the rows come the
 * identifier lists a toolbar asks for, and, for rows without a view of their own, a window item
 * and a palette item registered with the window. The table delegate then joins the two: it answers
 * a toolbar's list questions from the table and its item questions from the window. So the window
 * has to be filled before a toolbar asks for its items, or the identifiers find nothing.
 */
#include "Client/CustomControls/ToolbarIdentifiers.h"

#include "Client/Categories/ViewCustom.h"
#include "Client/CustomControls/CustomButtons.h"
#include "Client/CustomControls/CustomWindows.h"
#include "Client/CustomControls/ToolbarItem.h"
#include "Common/ToolbarImage.h"
#include "QVAPI/foundation/StringCategories.h"

#include <span>

namespace {

// With this flag the button shows its label as text and also gets a tooltip.
constexpr uint32_t kTitle = ToolbarEntryFlag::Title;
// With this flag alone the button shows no text; the label reaches the user as the tooltip and as
// the item's label.
constexpr uint32_t kTip = ToolbarEntryFlag::Tooltip;
constexpr uint32_t kMark = ToolbarEntryFlag::Mark;
// Rows with this flag are listed among the identifiers, but the standard loop builds no item for
// them, so the window has to register one itself.
constexpr uint32_t kCustom = ToolbarEntryFlag::CustomView;
constexpr int32_t kToggle = ToolbarButtonType::OnOff;
// Negative on purpose: pictureCell turns anything below zero into the "no image" cell, while 0 is
// still an ordinary cell number.
constexpr int32_t kNoPicture = -1;
// Keeps a row out of the default list but leaves it in the allowed list.
constexpr uint8_t kNotDefault = 0;

// A row in the order of the tables below: identifier, tag, operation, label key, palette label key,
// picture, flags. Every row has width -1 (fit), the reserved word 1 and its own palette item.
constexpr ToolbarEntryInfo row(const char* identifier, int32_t tag, const char* action, const char* label,
                               const char* palette, int32_t image, uint32_t flags,
                               int32_t buttonType = ToolbarButtonType::None, uint8_t isDefault = 1)
{
    // The values are matched to the members of ToolbarEntryInfo by position, and that order
    // differs from the parameters': the operation comes first and the identifier tenth. Several
    // neighbours have the same type, so two swapped strings would still compile and show up only
    // as a wrong label or a dead button.
    return {action, tag, label, palette, image, 1, flags, isDefault, 1, identifier, -1, buttonType};
}

// ---- the tables ------------------------------------------------------------------------------------

constexpr ToolbarEntryInfo dlgAddressEditButtons[] = {
    row("SaveAndClose", 10, "onButtonOk:", "IDS_SAVEANDCLOSE", "", 8, kTitle),
    row("SaveAndNew", 11, nullptr, "IDS_SAVEANDNEW", "", 16, kTip),
    row("SaveInFolder", 12, "onSaveAddressInFolder:", "IDS_FILE_SAVEINFOLDER", "", 31, kTip),
    row("Print", 13, "doPrint:", "IDS_EXTRAS_PRINT", "", 44, kTip),
    row("SendAsEMail", 14, nullptr, "IDM_EXTRAS_SENDASEMAIL", "", 20, kTip),
    row("CallNumber", 15, nullptr, "IDS_CALLNUMBER2", "", 129, kTip | kMark),
    row("MoveUp", 16, nullptr, "IDS_ADDRESS_PREVIOUS", "", 90, kTip),
    row("MoveDown", 17, nullptr, "IDS_ADDRESS_NEXT", "", 91, kTip),
    row("Delete", 18, nullptr, "IDS_EXTRAS_DELETE", "", 19, kTip),
    row("Priority", 19, nullptr, "ID_OPTIONS_PRIORITY", "", kNoPicture, kCustom),
};

// The viewport row shows why there are two label keys: its item label comes from
// IDS_PREVIEWTOOLBAR, its tooltip from IDS_PREVIEW_BESIDE. Rows with an empty second key, such as
// the filter, use the first text for both. Tags need not follow the row order; the screenshot row
// stands second with tag 17.
constexpr ToolbarEntryInfo applicationMainButtons[] = {
    row("APP_MAINTOOLBAR_NEW", 10, "newDocument:", "IDS_FILE_NEW", "", 3, kTitle | kMark),
    row("APP_MAINTOOLBAR_NEW_SCREENSHOT", 17, "newFileNewScreenshot:", "IDS_PICTURE", "IDS_PICTURE", 413, kTitle | kMark),
    row("APP_MAINTOOLBAR_FORMS", 11, "showFormsDialog:", "IDS_FORMS", "", 6, kTitle),
    row("APP_MAINTOOLBAR_CHAT", 13, "newChatConversation:", "IDS_CHAT", "", 410, kTitle),
    row("APP_MAINTOOLBAR_FILTER", 14, "changeFilter:", "IDS_FILTER", "", 38, kTip),
    row("APP_MAINTOOLBAR_SETTINGS", 15, "showSettingsDialog:", "IDS_COMMON_SETTINGS", "", 9, kTip),
    row("APP_MAINTOOLBAR_VIEWPORT", 16, "changeViewport:", "IDS_PREVIEWTOOLBAR", "IDS_PREVIEW_BESIDE", 358, kTip, kToggle),
};

// All rows carry tag 13, so a tag can't tell these buttons apart; use the identifier. The search
// field and the address selection are custom views, which the window must supply under these
// identifiers.
constexpr ToolbarEntryInfo dlgAddressBook[] = {
    row("DLG_ADDRESSBOOK_SEARCH", 13, nullptr, "IDS_FIND", "IDS_QUICKFINDER", kNoPicture, kCustom),
    row("DLG_ADDRESSBOOK_NEW_ADDRESS", 13, "openNewAddressDialog:", "ID_ADDRSEL_NEW", "", 16, kTip),
    row("DLG_ADDRESSBOOK_EDIT_ADDRESS", 13, "openEditAddressDialog:", "IDM_FILE_EDIT", "", 14, kTip),
    row("DLG_ADDRESSBOOK_DELETE_ADDRESS", 13, "openDeleteAddress:", "ID_ADDRSEL_DELETE", "", 19, kTip),
    row("DLG_ADDRESSBOOK_MARK_ADDRESS", 13, "addAddressToFavorites:", "ID_ADDRSEL_ADDQDIAL", "", 109, kTip),
    row("DLG_ADDRESSBOOK_ADDR_SELECTION", 13, nullptr, "ID_ADDRSEL_LOCAL", "", kNoPicture, kCustom),
    row("DLG_ADDRESSBOOK_FOLDER_SELECT", 13, "openArchiveDialog:", "ID_ADDRSEL_GROUPS", "", 28, kTip),
    row("DLG_ADDRESSBOOK_UPPER_FOLDER", 13, "upperFolder:", "ID_ADDRSEL_MOVEUP", "", 12, kTip),
    row("DLG_ADDRESSBOOK_CATEGORIES", 13, "openCategoriesDialog:", "ID_ADDRSEL_CATEGRORIES", "", 18, kTip),
};

// The message type row names an operation, but as a custom view it is skipped by the standard
// loop, so its view has to be wired by the window. The margin toggle is the one row that isn't
// shown by default. Of the 8 rows, 7 are therefore default, while the allowed list has 10 entries:
// the 8 rows and the two gaps.
constexpr ToolbarEntryInfo applicationDocumentEditor[] = {
    row("DLG_MESSAGEEDIT_SEND", 10, "onMessageEditorSend:", "IDS_SEND", "IDM_FILE_SEND", 20, kTitle),
    row("DLG_MESSAGEEDIT_SAVE", 11, "onMessageEditorSave:", "IDS_FILE_SAVE", "", 31, kTip),
    row("DLG_MESSAGEEDIT_MSGTYPE", 12, "onButtonMessageType:", "", "", kNoPicture, kCustom),
    row("DLG_MESSAGEEDIT_ATTACH", 13, "onButtonAttachment:", "IDS_INSERT_ATTACHMENTS", "", 85, kTip),
    row("DLG_MESSAGEEDIT_TEXTMODULE", 13, "onButtonTextModules:", "IDM_INSERT_TEXTMODULE", "", 81, kTip),
    row("DLG_MESSAGEEDIT_MARGIN", 14, "onButtonMargin:", "IDM_EDIT_MARGIN", "", 92, kTip, kToggle, kNotDefault),
    row("DLG_MESSAGEEDIT_UNDO", 15, "onButtonUndo:", "ID_EDIT_UNDO", "", 96, kTip),
    row("DLG_MESSAGEEDIT_REDO", 16, "onButtonRedo:", "ID_EDIT_REDO", "", 97, kTip),
};

// Some operations end in a colon and some don't. The string is handed to the button exactly as
// written, so the receiver must know the same spelling, colon included.
constexpr ToolbarEntryInfo applicationDocumentViewer[] = {
    row("DLG_DOCUMENTVIEWER_REPLY", 10, "onMessagePreviewReply", "IDM_EXTRAS_REPLY", "IDS_EXTRAS_REPLY", 55, kTip),
    row("DLG_DOCUMENTVIEWER_REPLYALL", 11, "onMessagePreviewReplyAll", "IDM_EXTRAS_REPLYALL", "IDS_EXTRAS_REPLYALL", 56, kTitle),
    row("DLG_DOCUMENTVIEWER_COMMENT", 12, "onMessagePreviewLiveComments", "IDS_OPEN_LIVECOMMENT", "IDS_OPEN_LIVECOMMENT", 412, kTitle),
    row("DLG_DOCUMENTVIEWER_FORWARD", 13, "onMessagePreviewForward", "IDM_EXTRAS_FORWARD", "IDS_EXTRAS_FORWARD", 54, kTitle),
    row("DLG_DOCUMENTVIEWER_DELETE", 14, "onMessagePreviewDelete", "IDM_EXTRAS_DELETE", "IDS_EXTRAS_DELETE", 19, kTip),
    row("DLG_DOCUMENTVIEWER_UP", 15, "onMessageMoveUp", "IDM_FILE_MOVEUP", "IDM_FILE_MOVEUP", 90, kTip),
    row("DLG_DOCUMENTVIEWER_DOWN", 16, "onMessageMoveDown", "IDM_FILE_MOVEDOWN", "IDM_FILE_MOVEDOWN", 91, kTip),
    row("DLG_DOCUMENTVIEWER_PRINT", 17, "doPrint:", "IDM_EXTRAS_PRINT", "IDS_EXTRAS_PRINT", 44, kTip),
    row("DLG_DOCUMENTVIEWER_QUOTE", 18, "doQuote:", "IDM_EXTRAS_QUOTESELECTION", "IDM_EDIT_QUOTESELECTION", 204, kTip),
};

// The last two rows have no operation, so the standard loop leaves their buttons without operation
// and target; code that wants them to act must attach it, finding them by identifier.
constexpr ToolbarEntryInfo dlgCalendarInvite[] = {
    row("DLG_CALENDAR_INVITE_VIEWER_ACCEPT", 10, "onCalendarAccept:", "IDS_ACCEPT", "IDS_ACCEPT", 180, kTitle),
    row("DLG_CALENDAR_INVITE_VIEWER_TENTATIVE", 11, "onCalendarTentative:", "IDS_TENTATIVE", "IDS_TENTATIVE", 214, kTitle),
    row("DLG_CALENDAR_INVITE_VIEWER_DECLINE", 12, "onCalendarDecline:", "IDS_DECLINE", "IDS_DECLINE", 181, kTitle),
    row("DLG_CALENDAR_INVITE_VIEWER_DELETE", 13, "onMessagePreviewDelete", "IDM_FILE_DELETE", "IDS_EXTRAS_DELETE", 19, kTip),
    row("DLG_CALENDAR_INVITE_VIEWER_PRINT", 14, "doPrint:", "IDM_FILE_PRINT", "IDM_FILE_PRINT", 44, kTip),
    row("DLG_CALENDAR_INVITE_VIEWER_QUOTESELECTION", 15, nullptr, "IDM_EDIT_QUOTESELECTION", "IDM_EDIT_QUOTESELECTION", 204, kTip),
    row("DLG_CALENDAR_INVITE_VIEWER_STICKER", 16, nullptr, "IDM_EDIT_STICKER", "IDM_EDIT_STICKER", 88, kTip),
};

// Tags have a meaning only within one table: 13 is the reply here but the delete button in the
// invitation's table, although both share the same three answer operations.
constexpr ToolbarEntryInfo dlgCalendarNotify[] = {
    row("DLG_CALENDAR_NOTIFY_VIEWER_ACCEPT", 10, "onCalendarAccept:", "IDS_ACCEPT", "IDS_ACCEPT", 180, kTitle),
    row("DLG_CALENDAR_NOTIFY_VIEWER_TENTATIVE", 11, "onCalendarTentative:", "IDS_TENTATIVE", "IDS_TENTATIVE", 214, kTitle),
    row("DLG_CALENDAR_NOTIFY_VIEWER_DECLINE", 12, "onCalendarDecline:", "IDS_DECLINE", "IDS_DECLINE", 181, kTitle),
    row("DLG_CALENDAR_NOTIFY_VIEWER_REPLY", 13, "onMessagePreviewReply", "IDS_REPLY", "IDS_REPLY", 55, kTitle),
    row("DLG_CALENDAR_NOTIFY_VIEWER_DELETE", 14, "onMessagePreviewDelete", "IDM_FILE_DELETE", "IDS_EXTRAS_DELETE", 19, kTip),
    row("DLG_CALENDAR_NOTIFY_VIEWER_PRINT", 15, "doPrint:", "IDM_FILE_PRINT", "IDM_FILE_PRINT", 44, kTip),
    // The key of the quote label reads as in the invitation's table; a key without its "I" would show
    // as itself.
    row("DLG_CALENDAR_NOTIFY_VIEWER_QUOTESELECTION", 16, nullptr, "IDM_EDIT_QUOTESELECTION", "IDM_EDIT_QUOTESELECTION", 204, kTip),
    row("DLG_CALENDAR_NOTIFY_VIEWER_MOVEUP", 17, nullptr, "IDM_FILE_MOVEUP", "IDM_FILE_MOVEUP", 90, kTip),
    row("DLG_CALENDAR_NOTIFY_VIEWER_MOVEDOWN", 18, nullptr, "IDM_FILE_MOVEDOWN", "IDM_FILE_MOVEDOWN", 91, kTip),
    row("DLG_CALENDAR_NOTIFY_VIEWER_STICKER", 19, nullptr, "IDM_EDIT_STICKER", "IDM_EDIT_STICKER", 88, kTip),
};

// The send row reuses the identifier of the message editor's table, so that identifier alone
// doesn't tell which table an item came from. Tags repeat too: 10 stands for send and for save and
// close, 16 for cancelling the assignment and for the margin.
constexpr ToolbarEntryInfo dlgTask[] = {
    row("DLG_MESSAGEEDIT_SEND", 10, "onMessageEditorSend:", "IDS_SEND", "", 20, kTitle),
    row("DLG_TASKEDIT_SAVEANDCLOSE", 10, "onMessageEditorSave:", "IDS_SAVEANDCLOSE", "IDS_SAVEANDCLOSE", 8, kTitle),
    row("DLG_TASKEDIT_PRINT", 11, "doPrint:", "IDM_FILE_PRINT", "IDM_FILE_PRINT", 44, kTip),
    row("DLG_TASKEDIT_TEXTMODULE", 12, "onButtonTextModules:", "IDM_INSERT_TEXTMODULE", "IDM_INSERT_TEXTMODULE", 81, kTip),
    row("DLG_TASKEDIT_ATTACHMENTS", 13, "onButtonAttachment:", "IDM_INSERT_ATTACHMENTS", "IDM_INSERT_ATTACHMENTS", 85, kTip),
    row("DLG_TASKEDIT_ASSIGN", 14, "onTaskAssign:", "IDS_TASK_ASSIGN", "IDS_TASK_ASSIGN", 179, kTitle),
    row("DLG_TASKEDIT_CANCEL_ASSIGN", 16, "onTaskCancelAssign:", "IDS_TASK_CANCELASSIGN", "IDS_TASK_CANCELASSIGN", 182, kTitle),
    row("DLG_TASKEDIT_STATUSREPORT", 15, "onTaskSendStatus:", "IDM_TASK_STATUSREPORT", "IDS_TASK_STATUSREPORT", 183, kTip),
    row("DLG_TASKEDIT_MARGIN", 16, "onButtonMargin:", "IDM_EDIT_MARGIN", "IDM_EDIT_MARGIN", 92, kTip),
    row("DLG_TASKEDIT_STAYTOP", 17, nullptr, "IDM_FILE_STAYTOP", "IDM_FILE_STAYTOP", 89, kTip),
};

// Every row has tag 19, so only the identifier, or the operation where there is one, separates
// these buttons.
constexpr ToolbarEntryInfo dlgTaskView[] = {
    row("DLG_TASKVIEW_ACCEPT", 19, "onTaskAccept:", "IDS_ACCEPT", "IDS_ACCEPT", 180, kTitle),
    row("DLG_TASKVIEW_DECLINE", 19, "onTaskDecline:", "IDS_DECLINE", "IDS_DECLINE", 181, kTitle),
    row("DLG_TASKVIEW_ASSIGN", 19, "onTaskAssign:", "IDS_TASK_ASSIGN", "IDS_TASK_ASSIGN", 179, kTitle),
    row("DLG_TASKVIEW_STATUSREPORT", 19, "onTaskStatusReport:", "IDM_TASK_STATUSREPORT", "IDS_TASK_STATUSREPORT", 183, kTip),
    row("DLG_TASKVIEW_PRINT", 19, "doPrint:", "IDM_FILE_PRINT", "IDM_FILE_PRINT", 44, kTip),
    row("DLG_TASKVIEW_ADDADDRESS", 19, nullptr, "IDM_EXTERNAL_ADDADDRESS", "IDM_EXTERNAL_ADDADDRESS", 110, kTip),
    row("DLG_TASKVIEW_STICKER", 19, nullptr, "IDM_EDIT_STICKER", "IDM_EDIT_STICKER", 88, kTip),
    row("DLG_TASKVIEW_MARGIN", 19, "onButtonMargin:", "IDM_EDIT_MARGIN", "IDM_EDIT_MARGIN", 92, kTip),
    row("DLG_TASKVIEW_DELETE", 19, "onMessagePreviewDelete", "IDM_FILE_DELETE", "IDS_EXTRAS_DELETE", 19, kTip),
};

// The three toggles in the middle keep their on/off state independently: setting up a button makes
// it checkable but puts it in no group. Any rule that links them belongs to the receiver of their
// operations.
constexpr ToolbarEntryInfo dlgTextModule[] = {
    row("DLG_TEXTMODULE_INSERT_CLOSE", 10, "onTxtmdlAltAndClose", "IDS_APPLY_AND_CLOSE", "IDS_APPLY_AND_CLOSE", 30, kTitle),
    row("DLG_TEXTMODULE_INSERT", 11, "onTxtmdlAdd", "IDM_TXTMDL_ADD", "IDM_TXTMDL_ADD", 33, kTip),
    row("DLG_TEXTMODULE_GLOBAL", 12, "onTxtmdlGlobal", "IDM_TXTMDL_GLOBAL", "IDM_TXTMDL_GLOBAL", 24, kTip, kToggle),
    row("DLG_TEXTMODULE_PERSONAL", 13, "onTxtmdlPersonal", "IDM_TXTMDL_PERSONAL", "IDM_TXTMDL_PERSONAL", 25, kTip, kToggle),
    row("DLG_TEXTMODULE_ALTERNATIVE", 14, "onTxtmdlAlt", "IDM_TXTMDL_ALT", "IDM_TXTMDL_ALT", 32, kTip, kToggle),
    row("DLG_TEXTMODULE_ARCHIVE", 15, "openArchiveDialog:", "IDM_TXTMDL_ARCHIVE", "IDM_TXTMDL_ARCHIVE", 31, kTip),
    row("DLG_TEXTMODULE_EDIT", 16, nullptr, "ID_TXTMDL_EDIT", "IDM_FILE_EDIT", 14, kTip),
};

// Execute opens the selected attachment; Copy has no operation of its own in the attachments dialog
// (the text-module dialog's operation does not belong here).
constexpr ToolbarEntryInfo dlgAttachments[] = {
    row("DLG_ATTACHMENTS_ADD_FILES", 10, "onAttachmentsAdd", "ID_ATTACHMENTS_ADDFILES", "IDM_INSERT_ATTACHMENTS", 113, kTip),
    row("DLG_ATTACHMENTS_DELETE", 11, "onAttachmentsDeleteFromToolbar", "ID_ATTACHMENTS_DELETE", "ID_ATTACHMENTS_DELETE", 19, kTip),
    row("DLG_ATTACHMENTS_PROPERTIES", 12, "onAttachmentsPropertiesFromToolbar", "ID_ATTACHMENTS_PROPERTIES", "IDS_PROPERTIES", 14, kTip),
    row("DLG_ATTACHMENTS_ARROW_UP", 13, "onAttachmentsMoveUp", "ID_ATTACHMENTS_MOVEUP", "ID_ATTACHMENTS_MOVEUP", 64, kTip),
    row("DLG_ATTACHMENTS_ARROW_DOWN", 14, "onAttachmentsMoveDown", "ID_ATTACHMENTS_MOVEDOWN", "ID_ATTACHMENTS_MOVEDOWN", 63, kTip),
    row("DLG_ATTACHMENTS_FLASH", 15, "onAttachmentsExecute", "ID_ATTACHMENTS_EXECUTE", "ID_ATTACHMENTS_EXECUTE", 116, kTip),
    row("DLG_ATTACHMENTS_COPY", 16, nullptr, "ID_ATTACHMENTS_COPY", "ID_ATTACHMENTS_COPY", 94, kTip),
    row("DLG_ATTACHMENTS_NOTEPAD", 17, "onAttachmentsOpenEditor", "ID_ATTACHMENTS_EDITOR", "ID_ATTACHMENTS_EDITOR", 118, kTip),
    row("DLG_ATTACHMENTS_DISKETTE", 18, "onAttachmentsSaveFromToolbar", "ID_ATTACHMENTS_SAVE", "ID_ATTACHMENTS_SAVE", 8, kTip),
    row("DLG_ATTACHMENTS_STAY_ON_TOP", 19, nullptr, "ID_ATTACHMENTS_STAYTOP", "ID_ATTACHMENTS_STAYTOP", 89, kTip),
};

// The send row carries no operation, so its button does nothing until one is attached. Its visible
// text comes from IDM_FILE_SEND and its tooltip from IDS_SEND, the reverse of the message editor's
// send row.
constexpr ToolbarEntryInfo dlgSendFax[] = {
    row("DLG_SENDFAX_SEND", 10, nullptr, "IDM_FILE_SEND", "IDS_SEND", 20, kTitle),
    row("DLG_SENDFAX_VIEW", 13, "openViewPicts:", "IDM_DLGSEND_VIEW", "IDM_DLGSEND_VIEW", 43, kTip),
    row("DLG_SENDFAX_COMBINE", 14, "combineFaxPrint:", "IDM_DLGSEND_COMBINE", "IDM_DLGSEND_COMBINE", 94, kTip),
    row("DLG_SENDFAX_COUNTRIES", 15, "openCountryDialog:", "IDM_DLGSEND_COUNTRIES", "IDM_DLGSEND_COUNTRIES", 128, kTip),
    row("DLG_SENDFAX_DATE", 16, "openDatePicker:", "IDM_DLGSEND_SCHEDULE", "IDM_DLGSEND_SCHEDULE", 7, kTip),
    row("DLG_SENDFAX_ADDITIONS", 17, "openAdditionsDialog:", "IDM_DLGSEND_ADDITIONS", "IDM_DLGSEND_ADDITIONS", 14, kTip),
};

// All rows share tag 10. Those without an operation (apply, help and the right border) are built
// like the others but stay unwired.
constexpr ToolbarEntryInfo dlgSendAdditions[] = {
    row("DLG_SENDADDITIONS_APPLY", 10, nullptr, "IDM_FILE_APPLY", "IDS_APPLY", 33, kTitle),
    row("DLG_SENDADDITIONS_PRINT", 10, "print:", "IDM_FILE_PRINT", "IDM_FILE_PRINT", 44, kTip),
    row("DLG_SENDADDITIONS_HELP", 10, nullptr, "IDM_FILE_HELP", "IDM_FILE_HELP", 11, kTip),
    row("DLG_SENDADDITIONS_SNIPLET", 10, "openTextmoduleDialog:", "IDM_INSERT_TEXTMODULE", "IDM_INSERT_TEXTMODULE", 81, kTip),
    row("DLG_SENDADDITIONS_FILE_ATTACH", 10, "openAttachmentDialog:", "IDM_INSERT_ATTACHMENTS", "IDM_INSERT_ATTACHMENTS", 85, kTip | kMark),
    row("DLG_SENDADDITIONS_BROADCAST", 10, "openBroadcastDialog:", "IDM_INSERT_BROADCAST", "IDM_INSERT_BROADCAST", 87, kTip),
    row("DLG_SENDADDITIONS_RIGHT_BORDER", 10, nullptr, "IDM_EDIT_MARGIN", "IDM_EDIT_MARGIN", 92, kTip),
};

// Inviting and cancelling an invitation are both default rows; the table has no condition that
// picks one of them, so showing the fitting one is a matter for the window. As in the task table,
// the first row has the message editor's send identifier, and tag 10 occurs twice.
constexpr ToolbarEntryInfo dlgCalView[] = {
    row("DLG_MESSAGEEDIT_SEND", 10, "onMessageEditorSend:", "IDS_SEND", "", 20, kTitle),
    row("DLG_CALENDAREDIT_SAVEANDCLOSE", 10, "onMessageEditorSave:", "IDS_SAVEANDCLOSE", "IDS_SAVEANDCLOSE", 8, kTitle),
    row("DLG_CALENDAREDIT_PRINT", 11, "doPrint:", "IDM_FILE_PRINT", "IDM_FILE_PRINT", 44, kTip),
    row("DLG_CALENDAREDIT_TEXTMODULE", 12, "onButtonTextModules:", "IDM_INSERT_TEXTMODULE", "IDM_INSERT_TEXTMODULE", 81, kTip),
    row("DLG_CALENDAREDIT_ATTACHMENTS", 13, "onButtonAttachment:", "IDM_INSERT_ATTACHMENTS", "IDM_INSERT_ATTACHMENTS", 85, kTip),
    row("DLG_CALENDAREDIT_RECURRENCE", 14, "onCalRecurrence:", "IDM_CAL_RECURRENCE", "IDS_RECURRENCE", 102, kTitle),
    row("DLG_CALENDAREDIT_INVITE", 15, "onCalInvite:", "IDS_CAL_INVITE", "IDS_CAL_INVITE", 212, kTitle),
    row("DLG_CALENDAREDIT_CANCEL_INVITE", 16, "onCalCancelInvite:", "IDS_CAL_CANCELINVITATION", "IDS_CAL_CANCELINVITATION", 213, kTitle),
    row("DLG_CALENDAREDIT_DELETE", 17, "onMessagePreviewDelete", "IDM_FILE_DELETE", "IDS_EXTRAS_DELETE", 19, kTip),
    row("DLG_CALENDAREDIT_MARGIN", 18, "onButtonMargin:", "IDM_EDIT_MARGIN", "IDM_EDIT_MARGIN", 92, kTip),
    row("DLG_CALENDAREDIT_STAYTOP", 19, nullptr, "IDM_FILE_STAYTOP", "IDM_FILE_STAYTOP", 89, kTip),
    row("DLG_CALENDAREDIT_SENDUPDATE", 20, "onCalSendUpdate:", "IDS_CAL_SENDUPDATE", "IDS_CAL_SENDUPDATE", 72, kTitle),
};

// The client-window button shows or hides the main window: its tooltip is its own, not the window
// capture's.
constexpr ToolbarEntryInfo screenshotToolbar[] = {
    row("TOOLBAR_SCREENSHOTS_LUMIDESK", 2017, "onToolBar:", "IDS_SCREENSHOT_LUMIDESK", "IDS_SCREENSHOT_LUMIDESK", 125, kTip, kToggle),
    row("TOOLBAR_SCREENSHOTS_WINDOW", 2018, "onToolBar:", "IDS_SCREENSHOT_WINDOW", "IDS_SCREENSHOT_WINDOW", 224, kTip, kToggle),
    row("TOOLBAR_SCREENSHOTS_RECTANGLE", 2019, "onToolBar:", "IDS_SCREENSHOT_RECTANGLE", "IDS_SCREENSHOT_RECTANGLE", 317, kTip, kToggle),
    row("TOOLBAR_SCREENSHOTS_FREEHAND", 2020, "onToolBar:", "IDS_SCREENSHOT_FREEHANDED", "IDS_SCREENSHOT_FREEHANDED", 316, kTip, kToggle),
    row("TOOLBAR_SCREENSHOTS_FULLSCREEN", 2021, "onToolBar:", "IDS_SCREENSHOT_FULLSCREEN", "IDS_SCREENSHOT_FULLSCREEN", 37, kTip),
    row("TOOLBAR_SCREENSHOTS_LOADIMAGE", 2022, "onToolBar:", "IDS_SCREENSHOT_LOADIMAGE", "IDS_SCREENSHOT_LOADIMAGE", 127, kTip),
    row("TOOLBAR_SCREENSHOTS_SETTINGS", 2023, "onToolBar:", "IDS_COMMON_SETTINGS", "IDS_COMMON_SETTINGS", 9, kTip),
};

// No row names an operation, so these buttons act only through one passed in by the caller or
// attached later. The toggles still become checkable, because the button type is applied whether
// or not there is an operation. Text colour, outdent and indent are momentary. The tags run from
// 2101 to 2116 without repeats and stay clear of the screenshot toolbar's 2017 to 2023.
constexpr ToolbarEntryInfo formatingToolbar[] = {
    row("TOOLBAR_FORMATING_STYLE", 2101, nullptr, "IDM_FMT_STYLES", "IDM_FMT_STYLES", kNoPicture, kCustom),
    row("TOOLBAR_FORMATING_FONT_FACE", 2102, nullptr, "IDM_FMT_FONTNAME", "IDM_FMT_FONTNAME", kNoPicture, kCustom),
    row("TOOLBAR_FORMATING_FONT_SIZE", 2103, nullptr, "IDM_FMT_FONTSIZE", "IDM_FMT_FONTSIZE", kNoPicture, kCustom),
    row("TOOLBAR_FORMATING_BOLD", 2104, nullptr, "IDM_FMT_BOLD", "IDM_FMT_BOLD", 146, kTip, kToggle),
    row("TOOLBAR_FORMATING_ITALIC", 2105, nullptr, "IDM_FMT_ITALIC", "IDM_FMT_ITALIC", 147, kTip, kToggle),
    row("TOOLBAR_FORMATING_UNDERLINE", 2106, nullptr, "IDM_FMT_UNDERLINE", "IDM_FMT_UNDERLINE", 148, kTip, kToggle),
    row("TOOLBAR_FORMATING_STRIKE_THRUE", 2107, nullptr, "IDM_FMT_STRIKETHRU", "IDM_FMT_STRIKETHRU", 297, kTip, kToggle),
    row("TOOLBAR_FORMATING_TEXT_COLOR", 2108, nullptr, "IDM_FMT_TEXTCOLOR", "IDM_FMT_TEXTCOLOR", 149, kTip | kMark),
    row("TOOLBAR_FORMATING_ALIGN_LEFT", 2109, nullptr, "IDM_FMT_ALIGNLEFT", "IDM_FMT_ALIGNLEFT", 151, kTip, kToggle),
    row("TOOLBAR_FORMATING_ALIGN_CENTER", 2110, nullptr, "IDM_FMT_CENTER", "IDM_FMT_CENTER", 152, kTip, kToggle),
    row("TOOLBAR_FORMATING_ALIGN_RIGHT", 2111, nullptr, "IDM_FMT_ALIGNRIGHT", "IDM_FMT_ALIGNRIGHT", 153, kTip, kToggle),
    row("TOOLBAR_FORMATING_ALIGN_JUSTIFY", 2112, nullptr, "IDM_FMT_ALIGNJUSTIFY", "IDS_FMT_ALIGNJUSTIFY", 402, kTip, kToggle),
    row("TOOLBAR_FORMATING_NUMBERS", 2113, nullptr, "IDM_FMT_NUMBERS", "IDM_FMT_NUMBERS", 154, kTip, kToggle),
    row("TOOLBAR_FORMATING_BULLETS", 2114, nullptr, "IDM_FMT_BULLETS", "IDM_FMT_BULLETS", 155, kTip, kToggle),
    row("TOOLBAR_FORMATING_OUTDENT", 2115, nullptr, "IDM_FMT_DECREASE", "IDM_FMT_DECREASE", 156, kTip),
    row("TOOLBAR_FORMATING_INDENT", 2116, nullptr, "IDM_FMT_INCREASE", "IDM_FMT_INCREASE", 157, kTip),
};

// Ties a label to its rows. The rows are a view of a constant array, whose length the span takes
// from the array type, so adding a row needs no count to be changed.
struct Table
{
    // The lookup key, compared exactly and with case. It need not be a prefix of the rows'
    // identifiers: the address editor's rows are named plainly, such as "Print".
    const char* label;
    // Refers to an array with static lifetime, so pointers taken from it stay valid for the whole
    // run and must not be freed.
    std::span<const ToolbarEntryInfo> rows;
};

// A table can be reached only through an entry here. Labels must be unique, since the search stops
// at the first match and a second table under the same label would never be found. The order is
// also the order in which ToolbarTableLabels lists them.
constexpr Table kTables[] = {
    {"_DIALOG_ADDRESS_EDIT_IDENT_", dlgAddressEditButtons},
    {"APP_MAINTOOLBAR", applicationMainButtons},
    {"DLG_ADDRESSBOOK", dlgAddressBook},
    {"DLG_MESSAGEEDIT", applicationDocumentEditor},
    {"DLG_DOCUMENTVIEWER", applicationDocumentViewer},
    {"DLG_CALENDAR_INVITE_VIEWER", dlgCalendarInvite},
    {"DLG_CALENDAR_NOTIFY_VIEWER", dlgCalendarNotify},
    {"DLG_TASKEDIT", dlgTask},
    {"DLG_TASKVIEW", dlgTaskView},
    {"DLG_TEXTMODULE", dlgTextModule},
    {"DLG_ATTACHMENTS", dlgAttachments},
    {"DLG_SENDFAX", dlgSendFax},
    {"DLG_SENDADDITIONS", dlgSendAdditions},
    {"DLG_CALENDAREDIT", dlgCalView},
    {"TOOLBAR_SCREENSHOTS", screenshotToolbar},
    {"TOOLBAR_FORMATING", formatingToolbar},
};

// Wraps the pointer-and-count lookup for use in range loops. An unknown or empty label gives an
// empty span, so the callers' loops simply run zero times.
std::span<const ToolbarEntryInfo> rowsFor(const QString& label)
{
    // Both are set by the lookup on success; the starting values only matter when it fails, and
    // then they aren't used.
    const ToolbarEntryInfo* rows = nullptr;
    unsigned long count = 0;
    if (!GetToolbarEntriesForLabel(label, &rows, &count))
        return {};
    return {rows, size_t(count)};
}

// A null or empty key gives an empty string without asking the string resources, so optional keys
// can be passed straight in.
QString text(const char* key)
{
    return key && *key ? StringCustom::newWithResourceKey(QString::fromLatin1(key)) : QString();
}

// Without the test, -1 cast to unsigned would become cell 4294967295. A real number passes
// unchanged: 44 stays 44.
uint32_t pictureCell(int32_t image)
{
    return image < 0 ? kNoImage : uint32_t(image);
}

// The platform's button types: 1 to 4 and 6 keep an on/off state, 0, 5 and 7 are momentary.
void applyButtonType(QAbstractButton* button, int32_t type)
{
    // A type outside 0 to 7 leaves the button's checkable state as it was instead of clearing it.
    if (type < 0 || type > 7)
        return;
    // Types 0, 5 and 7 switch checkable off explicitly, so an earlier setting doesn't survive.
    button->setCheckable(type == 1 || type == 2 || type == 3 || type == 4 || type == ToolbarButtonType::OnOff);
}

// What the window item and the button-bar button share: title, tooltip, tag, operation and receiver,
// button type, menu and width.
void setUpButton(CGlowButton* button, const ToolbarEntryInfo& row, bool withOperation, QObject* target,
                 const QString& action, QMenu* menu)
{
    // Resolved even for rows that show no text, because it is the fallback for the tooltip.
    const QString title = text(row.labelKey);
    // The palette label doubles as the tooltip, with the title in its place when the row has none.
    // In the address editor "Print" has an empty palette key, so its tooltip is the text of
    // IDS_EXTRAS_PRINT.
    const QString tooltip = row.paletteLabelKey && *row.paletteLabelKey ? text(row.paletteLabelKey) : title;
    // Title is tested first and wins if a row has both flags. A row with neither, such as a custom
    // view, gets no text and no tooltip from here.
    if (row.flags & ToolbarEntryFlag::Title) {
        button->setText(title);
        button->setToolTip(tooltip);
    } else if (row.flags & ToolbarEntryFlag::Tooltip) {
        button->setToolTip(tooltip);
    }
    // The tag is set on the button as well as on the item, so code that receives the button can
    // read it directly. It need not be unique within a table.
    ViewCustom::setTag(button, row.tag);
    if (row.identifier)
        button->setObjectName(QString::fromLatin1(row.identifier));
    // Palette copies pass false: they get no operation, no target and no on/off behaviour, and so
    // can't trigger anything in the window.
    if (withOperation) {
        // An operation passed by the caller takes precedence over the row's. With neither, the
        // string is empty, and the target is left unset too, even if one was given.
        const QString operation = !action.isEmpty() ? action : QString::fromLatin1(row.action ? row.action : "");
        if (!operation.isEmpty()) {
            button->setAction(operation);
            button->setTarget(target);
        }
        // Outside the test for an operation, so a toggle such as TOOLBAR_FORMATING_BOLD, whose row
        // has none, still keeps its state.
        applyButtonType(button, row.buttonType);
    }
    // A null menu leaves the button as it is rather than removing a menu set before.
    if (menu)
        button->setMenu(menu);
    // Sizing comes last so that text, picture and menu are already in place when the button is
    // fitted. A fixed width would keep the height the caller gave the button; rows made by row()
    // have -1 and take the fitting branch.
    if (row.width < 0)
        button->sizeToFit();
    else
        button->resize(row.width, button->height());
}

}  // namespace

// Finds the table of a label and returns its rows through the two output pointers. The rows are
// constants owned by this code; the caller reads them and frees nothing. There are two kinds of
// failure: an empty label or a null output pointer returns false and touches nothing, while an
// unknown label returns false after setting the outputs to null and 0.
bool GetToolbarEntriesForLabel(const QString& label, const ToolbarEntryInfo** rows, unsigned long* count)
{
    if (label.isEmpty() || !rows || !count)
        return false;
    *rows = nullptr;
    *count = 0;
    for (const Table& table : kTables) {
        // Exact comparison, so "dlg_taskview" doesn't find "DLG_TASKVIEW".
        if (label == QLatin1String(table.label)) {
            *rows = table.rows.data();
            *count = table.rows.size();
            return true;
        }
    }
    return false;
}

// Lists the labels in the order of kTables; each one is accepted by GetToolbarEntriesForLabel.
QStringList ToolbarTableLabels()
{
    QStringList labels;
    for (const Table& table : kTables)
        labels.append(QString::fromLatin1(table.label));
    return labels;
}

// Builds one item with its button from a row, either the working one for a window or the copy for
// the palette. The two differ in picture sheet, in wiring and in how the button is tied to the
// item. For a palette copy `target` and `action` are ignored. The caller owns the returned item,
// which has no parent yet.
std::unique_ptr<CToolbarItem> CreateStandardToolbarButton(const ToolbarEntryInfo& row, bool palette, QObject* target,
                                                          const QString& action, QMenu* menu)
{
    auto item = std::make_unique<CToolbarItem>(QString::fromLatin1(row.identifier ? row.identifier : ""));
    const QString title = text(row.labelKey);
    item->setLabel(title, false);
    item->setTag(row.tag);
    auto* button = new CToolbarButton;
    // A starting size only: fitting the button in setUpButton may replace it, while a row with a
    // fixed width would keep the height of 36.
    button->resize(24, 36);
    if (palette) {
        // A button without visible text would be nameless in the palette, so the item gets the
        // row's label there. This is the label, not the row's palette key, which goes into the
        // tooltip.
        if (!(row.flags & ToolbarEntryFlag::Title))
            item->setPaletteLabel(title);
        button->setIconToolbar(int32_t(kSheetToolbar), pictureCell(row.image));
        // No operation and no target, whatever the caller passed, so that a click on the palette
        // copy sends nothing.
        setUpButton(button, row, false, nullptr, QString(), menu);
        button->initializeWithToolbarPaletteItem(item.get());
    } else {
        // The window's button takes its picture from a different sheet than the palette copy,
        // though the cell number is the same.
        button->setIconToolbar(int32_t(kSheetToolbarBlackBG), pictureCell(row.image));
        setUpButton(button, row, true, target, action, menu);
        button->initializeWithToolbarItem(item.get());
    }
    // The button becomes the item's view only after its picture, texts and size are set and it has
    // been introduced to the item.
    item->setToolbarImageView(button);
    return item;
}

// Makes the button of a button bar inside a window: square, with no toolbar item around it and no
// palette copy. It uses the same picture sheet as the palette copies. The button has no parent,
// and the caller owns it; once it is given a parent widget, the unique_ptr must release it, or it
// would be deleted twice.
std::unique_ptr<CButtonBarButton> CreateStandardSubToolbarButton(const ToolbarEntryInfo& row, QObject* target,
                                                                 const QString& action, QMenu* menu)
{
    auto button = std::make_unique<CButtonBarButton>();
    button->resize(24, 24);
    button->setIconToolbar(int32_t(kSheetToolbar), pictureCell(row.image));
    setUpButton(button.get(), row, true, target, action, menu);
    return button;
}

// ---- the standard use of a table -------------------------------------------------------------------

void InitializeToolbarItemsFromTable(CWindow* window, const QString& label, QObject* target,
                                     const ToolbarMenuForRow& menuFor)
{
    // The window is where the items are registered and also their parent, so without one there is
    // nothing to do.
    if (!window)
        return;
    // An unknown label yields no rows, and the window is left unchanged. The address editor's
    // table has 10 rows, one of them a custom view, so it produces 9 window items and 9 palette
    // items.
    for (const ToolbarEntryInfo& row : rowsFor(label)) {
        // Such a view is the window's own work. Until the window registers an item under the
        // identifier, the toolbar leaves that place out, although the default list names it.
        if (row.flags & ToolbarEntryFlag::CustomView)
            continue;
        const QString identifier = QString::fromLatin1(row.identifier);
        // Asked once per row, so the window's button and its palette copy share the same menu.
        QMenu* menu = menuFor ? menuFor(row) : nullptr;
        // Released from the unique_ptr because the Qt parent set next takes over the deletion;
        // keeping both owners would free the item twice.
        CToolbarItem* item = CreateStandardToolbarButton(row, false, target, QString(), menu).release();
        item->setParent(window);
        // The last argument selects the register: false for the items shown in the toolbar, true
        // for those of the palette. itemForItemIdentifier reads them back with the same meaning.
        window->setToolbarItem(item, identifier, false);
        // The palette gets a separate item because each item is built around one button, and the
        // palette's must not be wired to the window's operation.
        if (row.paletteItem) {
            CToolbarItem* paletteItem = CreateStandardToolbarButton(row, true, nullptr, QString(), menu).release();
            paletteItem->setParent(window);
            window->setToolbarItem(paletteItem, identifier, true);
        } else {
            // Without a palette item of its own, the row's window item is registered a second
            // time, so both lookups return the same object with its operation attached.
            window->setToolbarItem(item, identifier, true);
        }
    }
}

// Custom views are included, since a place in the toolbar is reserved by identifier and not by who
// builds the item. No gaps are added, so a window that wants spaces must give its own list. An
// unknown label gives an empty list.
QStringList ToolbarDefaultIdentifiers(const QString& label)
{
    QStringList identifiers;
    for (const ToolbarEntryInfo& row : rowsFor(label))
        if (row.isDefault)
            identifiers.append(QString::fromLatin1(row.identifier));
    return identifiers;
}

QStringList ToolbarAllowedIdentifiers(const QString& label)
{
    const auto rows = rowsFor(label);
    // Keeps an unknown label from yielding a list of just the two gaps, which would look like a
    // valid toolbar.
    if (rows.empty())
        return {};
    QStringList identifiers;
    for (const ToolbarEntryInfo& row : rows)
        identifiers.append(QString::fromLatin1(row.identifier));
    // The gaps belong to no table; they are appended here so that a toolbar may use them beside
    // the rows.
    identifiers << ToolbarItemIdentifier::Space << ToolbarItemIdentifier::FlexibleSpace;
    return identifiers;
}

// Only remembers the window and the label; it neither checks the label nor creates items.
// InitializeToolbarItemsFromTable has to run before the delegate is given to a toolbar, because
// setting the delegate makes the toolbar ask for its default items at once.
CTableToolbarDelegate::CTableToolbarDelegate(CWindow* window, const QString& label) : m_Window(window), m_Label(label) {}

// Read from the table at each call and independent of the window, so the answer is the same before
// and after the items are registered.
QStringList CTableToolbarDelegate::toolbarDefaultItemIdentifiers(CToolbar*)
{
    return ToolbarDefaultIdentifiers(m_Label);
}

QStringList CTableToolbarDelegate::toolbarAllowedItemIdentifiers(CToolbar*)
{
    return ToolbarAllowedIdentifiers(m_Label);
}

// Looks the item up in the window and creates nothing, so the item stays the window's and must not
// be deleted by the caller.
QAction* CTableToolbarDelegate::itemForItemIdentifier(CToolbar*, const QString& identifier, bool willBeInserted)
{
    if (!m_Window)
        return nullptr;
    // The flag is inverted because the window asks "for the palette?" while the toolbar says "will
    // it be inserted?": true becomes false and finds the working item. The cast gives null for an
    // identifier without an item, which the toolbar then leaves out.
    return qobject_cast<QAction*>(m_Window->toolbarItem(identifier, !willBeInserted));
}
