// The keys and modifiers as each binding names them: X11 keysyms, Qt key codes, the desktop
// shortcut service's keys and the words the user reads.
#include "platform/Keys.h"
#include "platform/linux/kde/KGlobalAccelFilter.h"
#include "platform/linux/qt/QtKeys.h"
#include "platform/linux/qt/QtLocalKeyMonitor.h"
#include "platform/linux/x11/X11KeyMap.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <set>

using namespace quorvane;

namespace {

// Walks the whole table from knownKeys(). The two sets catch a key code or a name listed twice,
// because insert reports false in .second for a value already present. Each entry also needs a
// nonzero keysym and Qt key, and its Qt key must map back to the same code.
TEST(KeyNames, EveryKnownKeyHasAKeysymAQtKeyAndANameOfItsOwn) {
    std::set<int> keys;
    std::set<QString> names;
    for (const KeyName& key : knownKeys()) {
        SCOPED_TRACE(key.name);
        EXPECT_TRUE(keys.insert(key.key).second) << "listed twice";
        EXPECT_TRUE(names.insert(QString::fromLatin1(key.name)).second) << "named twice";
        // A misspelt XKB name has no keysym: X11, the portal and wtype could not post the key.
        EXPECT_NE(X11KeyMap::keysym(key.key), 0ul) << key.keysym;
        EXPECT_NE(qtKeyOf(key.key), 0);
        EXPECT_EQ(keyOfQtKey(qtKeyOf(key.key)), key.key);
        // Compares addresses, so keyName must hand back the very entry in the table, not an equal
        // copy.
        EXPECT_EQ(keyName(key.key), &key);
    }
}

TEST(KeyNames, TheHotkeyAndPasteKeysInEveryBindingsTerms) {
    struct Row {
        int key;
        const char* name;
        unsigned long keysym;
        int qtKey;
    };
    // Each row pins one key in all four terms; KEY_ENTER, for one, reads "Return" in the program
    // as in X11 and Qt.
    const Row rows[] = {
        {KEY_SPACE, "Space", XK_space, Qt::Key_Space},
        {KEY_I, "I", XK_i, Qt::Key_I},
        {KEY_V, "V", XK_v, Qt::Key_V},
        {KEY_INSERT, "Insert", XK_Insert, Qt::Key_Insert},
        {KEY_BACKSPACE, "Backspace", XK_BackSpace, Qt::Key_Backspace},
        {KEY_ENTER, "Return", XK_Return, Qt::Key_Return},
        {KEY_1, "1", XK_1, Qt::Key_1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Asserted rather than expected, because the next line dereferences the result.
        ASSERT_NE(keyName(row.key), nullptr);
        EXPECT_STREQ(keyName(row.key)->name, row.name);
        EXPECT_EQ(X11KeyMap::keysym(row.key), row.keysym);
        EXPECT_EQ(qtKeyOf(row.key), row.qtKey);
        EXPECT_EQ(keyOfQtKey(row.qtKey), row.key);
    }
    // Keys the program has no name for are none in any binding.
    for (int unknown : {int(KEY_RESERVED), int(KEY_F13), 12345}) {
        // KEY_RESERVED, KEY_F13 and the out-of-range 12345 alike give nullptr, keysym 0 and Qt key
        // 0, so 0 stands for no key in each binding.
        EXPECT_EQ(keyName(unknown), nullptr) << unknown;
        EXPECT_EQ(X11KeyMap::keysym(unknown), 0ul) << unknown;
        EXPECT_EQ(qtKeyOf(unknown), 0) << unknown;
    }
    // The way back mirrors it: a Qt key with no entry, or 0, becomes KEY_RESERVED.
    EXPECT_EQ(keyOfQtKey(Qt::Key_F13), KEY_RESERVED);
    EXPECT_EQ(keyOfQtKey(0), KEY_RESERVED);
}

TEST(KeyNames, ChordsAsTheUserReadsThem) {
    // Modifiers print in one fixed order, Super, Ctrl, Alt, Shift, whatever order they were
    // combined in. No modifiers leaves the key name alone, and a code with no name prints as "key"
    // and its number.
    const std::pair<KeyChord, const char*> rows[] = {
        {{KEY_SPACE, Modifier::super}, "Super+Space"},
        {{KEY_SPACE, Modifier::ctrl | Modifier::shift}, "Ctrl+Shift+Space"},
        {{KEY_I, Modifier::super}, "Super+I"},
        {{KEY_INSERT, Modifier::shift}, "Shift+Insert"},
        {{KEY_V, Modifier::shift | Modifier::alt | Modifier::ctrl | Modifier::super},
         "Super+Ctrl+Alt+Shift+V"},
        {{KEY_ESC, {}}, "Escape"},
        {{999, Modifier::ctrl}, "Ctrl+key 999"},
    };
    for (const auto& [chord, text] : rows)
        EXPECT_EQ(chordText(chord), text);
}

TEST(KeyNames, QtModifiersAreTheProgramsBothWays) {
    // Every combination of the four modifiers comes back as it went.
    for (int bits = 0; bits < 16; ++bits) {
        // Bits 0 to 15 cover all 16 subsets of the four modifiers, each converted to Qt's flags
        // and back.
        const Modifiers modifiers = Modifiers::fromInt(bits);
        EXPECT_EQ(modifiersOf(qtModifiersOf(modifiers)), modifiers) << bits;
    }
    EXPECT_EQ(qtModifiersOf(Modifier::super), Qt::MetaModifier);
    EXPECT_EQ(qtModifiersOf(Modifier::ctrl | Modifier::alt), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(modifiersOf(Qt::ShiftModifier | Qt::KeypadModifier), Modifier::shift)
        << "Qt's other modifiers are none of the program's";
}

TEST(KeyNames, OwnWindowKeyPressesAndShortcutServiceKeys) {
    const KeyDown down =
        QtLocalKeyMonitor::translate(Qt::Key_I, Qt::MetaModifier | Qt::ShiftModifier, true);
    EXPECT_EQ(down.key, KEY_I);
    EXPECT_EQ(down.modifiers, Modifier::super | Modifier::shift);
    EXPECT_TRUE(down.isRepeat);
    EXPECT_EQ(QtLocalKeyMonitor::translate(Qt::Key_F13, {}, false).key, KEY_RESERVED);

    // Plasma stores the keys as Qt key codes with their modifiers.
    EXPECT_EQ(KGlobalAccelFilter::qtKey({KEY_SPACE, Modifier::super}),
              int(Qt::META | Qt::Key_Space));
    // The service's code is the Qt key ORed with Qt's modifier bits into one int; a key with no Qt
    // code gives 0 even with a modifier held.
    EXPECT_EQ(KGlobalAccelFilter::qtKey({KEY_SPACE, Modifier::ctrl | Modifier::shift}),
              int(Qt::CTRL | Qt::SHIFT | Qt::Key_Space));
    EXPECT_EQ(KGlobalAccelFilter::qtKey({KEY_F13, Modifier::super}), 0);
}

} // namespace
