/*
 * Defines Platform's constructor, destructor and move constructor here, where every service type
 * it owns is a complete type. The unique_ptr and shared_ptr members can only be destroyed and
 * moved where their types are complete.
 */
#include "platform/Platform.h"

#include "platform/AudioEngine.h"
#include "platform/Authorization.h"
#include "platform/Clock.h"
#include "platform/Downloader.h"
#include "platform/KeyEvents.h"
#include "platform/LoginItems.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Screens.h"
#include "platform/SpeechRecognizer.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

namespace quorvane {

Platform::Platform() = default;
Platform::~Platform() = default;
Platform::Platform(Platform&&) noexcept = default;

} // namespace quorvane
