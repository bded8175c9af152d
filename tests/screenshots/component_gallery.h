#pragma once

#include <QString>

// Renders the shared components to PNG files (suffix "-light"/"-dark").
void renderComponentGallery(const QString& folder, const QString& suffix);
