#pragma once

#include <QString>

// Renders each page of the first-run window (the move page also after a move that worked and
// one that failed) to PNG files in outDir; false when one could not be written.
bool renderOnboardingGallery(const QString& outDir);
