#pragma once

#include "FakeAudioEngine.h"
#include "FakeAuthorization.h"
#include "FakeDownloader.h"
#include "FakeKeyEvents.h"
#include "FakeLoginItems.h"
#include "FakeMainQueue.h"
#include "FakePasteboard.h"
#include "FakePaths.h"
#include "FakeScreens.h"
#include "FakeSpeechRecognizer.h"
#include "FakeWorkspace.h"
#include "MemoryUserDefaults.h"
#include "QueueClock.h"
#include "ScriptedProcessRunner.h"
#include "app/AppServices.h"

namespace quorvane::test {

// Every operating-system service of the application as a double, on the virtual time of
// `queue`: a returning user (onboarding done) with the English recognizer, one 1440x900
// screen, every permission granted. A test changes the doubles before it builds what uses
// them; a window controller takes the few it needs from here.
struct FakeAppServices {
    FakeAppServices() {
        recognizers.add("en-US");
        defaults.setBool("onboardingComplete", true);
    }

    // The services as AppDelegate takes them; `whisper` is whisper.cpp in the program, none
    // unless a test gives one.
    AppServices services(InProcessWhisper* whisper = nullptr) {
        return {queue,       clock,        defaults,      paths,      runner,
                recognizers, audioEngines, authorization, keyEvents,  workspace,
                pasteboard,  screens,      loginItems,    downloader, whisper};
    }

    FakeMainQueue queue;
    QueueClock clock{queue};
    MemoryUserDefaults defaults;
    FakePaths paths;
    ScriptedProcessRunner runner;
    FakeSpeechRecognizerFactory recognizers;
    FakeAudioEngineFactory audioEngines;
    FakeAuthorization authorization;
    FakeKeyEvents keyEvents;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeScreens screens = FakeScreens::single();
    FakeLoginItems loginItems;
    FakeDownloader downloader;
};

} // namespace quorvane::test
