import { describe, expect, it } from 'vitest'
import { defaultKey, type GlobalShortcutId } from './definitions'
import { createRegistrar, pressedShortcut } from './globalShortcuts'

function fakeHost(refuse: string[] = []) {
  const calls: string[] = []
  const host = {
    register: async (s: string) => {
      calls.push(`register ${s}`)
      await Promise.resolve()
      if (refuse.includes(s)) throw new Error('the combination is taken by another program')
    },
    unregisterAll: async () => {
      calls.push('unregister all')
      await Promise.resolve()
      if (refuse.includes('*')) throw new Error('no display')
    },
  }
  return { host, calls }
}

describe('registering system-wide shortcuts', () => {
  it('replaces every registration and registers each key on its own', async () => {
    const { host, calls } = fakeHost()
    await createRegistrar(host).register(['Shift+Alt+X', 'Shift+Alt+S'])
    expect(calls).toEqual(['unregister all', 'register Shift+Alt+X', 'register Shift+Alt+S'])
  })

  it('a refused key is logged and the others still register', async () => {
    const { host, calls } = fakeHost(['Shift+Alt+S', '*'])
    const logged: unknown[][] = []
    await createRegistrar(host, (...a) => logged.push(a)).register(['Shift+Alt+X', 'Shift+Alt+S', 'Shift+Alt+C'])
    expect(calls).toEqual(['unregister all', 'register Shift+Alt+X', 'register Shift+Alt+S', 'register Shift+Alt+C'])
    expect(logged).toHaveLength(1)
    expect(logged[0][0]).toBe('[global-shortcuts] Failed to register')
    expect(logged[0][1]).toBe('Shift+Alt+S')
  })

  it('skips empty keys, and with none left leaves the registrations alone', async () => {
    const { host, calls } = fakeHost()
    const r = createRegistrar(host)
    await r.register(['', ' ', 'Shift+Alt+C'])
    expect(calls).toEqual(['unregister all', 'register Shift+Alt+C'])
    calls.length = 0
    await r.register(['', ''])
    expect(calls).toEqual([])
  })

  it('queues a change that arrives while an earlier run is still registering', async () => {
    const { host, calls } = fakeHost()
    const r = createRegistrar(host)
    const first = r.register(['Shift+Alt+X', 'Shift+Alt+S'])
    const second = r.register(['Ctrl+Alt+X', 'Shift+Alt+S'])
    const cleanup = r.cleanup()
    await Promise.all([first, second, cleanup])
    expect(calls).toEqual([
      'unregister all', 'register Shift+Alt+X', 'register Shift+Alt+S',
      'unregister all', 'register Ctrl+Alt+X', 'register Shift+Alt+S',
      'unregister all',
    ])
  })
})

describe('matching a press', () => {
  const keys = (over: Partial<Record<GlobalShortcutId, string>> = {}) => (id: GlobalShortcutId) => over[id] ?? defaultKey(id)

  it.each<[string, unknown, Partial<Record<GlobalShortcutId, string>>, GlobalShortcutId | null]>([
    ['the default show/hide key', { shortcut: 'Shift+Alt+X', state: 'Pressed' }, {}, 'global-toggle-app'],
    ['a release is ignored', { shortcut: 'Shift+Alt+X', state: 'Released' }, {}, null],
    ['a stored key in the capture notation', { shortcut: 'Shift+Alt+X', state: 'Pressed' }, { 'global-toggle-app': 'Alt+Shift+KeyX' }, 'global-toggle-app'],
    ['the host reporting the capture notation', { shortcut: 'alt+shift+KeyS', state: 'Pressed' }, {}, 'global-start-stop'],
    ['continue', { shortcut: 'Shift+Alt+C', state: 'Pressed' }, {}, 'global-continue'],
    ['continue / stop', { shortcut: 'Shift+Alt+R', state: 'Pressed' }, {}, 'global-continue-stop'],
    ['the first of two equal keys wins', { shortcut: 'Ctrl+K', state: 'Pressed' }, { 'global-continue': 'Ctrl+K', 'global-start-stop': 'control+KeyK' }, 'global-start-stop'],
    ['a combination nobody owns', { shortcut: 'Shift+Alt+Q', state: 'Pressed' }, {}, null],
    ['an old key after a change', { shortcut: 'Shift+Alt+X', state: 'Pressed' }, { 'global-toggle-app': 'Ctrl+Alt+H' }, null],
    ['a malformed payload', { state: 'Pressed' }, {}, null],
    ['no payload', null, {}, null],
  ])('%s', (_name, press, over, expected) => {
    expect(pressedShortcut(press as never, keys(over))).toBe(expected)
  })
})
