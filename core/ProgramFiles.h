#pragma once

#include <QString>

// Files the program writes beside itself (the card dump, the card-reader
// debug log): in the program folder when it can be written there, else in
// the user's data folder (AppLocalDataLocation), which is created on demand.
namespace ProgramFiles {

QString writablePath(const QString &fileName);

} // namespace ProgramFiles
