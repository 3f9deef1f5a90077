#pragma once
// OSC datagrams: the messages a datagram holds (bundles are opened and their messages taken
// at once, whatever their time tag), and the messages this program sends.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <vector>

struct OscMessage {
    QString address;
    // Numbers as int, qlonglong or double, strings as QString; an argument of another OSC
    // type (blob, MIDI, time tag, ...) is an invalid QVariant.
    std::vector<QVariant> args;
};

// The messages of one datagram; false (and nothing in `out`) when any part of it is not OSC.
bool decodeOscPacket(const QByteArray& datagram, std::vector<OscMessage>& out);

// One message with int, float (from double) and string arguments, ready to send.
QByteArray encodeOscMessage(const QString& address, const std::vector<QVariant>& args);
