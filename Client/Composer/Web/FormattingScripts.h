#pragma once
// The scripts behind the formatting bar, for every HTML body that carries one.
#include <QColor>
#include <QString>

QString formattingCommandScript(const QString& command);
QString formattingFamilyScript(const QString& family);
QString formattingSizeScript(int points);
QString formattingColourScript(const QColor& colour);
// Answers the command states with the caret's `fontFamily` and `fontSize`.
QString formattingCaretScript();
