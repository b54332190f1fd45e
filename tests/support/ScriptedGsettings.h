/*
 * Stands in for the gsettings program by installing a script into a ScriptedProcessRunner that
 * answers get and set from an in-memory map. The map starts with an empty custom keybinding list.
 * The script captures this object, so it must outlive every run made through that runner.
 */
#pragma once

#include "ScriptedProcessRunner.h"

#include <QMap>
#include <QStringList>

namespace quorvane::test {

// gsettings as a scripted process: `get` answers from a map of "schema key" -> value (''
// for keys never set), `set` stores into it and records the key.
class ScriptedGsettings {
public:
    explicit ScriptedGsettings(ScriptedProcessRunner& runner) {
        runner.script = [this](const ScriptedProcessRunner::Call& call) {
            const QStringList& a = call.arguments;
            // For `gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings`,
            // the key is the schema and key joined by one space, which equals kList.
            const QString key = a.value(1) + ' ' + a.value(2);
            if (a.value(0) == "get") {
                if (failGet)
                    return ScriptedProcessRunner::exited(1, {}, "No such schema\n");
                return ScriptedProcessRunner::exited(0, values.value(key, "''").toUtf8() + "\n");
            }
            // set needs exactly a schema, a key and a value; any other command gets exit status
            // 64. failSetOf compares only the key name, whatever the schema.
            if (a.value(0) == "set" && a.size() == 4) {
                if (failSetOf == a.value(2))
                    return ScriptedProcessRunner::exited(1, {}, "refused\n");
                values[key] = a.value(3);
                writes << key;
                return ScriptedProcessRunner::exited(0);
            }
            return ScriptedProcessRunner::exited(64);
        };
    }
    QString list() const { return values.value(kList); }
    static inline const QString kList =
        "org.gnome.settings-daemon.plugins.media-keys custom-keybindings";
    // Builds the map key for a relocatable schema at path, in the form that get and set produce
    // for it.
    static QString entry(const QString& path, const QString& key) {
        return "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:" + path + ' ' + key;
    }

    QMap<QString, QString> values{{kList, "@as []"}};
    QStringList writes;
    bool failGet = false;
    QString failSetOf;
};

} // namespace quorvane::test
