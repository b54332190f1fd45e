#pragma once

#include "platform/Geometry.h"

#include <QByteArray>
#include <QColor>
#include <functional>

class QObject;

namespace quorvane::ui {

enum class Easing { linear, easeIn, easeOut, easeInEaseOut };

// Runs timed animations on the Qt event loop. An instant animator (for tests and
// for renderings) applies the end value and the completion at once, so every
// animated property can be read right after the call.
class Animator {
public:
    enum Mode { Animated, Instant };
    explicit Animator(Mode mode = Animated)
        : mode_(mode) {}

    bool isInstant() const { return mode_ == Instant; }

    // Shown every animation an instant animator runs, before it finishes, so a test can step
    // it through its intermediate values.
    std::function<void(const QByteArray& key, double seconds, Easing easing,
                       const std::function<void(double)>& step)>
        onInstantAnimation;

    // Calls step with progress 0..1 (eased) over `seconds`, then done. A running
    // animation of the same owner and key stops first (its done is not called);
    // destroying owner stops it too. Zero seconds or an instant animator finish at once.
    void animate(QObject* owner, const QByteArray& key, double seconds, Easing easing,
                 std::function<void(double)> step, std::function<void()> done = {}) const;
    // Stops the owner's animation under key, leaving its property where it is.
    void stop(QObject* owner, const QByteArray& key) const;

    static double lerp(double from, double to, double t) { return from + (to - from) * t; }
    static Rect lerp(const Rect& from, const Rect& to, double t);
    static QColor lerp(const QColor& from, const QColor& to, double t);

private:
    Mode mode_;
};

} // namespace quorvane::ui
