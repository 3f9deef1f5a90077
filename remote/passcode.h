#pragma once
// The OSC passcode is never stored as typed: the settings keep a salted, slow hash of it
// ("pbkdf2-sha256$<rounds>$<salt>$<hash>", salt and hash in base64).
#include <QString>

QString hashPasscode(const QString& passcode);
bool isPasscodeHash(const QString& stored);
// Whether `attempt` is the passcode that `stored` was made from. A stored value that is not a
// hash (typed into the settings file by hand) is compared as it stands.
bool passcodeMatches(const QString& stored, const QString& attempt);
