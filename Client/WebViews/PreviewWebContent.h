#pragma once
// The reading pane's body view on the web engine: the program installs it at its start so that the
// pane shows HTML bodies with their pictures.

// Makes the reading pane use the web body view from now on.
void InstallWebPreviewContent();
