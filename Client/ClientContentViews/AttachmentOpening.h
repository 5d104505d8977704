#pragma once
// Opening an attachment with the desktop's handler. A file that can run (a program, a script, a
// desktop entry, a Java archive, a shared library, a Windows program) would run from one double
// click, so it is opened only after the user said so; saving it is the default answer.
#include <QString>

class QWidget;

namespace AttachmentOpening {

// Whether the local file's type can run: its type as detected from its content, from its name, or
// from both, is or derives from such a type.
bool canRun(const QString& path);

enum class Choice { Open, Save, Nothing };

// Open for a file that cannot run; for one that can, the user's answer to the question (Yes saves,
// No opens, anything else does neither). `name` is the attachment's name as the user knows it.
Choice ask(QWidget* parent, const QString& name, const QString& path);

}  // namespace AttachmentOpening
