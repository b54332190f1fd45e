#include "platform/linux/wayland/WtypeKeyEvents.h"

#include "platform/ProcessRunner.h"

#include <cstdio>

namespace quorvane {
namespace {

// wtype's names of the modifiers it holds with -M.
constexpr std::pair<Modifier, const char*> kModifierNames[] = {
    {Modifier::ctrl, "ctrl"},
    {Modifier::shift, "shift"},
    {Modifier::alt, "alt"},
    {Modifier::super, "logo"},
};

} // namespace

WtypeKeyEvents::WtypeKeyEvents(ProcessRunner& runner, QString wtypeProgram,
                               bool offersVirtualKeyboard)
    : UnfilteredKeyEvents(QStringLiteral("compositor"))
    , runner_(runner)
    , wtype_(std::move(wtypeProgram))
    , offersVirtualKeyboard_(offersVirtualKeyboard) {}

QStringList WtypeKeyEvents::arguments(int key, Modifiers modifiers) {
    // wtype -k takes the key's XKB keysym name.
    const KeyName* name = keyName(key);
    if (!name)
        return {};
    QStringList args{QStringLiteral("-s"), QString::number(leadingPauseMs)};
    QStringList held;
    for (const auto& [modifier, wtypeName] : kModifierNames)
        if (modifiers.testFlag(modifier))
            held << QLatin1String(wtypeName);
    for (const QString& m : held)
        args << QStringLiteral("-M") << m;
    args << QStringLiteral("-k") << QLatin1String(name->keysym);
    for (auto m = held.crbegin(); m != held.crend(); ++m)
        args << QStringLiteral("-m") << *m;
    return args;
}

bool WtypeKeyEvents::mayFilterAndPostKeys() const {
    return !wtype_.isEmpty() && offersVirtualKeyboard_;
}

void WtypeKeyEvents::requestFilterAccess() {
    // The compositor asks nobody: its key bindings are the user's to edit.
}

bool WtypeKeyEvents::postKeyPair(int key, Modifiers modifiers) {
    const QStringList args = arguments(key, modifiers);
    if (!mayFilterAndPostKeys() || args.isEmpty())
        return false;
    const ProcessResult result = runner_.run(wtype_, args);
    if (!result.succeeded()) {
        std::fprintf(stderr, "quorvane: %s %s failed: %s%s\n", qPrintable(wtype_),
                     qPrintable(args.join(u' ')),
                     qPrintable(result.started
                                    ? QStringLiteral("exit status %1").arg(result.exitStatus)
                                    : result.startError),
                     result.standardError.trimmed().isEmpty()
                         ? ""
                         : qPrintable(QStringLiteral(" (%1)").arg(
                               QString::fromLocal8Bit(result.standardError.trimmed()))));
        return false;
    }
    return true;
}

} // namespace quorvane
