#pragma once
// Key texts in the runtime's key-sending syntax: "+" Shift, "^" Ctrl, "%"
// Alt for the next key or "(group)", "~" Enter, "{name}" or "{name n}" for
// named keys repeated n times, "{c}" for a character that has a meaning
// ("{{}", "{}}", "{+}"). Anything else is a character typed as it stands.
#include <QList>
#include <QString>

#include "platform/window/Window.h"

namespace quarnel {

struct KeyAction {
    bool isText = false;
    QString text;       // characters typed as they stand
    win::KeyStroke key; // a key with its shift state
    bool operator==(const KeyAction& o) const { return isText == o.isText && text == o.text && key == o.key; }
};

// The actions of a key text; error 5 for a text the key sender rejects
// (an open brace or group, an unknown key name, a shift state on a
// character without a key).
QList<KeyAction> ParseKeys(const QString& keys);

} // namespace quarnel
