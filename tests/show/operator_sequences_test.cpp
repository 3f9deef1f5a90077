// Random sequences of what an operator does (GO, Stop, Pause, Resume, Fade, Fade All, Stop
// All, panic, arrows and clicks, deletes, inserts, stores, moves, Look Ahead on and off, time
// passing) on random small shows (both slots, playlists of short items, auto-play, advance at
// start and at end, Fade Previous, loops), checked after every step:
// - every channel that plays is one the show holds as sounding, and the list marks exactly
//   the cues of those channels;
// - GO plays the selected cue's own sound on its own slot;
// - Stop All stops everything at once, and panic within its fade;
// - no edit starts a sound;
// - a playlist's items play only on its own cue's channel.
// Seeded and repeatable. TAMBREL_SEQUENCES=<n> runs n more sequences from TAMBREL_SEED on.
#include "cue_file.h"
#include "show_test_fixture.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

using namespace tambrel::audio;

namespace {

class OperatorSequences : public ShowControllerTest {
  protected:
    // Every sound has a length of its own, so that a channel's length names its file.
    struct Sound {
        std::string path;
        int64_t bytes = 0;
    };
    std::vector<Sound> sounds;      // single files
    std::vector<Sound> items;       // playlist items
    std::vector<std::string> lists; // playlists, each of two or three items

    void SetUp() override {
        ShowControllerTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        for (int i = 0; i < 5; ++i)
            sounds.push_back({tone("s" + std::to_string(i) + ".wav", 0.45 + 0.17 * i)});
        for (int i = 0; i < 6; ++i)
            items.push_back({tone("i" + std::to_string(i) + ".wav", 0.12 + 0.03 * i)});
        for (std::vector<Sound>* s : {&sounds, &items})
            for (Sound& one : *s)
                one.bytes = bytesOf(one.path);
        for (int i = 0; i < 3; ++i) {
            const std::string path = dir.file("list" + std::to_string(i) + ".m3u");
            QFile f(QString::fromStdString(path));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            for (int k = 0; k < 2 + i % 2; ++k)
                f.write(
                    QByteArray::fromStdString(items[size_t(2 * i + k) % items.size()].path + "\n"));
            lists.push_back(path);
        }
        QObject::connect(show.get(), &ShowController::currentCueChanged,
                         [this](int index) { selectedRow = index; });
    }

    int64_t bytesOf(const std::string& path) {
        const Handle h = engine->createStream(path).value();
        const int64_t bytes = engine->lengthBytes(h);
        engine->freeChannel(h);
        return bytes;
    }

    CueSpec randomCue(std::mt19937& rng) {
        const auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        CueSpec c;
        c.file = pick(4) == 0 ? lists[size_t(pick(3))] : sounds[size_t(pick(5))].path;
        c.slot = pick(3) == 0 ? SlotId::Background : SlotId::Normal;
        c.advance = pick(5) == 0   ? AdvanceMode::NextAtGo
                    : pick(4) == 0 ? AdvanceMode::NextAtEnd
                                   : AdvanceMode::None;
        c.fade = pick(6) * (pick(4) == 0 ? -1 : 1); // tenths; negative: Fade Previous
        c.cross = pick(5) == 0 ? 3 : 0;
        c.loop = pick(5) == 0;
        c.autoplay = pick(6) == 0;
        c.startLeft = c.startRight = 60 + pick(41);
        c.endLeft = c.endRight = 50;
        return c;
    }

    int selectedRow = 0; // the row the window would highlight
    bool lookAhead = false;

    // The show as a real cue file: every edit is written, and Undo and Redo are the list's own.
    void openShow(const std::vector<CueSpec>& specs) {
        const QString path = QString::fromStdString(dir.file("show.cue"));
        if (cues.file().isOpen()) CloseCueFile(cues.file());
        show->showReplaced();
        QFile::remove(path);
        QFile empty(path);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        ASSERT_TRUE(OpenCueFile(cues.file(), path));
        cues.read();
        std::vector<CueRecord> records;
        for (const CueSpec& c : specs)
            records.push_back(recordOf(c));
        cues.insertCues(0, records); // the controller hears of it as of every edit
        cues.clearHistory();
    }
    void select(int row) {
        if (cues.cueCount() == 0) return;
        selectedRow = std::clamp(row, 0, cues.cueCount() - 1);
        show->selectCue(selectedRow);
    }

