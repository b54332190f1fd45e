// The `quorvane` command answers toggle, paste-screenshot, select, --help and --version
// without Qt; what it prints and its exit status must be the command-line library's.
#include "command/CommandRoute.h"
#include "command/TerminalOutput.h"
#include "commands/CommandLine.h"
#include "commands/RemoteCommand.h"
#include "commands/RemoteVerbs.h"
#include "commands/TerminalText.h"
#include "models/ModelCatalog.h"

#include <QTextStream>
#include <algorithm>
#include <gtest/gtest.h>

using namespace quorvane;
using command::Route;
using Status = InstanceClient::Answer::Status;

namespace {

struct Printed {
    int status;
    std::string out, err;
    bool operator==(const Printed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Printed& p) {
    return os << "status " << p.status << ", out \"" << p.out << "\", err \"" << p.err << "\"";
}

// What the command-line library prints for an answer (RemoteCommand::run).
Printed libraryPrints(const InstanceClient::Answer& answer) {
    QString out, err;
    QTextStream o(&out), e(&err);
    InstanceReply reply{InstanceReply::Status::notRunning, QString::fromUtf8(answer.text)};
    switch (answer.status) {
    case Status::answered:
        reply.status = InstanceReply::Status::answered;
        break;
    case Status::notResponding:
        reply.status = InstanceReply::Status::notResponding;
        break;
    case Status::refused:
        reply.status = InstanceReply::Status::refused;
        break;
    case Status::notRunning:
        break;
    }
    int status = 1;
    if (reply.status == InstanceReply::Status::answered)
        status = RemoteCommand::report(reply.text, o, e);
    else
        e << RemoteCommand::failureText(reply) << "\n";
    o.flush();
    e.flush();
    return {status, out.toStdString(), err.toStdString()};
}

// Routes args with a running program that answers `answer`; the requests it was sent.
struct Routed {
    command::Outcome outcome;
    std::vector<std::string> sent;
};
Routed route(std::vector<std::string_view> args,
             InstanceClient::Answer answer = {Status::notRunning, {}}) {
    Routed r;
    r.outcome = command::route(args, [&](std::string_view request) {
        r.sent.emplace_back(request);
        return answer;
    });
    return r;
}

Printed printed(const command::Outcome& o) {
    return {o.status, o.out, o.err};
}

} // namespace

// Every reply and every failure prints as the library prints it: escaped controls, text
// that is not UTF-8, a byte order mark, the "ok" and "error" forms and replies with neither.
TEST(CommandRouteTest, RemoteVerbsPrintWhatTheLibraryPrints) {
    const InstanceClient::Answer answers[] = {
        {Status::answered, "ok"},
        {Status::answered, "ok Recording started."},
        {Status::answered, "ok "},
        {Status::answered, "okay"},
        {Status::answered, "error Stop recording to change models"},
        {Status::answered, "error "},
        {Status::answered, ""},
        {Status::answered, "ok \x1b]0;title\x07 and \xe2\x80\xae reversed"},
        {Status::answered, "ok caf\xc3\xa9 \xf0\x9f\x8e\x99 \xe2\x80\xa8 line \xc2\x85 next"},
        {Status::answered,
         "ok bad \xff\xfe and cut \xe2\x82 and \xed\xa0\x80 \xc0\xaf \xf4\x90\x80\x80"},
        {Status::answered, "\xef\xbb\xbfok after a byte order mark"},
        {Status::answered, "error \xef\xbb\xbf inside \x7f del"},
        {Status::notRunning, {}},
        {Status::notResponding, {}},
        {Status::refused, "/run/user/1000/quorvane is not a folder owned by uid 1000"},
        {Status::refused, "cannot read /tmp/\x1b[31mred\xff: Permission denied"},
    };
    for (const auto& answer : answers) {
        for (const char* verb : {"toggle", "paste-screenshot"}) {
            const Routed r = route({verb}, answer);
            ASSERT_EQ(r.outcome.route, Route::answered) << verb;
            EXPECT_EQ(r.sent, std::vector<std::string>{verb});
            EXPECT_EQ(printed(r.outcome), libraryPrints(answer)) << verb << " " << answer.text;
        }
    }
}

// The escaping agrees with TerminalText over every code point, so the generated table of
// control characters has no gap or overlap at a range's edge.
TEST(CommandRouteTest, EscapesTheSameCharactersAsTerminalText) {
    constexpr char32_t kChunk = 0x1000;
    for (char32_t first = 0; first <= 0x10FFFF; first += kChunk) {
        std::u32string text;
        QString qt;
        for (char32_t c = first; c < first + kChunk && c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue; // no UTF-8 for surrogates
            text += c;
            qt += QStringView(QChar::fromUcs4(c)); // (QString::fromUcs4 would drop U+FEFF)
        }
        const std::string ours = command::printable(text);
        const std::string theirs = TerminalText::printable(qt).toStdString();
        const auto [at, _] = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
        const size_t from = size_t(at - ours.begin()) < 8 ? 0 : size_t(at - ours.begin()) - 8;
        ASSERT_TRUE(ours == theirs)
            << "chunk U+" << std::hex << unsigned(first) << ": ours \"" << ours.substr(from, 24)
            << "\", TerminalText \"" << theirs.substr(from, 24) << "\"";
    }
}

TEST(CommandRouteTest, SelectGoesToTheRunningProgramOrToTheLibrary) {
    const std::string id = availableModels().first().id().toStdString();

    Routed chosen = route({"select", id}, {Status::answered, "ok Model: Built-in"});
    EXPECT_EQ(chosen.sent, std::vector<std::string>{"select " + id});
    EXPECT_EQ(printed(chosen.outcome), (Printed{0, "Model: Built-in\n", ""}));

    Routed refused = route({"select", id}, {Status::answered, "error Stop recording"});
    EXPECT_EQ(printed(refused.outcome), (Printed{1, "", "Stop recording\n"}));

    Routed silent = route({"select", id}, {Status::notResponding, {}});
    EXPECT_EQ(printed(silent.outcome),
              (Printed{1, "", "Quorvane is running but not responding.\n"}));

    // Nobody to ask, or a channel that is not ours: the library chooses here.
    for (const Status status : {Status::notRunning, Status::refused}) {
        const Routed here = route({"select", id}, {status, "why"});
        EXPECT_EQ(here.outcome.route, Route::commands);
        EXPECT_EQ(here.sent.size(), 1u);
    }
    // An unknown or former id, or a wrong count of words: the library says what is wrong.
    for (const std::vector<std::string_view>& args :
         std::vector<std::vector<std::string_view>>{{"select", "whisper-nope"},
                                                    {"select", "parakeet-tdt-0.6b-v3"},
                                                    {"select"},
                                                    {"select", id, id}}) {
        const Routed r = route(args, {Status::answered, "ok"});
        EXPECT_EQ(r.outcome.route, Route::commands) << args.size();
        EXPECT_TRUE(r.sent.empty());
    }
}

TEST(CommandRouteTest, HelpAndVersionAreTheLibrarysAndEverythingElseIsHandedOn) {
    const std::string help = CommandLine::usage().toStdString();
    for (const auto& args : std::vector<std::vector<std::string_view>>{
             {"--help"}, {"-h"}, {"help"}, {"help", "models"}}) {
        const Routed r = route(args);
        EXPECT_EQ(printed(r.outcome), (Printed{0, help, ""})) << args[0];
    }
    EXPECT_EQ(printed(route({"--version"}).outcome),
              (Printed{0, CommandLine::versionText().toStdString(), ""}));

    EXPECT_EQ(route({}).outcome.route, Route::app);
    EXPECT_EQ(route({"--after-relaunch"}).outcome.route, Route::app);
    const std::vector<std::vector<std::string_view>> handedOn{
        {"models"},          {"transcribe", "a.wav"},
        {"download", "x"},   {"test-model"},
        {"setup-shortcuts"}, {"frobnicate"},
        {"toggle", "now"},   {"paste-screenshot", ""},
        {"--version", "x"},  {"--after-relaunch", "x"},
        {"TOGGLE"},          {""}};
    for (const auto& args : handedOn) {
        const Routed r = route(args, {Status::answered, "ok"});
        EXPECT_EQ(r.outcome.route, Route::commands) << args[0];
        EXPECT_TRUE(r.sent.empty()) << args[0];
    }
}

// A verb with an argument (as `microphone NAME` would be): the words joined by spaces, and
// only with the right count of words, none empty or breaking the request's line.
TEST(CommandRouteTest, RemoteVerbArgumentsMakeOneRequestLine) {
    constexpr RemoteVerb verbs[] = {{"toggle", 0}, {"microphone", 1}};
    using Words = std::vector<std::string_view>;
    const auto request = [&](const Words& words) {
        return remoteRequestFor(std::span<const std::string_view>(words), verbs);
    };
    EXPECT_EQ(request({"microphone", "USB Mic"}), "microphone USB Mic");
    EXPECT_EQ(request({"toggle"}), "toggle");
    for (const Words& refused :
         {Words{"microphone"}, Words{"microphone", ""}, Words{"microphone", "a\nquorvane1 toggle"},
          Words{"microphone", "a\rb"}, Words{"microphone", "a", "b"}, Words{"toggle", "x"},
          Words{"paste-screenshot"}, Words{}})
        EXPECT_EQ(request(refused), std::nullopt) << refused.size();
}
