// The sound file formats the library opens, for the file pickers and the playlist builder.
#include "audio_engine.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <sstream>

namespace tambrel::audio {

std::vector<std::string> PlayableExtensions() {
    // FFmpeg opens far more containers than these; these are the ones that carry sound.
    std::vector<std::string> all = {"wav", "wave", "w64",  "bwf", "aif",  "aiff", "aifc", "mp3",
                                    "mp2", "mpga", "ogg",  "oga", "opus", "spx",  "flac", "m4a",
                                    "m4b", "aac",  "alac", "caf", "wma",  "mka",  "webm", "mp4",
                                    "ac3", "ape",  "wv",   "tta", "au",   "snd",  "voc",  "amr"};
    const char* modules = openmpt_get_supported_extensions();
    if (modules) {
        std::istringstream list(modules);
        std::string extension;
        while (std::getline(list, extension, ';'))
            if (!extension.empty()) all.push_back(extension);
        openmpt_free_string(modules);
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

} // namespace tambrel::audio
