#pragma once
// The view of the layout "SendFaxDialog": the account line, the recipient field with the address book
// button, subject, contact person with the additions button, the cover page and form pop-ups with the
// extended cover page box, and the two user-hold boxes. Controls are named by their outlets.
class CDialogBaseView;

namespace SendFaxLayout {

CDialogBaseView* build();

}  // namespace SendFaxLayout
