// The user's list of words as a file: reading, problems, edits that keep what they do not
// understand, and the whisper prompt.
#include "text/ReplacementList.h"

#include <gtest/gtest.h>

using namespace quorvane::text;

namespace {

// Flattens every pair, usable or not, into (heard, written) so a whole list can be compared in one
// EXPECT_EQ.
QList<std::pair<QString, QString>> pairsOf(const ReplacementList& list) {
    QList<std::pair<QString, QString>> out;
    for (const auto& p : list.pairs())
        out.append({p.heard, p.written});
    return out;
}

} // namespace

TEST(ReplacementList, ReadsPairsNotesAndReportsEveryLineItCannotUse) {
    const ReplacementList list = ReplacementList::parse("# my words\r\n"
                                                        "\n"
                                                        "  jason   =>  JSON  \r\n"
                                                        "this line has no arrow\n"
                                                        "=> orphan\n"
                                                        "nothing after =>\n"
                                                        "!!! => marks\n"
                                                        "JASON => Jason\n"
                                                        "arrow => a => b\n");
    ASSERT_EQ(list.pairs().size(), 6);
    // Spaces and the "\r" around both sides of the arrow are trimmed away.
    EXPECT_EQ(list.pairs()[0].heard, "jason");
    EXPECT_EQ(list.pairs()[0].written, "JSON");
    EXPECT_EQ(list.pairs()[5].written, "a => b") << "the first arrow separates";
    QStringList usable;
    for (const auto& p : list.usablePairs())
        usable << p.heard;
    // Of the six pairs only two are usable: empty sides, a heard side of marks only and "JASON", a
    // repeat of "jason" in another case, are left out, and the first of a repeat wins.
    EXPECT_EQ(usable, (QStringList{"jason", "arrow"}));
    EXPECT_EQ(list.problems(), (QStringList{
                                   "Line 4: no \"=>\" between what is heard and what to write",
                                   "Line 5: nothing to listen for before \"=>\"",
                                   "Line 6: nothing to write after \"=>\"",
                                   "Line 7: \"!!!\" has no words to listen for",
                                   "Line 8: \"JASON\" is already on line 3",
                               }));
}

TEST(ReplacementList, EditsKeepNotesAndUnreadableLinesInTheirPlace) {
    const QString file = "# my words\n"
                         "jason  =>  JSON\n"
                         "this line has no arrow\n"
                         "nothing after =>\n"
                         "kube => Kubernetes\n"
                         "\n"
                         "# the end\n";
    const ReplacementList list = ReplacementList::parse(file);
    EXPECT_EQ(list.fileText(), file) << "read and written back unchanged";

    // The second pair fixed, the third changed, one added.
    const ReplacementList edited = list.withPairs({{"jason", "JSON"},
                                                   {"nothing after", "something"},
                                                   {"kube", "K8s"},
                                                   {"quorvane", "Quorvane"}});
    // The untouched pair keeps its spacing, changed pairs are rewritten as "heard => written"
    // where they stood, and the new pair goes after the final note.
    EXPECT_EQ(edited.fileText(), "# my words\n"
                                 "jason  =>  JSON\n"
                                 "this line has no arrow\n"
                                 "nothing after => something\n"
                                 "kube => K8s\n"
                                 "\n"
                                 "# the end\n"
                                 "quorvane => Quorvane\n");
    // The message keeps the unreadable line's own number, still 3.
    EXPECT_EQ(edited.problems(),
              QStringList{"Line 3: no \"=>\" between what is heard and what to write"});

    // Pairs removed, or emptied in the editor, go; the unreadable line stays.
    const ReplacementList fewer = edited.withPairs({{"jason", "JSON"}, {" ", ""}});
    // " " => "" counts as emptied and writes no line, so both rewritten pairs go, while notes, the
    // blank and the unreadable line stay.
    EXPECT_EQ(fewer.fileText(), "# my words\n"
                                "jason  =>  JSON\n"
                                "this line has no arrow\n"
                                "\n"
                                "# the end\n");
    EXPECT_EQ(pairsOf(fewer), (QList<std::pair<QString, QString>>{{"jason", "JSON"}}));
}

TEST(ReplacementList, AHalfTypedPairIsKeptAndReported) {
    // A pair with nothing written, added to an empty list.
    const ReplacementList list = ReplacementList().withPairs({{"quorvane", ""}});
    EXPECT_TRUE(list.fileText().startsWith("# ")) << "a new file explains its format";
    // Written with one space after the arrow, so the line reads "quorvane => ".
    EXPECT_TRUE(list.fileText().endsWith("\nquorvane => \n"));
    ASSERT_EQ(list.pairs().size(), 1);
    EXPECT_TRUE(list.usablePairs().isEmpty());
    EXPECT_EQ(list.problems().size(), 1);
    // Parsing the written file gives back the same text, the explaining note included.
    EXPECT_EQ(ReplacementList::parse(list.fileText()).fileText(), list.fileText());
}

TEST(ReplacementList, TheInitialPromptHoldsWholeWrittenFormsWithinItsLimit) {
    // "jay son" and "jason" share the written form JSON, "q" gives Quorvane, and the line without
    // an arrow adds nothing.
    const ReplacementList list = ReplacementList::parse("jason => JSON\n"
                                                        "jay son => JSON\n"
                                                        "bad line\n"
                                                        "kube => Kubernetes\n"
                                                        "long => " +
                                                        QString(30, QLatin1Char('x')) +
                                                        "\n"
                                                        "q => Quorvane\n");
    // Each written form goes in once, in file order, joined by ", ".
    EXPECT_EQ(list.initialPrompt(),
              "JSON, Kubernetes, " + QString(30, QLatin1Char('x')) + ", Quorvane");
    // The limit counts the joined text: "JSON, Kubernetes" is 16 characters, ", " and 30 x's would
    // make 48, over 30, so they are skipped, and ", Quorvane" brings it to 26.
    EXPECT_EQ(list.initialPrompt(30), "JSON, Kubernetes, Quorvane")
        << "a form that does not fit is left out, later ones still go in";
    EXPECT_EQ(list.initialPrompt(4), "JSON");
    // With room for no whole form the prompt is empty, not cut.
    EXPECT_EQ(list.initialPrompt(3), "");
    EXPECT_EQ(ReplacementList().initialPrompt(), "");
    QString many;
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("w%1 => Word%1\n").arg(i);
    // Two hundred usable pairs still fit within the default limit.
    EXPECT_LE(ReplacementList::parse(many).initialPrompt().size(),
              ReplacementList::initialPromptLimit);
}
