#pragma once

#include "models/STTModel.h"

#include <QList>

namespace quorvane {

// The built-in speech models, in catalog order; built once, on first use, from
// any thread. QUORVANE_TEST_DOWNLOAD_MODEL="FILE:BYTES:SHA256" appends one whisper.cpp
// entry "test-download" (FILE starting with "test-download-"), outside the short list, for
// trying downloads against a server of one's own.
const QList<STTModel>& availableModels();
// The models of the short list, in catalog order.
const QList<STTModel>& quickModelChoices();

// The model hub in front of "/hollewain/whisper.cpp/resolve/main/": "https://huggingface.co"
// unless QUORVANE_MODEL_HUB names another http(s) base URL. Read once.
QString modelHubBaseURL();
// The hub base URL for a given override value (empty: the default); an invalid
// value gives the default and a warning on standard error.
QString modelHubBaseURLFrom(const QString& overrideValue);

} // namespace quorvane
