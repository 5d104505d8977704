#pragma once
// The page preview of the send dialog: every page file converted from 1-bit PCX to a TIFF beside it
// ("<page without extension>.tiff", replaced in one step), the pictures joined into one multi-page
// TIFF ("<first picture>complet.tiff"), which is opened with the program the desktop assigns to it;
// with more than one page the single pictures are removed again. Progress goes to the main thread as
// the internal message "refreshProgress" (message: the page count; parameter: 0 at the start, then
// after each page 100 / count more, in whole numbers).
#include <QString>
#include <QStringList>

#include <functional>

namespace FaxPreview {

inline const QString kProgressMessage = QStringLiteral("refreshProgress");

// Opens a file with the desktop's program for it; tests put their own in. Answers whether it opened.
using Opener = std::function<bool(const QString& path)>;
Opener& opener();

// Converts and joins the pages (on any thread). The joined file's path; empty when a page could not be
// read or converted or a file could not be written (the pictures written so far are removed).
QString makePreview(const QStringList& pages);

}  // namespace FaxPreview
