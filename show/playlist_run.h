#pragma once
// A slot's playlist while its cue is loaded or plays: the list read line by line, and the
// items without sound already told (each is told once while the list runs).
#include "playlist_reader.h"
#include "show_controller.h"

#include <QSet>
#include <QString>

struct ShowController::PlaylistRun {
    PlaylistReader reader;
    QSet<QString> silentItems;
};
