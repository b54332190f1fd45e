#pragma once

#include <QString>

// Renders the main window idle, after a dictation and with missing permissions to PNG files
// in outDir; false when one could not be written.
bool renderMainWindowGallery(const QString& outDir);