    std::set<Handle> playing() const {
        const std::vector<Handle> now = engine->playingChannels();
        return {now.begin(), now.end()};
    }
    int64_t lengthOf(Handle h) const { return engine->lengthBytes(h); }
    bool isItemOf(int64_t bytes, const std::string& list) const {
        QFile f(QString::fromStdString(list));
        if (!f.open(QIODevice::ReadOnly)) return false;
        while (!f.atEnd()) {
            const std::string line = f.readLine().trimmed().toStdString();
            for (const Sound& item : items)
                if (item.path == line && item.bytes == bytes) return true;
        }
        return false;
    }
    bool isItem(int64_t bytes) const {
        return std::any_of(items.begin(), items.end(),
                           [bytes](const Sound& s) { return s.bytes == bytes; });
    }
    // What a cue's own sound is: its file's length, or one of its playlist's items.
    bool isSoundOf(int cue, Handle h) const {
        if (!cues.hasCue(cue)) return false;
        const std::string file = cues.cue(cue).settings.soundFile.toStdString();
        const int64_t bytes = lengthOf(h);
        if (file.size() > 4 && file.substr(file.size() - 4) == ".m3u") return isItemOf(bytes, file);
        return std::any_of(sounds.begin(), sounds.end(),
                           [&](const Sound& s) { return s.path == file && s.bytes == bytes; });
    }

    // The invariants that hold after every step; "" when they do.
    std::string broken() const {
        std::ostringstream why;
        const auto held = show->soundingChannels();
        std::map<Handle, std::optional<int>> cueOf;
        for (const auto& [h, cue] : held)
            cueOf[h] = cue;
        for (const Handle h : playing()) {
            const auto it = cueOf.find(h);
            if (it == cueOf.end())
                why << "channel " << h << " plays but belongs to no cue that sounds"
                    << (isItem(lengthOf(h)) ? " (a playlist item)" : "") << "; ";
            // What a channel plays is checked at GO: a cue stored anew (or deleted) while it
            // plays goes on with what it had loaded.
        }
        for (int i = 0; i < cues.cueCount(); ++i) {
            const bool held_ =
                std::any_of(held.begin(), held.end(), [i](const auto& p) { return p.second == i; });
            if (bool(cues.sounding(i)) != held_)
                why << "cue " << i + 1
                    << (held_ ? " sounds but is not marked" : " is marked but holds no channel")
                    << "; ";
        }
        return why.str();
    }

