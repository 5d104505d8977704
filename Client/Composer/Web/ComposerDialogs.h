#pragma once
// The composer's attachments dialog and e-form chooser, put into its seams.
#include <functional>

class CAccount;

void InstallComposerDialogs(std::function<CAccount*()> session);
