/*
 * Runs each animation as a QVariantAnimation from 0 to 1, made a child of its owner and named from
 * its key; that name is how stop() finds it again among the owner's direct children. animate()
 * always stops the previous run under the same key first. It then either finishes at once or
 * starts the animation, whose value and finish signals call step and done.
 */
#include "ui/Animator.h"

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

namespace quorvane::ui {

namespace {

QByteArray objectNameFor(const QByteArray& key) {
    return "quorvane-animation-" + key;
}

QEasingCurve curveFor(Easing easing) {
    switch (easing) {
    case Easing::linear:
        return QEasingCurve::Linear;
    case Easing::easeIn:
        return QEasingCurve::InQuad;
    case Easing::easeOut:
        return QEasingCurve::OutQuad;
    case Easing::easeInEaseOut:
        return QEasingCurve::InOutQuad;
    }
    return QEasingCurve::Linear;
}

} // namespace

void Animator::stop(QObject* owner, const QByteArray& key) const {
    if (!owner)
        return;
    const QString name = QString::fromLatin1(objectNameFor(key));
    for (auto* running :
         owner->findChildren<QVariantAnimation*>(name, Qt::FindDirectChildrenOnly)) {
        // Disconnecting before stopping keeps anything the stopped animation still emits away from
        // its step and done, so a replaced animation's done is never called.
        running->disconnect();
        running->stop();
        running->deleteLater();
    }
}

void Animator::animate(QObject* owner, const QByteArray& key, double seconds, Easing easing,
                       std::function<void(double)> step, std::function<void()> done) const {
    stop(owner, key);
    // A null owner, an instant animator or a duration of zero or less all end here: step gets 1.0
    // and done runs before animate returns. Only the instant mode reports to onInstantAnimation.
    if (!owner || mode_ == Instant || seconds <= 0) {
        if (mode_ == Instant && onInstantAnimation)
            onInstantAnimation(key, seconds, easing, step);
        if (step)
            step(1.0);
        if (done)
            done();
        return;
    }
    auto* animation = new QVariantAnimation(owner);
    animation->setObjectName(QString::fromLatin1(objectNameFor(key)));
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Qt durations are whole milliseconds: 0.25 seconds gives 250.
    animation->setDuration(int(seconds * 1000));
    animation->setEasingCurve(curveFor(easing));
    // With the animation as context, both connections end when it is deleted.
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [step = std::move(step)](const QVariant& value) {
                         if (step)
                             step(value.toDouble());
                     });
    QObject::connect(animation, &QVariantAnimation::finished, animation,
                     [animation, done = std::move(done)] {
                         animation->deleteLater();
                         if (done)
                             done();
                     });
    animation->start();
}

Rect Animator::lerp(const Rect& from, const Rect& to, double t) {
    return {lerp(from.x, to.x, t), lerp(from.y, to.y, t), lerp(from.width, to.width, t),
            lerp(from.height, to.height, t)};
}

QColor Animator::lerp(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(
        float(lerp(from.redF(), to.redF(), t)), float(lerp(from.greenF(), to.greenF(), t)),
        float(lerp(from.blueF(), to.blueF(), t)), float(lerp(from.alphaF(), to.alphaF(), t)));
}

} // namespace quorvane::ui
