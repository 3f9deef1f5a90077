#pragma once
#include <QString>

// Writes the demo show into `folder` (created when missing); returns the cue file's path,
// or an empty text when something could not be written.
QString MakeDemoShow(const QString& folder);
