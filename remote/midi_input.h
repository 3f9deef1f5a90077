#pragma once
// One MIDI input port (through RtMidi; the ALSA sequencer on Linux). Messages arrive on the
// MIDI library's thread and are handed to the object's thread as queued calls.
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <memory>

class RtMidiIn;

class MidiInput : public QObject {
    Q_OBJECT
  public:
    explicit MidiInput(QObject* parent = nullptr);
    ~MidiInput() override;
    // The input ports there are; empty, with `error` set, when MIDI is not available here.
    static QStringList portNames(QString* error = nullptr);
    // Opens the port of that name; false, with errorString(), when it cannot.
    bool open(const QString& portName);
    void close();
    bool isOpen() const { return port != nullptr; }
    QString errorString() const { return error; }

  signals:
    // One complete message (a system exclusive one whole, from F0 to F7).
    void received(const QByteArray& message);

  private:
    static void arrived(double, std::vector<unsigned char>* message, void* self);
    std::unique_ptr<RtMidiIn> port;
    QString error;
};
