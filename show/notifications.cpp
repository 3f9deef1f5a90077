// The audio library's notifications. They arrive on the library's notification thread and
// are handed on as queued calls to the controller's thread, in their order, without waiting
// there; a call for a controller that is gone is dropped by Qt.
#include "cue_list_model.h"
#include "show_controller.h"

#include <QMetaObject>
#include <array>
#include <exception>
#include <utility>

using namespace tambrel::audio;

namespace {
enum class Event { Ended, Faded, PlaylistItemEnded, Muted };
} // namespace

// A notification names its slot by the procedure registered for it: one per event and slot.
struct SyncRelay {
    template <Event event, SlotId id = SlotId::Normal>
    static void proc(Handle, Handle channel, uint32_t data, void* user) {
        auto* show = static_cast<ShowController*>(user);
        // Only a volume glide ends a fade (a cross time's pan glide finishing is none).
        if constexpr (event == Event::Faded)
            if (data != uint32_t(Attribute::Volume)) return;
        const int64_t endFrame = show->audio.deliveringEndFrame();
        const int64_t happenedAt = show->audio.deliveringFrame();
        QMetaObject::invokeMethod(
            show,
            [show, channel, endFrame, happenedAt] {
                handleWhenHeard<event, id>(*show, channel, endFrame, happenedAt);
            },
            Qt::QueuedConnection);
    }

    // What the window shows follows what is heard: the end of a cue or of a fade is handled
    // once its last frames have reached the sink, which is also when Advance at End moves
    // the list. The next item of a playlist is started at once, so that it joins on where
    // the last one ended; the controller shows its time from when it is heard.
    template <Event event, SlotId id>
    static void handleWhenHeard(ShowController& show, Handle channel, int64_t endFrame,
                                int64_t happenedAt) {
        if constexpr (event == Event::PlaylistItemEnded || event == Event::Muted) {
            handle<event, id>(show, channel, endFrame);
        } else {
            show.whenHeard(happenedAt, [&show, channel, endFrame] {
                handle<event, id>(show, channel, endFrame);
            });
        }
    }

    template <Event event, SlotId id> static void dispatch(ShowController& show, Handle channel) {
        if constexpr (event == Event::Ended) show.slotEnded(id, channel);
        if constexpr (event == Event::Faded) show.slotFaded(id, channel);
        if constexpr (event == Event::PlaylistItemEnded) show.playlistItemEnded(channel);
        if constexpr (event == Event::Muted) {
            const Slot* slot = show.slotOfChannel(channel);
            const QString file = slot && slot->cueIndex && show.list.hasCue(*slot->cueIndex)
                                     ? show.list.cue(*slot->cueIndex).settings.soundFile.left(255)
                                     : QString();
            show.tellOperator((file.isEmpty() ? QStringLiteral("A sound")
                                              : QStringLiteral("The sound file ") + file) +
                              QStringLiteral(" gave samples that cannot be played and was "
                                             "silenced. The other sounds play on."));
        }
    }

    // The procedures of one event, indexed by slot.
    template <Event event, size_t... index>
    static constexpr std::array<SyncProc, kSlotCount> procs(std::index_sequence<index...>) {
        return {&proc<event, SlotId(index)>...};
    }
    template <Event event> static SyncProc procFor(SlotId id) {
        static constexpr auto kProcs = procs<event>(std::make_index_sequence<kSlotCount>());
        return kProcs[size_t(id)];
    }

    template <Event event, SlotId id>
    static void handle(ShowController& show, Handle channel, int64_t endFrame) {
        if (!show.running) return;
        // Starts made while an end is handled (the next playlist item, an auto-play) join
        // on where it ended.
        show.followOnFrame = endFrame;
        // The controller's own entry point: an error ends this notification's work only.
        try {
            dispatch<event, id>(show, channel);
        } catch (const std::exception& e) {
            emit show.message(QString::fromLocal8Bit(e.what()));
        }
        show.followOnFrame = -1;
    }
};

// Registering the same procedure again on the same channel keeps one registration, so a
// cue played twice still ends once.
void ShowController::watchEnd(Handle channel, SlotId id) {
    audio.setSync(channel, SyncType::End, SyncRelay::procFor<Event::Ended>(id), this);
    audio.setSync(channel, SyncType::Muted, &SyncRelay::proc<Event::Muted>, this);
}

void ShowController::watchFadeEnd(Handle channel, SlotId id) {
    audio.setSync(channel, SyncType::GlideDone, SyncRelay::procFor<Event::Faded>(id), this);
}

void ShowController::watchPlaylistEnd(Handle channel) {
    audio.setSync(channel, SyncType::End, &SyncRelay::proc<Event::PlaylistItemEnded>, this);
    audio.setSync(channel, SyncType::Muted, &SyncRelay::proc<Event::Muted>, this);
}

Status ShowController::startChannel(Handle channel, bool restart) {
    return audio.play(channel, restart, followOnFrame);
}
