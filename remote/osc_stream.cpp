/*
 * Frames OSC packets for TCP with a four-byte big-endian length, and splits a received byte stream
 * back into whole packets while buffering any partial tail.
 */
#include "osc_stream.h"

#include <QtEndian>

QByteArray frameOscPacket(const QByteArray& packet) {
    QByteArray framed(4, '\0');
    qToBigEndian<qint32>(qint32(packet.size()), framed.data());
    return framed + packet;
}

bool takeOscPackets(QByteArray& buffer, std::vector<QByteArray>& packets, int maxPacket) {
    qsizetype at = 0;
    while (buffer.size() - at >= 4) {
        const qint32 length = qFromBigEndian<qint32>(buffer.constData() + at);
        if (length <= 0 || length > maxPacket) return false;
        // An incomplete packet ends the scan: for example, a length of 10 with only 6 bytes after
        // the prefix waits for more data.
        if (buffer.size() - at - 4 < length) break;
        packets.push_back(buffer.mid(at + 4, length));
        at += 4 + length;
    }
    buffer.remove(0, at);
    return true;
}
