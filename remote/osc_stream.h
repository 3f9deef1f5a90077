#pragma once
// OSC over TCP as OSC 1.0 and liblo send it: each packet preceded by its length in bytes (a
// 32-bit big-endian count).
#include <QByteArray>
#include <vector>

QByteArray frameOscPacket(const QByteArray& packet);

// Moves the complete packets at the front of `buffer` into `packets` and leaves a packet
// that is not complete yet. False when the stream is not OSC: a length of zero, a negative
// one, or one over `maxPacket` bytes (the connection is then closed).
bool takeOscPackets(QByteArray& buffer, std::vector<QByteArray>& packets, int maxPacket);
