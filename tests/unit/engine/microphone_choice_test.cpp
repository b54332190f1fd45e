// The microphone choice: stored by the sound server's name, refused for names it does not
// offer, and the listing `quorvane microphones` prints.
#include "FakeAudioEngine.h"
#include "MemoryUserDefaults.h"
#include "engine/MicrophoneChoice.h"

#include <gtest/gtest.h>

using namespace quorvane;

namespace {

const AudioEngineFactory::Inputs kInputs{
    {{"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analog Stereo"},
     {"alsa_input.usb-headset.mono-fallback", "USB Headset Mono"}},
    "alsa_input.pci-0000_00_1f.3.analog-stereo"};

} // namespace

TEST(MicrophoneChoice, TheListingMarksTheInputRecordingsUse) {
    struct Case {
        const char* chosen;
        const char* listing;
    } cases[] = {
        {"", "* alsa_input.pci-0000_00_1f.3.analog-stereo\tBuilt-in Audio Analog Stereo (default)\n"
             "  alsa_input.usb-headset.mono-fallback\tUSB Headset Mono\n"},
        {"alsa_input.usb-headset.mono-fallback",
         "  alsa_input.pci-0000_00_1f.3.analog-stereo\tBuilt-in Audio Analog Stereo (default)\n"
         "* alsa_input.usb-headset.mono-fallback\tUSB Headset Mono\n"},
        // Chosen but unplugged: recordings use the default input, so that one is marked.
        {"alsa_input.usb-other.mono",
         "* alsa_input.pci-0000_00_1f.3.analog-stereo\tBuilt-in Audio Analog Stereo (default)\n"
         "  alsa_input.usb-headset.mono-fallback\tUSB Headset Mono\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(MicrophoneChoice::listing(kInputs, c.chosen), QString(c.listing));
    }
}

TEST(MicrophoneChoice, OnlyOfferedInputsOrTheDefaultAreChosen) {
    test::MemoryUserDefaults defaults;
    test::FakeAudioEngineFactory engines;
    engines.offered = kInputs.inputs;
    engines.defaultInput = kInputs.defaultName;

    struct Step {
        const char* name;
        bool chosen;
        const char* message;
        const char* stored; // "" for none
    } steps[] = {
        {"alsa_input.usb-headset.mono-fallback", true, "Microphone: USB Headset Mono",
         "alsa_input.usb-headset.mono-fallback"},
        // A monitor is never offered as an input; nor is a name the server does not know.
        {"alsa_output.pci.analog-stereo.monitor", false,
         "Unknown microphone: alsa_output.pci.analog-stereo.monitor",
         "alsa_input.usb-headset.mono-fallback"},
        {"default", true, "Microphone: the default input (Built-in Audio Analog Stereo)", ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const MicrophoneChoice::Outcome outcome =
            MicrophoneChoice::choose(defaults, engines, s.name);
        EXPECT_EQ(outcome.chosen, s.chosen);
        EXPECT_EQ(outcome.message, QString(s.message));
        EXPECT_EQ(MicrophoneChoice::chosenInput(defaults), QString(s.stored));
    }
    defaults.failWrites = true;
    EXPECT_EQ(
        MicrophoneChoice::choose(defaults, engines, "alsa_input.usb-headset.mono-fallback").message,
        "The microphone choice could not be saved.");
}
