#pragma once
// The audio library raises its notifications on its own thread. Each procedure here hands
// the work to the user-interface thread and waits until it has run there; all program
// state changes on the user-interface thread only.
#include "audio_engine.h"
#include "main_window.h"

#include <QMetaObject>

template <void (TForm1::*Handler)()>
void handToUiThread(tambrel::audio::Handle, tambrel::audio::Handle, uint32_t, void* user) {
    auto* form = static_cast<TForm1*>(user);
    QMetaObject::invokeMethod(
        form,
        [form] {
            if (!form->closing) (form->*Handler)();
        },
        Qt::BlockingQueuedConnection);
}

// The end of a fade: only a volume glide counts (a cross time's pan glide finishing is no
// fade's end).
template <void (TForm1::*Handler)()>
void handFadeEndToUiThread(tambrel::audio::Handle sync, tambrel::audio::Handle channel,
                           uint32_t attribute, void* user) {
    if (attribute != uint32_t(tambrel::audio::Attribute::Volume)) return;
    handToUiThread<Handler>(sync, channel, attribute, user);
}

// Registering the same procedure again on the same channel keeps one registration, so a
// cue played twice still ends once.
template <void (TForm1::*Handler)()>
void registerSync(TForm1& form, tambrel::audio::Handle channel, tambrel::audio::SyncType type) {
    form.engine().setSync(channel, type, &handToUiThread<Handler>, &form);
}

void registerEndPlaylist(TForm1& form, tambrel::audio::Handle channel);

template <void (TForm1::*Handler)()>
void registerFadeEnd(TForm1& form, tambrel::audio::Handle channel) {
    form.engine().setSync(channel, tambrel::audio::SyncType::GlideDone,
                          &handFadeEndToUiThread<Handler>, &form);
}
