// Any bytes as the settings file: the program reads its settings from it, then saves one.
// A file that cannot be parsed is left exactly as it was; a saved value reads back.
#include "FuzzFiles.h"
#include "models/ModelPreferences.h"
#include "platform/linux/SettingsUserDefaults.h"

#include <QFile>

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString path = fuzz::writeScratchFile(input, QStringLiteral(".conf"));
    {
        SettingsUserDefaults defaults(path);
        (void)ModelPreferences::selectedModel(defaults);
        const std::optional<bool> launch = defaults.boolForKey(QStringLiteral("launchAtLogin"));
        const std::optional<QString> launchText =
            defaults.stringForKey(QStringLiteral("launchAtLogin"));
        if (launch && launchText)
            fuzz::fail("one value read both as a boolean and as a string", input);
        if (!defaults.setBool(QStringLiteral("fuzzProbe"), true)) {
            if (fuzz::readWholeFile(path) != input)
                fuzz::fail("a settings file that could not be saved to was changed", input);
        } else if (SettingsUserDefaults(path).boolForKey(QStringLiteral("fuzzProbe")) != true) {
            fuzz::fail("a saved setting does not read back", input);
        }
    }
    QFile::remove(path);
    return 0;
}
