#include "platform/linux/wayland/WtypeKeyEvents.h"

#include "platform/ProcessRunner.h"

#include <cstdio>

namespace quorvane {
namespace {

QString keyName(int keyCode) {
    switch (keyCode) {
    case KeyCode::v:
        return QStringLiteral("v");
    case KeyCode::i:
        return QStringLiteral("i");
    case KeyCode::space:
        return QStringLiteral("space");
    default:
        return {};
    }
}

QStringList modifierNames(quint64 flags) {
    QStringList names;
    if (flags & (KeyFlag::control | KeyFlag::command))
        names << QStringLiteral("ctrl");
    if (flags & KeyFlag::shift)
        names << QStringLiteral("shift");
    if (flags & KeyFlag::option)
        names << QStringLiteral("alt");
    if (flags & KeyFlag::fn)
        names << QStringLiteral("logo");
    return names;
}

} // namespace

WtypeKeyEvents::WtypeKeyEvents(ProcessRunner& runner, QString wtypeProgram,
                               bool offersVirtualKeyboard)
    : UnfilteredKeyEvents(QStringLiteral("compositor"))
    , runner_(runner)
    , wtype_(std::move(wtypeProgram))
    , offersVirtualKeyboard_(offersVirtualKeyboard) {}

QStringList WtypeKeyEvents::arguments(int keyCode, quint64 flags) {
    const QString key = keyName(keyCode);
    if (key.isEmpty())
        return {};
    QStringList args{QStringLiteral("-s"), QString::number(leadingPauseMs)};
    const QStringList modifiers = modifierNames(flags);
    for (const QString& m : modifiers)
        args << QStringLiteral("-M") << m;
    args << QStringLiteral("-k") << key;
    for (auto m = modifiers.crbegin(); m != modifiers.crend(); ++m)
        args << QStringLiteral("-m") << *m;
    return args;
}

bool WtypeKeyEvents::mayFilterAndPostKeys() const {
    return !wtype_.isEmpty() && offersVirtualKeyboard_;
}

void WtypeKeyEvents::requestFilterAccess() {
    // The compositor asks nobody: its key bindings are the user's to edit.
}

bool WtypeKeyEvents::postKeyPair(int keyCode, quint64 flags) {
    const QStringList args = arguments(keyCode, flags);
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
