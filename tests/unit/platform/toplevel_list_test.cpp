#include "platform/linux/wayland/ToplevelList.h"

#include <gtest/gtest.h>
#include <vector>

using namespace quorvane;

namespace {

// Three windows the compositor may list; their addresses stand for its handles.
int windowA, windowB, windowC;

// One compositor event: "+" lists the window, "t"/"a" set title/app id, "on"/"off" its
// activation, "done" applies, "closed" removes it.
struct Event {
    const void* window;
    const char* what;
    const char* value = "";
};

void replay(ToplevelList& list, const std::vector<Event>& events) {
    for (const Event& e : events) {
        const QString what = QString::fromLatin1(e.what);
        if (what == QLatin1String("+"))
            list.add(e.window);
        else if (what == QLatin1String("t"))
            list.setTitle(e.window, QString::fromUtf8(e.value));
        else if (what == QLatin1String("a"))
            list.setAppId(e.window, QString::fromUtf8(e.value));
        else if (what == QLatin1String("on") || what == QLatin1String("off"))
            list.setActivated(e.window, what == QLatin1String("on"));
        else if (what == QLatin1String("done"))
            list.done(e.window);
        else if (what == QLatin1String("closed"))
            list.remove(e.window);
        else
            ADD_FAILURE() << "unknown event " << e.what;
    }
}

// Two listed windows, A ("editor") active and B ("foot") not.
std::vector<Event> twoWindows() {
    return {{&windowA, "+"},
            {&windowA, "a", "editor"},
            {&windowA, "on"},
            {&windowA, "done"},
            {&windowB, "+"},
            {&windowB, "a", "foot"},
            {&windowB, "t", "~: bash"},
            {&windowB, "off"},
            {&windowB, "done"}};
}

struct ActiveCase {
    const char* name;
    std::vector<Event> events; // after twoWindows()
    const char* activeAppId;   // nullptr: none is active
};

} // namespace

TEST(ToplevelList, TheActiveWindowFollowsTheCompositorsEvents) {
    const ActiveCase cases[] = {
        {"as listed", {}, "editor"},
        {"a change waits for done", {{&windowB, "on"}, {&windowA, "off"}}, "editor"},
        {"the new one says it first", {{&windowB, "on"}, {&windowB, "done"}}, "foot"},
        {"then the old one lets go",
         {{&windowB, "on"}, {&windowB, "done"}, {&windowA, "off"}, {&windowA, "done"}},
         "foot"},
        {"the old one lets go first",
         {{&windowA, "off"}, {&windowA, "done"}, {&windowB, "on"}, {&windowB, "done"}},
         "foot"},
        {"none is active between the two", {{&windowA, "off"}, {&windowA, "done"}}, nullptr},
        {"back to the first while the second still says it is active",
         {{&windowB, "on"},
          {&windowB, "done"},
          {&windowA, "off"},
          {&windowA, "done"},
          {&windowA, "on"},
          {&windowA, "done"}},
         "editor"},
        {"a done without a change keeps the order",
         {{&windowB, "on"}, {&windowB, "done"}, {&windowA, "done"}},
         "foot"},
        {"the active one closes", {{&windowA, "closed"}}, nullptr},
        {"the active one closes while another still says it is active",
         {{&windowB, "on"}, {&windowB, "done"}, {&windowB, "closed"}},
         "editor"},
        {"events of a window not listed are ignored",
         {{&windowC, "on"}, {&windowC, "a", "ghost"}, {&windowC, "done"}},
         "editor"},
        {"events after closed are ignored",
         {{&windowB, "closed"}, {&windowB, "on"}, {&windowB, "done"}},
         "editor"},
    };
    for (const ActiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ToplevelList list;
        replay(list, twoWindows());
        replay(list, c.events);
        const auto active = list.active();
        if (!c.activeAppId) {
            EXPECT_FALSE(active) << "active: " << qPrintable(active->appId);
            continue;
        }
        ASSERT_TRUE(active);
        EXPECT_EQ(active->appId, QString::fromLatin1(c.activeAppId));
    }
}

TEST(ToplevelList, TheActiveWindowCarriesWhatWasAppliedWithItsId) {
    ToplevelList list;
    replay(list, twoWindows());
    replay(list, {{&windowB, "on"}, {&windowB, "done"}, {&windowB, "t", "~: vim"}});
    const auto active = list.active();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->title, QStringLiteral("~: bash")); // the new title waits for done
    EXPECT_TRUE(active->activated);
    EXPECT_EQ(list.handle(active->id, QStringLiteral("foot")), &windowB);
}

TEST(ToplevelList, IdsAreNeverZeroNeverReusedAndNeedTheAppIdToFindTheWindow) {
    ToplevelList list;
    replay(list, twoWindows());
    const quint64 a = list.add(&windowA); // listed already: the same window
    const quint64 b = list.add(&windowB);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.handle(a, QStringLiteral("editor")), &windowA);
    // An id of another kind (one of our own windows) with another app id finds nothing.
    EXPECT_EQ(list.handle(a, QString()), nullptr);
    EXPECT_EQ(list.handle(a, QStringLiteral("foot")), nullptr);

    // A closed window's handle may come back for a new window (the same address): it is a new
    // window with a new id, and the old id finds nothing.
    replay(list,
           {{&windowB, "closed"}, {&windowB, "+"}, {&windowB, "a", "foot"}, {&windowB, "done"}});
    EXPECT_EQ(list.handle(b, QStringLiteral("foot")), nullptr);
    const quint64 again = list.add(&windowB);
    EXPECT_NE(again, b);
    EXPECT_NE(again, a);
    EXPECT_EQ(list.handle(again, QStringLiteral("foot")), &windowB);
    EXPECT_EQ(list.handle(0, QString()), nullptr);
}
