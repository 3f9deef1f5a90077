#include "midi_input.h"

#include <QFileInfo>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <vector>

namespace {

const char* const kClientName = "Tambrel";

// Problems are reported by the calls that meet them; the library must not print them.
void quietErrors(RtMidiError::Type, const std::string&, void*) {}

// The MIDI system to use: the ALSA sequencer where the computer has one, else JACK's MIDI
// ports where the library speaks JACK (a JACK server that runs then has MIDI to offer).
bool chooseApi(RtMidi::Api& api, QString& error) {
    api = RtMidi::UNSPECIFIED;
#ifdef __linux__
    // Without the sequencer device the library only prints its failure before it throws.
    if (QFileInfo::exists(QStringLiteral("/dev/snd/seq"))) return true;
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    if (std::find(apis.begin(), apis.end(), RtMidi::UNIX_JACK) != apis.end()) {
        api = RtMidi::UNIX_JACK;
        return true;
    }
    error = QStringLiteral("MIDI is not available: this computer has no MIDI sequencer "
                           "(/dev/snd/seq).");
    return false;
#else
    (void)error;
    return true;
#endif
}

std::unique_ptr<RtMidiIn> newPort(QString& error) {
    RtMidi::Api api = RtMidi::UNSPECIFIED;
    if (!chooseApi(api, error)) return nullptr;
    // A JACK client never starts a server of its own.
    qputenv("JACK_NO_START_SERVER", "1");
    try {
        auto in = std::make_unique<RtMidiIn>(api, kClientName);
        in->setErrorCallback(&quietErrors, nullptr);
        return in;
    } catch (const RtMidiError& e) {
        error = QStringLiteral("MIDI is not available: ") + QString::fromStdString(e.getMessage());
        return nullptr;
    }
}

} // namespace

MidiInput::MidiInput(QObject* parent) : QObject(parent) {}

MidiInput::~MidiInput() {
    close();
}

QStringList MidiInput::portNames(QString* error) {
    QString problem;
    QStringList names;
    if (auto in = newPort(problem)) {
        const unsigned count = in->getPortCount();
        for (unsigned i = 0; i < count; ++i)
            names.append(QString::fromStdString(in->getPortName(i)));
        if (count == 0 && in->getCurrentApi() == RtMidi::UNIX_JACK)
            problem = QStringLiteral("No MIDI input was found: this computer has no MIDI "
                                     "sequencer (/dev/snd/seq), and JACK offers no MIDI port.");
    }
    if (error) *error = problem;
    return names;
}

bool MidiInput::open(const QString& portName) {
    close();
    error.clear();
    auto in = newPort(error);
    if (!in) return false;
    const unsigned count = in->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (QString::fromStdString(in->getPortName(i)) != portName) continue;
        in->openPort(i, "Tambrel control");
        if (!in->isPortOpen()) break;
        in->ignoreTypes(false, true, true); // show control arrives as system exclusive
        in->setCallback(&MidiInput::arrived, this);
        port = std::move(in);
        return true;
    }
    error = QStringLiteral("The MIDI input \"") + portName + QStringLiteral("\" cannot be opened.");
    return false;
}

void MidiInput::close() {
    if (!port) return;
    port->cancelCallback();
    port->closePort(); // waits for the library's thread, so no call arrives after this
    port.reset();
}

void MidiInput::arrived(double, std::vector<unsigned char>* message, void* self) {
    auto* input = static_cast<MidiInput*>(self);
    const QByteArray bytes(reinterpret_cast<const char*>(message->data()),
                           qsizetype(message->size()));
    QMetaObject::invokeMethod(
        input, [input, bytes] { emit input->received(bytes); }, Qt::QueuedConnection);
}
