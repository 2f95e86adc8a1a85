// Starts this window's reminder check with the UI root. The desktop widget window leaves reminders to the
// main window, which would otherwise show every reminder twice.
import { hostWindowLabel } from '../shortcuts/platform'
import { useNotificationSettingsStore } from './store'

export function useReminders() {
  if (hostWindowLabel() === 'widget') return
  useNotificationSettingsStore()
}
