#pragma once
// The values of the screenshot template's tags, taken from the program when a screenshot message
// opens (main thread).
#include "Client/ClientEditorViews/TemplateDirectives.h"

// The size of the picture in the file; none when it is no picture that loads.
std::optional<QSize> screenshotPictureSize(const QString& path);

// The current server date, the local time, the user's display name and the last screenshot.
ScreenshotTagValues CurrentScreenshotTagValues();
