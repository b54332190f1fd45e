// What the recognizer heard against what is written: spoken punctuation and layout,
// spacing, capitals, the user's words, and the terminal's line breaks.
#include "text/TextShaper.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quorvane::text;

namespace {

// One expectation: the text as heard and what shape should write, both UTF-8.
struct Case {
    const char* heard;
    const char* written;
};

// Failures compare as std::string for readable output and name the heard text of the case.
void expectShapes(const TextShaper& shaper, bool spokenForms, std::initializer_list<Case> cases) {
    for (const Case& c : cases)
        EXPECT_EQ(shaper.shape(QString::fromUtf8(c.heard), spokenForms).toStdString(),
                  std::string(c.written))
            << "heard: " << c.heard;
}

// A shaper whose user words come from file text parsed as the user's list is.
TextShaper shaperWith(const char* file) {
    return TextShaper(ReplacementList::parse(QString::fromUtf8(file)));
}

} // namespace

// Marks hug the word before them, quotes and parentheses hug what they enclose, dash writes an en
// dash with a space on each side, hyphen joins its neighbours, and new paragraph writes two line
// breaks.
TEST(TextShaper, EverySpokenFormWritesItsMark) {
    expectShapes(TextShaper(), true,
                 {
                     {"yes comma we can", "Yes, we can"},
                     {"it works period", "It works."},
                     {"it works full stop", "It works."},
                     {"can you send it today question mark", "Can you send it today?"},
                     {"wow exclamation mark", "Wow!"},
                     {"wow exclamation point", "Wow!"},
                     {"dear sir colon thanks", "Dear sir: thanks"},
                     {"one semicolon two", "One; two"},
                     {"one semi colon two", "One; two"},
                     {"first new line second", "First\nSecond"},
                     {"first new paragraph second", "First\n\nSecond"},
                     {"she said open quote hi close quote", "She said \"hi\""},
                     {"she said open quote hi end quote", "She said \"hi\""},
                     {"she said open quote hi unquote", "She said \"hi\""},
                     {"see open parenthesis below close parenthesis", "See (below)"},
                     {"see open paren below close paren", "See (below)"},
                     {"wait dash what", "Wait \u2013 what"},
                     {"well hyphen known", "Well-known"},
                 });
}

// A capital comes at the start, after ".", "?" or "!" and after a line break; "i" and its
// contractions become "I" but "iris" stays; a capital also goes inside an opening parenthesis or
// after a closing quote, and digits are left alone.
TEST(TextShaper, CapitalsAtTheStartAfterSentenceEndsAndLineBreaksAndForI) {
    expectShapes(
        TextShaper(), true,
        {
            {"hello comma can you send it today question mark new line thanks",
             "Hello, can you send it today?\nThanks"},
            {"go forward ten meters", "Go forward ten meters"},
            {"one period two question mark three exclamation mark four", "One. Two? Three! Four"},
            {"i think i'm sure i'll go and i've said i'd go",
             "I think I'm sure I'll go and I've said I'd go"},
            {"is it i or iris", "Is it I or iris"},
            {"open quote hi period close quote she said", "\"Hi.\" She said"},
            {"end period open parenthesis note close parenthesis", "End. (Note)"},
            {"a comma b colon c semicolon d dash e", "A, b: c; d \u2013 e"},
            {"10 apples period 3 pears", "10 apples. 3 pears"},
        });
}

// "literal" makes the next spoken form plain words; in "literal period period" only the second
// "period" becomes a mark, and "literal" before anything else, or alone, is an ordinary word.
TEST(TextShaper, LiteralWritesTheWordsOfASpokenForm) {
    expectShapes(TextShaper(), true,
                 {
                     {"put a literal comma here", "Put a comma here"},
                     {"literal question mark is two words", "Question mark is two words"},
                     {"the literal new line stays", "The new line stays"},
                     {"literal period period", "Period."},
                     {"literal", "Literal"},
                     {"a literal translation", "A literal translation"},
                 });
}

// A mark said first has no word to hug, so it leads the text, and "period then" still capitalizes
// after it.
TEST(TextShaper, MarksAtTheStartDoubledMarksAndBreaksAtTheEnd) {
    expectShapes(TextShaper(), true,
                 {
                     // A dictation that starts with a mark carries on the text before it.
                     {"comma and then", ", and then"},
                     {"period then", ". Then"},
                     {"dash and more", "\u2013 and more"},
                     // Said twice, or one after another: one mark, the last one said.
                     {"yes comma comma no", "Yes, no"},
                     {"stop period period", "Stop."},
                     {"yes comma period", "Yes."},
                     {"really question mark exclamation mark", "Really!"},
                     // Line breaks where they were said, also at the end.
                     {"hello new line", "Hello\n"},
                     {"new line", "\n"},
                     {"a new line new line b", "A\n\nB"},
                     {"end period new paragraph", "End.\n\n"},
                     {"list colon new line milk", "List:\nMilk"},
                     {"period", "."},
                 });
}

// Empty and whitespace-only text comes back exactly, line break included, with or without spoken
// forms and even with a user word set.
TEST(TextShaper, TextWithoutWordsStaysAsItIs) {
    const TextShaper shaper(ReplacementList::parse("x => y\n"));
    for (bool spoken : {true, false})
        for (const char16_t* blank : {u"", u" ", u"   \n "})
            EXPECT_EQ(shaper.shape(QStringView(blank), spoken), QString::fromUtf16(blank));
}

