#pragma once
// The program's shared state: one object owned by the application and handed to every
// window by reference: the cue data and the program's settings. Names follow the show's
// vocabulary.
#include "code_page.h"
#include "cue_file.h"
#include "cue_table.h"

#include <QString>
#include <memory>

struct SharedState {
    // Cue data
    CueTextTable CueTable;
    CueStateList CueState;
    int LastCueIndex = 0;
    CueFileHandle CueDataFile;
    std::unique_ptr<LegacyCodec> codec = std::make_unique<LegacyCodec>();

    // Shell
    QString CueFileName;
    bool CueFileLoaded = false;
    bool ReadingCues = false;
};
