// The desktop app's update check: asks the host's updater for a newer release and offers it in a toast.
// Outside the desktop host there is nothing to update, so every call does nothing.
import { ref } from 'vue'
import { useToast } from '@nuxt/ui/composables'
import { invoke, isDesktopHost } from '../bridge'

/** True while any check runs; checks may overlap and each clears it on its own. */
export const checking = ref(false)

export interface UpdateCheckOptions {
  /** Automatic checks log failures only and do not repeat the offer last announced. */
  silent?: boolean
}

type Toaster = Pick<ReturnType<typeof useToast>, 'add'>

// The toaster of the app root (useUpdateChecks); a view that checks before it exists gets its own.
let toaster: Toaster | null = null
// The version the last offer toast announced; null when the last check found none.
let lastAnnounced: string | null = null

function toast(): Toaster {
  toaster ??= useToast()
  return toaster
}

/** Lets the app root hand over its toaster; in tests, resets what was announced. */
export function useUpdateToaster(t: Toaster | null) {
  toaster = t
  lastAnnounced = null
}

async function install(version: string) {
  toast().add({ title: `Downloading ${version}…`, color: 'primary' })
  try {
    await invoke('update_download_and_install')
    await invoke('process_restart')
  } catch (err) {
    console.error('Update install failed', err)
    // The host says why (for example a package that failed its signature check).
    toast().add({ title: 'Update failed', color: 'error', description: err instanceof Error ? err.message : String(err) })
  }
}

export async function checkForUpdate(options: UpdateCheckOptions = {}): Promise<void> {
  if (!isDesktopHost()) return
  const silent = options.silent ?? false
  checking.value = true
  try {
    const offer = await invoke('update_check')
    if (!offer) {
      lastAnnounced = null
      if (!silent) toast().add({ title: 'You are on the latest version', color: 'primary' })
      return
    }
    const version = offer.version
    if (silent && version === lastAnnounced) return
    lastAnnounced = version
    toast().add({
      title: `Update available: ${version}`,
      description: 'A new version is ready to install.',
      color: 'primary',
      duration: 0,
      actions: [{ label: 'Update now', color: 'primary', variant: 'solid', onClick: () => void install(version) }],
    })
  } catch (err) {
    console.error('Update check failed', err)
    if (!silent) toast().add({ title: 'Update check failed', color: 'error' })
  } finally {
    checking.value = false
  }
}
