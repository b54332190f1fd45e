/*
 * Marks onboarding as complete for a test's environment by writing onboardingComplete=true into
 * Quorvane/Quorvane.conf under XDG_CONFIG_HOME, or under HOME/.config when that is unset. It
 * creates the folder first and returns false if the folder cannot be made or the settings report
 * an error after sync.
 */
#include "CompletedOnboarding.h"

#include <QDir>
#include <QSettings>

namespace quorvane::test {

bool markOnboardingComplete(const QProcessEnvironment& env) {
    QString config = env.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (config.isEmpty())
        config = env.value(QStringLiteral("HOME")) + QStringLiteral("/.config");
    if (config.isEmpty() || !QDir().mkpath(config + QStringLiteral("/Quorvane")))
        return false;
    // The program's own file and format (SettingsUserDefaults).
    QSettings settings(config + QStringLiteral("/Quorvane/Quorvane.conf"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("onboardingComplete"), true);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace quorvane::test
