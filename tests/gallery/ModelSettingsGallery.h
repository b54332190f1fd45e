#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace quorvane::ui {
class FloatingPanel;
}

// Saves panels, drawn together, as one PNG named name; false when it cannot be written.
using SavePanels =
    std::function<bool(const QString& name, const QList<quorvane::ui::FloatingPanel*>& panels)>;

// Renders the model settings panel in its states.
bool renderModelSettingsGallery(const SavePanels& save);
