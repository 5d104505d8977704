#pragma once
// Saving attachments to local files chosen in a save panel: the reading pane, the composer and the
// attachments dialog save the same way.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CApiAccount;
class CApiAttachment;
class QWidget;

namespace AttachmentSaving {

// Where the attachments go, and the folder the next panel starts in.
struct Targets
{
    QString folder;
    QStringList files;
};

// `start` is the folder the panel showed, `chosen` its answer, `names` the attachments' display names.
// A chosen name without a folder lies in the panel's folder, not in the program's working folder.
// One attachment goes to the chosen path; several go into its folder under their own names, made
// plain so that no name reaches out of that folder.
Targets targets(const QString& start, const QString& chosen, const QStringList& names);

// What stands in for the save panel and the message box; each is optional.
struct Questions
{
    std::function<QString(const QString& startFolder, const QString& name)> savePath;
    std::function<void(const QString& key, const QString& argument)> tell;
};

// Asks where, copies with progress and remembers the folder for the next panel.
void save(QWidget* parent, const std::shared_ptr<CApiAccount>& account,
          const std::vector<std::shared_ptr<CApiAttachment>>& attachments, const Questions& questions = {});

}  // namespace AttachmentSaving
