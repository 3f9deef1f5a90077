#pragma once
// What a cue list holds of the companion, as the tests compare it: each cue as "text: output".
#include "cue_list_model.h"

#include <QStringList>
#include <gtest/gtest.h>

inline CueExtras PlaysTo(const char* output) {
    return CueExtras{QString::fromUtf8(output)};
}

// Each cue as "text: output" ("text" alone for a cue without one).
inline QStringList CuesWithOutputs(const CueListModel& list) {
    QStringList cues;
    for (int i = 0; i < list.cueCount(); ++i)
        cues << list.cue(i).text + (list.cue(i).extras.empty()
                                        ? QString()
                                        : QStringLiteral(": ") + list.cue(i).extras.output);
    return cues;
}

// What a cue list reading the show at `path` and its companion shows; `notice` gets what it
// would tell, `outputs` the show's outputs.
inline QStringList ShowOnDisk(const QString& path, QString* notice = nullptr,
                              ShowOutputs* outputs = nullptr) {
    CueListModel read{"CP1252"};
    EXPECT_TRUE(OpenCueFile(read.file(), path));
    const QString told = read.read();
    if (notice) *notice = told;
    if (outputs) *outputs = read.outputs();
    return CuesWithOutputs(read);
}
