#pragma once

#include "engine/dialogs/dialog_controls.h"

namespace kv {

// The library's dialog resources: every dialog's and page's template with
// its fixed control identifiers, texts and styles. The caption "Korvessan"
// of message boxes and these templates are what the views show.
inline constexpr int kLibraryIconResource = 141;

const DialogTemplate& encryptPassphraseTemplate();  // 140
const DialogTemplate& decryptPassphraseTemplate();  // 142
const DialogTemplate& encryptUserKeyTemplate();     // 143
const DialogTemplate& decryptUserKeyTemplate();     // 144
const DialogTemplate& methodsPageTemplate();        // 145
const DialogTemplate& advancedPageTemplate();       // 146
const DialogTemplate& findKeyTemplate();            // 150

}  // namespace kv
