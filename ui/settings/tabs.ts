// The pages of the settings frame, in the order the frame lists them. Each page joins this list together
// with its route under /settings.
import type { PageTab } from '../core/components/tabs'

export const SETTINGS_BASE = '/settings'

export const settingsTabs: PageTab[] = [
  { id: 'integrations', label: 'Integrations', icon: 'i-lucide-plug', to: `${SETTINGS_BASE}/integrations` },
]
