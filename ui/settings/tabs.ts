// The pages of the settings frame, in the order the frame lists them. Each page joins this list together
// with its route under /settings.
import type { PageTab } from '../core/components/tabs'

export const SETTINGS_BASE = '/settings'

export const settingsTabs: PageTab[] = [
  { id: 'profile', label: 'Profile', icon: 'i-lucide-user', to: SETTINGS_BASE },
  { id: 'notifications', label: 'Notifications', icon: 'i-lucide-bell', to: `${SETTINGS_BASE}/notifications` },
  { id: 'goals', label: 'Goals', icon: 'i-lucide-target', to: `${SETTINGS_BASE}/goals` },
  { id: 'integrations', label: 'Integrations', icon: 'i-lucide-plug', to: `${SETTINGS_BASE}/integrations` },
  { id: 'shortcuts', label: 'Shortcuts', icon: 'i-lucide-keyboard', to: `${SETTINGS_BASE}/shortcuts` },
  { id: 'privacy', label: 'Privacy', icon: 'i-lucide-shield', to: `${SETTINGS_BASE}/privacy` },
  { id: 'about', label: 'About', icon: 'i-lucide-info', to: `${SETTINGS_BASE}/about` },
]