    // One operator step; returns its name for the trace.
    std::string step(std::mt19937& rng) {
        const auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        const int n = cues.cueCount();
        const std::set<Handle> before = playing();
        std::string name;
        bool edit = false;
        switch (pick(20)) {
        case 0:
        case 1:
        case 2: {
            name = "GO";
            const int cue = show->currentCue();
            const bool ready = show->cueLoaded() && cues.hasCue(cue);
            show->go();
            if (ready && show->currentCue() == cue) {
                const ShowController& shown = *show;
                const Slot& s = shown.slot(cues.slotOf(cue));
                const std::string at = "seed " + std::to_string(seed_) + " GO on cue " +
                                       std::to_string(cue + 1) + " after: " + trace;
                EXPECT_EQ(s.cueIndex, cue) << at;
                EXPECT_TRUE(isSoundOf(cue, s.channel)) << at;
                EXPECT_EQ(engine->state(s.channel), ChannelState::Playing) << at;
            }
            break;
        }
        case 3:
            name = "Stop";
            show->stop();
            break;
        case 4:
            name = "Pause";
            show->pause();
            break;
        case 5:
            name = "Resume";
            show->resume();
            break;
        case 6:
            name = "Fade";
            show->fade();
            break;
        case 7:
            name = "Fade All";
            show->fadeAll();
            break;
        case 8:
            name = "Stop All";
            show->stopAll();
            EXPECT_TRUE(playing().empty()) << "Stop All left channels playing";
            break;
        case 9:
            name = "panic";
            show->panic();
            break;
        case 10:
        case 11:
            name = "Down";
            select(selectedRow + 1);
            break;
        case 12:
            name = "Up";
            select(selectedRow - 1);
            break;
        case 13:
            name = "click";
            select(pick(std::max(1, n)));
            break;
        case 14: {
            const int at = show->currentCue();
            if (n <= 1 || !cues.hasCue(at)) break;
            name = "Delete";
            edit = true;
            cues.deleteCue(at);
            break;
        }
        case 15: {
            edit = true;
            if (pick(3) == 0) {
                name = "drop";
                const int at = pick(n + 1);
                const std::vector<CueRecord> dropped{recordOf(randomCue(rng)),
                                                     recordOf(randomCue(rng))};
                cues.insertCues(at, dropped);
            } else {
                name = "Insert";
                const int at = pick(n + 1);
                cues.insertCue(at, recordOf(randomCue(rng)));
            }
            break;
        }
        case 16: {
            if (n == 0) break;
            edit = true;
            const int at = pick(3) == 0 ? show->currentCue() : pick(n);
            if (!cues.hasCue(at)) break;
            name = "store";
            cues.storeCue(at, recordOf(randomCue(rng)));
            break;
        }
        case 17: {
            edit = true;
            if (pick(2) == 0 && n >= 2) {
                name = "move";
                const int at = pick(n - 1);
                cues.swapCues(at, at + 1);
            } else if (pick(2) == 0 && cues.canUndo()) {
                name = "Undo";
                cues.undo();
            } else if (cues.canRedo()) {
                name = "Redo";
                cues.redo();
            }
            break;
        }
        case 18:
            lookAhead = !lookAhead;
            name = lookAhead ? "Look Ahead on" : "Look Ahead off";
            show->setLookAhead(lookAhead);
            break;
        default:
            name = "wait";
            break;
        }
        if (edit) {
            const std::set<Handle> after = playing();
            for (const Handle h : after)
                EXPECT_TRUE(before.count(h)) << name << " started channel " << h;
        }
        const int ms = 10 * pick(40);
        play(ms);
        return name + " +" + std::to_string(ms) + "ms";
    }

    uint32_t seed_ = 0;
    std::string trace; // the steps of the running sequence
    void runSequence(uint32_t seed, int steps) {
        seed_ = seed;
        std::mt19937 rng(seed);
        lookAhead = rng() % 2 == 0;
        show->setLookAhead(lookAhead);
        show->setPanicMs(200);
        show->setFadeAllSeconds(1);
        std::vector<CueSpec> specs;
        const int count = 3 + int(rng() % 4);
        for (int i = 0; i < count; ++i)
            specs.push_back(randomCue(rng));
        openShow(specs);
        select(0);
        trace.clear();
        for (int i = 0; i < steps && !HasFailure(); ++i) {
            trace += step(rng) + ", ";
            const std::string why = broken();
            EXPECT_EQ(why, "") << "seed " << seed << " after: " << trace;
        }
        if (HasFailure()) return;
        // Whatever came before, Stop All ends it, and panic twice within its time too.
        show->panic();
        show->panic();
        EXPECT_TRUE(playing().empty()) << "seed " << seed << " panic twice left channels playing";
        play(50);
        EXPECT_EQ(broken(), "") << "seed " << seed << " after: " << trace;
    }
};

} // namespace

// Seeds that once found a fault stay here as cases.
TEST_F(OperatorSequences, KeptSeeds) {
    for (const uint32_t seed : {2u, 1000u, 5184u, 10274u, 10278u, 10316u}) {
        SCOPED_TRACE(seed);
        runSequence(seed, 60);
        show->stopAll();
        if (HasFailure()) return;
    }
}

TEST_F(OperatorSequences, RandomRuns) {
    const char* more = std::getenv("TAMBREL_SEQUENCES");
    const char* from = std::getenv("TAMBREL_SEED");
    const int runs = more ? std::atoi(more) : 8;
    const uint32_t first = from ? uint32_t(std::strtoul(from, nullptr, 10)) : 1000u;
    for (int i = 0; i < runs; ++i) {
        runSequence(first + uint32_t(i), 60);
        show->stopAll();
        if (HasFailure()) return;
    }
}
