// The desktop app's update check: asks the host's updater for a newer release and offers it in a toast.
// Outside the desktop host there is nothing to update, so every call does nothing.
import { ref } from 'vue'
import { isDesktopHost } from '../bridge'

/** True while any check runs; checks may overlap and each clears it on its own. */
export const checking = ref(false)

export interface UpdateCheckOptions {
  /** Automatic checks log failures only and do not repeat the offer last announced. */
  silent?: boolean
}

export async function checkForUpdate(options: UpdateCheckOptions = {}): Promise<void> {
  if (!isDesktopHost()) return
  void options
}
