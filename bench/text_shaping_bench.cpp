// Shaping 10,000 words of built-in recognizer text: spoken forms, capitals and a list of
// 100 replacements; and the same words with only the replacements (models that punctuate).
#include "text/TextShaper.h"

#include <QStringList>
#include <benchmark/benchmark.h>

using namespace quorvane::text;

namespace {

// Dictation as the built-in recognizer writes it: lower case, spoken marks among the words.
QString heardWords(int count) {
    const QStringList sentence = QString("hello comma can you send the quarterly report to "
                                         "jason before friday question mark i think the numbers "
                                         "open parenthesis mostly close parenthesis are fine "
                                         "period new line thanks exclamation mark new paragraph")
                                     .split(' ');
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << sentence[i % sentence.size()];
    return words.join(' ');
}

ReplacementList userWords() {
    QString file = "jason => JSON\nquarterly report => Q3 report\n";
    for (int i = 0; i < 98; ++i)
        file += QStringLiteral("word%1 => Word%1\n").arg(i);
    return ReplacementList::parse(file);
}

void shapeBuiltIn(benchmark::State& state) {
    const TextShaper shaper(userWords());
    const QString heard = heardWords(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(shaper.shape(heard, true));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(shapeBuiltIn)->Unit(benchmark::kMillisecond);

void shapeOnlyUserWords(benchmark::State& state) {
    const TextShaper shaper(userWords());
    const QString heard = heardWords(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(shaper.shape(heard, false));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(shapeOnlyUserWords)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
