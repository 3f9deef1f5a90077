// Writes the demo show into a folder and prints its cue file's path.
#include "demo_show.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString show = MakeDemoShow(QString::fromLocal8Bit(argv[1]));
    if (show.isEmpty()) return 1;
    std::printf("%s\n", qPrintable(show));
    return 0;
}
