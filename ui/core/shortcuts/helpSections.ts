// The rows of the keyboard shortcuts dialog.
import type { ShortcutDefinition } from './definitions'

export interface HelpRow {
  label: string
  /** Each entry is one key text; a row of several keys is pressed one after the other. */
  keys: string[]
}

export interface HelpSection {
  title: string
  rows: HelpRow[]
}

const TIMER_IDS = ['start-stop', 'continue', 'continue-stop', 'focus-description', 'assign-project', 'assign-tags']

const NAVIGATION: HelpRow[] = [
  { label: 'Go to Timer', keys: ['G', 'T'] },
  { label: 'Go to Dashboard', keys: ['G', 'D'] },
  { label: 'Go to Reports', keys: ['G', 'R'] },
  { label: 'Go to Calendar', keys: ['G', 'C'] },
  { label: 'Go to Projects', keys: ['G', 'P'] },
  { label: 'Go to Tags', keys: ['G', 'G'] },
]

export function helpSections(o: {
  appShortcuts: ShortcutDefinition[]
  globalShortcuts: ShortcutDefinition[]
  widget: boolean
  host: boolean
}): HelpSection[] {
  const app = (id: string) => o.appShortcuts.find((s) => s.id === id)
  const row = (s: ShortcutDefinition): HelpRow => ({ label: s.label, keys: [s.key] })
  const timer = TIMER_IDS.map(app).filter((s): s is ShortcutDefinition => !!s).map(row)
  const widget = app('toggle-widget')
  if (o.widget && widget) timer.push(row(widget))
  const sections: HelpSection[] = [
    { title: 'Timer', rows: timer },
    { title: 'Navigation', rows: NAVIGATION },
    {
      title: 'General',
      rows: [
        { label: 'Show this help', keys: [app('show-help')?.key ?? '?'] },
        { label: 'Close modal', keys: ['Esc'] },
      ],
    },
  ]
  if (o.host) sections.push({ title: 'System (global)', rows: o.globalShortcuts.map(row) })
  return sections
}
