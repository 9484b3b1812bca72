/*
 * Shows the encryption dialog's wipe notice line, with its text, only while this run will wipe its
 * sources.
 */
#include "engine/dialogs/wipe_notice.h"

#include "engine/dialogs/dialog_controls.h"
#include "engine/job/job_settings.h"
#include "engine/settings/settings.h"

namespace kv {

void showWipeNotice(DialogControls& controls, const JobSettings& job) {
  // A set override decides even when it is 0; any nonzero value counts as wiping.
  const bool wipes = (job.wipeOverride ? *job.wipeOverride : ReadWipeSetting()) != 0;
  controls.setText(kWipeNoticeLine, wipes ? kWipeNoticeText : "");
  controls.setVisible(kWipeNoticeLine, wipes);
}

}  // namespace kv
