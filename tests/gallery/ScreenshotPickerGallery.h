#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace quorvane {
namespace ui {
class FloatingPanel;
}

// Writes panels, composed at their frames on a backdrop, to dir/name; false when it cannot.
using GallerySave = std::function<bool(const QString& name, const QList<ui::FloatingPanel*>&)>;

// Renders the screenshot picker: loading, empty, one page, the second page of seven.
bool renderScreenshotPickerGallery(const GallerySave& save);

} // namespace quorvane
