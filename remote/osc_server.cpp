/*
 * Receives decoded OSC messages and dispatches those under "/tambrel/": "state" answers the
 * sender, "subscribe" and "unsubscribe" go to the subscriber list, and a known command name
 * becomes a `command` signal; everything else adds to the ignored count. State sent to subscribers
 * is coalesced, with stateMayHaveChanged() queueing at most one publishState() until that one
 * runs.
 */
#include "osc_server.h"

#include "osc_command.h"
#include "osc_packet.h"

#include <QTimer>

namespace {

const QString kPrefix = QStringLiteral("/tambrel/");

} // namespace

bool OscServer::start(quint16 port, const QString& allowList, const QString& passcodeHash) {
    // Stopping first also drops every subscriber, so a restart with a new port, list or passcode
    // begins with none.
    stop();
    return transport.start(port, allowList, passcodeHash);
}

void OscServer::stop() {
    transport.stop();
    subscribers.clear();
}

void OscServer::take(const OscMessage& message, const OscPeer& from) {
    // E.g. "/tambrel/go" leaves the name "go"; an address outside the prefix counts as one refused
    // message.
    if (!message.address.startsWith(kPrefix)) return refuse(1);
    const QString name = message.address.mid(kPrefix.size());
    // "state" with arguments is not a query; it falls through to the command lookup.
    if (name == QLatin1String("state") && message.args.empty()) {
        sendState(from);
    } else if (name == QLatin1String("subscribe")) {
        const OscSubscribers::Reply reply = subscribers.subscribe(message, from);
        if (reply == OscSubscribers::Reply::Refused) refuse(1);
        if (reply == OscSubscribers::Reply::State) sendState(from);
    } else if (name == QLatin1String("unsubscribe")) {
        if (!subscribers.unsubscribe(message, from)) refuse(1);
    } else if (const auto command = CommandNamed(name)) {
        if (!handleCommand(message, *command)) refuse(1);
    } else {
        refuse(1);
    }
}

// False when the arguments make no sense for the command.
bool OscServer::handleCommand(const OscMessage& message, CommandId command) {
    const OscCommandReading reading = ReadOscCommand(CommandRowOf(command), message.args);
    if (reading.outcome == OscCommandReading::Outcome::Refused) return false;
    // A ButtonReleased reading is accepted, so nothing is counted as refused, but it emits
    // nothing.
    if (reading.outcome == OscCommandReading::Outcome::Command) emit this->command(reading.command);
    return true;
}

void OscServer::refuse(int count) {
    // The total only grows while the server lives; each change is signalled with the new total.
    ignored += count;
    emit ignoredChanged(ignored);
}

void OscServer::sendState(const OscPeer& to) {
    if (stateSource) transport.send(to, EncodeOscState(stateSource()));
}

void OscServer::stateMayHaveChanged() {
    // With no subscribers nothing is queued; the flag makes many changes in one turn produce a
    // single publish after the current events.
    if (publishQueued || !subscribers.any()) return;
    publishQueued = true;
    QTimer::singleShot(0, this, &OscServer::publishState);
}

void OscServer::publishState() {
    publishQueued = false;
    // Expired subscribers are dropped before anything is sent, and nothing goes out once the
    // transport no longer listens.
    subscribers.forgetExpired();
    if (!stateSource || !listening() || !subscribers.anyToTell()) return;
    subscribers.tell(stateSource());
}
