#pragma once
// Keys of the fax job list, which the printer daemon writes and the fax program reads.
#include <QString>

namespace sendora {

inline const QString kNumberOfCopies = QStringLiteral("NUMBER_OF_COPIES");
inline const QString kTitle = QStringLiteral("TITLE");
inline const QString kPictureList = QStringLiteral("PICTURELIST");  // the page files' paths, in page order
inline const QString kCommands = QStringLiteral("COMMANDS");        // keyed archives of the printed commands

}  // namespace sendora
