#pragma once

#include <QtGlobal>

// Whether the settings' values may have changed since a moment: a number
// that changes with every change of the store (AppSettings) by any path: a
// change through AppSettings, a write that took other programs' changes
// in, the store made again, or the store itself handed out
// (AppSettings::settings(), through which anything may be changed).
// Whoever keeps values read from the settings keeps them while it stays
// the same.
namespace SettingsGeneration {
quint64 current();
}
