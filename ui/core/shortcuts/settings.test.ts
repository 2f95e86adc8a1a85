import { createPinia, setActivePinia } from 'pinia'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { readStoredKeys, SHORTCUT_DEFINITIONS, SHORTCUT_SETTINGS_KEY } from './definitions'
import { helpSections } from './helpSections'
import { useShortcutSettingsStore } from './store'

const defaults = Object.fromEntries(SHORTCUT_DEFINITIONS.map((d) => [d.id, d.key]))

describe('reading the stored keys', () => {
  it.each([
    ['nothing stored', null, {}],
    ['unreadable JSON', '{"start-stop":', {}],
    ['a list', '["x"]', {}],
    ['a bare text', '"x"', {}],
    ['JSON null', 'null', {}],
    ['one key changed', '{"start-stop":"x"}', { 'start-stop': 'x' }],
    ['unknown ids ignored', '{"launch-rocket":"l","continue":"k"}', { continue: 'k' }],
    ['non-text values fall back', '{"start-stop":5,"continue":null,"show-help":"h"}', { 'show-help': 'h' }],
    ['a global key in the capture notation', '{"global-toggle-app":"Alt+Shift+KeyX"}', { 'global-toggle-app': 'Alt+Shift+KeyX' }],
  ])('%s', (_name, raw, changed) => {
    expect(readStoredKeys(raw)).toEqual({ ...defaults, ...changed })
  })
})

describe('shortcut settings store', () => {
  let stored: Map<string, string>
  beforeEach(() => {
    stored = new Map()
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => stored.get(k) ?? null,
      setItem: (k: string, v: string) => void stored.set(k, v),
    })
    setActivePinia(createPinia())
  })
  afterEach(() => vi.unstubAllGlobals())

  it('starts from what was stored and writes all twelve ids after a change', () => {
    stored.set(SHORTCUT_SETTINGS_KEY, JSON.stringify({ continue: 'k', bogus: 'b' }))
    const s = useShortcutSettingsStore()
    expect(s.getKey('continue')).toBe('k')
    expect(s.getDefaultKey('continue')).toBe('c')
    s.update('global-start-stop', 'Ctrl+Alt+KeyS')
    const written: unknown = JSON.parse(stored.get(SHORTCUT_SETTINGS_KEY)!)
    expect(written).toEqual({ ...defaults, continue: 'k', 'global-start-stop': 'Ctrl+Alt+KeyS' })
    expect(s.globalShortcuts.find((g) => g.id === 'global-start-stop')?.key).toBe('Ctrl+Alt+KeyS')
  })

  it('keeps the definitions in order and splits them into app and system-wide lists', () => {
    const s = useShortcutSettingsStore()
    expect(s.appShortcuts.map((a) => a.id)).toEqual([
      'start-stop', 'continue', 'continue-stop', 'focus-description', 'assign-project', 'assign-tags', 'toggle-widget', 'show-help',
    ])
    expect(s.globalShortcuts.map((g) => g.id)).toEqual(['global-toggle-app', 'global-start-stop', 'global-continue', 'global-continue-stop'])
  })

  it('reset restores and stores every default', () => {
    stored.set(SHORTCUT_SETTINGS_KEY, JSON.stringify({ 'start-stop': 'x', 'global-toggle-app': 'Ctrl+H' }))
    const s = useShortcutSettingsStore()
    s.reset()
    expect(s.getKey('start-stop')).toBe('s')
    expect(JSON.parse(stored.get(SHORTCUT_SETTINGS_KEY)!)).toEqual(defaults)
  })

  it('unknown ids: empty keys and no write', () => {
    const s = useShortcutSettingsStore()
    expect(s.getKey('nope')).toBe('')
    expect(s.getDefaultKey('nope')).toBe('')
    s.update('nope', 'n')
    expect(stored.has(SHORTCUT_SETTINGS_KEY)).toBe(false)
  })

  it('a storage that throws leaves the defaults and the change in memory', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('denied')
      },
      setItem: () => {
        throw new Error('quota')
      },
    })
    setActivePinia(createPinia())
    const s = useShortcutSettingsStore()
    expect(s.getKey('start-stop')).toBe('s')
    s.update('start-stop', 'x')
    expect(s.getKey('start-stop')).toBe('x')
  })
})

describe('help dialog sections', () => {
  const all = SHORTCUT_DEFINITIONS.map((d) => ({ ...d }))
  const app = all.filter((d) => !d.global)
  const global = all.filter((d) => d.global)

  it('in a browser: timer, navigation and general, without the widget or the system section', () => {
    const s = helpSections({ appShortcuts: app, globalShortcuts: global, widget: false, host: false })
    expect(s.map((x) => x.title)).toEqual(['Timer', 'Navigation', 'General'])
    expect(s[0].rows.map((r) => r.label)).toEqual([
      'Start / stop timer', 'Continue last entry', 'Continue / stop timer', 'Focus description', 'Assign project', 'Assign tags',
    ])
    expect(s[1].rows.map((r) => `${r.label} ${r.keys.join(',')}`)).toEqual([
      'Go to Timer G,T', 'Go to Dashboard G,D', 'Go to Reports G,R', 'Go to Calendar G,C', 'Go to Projects G,P', 'Go to Tags G,G',
    ])
    expect(s[2].rows).toEqual([
      { label: 'Show this help', keys: ['?'] },
      { label: 'Close modal', keys: ['Esc'] },
    ])
  })

  it('in the host with the widget on: the widget row and the current system-wide keys', () => {
    const changed = global.map((g) => (g.id === 'global-continue' ? { ...g, key: 'Ctrl+Alt+KeyC' } : g))
    const help = app.map((a) => (a.id === 'show-help' ? { ...a, key: 'h' } : a))
    const s = helpSections({ appShortcuts: help, globalShortcuts: changed, widget: true, host: true })
    expect(s[0].rows.at(-1)).toEqual({ label: 'Toggle floating widget', keys: ['w'] })
    expect(s[2].rows[0].keys).toEqual(['h'])
    expect(s[3].title).toBe('System (global)')
    expect(s[3].rows.map((r) => `${r.label}: ${r.keys[0]}`)).toEqual([
      'Show / hide app: Shift+Alt+X', 'Start / stop timer: Shift+Alt+S', 'Continue last entry: Ctrl+Alt+KeyC', 'Continue / stop timer: Shift+Alt+R',
    ])
  })
})
