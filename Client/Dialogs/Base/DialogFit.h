#pragma once
// Fitting a dialog's window to texts set after its view was built.

class CDialogBase;

namespace DialogKit {

// Makes a dialog's window tall enough for its view once texts are set (wrapped labels whose text
// came after the view was built), and wide enough when its controls no longer fit side by side.
void growToFitView(CDialogBase& dialog);

}  // namespace DialogKit
