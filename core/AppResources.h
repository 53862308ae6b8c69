#pragma once

#include <QIcon>
#include <QString>

// Registers the compiled-in resources (":/icons/", ":/translations/",
// ":/Template/"). Registering again has no further effect.
void registerProgramResources();

// Applies "styles/tombra_styles.qss" of the program folder to the
// application; the text is read up to its first zero byte. A missing sheet
// leaves the current one in place; anything but a regular file in its place
// (a FIFO, a device, a folder) is told, and leaves it in place too. The
// current folder is never changed.
bool loadStyleSheet();

// Icon path prefixes: empty until initIconPaths sets both to ":/icons/".
extern QString iconPathNormal;
extern QString iconPathActive;
void initIconPaths(const QString &programDir = QString());

// An icon with normal and active images from the compiled-in icon file.
QIcon loadIcon(const QString &fileName);