// Spoken forms match in any case, a model's own comma, question mark or period beside a spoken
// form merges into one mark, and words already in capitals such as "NASA" keep them.
TEST(TextShaper, CaseOfSpokenFormsAndWordsWithPunctuationFromAPunctuatingModel) {
    expectShapes(TextShaper(), true,
                 {
                     {"Hello Comma how are you Question Mark", "Hello, how are you?"},
                     // A model that punctuates: its marks next to a spoken one become one.
                     {"Hello, comma, how are you? Question mark.", "Hello, how are you?"},
                     {"It works. New line. Thanks.", "It works.\nThanks."},
                     {"NASA said so period", "NASA said so."},
                 });
}

// "ǆ" becomes the titlecase "ǅ", a letter outside the Basic Multilingual Plane is raised too, and
// scripts without case stay; "ZOË" matches "zoë", while "straSSe" is no match for "straße".
TEST(TextShaper, UnicodeWordsAreCapitalizedAndMatchedByCase) {
    const TextShaper shaper = shaperWith("zoë => Zoë\nstraße => Straße\n");
    expectShapes(shaper, true,
                 {
                     {"élan vital period über alles", "Élan vital. Über alles"},
                     {"ǆungla", "ǅungla"},
                     {"ask ZOË comma then straSSe", "Ask Zoë, then straSSe"},
                     {"ask zoë", "Ask Zoë"},
                     {"𐐨𐐯 period", "𐐀𐐯."},
                     {"日本語 period 한국어", "日本語. 한국어"},
                 });
}

// Matching is by whole word, so "jasons" stays and is only capitalized.
TEST(TextShaper, ReplacementsMatchWholeWordsAnyCaseAndKeepTheirWrittenForm) {
    const TextShaper shaper = shaperWith("jason => JSON\n"
                                         "iphone => iPhone\n"
                                         "new york => New York\n"
                                         "new york city => NYC\n"
                                         "york city => York City\n"
                                         "dot net => .NET\n");
    // "new york city" takes the longer NYC; in "old york city" there is no "new" so "york city"
    // wins; in "new new york" the first "new" starts no phrase and stays a word.
    expectShapes(shaper, true,
                 {
                     {"send the jason file", "Send the JSON file"},
                     {"Jason and JASON", "JSON and JSON"},
                     {"jasons are not jason", "Jasons are not JSON"},
                     // Written as typed, also where a sentence starts.
                     {"iphone period iphone", "iPhone. iPhone"},
                     // The longest phrase that starts first wins; words are used once.
                     {"new york city", "NYC"},
                     {"new york is big", "New York is big"},
                     {"old york city", "Old York City"},
                     {"new new york", "New New York"},
                     {"i use dot net", "I use .NET"},
                 });
    // The user's words apply also without spoken forms, and nothing else changes.
    EXPECT_EQ(shaper.shape(u"send the jason file comma please", false),
              "send the JSON file comma please");
    // Without spoken forms the leading space, line break, punctuation and capitals pass as they
    // are; only the phrases change.
    EXPECT_EQ(shaper.shape(u" I moved to new york city.\nThen, Jason?", false),
              " I moved to NYC.\nThen, JSON?");
    // "new, york" is no match because a comma stands inside it, while the parentheses and comma
    // around "(new york)" allow one.
    EXPECT_EQ(shaper.shape(u"(new york), new, york", false), "(New York), new, york")
        << "punctuation may stand around a phrase, never inside it";
    // No user words and no spoken forms: every space is kept.
    EXPECT_EQ(TextShaper().shape(u"  keep   my spacing ", false), "  keep   my spacing ");
}

TEST(TextShaper, TheUsersWordsComeBeforeSpokenForms) {
    // The user's "full stop" is matched before the spoken form, and "comma => ," writes a comma as
    // a word of its own, spaced on both sides.
    const TextShaper shaper = shaperWith("full stop => Full Stop Records\ncomma => ,\n");
    expectShapes(shaper, true,
                 {
                     {"signed with full stop period", "Signed with Full Stop Records."},
                     {"a comma b", "A , b"},
                 });
}

// Every run of spaces holding a line break becomes one space; "\r\n", U+2028, U+2029, vertical
// tab, form feed and NEL all count as breaks, while spaces with no break are left alone.
TEST(TextShaper, LineBreaksBecomeOneSpaceForTerminals) {
    const struct {
        const char16_t* text;
        const char16_t* flat;
    } cases[] = {
        {u"one\ntwo", u"one two"},
        {u"one.\n\nTwo", u"one. Two"},
        {u"one  \r\n  two", u"one two"},
        {u"a\u2028b\u2029c\x0b"
         u"d\x0c"
         u"e\x85"
         u"f",
         u"a b c d e f"},
        {u"hello\n", u"hello "},
        {u"\n", u" "},
        {u"no breaks  here", u"no breaks  here"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextShaper::lineBreaksAsSpaces(QStringView(c.text)), QString::fromUtf16(c.flat))
            << QString::fromUtf16(c.text).toStdString();
}

// The README's table of spoken forms names every form the shaper knows, and no other.
TEST(SpokenForms, TheReadmeTableListsEveryForm) {
    // The README's path comes from the QUORVANE_README build definition.
    QFile readme(QStringLiteral(QUORVANE_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf(QStringLiteral("| you say | it writes |"));
    ASSERT_GE(start, 0) << "no table of spoken forms in the README";
    QStringList documented;
    // mid(2) skips the header row and its separator; the table ends at the first line not starting
    // "| ".
    for (const QString& line : text.mid(start).split(QLatin1Char('\n')).mid(2)) {
        if (!line.startsWith(QStringLiteral("| ")))
            break;
        // The first cell holds one or more forms separated by commas.
        for (const QString& form : line.section(QLatin1Char('|'), 1, 1).split(QLatin1Char(',')))
            documented << form.trimmed();
    }
    QStringList known;
    for (const SpokenForm& form : spokenForms())
        known << form.spoken;
    // Compared as ordered lists, so the README must name the forms in the shaper's order, each
    // once.
    EXPECT_EQ(documented, known);
}
